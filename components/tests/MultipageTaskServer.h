#pragma once

// The HTTP server of the dialog task tests (fixtures/multipage/task_server.py) on a free port of
// 127.0.0.1: it serves a folder and logs each request as a JSON line. Nothing reaches another host.

#include "components/tests/MultipageTaskFixture.h"
#include "test_support/quor_test/BackgroundProgram.h"

namespace quor::multipage::test_support
{

/** The task server on a free port of 127.0.0.1, serving a folder and logging each request;
    over HTTPS when given a PEM file with a certificate and its key. */
struct TaskServer
{
    explicit TaskServer (const juce::File& certificateAndKey = {}) : scheme (certificateAndKey == juce::File() ? "http" : "https")
    {
        served.createDirectory();
        const juce::File script (juce::String (QUOR_GRAPHICS_FIXTURES) + "/multipage/task_server.py");
        juce::StringArray args { "/usr/bin/python3", "-u", script.getFullPathName(), served.getFullPathName(), log.getFullPathName() };

        if (certificateAndKey != juce::File())
            args.add (certificateAndKey.getFullPathName());

        if (process.start (args))
            port = process.waitForPort();
    }

    juce::String url (const juce::String& path) const { return scheme + "://127.0.0.1:" + juce::String (port) + path; }

    juce::Array<juce::var> requests() const
    {
        juce::StringArray lines;
        lines.addLines (log.loadFileAsString());
        lines.removeEmptyStrings();
        juce::Array<juce::var> list;

        for (auto& l : lines)
            list.add (juce::JSON::parse (l));

        return list;
    }

    juce::String scheme;
    TempFolder tmp;
    juce::File served = tmp.getFolder().getChildFile ("served");
    juce::File log = tmp.getFolder().getChildFile ("requests.log");
    test::BackgroundProgram process; // ended with its group when the server goes
    int port = 0;
};

} // namespace quor::multipage::test_support
