/*
 * Keeps the bytes of one download on disk, from an empty partial file through resumed pieces to
 * the move over the target. beginFresh() claims the partial file, checkResumeReply() decides
 * whether a reply may continue it, and beginResume() gives the continuation its own file, which
 * complete() merges before the move.
 */
#include "scripting/api_objects/DownloadTarget.h"

#include "tools/platform/SiblingFileWriter.h"

namespace quor::ScriptingObjects
{

namespace
{
/** A decimal number of 1 to 18 digits, or -1. */
juce::int64 parseCount (const juce::String& text)
{
    // Any number of 18 digits fits in 64 bits, so the conversion cannot overflow; a sign or a
    // space gives -1.
    if (text.isEmpty() || text.length() > 18 || ! text.containsOnly ("0123456789"))
        return -1;

    return text.getLargeIntValue();
}
} // namespace

DownloadTarget::DownloadTarget (const juce::File& t) : target (t) {}

juce::int64 DownloadTarget::getBytesHeld() const
{
    return partial.existsAsFile() ? partial.getSize() : 0;
}

bool DownloadTarget::beginFresh()
{
    discard();

    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        return false;

    // For "a.wav" this is ".a.wav.download", or a numbered sibling if that exists, so no file
    // already there is written to.
    partial = folder.getChildFile ("." + target.getFileName() + ".download").getNonexistentSibling (false);
    return partial.create().wasOk();
}

juce::String DownloadTarget::getResumeRangeHeader() const
{
    return "Range: bytes=" + juce::String (getBytesHeld()) + "-";
}

DownloadTarget::ResumeReply DownloadTarget::checkResumeReply (int statusCode, const juce::String& contentRange, juce::int64 bytesHeld)
{
    if (statusCode == 200)
        return ResumeReply::restart;

    if (statusCode != 206)
        return ResumeReply::fail;

    const auto range = ContentRange::parse (contentRange);

    // With 1000 bytes held, "bytes 1000-1999/2000" may be appended. A first byte of 0 would repeat
    // data, and a total of 1999 contradicts a last byte of 1999, so both restart. An unknown total
    // is -1 and is not compared.
    if (! range.isValid() || range.first != bytesHeld || (range.total >= 0 && range.total <= range.last))
        return ResumeReply::restart;

    return ResumeReply::append;
}

const juce::File& DownloadTarget::beginResume()
{
    mergeResumeFile();
    resume = partial.getNonexistentSibling (true);
    return resume;
}

bool DownloadTarget::mergeResumeFile()
{
    if (resume == juce::File() || ! resume.existsAsFile())
    {
        resume = juce::File();
        return true;
    }

    bool appended = false;
    {
        // The inner block closes this stream before the file is deleted below.
        juce::FileInputStream in (resume);

        // What a failed merge appended is cut off again: the resume file stays, and a later
        // merge must find the partial file as the transfer left it.
        if (in.openedOk())
            appended = SiblingFileWriter::append (partial, [&in] (juce::OutputStream& out)
            {
                // A short copy counts as a failure, so that a resume file is never taken as merged
                // when only part of it was read.
                return out.writeFromInputStream (in, -1) == in.getTotalLength();
            }).wasOk();
    }

    if (appended && resume.deleteFile())
        resume = juce::File();

    return appended;
}

bool DownloadTarget::complete()
{
    // A failed merge stops here, so the target is not replaced by an incomplete file.
    if (! mergeResumeFile() || ! partial.existsAsFile())
        return false;

    if (! partial.moveFileTo (target))
        return false;

    partial = juce::File();
    return true;
}

void DownloadTarget::discard()
{
    if (resume != juce::File())
        resume.deleteFile();

    if (partial != juce::File())
        partial.deleteFile();

    resume = partial = juce::File();
}

DownloadTarget::ContentRange DownloadTarget::ContentRange::parse (const juce::String& headerValue)
{
    ContentRange r;
    auto text = headerValue.trim();

    if (! text.startsWithIgnoreCase ("bytes "))
        return r;

    text = text.substring (6).trim();
    const auto range = text.upToFirstOccurrenceOf ("/", false, false);
    const auto total = text.fromFirstOccurrenceOf ("/", false, false);

    if (! text.containsChar ('/') || ! range.containsChar ('-'))
        return r;

    const auto first = parseCount (range.upToFirstOccurrenceOf ("-", false, false));
    const auto last = parseCount (range.fromFirstOccurrenceOf ("-", false, false));
    // Both "*" and a malformed total give -1, so the check below looks at the text again to tell
    // them apart. "bytes 200-999/1000" gives 200, 999 and 1000.
    const auto length = total == "*" ? (juce::int64) -1 : parseCount (total);

    if (first < 0 || last < first || (total != "*" && length < 0))
        return r;

    r.first = first;
    r.last = last;
    r.total = length;
    return r;
}

} // namespace quor::ScriptingObjects
