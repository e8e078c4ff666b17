#pragma once

// The broadcaster tests' fixture: a content test processor whose scripts have Engine.

#include "ContentTestProcessor.h"

#include "scripting/api_objects/ScriptBroadcaster.h"
#include "scripting/api_objects/ScriptingApiEngine.h"

#include <gtest/gtest.h>

namespace quor::broadcaster_test
{
using content_test::ContentTestProcessor;
using ScriptingObjects::ScriptBroadcaster;

/** A script processor whose scripts have Engine (for createBroadcaster) and a recording
    target: every call of the script target pushes its arguments onto "calls". */
struct BroadcasterFixture : public ::testing::Test
{
    void SetUp() override
    {
        processor.registerExtraObjects = [this] (QuorJavascriptEngine& e) { e.registerApiClass (new ScriptingApi::Engine (&processor)); };
    }

    juce::Result compile (const juce::String& definition, const juce::String& more = {})
    {
        return processor.compile ("const var k1 = Content.addKnob(\"k1\", 0, 0);\n"
                                  "const var k2 = Content.addKnob(\"k2\", 0, 60);\n"
                                  "var calls = [];\n"
                                  "const var bc = Engine.createBroadcaster(" + definition + ");\n" + more);
    }

    ScriptBroadcaster* broadcaster()
    {
        return dynamic_cast<ScriptBroadcaster*> (processor.eval ("bc").getObject());
    }

    int numCalls() { return (int) processor.eval ("calls.length"); }
    juce::String callsText() { return processor.eval ("trace(calls)").toString().removeCharacters (" \r\n\t"); }

    void run (const juce::String& code)
    {
        const auto r = processor.execute (code);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    ContentTestProcessor processor;
};

} // namespace quor::broadcaster_test
