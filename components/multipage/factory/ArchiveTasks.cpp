#include "components/multipage/factory/ArchiveTasks.h"

#include "components/multipage/AssetProblems.h"
#include "components/multipage/PropertyIds.h"
#include "components/multipage/factory/NetworkTasks.h"
#include "lossless_codec/archive/VorcArchiver.h"
#include "lossless_codec/codec/BorrowedStream.h"
#include "tools/platform/ContainedPath.h"
#include "tools/platform/RegularFile.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/platform/ZipArchiveCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace quor::multipage::factory
{

namespace
{
void waitBriefly (int milliseconds)
{
    if (auto* t = juce::Thread::getCurrentThread())
        t->wait (milliseconds);
    else
        juce::Thread::sleep (milliseconds);
}

/** Converts a FLAC file into a WAV file beside it; the FLAC file is deleted when every sample
    was written. The WAV may take at most budget bytes (what the archive may still expand to):
    a FLAC that claims more is refused before a byte is written, and a refused or failed
    conversion leaves no WAV behind. Returns the problem, empty on success (a FLAC the WAV format
    cannot take stays as it is). */
juce::String decodeFlacToWav (const juce::File& flacFile, juce::int64 budget, juce::int64& written)
{
    written = 0;
    juce::FlacAudioFormat flac;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::FileInputStream (flacFile), true));

    if (reader == nullptr)
        return "Can't decode " + flacFile.getFullPathName();

    const auto bits = (int) reader->bitsPerSample;

    if (! wav.getPossibleBitDepths().contains (bits) || reader->numChannels < 1 || reader->numChannels > 64)
        return {}; // the WAV format cannot take it: left as FLAC

    const auto length = juce::jmax ((juce::int64) 0, reader->lengthInSamples);
    const auto frameBytes = (juce::int64) reader->numChannels * (bits / 8);

    if (length > (budget - 4096) / frameBytes)
        return "Refused to decode " + flacFile.getFileName() + ": it claims " + juce::String (length) + " samples, more than the archive may expand to";

    const auto wavFile = flacFile.withFileExtension (".wav");
    juce::TemporaryFile temp (wavFile);

    {
        // The stream outlives the writer, so that what its last writes met is read from it after.
        juce::FileOutputStream out (temp.getFile(), 16384);

        if (! out.openedOk())
            return SiblingFileWriter::describeFailure (wavFile, "no file beside it could be opened: " + out.getStatus().getErrorMessage());

        auto borrowed = std::make_unique<vorc::BorrowedStream> (out);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (borrowed.get(), reader->sampleRate, reader->numChannels, bits,
                                                                              reader->metadataValues, 0));

        if (writer == nullptr)
            return SiblingFileWriter::describeFailure (wavFile, "the WAV writer refused " + juce::String (reader->numChannels) + " channels of "
                                                                    + juce::String (bits) + " bits at " + juce::String (reader->sampleRate) + " Hz");

        borrowed.release(); // the writer owns it now

        // A write that fails says the WAV's path and why after the FLAC's.
        const auto cantDecode = [&] (const juce::String& why) {
            return "Can't decode " + flacFile.getFullPathName() + ": " + SiblingFileWriter::describeFailure (wavFile, why);
        };

        // In blocks, so that a stop request ends a long decode; read and written apart, so that
        // a FLAC that cannot be read and a WAV that cannot be written are told apart.
        constexpr int blockSize = 1 << 16;
        const auto numChannels = (int) reader->numChannels;
        juce::HeapBlock<int> samples ((size_t) numChannels * (size_t) blockSize);
        std::vector<int*> channels ((size_t) numChannels + 1, nullptr); // the writer takes a null-ended list

        for (int c = 0; c < numChannels; ++c)
            channels[(size_t) c] = samples.get() + (size_t) c * (size_t) blockSize;

        for (juce::int64 position = 0; position < length; position += blockSize)
        {
            if (juce::Thread::currentThreadShouldExit())
                return "Aborted";

            const auto n = (int) juce::jmin ((juce::int64) blockSize, length - position);

            if (! reader->read (channels.data(), numChannels, position, n, false))
                return "Can't decode " + flacFile.getFullPathName();

            if (! writer->write (const_cast<const int**> (channels.data()), n))
                return cantDecode (SiblingFileWriter::describeStreamFailure (out));
        }

        if (const auto why = vorc::finishBorrowedWrite (std::move (writer), out); why.isNotEmpty())
            return cantDecode (why);
    }

    written = temp.getFile().getSize();

    if (const auto placed = SiblingFileWriter::putTemporaryInPlace (temp); placed.failed())
        return placed.getErrorMessage();

    reader.reset();
    flacFile.deleteFile();
    return {};
}

/** Hands the archiver's messages to the State's event log. */
struct ArchiveListener : public vorc::VorcArchiver::Listener
{
    explicit ArchiveListener (State& s) : state (s) {}
    void onStatusMessage (const juce::String& m) override { state.logStatusMessage (m); }
    void onVerboseMessage (const juce::String& m) override { state.logVerboseMessage (m); }
    void onCriticalError (const juce::String& m) override { state.criticalErrorOccured (m); }
    State& state;
};
} // namespace

//==============================================================================
UnzipTask::UnzipTask (Dialog& d, int width, const juce::var& object) : BackgroundTask (d, width, object)
{
    getJob().jobFunction = &UnzipTask::work;
}

juce::Result UnzipTask::extractEntries (juce::ZipFile& zip, const juce::File& target, const ExtractOptions& o, ExtractionBudget& budget)
{
    const auto n = zip.getNumEntries();

    for (int i = 0; i < n; ++i)
    {
        if (juce::Thread::currentThreadShouldExit())
            return juce::Result::fail ("Aborted");

        if (o.progress != nullptr)
            *o.progress = (double) i / (double) n;

        const auto* entry = zip.getEntry (i);
        auto name = entry->filename.replaceCharacter ('\\', '/');

        if (o.skipFirstFolder)
            name = name.containsChar ('/') ? name.fromFirstOccurrenceOf ("/", false, false) : juce::String();

        if (name.isEmpty())
            continue;

        juce::String problem;
        const auto f = ContainedPath::getWriteTarget (target, name, problem);

        if (f == juce::File())
            return juce::Result::fail (problem);

        const auto folder = name.endsWithChar ('/') ? f : f.getParentDirectory();
        budget.noteMade (folder);

        if (! folder.createDirectory())
            return juce::Result::fail ("Can't create directory " + folder.getFullPathName());

        if (folder == f || (f.exists() && ! o.overwrite))
            continue;

        if (auto r = ZipArchiveCheck::writeEntry (zip, i, f, [] { return juce::Thread::currentThreadShouldExit(); }, budget); r.failed())
            return r;

        if (o.decodeFlac && f.getFileExtension().equalsIgnoreCase (".flac"))
        {
            // The decoded audio counts against the same budget as the entries.
            const auto wav = f.withFileExtension (".wav");
            budget.noteMade (wav);
            juce::int64 decoded = 0;
            const auto problem = decodeFlacToWav (f, budget.getRemaining(), decoded);

            if (! budget.take (decoded))
                return juce::Result::fail (budget.describeLimit());

            if (problem == "Aborted" || problem.startsWith ("Refused"))
                return juce::Result::fail (problem);

            if (problem.isNotEmpty())
                o.log (problem);
        }

        if (o.logEntries)
            o.log ("  Uncompressing " + f.getFullPathName() + " (" + juce::String (entry->uncompressedSize / 1024) + "kB)");

        if (juce::Thread::currentThreadShouldExit())
            return juce::Result::fail ("Aborted");

        if (n < 10 && o.pauseForSmallArchives)
            waitBriefly (100);
    }

    return juce::Result::ok();
}

juce::Result UnzipTask::extractArchive (std::unique_ptr<juce::InputStream> source, const juce::File& target, ExtractOptions options,
                                       int* numEntries)
{
    // The directory is checked before JUCE reads it: zip64 records, names that are not UTF-8,
    // entry counts that do not match and declared sizes past the bounds are refused here, and
    // JUCE reads the directory that was checked.
    ZipArchiveCheck::Limits limits;
    limits.maxTotalBytes = options.maxBytes;
    ZipArchiveCheck::Summary summary;
    auto opened = juce::Result::ok();
    const auto zip = ZipArchiveCheck::open (std::move (source), limits, summary, opened);

    if (zip == nullptr)
        return opened;

    if (numEntries != nullptr)
        *numEntries = summary.numEntries;

    ExtractionBudget budget (juce::jmin (options.maxBytes, summary.budget));
    const auto result = extractEntries (*zip, target, options, budget);

    if (budget.wasReached())
        budget.removeWhatWasMade();

    return result;
}

juce::Result UnzipTask::work (WaitJob& job)
{
    namespace ids = property_ids;
    auto& state = job.state;
    const auto overwrite = job.description.hasProperty (ids::Overwrite) ? (bool) job.description[ids::Overwrite] : true;
    const auto t = job.getFileProperty (ids::Target);
    const auto s = job.getFileProperty (ids::Source);
    const auto skipIfNoSource = (bool) job.description[ids::SkipIfNoSource];

    if (t == juce::File())
        return juce::Result::fail ("No target directory specified");

    if (const auto refusal = state.checkWriteTarget (t.getFullPathName()); refusal.isNotEmpty())
        return juce::Result::fail (refusal);

    // A folder, or a link that leads round in a loop or to nothing, is no file, yet it is the
    // source named: its open says why, where looking for an asset would call the source
    // unspecified (or skip it as missing).
    const bool fromFile = s.existsAsFile() || s.isDirectory() || ResolvedPath::whyUnresolved (s).isNotEmpty();
    Asset::Ptr asset;

    if (! fromFile)
    {
        asset = state.getAsset (job.description);

        if (asset == nullptr || asset->type != Asset::Type::Archive)
        {
            if (skipIfNoSource)
            {
                state.logMessage (MessageType::FileOperation, "Skip extracting of nonexistent source " + s.getFullPathName());
                return juce::Result::ok();
            }

            return juce::Result::fail (asset == nullptr ? "No source archive specified" : "Asset type is not an archive");
        }

        // An archive asset that was not loaded, is empty or is no zip says why before anything is made.
        if (auto problem = describeAssetProblem (*asset, Asset::Type::Archive); problem.isNotEmpty())
            return juce::Result::fail (problem);

        state.logMessage (MessageType::FileOperation, "Open zip file from asset with filename " + asset->filename);
    }

    state.logMessage (MessageType::FileOperation, "Create directory " + t.getFullPathName());

    if (auto r = t.createDirectory(); r.failed())
        return juce::Result::fail ("Can't create directory " + t.getFullPathName());

    state.addOwnFolder (t);

    std::unique_ptr<juce::InputStream> source;
    juce::String sourceName;

    if (fromFile)
    {
        state.logMessage (MessageType::FileOperation, "Open zip file from " + s.getFullPathName());
        RegularFile::Refusal refusal;
        source = RegularFile::open (s, refusal);
        sourceName = s.getFileName();

        if (source == nullptr)
            return juce::Result::fail ("Can't open " + s.getFullPathName() + ": " + RegularFile::describe (refusal, 0));
    }
    else
    {
        source = std::make_unique<juce::MemoryInputStream> (asset->data, false);
        sourceName = asset->filename;
    }

    ExtractOptions options;
    options.overwrite = overwrite;
    options.skipFirstFolder = (bool) job.description[ids::SkipFirstFolder];
    options.decodeFlac = (bool) job.description[ids::DecodeFlac];
    options.log = [&state] (const juce::String& m) { state.logMessage (MessageType::FileOperation, m); };
    options.logEntries = state.numConsoles.load() > 0;
    options.progress = &job.getProgress();

    int n = 0;

    if (auto r = extractArchive (std::move (source), t, options, &n); r.failed())
        return r.getErrorMessage() == "Aborted" ? r : juce::Result::fail ("Can't extract " + sourceName + ": " + r.getErrorMessage());

    state.logMessage (MessageType::FileOperation, "Unzip operation complete (" + juce::String (n) + " files)");

    if (fromFile && (bool) job.description[ids::Cleanup])
    {
        // Removing the source is a delete: only inside the dialog's own folders.
        if (const auto refusal = state.checkDeleteTarget (s.getFullPathName()); refusal.isNotEmpty())
            throw juce::Result::fail (refusal);

        if (! s.deleteFile())
            throw juce::Result::fail ("Can't delete source archive");
    }

    return juce::Result::ok();
}

//==============================================================================
VorcDecoder::VorcDecoder (Dialog& d, int width, const juce::var& object) : BackgroundTask (d, width, object)
{
    getJob().jobFunction = &VorcDecoder::work;
}

juce::Result VorcDecoder::work (WaitJob& job)
{
    namespace ids = property_ids;
    const auto useTotal = (bool) job.description[ids::UseTotalProgress];
    const auto s = job.getFileProperty (ids::Source);
    const auto t = job.getFileProperty (ids::Target);

    ArchiveListener listener (job.state);
    auto archiver = vorc::VorcArchiver::createDefault (&job.state, &listener);

    if (t != juce::File())
        if (const auto refusal = job.state.checkWriteTarget (t.getFullPathName()); refusal.isNotEmpty())
            return juce::Result::fail (refusal);

    // The archiver writes its places from this thread; the bar reads the job's value, which is
    // copied after the extraction returns.
    std::atomic<double> fileProgress { 0.0 }, streamProgress { 0.0 }, totalProgress { 0.0 };
    vorc::VorcArchiver::DecompressData data;
    data.overwriteMode = vorc::VorcArchiver::OverwriteIfNewer;
    data.supportFullDynamics = (bool) job.description[ids::SupportFullDynamics];
    data.sourceFile = s;
    data.targetDirectory = t;
    data.progress = &fileProgress;
    data.partProgress = &streamProgress;
    data.totalProgress = &totalProgress;

    if (s == juce::File())
        return juce::Result::fail ("No source archive specified");

    if (t == juce::File())
        return juce::Result::fail ("No target directory specified");

    // A file in the target's place is named here: the archiver would only fail to write into it.
    if (t.createDirectory().failed())
        return juce::Result::fail ("Can't create directory " + t.getFullPathName());

    job.state.addOwnFolder (t);
    const auto ok = archiver->extractSampleData (data);
    job.getProgress() = useTotal ? totalProgress.load() : fileProgress.load();

    if (! ok)
        return juce::Result::fail ("VORC extraction failed");

    if ((bool) job.description[ids::Cleanup])
        for (const auto& part : vorc::VorcArchiver::getNumberedPartFiles (s))
            part.deleteFile();

    return juce::Result::ok();
}

} // namespace quor::multipage::factory
