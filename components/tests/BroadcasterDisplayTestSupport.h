#pragma once

// A broadcaster of two values ("a", "b") compiled in an interface script, with two recording
// targets that stand for the script's listeners, and its debugger display.

#include "components/script_debug/BroadcasterDisplay.h"

#include "quor_test/MessagePump.h"
#include "scripting/tests/BroadcasterRecordingTarget.h"
#include "scripting/tests/ScriptProcessorTestSupport.h"

namespace quor::broadcaster_display_tests
{
using ScriptingObjects::ScriptBroadcaster;

/** Records every call (any thread) as "v0,v1". */
struct RecordingTarget : public test::BroadcasterRecordingTarget
{
    explicit RecordingTarget (const juce::String& name) : BroadcasterRecordingTarget (juce::var (name), name) {}
};

struct BroadcasterWithTargets
{
    BroadcasterWithTargets()
    {
        bc = dynamic_cast<ScriptBroadcaster*> (script.eval ("bc").getObject());
        EXPECT_NE (bc, nullptr);
        bc->appendTargetUnsorted (first = new RecordingTarget ("first target"));
        bc->appendTargetUnsorted (second = new RecordingTarget ("second target"));
        display = std::make_unique<ScriptBroadcaster::Display> (*bc, nullptr, script.mc.getGlobalUIUpdater());
    }

    script_processor_test::InterfaceScript script { "const var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": {\"a\": 0, \"b\": 0}});\n" };
    ScriptBroadcaster* bc = nullptr;
    RecordingTarget* first = nullptr;
    RecordingTarget* second = nullptr;
    std::unique_ptr<ScriptBroadcaster::Display> display;
};

} // namespace quor::broadcaster_display_tests
