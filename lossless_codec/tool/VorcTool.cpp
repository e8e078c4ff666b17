// quor-vorc: turns audio files into the engine's lossless format and back, and checks them.
//
//   quor-vorc encode IN OUT.vorc [--bits 16|24]   any format JUCE reads (WAV, AIFF, FLAC, ...)
//   quor-vorc decode IN.vorc OUT.wav              a WAV of the same depth
//   quor-vorc verify IN.vorc                      decodes every block, exit code 1 on a fault
//   quor-vorc info IN.vorc                        channels, depth, rate, frames, blocks
//   quor-vorc pack FOLDER OUT.qa1 [--part-size N] a sample archive of every file below the
//                                                 folder (codec files as monolith audio), in
//                                                 parts of at most N bytes (default 1 GiB)

#include "lossless_codec/archive/VorcArchiveWriter.h"
#include "lossless_codec/archive/VorcArchiver.h"
#include "lossless_codec/codec/BorrowedStream.h"
#include "lossless_codec/codec/QuorLosslessAudioFormat.h"
#include "tools/audio/AudioFileLoading.h"
#include "tools/platform/DistinctFiles.h"
#include "tools/platform/FolderWalk.h"
#include "tools/platform/RegularFile.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/text/ArgumentNumber.h"
#include "tools/text/HelpRequest.h"
#include "tools/text/Utf8.h"

#include <functional>
#include <iostream>
#include <map>
#include <memory>

namespace
{
int fail (const juce::String& text)
{
    std::cerr << "quor-vorc: " << text << std::endl;
    return 1;
}

std::unique_ptr<juce::AudioFormatReader> openVorc (const juce::File& f, juce::Result& status)
{
    // A regular file only: a FIFO would block the open, /dev/zero never ends.
    auto refusal = quor::RegularFile::Refusal::none;
    auto stream = quor::RegularFile::open (f, refusal);

    if (stream == nullptr)
    {
        status = juce::Result::fail ("can't read " + f.getFullPathName() + ": " + quor::RegularFile::describe (refusal, 0));
        return nullptr;
    }

    auto reader = std::make_unique<vorc::VorcReader> (stream.release());
    status = reader->getStatus();
    return reader->isOpen() ? std::move (reader) : nullptr;
}

/** Writes the reader's audio through the format into a sibling of the target, which replaces
    the target only when every sample was read and written: a failure leaves no partial
    file, and an existing target as it was. A target that is a link stays one, and the file
    it names gets the audio. A failed read gives the reader's own reason. */
int writeThroughSibling (juce::AudioFormatReader& reader, const juce::File& out, juce::AudioFormat& format, int bits,
                         const std::function<juce::Result()>& readStatus)
{
    juce::String problem;

    const auto r = quor::SiblingFileWriter::write (out, [&] (juce::OutputStream& stream)
    {
        auto borrowed = std::make_unique<vorc::BorrowedStream> (stream);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (borrowed.get(), reader.sampleRate, reader.numChannels, bits, {}, 0));

        if (writer == nullptr)
            return (problem = "can't write " + out.getFullPathName(), false);

        borrowed.release(); // the writer owns it now
        const auto written = writer->writeFromAudioReader (reader, 0, -1);
        writer.reset(); // completes the header (the shared writer's size check allows for that)

        if (const auto status = readStatus(); status.failed())
            return (problem = status.getErrorMessage(), false);

        // The shared writer names why: the system's words for a full disk, a write the disk
        // took only part of, or else that the content could not be written.
        if (! written)
            return false;

        return true;
    });

    if (r.failed())
        return fail (problem.isNotEmpty() ? problem : r.getErrorMessage());

    return 0;
}

int encode (const juce::File& in, const juce::File& out, int bits)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Through the checks for outside sound files: a chunk list that would hang JUCE's reader,
    // or a header claiming more samples than the file holds (the encoder would write them all).
    auto refusal = quor::RegularFile::Refusal::none;
    auto stream = quor::RegularFile::open (in, refusal);

    if (stream == nullptr)
        return fail ("can't read " + in.getFullPathName() + ": " + quor::RegularFile::describe (refusal, 0));

    juce::String problem;
    auto reader = quor::audio_file_loading::createCheckedReader (formats, std::move (stream), problem);

    if (reader == nullptr)
        return fail ("can't read " + in.getFullPathName() + ": " + problem);

    if (reader->numChannels < 1 || reader->numChannels > 2)
        return fail ("only one or two channels are supported");

    if (bits == 0)
        bits = reader->bitsPerSample > 16 ? 24 : 16;

    vorc::QuorLosslessAudioFormat format;
    return writeThroughSibling (*reader, out, format, bits, [] { return juce::Result::ok(); });
}

int decode (const juce::File& in, const juce::File& out)
{
    juce::Result status = juce::Result::ok();
    auto reader = openVorc (in, status);

    if (reader == nullptr)
        return fail (status.getErrorMessage());

    juce::WavAudioFormat wav;
    auto& vorcReader = static_cast<vorc::VorcReader&> (*reader);
    return writeThroughSibling (*reader, out, wav, (int) reader->bitsPerSample, [&vorcReader] { return vorcReader.getStatus(); });
}

int verify (const juce::File& in, bool printInfo)
{
    juce::Result status = juce::Result::ok();
    auto reader = openVorc (in, status);

    if (reader == nullptr)
        return fail (status.getErrorMessage());

    auto& vr = static_cast<vorc::VorcReader&> (*reader);

    if (printInfo)
    {
        const auto& h = vr.getCache().getHeader();
        std::cout << "channels " << h.numChannels << "\nbits " << h.bitsPerSample << "\nrate " << h.sampleRate
                  << "\nframes " << h.numFrames << "\nblocks " << h.numBlocks << std::endl;
        return 0;
    }

    juce::AudioBuffer<float> scratch ((int) reader->numChannels, 65536);

    for (juce::int64 pos = 0; pos < reader->lengthInSamples; pos += scratch.getNumSamples())
        reader->read (&scratch, 0, (int) juce::jmin<juce::int64> (scratch.getNumSamples(), reader->lengthInSamples - pos), pos, true, true);

    return vr.getStatus().wasOk() ? 0 : fail (vr.getStatus().getErrorMessage());
}
/** Whether file is one of the parts "<name>.qa<number>" of the archive whose first part is
    firstPart. */
bool isPartOfArchive (const juce::File& file, const juce::File& firstPart)
{
    // The part's number read from the name, and the name the format gives that part.
    const auto prefix = firstPart.getFileNameWithoutExtension() + ".qa";
    const auto name = file.getFileName();
    const auto number = name.startsWith (prefix) ? name.substring (prefix.length()).getIntValue() : 0;

    return number >= 1 && vorc::ArchiveFormat::getPartFile (firstPart, number) == file;
}

int pack (const juce::File& folder, const juce::File& out, juce::int64 partSize)
{
    if (! folder.isDirectory())
        return fail ("no folder " + folder.getFullPathName());

    // The folder is the user's, with whatever it holds: the shared walk does not follow links
    // into folders (two links to "." made a recursive listing walk 2^40 paths) and passes over
    // FIFOs, names that are not UTF-8 and links that lead outside. The archive is meant to hold
    // the whole folder, so anything the walk passed over fails the pack with its reason.
    const auto walk = quor::FolderWalk::list (folder, "*", true);

    if (! walk.skipped.isEmpty())
        return fail ("can't pack " + folder.getFullPathName() + " whole:\n" + walk.skipped.joinIntoString ("\n"));

    const auto& files = walk.files;
    vorc::VorcArchiveWriter writer;

    for (const auto& f : files)
    {
        const auto path = f.getRelativePathFrom (folder).replaceCharacter ('\\', '/');

        // An archive packed into the folder it packs: its parts from an earlier pack would go
        // into the new one, and each pack would nest the last.
        if (isPartOfArchive (f, out))
        {
            std::cout << "left out " << path << ": a part of the archive being written" << std::endl;
            continue;
        }

        // Opened as the writer opens it, without blocking: a file swapped for a FIFO since the
        // walk is refused here, never waited on (the writer then names it and the reason).
        auto refusal = quor::RegularFile::Refusal::none;
        const auto in = quor::RegularFile::open (f, refusal);
        const auto isAudio = in != nullptr && vorc::QuorLosslessAudioFormat::checkStream (*in).wasOk();

        if (juce::String problem; ! (isAudio ? writer.addAudioFile (path, f, &problem) : writer.addFile (path, f, &problem)))
            return fail (problem);
    }

    if (const auto r = writer.write (out, partSize); r.failed())
        return fail (r.getErrorMessage());

    std::cout << "packed " << writer.getNumEntries() << " entries into " << vorc::VorcArchiver::getPartFiles (out).size() << " parts" << std::endl;
    return 0;
}
/** What is wrong with a line that names a command but does not fit its form: the option given
    without its value, or the first argument the command does not take. Empty for a line too
    short for its command, or one without a known command (the usage says what they need). */
juce::String describeMistake (const juce::StringArray& args)
{
    const std::map<juce::String, std::pair<int, juce::String>> forms {
        { "encode", { 3, "--bits" } }, { "decode", { 3, {} } }, { "verify", { 2, {} } }, { "info", { 2, {} } }, { "pack", { 3, "--part-size" } },
    };

    const auto form = forms.find (args[0]);

    if (form == forms.end() || args.size() <= form->second.first)
        return {};

    const auto& [numPositional, option] = form->second;

    if (option.isNotEmpty() && args[numPositional] == option)
        return args.size() == numPositional + 1 ? option + " needs a value" : args[0] + " does not take " + args[numPositional + 2];

    return args[0] + " does not take " + args[numPositional];
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    if (const auto r = quor::utf8::readArguments (argc, argv, args); r.failed())
    {
        std::cerr << r.getErrorMessage() << std::endl;
        return 2;
    }

    const char* const usageText = "usage: quor-vorc encode IN OUT.vorc [--bits 16|24] | decode IN.vorc OUT.wav | verify IN.vorc | info IN.vorc | pack FOLDER OUT.qa1 [--part-size N]";

    if (quor::asksForHelp (args))
    {
        std::cout << usageText << std::endl;
        return 0;
    }

    auto file = [&] (int i) { return juce::File::getCurrentWorkingDirectory().getChildFile (args[i]); };

    // Writing over the file that is read would replace it with its own conversion.
    if ((args[0] == "encode" || args[0] == "decode") && args.size() >= 3)
        if (const auto r = quor::distinct_files::checkOutput ({ "OUT", file (2) }, { { "IN", file (1) } }); r.failed())
            return fail (r.getErrorMessage());

    if (args[0] == "encode" && (args.size() == 3 || (args.size() == 5 && args[3] == "--bits")))
    {
        int bits = 0;

        if (args.size() == 5)
        {
            if (const auto r = quor::argument_number::readWhole (args[3], args[4], 16, 24, bits); r.failed())
                return fail (r.getErrorMessage());

            if (bits != 16 && bits != 24)
                return fail ("--bits must be 16 or 24, not " + args[4]);
        }

        return encode (file (1), file (2), bits);
    }

    if (args.size() == 3 && args[0] == "decode")
        return decode (file (1), file (2));

    if (args[0] == "pack" && (args.size() == 3 || (args.size() == 5 && args[3] == "--part-size")))
    {
        auto partSize = (juce::int64) 1 << 30;

        if (args.size() == 5)
            if (const auto r = quor::argument_number::readWhole (args[3], args[4], (juce::int64) 1, (juce::int64) 1 << 50, partSize); r.failed())
                return fail (r.getErrorMessage());

        return pack (file (1), file (2), partSize);
    }

    if (args.size() == 2 && (args[0] == "verify" || args[0] == "info"))
        return verify (file (1), args[0] == "info");

    if (const auto mistake = describeMistake (args); mistake.isNotEmpty())
        std::cerr << "quor-vorc: " << mistake << std::endl;

    std::cerr << usageText << std::endl;
    return 2;
}
