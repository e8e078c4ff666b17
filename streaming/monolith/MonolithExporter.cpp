#include "streaming/monolith/MonolithExporter.h"
#include "tools/audio/AudioFileLoading.h"
#include "tools/platform/RegularFile.h"
#include "tools/platform/SiblingFileWriter.h"

#include "lossless_codec/codec/BorrowedStream.h"
#include "lossless_codec/codec/QuorLosslessAudioFormat.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace quor
{

namespace monolith_exporter_detail
{
const juce::Identifier fileName ("FileName");

juce::Array<juce::ValueTree> getPositions (const juce::ValueTree& sample)
{
    juce::Array<juce::ValueTree> positions;

    if (sample.getNumChildren() == 0)
        positions.add (sample);
    else
        for (const auto& mic : sample)
            positions.add (mic);

    return positions;
}

/** Reads frames [start, start + n) of the source as 16-bit integers (two channels; a mono
    source fills both, frames past its end are silence). */
void readAs16Bit (juce::AudioFormatReader& reader, juce::int64 start, int n, std::int32_t* const* dest)
{
    if (reader.usesFloatingPointData)
    {
        juce::AudioBuffer<float> b (2, n);
        reader.read (&b, 0, n, start, true, true);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const auto x = b.getSample (c, i);
                dest[c][i] = std::isfinite (x) ? juce::jlimit (-32768, 32767, (int) std::lround (x * 32768.0f)) : 0;
            }

        return;
    }

    int* channels[2] = { dest[0], dest[1] };
    reader.read (channels, 2, start, n, true);

    // JUCE hands integers left-justified in 32 bits.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            dest[c][i] = reader.bitsPerSample <= 16 ? (dest[c][i] >> 16)
                                                    : juce::jmin (32767, (int) (((juce::int64) dest[c][i] + 0x8000) >> 16));
}

/** Opens a position's source file through the caller's resolver. */
struct SourceOpener
{
    std::unique_ptr<juce::AudioFormatReader> operator() (const juce::ValueTree& position) const
    {
        // A sample map may name any path: a regular file only, its chunks walked before
        // JUCE's reader sees them (a hostile chunk list would hang it).
        auto refusal = RegularFile::Refusal::none;
        auto stream = RegularFile::open (resolve (position[fileName].toString()), refusal);
        juce::String problem;
        return stream != nullptr ? audio_file_loading::createWalkedReader (formats, std::move (stream), problem) : nullptr;
    }

    juce::AudioFormatManager& formats;
    const MonolithExporter::FileResolver& resolve;
};

/** Where a sample lies in the monoliths: its split, its offset in it, its length and rate. */
struct Placement { juce::int64 offset, length; double rate; int split; };

struct Plan
{
    std::vector<Placement> placements;
    bool stereo = false;
    int numSplits = 1;
};

/** Every sample's length, rate and split (a new split when the next sample would pass the
    frames a split may hold); fails on a source that cannot be opened. */
juce::Result planPlacements (const juce::ValueTree& map, const SourceOpener& openSource, juce::int64 maxFramesPerSplit, Plan& plan)
{
    juce::int64 splitFrames = 0;
    int split = 0;

    for (const auto& sample : map)
    {
        Placement p { 0, 0, 0.0, 0 };

        for (const auto& position : getPositions (sample))
        {
            auto reader = openSource (position);

            if (reader == nullptr)
                return juce::Result::fail (position[fileName].toString() + " can't be opened");

            p.length = juce::jmax (p.length, reader->lengthInSamples);
            p.rate = p.rate > 0.0 ? p.rate : reader->sampleRate;
            plan.stereo = plan.stereo || reader->numChannels > 1;
        }

        if (maxFramesPerSplit > 0 && splitFrames > 0 && splitFrames + p.length > maxFramesPerSplit)
        {
            ++split;
            splitFrames = 0;
        }

        p.offset = splitFrames;
        p.split = split;
        splitFrames += p.length;
        plan.placements.push_back (p);
    }

    plan.numSplits = split + 1;
    return juce::Result::ok();
}

/** The rate of a split's first sample that has one (44.1 kHz for none). */
double rateOfSplit (const std::vector<Placement>& placements, int split)
{
    for (const auto& p : placements)
        if (p.split == split && p.rate > 0.0)
            return p.rate;

    return 44100.0;
}

/** Each sample learns where it lies in the monoliths. */
void writePlacements (juce::ValueTree& map, const std::vector<Placement>& placements)
{
    for (int i = 0; i < map.getNumChildren(); ++i)
    {
        auto sample = map.getChild (i);
        const auto& p = placements[(size_t) i];
        sample.setProperty ("MonolithOffset", p.offset, nullptr);
        sample.setProperty ("MonolithLength", p.length, nullptr);
        sample.setProperty ("SampleRate", p.rate, nullptr);
        sample.setProperty ("MonolithSplitIndex", p.split, nullptr);
    }
}
} // namespace monolith_exporter_detail

juce::Result MonolithExporter::exportMonoliths (const juce::ValueTree& sampleMap, const juce::File& targetFolder,
                                                juce::AudioFormatManager& formats, const FileResolver& resolve,
                                                juce::ValueTree& monolithMap, Options options)
{
    using namespace monolith_exporter_detail;

    auto result = sampleMap.createCopy();
    const auto numPositions = juce::jlimit (1, VorcMonolithInfo::maxNumChannels, result.getChild (0).getNumChildren());

    const SourceOpener openSource { formats, resolve };

    // First pass: every sample's length, rate and split.
    Plan plan;

    if (const auto planned = planPlacements (result, openSource, options.maxFramesPerSplit, plan); planned.failed())
        return planned;

    const auto& placements = plan.placements;
    const auto stereo = plan.stereo;
    const int numSplits = plan.numSplits;

    if (numSplits > VorcMonolithInfo::maxNumSplits)
        return juce::Result::fail ("The map needs more than " + juce::String (VorcMonolithInfo::maxNumSplits) + " monolith splits");

    result.setProperty ("SaveMode", 2, nullptr);

    if (numSplits > 1)
        result.setProperty ("MonolithSplitAmount", numSplits, nullptr);
    else
        result.removeProperty ("MonolithSplitAmount", nullptr);

    VorcMonolithInfo::FileReference names (result);
    vorc::QuorLosslessAudioFormat format;
    constexpr int chunk = 16384;
    std::vector<std::int32_t> left (chunk), right (chunk);
    std::int32_t* buffers[2] = { left.data(), right.data() };

    // Second pass: one file per position and split, each written into a hidden sibling; the
    // set takes its places together once every file is whole, so an export that fails part
    // way (a full disk, a folder in a file's place) keeps every old file as it was.
    std::vector<SiblingFileWriter::FileContent> files;
    juce::String refusal; // the reason a file's content could not be made, other than its stream's

    for (int c = 0; c < numPositions; ++c)
    {
        for (int s = 0; s < numSplits; ++s)
        {
            const auto file = targetFolder.getChildFile (names.getFileName (c, numSplits > 1 ? s : 0));

            files.push_back ({ file, [&, file, c, s] (juce::OutputStream& out)
            {
                const auto rate = rateOfSplit (placements, s);

                // The writer writes the seek table and the header as it goes; the sibling's
                // writer checks every byte of them reached the file.
                auto borrowed = std::make_unique<vorc::BorrowedStream> (out);
                std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (borrowed.get(), rate, stereo ? 2u : 1u, 16, {}, 0));

                if (writer == nullptr)
                {
                    refusal = SiblingFileWriter::describeFailure (file, "the format cannot write audio at " + juce::String (rate) + " Hz");
                    return false;
                }

                borrowed.release(); // the writer owns it now
                auto* vorcWriter = static_cast<vorc::VorcWriter*> (writer.get());

                for (int i = 0; i < result.getNumChildren(); ++i)
                {
                    const auto& p = placements[(size_t) i];

                    if (p.split != s)
                        continue;

                    const auto positions = getPositions (result.getChild (i));
                    auto reader = c < positions.size() ? openSource (positions[c]) : nullptr;

                    for (juce::int64 done = 0; done < p.length; done += chunk)
                    {
                        const auto n = (int) juce::jmin ((juce::int64) chunk, p.length - done);

                        if (reader != nullptr)
                            readAs16Bit (*reader, done, n, buffers);
                        else
                            std::fill (left.begin(), left.begin() + n, 0), std::fill (right.begin(), right.begin() + n, 0);

                        if (! vorcWriter->writeIntegers (buffers, n))
                            return false;
                    }
                }

                writer.reset();
                return true;
            } });
        }
    }

    if (const auto written = SiblingFileWriter::writeAll (files); written.failed())
    {
        if (refusal.isNotEmpty())
            return juce::Result::fail (refusal);

        // The writer names the file that failed ("<path> could not be written: <reason>").
        const auto message = written.getErrorMessage();

        for (const auto& f : files)
            if (message.startsWith (f.target.getFullPathName() + " "))
                return juce::Result::fail (SiblingFileWriter::describeFailure (f.target, message));

        return written;
    }

    writePlacements (result, placements);
    monolithMap = result;
    return juce::Result::ok();
}

} // namespace quor
