// The signal lines of container boxes: channel offsets, arrow levels and moving arrows, the
// serial and parallel routes by container kind, their dots and colours, and the stripes on
// the graph's 10-pixel grid.
#include "NodeGraphTestNetwork.h"

#include "components/node_graph/ContainerComponent.h"
#include "components/node_graph/NodeBoxExtras.h"
#include "components/tests/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
/** A point on the segment from a to b, 85 % of the way. */
juce::Point<float> along (juce::Point<float> a, juce::Point<float> b)
{
    // At 85 % the routes to different children have spread well apart, while the point still lies
    // short of the child's edge. From (100, 41) to (60, 61) it is (66, 58).
    return a + (b - a) * 0.85f;
}

// An arrow opens one sub-path of its own, so for the arrow tests this number is the number of
// arrows drawn.
int countSubPaths (const juce::Path& p)
{
    int n = 0;
    for (juce::Path::Iterator i (p); i.next();)
        if (i.elementType == juce::Path::Iterator::startNewSubPath)
            ++n;
    return n;
}

// Builds a network and the box tree of its root node, laid out and ready to be asked for paths or
// painted. With prepare set the network also gets two channels and is prepared for playback, which
// the test that loops over the channels relies on.
struct Boxes
{
    explicit Boxes (const juce::ValueTree& tree, bool prepare = false) : t (tree)
    {
        if (prepare)
        {
            t.network->setNumChannels (2);
            t.network->prepareToPlay (44100.0, 512.0);
        }
        box = ContainerComponent::createComponentForNode (t.network->getRootNode());
        // The tree passed in must have a container as its root, because the result of this cast is
        // used on the next line.
        root = dynamic_cast<ContainerComponent*> (box.get());
        // Children have no usable bounds before this, and the tests read positions straight after
        // construction.
        root->relayout();
    }

    // Gives null when the child at i is not a container box, such as a core.gain. Callers cast on
    // to the serial or parallel type and assert the result before using it.
    ContainerComponent* child (int i) const { return dynamic_cast<ContainerComponent*> (root->getChildNodeComponents()[i]); }

    // Declared before box because members are destroyed in reverse order: the boxes go first,
    // while the nodes they were made for still exist.
    TestNetwork t;
    std::unique_ptr<NodeComponent> box;
    // Not owned: it points at the component that box holds.
    ContainerComponent* root = nullptr;
};

TEST (NodeGraphSignal, ChannelOffsetsAndArrowLevels)
{
    // Channels lie 24 apart around the centre, so two sit at -12 and 12 and three at -24, 0 and
    // 24. The odd width 201 expects 11.5 in place of 12, half a pixel further left.
    struct Offset { int width, channels, channel; float expected; };
    for (const auto& c : { Offset { 200, 2, 0, -12.0f }, Offset { 200, 2, 1, 12.0f }, Offset { 200, 3, 0, -24.0f }, Offset { 200, 3, 1, 0.0f },
                           Offset { 200, 3, 2, 24.0f }, Offset { 200, 1, 0, 0.0f }, Offset { 201, 2, 1, 11.5f } })
        EXPECT_FLOAT_EQ (ContainerComponent::getChannelOffset (c.width, c.channels, c.channel), c.expected) << c.width << " " << c.channels << " " << c.channel;

    // A very small peak scales the base directly, but 0.5 gives 0.625 of it: 2.5 for base 4 and
    // 3.75 for base 6. Peaks above 1 are held at the base. Negative peaks, NaN and a switched-off
    // display all give 0, so no bad sample value reaches the drawing code.
    struct Level { float peak, base; bool on; float expected; };
    for (const auto& l : { Level { 0.0005f, 4.0f, true, 4.0f * 0.0005f }, Level { 0.5f, 4.0f, true, 2.5f }, Level { 0.5f, 6.0f, true, 3.75f },
                           Level { 1.0f, 4.0f, true, 4.0f }, Level { 7.0f, 4.0f, true, 4.0f }, Level { -0.5f, 4.0f, true, 0.0f },
                           Level { std::nanf (""), 4.0f, true, 0.0f }, Level { 0.5f, 4.0f, false, 0.0f } })
        EXPECT_FLOAT_EQ (ContainerComponent::getArrowLevel (l.peak, l.base, l.on), l.expected) << l.peak << " " << l.base << " " << l.on;
}

TEST (NodeGraphSignal, ArrowsAreOnePer12PixelsAndMoveAt20PixelsPerSecond)
{
    juce::Path none;
    ContainerComponent::addMovingArrows (none, { 0.0f, 0.0f, 0.0f, 120.0f }, 0.0f, 0.0f);
    EXPECT_TRUE (none.isEmpty()) << "size 0 draws nothing";

    juce::Path ten;
    // 120 / 12 gives the ten arrows.
    ContainerComponent::addMovingArrows (ten, { 0.0f, 0.0f, 0.0f, 120.0f }, 4.0f, 0.0f);
    EXPECT_EQ (countSubPaths (ten), 10);

    juce::Path one;
    // 5 pixels are less than one 12-pixel step, yet a line with a signal keeps at least one arrow.
    ContainerComponent::addMovingArrows (one, { 0.0f, 0.0f, 0.0f, 5.0f }, 4.0f, 0.0f);
    EXPECT_EQ (countSubPaths (one), 1);

    // The first arrow at d = 0 at t = 0 and d = 10 half a second later; s' = 3 to each side.
    juce::Path at0, later;
    ContainerComponent::addMovingArrows (at0, { 0.0f, 0.0f, 0.0f, 100.0f }, 4.0f, 0.0f);
    ContainerComponent::addMovingArrows (later, { 0.0f, 0.0f, 0.0f, 100.0f }, 4.0f, 0.5f);
    juce::Path first0, firstLater;
    // A line this short holds a single arrow, so the bounds of the whole path are the bounds of
    // that arrow.
    ContainerComponent::addMovingArrows (first0, { 0.0f, 0.0f, 0.0f, 5.0f }, 4.0f, 0.0f);
    // Half a second at 20 pixels per second shifts the arrows by 10, to 10, 22.5, 35 and 47.5. The
    // last one is still inside the 50 pixels, so none wraps round to the start and the top of the
    // bounds belongs to the first arrow.
    ContainerComponent::addMovingArrows (firstLater, { 0.0f, 0.0f, 0.0f, 50.0f }, 4.0f, 0.5f);
    EXPECT_NEAR (first0.getBounds().getWidth(), 6.0f, 1e-3f);
    EXPECT_NEAR (first0.getBounds().getY(), -3.0f, 1e-3f);
    EXPECT_NEAR (first0.getBounds().getBottom(), 3.0f, 1e-3f);
    // 50 px: 4 arrows at 0, 12.5, 25, 37.5, shifted by 10.
    EXPECT_NEAR (firstLater.getBounds().getY(), 10.0f - 3.0f, 1e-3f);
}

TEST (NodeGraphSignal, ASerialChainDrawsItsLineThroughTheChildrenWithDots)
{
    Boxes b (makeNetworkTree ("net", { makeNodeTree ("core.gain", "g1"), makeNodeTree ("core.gain", "g2") }), true);
    const auto channels = b.t.network->getRootNode()->getCurrentChannelCount();
    ASSERT_GE (channels, 1);
    auto& root = *b.root;
    const auto img = quor::test::paintToImage (root);
    const auto& kids = root.getChildNodeComponents();
    // Halfway between the two children no box covers the line, so the pixel read there is the
    // line's own.
    const auto gapY = (kids[0]->getBottom() + kids[1]->getY()) / 2;

    for (int c = 0; c < channels; ++c)
    {
        // The line's centre is the integer middle of the box plus the channel offset: 188 and 212
        // for a 400-pixel box with two channels. Taking off the half pixel turns that coordinate
        // into a pixel index.
        const auto x = juce::roundToInt ((float) (root.getWidth() / 2) + ContainerComponent::getChannelOffset (root.getWidth(), channels, c) - 0.5f);
        EXPECT_TRUE (isNearColour (img.getPixelAt (x, gapY), juce::Colour (0xffaaaaaa), 40)) << "the line between the children, channel " << c << " "
                                                                                       << img.getPixelAt (x, gapY).toString();
        // Read 4 pixels beside the line, where only the dot reaches. The greys of line and dot
        // differ by 34 in each component, more than the tolerance of 20, so a line pixel does not
        // pass for a dot.
        EXPECT_TRUE (isNearColour (img.getPixelAt (x - 4, 36), juce::Colour (0xff888888), 20)) << "the start dot";
        EXPECT_TRUE (isNearColour (img.getPixelAt (x - 4, root.getHeight() - 10), juce::Colour (0xff888888), 20)) << "the end dot";
    }

    // With more than one channel the channels lie 24 apart, centred.
    if (channels == 2)
    {
        const auto p0 = root.getChildChannelPoint (0, 0, true), p1 = root.getChildChannelPoint (0, 1, true);
        EXPECT_FLOAT_EQ (p1.x - p0.x, 24.0f);
    }
}

TEST (NodeGraphSignal, AModulationChainHasNoEndDotAndNoLineToTheEnd)
{
    Boxes b (makeNetworkTree ("net", { makeNodeTree ("container.modchain", "mc", { makeNodeTree ("core.gain", "g1") }) }));
    auto* mc = dynamic_cast<SerialNodeComponent*> (b.child (0));
    ASSERT_NE (mc, nullptr);
    const auto path = mc->createSignalPath (0);
    // The pixel of slack is far less than the way down to the container's end, so a line that ran
    // on would still fail.
    EXPECT_LT (path.getBounds().getBottom(), (float) mc->getChildNodeComponents()[0]->getBottom() + 1.0f) << "no line below the last child";
    const auto img = quor::test::paintToImage (*mc);
    const auto x = mc->getWidth() / 2;
    // This is the place where the plain chain of the test above shows its end dot.
    EXPECT_FALSE (isNearColour (img.getPixelAt (x - 4, mc->getHeight() - 10), juce::Colour (0xff888888), 20));
}

TEST (NodeGraphSignal, ParallelRoutesFollowTheContainerKind)
{
    // Enough children to make the split leave out the routes to the middle ones; with two it draws
    // them all.
    juce::Array<juce::ValueTree> eight;
    for (int i = 0; i < 8; ++i)
        eight.add (makeNodeTree ("core.gain", "e" + juce::String (i)));

    auto bypassed = makeNodeTree ("container.split", "bp", { makeNodeTree ("core.gain", "b1"), makeNodeTree ("core.gain", "b2") });
    bypassed.setProperty (ids::Bypassed, true, nullptr);
    auto horizontal = makeNodeTree ("container.chain", "hz", { makeNodeTree ("core.gain", "h1"), makeNodeTree ("core.gain", "h2") });
    // Turning the chain on its side changes its box as well: it is a ParallelNodeComponent, as the
    // cast further down expects, and no longer a serial one.
    horizontal.setProperty ("IsVertical", false, nullptr);

    // The order here fixes the indices used with child() below: 0 split, 1 the eight, 2 branch, 3
    // bypassed, 4 side by side.
    Boxes b (makeNetworkTree ("net", { makeNodeTree ("container.split", "sp", { makeNodeTree ("core.gain", "a"), makeNodeTree ("core.gain", "c") }),
                                       makeNodeTree ("container.split", "big", eight), makeNodeTree ("container.branch", "br", { makeNodeTree ("core.gain", "x"), makeNodeTree ("core.gain", "y") }),
                                       bypassed, horizontal }));

    // Split: a segment to the top of each child, 41 below the top, and from each back to h - 17.
    auto* sp = dynamic_cast<ParallelNodeComponent*> (b.child (0));
    ASSERT_NE (sp, nullptr);
    // Path::contains tests the filled area, so the point checks only work because the route is an
    // outline with some thickness and not a bare line.
    const auto p = sp->createSignalPath (0);
    // The route's two ends on the container's centre line. The third argument of
    // getChildChannelPoint picks the child's side: false where the route enters, true where it
    // leaves.
    const juce::Point<float> start ((float) (sp->getWidth() / 2), 41.0f), end ((float) (sp->getWidth() / 2), (float) sp->getHeight() - 17.0f);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE (p.contains (along (start, sp->getChildChannelPoint (i, 0, false)))) << i;
        EXPECT_TRUE (p.contains (along (end, sp->getChildChannelPoint (i, 0, true)))) << i;
    }
    EXPECT_NEAR (p.getBounds().getY(), 41.0f - 1.0f, 1.5f);
    EXPECT_NEAR (p.getBounds().getBottom(), (float) sp->getHeight() - 17.0f + 1.0f, 1.5f);

    // Eight children: first and last only, plus the straight line through the middle.
    auto* big = dynamic_cast<ParallelNodeComponent*> (b.child (1));
    ASSERT_NE (big, nullptr);
    const auto bp = big->createSignalPath (0);
    const auto x = (float) (big->getWidth() / 2);
    EXPECT_TRUE (bp.contains ({ x, (float) big->getHeight() / 2.0f })) << "the straight line";
    const juce::Point<float> bigStart (x, 41.0f);
    EXPECT_TRUE (bp.contains (along (bigStart, big->getChildChannelPoint (0, 0, false))));
    EXPECT_TRUE (bp.contains (along (bigStart, big->getChildChannelPoint (7, 0, false))));
    // Child 2 lies between the first child and the middle line, so neither of those routes passes
    // through this point.
    EXPECT_FALSE (bp.contains (along (bigStart, big->getChildChannelPoint (2, 0, false)))) << "no route to the middle children";

    // Branch: only the current child (index 0).
    auto* br = dynamic_cast<ParallelNodeComponent*> (b.child (2));
    ASSERT_NE (br, nullptr);
    const auto brp = br->createSignalPath (0);
    const juce::Point<float> brStart ((float) (br->getWidth() / 2), 41.0f);
    EXPECT_TRUE (brp.contains (along (brStart, br->getChildChannelPoint (0, 0, false))));
    EXPECT_FALSE (brp.contains (along (brStart, br->getChildChannelPoint (1, 0, false))));

    // Bypassed: the dots only.
    auto* bpBox = dynamic_cast<ParallelNodeComponent*> (b.child (3));
    ASSERT_NE (bpBox, nullptr);
    // Checked on the painted box, not on the path, at a point where the active split above does
    // have its route.
    const auto img = quor::test::paintToImage (*bpBox);
    const auto seg = along ({ (float) (bpBox->getWidth() / 2), 41.0f }, bpBox->getChildChannelPoint (0, 0, false)).toInt();
    EXPECT_FALSE (isNearColour (img.getPixelAt (seg.x, seg.y), juce::Colour (0xffaaaaaa), 40)) << img.getPixelAt (seg.x, seg.y).toString();

    // A side-by-side chain: right edge of the first child to the centre of the next.
    auto* hz = dynamic_cast<ParallelNodeComponent*> (b.child (4));
    ASSERT_NE (hz, nullptr);
    const auto hp = hz->createSignalPath (0);
    const auto first = hz->getChildNodeComponents()[0]->getBounds().toFloat();
    // 3 pixels past the child's right edge is in the gap before the next one.
    EXPECT_TRUE (hp.contains ({ first.getRight() + 3.0f, first.getCentreY() + 0.2f }));
}

TEST (NodeGraphSignal, LevelsNeedTheDisplayAndStripesLieOnTheGraphsGrid)
{
    Boxes b (makeNetworkTree ("net", { makeNodeTree ("core.gain", "g1") }));
    auto& root = *b.root;
    // This hook is static and shared by all container boxes, so it has to be set back to nullptr
    // below or later tests would read this constant peak.
    ContainerComponent::peakSource = [] (NodeBase&, int, bool) { return 0.5f; };
    EXPECT_EQ (root.getArrowSize (-1, 0, false), 0.0f) << "display off";
    root.setSignalDisplay (true);
    // Index -1 stands for the container itself and 0 and up for its children. The value is
    // getArrowLevel for peak 0.5 and base 4.
    EXPECT_FLOAT_EQ (root.getArrowSize (-1, 0, false), 2.5f);
    EXPECT_FLOAT_EQ (root.getArrowSize (0, 0, true), 2.5f);
    EXPECT_EQ (root.getArrowSize (5, 0, true), 0.0f) << "no such child";
    ContainerComponent::peakSource = nullptr;
    EXPECT_EQ (root.getArrowSize (-1, 0, false), 0.0f);

    EXPECT_EQ (root.getFirstStripeOffset(), 0) << "outside a graph";

    struct Graph : public juce::Component, public GraphRootNavigator
    {
        void showAsRoot (NodeBase*, bool, bool) override {}
    } graph;
    graph.setSize (1000, 1000);
    // The stripes follow the graph's grid and not the box's own top, so the offset changes with
    // the position: 9 for top 0, 2 for 3, 6 for 27 and 0 for 61.
    for (int top : { 0, 3, 27, 61 })
    {
        graph.addAndMakeVisible (root);
        root.setTopLeftPosition (5, top);
        EXPECT_EQ (root.getFirstStripeOffset(), (top + 39) % 10) << top;
    }
    // Outside the graph the offset is 0 again, and the rows sampled below count on that.
    graph.removeChildComponent (&root);

    // The stripes themselves: an outline-coloured row over the fill, every 10 pixels.
    root.setSignalDisplay (false);
    const auto img = quor::test::paintToImage (root);
    const auto fill = img.getPixelAt (5, 60);
    const auto gapRow = img.getPixelAt (5, 59);
    EXPECT_EQ (gapRow.toString(), juce::Colour (0xff232323).toString()) << "row 9 of every 10 is not striped";
    EXPECT_GT (fill.getRed(), 0x23) << "a striped row";
}

} // namespace
} // namespace nodeflow::graphtest
