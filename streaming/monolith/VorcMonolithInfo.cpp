/*
 * Finds the files of one monolith, opens them, and hands out readers that each present one
 * sample's frames as if they were a file of their own. FileReference turns the map into file names
 * and then into files; the info built over that list opens them in mapFiles, checks each sample's
 * place against them in fillMetadataInfo, and joins the two in createMonolithReader. The order
 * matters: before mapFiles has succeeded each file counts as zero frames, so fillMetadataInfo
 * refuses any sample with a length. The file list and the mapped readers share one index, position
 * by position with the splits inside, which getFileIndex computes.
 */
#include "streaming/monolith/VorcMonolithInfo.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/platform/RegularFile.h"
#include "tools/platform/ResolvedPath.h"

#include "lossless_codec/codec/QuorLosslessAudioFormat.h"

#include <cmath>

namespace quor
{

namespace monolith_info_detail
{
const juce::Identifier monolithReference ("MonolithReference");
const juce::Identifier mapId ("ID");
const juce::Identifier splitAmount ("MonolithSplitAmount");
const juce::Identifier saveMode ("SaveMode");
const juce::Identifier offset ("MonolithOffset");
const juce::Identifier length ("MonolithLength");
const juce::Identifier sampleRate ("SampleRate");
const juce::Identifier splitIndex ("MonolithSplitIndex");
const juce::Identifier fileName ("FileName");

/** A property's integer value, or false when it is absent or not a number. */
bool readInt64 (const juce::ValueTree& t, const juce::Identifier& id, juce::int64& result)
{
    if (! t.hasProperty (id))
        return false;

    const auto& v = t[id];

    if (v.isString())
    {
        const auto text = v.toString().trim();

        // A text with any character besides digits and minus is refused, so "12.5" or "1e3" counts
        // as not a number instead of being cut to 12 or 1.
        if (text.isEmpty() || ! text.containsOnly ("-0123456789"))
            return false;

        result = text.getLargeIntValue();
        return true;
    }

    if (v.isInt() || v.isInt64() || v.isBool())
    {
        result = (juce::int64) v;
        return true;
    }

    // The bound lies just below the largest 64-bit integer (about 9.22e18), so the cast below
    // cannot overflow; NaN and infinity are refused first. A fraction is dropped: 100.9 gives 100.
    if (! v.isDouble() || ! std::isfinite ((double) v) || std::abs ((double) v) > 9.0e18)
        return false;

    result = (juce::int64) (double) v;
    return true;
}
} // namespace monolith_info_detail

//==============================================================================
/** One mapped monolith file: its reader over the map and the lock its section readers share. */
struct VorcMonolithInfo::MappedFile
{
    juce::File file;
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> reader;
    // Held while the reader decodes, because all sections of this file go through that one reader.
    juce::CriticalSection lock;
};

// The base class gets no stream, since the audio comes from the shared mapped file. Holding that
// file by shared pointer keeps it open for as long as this reader lives, even if the info is
// destroyed or maps its files again.
VorcMonolithInfo::SectionReader::SectionReader (std::shared_ptr<MappedFile> f, juce::int64 sectionOffset, juce::int64 sectionLength, double rate)
    : juce::AudioFormatReader (nullptr, "Monolith section"),
      mappedFile (std::move (f)),
      offset (sectionOffset)
{
    const auto& r = *mappedFile->reader;
    // A sample without a usable rate (0 after fillMetadataInfo) plays at the rate of its file.
    sampleRate = rate > 0.0 && std::isfinite (rate) ? rate : r.sampleRate;
    bitsPerSample = r.bitsPerSample;
    numChannels = r.numChannels;
    lengthInSamples = sectionLength;
    usesFloatingPointData = false;
}

VorcMonolithInfo::SectionReader::~SectionReader() = default;

bool VorcMonolithInfo::SectionReader::readSamples (int* const* dest, int numDest, int startOffset, juce::int64 start, int numSamples)
{
    // Channels the caller passed as null are skipped, and an empty run writes nothing.
    auto clearRun = [&] (int from, int n) {
        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr && n > 0)
                std::fill (dest[c] + startOffset + from, dest[c] + startOffset + from + n, 0);
    };

    // Splits the request into silence before the section, frames inside it and silence after it;
    // first and last count from the request's start. With a section of 100 frames and a request
    // for 50, start -10 gives first 10 and last 50, start 80 gives 0 and 20, and start 150 gives 0
    // and 0, which is all silence.
    const auto first = juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, -start);
    const auto last = juce::jlimit (first, (juce::int64) numSamples, lengthInSamples - start);

    clearRun (0, (int) first);
    clearRun ((int) last, numSamples - (int) last);
    // Reset before the early return, so that a request wholly outside the section does not report
    // the failure of an earlier read.
    lastReadFailed = false;

    if (last <= first)
        return true;

    // Taken only now, so requests that need no decoding never wait for another section's read.
    const juce::ScopedLock sl (mappedFile->lock);
    // Both sides move by first: with a section at frame 1000 and start -10, first is 10, so
    // reading begins at file frame 1000 and lands 10 frames into the destination run.
    lastReadFailed = ! mappedFile->reader->readSamples (dest, numDest, startOffset + (int) first, offset + start + first, (int) (last - first));
    return ! lastReadFailed;
}

//==============================================================================
const juce::String& VorcMonolithInfo::getCorruptText()
{
    static const juce::String text ("File is corrupt");
    return text;
}

const juce::String& VorcMonolithInfo::getMappingErrorText()
{
    static const juce::String text ("Error at memory mapping");
    return text;
}

namespace
{
/** A file the open refused, named with the open's reason after the mapping error's words:
    "Error at memory mapping: m.ch1 can't be read: it is not a regular file". */
juce::String describeRefusal (const juce::File& file, RegularFile::Refusal refusal)
{
    return VorcMonolithInfo::getMappingErrorText() + ": " + file.getFileName() + " can't be read: " + RegularFile::describe (refusal, 0);
}
} // namespace

juce::String VorcMonolithInfo::getMonolithId (const juce::ValueTree& sampleMap)
{
    using namespace monolith_info_detail;
    // The property's presence decides, not its content: an empty "MonolithReference" still wins
    // over "ID".
    return sampleMap.hasProperty (monolithReference) ? sampleMap[monolithReference].toString() : sampleMap[mapId].toString();
}

juce::String VorcMonolithInfo::getFileNameStem (const juce::String& monolithId)
{
    // A slash left in the name would make getChildFile look in a subfolder.
    return monolithId.replaceCharacter ('/', '_');
}

//==============================================================================
VorcMonolithInfo::FileReference::FileReference (const juce::ValueTree& sampleMap)
    : id (getMonolithId (sampleMap))
{
    using namespace monolith_info_detail;
    // Only the first sample is asked. A sample without children, or an empty map, gives 0, which
    // becomes one position.
    numChannels = juce::jlimit (1, maxNumChannels, sampleMap.getChild (0).getNumChildren());
    // The upper limit keeps the split letter in getFileName within "a" to "z".
    numSplits = juce::jlimit (0, maxNumSplits, (int) sampleMap.getProperty (splitAmount, 0));
    monolith = (int) sampleMap.getProperty (saveMode, 0) == 2;
}

void VorcMonolithInfo::FileReference::addSearchFolder (const juce::File& folder)
{
    searchFolders.addIfNotAlreadyThere (folder);
}

// The indices are not checked here. With id "a/b", two positions and three splits, (1, 2) gives
// "a_b.ch2c"; with a single position channelIndex is ignored, and (0, 2) gives "a_b.ch3".
juce::String VorcMonolithInfo::FileReference::getFileName (int channelIndex, int splitIndex) const
{
    auto name = getFileNameStem (id) + ".ch";

    if (numChannels == 1)
        return name + juce::String (numSplits > 0 ? splitIndex + 1 : 1);

    name << (channelIndex + 1);

    if (numSplits > 0)
        name << juce::String::charToString ((juce::juce_wchar) ('a' + splitIndex));

    return name;
}

juce::StringArray VorcMonolithInfo::FileReference::getAllFileNames() const
{
    juce::StringArray names;

    // This order must stay in step with getFileIndex, which finds a file by its place in the list.
    // An unsplit map still has one file per position, hence the minimum of 1.
    for (int c = 0; c < numChannels; ++c)
        for (int s = 0; s < juce::jmax (1, numSplits); ++s)
            names.add (getFileName (c, s));

    return names;
}

// The result is emptied first and filled as files are found, so after a failure it holds those
// found before the missing one.
juce::Result VorcMonolithInfo::FileReference::findFiles (juce::Array<juce::File>& result) const
{
    result.clear();

    if (searchFolders.isEmpty())
        return juce::Result::fail ("No sample directory specified");

    for (const auto& name : getAllFileNames())
    {
        juce::File found;
        // Keeps the first reason met in any folder; it is used only if no later folder holds the
        // file.
        juce::String whyNot;

        for (const auto& folder : searchFolders)
        {
            const auto f = folder.getChildFile (name);

            if (f.existsAsFile())
            {
                found = f;
                break;
            }

            // A link at the name that leads nowhere is there, but is no file to find.
            if (whyNot.isEmpty())
                whyNot = ResolvedPath::whyUnresolved (f);
        }

        if (found == juce::File())
            return juce::Result::fail (name + (whyNot.isEmpty() ? " can't be found" : " can't be read: it " + whyNot));

        result.add (found);
    }

    return juce::Result::ok();
}

//==============================================================================
VorcMonolithInfo::VorcMonolithInfo (const juce::Array<juce::File>& monolithFiles, const juce::String& monolithId, int channels, int splits)
    : files (monolithFiles),
      id (monolithId),
      numChannels (juce::jlimit (1, maxNumChannels, channels)),
      numSplits (juce::jlimit (0, maxNumSplits, splits))
{
}

VorcMonolithInfo::~VorcMonolithInfo() = default;

// Gives the place of a file in the list, or -1. With two positions and three splits, position 1
// and split 1 give 1 * 3 + 1 = 4, the file "ch2b".
int VorcMonolithInfo::getFileIndex (int channelIndex, int splitIndex) const noexcept
{
    const int perChannel = juce::jmax (1, numSplits);

    if (! juce::isPositiveAndBelow (channelIndex, numChannels) || ! juce::isPositiveAndBelow (splitIndex, perChannel))
        return -1;

    const auto index = channelIndex * perChannel + splitIndex;
    // The constructor accepts a list of any size, so the index is checked against the real one
    // too.
    return index < files.size() ? index : -1;
}

juce::Result VorcMonolithInfo::mapFiles()
{
    // Dropped up front, so a failed call leaves nothing mapped; section readers already handed out
    // keep their own files alive.
    mapped.clear();

    // Two positions with three splits need six files; a split count of 0 counts as one.
    if (files.size() != numChannels * juce::jmax (1, numSplits))
        return juce::Result::fail ("The monolith's file list does not match its positions and splits");

    vorc::QuorLosslessAudioFormat format;
    std::vector<std::shared_ptr<MappedFile>> result;

    for (const auto& f : files)
    {
        // The header is checked on its own first, so that a damaged file says so. The names
        // come from a sample map: only regular files are mapped (a FIFO would block the map).
        {
            RegularFile::Refusal refusal;
            const auto in = RegularFile::open (f, refusal);

            if (in == nullptr)
                return juce::Result::fail (describeRefusal (f, refusal));

            if (vorc::QuorLosslessAudioFormat::checkStream (*in).failed())
                return juce::Result::fail (getCorruptText());
        }

        auto m = std::make_shared<MappedFile>();
        m->file = f;
        m->reader.reset (format.createMemoryMappedReader (f));

        if (m->reader == nullptr)
            return juce::Result::fail (getCorruptText());

        if (! m->reader->mapEntireFile())
            return juce::Result::fail (getMappingErrorText());

        result.push_back (std::move (m));
    }

    // Stored only once every file has opened, so the mapped list is either empty or matches the
    // file list index for index.
    mapped = std::move (result);
    return juce::Result::ok();
}

juce::int64 VorcMonolithInfo::getNumFramesInFile (int fileIndex) const noexcept
{
    return juce::isPositiveAndBelow (fileIndex, (int) mapped.size()) ? mapped[(size_t) fileIndex]->reader->lengthInSamples : 0;
}

juce::Result VorcMonolithInfo::fillMetadataInfo (const juce::ValueTree& sampleMap)
{
    using namespace monolith_info_detail;
    // Collected aside and stored at the end, so a map that fails leaves the earlier metadata in
    // place.
    std::vector<SampleInfo> result;
    result.reserve ((size_t) sampleMap.getNumChildren());

    for (const auto& sample : sampleMap)
    {
        SampleInfo info;

        if (sample.getNumChildren() > 0)
        {
            for (const auto& mic : sample)
                info.fileNames.add (mic[fileName].toString());
        }
        else
        {
            info.fileNames.add (sample[fileName].toString());
        }

        if (! readInt64 (sample, offset, info.offset) || ! readInt64 (sample, length, info.length))
            return juce::Result::fail (info.fileNames[0] + "\nhas no monolith metadata (probably an export error)");

        info.sampleRate = parser_text::toDouble (sample.getProperty (sampleRate, 0.0));
        info.splitIndex = (int) sample.getProperty (splitIndex, 0);

        // An unusable rate is no error: 0 tells the section reader to take the file's own.
        if (! std::isfinite (info.sampleRate) || info.sampleRate < 0.0)
            info.sampleRate = 0.0;

        if (! juce::isPositiveAndBelow (info.splitIndex, juce::jmax (1, numSplits)))
            return juce::Result::fail (info.fileNames[0] + "\nnames a monolith split the map does not have");

        // Every position's file of the split must hold the whole section.
        for (int c = 0; c < numChannels; ++c)
        {
            const auto frames = getNumFramesInFile (getFileIndex (c, info.splitIndex));

            // Comparing the length with the frames left avoids adding offset and length, which
            // could overflow for huge values from the map. In a file of 1000 frames, offset 900
            // with length 200 fails because 200 > 100; offset 1000 with length 0 passes.
            if (info.offset < 0 || info.length < 0 || info.offset > frames || info.length > frames - info.offset)
                return juce::Result::fail (info.fileNames[0] + "\nlies outside its monolith file");
        }

        result.push_back (std::move (info));
    }

    samples = std::move (result);
    return juce::Result::ok();
}

// Samples are compared by their place in the map, so the same samples in another order do not
// match. Rates and file names are not compared, and a sample without readable metadata counts as a
// mismatch.
bool VorcMonolithInfo::matchesMetadataOf (const juce::ValueTree& sampleMap) const
{
    using namespace monolith_info_detail;

    if (sampleMap.getNumChildren() != (int) samples.size())
        return false;

    for (int i = 0; i < sampleMap.getNumChildren(); ++i)
    {
        const auto sample = sampleMap.getChild (i);
        const auto& info = samples[(size_t) i];
        juce::int64 o = 0, l = 0;

        if (! readInt64 (sample, offset, o) || ! readInt64 (sample, length, l) || o != info.offset || l != info.length
            || (int) sample.getProperty (splitIndex, 0) != info.splitIndex)
            return false;
    }

    return true;
}

// The pointer leads into the sample list, so it must not be kept across another successful
// fillMetadataInfo.
const VorcMonolithInfo::SampleInfo* VorcMonolithInfo::getSampleInfo (int sampleIndex) const noexcept
{
    return juce::isPositiveAndBelow (sampleIndex, (int) samples.size()) ? &samples[(size_t) sampleIndex] : nullptr;
}

juce::File VorcMonolithInfo::getFileFor (int sampleIndex, int channelIndex) const
{
    const auto* info = getSampleInfo (sampleIndex);
    const auto index = info != nullptr ? getFileIndex (channelIndex, info->splitIndex) : -1;
    return index >= 0 ? files[index] : juce::File();
}

juce::String VorcMonolithInfo::getFileName (int sampleIndex, int channelIndex) const
{
    const auto* info = getSampleInfo (sampleIndex);
    // The position is looked up among the sample's own names, not against the channel count;
    // JUCE's StringArray gives an empty string for an index outside it.
    return info != nullptr ? info->fileNames[channelIndex] : juce::String();
}

std::unique_ptr<juce::AudioFormatReader> VorcMonolithInfo::createMonolithReader (int sampleIndex, int channelIndex) const
{
    const auto* info = getSampleInfo (sampleIndex);
    const auto index = info != nullptr ? getFileIndex (channelIndex, info->splitIndex) : -1;

    // An index can be valid for the file list while nothing is mapped, so the mapped list is
    // checked as well.
    if (index < 0 || index >= (int) mapped.size())
        return {};

    return std::make_unique<SectionReader> (mapped[(size_t) index], info->offset, info->length, info->sampleRate);
}

// Opens each file anew instead of using the mapped readers, so it works without mapFiles and takes
// none of their locks.
juce::Result VorcMonolithInfo::verifyAllBlocks() const
{
    for (const auto& f : files)
    {
        RegularFile::Refusal refusal;
        auto stream = RegularFile::open (f, refusal);

        if (stream == nullptr)
            return juce::Result::fail (describeRefusal (f, refusal));

        vorc::VorcReader reader (stream.release());

        if (! reader.isOpen())
            return juce::Result::fail (getCorruptText());

        const int chunk = 1 << 16;
        // The decoded audio is discarded; only whether each read succeeds matters.
        juce::HeapBlock<int> left (chunk), right (chunk);
        int* channels[2] = { left.get(), right.get() };

        // The last read is shortened to the frames left: 150000 frames are read as 65536, 65536
        // and 18928.
        for (juce::int64 pos = 0; pos < reader.lengthInSamples; pos += chunk)
            if (! reader.readSamples (channels, 2, 0, pos, (int) juce::jmin ((juce::int64) chunk, reader.lengthInSamples - pos)))
                return juce::Result::fail (getCorruptText());
    }

    return juce::Result::ok();
}

} // namespace quor
