// The displays of the envelope nodes: their layout, the simple envelope's curve and marker,
// the AHDSR display's graph over the node's display buffer and its external-slot overlay.
#include "NodeGraphTestNetwork.h"

#include "components/node_editors/EditorAttachmentTable.h"
#include "components/node_editors/EnvelopeDisplays.h"
#include "components/node_graph/NodeGraphRegistration.h"
#include "components/tests/WidgetTestSupport.h"
#include "nodeflow/data/ExternalData.h"
#include "node_network/editors/NodeEditorRegistry.h"
#include "node_network/nodes/WrapperNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nodeflow::graphtest
{
namespace
{
using namespace envelope::dynamic;

/** The network's data holder: n display buffers. */
struct RingBufferHost : public sigex::ExternalDataHolder
{
    explicit RingBufferHost (int n)
    {
        for (int i = 0; i < n; ++i)
            buffers.add (new quor::SimpleRingBuffer());
    }

    // Only display buffers are counted. The other types report 0, which agrees with their getters
    // returning null.
    int getNumDataObjects (int type) const override
    {
        return type == (int) sigex::ExternalData::DataType::DisplayBuffer ? buffers.size() : 0;
    }

    quor::Table* getTable (int) override { return nullptr; }
    quor::SliderPackData* getSliderPack (int) override { return nullptr; }
    quor::MultiChannelAudioBuffer* getAudioFile (int) override { return nullptr; }
    quor::FilterDataObject* getFilterData (int) override { return nullptr; }
    // An index out of range gives null, because the array's subscript operator checks its bounds.
    quor::SimpleRingBuffer* getDisplayBuffer (int i) override { return buffers[i].get(); }

    // The array shares ownership of the buffers by reference count, so one that is also referenced
    // elsewhere can outlive this host.
    juce::ReferenceCountedArray<quor::SimpleRingBuffer> buffers;
};

// A network with a single node of the given factory path, under the id "e". The network is
// declared after its holder and so is destroyed first. The host is handed on as a raw pointer and
// not owned here, so a test has to declare it before this object.
struct EnvelopeNetwork
{
    EnvelopeNetwork (const juce::String& path, RingBufferHost* host = nullptr)
    {
        registerNodeGraphComponents();
        network = new DspNetwork (holder, makeNetworkTree ("net", { makeNodeTree (path, "e") }), false, host);
    }

    NodeBase* node() const { return network->getNodeWithId ("e"); }

    // The caller owns the result. It is null when the node is no wrapper node or makes no extra
    // component, so the tests cast it and assert before use.
    std::unique_ptr<juce::Component> createEditor() const
    {
        auto* w = dynamic_cast<WrapperNode*> (node());
        return std::unique_ptr<juce::Component> (w != nullptr ? w->createExtraComponent() : nullptr);
    }

    // Walks from the node's tree through "ComplexData" and the display buffer list to the first
    // slot. A missing level gives an invalid tree rather than a crash, as lookups on an invalid
    // tree return another invalid one.
    juce::ValueTree slotTree() const
    {
        return node()->getValueTree().getChildWithName ("ComplexData")
            .getChildWithName (sigex::ExternalData::getDataTypeName ((int) sigex::ExternalData::DataType::DisplayBuffer, true)).getChild (0);
    }

    testfamily::Holder holder;
    DspNetwork::Ptr network;
};

// Lists the start and line points of a path in drawing order. Curve and close elements are left
// out, so the indices match the sample numbers only for a path made of straight lines.
std::vector<juce::Point<float>> pointsOf (const juce::Path& p)
{
    std::vector<juce::Point<float>> points;

    for (juce::Path::Iterator it (p); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo || it.elementType == juce::Path::Iterator::startNewSubPath)
            points.push_back ({ it.x1, it.y1 });

    return points;
}

// Counts pixels whose alpha and three colour channels are all above 200, so the faint edge pixels
// of smoothed text do not count. The area is first clipped to the image; one that lies wholly
// outside gives 0.
int countWhite (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            n += (p.getAlpha() > 200 && p.getRed() > 200 && p.getGreen() > 200 && p.getBlue() > 200) ? 1 : 0;
        }

    return n;
}

// Checks the direct children only; deeper levels need a call of their own. An empty child passes
// wherever it lies, since a part squeezed to nothing may sit on or past the edge.
void expectChildrenInside (const juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        EXPECT_GE (child->getWidth(), 0);
        EXPECT_GE (child->getHeight(), 0);
        EXPECT_TRUE (c.getLocalBounds().contains (child->getBounds()) || child->getBounds().isEmpty())
            << child->getBounds().toString() << " in " << c.getLocalBounds().toString();
    }
}
} // namespace

TEST (EnvelopeDisplays, BothEnvelopeNodesShowTheirDisplayAtTheTableSizeWithTheirTwoOutputs)
{
    registerNodeGraphComponents();

    struct Case { const char* path; int w, h; };
    for (const auto& c : { Case { "envelope.ahdsr", 200, 100 }, Case { "envelope.simple_ar", 300, 84 } })
    {
        SCOPED_TRACE (c.path);
        ASSERT_TRUE (NodeEditorRegistry::hasExtraEditor (c.path));
        // The same size is expected from three places: the table's row, the editor made for a
        // node, and the editor made without an object.
        const auto* row = editors::findEditorSize (c.path);
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->width, c.w);
        EXPECT_EQ (row->height, c.h);

        EnvelopeNetwork t (c.path);
        auto editor = t.createEditor();
        auto* base = dynamic_cast<envelope_display_base*> (editor.get());
        ASSERT_NE (base, nullptr);
        EXPECT_EQ (editor->getWidth(), c.w);
        EXPECT_EQ (editor->getHeight(), c.h);
        ASSERT_NE (base->getObject(), nullptr) << "the display gets the node's display-buffer slot";
        EXPECT_NE (base->findEnvelope(), nullptr) << "the envelope writes the slot's ring buffer";
        EXPECT_EQ (base->getValueHandle().getOutputName(), juce::String ("CV"));
        EXPECT_EQ (base->getGateHandle().getOutputName(), juce::String ("GT"));
        EXPECT_TRUE (base->getValueHandle().isVisible());
        EXPECT_TRUE (base->getGateHandle().isVisible());
        EXPECT_DOUBLE_EQ (base->getCurrentValue(), 0.0);

        // Without an object: the display in its empty state; a tick does nothing.
        std::unique_ptr<juce::Component> empty (NodeEditorRegistry::createExtraEditor (c.path, nullptr, nullptr));
        auto* emptyBase = dynamic_cast<envelope_display_base*> (empty.get());
        ASSERT_NE (emptyBase, nullptr);
        EXPECT_EQ (empty->getWidth(), c.w);
        EXPECT_EQ (empty->getHeight(), c.h);
        EXPECT_EQ (emptyBase->findEnvelope(), nullptr);
        // The tick is called directly, so the check needs neither a running timer nor a message
        // loop.
        emptyBase->timerCallback();
        quor::test::paintToImage (*empty);
    }

    // The AHDSR display embeds the AHDSR graph of the node's display buffer.
    EnvelopeNetwork a ("envelope.ahdsr");
    auto editor = a.createEditor();
    auto* ahdsr = dynamic_cast<ahdsr_display*> (editor.get());
    ASSERT_NE (ahdsr, nullptr);
    ASSERT_NE (ahdsr->getDisplay().getGraph(), nullptr);
    EXPECT_EQ (ahdsr->getDisplay().getCurrentData(), static_cast<data::pimpl::dynamic_base*> (ahdsr->getObject())->getDisplayBuffer (0));
}

TEST (EnvelopeDisplays, TheLayoutsPlaceTheDisplayAndBothHandles)
{
    // Null arguments are enough here: the layout depends on the size alone and not on a node's
    // data.
    ahdsr_display a (nullptr, nullptr);
    a.setSize (200, 100);
    // The handles take 100 of the width and a gap takes 10, which leaves 200 - 100 - 10 = 90 for
    // the display. The height loses 10 at the bottom, and the gate handle ends there too: 90 - 32
    // = 58.
    EXPECT_EQ (a.getDisplay().getBounds(), juce::Rectangle<int> (0, 0, 90, 90));
    EXPECT_EQ (a.getValueHandle().getBounds(), juce::Rectangle<int> (100, 0, 100, 32));
    EXPECT_EQ (a.getGateHandle().getBounds(), juce::Rectangle<int> (100, 58, 100, 32));
    // The toggle sits 3 pixels inside the display's right and bottom edges: 65 + 22 = 87 of 90.
    EXPECT_EQ (a.getDisplay().getSourceToggle().getBounds(), juce::Rectangle<int> (65, 65, 22, 22));

    a.setSize (150, 40); // m = 100, h1 = 30: the handles share the column, the gate's squeezed to nothing
    // The handle column keeps its width and the display gives way: 150 - 100 - 10 = 40. The value
    // handle would be 32 high but gets the 30 there are, so the gate handle starts at 30 with no
    // height.
    EXPECT_EQ (a.getDisplay().getBounds(), juce::Rectangle<int> (0, 0, 40, 30));
    EXPECT_EQ (a.getValueHandle().getBounds(), juce::Rectangle<int> (50, 0, 100, 30));
    EXPECT_EQ (a.getGateHandle().getBounds(), juce::Rectangle<int> (50, 30, 100, 0));

    env_display e (nullptr, nullptr);
    e.setSize (300, 84);
    // Here the curve gets two thirds of the width, 200 of 300. After a gap of 10 the handles get
    // the remaining 90, and the gate handle again ends at the bottom: 74 - 32 = 42.
    EXPECT_EQ (e.getVisualiser().getBounds(), juce::Rectangle<int> (0, 0, 200, 74));
    EXPECT_EQ (e.getValueHandle().getBounds(), juce::Rectangle<int> (210, 0, 90, 32));
    EXPECT_EQ (e.getGateHandle().getBounds(), juce::Rectangle<int> (210, 42, 90, 32));

    // Bad sizes: every part stays inside with no negative size, and painting is safe.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (5, 3), juce::Point<int> (10000, 10000) })
    {
        SCOPED_TRACE (size.toString());
        a.setSize (size.x, size.y);
        e.setSize (size.x, size.y);
        expectChildrenInside (a);
        expectChildrenInside (a.getDisplay());
        expectChildrenInside (e);
        e.getVisualiser().timerCallback();
        // The largest size is checked for its layout only, since painting it would need an image
        // of 100 million pixels.
        if (size.x < 1000)
        {
            quor::test::paintToImage (a);
            quor::test::paintToImage (e);
        }
    }
}

TEST (EnvelopeDisplays, TheSimpleEnvelopeCurveMarksTheCurrentValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float peak[] = { 0.0f, 0.5f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f };
    const float plateau[] = { 0.0f, 0.5f, 0.995f, 0.995f, 0.8f };
    const float falling[] = { 0.5f, 0.4f, 0.3f };
    const float withNaN[] = { 0.0f, nan, 0.5f, 0.25f };

    // "value" is the envelope's current value and "index" its gate, 1 for on and 0 for off. A
    // marker of -1 means that none is expected.
    struct Case { const char* name; const float* samples; int n; double value, index; int marker; };
    // The gate picks the side of the curve: 0.5 occurs in "peak" at samples 1 and 4, and gate on
    // gives 1, gate off gives 4. A near match is enough, so 1.0 finds 0.995, but 0.3 is too far
    // from 0.5. In "plateau" samples 2 and 3 are both 0.995; only sample 2 rises from the one
    // before, so it is the choice with the gate on. A value of 0 gets no marker, though the curve
    // touches 0 at both ends.
    const Case cases[] = {
        { "at rest", peak, 7, 0.0, 0.0, -1 },
        { "rising half", peak, 7, 0.5, 1.0, 1 },
        { "falling half", peak, 7, 0.5, 0.0, 4 },
        { "no sample near", peak, 7, 0.3, 1.0, -1 },
        { "full, gate on: last rising sample", plateau, 5, 1.0, 1.0, 2 },
        { "full, gate off: last sample near", plateau, 5, 1.0, 0.0, 3 },
        { "full, rises only at 0", falling, 3, 1.0, 1.0, -1 },
        { "NaN counts as 0", withNaN, 4, 0.5, 0.0, 2 },
        { "NaN value", peak, 7, std::numeric_limits<double>::quiet_NaN(), 1.0, -1 },
        { "infinite value", peak, 7, std::numeric_limits<double>::infinity(), 1.0, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Path p;
        std::optional<int> marker;
        env_display::visualiser::buildPath (c.samples, c.n, c.value, c.index, p, &marker);
        const auto points = pointsOf (p);

        // The path has one starting point and then one point for each sample. This must stop the
        // test on failure, as the loop below indexes the points without a check.
        ASSERT_GE (points.size(), (size_t) c.n + 1);
        EXPECT_EQ (points[0], juce::Point<float> (0.0f, 1.0f));

        for (int i = 0; i < c.n; ++i)
        {
            const float e = std::isfinite (c.samples[i]) ? c.samples[i] : 0.0f;
            // The y axis points down, so a level is drawn at 1 minus its value: sample 3 of "peak"
            // is 0.75 and lands at (3, 0.25). A NaN sample is drawn as 0, on the base line.
            EXPECT_EQ (points[(size_t) i + 1], juce::Point<float> ((float) i, 1.0f - e)) << i;
        }

        if (c.marker < 0)
        {
            EXPECT_FALSE (marker.has_value());
            EXPECT_EQ (points.size(), (size_t) c.n + 1);
        }
        else
        {
            ASSERT_TRUE (marker.has_value());
            EXPECT_EQ (*marker, c.marker);
            // A marker adds two points, a vertical line from the value down to the base line.
            ASSERT_EQ (points.size(), (size_t) c.n + 3);
            // The height comes from the value and not from the sample found: for the value 1.0 at
            // the 0.995 sample the line starts at 0, not at 0.005.
            EXPECT_EQ (points[(size_t) c.n + 1], juce::Point<float> ((float) c.marker, (float) (1.0 - c.value)));
            EXPECT_EQ (points[(size_t) c.n + 2], juce::Point<float> ((float) c.marker, 1.0f));
        }
    }

    juce::Path empty;
    // No samples with a count, and samples with a count of zero, both leave the path untouched.
    // The marker argument may be left out.
    env_display::visualiser::buildPath (nullptr, 10, 0.5, 1.0, empty);
    env_display::visualiser::buildPath (peak, 0, 0.5, 1.0, empty);
    EXPECT_TRUE (empty.isEmpty());
}

TEST (EnvelopeDisplays, TheSimpleEnvelopeDisplayDrawsTheNodesCurveWithoutMarkerAtRest)
{
    EnvelopeNetwork t ("envelope.simple_ar");
    auto editor = t.createEditor();
    auto* display = dynamic_cast<env_display*> (editor.get());
    ASSERT_NE (display, nullptr);
    auto* rb = static_cast<data::pimpl::dynamic_base*> (display->getObject())->getDisplayBuffer (0);
    ASSERT_NE (rb, nullptr);

    // The node renders its curve into the ring buffer when the content changes.
    t.node()->getParameterFromName ("Attack")->setValueInTree (200.0);
    // Sent synchronously, so the curve is in the buffer before the lines below read it.
    rb->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, -1);

    int numSamples = 0;
    {
        // The lock is held just for reading the size; the block ends before the tick, which reads
        // the buffer by its own means.
        const juce::ScopedLock sl (rb->getReadLock());
        numSamples = rb->getReadBuffer().getNumSamples();
    }
    ASSERT_GT (numSamples, 0);

    display->getVisualiser().timerCallback();
    EXPECT_FALSE (display->getVisualiser().getCurvePath().isEmpty());
    EXPECT_FALSE (display->getVisualiser().lastMarker.has_value()) << "CV 0: no marker";

    for (juce::Path::Iterator it (display->getVisualiser().getCurvePath()); it.next();)
    {
        EXPECT_TRUE (std::isfinite (it.x1) && std::isfinite (it.y1));
        // At the default size the curve area is 200 wide. The path is fitted into it with a margin
        // of 4 on both sides, so x runs from 4 to 196; the extra 0.1 allows for float rounding.
        EXPECT_GE (it.x1, 3.9f);
        EXPECT_LE (it.x1, 196.1f);
    }
}

TEST (EnvelopeDisplays, TheAhdsrDisplayMarksAnExternalSlotWithItsNumberAtTheGraphsTopRight)
{
    // Three buffers make slot index 2 valid. Declared before the network, which is given a pointer
    // to it.
    RingBufferHost host (3);
    EnvelopeNetwork t ("envelope.ahdsr", &host);
    auto editor = t.createEditor();
    auto* display = dynamic_cast<ahdsr_display*> (editor.get());
    ASSERT_NE (display, nullptr);
    display->setSize (200, 100);
    auto& inner = display->getDisplay();
    ASSERT_NE (inner.getGraph(), nullptr);
    const auto graph = inner.getGraph()->getBounds(); // (0, 0, 62, 90) in the display
    EXPECT_EQ (graph, juce::Rectangle<int> (0, 0, 62, 90));
    // The right area ends at x = 58, 4 pixels inside the graph's edge at 62. The left one ends at
    // 26, before the right one starts at 30, so text in one cannot be counted in the other.
    const juce::Rectangle<int> topRight (30, 4, 28, 16), topLeft (4, 4, 22, 16);

    const auto embedded = quor::test::paintToImage (*display);
    EXPECT_EQ (countWhite (embedded, topRight), 0) << "embedded: no number";
    // A strip 2 pixels wide at the graph's left edge, where a white outline would show.
    EXPECT_EQ (countWhite (embedded, { 0, 30, 2, 30 }), 0) << "embedded: no outline";

    // The property counts from 0 and the overlay from 1, so index 2 reads "#3". The text follows
    // the tree at once, with no message loop in between.
    t.slotTree().setProperty ("Index", 2, nullptr);
    EXPECT_EQ (inner.getOverlayText(), juce::String ("#3"));
    const auto external = quor::test::paintToImage (*display);
    // A small lower limit instead of an exact count, because the number of bright pixels depends
    // on how the font is drawn.
    EXPECT_GT (countWhite (external, topRight), 5) << "\"#3\" at the graph's top right";
    EXPECT_EQ (countWhite (external, topLeft), 0) << "not at its left";
}

} // namespace nodeflow::graphtest
