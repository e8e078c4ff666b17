#pragma once

#include <juce_core/juce_core.h>

namespace quor::ScriptingObjects
{

/** The file side of one script download ("Download" object): which bytes on disk are this
    download's, how a resume is asked for and which replies may be appended, and how the
    finished bytes become the target.

    A download never writes into its target. Its bytes go into a hidden partial file beside
    the target that did not exist when the download began; a resumed transfer writes into a
    numbered sibling of that partial file, which is appended to it afterwards; the finished
    partial file is moved over the target, so an older file there is replaced only by a whole
    download. Aborting deletes the partial and resume files and nothing else.

    Deliberate deviations from the older behaviour, which took any non-empty target for this
    URL's partial download and appended to it, deleted a file that was there before on abort,
    asked for "bytes=E-T" (one byte past the end) and appended a 200 reply (a server that
    ignores the range sends the whole file):
    - only bytes this download wrote are resumed or deleted;
    - a resume asks for "Range: bytes=E-" and appends only a 206 reply whose Content-Range
      starts at E; a 200 reply, or a 206 for another range, restarts the download fresh;
    - a target that already holds the whole remote file is downloaded again (nothing tells
      that it holds this URL's bytes).

    The HTTP side (probes, transfers, redirects) belongs to the server's transfer layer; the
    download object calls this class from the server thread.

    Threads: the server thread, which alone starts, resumes, halts and merges a download; the
    sizes it reports may be read from any thread (file-system queries).
*/
class DownloadTarget
{
public:
    explicit DownloadTarget (const juce::File& target);

    const juce::File& getTarget() const noexcept { return target; }

    /** Where the bytes of the download go; empty before beginFresh. */
    const juce::File& getPartialFile() const noexcept { return partial; }

    /** Where a resumed transfer writes; empty when no resume runs. */
    const juce::File& getResumeFile() const noexcept { return resume; }

    /** The bytes this download holds: its partial file's size (0 before the first start). */
    juce::int64 getBytesHeld() const;

    /** Drops what this download wrote and claims a new, empty partial file. False when the
        target's folder is missing or the file cannot be made. */
    bool beginFresh();

    /** Whether a transfer of this download wrote bytes that a resume can continue. */
    bool canResume() const { return partial.existsAsFile() && getBytesHeld() > 0; }

    /** "Range: bytes=E-", E being the bytes held. */
    juce::String getResumeRangeHeader() const;

    enum class ResumeReply
    {
        append,  // a 206 for the bytes from E on: write them into the resume file
        restart, // 200 (the range was ignored) or a 206 for another range: begin fresh
        fail     // any other status: the download ends without success
    };

    /** What the reply to a range request allows. */
    static ResumeReply checkResumeReply (int statusCode, const juce::String& contentRange, juce::int64 bytesHeld);

    /** A new sibling of the partial file for a resumed transfer ("name (2).ext"). */
    const juce::File& beginResume();

    /** Appends the resume file to the partial file and deletes it; true when there was none
        or it was appended whole (every byte on the disk). A merge that fails keeps the resume
        file and leaves the partial file as it was, so that a later merge appends it once. */
    bool mergeResumeFile();

    /** Merges, then moves the partial file over the target. False (the partial file kept)
        when the move fails. */
    bool complete();

    /** Deletes the partial and resume files. The target is left as it is. */
    void discard();

    /** "bytes a-b/n" (n may be "*"), as HTTP's Content-Range gives it. */
    struct ContentRange
    {
        juce::int64 first = -1, last = -1, total = -1;

        bool isValid() const noexcept { return first >= 0 && last >= first; }

        /** At most 18 decimal digits per number; anything else gives an invalid range. */
        static ContentRange parse (const juce::String& headerValue);
    };

private:
    const juce::File target;
    juce::File partial, resume;
};

} // namespace quor::ScriptingObjects
