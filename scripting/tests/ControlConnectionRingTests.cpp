// Controls whose module connection leads back to themselves: a knob connected to its own
// script processor's attribute of itself, two knobs connected to each other, and a ring closed
// by "linkedTo". The property check refuses the first two with a console line; a value change
// from every road into the control callback (a drag, the host, the audio thread, the script's
// changed(), an undoable change) sets the value once and returns.

#include "MidiScriptTestSupport.h"
#include "quor_test/MessagePump.h"
#include "scripting/content/ScriptingApiContent.h"

#include <thread>

namespace quor
{
namespace
{
using midi_script_test::Host;
using midi_script_test::MidiScriptFixture;

/** The script processor "Script" in the root chain with the knobs of a ring. */
struct RingFixture
{
    explicit RingFixture (const juce::String& connections)
        : f (script_processor_test::makeScript ("const var K = Content.addKnob(\"K\", 0, 0);\n"
             "const var A = Content.addKnob(\"A\", 0, 50);\n"
             "const var B = Content.addKnob(\"B\", 0, 100);\n"
             "const var C = Content.addKnob(\"C\", 0, 150);\n"
             "const var D = Content.addKnob(\"D\", 0, 200);\n"
                 + connections),
             Host::rootChain)
    {
        f.audio = std::make_unique<midi_script_test::AudioThreadRunner> (f.mc);
    }

    ScriptComponent* component (const char* name) const
    {
        auto* content = f.script->getScriptingContent();
        return content->getComponentAt (content->getComponentIndex (juce::Identifier (name)));
    }

    int indexOf (const char* name) const { return f.script->getScriptingContent()->getComponentIndex (juce::Identifier (name)); }

    MidiScriptFixture f;
};

const juce::String selfConnection = "K.set(\"processorId\", \"Script\"); K.set(\"parameterId\", \"K\");\n";
const juce::String twoControlRing = "A.set(\"processorId\", \"Script\"); A.set(\"parameterId\", \"B\");\n"
                                    "B.set(\"processorId\", \"Script\"); B.set(\"parameterId\", \"A\");\n";

// D links to C after C's connection to D was accepted: the property check of C saw no ring.
const juce::String ringClosedByLink = "C.set(\"processorId\", \"Script\"); C.set(\"parameterId\", \"D\");\n"
                                      "D.set(\"linkedTo\", \"C\");\n";

TEST (ControlConnectionRing, AConnectionThatLeadsBackToItsControlIsRefusedWithAConsoleLine)
{
    struct Row
    {
        const char* what;
        const juce::String& script;
        const char* refused;   // the control whose connection closes the ring
        const char* accepted;  // a control of the ring whose connection stays (or null)
    };

    const Row rows[] = {
        { "a control on its own attribute", selfConnection, "K", nullptr },
        { "two controls on each other", twoControlRing, "B", "A" },
    };

    for (const auto& row : rows)
    {
        RingFixture r (row.script);
        const auto lines = r.f.flushSoftErrors().joinIntoString ("\n");

        EXPECT_TRUE (lines.contains (juce::String (row.refused) + ": processorId \"Script\" with parameterId"))
            << row.what << ": " << lines;
        EXPECT_TRUE (lines.contains ("leads back to this control; the connection is refused")) << row.what;
        EXPECT_FALSE (r.component (row.refused)->getProcessorConnection().isConnected()) << row.what;

        if (row.accepted != nullptr)
        {
            EXPECT_TRUE (r.component (row.accepted)->getProcessorConnection().isConnected()) << row.what;
        }
    }

    // A connection to another control of the same processor that leads nowhere stays.
    RingFixture plain ("A.set(\"processorId\", \"Script\"); A.set(\"parameterId\", \"B\");\n");
    EXPECT_FALSE (plain.f.flushSoftErrors().joinIntoString ("\n").contains ("leads back"));
    EXPECT_TRUE (plain.component ("A")->getProcessorConnection().isConnected());
}

TEST (ControlConnectionRing, EveryRoadIntoTheControlCallbackSetsTheValueOnceAndReturns)
{
    // Each road a control change takes into the holder's dispatch.
    struct Road
    {
        const char* what;
        std::function<void (RingFixture&, const char*, float)> change;
    };

    const Road roads[] = {
        { "a drag (the widget sets the attribute on the message thread)",
          [] (RingFixture& r, const char* name, float v) { r.f.script->setAttribute (r.indexOf (name), v, dispatch::DispatchType::sync); } },
        { "the host parameter (its own thread)",
          [] (RingFixture& r, const char* name, float v)
          {
              std::thread host ([&] { r.f.script->setAttribute (r.indexOf (name), v, dispatch::DispatchType::sync); });
              host.join();
          } },
        { "the audio thread",
          [] (RingFixture& r, const char* name, float v)
          { r.f.audio->run ([&] { r.f.script->setAttribute (r.indexOf (name), v, dispatch::DispatchType::async); }); } },
        { "the script's setValue and changed()",
          [] (RingFixture& r, const char* name, float v)
          { EXPECT_TRUE (r.f.execute (juce::String (name) + ".setValue(" + juce::String (v) + "); " + name + ".changed();").wasOk()); } },
        { "an undoable change", [] (RingFixture& r, const char* name, float v)
          { EXPECT_TRUE (r.f.execute (juce::String (name) + ".setValueWithUndo(" + juce::String (v) + ");").wasOk()); } },
    };

    struct Ring
    {
        const char* what;
        const juce::String& script;
        const char* control;
    };

    const Ring rings[] = {
        { "self", selfConnection, "K" },
        { "pair", twoControlRing, "A" },
        { "pair, from the refused side", twoControlRing, "B" },
        { "closed by linkedTo", ringClosedByLink, "C" },
    };

    for (const auto& ring : rings)
    {
        for (const auto& road : roads)
        {
            RingFixture r (ring.script);
            road.change (r, ring.control, 0.75f);

            // Control callbacks queued from the message thread run on the script thread pool.
            test::pumpUntil ([&] { return (double) r.component (ring.control)->getValue() == 0.75; }, 5000);
            EXPECT_DOUBLE_EQ ((double) r.component (ring.control)->getValue(), 0.75) << ring.what << ", " << road.what;
        }
    }
}

} // namespace
} // namespace quor
