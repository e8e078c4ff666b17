// The slider bank's and the oscilloscope's editors in their boxes on the test's own X
// display: the screen (read with ImageMagick's import) shows the slider pack's and the
// waveform display's dark panels at their places and the slider bars inside; a real drag on
// the bank's middle slider sends that slider's value to the parameter its output drives
// (and to no other), a real click on the output list's "add" adds an output and a slider, and
// the oscilloscope's slot menu, opened by a click and picked by keys, switches its display to
// the network's first external display buffer.
#include "GraphBoxScreenSupport.h"
#include "KeysWhenAMenuOpens.h"

#include "components/node_editors/AnalyserDisplays.h"
#include "components/node_editors/SliderBankEditor.h"
#include "components/node_graph/ContainerComponent.h"
#include "components/node_graph/NodeGraphRegistration.h"
#include "nodeflow/core/InvertibleParameterRange.h"
#include "nodeflow/data/ExternalData.h"
#include "node_network/core/Parameter.h"
#include "nodeflow/nodes/analyse/Analysers.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"
#include "tools/events/PooledUIUpdater.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
using quor::test::grabScreen;
using quor::test::runTool;

/** The network's data holder: one display buffer. */
struct OneDisplayBufferHost : public sigex::ExternalDataHolder
{
    int getNumDataObjects (int type) const override { return type == (int) sigex::ExternalData::DataType::DisplayBuffer ? 1 : 0; }
    quor::Table* getTable (int) override { return nullptr; }
    quor::SliderPackData* getSliderPack (int) override { return nullptr; }
    quor::MultiChannelAudioBuffer* getAudioFile (int) override { return nullptr; }
    quor::FilterDataObject* getFilterData (int) override { return nullptr; }
    quor::SimpleRingBuffer* getDisplayBuffer (int) override { return buffer.get(); }

    quor::SimpleRingBuffer::Ptr buffer { new quor::SimpleRingBuffer() };
};


/** "sb": a slider bank whose three outputs drive the "Gain" of g1, g2 and g3, then an
    oscilloscope "osc" and the three gains. */
juce::ValueTree sliderBankNetwork()
{
    auto sb = makeNodeTree ("control.sliderbank", "sb");
    juce::ValueTree p (ids::Property);
    p.setProperty (ids::ID, "NumParameters", nullptr);
    p.setProperty (ids::Value, 3, nullptr);
    sb.getOrCreateChildWithName (ids::Properties, nullptr).appendChild (p, nullptr);
    juce::ValueTree outputs (ids::SwitchTargets);

    for (auto* target : { "g1", "g2", "g3" })
    {
        juce::ValueTree output (ids::SwitchTarget), connections (ids::Connections), c (ids::Connection);
        c.setProperty (ids::NodeId, target, nullptr);
        c.setProperty (ids::ParameterId, "Gain", nullptr);
        connections.appendChild (c, nullptr);
        output.appendChild (connections, nullptr);
        outputs.appendChild (output, nullptr);
    }

    sb.appendChild (outputs, nullptr);
    return makeNetworkTree ("net", { sb, makeNodeTree ("analyse.oscilloscope", "osc"), makeNodeTree ("core.gain", "g1"),
                                     makeNodeTree ("core.gain", "g2"), makeNodeTree ("core.gain", "g3") });
}
} // namespace

TEST (SliderBankOnScreen, ShowsItsPanelsARealDragOnASliderDrivesThatOutputsTargetAndKeysPickTheScopesSlot)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    registerNodeGraphComponents();
    OneDisplayBufferHost host;
    struct HostedNetwork
    {
        NodeBase* node (const juce::String& id) const { return network->getNodeWithId (id); }
        testfamily::Holder holder;
        DspNetwork::Ptr network;
    } t;
    t.network = new DspNetwork (t.holder, sliderBankNetwork(), false, &host);
    t.network->setUndoEnabled (true);
    ASSERT_NE (t.node ("sb"), nullptr);
    t.node ("sb")->getParameterFromName ("Value")->setValueInTree (1.0);

    BoxWindow window;
    SerialNodeComponent root (t.network->getRootNode());
    window.setOpaque (true);
    window.setBounds (20, 20, 1200, 960);
    const auto rootSize = ContainerComponent::getBoxSize (*t.network->getRootNode());
    root.setBounds (10, 10, juce::jmin (1180, rootSize.x), juce::jmin (940, rootSize.y));
    window.addAndMakeVisible (root);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 30000));

    auto* bank = findEditor<control::sliderbank_editor> (root);
    auto* scope = findEditor<analyse::ui::osc_editor> (root);
    ASSERT_NE (bank, nullptr) << "the slider bank's box shows its editor";
    ASSERT_NE (scope, nullptr) << "the oscilloscope's box shows its display";
    auto* pack = dynamic_cast<quor::SliderPack*> (bank->getSliderPackEditor().getEmbeddedEditor());
    auto* display = scope->getEmbeddedEditor();
    ASSERT_NE (pack, nullptr);
    ASSERT_NE (display, nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return pack->getNumSliders() == 3; }, 10000));

    // Each dark panel at its place on the screen; the slider bars inside the pack's.
    const auto area = window.getScreenBounds();
    const juce::Colour panel (0xff262626);
    juce::Image screen;

    for (auto* content : { static_cast<juce::Component*> (pack), display })
    {
        const auto inWindow = window.getLocalArea (content, content->getLocalBounds());
        ASSERT_TRUE (window.getLocalBounds().contains (inWindow)) << inWindow.toString();
        ASSERT_TRUE (quor::test::pumpUntil ([&] {
            screen = grabScreen (area);
            return screen.isValid() && countNear (screen, inWindow.reduced (4), panel, 3) > inWindow.getWidth() * 4;
        }, 10000)) << "the panel at " << inWindow.toString();
    }

    const auto packInWindow = window.getLocalArea (pack, pack->getLocalBounds());
    EXPECT_GT (countNear (screen, packInWindow.reduced (2), juce::Colour (0xffdadada), 40), 10) << "the bars in the fallback colour";

    // The gains' values before; the pack's change messages travel on a pooled updater (the
    // engine's, in the product).
    quor::PooledUIUpdater updater;
    auto* data = pack->getData();
    data->getUpdater().setUpdater (&updater);
    auto gainOf = [&] (const char* id) { return t.node (id)->getParameterFromName ("Gain")->getValue(); };
    const double g1Before = gainOf ("g1"), g2Before = gainOf ("g2"), g3Before = gainOf ("g3");
    const float sliderBefore = data->getValue (1);

    // A real drag on the middle slider, from near its foot to a quarter of the height.
    const auto x = pack->getWidth() / 2;
    const auto start = pack->localPointToGlobal (juce::Point<int> (x, pack->getHeight() - 4));
    const auto target = pack->localPointToGlobal (juce::Point<int> (x, pack->getHeight() / 4));
    ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (start.x), juce::String (start.y) }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return pack->isMouseOver(); }, 5000));
    ASSERT_TRUE (runTool ({ "xdotool", "mousedown", "1" }));

    for (int step = 1; step <= 5; ++step)
    {
        const auto y = start.y + (target.y - start.y) * step / 5;
        ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (start.x), juce::String (y) }));
        quor::test::pumpUntil ([&] { return data->getValue (1) != sliderBefore; }, 200);
    }

    ASSERT_TRUE (runTool ({ "xdotool", "mouseup", "1" }));

    // The slider moved to about three quarters, and g2's gain follows it (slider x Value 1,
    // mapped into the gain's range); the other outputs' targets were not sent anything.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return std::abs (data->getValue (1) - 0.75f) < 0.1f; }, 10000))
        << "slider 1 is " << data->getValue (1);
    const auto range = InvertibleParameterRange::fromTree (t.node ("g2")->getParameterFromName ("Gain")->getTreeWithValue());
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return std::abs (gainOf ("g2") - range.convertFrom0to1 ((double) data->getValue (1), true)) < 1e-3; }, 10000))
        << "g2's gain is " << gainOf ("g2") << " for slider " << data->getValue (1);
    EXPECT_NE (gainOf ("g2"), g2Before);
    EXPECT_NE (data->getValue (1), sliderBefore);
    EXPECT_EQ (gainOf ("g1"), g1Before);
    EXPECT_EQ (gainOf ("g3"), g3Before);

    // A real click on the output list's "add": a fourth output, and the pack a fourth slider.
    auto& list = bank->getOutputEditor();
    const auto add = list.addButton.getScreenBounds().getCentre();
    ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (add.x + 4), juce::String (add.y + 4) }));
    ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (add.x), juce::String (add.y) }));
    ASSERT_TRUE (runTool ({ "xdotool", "click", "1" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return (int) t.node ("sb")->getNodePropertyValue ("NumParameters") == 4; }, 10000));
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return data->getNumSliders() == 4 && pack->getNumSliders() == 4 && list.dragComponents.size() == 4; }, 10000));

    // The oscilloscope's slot menu: a click on its source button, then Down Down Return picks
    // "External DisplayBuffer Slot #1"; the display then draws the host's buffer, shaped by
    // the node's analyser type.
    const auto items = scope->getSourceMenuItems();
    ASSERT_GE (items.size(), 2u);
    EXPECT_EQ (items[1].text, juce::String ("External DisplayBuffer Slot #1"));
    auto slot = t.node ("osc")->getValueTree().getChildWithName ("ComplexData")
                    .getChildWithName (sigex::ExternalData::getDataTypeName ((int) sigex::ExternalData::DataType::DisplayBuffer, true)).getChild (0);
    ASSERT_TRUE (slot.isValid());
    EXPECT_EQ ((int) slot["Index"], -1);
    const auto& button = scope->getSourceToggle();
    const auto click = button.localPointToGlobal (button.getLocalBounds().getCentre());
    {
        quor::test::KeysWhenAMenuOpens keys ({ "Down", "Down", "Return" });
        ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (click.x), juce::String (click.y) }));
        ASSERT_TRUE (runTool ({ "xdotool", "click", "1" }));
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return (int) slot["Index"] == 0; }, 15000)) << "the tree's Index";
    }
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        auto* shown = dynamic_cast<analyse::ui::simple_osc_display*> (scope->getEmbeddedEditor());
        return shown != nullptr && shown->getRingBuffer() == host.buffer.get();
    }, 10000)) << "the display draws the external buffer";
    ASSERT_NE (host.buffer->getPropertyObject(), nullptr);
    EXPECT_EQ (host.buffer->getPropertyObject()->getTypeCode(), analyse::Helpers::Oscilloscope::PropertyIndex);
    EXPECT_EQ (scope->getOverlayText(), juce::String ("#1"));

    window.removeFromDesktop();
}

} // namespace nodeflow::graphtest
