// The property list of the selected nodes and the parameter popup of the network's root: the
// list follows the selection, the popup sizes itself by its knobs, follows added and removed
// parameters and empties itself when the network is gone; a text row keeps an unfinished edit.
#include "NodeGraphTestNetwork.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTilePopup.h"
#include "components/node_editors/NodePropertyContent.h"
#include "components/node_graph/GraphToolbar.h"
#include "core/main_controller/MainController.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
juce::ValueTree rootParameter (const juce::String& id)
{
    juce::ValueTree p (ids::Parameter);
    p.setProperty (ids::ID, id, nullptr);
    p.setProperty (ids::MinValue, 0.0, nullptr);
    p.setProperty (ids::MaxValue, 1.0, nullptr);
    p.setProperty (ids::Value, 0.5, nullptr);
    return p;
}

TEST (NodeEditorContent, ThePropertyListFollowsTheSelection)
{
    TestNetwork t;
    NodePropertyContent c (t.network.get());
    c.setSize (500, 300);
    EXPECT_EQ (c.content.getWidth(), 500 - c.viewport.getScrollBarThickness());

    // The network registers its selection updater later on the message thread.
    bool ran = false;
    juce::MessageManager::callAsync ([&ran] { ran = true; });
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ran; }));

    t.network->addToSelection (t.node ("g2"), 0);
    t.network->addToSelection (t.node ("g1"), juce::ModifierKeys::shiftModifier);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return c.editors.size() == 2; }));
    for (auto* e : c.editors)
        for (auto* row : e->p.properties)
            EXPECT_TRUE (row->getName() != "ID" && row->getName() != "FactoryPath" && row->getName() != "Bypassed") << row->getName();
    EXPECT_EQ (c.editors[0]->getY(), 0);
    EXPECT_EQ (c.editors[1]->getY(), c.editors[0]->getBottom());
    EXPECT_EQ (c.content.getHeight(), c.editors[1]->getBottom());

    t.network->deselectAll();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return c.editors.isEmpty(); }));
    EXPECT_EQ (c.content.getHeight(), 0);
}

TEST (NodeEditorContent, TheParameterPopupSizesByItsKnobsAndFollowsTheParameters)
{
    auto tree = chainWithModulatorAndGains();
    auto params = tree.getChildWithName (ids::Node).getOrCreateChildWithName (ids::Parameters, nullptr);
    params.appendChild (rootParameter ("A"), nullptr);
    auto t = std::make_unique<TestNetwork> (tree);
    ParameterPopup p (t->network.get());
    EXPECT_EQ (p.getName(), "net Parameters");
    ASSERT_EQ (p.sliders.size(), 1);
    EXPECT_EQ (p.getWidth(), 256);
    EXPECT_EQ (p.getHeight(), 96);
    EXPECT_EQ (p.sliders[0]->getBounds(), juce::Rectangle<int> (0, 10, 128, 76));

    // Four more parameters: five knobs in a 640 px row, each 128 wide.
    auto live = t->network->getRootNode()->getParameterTree();
    for (auto id : { "B", "C", "D", "E" })
        live.appendChild (rootParameter (id), nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return p.sliders.size() == 5; }));
    EXPECT_EQ (p.getWidth(), 640);
    EXPECT_EQ (p.sliders[4]->getBounds(), juce::Rectangle<int> (512, 10, 128, 76));

    // Narrower than its knobs: the last ones get what is left.
    p.setSize (300, 50);
    EXPECT_EQ (p.sliders[2]->getBounds(), juce::Rectangle<int> (256, 10, 44, 30));
    EXPECT_EQ (p.sliders[3]->getWidth(), 0);

    // The network gone: the popup empties itself and shows the empty text.
    t.reset();
    p.timerCallback();
    EXPECT_TRUE (p.sliders.isEmpty());
    EXPECT_FALSE (p.isTimerRunning());
    juce::Image img (juce::Image::ARGB, 256, 96, true);
    juce::Graphics g (img);
    p.setSize (256, 96);
    p.paint (g);
    int lit = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 256; ++x)
            lit += img.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (lit, 50) << "\"No parameters available\" is drawn";
}

TEST (NodeEditorContent, AnUnfinishedTextEditIsKeptWhenTheRowCloses)
{
    TestNetwork t;
    auto props = t.node ("g1")->getValueTree().getOrCreateChildWithName (ids::Properties, nullptr);
    props.removeAllChildren (nullptr);
    juce::ValueTree label ("Property");
    label.setProperty (ids::ID, "Label", nullptr);
    label.setProperty (ids::Value, "old", nullptr);
    props.appendChild (label, nullptr);

    {
        NodePropertyComponent row (t.node ("g1"), label);
        dynamic_cast<juce::TextEditor*> (row.comp.editor.get())->setText ("typing", juce::dontSendNotification);
        EXPECT_EQ (label[ids::Value].toString(), "old");
    }
    EXPECT_EQ (label[ids::Value].toString(), "typing");
}

TEST (NodeEditorContent, TheParametersButtonTogglesThePopupInTheTileOrTheViewport)
{
    TestNetwork t;
    t.network->getRootNode()->getValueTree().getOrCreateChildWithName (ids::Parameters, nullptr).appendChild (rootParameter ("Drive"), nullptr);

    // Inside a floating tile: its root popup, next to the button, owned by the graph.
    quor::MainController mc;
    quor::FloatingTile tile (&mc, nullptr);
    tile.setSize (1000, 800);
    auto* graph = new DspNetworkGraph (t.network.get());
    DspNetworkGraph::WrapperWithMenuBar wrapper (graph);
    wrapper.setBounds (0, 0, 1000, 800);
    tile.addAndMakeVisible (wrapper);

    auto* button = wrapper.findButton ("parameters");
    ASSERT_NE (button, nullptr);
    EXPECT_FALSE (button->isOn());
    EXPECT_TRUE (button->press());
    ASSERT_NE (tile.getCurrentPopup(), nullptr);
    auto* popup = dynamic_cast<ParameterPopup*> (tile.getCurrentPopup()->getContent());
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->sliders.size(), 1);
    EXPECT_EQ (tile.getCurrentPopup()->getAnchor(), button);
    EXPECT_TRUE (graph->parameterPopupShown);
    EXPECT_TRUE (button->isOn());
    EXPECT_EQ (tile.getPopupOwner(), graph);

    EXPECT_TRUE (button->press()) << "a second press closes it";
    EXPECT_FALSE (tile.rootShowsPopup());
    EXPECT_FALSE (graph->parameterPopupShown);
    EXPECT_FALSE (button->isOn());
    tile.removeChildComponent (&wrapper);

    // A graph outside a tile: the viewport's popup, closed by the second press.
    auto* loose = new DspNetworkGraph (t.network.get());
    DspNetworkGraph::WrapperWithMenuBar alone (loose);
    alone.setSize (900, 700);
    ASSERT_TRUE (alone.findButton ("parameters")->press());
    EXPECT_NE (dynamic_cast<ParameterPopup*> (alone.getViewport().getCurrentModalWindow()), nullptr);
    ASSERT_TRUE (alone.findButton ("parameters")->press());
    EXPECT_EQ (alone.getViewport().getCurrentModalWindow(), nullptr);
}

} // namespace
} // namespace nodeflow::graphtest
