#pragma once

#include "components/multipage/factory/BackgroundTask.h"

namespace quor::multipage::factory
{

/** "3MB" for at least one megabyte, else "512kB" (integer quotients, no space). */
juce::String formatByteSize (juce::int64 bytes);

/** Downloads "Source" into "Target" (or a temporary file the State keeps), showing the bytes
    received; its "ID" gets the file's full path. A failed or refused download (an error, no
    connection, an HTTP status of 400 or more) fails with "Download failed". */
class DownloadTask : public BackgroundTask
{
public:
    DownloadTask (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "DownloadTask"; }
    juce::String getActionDescription() const override { return "Download Task"; }

    static juce::Result work (WaitJob& job);
};

/** Sends a request to "Source" with the "Parameters" object and hands the status and the response
    (text, or parsed with "ParseJSON") to the page script's onResponse(status, obj), whose non-empty
    answer fails the task. The page script runs on the message thread; the job waits for it and
    still sees a stop request. The response is read up to maxResponseBytes. */
class HttpRequest : public BackgroundTask
{
public:
    HttpRequest (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "HttpRequest"; }
    juce::String getActionDescription() const override { return "HttpRequest"; }

    static juce::Result work (WaitJob& job);

    static const juce::String defaultCode;
    static constexpr int maxResponseBytes = 16 << 20;
};

} // namespace quor::multipage::factory
