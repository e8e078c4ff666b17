#pragma once

#include "components/multipage/factory/BackgroundTask.h"

#include <juce_core/juce_core.h>

namespace quor
{
class ExtractionBudget;
}

namespace quor::multipage::factory
{

/** Extracts a zip archive ("Source": a file, or a "${...}" archive asset) into "Target", with
    "Overwrite", "SkipFirstFolder", "DecodeFlac" (FLAC entries become WAV files) and "Cleanup".
    Every entry is checked: an entry whose path would leave the target (absolute, "..") fails the
    task before anything of it is written, an entry that expands past the size it declares is
    refused, and a failed write or folder creation fails the task with the path. */
class UnzipTask : public BackgroundTask
{
public:
    UnzipTask (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "UnzipTask"; }
    juce::String getActionDescription() const override { return "Unzip Action"; }

    static juce::Result work (WaitJob& job);

    /** The most bytes all entries of one archive may expand to. */
    static constexpr juce::int64 maxTotalBytes = (juce::int64) 16 << 30;

    struct ExtractOptions
    {
        bool overwrite = true, skipFirstFolder = false, decodeFlac = false;
        bool logEntries = false;                        ///< one line per extracted entry
        std::function<void (const juce::String&)> log;  ///< required
        std::atomic<double>* progress = nullptr;
        juce::int64 maxBytes = maxTotalBytes;           ///< the most all entries may expand to
        bool pauseForSmallArchives = true;              ///< 100 ms per entry below ten entries, to show the progress
    };

    /** Checks the archive's directory (ZipArchiveCheck: zip64, entry names, the declared sizes
        against options.maxBytes and the ratio bound) and has JUCE read that directory, then
        extracts every entry into the target folder (which exists), checking each one, with
        every byte written (decoded audio included) counted against that budget: reaching it
        fails and removes what the extraction made. Stops with "Aborted" when the calling
        thread is asked to exit. numEntries (optional) receives the entry count. */
    static juce::Result extractArchive (std::unique_ptr<juce::InputStream> source, const juce::File& target, ExtractOptions options,
                                        int* numEntries = nullptr);

private:
    static juce::Result extractEntries (juce::ZipFile& zip, const juce::File& target, const ExtractOptions& options, ExtractionBudget& budget);
};

/** Extracts a multi-part sample archive ("Source", its first part) into "Target" with the
    engine's archiver; "Cleanup" then deletes the archive's parts ("<name>.qa1", "<name>.qa2" ...). */
class VorcDecoder : public BackgroundTask
{
public:
    VorcDecoder (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "VorcDecoder"; }
    juce::String getActionDescription() const override { return "VORC Decoder"; }

    static juce::Result work (WaitJob& job);
};

} // namespace quor::multipage::factory
