/*
 * Checks when a timer node takes over a new mode and which modes clear its toggle state. Setting
 * the property only publishes the mode; applying it or resetting the node makes it current. The
 * helpers write and read the toggle states directly to show what each step changed. A separate
 * check fixes the order of the MIDI mode names.
 */
#include "NetworkTestFixture.h"

#include "node_network/nodes/control/TimerModes.h"

using namespace nodeflow;
using namespace nodeflow::testfamily;

namespace modeselection_test
{
using Timer = control::sigex_timer<4>;
using TimerNode = OpaqueTestNode<Timer>;

struct TimerModes : public NetworkFixture
{
    Timer& timer() { return dynamic_cast<TimerNode*> (network->getNodeWithId ("t"))->getObject(); }

    void fillToggles (double v)
    {
        for (auto& t : timer().toggleState)
            t = v;
    }

    bool togglesAre (double v)
    {
        for (auto& t : timer().toggleState)
            if (t != v)
                return false;

        return true;
    }
};
} // namespace modeselection_test

using namespace modeselection_test;

TEST_F (TimerModes, ToggleClearsTheStateOtherModesKeepItUnknownTextsGiveMinusOne)
{
    build (makeNetworkTree ("net"));
    auto tree = makeNodeTree ("test.none", "t");
    auto* n = new TimerNode (network.get(), tree);
    // timer() looks the node up by its id "t", so it must be in the list before the first call.
    network->addNodeToList (n);

    EXPECT_EQ (Timer::getStaticId().toString(), "timer");
    EXPECT_EQ (timer().modeIndex, 0); // "Ping", the stored default

    struct Case { const char* text; int index; bool cleared; };
    const Case cases[] = { { "Toggle", 1, true }, { "Ping", 0, false }, { "Random", 2, false },
                           { "Custom", 3, false }, { "toggle", -1, false }, { "", -1, false } };

    for (const auto& c : cases)
    {
        // Refilled for each case, as "Toggle" clears the states; 0.5 cannot be mistaken for a
        // cleared value.
        fillToggles (0.5);
        n->setNodePropertyValue ("Mode", c.text);
        EXPECT_TRUE (togglesAre (0.5)) << c.text; // published, taken by the next value or reset
        timer().applyPendingMode();
        EXPECT_EQ (timer().modeIndex, c.index) << c.text;
        EXPECT_TRUE (togglesAre (c.cleared ? 0.0 : 0.5)) << c.text;
    }

    // Reset clears only in "Toggle".
    n->setNodePropertyValue ("Mode", "Random");
    fillToggles (0.5);
    // Reset also takes the pending "Random", replacing the -1 left by the last case.
    n->reset();
    EXPECT_TRUE (togglesAre (0.5));
}

TEST (MidiLogicModes, FiveModesInOrder)
{
    EXPECT_EQ (midi_logic::getMidiLogicModeNames(), juce::StringArray ({ "Gate", "Velocity", "NoteNumber", "Frequency", "Random" }));
}
