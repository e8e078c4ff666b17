// The clone cable's editor: its layout, the values it draws for each mode, the mode box that
// gets the node's modes inside the node's box and writes the chosen mode into the node.
#include "NodeGraphTestNetwork.h"
#include "WidgetTestSupport.h"

#include "components/node_editors/CloneCableEditor.h"
#include "components/node_graph/ContainerComponent.h"
#include "components/node_graph/NodeGraphRegistration.h"
#include "node_network/nodes/WrapperNode.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace nodeflow::graphtest
{
namespace
{
using duplilogic::clone_cable_editor;

/** The node's own editor, made the way its box makes it (through the registry, with the
    address of the node's object). */
std::unique_ptr<clone_cable_editor> editorOf (NodeBase* n)
{
    registerNodeGraphComponents();
    auto* w = dynamic_cast<WrapperNode*> (n);
    std::unique_ptr<juce::Component> c (w != nullptr ? w->createExtraComponent() : nullptr);
    if (dynamic_cast<clone_cable_editor*> (c.get()) == nullptr)
        return {};
    return std::unique_ptr<clone_cable_editor> (static_cast<clone_cable_editor*> (c.release()));
}

TEST (CloneCableEditor, DrawsOneLevelPerCloneForEachMode)
{
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("control.clone_cable", "cc") }));
    auto made = editorOf (t.node ("cc"));
    ASSERT_NE (made, nullptr);
    auto& editor = *made;
    auto* cc = editor.getObject();
    ASSERT_NE (cc, nullptr);
    EXPECT_EQ (editor.getWidth(), 150);
    EXPECT_EQ (editor.getHeight(), 236);
    EXPECT_EQ (editor.modeBox.getBounds(), juce::Rectangle<int> (0, 0, 150, 28));
    EXPECT_EQ (editor.dragger.getBounds(), juce::Rectangle<int> (0, 198, 150, 28));
    EXPECT_EQ (editor.getDisplayArea(), juce::Rectangle<float> (0.0f, 38.0f, 150.0f, 150.0f));

    const struct { const char* mode; int clones; double value, gamma; std::vector<double> expected; } cases[] = {
        { "Spread", 3, 1.0, 0.0, { 0.0, 0.5, 1.0 } },
        { "Spread", 1, 1.0, 0.0, { 0.5 } },
        { "Scale", 3, 1.0, 0.0, { 0.0, 0.5, 1.0 } },
        { "Harmonics", 4, 0.25, 0.0, { 0.25, 0.5, 0.75, 1.0 } },
    };

    for (const auto& c : cases)
    {
        t.node ("cc")->setNodePropertyValue ("Mode", c.mode);
        cc->setNumClones (c.clones);
        cc->setValue (c.value);
        cc->setGamma (c.gamma);
        const auto values = editor.getCloneValues();
        ASSERT_EQ (values.size(), c.expected.size()) << c.mode;
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (values[i], c.expected[i], 1e-9) << c.mode << " clone " << i;
    }

    // The dark box with its outline behind the levels.
    const auto img = quor::test::paintToImage (editor);
    EXPECT_EQ (img.getPixelAt (0, 100).getARGB(), 0xFF060609u);
    EXPECT_EQ (img.getPixelAt (2, 45).getARGB(), 0xFF262626u);

    // The node gone: no values.
    t.network.reset();
    EXPECT_TRUE (editor.getCloneValues().empty());
}

TEST (CloneCableEditor, TheModeBoxGetsTheModesInTheBoxAndWritesTheNodesMode)
{
    registerNodeGraphComponents();
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("control.clone_cable", "cc") }));
    DefaultParameterNodeComponent box (t.node ("cc"));
    const auto size = ContainerComponent::getBoxSize (*t.node ("cc"));
    box.setSize (size.x, size.y);
    auto* editor = dynamic_cast<clone_cable_editor*> (box.getExtraComponent());
    ASSERT_NE (editor, nullptr) << "the box shows the clone cable editor";
    EXPECT_FALSE (editor->modeBox.isInitialised());

    editor->timerCallback();
    ASSERT_TRUE (editor->modeBox.isInitialised());
    EXPECT_EQ (editor->modeBox.getNumItems(), 9);
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return editor->modeBox.getText() == "Spread"; })) << editor->modeBox.getText();

    editor->modeBox.setText ("Harmonics", juce::sendNotificationSync);
    EXPECT_EQ (t.node ("cc")->getNodePropertyValue ("Mode").toString(), "Harmonics");
    EXPECT_EQ (editor->getObject()->getMode(), 2);
}


/** The display reads the count, input and gamma on the message thread while the parameter
    thread (here standing for the audio thread) writes them: each read is whole and in range.
    Under the thread sanitizer this shows a race when the three are not atomics. */
TEST (CloneCableEditor, TheDisplayReadsTheInputsWhileTheAudioThreadWritesThem)
{
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("control.clone_cable", "cc") }));
    auto made = editorOf (t.node ("cc"));
    ASSERT_NE (made, nullptr);
    auto* cc = made->getObject();
    ASSERT_NE (cc, nullptr);
    t.node ("cc")->setNodePropertyValue ("Mode", "Scale");

    std::atomic<bool> stop { false };
    std::atomic<int> written { 0 };

    std::thread audio ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            cc->setNumClones (1 + i % 8);
            cc->setValue ((i % 5) * 0.25);
            cc->setGamma ((i % 3) * 0.5);
            written.fetch_add (1);
        }
    });

    int reads = 0;
    juce::String fault; // the thread is joined before any assertion

    while (fault.isEmpty() && (reads < 2000 || written.load() < 2000))
    {
        const auto values = made->getCloneValues();

        if (values.empty() || values.size() > 8)
            fault = "clone count " + juce::String ((int) values.size());

        for (auto v : values)
            if (! std::isfinite (v) || v < 0.0 || v > 1.0)
                fault = "value " + juce::String (v);

        ++reads;
    }

    stop.store (true);
    audio.join();
    EXPECT_TRUE (fault.isEmpty()) << fault;
    EXPECT_GE (cc->getNumClones(), 1);
    EXPECT_LE (cc->getNumClones(), 8);
}

} // namespace
} // namespace nodeflow::graphtest
