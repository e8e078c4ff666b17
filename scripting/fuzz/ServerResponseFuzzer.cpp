// Fuzzes what the scripts' server reads from a peer: answer bodies (text, JSON nested at any
// depth, invalid UTF-8), the Location of a redirect resolved against the request's address
// and checked for its origin, and the Content-Range of a resumed download.

#include "scripting/api_objects/GlobalServer.h"
#include "scripting/api_objects/HttpTransfer.h"
#include "scripting/api_objects/ScriptDownloadObject.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::MemoryBlock body (data, size);
    juce::String problem;
    const auto answer = quor::GlobalServer::parseResponse (body, &problem);
    juce::ignoreUnused (answer);

    // Header lines are read as the transfer reads them: the first line only.
    const auto text = quor::HttpTransfer::toText (data, size).upToFirstOccurrenceOf ("\n", false, false).substring (0, 4096);

    const auto resolved = quor::HttpOrigin::resolve ("http://127.0.0.1:8080/api/call?x=1", text);

    if (const auto origin = quor::HttpOrigin::of (resolved))
        juce::ignoreUnused (origin->host.length());

    juce::StringPairArray headers;
    headers.set ("Content-Range", text);
    juce::ignoreUnused (quor::ScriptingObjects::ScriptDownloadObject::getContentRangeStart (headers));
    return 0;
}
