// Controls whose module connection leads back to themselves: a knob connected to its own
// script processor's attribute of itself, two knobs connected to each other, and a ring closed
// by "linkedTo". The property check refuses the first two with a console line; a value change
// from every road into the control callback (a drag, the host, the audio thread, the script's
// changed(), an undoable change) sets the value once and returns.

#include "ControlConnectionRingFixture.h"
#include "quor_test/MessagePump.h"
#include "scripting/content/ScriptingApiContent.h"

#include <thread>

namespace quor
{
namespace
{
using control_ring_test::RingFixture;
using control_ring_test::ringClosedByLink;
using control_ring_test::selfConnection;
using control_ring_test::twoControlRing;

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
