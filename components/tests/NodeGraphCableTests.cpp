// The cables the graph canvas draws above its boxes, through a recording cable painter:
// modulation and macro cables between the pins of their knobs, hidden cables, folded nodes,
// the fan-out into the clones of a clone container, block-size labels while profiling, the
// cables into a locked container, the pin geometry and the output colours (against Python's
// colorsys).
#include "NodeGraphCableTestSupport.h"
#include "NodeGraphTestNetwork.h"

#include "components/node_graph/DspNetworkGraph.h"
#include "components/node_graph/NodeBoxExtras.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
/** "net" with the macro "Depth" driving g2.Gain, and pma modulating g1.Gain; g2 is red. */
struct Cables : public ::testing::Test
{
    // The tree is completed first, then the network is built from it, then the modulation is
    // connected, and the canvas comes last. The lookups in connectModulation need a live network,
    // and the recorder needs a canvas whose painter it can replace. The ASSERT inside
    // connectModulation returns from that helper alone, so a failed connection is reported but
    // SetUp still goes on to build the canvas.
    void SetUp() override
    {
        auto tree = chainWithModulatorAndGains();
        auto root = tree.getChild (0);
        // Turns on the root's parameter row. The tests look up the Depth knob on the canvas, and
        // the macro cable starts at that knob's pin.
        root.setProperty (ids::ShowParameters, true, nullptr);
        juce::ValueTree p (ids::Parameter);
        p.setProperty (ids::ID, "Depth", nullptr);
        juce::ValueTree connections (ids::Connections), c (ids::Connection);
        c.setProperty (ids::NodeId, "g2", nullptr);
        c.setProperty (ids::ParameterId, "Gain", nullptr);
        connections.appendChild (c, nullptr);
        p.appendChild (connections, nullptr);
        // Reuses the root's Parameters child if the tree has one and adds it otherwise, so the
        // macro joins any parameters already there.
        root.getOrCreateChildWithName (ids::Parameters, nullptr).appendChild (p, nullptr);
        // Child 2 of the chain is g2. The cast is needed because 0xffcc2222 is 4291568162, too
        // large for a signed 32-bit int, and an unsigned literal has no unambiguous conversion to
        // juce::var.
        root.getChildWithName (ids::Nodes).getChild (2).setProperty (ids::NodeColour, (juce::int64) 0xffcc2222, nullptr);

        t = std::make_unique<TestNetwork> (tree);
        connectModulation (*t, "pma", "g1");
        graph = std::make_unique<DspNetworkGraph> (t->network.get());
        recorder = std::make_unique<CableRecorder> (*graph);
    }

    // The declaration order matters: members are destroyed in reverse, so the recorder goes before
    // the canvas it refers to, and the canvas before the network it was built on.
    std::unique_ptr<TestNetwork> t;
    std::unique_ptr<DspNetworkGraph> graph;
    std::unique_ptr<CableRecorder> recorder;
};

// Runs through one canvas in stages: both cables at full strength, then faint, then one fewer for
// each folded node. The stages build on each other, so the visibility flag is set back to true
// before the folding starts.
TEST_F (Cables, ModulationAndMacroCablesRunBetweenThePinsOfTheirKnobs)
{
    auto* g1Knob = findKnob (*graph, t->node ("g1"), "Gain");
    auto* g2Knob = findKnob (*graph, t->node ("g2"), "Gain");
    auto* depth = findKnob (*graph, t->network->getRootNode(), "Depth");
    auto* source = findFirst<ModulationSourceBaseComponent> (*graph);
    ASSERT_TRUE (g1Knob != nullptr && g2Knob != nullptr && depth != nullptr && source != nullptr);

    // This is a reference to the recorder's own vector, which paint() clears and refills. The
    // checks on this first paint therefore have to come before the next paint() call.
    const auto& drawn = recorder->paint();
    ASSERT_EQ (drawn.size(), 2u);

    // The macro cable first: knob pin to knob pin, in the target box's colour.
    EXPECT_EQ (drawn[0].start, cables::getCircle (*depth, *graph, true));
    EXPECT_EQ (drawn[0].end, cables::getCircle (*g2Knob, *graph, true));
    EXPECT_EQ (drawn[0].colour, juce::Colour (0xffcc2222));
    EXPECT_EQ (drawn[0].alpha, 1.0f);
    EXPECT_EQ (drawn[0].hole, juce::Colour (0xffaaaaaa));
    EXPECT_TRUE (drawn[0].hanging);

    // The modulation cable: from the drag source's pin, in the source's cable colour.
    EXPECT_EQ (drawn[1].start, cables::getCircle (*source, *graph, false));
    // The last argument of getCircle selects the pin: true for a knob, whose pin sits at knob
    // height, and false for other components such as the drag source, whose pin sits at the bottom
    // edge.
    EXPECT_EQ (drawn[1].end, cables::getCircle (*g1Knob, *graph, true));
    EXPECT_EQ (drawn[1].colour, cables::getCableColour (*source, juce::Colour (0xffbe952c)));
    EXPECT_FALSE (drawn[1].wantMidPoint) << "no mid point without profiling";

    // Hidden cables: alpha 0.1 (nothing is hovered here).
    graph->showCables = false;
    // The range expression is evaluated once, so the loop walks the result of a single paint.
    for (const auto& c : recorder->paint())
        EXPECT_FLOAT_EQ (c.alpha, 0.1f);

    // Folded nodes take their cables with them.
    graph->showCables = true;
    t->node ("g1")->getValueTree().setProperty (ids::Folded, true, nullptr);
    // No messages are pumped between folding and painting, so the very next paint has to leave the
    // cable out. With the modulation cable gone, the macro cable is the one left, at index 0.
    ASSERT_EQ (recorder->paint().size(), 1u);
    EXPECT_EQ (recorder->drawn[0].end, cables::getCircle (*g2Knob, *graph, true));
    t->node ("g2")->getValueTree().setProperty (ids::Folded, true, nullptr);
    EXPECT_TRUE (recorder->paint().empty());
}

// Adds a connection to the live tree, waits for the canvas to pick it up, and then checks that one
// cable through its colour, alpha and removal. The fixture draws two cables, so the new one is
// expected at index 2, which is what "before" holds.
TEST_F (Cables, AParameterDrivingABypassRunsToAboveThePowerButton)
{
    auto* depth = findKnob (*graph, t->network->getRootNode(), "Depth");
    auto* g1Box = dynamic_cast<NodeComponent*> (graph->findNodeComponent (t->node ("g1")));
    ASSERT_TRUE (depth != nullptr && g1Box != nullptr);
    const auto before = recorder->paint().size();

    // The macro also drives g1's bypass: one more cable, from the macro's knob.
    juce::ValueTree c (ids::Connection);
    c.setProperty (ids::NodeId, "g1", nullptr);
    c.setProperty (ids::ParameterId, ids::Bypassed.toString(), nullptr);
    // ValueTree is a handle to shared data, so appending through depthTree changes the network's
    // own tree. It also means that c still names the same child when it is passed to removeChild
    // at the end.
    auto depthTree = t->network->getRootNode()->getValueTree().getChildWithName (ids::Parameters).getChildWithProperty (ids::ID, "Depth");
    depthTree.getChildWithName (ids::Connections).appendChild (c, nullptr);

    // The canvas's update after the change finds the new source; the paints draw it from then on.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return recorder->paint().size() == before + 1; }));
    const auto& drawn = recorder->paint();
    ASSERT_EQ (drawn.size(), before + 1);
    // Refers to an element of the recorder's vector, so it is valid up to the next paint. That is
    // why the later checks index a fresh paint() result instead of using this name.
    const auto& bypass = drawn[before];
    EXPECT_EQ (bypass.start, cables::getCircle (*depth, *graph, true));
    // The cable ends 60 px straight above the pin of the power button, not on the button itself.
    EXPECT_EQ (bypass.end, cables::getCircle (g1Box->getHeader().getPowerButton(), *graph, true).translated (0.0f, -60.0f));
    EXPECT_EQ (bypass.colour, cables::getCableColour (*depth, juce::Colour (0xff90ffb1).withAlpha (0.8f)));
    EXPECT_FLOAT_EQ (bypass.alpha, 1.0f);

    // A bypassed node takes the grey base; hidden cables are faint; the connection gone, no cable.
    t->node ("g1")->getValueTree().setProperty (ids::Bypassed, true, nullptr);
    // The colour change needs no pumping: the paint right after the property change already uses
    // the grey base. The start knob still takes part in the colour, as getCableColour gets it
    // together with the base.
    EXPECT_EQ (recorder->paint()[before].colour, cables::getCableColour (*depth, juce::Colour (0xff808080)));
    graph->showCables = false;
    EXPECT_FLOAT_EQ (recorder->paint()[before].alpha, 0.1f);
    graph->showCables = true;
    depthTree.getChildWithName (ids::Connections).removeChild (c, nullptr);
    // Removing the connection is picked up later, like adding it was, so this wait repaints until
    // the count is back at its old value.
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return recorder->paint().size() == before; }));
}

// Profiling has to be on and a load reported before the paint, because the labels are read back
// from the last paint. The second argument of reportProcessingLoad is the block size that the
// label shows.
TEST_F (Cables, ProfilingLabelsTheCableWithTheBlockSizeOfItsContainer)
{
    t->network->setCpuProfilingEnabled (true);
    t->network->getRootNode()->reportProcessingLoad (0.0, 1);
    recorder->paint();
    ASSERT_EQ (recorder->drawn.size(), 2u);
    EXPECT_TRUE (recorder->drawn[1].wantMidPoint);
    // Two cables are drawn but a single label is expected. The list describes the latest paint:
    // after the next report it holds "64 samples" alone, not both texts.
    EXPECT_EQ (graph->getLastBlockSizeLabels(), juce::StringArray ("1 sample"));

    t->network->getRootNode()->reportProcessingLoad (0.0, 64);
    recorder->paint();
    EXPECT_EQ (graph->getLastBlockSizeLabels(), juce::StringArray ("64 samples"));

    // The same node at both ends, or none holding both: no label.
    EXPECT_EQ (cables::findCommonBlockNode (*t->node ("g1"), *t->node ("g1")), nullptr);
    // The root chain holds both g1 and pma, so it is the node whose block size labels a cable
    // between them.
    EXPECT_EQ (cables::findCommonBlockNode (*t->node ("g1"), *t->node ("pma")), t->network->getRootNode());
}

// The modulation is connected to g0, the gain in the first clone, and the canvas is expected to
// repeat it for the matching gain in every clone. The first recorded cable is the main one and the
// entry at i + 1 belongs to clone i.
TEST (NodeGraphCables, ACloneTargetFansOutIntoEveryCloneGreyPastTheActiveOnes)
{
    juce::Array<juce::ValueTree> clones;
    for (int i = 0; i < 4; ++i)
        clones.add (makeNodeTree ("container.chain", "c" + juce::String (i), { makeNodeTree ("core.gain", "g" + juce::String (i)) }));
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("control.pma", "pma"), makeNodeTree ("container.clone", "cl", clones) }));
    auto* clone = t.node ("cl");
    ASSERT_NE (clone, nullptr);
    // Parameter 0 of the clone container sets how many clones are active. With 2 of 4 active, the
    // cables to clones 0 and 1 keep the main colour and those to clones 2 and 3 turn grey.
    clone->getParameterFromIndex (0)->setValueInTree (2.0);
    connectModulation (t, "pma", "g0");

    DspNetworkGraph graph (t.network.get());
    CableRecorder recorder (graph);
    const auto& drawn = recorder.paint();
    ASSERT_EQ (drawn.size(), 5u) << "the main cable and one per clone";
    const auto mainColour = drawn[0].colour;
    EXPECT_EQ (drawn[0].end, cables::getCircle (*findKnob (graph, t.node ("g0"), "Gain"), graph, true));

    for (int i = 0; i < 4; ++i)
    {
        const auto& c = drawn[(size_t) i + 1];
        EXPECT_EQ (c.start, drawn[0].start);
        EXPECT_EQ (c.end, cables::getCircle (*findKnob (graph, t.node ("g" + juce::String (i)), "Gain"), graph, true)) << i;
        // The fan-out cables have a tenth of the main cable's alpha. Clone 0 is hit twice: by the
        // main cable and by its own faint one.
        EXPECT_FLOAT_EQ (c.alpha, drawn[0].alpha * 0.1f);
        EXPECT_EQ (c.colour, i < 2 ? mainColour : juce::Colour (0xff808080)) << "clone " << i;
    }

    clone->getParameterFromIndex (0)->setValueInTree (4.0);
    // The loop condition paints again on each round, and the body reads recorder.drawn, which
    // holds the result of that latest paint.
    for (size_t i = 1; i < recorder.paint().size(); ++i)
        EXPECT_EQ (recorder.drawn[i].colour, mainColour);
}

// The connection is made to in1 inside the locked container. As that knob is not on the canvas,
// the cable ends at the strip, which lists the connection as external, and takes its colour from
// in1.
TEST (NodeGraphCables, OutsideConnectionsOfALockedContainerEndAtItsStrip)
{
    auto in1 = makeNodeTree ("core.gain", "in1");
    in1.setProperty (ids::NodeColour, (juce::int64) 0xff3366ff, nullptr);
    auto locked = makeNodeTree ("container.chain", "lc", { in1 });
    // The lock is part of the tree before the network and canvas are built, so the container's box
    // is created in its locked form.
    locked.setProperty ("Locked", true, nullptr);
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("control.pma", "pma"), locked }));
    connectModulation (t, "pma", "in1");

    DspNetworkGraph graph (t.network.get());
    CableRecorder recorder (graph);
    auto* strip = findFirst<LockedContainerExtraComponent> (graph);
    auto* source = findFirst<ModulationSourceBaseComponent> (graph);
    ASSERT_TRUE (strip != nullptr && source != nullptr);
    ASSERT_EQ (strip->getExternalConnections().size(), 1);

    const auto& drawn = recorder.paint();
    ASSERT_EQ (drawn.size(), 1u) << "the knob inside is not shown, only the strip";
    EXPECT_EQ (drawn[0].start, cables::getCircle (*source, graph, false));
    EXPECT_EQ (drawn[0].end, cables::getCircle (*strip, graph, false));
    EXPECT_EQ (drawn[0].colour, juce::Colour (0xff3366ff)) << "the colour of the node the connection names";
    EXPECT_FLOAT_EQ (drawn[0].alpha, 0.5f);
    EXPECT_EQ (drawn[0].hole, juce::Colour (0xffaaaaaa));

    // An uncoloured target would make an invisible cable: white instead.
    t.node ("in1")->getValueTree().removeProperty (ids::NodeColour, nullptr);
    // With the colour property gone, the next paint falls back to white without waiting for
    // messages.
    ASSERT_EQ (recorder.paint().size(), 1u);
    EXPECT_EQ (recorder.drawn[0].colour, juce::Colours::white);

    t.node ("lc")->getValueTree().setProperty (ids::Folded, true, nullptr);
    // Folding the container removes the strip's cable as well, which leaves nothing to draw.
    EXPECT_TRUE (recorder.paint().empty());
}

TEST (NodeGraphCables, PinsSitAtTheCentreBottomOrKnobHeightPlusTheirOffsets)
{
    juce::Component canvas, holder, c;
    canvas.setBounds (0, 0, 500, 500);
    canvas.addAndMakeVisible (holder);
    holder.setBounds (40, 30, 300, 300);
    holder.addAndMakeVisible (c);
    // In canvas coordinates c starts at 50, 50 (40 + 10 and 30 + 20). A 6 px pin centred in a
    // width of 101 starts at 50 + 50.5 - 3 = 97.5, and the expected 98 shows that it lands on a
    // whole pixel. The pin's top is at 114 for a knob and at 130, the bottom edge, otherwise.
    c.setBounds (10, 20, 101, 80);

    struct Case { double offX, offY; bool knob; juce::Rectangle<float> expected; };
    for (const auto& k : { Case { 0, 0, true, { 50 + 47.5f + 0.5f, 50 + 64, 6, 6 } }, Case { 0, 0, false, { 98, 50 + 80, 6, 6 } },
                           Case { -12, 5, false, { 86, 50 + 85, 6, 6 } }, Case { 3.4, -70, true, { 101, 50 - 6, 6, 6 } } })
    {
        // The offsets are read from the component's properties. Both are written on each round, so
        // no case inherits the values of the one before. In the last case 97.5 + 3.4 = 100.9 gives
        // x = 101, and 114 - 70 gives y = 44.
        c.getProperties().set ("circleOffsetX", k.offX);
        c.getProperties().set ("circleOffsetY", k.offY);
        EXPECT_EQ (cables::getCircle (c, canvas, k.knob), k.expected) << k.offX << "," << k.offY << " knob " << k.knob;
    }

    EXPECT_EQ (cables::getBlockSizeText (1), "1 sample");
    // The singular is for exactly one sample; zero takes the plural.
    EXPECT_EQ (cables::getBlockSizeText (0), "0 samples");
    EXPECT_EQ (cables::getBlockSizeText (512), "512 samples");
}

TEST (NodeGraphCables, OutputColoursMatchPythonsColorsys)
{
    // Prints one line for each output i of n outputs, with n from 1 to 5, which makes 1 + 2 + 3 +
    // 4 + 5 = 15 lines. For n = 2 and i = 1 the hue is 0.5 * 0.6 + 0.2 = 0.5, and the line reads
    // "2 1 178 255 255".
    juce::String script = "import colorsys\nfor n in range(1, 6):\n    for i in range(n):\n"
                          "        r, g, b = colorsys.hsv_to_rgb(i / n * 0.6 + 0.2, 0.3, 1.0)\n"
                          "        print(n, i, round(r * 255), round(g * 255), round(b * 255))\n";
    juce::String output;
    ASSERT_EQ (quor::test::runProgram ({ "python3", "-c", script }, &output), 0) << output;
    const auto lines = juce::StringArray::fromLines (output.trim());
    ASSERT_EQ (lines.size(), 15);

    for (const auto& line : lines)
    {
        const auto v = juce::StringArray::fromTokens (line, " ", "");
        // The script prints the count before the index, while getOutputColour takes the index
        // first, so the tokens are passed in swapped order.
        const auto c = cables::getOutputColour (v[1].getIntValue(), v[0].getIntValue());
        // The tolerance of 1 per channel absorbs rounding differences: 0.7 * 255 is 178.5, which
        // one side may round to 178 and the other to 179.
        EXPECT_TRUE (isNearColour (c, juce::Colour ((juce::uint8) v[2].getIntValue(), (juce::uint8) v[3].getIntValue(), (juce::uint8) v[4].getIntValue()), 1))
            << line << " got " << c.toDisplayString (false);
        EXPECT_EQ (c.getAlpha(), 255);
    }

    // A count of zero gives opaque black, so a node without outputs is a valid input.
    EXPECT_EQ (cables::getOutputColour (0, 0), juce::Colour (0xff000000));
}

} // namespace
} // namespace nodeflow::graphtest
