#pragma once

// Knobs of one script processor whose module connections lead back to themselves: a knob on
// its own processor's attribute of itself, two knobs on each other, and a ring closed by
// "linkedTo". The processor sits in the controller's module tree, so the ids resolve.

#include "MidiScriptTestSupport.h"
#include "scripting/content/ScriptingApiContent.h"

namespace quor::control_ring_test
{

/** The script processor "Script" in the root chain with the knobs K, A, B, C and D (50 pixels
    apart from the top) and the connections the script text sets. */
struct RingFixture
{
    explicit RingFixture (const juce::String& connections)
        : f (script_processor_test::makeScript ("const var K = Content.addKnob(\"K\", 0, 0);\n"
             "const var A = Content.addKnob(\"A\", 0, 50);\n"
             "const var B = Content.addKnob(\"B\", 0, 100);\n"
             "const var C = Content.addKnob(\"C\", 0, 150);\n"
             "const var D = Content.addKnob(\"D\", 0, 200);\n"
                 + connections),
             midi_script_test::Host::rootChain)
    {
        f.audio = std::make_unique<midi_script_test::AudioThreadRunner> (f.mc);
    }

    ScriptComponent* component (const char* name) const
    {
        auto* content = f.script->getScriptingContent();
        return content->getComponentAt (content->getComponentIndex (juce::Identifier (name)));
    }

    int indexOf (const char* name) const { return f.script->getScriptingContent()->getComponentIndex (juce::Identifier (name)); }

    midi_script_test::MidiScriptFixture f;
};

inline const juce::String selfConnection = "K.set(\"processorId\", \"Script\"); K.set(\"parameterId\", \"K\");\n";
inline const juce::String twoControlRing = "A.set(\"processorId\", \"Script\"); A.set(\"parameterId\", \"B\");\n"
                                           "B.set(\"processorId\", \"Script\"); B.set(\"parameterId\", \"A\");\n";

// D links to C after C's connection to D was accepted: the property check of C saw no ring.
inline const juce::String ringClosedByLink = "C.set(\"processorId\", \"Script\"); C.set(\"parameterId\", \"D\");\n"
                                             "D.set(\"linkedTo\", \"C\");\n";

} // namespace quor::control_ring_test
