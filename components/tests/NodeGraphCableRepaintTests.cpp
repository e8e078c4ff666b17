// What a cable change on the graph canvas asks to repaint: the area of that cable (as the
// cable painter draws it) and of its two ends, not the canvas. A table over every kind of
// cable source (a modulation node, an output of a node with several outputs, a container's
// macro knob), each cable added and taken away again, to a gain near the source and one far
// below it; a cable to a bypass still repaints the canvas (it ends above the header, whose
// power button goes too).
#include "NodeGraphCableTestSupport.h"
#include "NodeGraphScaleNetworks.h"
#include "NodeGraphTestNetwork.h"
#include "RepaintRecordingView.h"

#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "components/node_graph/DspNetworkGraph.h"
#include "node_network/editors/ModulationSourceBaseComponent.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
/** "net" with the macro "Depth" shown on the root, a pma "pma", a crossfader "xf" with two
    outputs, then the gains g0 ... g23: a canvas some thousands of pixels high. No cables. */
juce::ValueTree sourcesAndLongChain()
{
    auto xf = makeNodeTree ("control.xfader", "xf");
    xf.setProperty ("NumParameters", 2, nullptr);
    juce::ValueTree outputs (ids::SwitchTargets);

    for (int o = 0; o < 2; ++o)
    {
        juce::ValueTree output (ids::SwitchTarget);
        output.appendChild (juce::ValueTree (ids::Connections), nullptr);
        outputs.appendChild (output, nullptr);
    }

    xf.appendChild (outputs, nullptr);
    juce::Array<juce::ValueTree> children { makeNodeTree ("control.pma", "pma"), xf };

    for (int i = 0; i < 24; ++i)
        children.add (makeNodeTree ("core.gain", "g" + juce::String (i)));

    auto tree = makeNetworkTree ("net", children);
    auto root = tree.getChild (0);
    root.setProperty (ids::ShowParameters, true, nullptr);
    juce::ValueTree depth (ids::Parameter);
    depth.setProperty (ids::ID, "Depth", nullptr);
    depth.appendChild (juce::ValueTree (ids::Connections), nullptr);
    root.getOrCreateChildWithName (ids::Parameters, nullptr).appendChild (depth, nullptr);
    return tree;
}

/** The smallest rectangle holding every pixel the cable painter colours for the cable. */
juce::Rectangle<int> paintedPixelsOf (const CableDrawing& c, juce::Rectangle<int> canvas)
{
    juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
    {
        juce::Graphics g (image);
        quor::GlobalQuorLookAndFeel::paintCable (g, c.start, c.end, c.colour, c.alpha, c.hole, c.wantMidPoint, c.hanging, c.velocity);
    }

    juce::Rectangle<int> box;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour (x, y).getAlpha() != 0)
                box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });

    return box;
}

struct CableRepaint : public ::testing::Test
{
    CableRepaint() : t (sourcesAndLongChain()), graph (t.network.get()), recorder (graph), view (graph.getWidth(), graph.getHeight())
    {
        view.addAndMakeVisible (graph);
        graph.setTopLeftPosition (0, 0);
        recorder.paint();
        settle();
    }

    /** Delivers what an edit or a paint posted (the canvas's update, the boxes' listeners) and
        returns the region the canvas and its children asked to repaint, in the canvas's
        coordinates (the view is the canvas's size, at its origin). Posted messages run in
        order: once a marker posted after them has run, so have they (a second round for what
        they post in turn). */
    juce::RectangleList<int> settle()
    {
        for (int round = 0; round < 10 && (round < 2 || graph.isUpdatePending()); ++round)
        {
            auto done = std::make_shared<bool> (false);
            juce::MessageManager::callAsync ([done] { *done = true; });
            EXPECT_TRUE (quor::test::pumpUntil ([done] { return *done; }));
        }

        return view.takeDirtyRegion();
    }

    TestNetwork t;
    DspNetworkGraph graph;
    CableRecorder recorder;
    RepaintRecordingView view;
};

TEST_F (CableRepaint, ACableChangeRepaintsTheCableAndItsEndsNotTheCanvas)
{
    auto* root = t.network->getRootNode();
    auto* pmaSource = findFirst<ModulationSourceBaseComponent> (graph);
    auto* depthKnob = findKnob (graph, root, "Depth");
    juce::Component* xfOutput = nullptr;

    std::function<void (juce::Component&)> findOutput = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (auto* o = dynamic_cast<MultiOutputDragSource*> (child); o != nullptr && o->getOutputIndex() == 0 && xfOutput == nullptr)
                xfOutput = child;

            findOutput (*child);
        }
    };
    findOutput (graph);
    ASSERT_TRUE (pmaSource != nullptr && depthKnob != nullptr && xfOutput != nullptr);

    struct Source
    {
        const char* name;
        juce::ValueTree list;
        juce::Component* port;
    };

    Source sources[] = {
        { "a modulation node's targets", t.node ("pma")->getValueTree().getChildWithName (ids::ModulationTargets), pmaSource },
        { "an output of a node with several outputs",
          t.node ("xf")->getValueTree().getChildWithName (ids::SwitchTargets).getChild (0).getChildWithName (ids::Connections), xfOutput },
        { "a container's macro knob",
          root->getValueTree().getChildWithName (ids::Parameters).getChildWithProperty (ids::ID, "Depth").getChildWithName (ids::Connections),
          depthKnob },
    };

    const auto canvas = graph.getLocalBounds();
    ASSERT_GT (canvas.getHeight(), 2000) << "the far gain lies thousands of pixels below the sources";

    for (auto& source : sources)
    {
        if (! source.list.isValid())
        {
            ADD_FAILURE() << source.name << ": no list of connections";
            continue;
        }

        for (const auto* targetId : { "g0", "g20" })
        {
            SCOPED_TRACE (juce::String (source.name) + " to " + targetId);
            auto* knob = findKnob (graph, t.node (targetId), "Gain");
            ASSERT_NE (knob, nullptr);
            const auto areaOf = [this] (juce::Component& c) { return graph.getLocalArea (&c, c.getLocalBounds()); };
            const auto sourceEnd = areaOf (*source.port), targetEnd = areaOf (*knob);

            // Added: the new cable's pixels and both ends are repainted, and not much more.
            const auto cablesBefore = recorder.paint().size();
            settle();
            auto connection = connectionTree (targetId, "Gain");
            source.list.appendChild (connection, nullptr);
            const auto added = settle();
            const auto& drawn = recorder.paint();
            ASSERT_EQ (drawn.size(), cablesBefore + 1);
            const auto& cable = drawn.back();
            ASSERT_EQ (cable.end, cables::getCircle (*knob, graph, true));
            const auto pixels = paintedPixelsOf (cable, canvas);
            ASSERT_FALSE (pixels.isEmpty());
            settle();

            // A cable sags at most 100 pixels below its lower pin and swings 20 to the sides;
            // the knob greys out while it is driven and repaints the part of its box around it.
            const auto reach = pixels.getUnion (sourceEnd).getUnion (areaOf (*knob->getParentComponent())).expanded (30).withTrimmedBottom (-110);

            for (const auto& [what, region] : { std::pair<const char*, juce::RectangleList<int>> ("added", added), { "removed", {} } })
            {
                auto r = region;

                if (juce::String (what) == "removed")
                {
                    source.list.removeChild (connection, nullptr);
                    r = settle();
                    EXPECT_EQ (recorder.paint().size(), cablesBefore) << "the cable is gone";
                    settle();
                }

                EXPECT_TRUE (r.containsRectangle (pixels)) << what << ": the cable's pixels " << pixels.toString() << " lie in "
                                                           << r.getBounds().toString();
                EXPECT_TRUE (r.containsRectangle (sourceEnd) && r.containsRectangle (targetEnd))
                    << what << ": its ends " << sourceEnd.toString() << " and " << targetEnd.toString() << " lie in " << r.getBounds().toString();
                EXPECT_TRUE (reach.contains (r.getBounds())) << what << ": " << r.getBounds().toString() << " is more than the cable's reach "
                                                             << reach.toString() << " on a canvas of " << canvas.toString();
            }
        }
    }

    // A cable to a bypass ends above the header, whose power button hides: the canvas repaints.
    auto bypass = connectionTree ("g20", ids::Bypassed.toString());
    sources[0].list.appendChild (bypass, nullptr);
    EXPECT_TRUE (settle().containsRectangle (canvas));
    sources[0].list.removeChild (bypass, nullptr);
    EXPECT_TRUE (settle().containsRectangle (canvas));
}
} // namespace
} // namespace nodeflow::graphtest
