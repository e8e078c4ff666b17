// The graph canvas on big networks: its first paint and a repaint after a connection change
// grow with the number of nodes, not with its square (every header's bypass source comes
// from one walk of the network, and what is outside the view is not visited for cables); the
// repaint of one knob costs about the same on any network, and a region painted alone shows
// what the whole paint shows there.
#include "NodeGraphScaleNetworks.h"
#include "NodeGraphTestNetwork.h"

#include "components/node_graph/DspNetworkGraph.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <memory>

namespace nodeflow::graphtest
{
namespace
{
struct Costs
{
    double firstPaint = 0.0, editRepaint = 0.0;
    int cablesInView = 0;
};

void paintView (DspNetworkGraph& graph)
{
    juce::Image image (juce::Image::ARGB, 1280, 1000, true);
    juce::Graphics g (image);
    g.reduceClipRegion (0, 0, 1280, 1000);
    graph.paintEntireComponent (g, false);
}

Costs measure (int numNodes)
{
    TestNetwork t (groupedNetwork (numNodes));
    Costs c;
    std::unique_ptr<DspNetworkGraph> graph;
    c.firstPaint = quor::test::threadSecondsFor ([&] {
        graph = std::make_unique<DspNetworkGraph> (t.network.get());
        paintView (*graph);
    });
    c.cablesInView = graph->getNumCablesDrawn();

    // A new bypass connection: the update that follows looks every header's bypass source up
    // again (run here as the message loop would run it), then the canvas repaints.
    auto targets = t.node ("m0")->getValueTree().getChildWithName (PropertyIds::ModulationTargets);
    c.editRepaint = quor::test::threadSecondsFor ([&] {
        juce::ValueTree connection (PropertyIds::Connection);
        connection.setProperty (PropertyIds::NodeId, "g0_1", nullptr);
        connection.setProperty (PropertyIds::ParameterId, PropertyIds::Bypassed.toString(), nullptr);
        targets.appendChild (connection, nullptr);
        graph->refreshBypassSources();
        paintView (*graph);
    });

    return c;
}

TEST (NodeGraphScale, PaintsGrowWithTheNodesNotTheirSquare)
{
    const auto small = measure (256);
    const auto big = measure (2048);

    EXPECT_GT (small.cablesInView, 0);
    EXPECT_GT (big.cablesInView, 0);

    // 8 times the nodes: linear growth is 8, the bound leaves room for a loaded machine.
    EXPECT_LT (big.firstPaint, 30.0 * small.firstPaint + 0.5) << small.firstPaint << " s -> " << big.firstPaint << " s";
    EXPECT_LT (big.editRepaint, 30.0 * small.editRepaint + 0.2) << small.editRepaint << " s -> " << big.editRepaint << " s";
}
/** The canvas of faderGroupNetwork (numNodes) and the area of the middle group's g<k>_3 knob
    box on it (what a value change of that knob asks to repaint). */
struct EditedCanvas
{
    explicit EditedCanvas (int numNodes) : t (faderGroupNetwork (numNodes)), graph (t.network.get())
    {
        k = juce::String (t.network->getRootNode()->getChildNodes (false).size() / 2);
        auto* box = graph.findNodeComponent (t.node ("g" + k + "_3"));
        knobArea = box != nullptr ? graph.getLocalArea (box, box->getLocalBounds()) : juce::Rectangle<int>();
        viewArea = knobArea.withY (knobArea.getY() - 400).withHeight (1000).withX (0).withWidth (1280);
    }

    double secondsToPaint (juce::Rectangle<int> area)
    {
        return quor::test::threadSecondsFor ([&] {
            juce::Graphics g (image);
            g.setOrigin (-area.getPosition());
            g.reduceClipRegion (area);
            graph.paintEntireComponent (g, false);
        });
    }

    /** A cable from the group's modulator to g<k>_4.Gain added or taken away, its update run
        (as the message loop would run it) and the view repainted. */
    double secondsToChangeACable()
    {
        auto targets = t.node ("m" + k)->getValueTree().getChildWithName (PropertyIds::ModulationTargets);
        const auto existing = targets.getChildWithProperty (PropertyIds::NodeId, "g" + k + "_4");

        return quor::test::threadSecondsFor ([&] {
            if (existing.isValid())
                targets.removeChild (existing, nullptr);
            else
                targets.appendChild (connectionTree ("g" + k + "_4", "Gain"), nullptr);

            graph.refreshBypassSources();
        }) + secondsToPaint (viewArea);
    }

    TestNetwork t;
    DspNetworkGraph graph;
    juce::String k;
    juce::Rectangle<int> knobArea, viewArea;
    juce::Image image { juce::Image::ARGB, 1280, 1000, true };
};

TEST (NodeGraphScale, AKnobRepaintAndACableChangeCostWhatTheyTouchNotTheNetwork)
{
    EditedCanvas small (1000), big (DspNetwork::maxNumNodes);
    ASSERT_FALSE (small.knobArea.isEmpty());
    ASSERT_FALSE (big.knobArea.isEmpty());

    // The first paint of each finds the cable ends; the edits come after it.
    small.secondsToPaint (small.viewArea), big.secondsToPaint (big.viewArea);
    ASSERT_GT (big.graph.getNumCablesDrawn(), 0);

    // Four times the nodes: work that grows with the network would give about 4, work that
    // grows with its square about 17; the repaint of what changed should give about 1.
    const auto knob = quor::test::growthOfLeast ([&] { return small.secondsToPaint (small.knobArea); },
                                                 [&] { return big.secondsToPaint (big.knobArea); }, 5);
    const auto cable = quor::test::growthOfLeast ([&] { return small.secondsToChangeACable(); }, [&] { return big.secondsToChangeACable(); }, 6);
    std::cout << "[ figures  ] 4,096 nodes / 1,000: knob repaint " << knob << ", cable change " << cable << std::endl;

    EXPECT_LT (knob, 8.0);
    EXPECT_LT (cable, 8.0);
}

/** Every container kind's own painting (fill, outline, stripes, signal lines) in a region
    painted alone is what a paint of the whole canvas shows there. */
TEST (NodeGraphScale, ARegionPaintedAloneShowsWhatTheWholePaintShows)
{
    juce::Array<juce::ValueTree> gains;

    for (int i = 0; i < 6; ++i)
        gains.add (makeNodeTree ("core.gain", "g" + juce::String (i)));

    const auto inner = [&] (const char* path, const char* id) {
        juce::Array<juce::ValueTree> copies;

        for (int i = 0; i < 3; ++i)
            copies.add (makeNodeTree ("core.gain", juce::String (id) + juce::String (i)));

        return makeNodeTree (path, id, copies);
    };

    TestNetwork t (makeNetworkTree ("net", { inner ("container.split", "sp"), inner ("container.modchain", "mc"), inner ("container.chain", "ch"),
                                             makeNodeTree ("container.chain", "long", gains) }));
    DspNetworkGraph graph (t.network.get());
    const auto whole = graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f);

    // Regions across each container's edges, stripes and signal lines, and one of a few pixels.
    juce::Array<juce::Rectangle<int>> regions { juce::Rectangle<int> (3, 3, 40, 7), juce::Rectangle<int> (graph.getWidth() / 2 - 5, 0, 11, graph.getHeight()) };

    for (const auto& id : { "sp", "mc", "ch", "long" })
    {
        auto* box = graph.findNodeComponent (t.node (id));
        ASSERT_NE (box, nullptr) << id;
        const auto b = graph.getLocalArea (box, box->getLocalBounds());
        regions.add (b.withHeight (13).translated (-4, -3));
        regions.add (b.withTrimmedTop (b.getHeight() - 9).withWidth (b.getWidth() / 3));
        regions.add (juce::Rectangle<int> (b.getCentreX() - 7, b.getCentreY() - 23, 15, 47));
        regions.add (juce::Rectangle<int> (b.getRight() - 2, b.getY() + 10, 4, 3));
    }

    for (const auto& region : regions)
    {
        juce::Image part (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
        {
            juce::Graphics g (part);
            g.reduceClipRegion (region);
            graph.paintEntireComponent (g, false);
        }

        // The same pixels, up to two levels on anti-aliased line edges (a line's neighbours
        // outside the region are not part of its stroke there).
        int largest = 0;
        juce::Point<int> where;
        const auto shown = region.getIntersection (graph.getLocalBounds());

        for (int y = shown.getY(); y < shown.getBottom(); ++y)
        {
            for (int x = shown.getX(); x < shown.getRight(); ++x)
            {
                const auto a = part.getPixelAt (x, y), b = whole.getPixelAt (x, y);
                const auto d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                           std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));

                if (d > largest)
                {
                    largest = d;
                    where = { x, y };
                }
            }
        }

        EXPECT_LE (largest, 2) << region.toString() << ": " << largest << " levels apart at " << where.toString();
    }
}

// A container of 2,000 nodes, all selected and deleted with one key, then the deletion
// undone: the deletion (with the canvas's rebuild after it) takes under 3 seconds of the
// message thread, its undo (which builds the 2,000 boxes again) under 5, and the undo gives
// back the network as it was. The network sorted its whole node list with a look-up per
// comparison, and each container looked its children up in an index of the whole list made
// again, for every node that came or went: the deletion took 5.7 seconds and the undo 7.5
// (0.5 and 1.5 now, on a loaded machine; the bounds leave room for a processor half as fast).
TEST (NodeGraphScale, DeletingTwoThousandSelectedNodesAndTheUndoTakeNoSecondsOfTheMessageThread)
{
    juce::Array<juce::ValueTree> gains;

    for (int i = 0; i < 2000; ++i)
        gains.add (makeNodeTree ("core.gain", "g" + juce::String (i)));

    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("container.chain", "big", gains) }));
    DspNetworkGraph graph (t.network.get());
    const auto before = t.network->getValueTree().toXmlString();

    for (auto* n : t.node ("big")->getChildNodes (false))
        t.network->addToSelection (n, juce::ModifierKeys::shiftModifier);

    ASSERT_EQ (t.network->getSelection().getNumSelected(), 2000);
    auto untilShown = [&] { return quor::test::pumpUntil ([&] { return ! graph.isUpdatePending(); }); };

    // What earlier work left in the message queue is delivered first (the queue is in order):
    // the thread time counts this work alone.
    auto reached = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([reached] { reached->store (true); });
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return reached->load(); }));
    bool shown = false;

    const auto deletion = quor::test::threadSecondsFor ([&] {
        DspNetworkGraph::deleteSelection (graph);
        shown = untilShown();
    });

    ASSERT_TRUE (shown);
    EXPECT_EQ (t.node ("big")->getChildNodes (false).size(), 0);

    const auto undo = quor::test::threadSecondsFor ([&] {
        DspNetworkGraph::undo (graph);
        shown = untilShown();
    });

    ASSERT_TRUE (shown);
    EXPECT_EQ (t.node ("big")->getChildNodes (false).size(), 2000);
    EXPECT_TRUE (t.network->getValueTree().toXmlString() == before) << "the undo gives back the network as it was";

    EXPECT_LT (deletion, 3.0 * quor::test::sanitizerTimeFactor) << deletion << " s";
    EXPECT_LT (undo, 5.0 * quor::test::sanitizerTimeFactor) << undo << " s";
}

TEST (NodeGraphScale, TheNodeCapAndAThousandLevelsOpenPaintAndTakePastes)
{
    testfamily::CreationErrors errors;

    // The node cap: the canvas is built and painted, and a pasted group gets ids of its own.
    {
        TestNetwork t (groupedNetwork (DspNetwork::maxNumNodes));
        DspNetworkGraph graph (t.network.get());
        paintView (graph);
        EXPECT_GT (graph.getNumCablesDrawn(), 0);

        juce::Array<DspNetwork::IdChange> changes;
        const auto copy = t.network->copyTreeWithUniqueIds (t.node ("c0")->getValueTree(), changes, true);
        EXPECT_EQ (changes.size(), 8);

        for (const auto& change : changes)
        {
            EXPECT_NE (change.first, change.second);
            EXPECT_EQ (t.network->getNodeWithId (change.second), nullptr) << change.second;
        }
    }

    // 1,000 levels of chains: the network refuses what is nested too deep and says so; the
    // canvas shows the rest.
    auto inner = makeNodeTree ("core.gain", "g1000");

    for (int level = 999; level >= 0; --level)
        inner = makeNodeTree ("container.chain", "c" + juce::String (level), { inner });

    TestNetwork deep (makeNetworkTree ("net", { inner }));
    EXPECT_FALSE (errors.get().isEmpty());
    DspNetworkGraph graph (deep.network.get());
    paintView (graph);
    EXPECT_LE (deep.network->getNodeList().size(), DspNetwork::maxNestingDepth + 1);

    juce::Array<DspNetwork::IdChange> changes;
    const auto copy = deep.network->copyTreeWithUniqueIds (inner, changes, true);
    EXPECT_EQ (copy[PropertyIds::ID].toString(), "c01"); // a trailing 0 is no number: one is appended
    juce::StringArray newIds;

    for (const auto& change : changes)
    {
        EXPECT_EQ (deep.network->getNodeWithId (change.second), nullptr) << change.second;
        newIds.addIfNotAlreadyThere (change.second);
    }

    EXPECT_EQ (newIds.size(), changes.size());
}
} // namespace
} // namespace nodeflow::graphtest
