// The product's editor: the interface script's controls as widgets, its size and scale, and
// the two roads into the control callback (a knob drag and host automation).
#include "components/panels/InterfaceContentPanel.h"
#include "components/panels/ScriptContentComponent.h"
#include "components/widgets/QuSlider.h"
#include "components/widgets/QuToggleButton.h"
#include "core/main_controller/DebugLoggerComponent.h"
#include "core/processors/ModulatorSynthChain.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/FrontendProcessorEditor.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "project/frontend/PluginCreation.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/JavascriptMidiProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace product_editor_tests
{
using namespace quor;

/** Counts what a host hears of one parameter. */
struct HostListener : public juce::AudioProcessorListener
{
    explicit HostListener (int index) : watched (index) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override
    {
        if (i == watched)
        {
            ++changes;
            last = v;
        }
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { begins += i == watched ? 1 : 0; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { ends += i == watched ? 1 : 0; }

    const int watched;
    int changes = 0, begins = 0, ends = 0;
    float last = -1.0f;
};

struct ProductEditor : ::testing::Test
{
    quor::test::TemporaryAppData appData;
    std::unique_ptr<FrontendProcessor> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editorHolder;

    void SetUp() override
    {
        QUOR_SKIP_WITHOUT_DISPLAY();

        auto* created = createPluginFilterBody();
        plugin.reset (dynamic_cast<FrontendProcessor*> (created));
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (plugin->getLoadResult().wasOk()) << plugin->getLoadResult().getErrorMessage();
        editorHolder.reset (plugin->createEditor());
    }

    void TearDown() override
    {
        editorHolder.reset();
        plugin.reset();
    }

    FrontendProcessorEditor* editor() const { return dynamic_cast<FrontendProcessorEditor*> (editorHolder.get()); }

    ScriptingApi::Content* content() const
    {
        auto* cc = editor()->getScriptContentComponent();
        return cc != nullptr ? cc->getContent() : nullptr;
    }

    int hostIndexOf (const juce::String& id) const
    {
        const auto& params = plugin->getParameters();

        for (int i = 0; i < params.size(); ++i)
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]); withId != nullptr && withId->paramID == id)
                return i;

        return -1;
    }

    HardcodedMasterFX* clipper() const
    {
        auto* chain = plugin->getMainSynthChain()->getEffectChain();
        return dynamic_cast<HardcodedMasterFX*> (chain->getHandler()->getProcessor (0));
    }
};

juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downPos, now, 1, dragged);
}

TEST_F (ProductEditor, ShowsTheEighteenVisibleControlsAtTheirScriptBounds)
{
    auto* e = editor();
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getWidth(), 1120);
    EXPECT_EQ (e->getHeight(), 740);

    auto* cc = e->getScriptContentComponent();
    ASSERT_NE (cc, nullptr);
    auto* c = content();
    ASSERT_NE (c, nullptr);
    ASSERT_EQ (c->getNumComponents(), 22);
    ASSERT_EQ (cc->getNumWrappers(), 22);

    const juce::StringArray hiddenSelectors { "knbMode1", "knbMode2", "knbOs", "knbGuard" };
    int visible = 0;

    for (int i = 0; i < c->getNumComponents(); ++i)
    {
        auto* sc = c->getComponentAt (i);
        auto* widget = cc->getWidget (i);
        SCOPED_TRACE (sc->getName().toString());
        ASSERT_NE (widget, nullptr);

        const bool shouldShow = ! hiddenSelectors.contains (sc->getName().toString());
        EXPECT_EQ (widget->isVisible(), shouldShow);
        visible += widget->isVisible() ? 1 : 0;

        // In the editor's own coordinates (scale 1): exactly where the script put it.
        EXPECT_EQ (e->getLocalArea (widget->getParentComponent(), widget->getBounds()), sc->getPosition());

        if (sc->getName().toString().startsWith ("knb"))
            EXPECT_NE (dynamic_cast<QuSlider*> (widget), nullptr);
        else
            EXPECT_NE (dynamic_cast<QuToggleButton*> (widget), nullptr);
    }

    EXPECT_EQ (visible, 18);
}

TEST_F (ProductEditor, SizeFollowsTheScaleAndTheScreen)
{
    auto* e = editor();
    ASSERT_NE (e, nullptr);

    struct Step { float scale; bool forced; int width, height; };
    const Step steps[] = {
        { 1.25f, false, 1400, 925 },
        { 0.2f, false, 1400, 925 },    // 0.2 and below are ignored
        { 0.85f, false, 952, 629 },
        { 1.0f, false, 1120, 740 },
        { 1.0f, true, 1120, 740 },
    };

    for (auto& s : steps)
    {
        SCOPED_TRACE (s.scale);
        e->applyScaleFactor (s.scale, s.forced);
        EXPECT_EQ (e->getWidth(), s.width);
        EXPECT_EQ (e->getHeight(), s.height);
    }

    // A main display of scale 1 whose user area is 760 pixels high opens the editor at 0.85;
    // a display of scale 1.5 does not.
    EXPECT_TRUE (FrontendProcessorEditor::shouldShrinkForScreen (1.0, 760, 740));
    EXPECT_FALSE (FrontendProcessorEditor::shouldShrinkForScreen (1.5, 760, 740));
    EXPECT_FALSE (FrontendProcessorEditor::shouldShrinkForScreen (1.0, 1024, 740));

    // The debug-log bar covers the bottom 90 points, in the unscaled container.
    e->applyScaleFactor (1.25f, false);
    ASSERT_NE (e->getDebugLogBar(), nullptr);
    EXPECT_EQ (e->getDebugLogBar()->getBounds(), juce::Rectangle<int> (0, 650, 1120, 90));
    EXPECT_EQ (e->getDebugLogBar()->getParentComponent(), &e->getContainer());
    EXPECT_EQ (e->getLocalArea (&e->getContainer(), e->getDebugLogBar()->getBounds()), juce::Rectangle<int> (0, 812, 1400, 113));

    // The settings' scale reaches the editor; the same size announced again re-applies it.
    plugin->applyScaleFactor (1.5, 2);
    EXPECT_EQ (e->getWidth(), 1680);
    e->setBaseSize (1120, 740);
    EXPECT_EQ (e->getHeight(), 1110);

    EXPECT_EQ (e->getControlParameterIndex (*e), -1);
}

TEST_F (ProductEditor, AKnobDragAndHostAutomationEndInTheSameControlCallback)
{
    auto* e = editor();
    ASSERT_NE (e, nullptr);
    auto* cc = e->getScriptContentComponent();
    ASSERT_NE (cc, nullptr);
    auto* knob = dynamic_cast<QuSlider*> (cc->getWidgetFor ("knbDrive"));
    ASSERT_NE (knob, nullptr);
    auto* fx = clipper();
    ASSERT_NE (fx, nullptr);

    const auto hostIndex = hostIndexOf ("knbDrive");
    ASSERT_GE (hostIndex, 0);
    auto* param = plugin->getParameters()[hostIndex];
    HostListener host (hostIndex);
    plugin->addListener (&host);

    // A drag: the knob's callback sets the clipper's drive (attribute 1) to the knob's value.
    const auto start = knob->getLocalBounds().getCentre().toFloat();
    knob->mouseDown (mouseEvent (*knob, start, start, false));

    for (float dx : { 10.0f, 20.0f, 40.0f })
        knob->mouseDrag (mouseEvent (*knob, start.translated (dx, 0.0f), start, true));

    knob->mouseUp (mouseEvent (*knob, start.translated (40.0f, 0.0f), start, true));
    const auto dragged = (float) knob->getValue();
    EXPECT_GT (dragged, 0.0f);

    ASSERT_TRUE (test::pumpUntil ([&] { return fx->getAttribute (1) == dragged && host.ends == 1; }, 5000))
        << "clipper drive " << fx->getAttribute (1) << ", knob " << dragged << ", gesture ends " << host.ends;
    EXPECT_EQ (host.begins, 1) << "one gesture per drag";
    EXPECT_GE (host.changes, 3);
    EXPECT_NEAR (param->getValue(), dragged / 12.0f, 1.0e-4f) << "the host parameter follows the knob";

    // Host automation: the same callback moves the clipper, and the knob follows without
    // sending anything back.
    const auto changesBefore = host.changes;
    param->setValueNotifyingHost (0.25f);
    ASSERT_TRUE (test::pumpUntil ([&] { return fx->getAttribute (1) == 3.0f && knob->getValue() == 3.0; }, 5000))
        << "clipper drive " << fx->getAttribute (1) << ", knob " << knob->getValue();
    test::pumpMessages (150);
    EXPECT_EQ (host.changes, changesBefore + 1) << "no echo of the host's change";
    EXPECT_EQ (host.begins, 1);

    plugin->removeListener (&host);
}

TEST_F (ProductEditor, ButtonsSwitchTheClipperAndOpeningTwiceIsClean)
{
    auto* e = editor();
    ASSERT_NE (e, nullptr);
    auto* button = dynamic_cast<QuToggleButton*> (e->getScriptContentComponent()->getWidgetFor ("btnDelta"));
    ASSERT_NE (button, nullptr);
    auto* fx = clipper();
    ASSERT_NE (fx, nullptr);
    ASSERT_EQ (fx->getAttribute (13), 0.0f);

    button->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return fx->getAttribute (13) == 1.0f; }, 5000));

    // Closing and opening again while the engine keeps its state shows the new value.
    editorHolder.reset();
    editorHolder.reset (plugin->createEditor());
    auto* again = dynamic_cast<QuToggleButton*> (editor()->getScriptContentComponent()->getWidgetFor ("btnDelta"));
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (again->getToggleState());
}

// The editor opened and closed 100 times while the audio runs, the interface script compiles
// again now and then and a host thread automates: nothing crashes, leaks a listener or
// leaves a dangling widget (run under the address and thread sanitizers with
// -DQUOR_SANITIZE=address / thread).
TEST_F (ProductEditor, OpenedAndClosedWhileAudioRunsScriptsRecompileAndTheHostAutomates)
{
    editorHolder.reset();
    plugin->prepareToPlay (48000.0, 256);

    auto* script = InterfaceContentPanel::findFirstFrontInterface (plugin.get());
    ASSERT_NE (script, nullptr);
    auto* drive = plugin->getParameters()[hostIndexOf ("knbDrive")];
    auto* mix = plugin->getParameters()[hostIndexOf ("knbMix")];
    ASSERT_TRUE (drive != nullptr && mix != nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, moves { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.05f * (float) i));

            plugin->processBlock (buffer, midi);
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    std::thread automation ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            drive->setValue ((float) (i % 100) / 100.0f);
            mix->setValue ((float) ((i * 7) % 100) / 100.0f);
            moves.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int round = 0; round < 100; ++round)
    {
        editorHolder.reset (plugin->createEditor());
        ASSERT_NE (editor(), nullptr);

        if (round % 10 == 0)
            script->compileScript();

        test::pumpMessages (5);
        editorHolder.reset();
    }

    // The last compile has ended and an editor opened now shows the full interface.
    test::pumpMessages (200);
    editorHolder.reset (plugin->createEditor());
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        auto* cc = editor()->getScriptContentComponent();
        return cc != nullptr && cc->getNumWrappers() == 22;
    }, 10000));

    stop = true;
    audio.join();
    automation.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (moves.load(), 0);
}

} // namespace product_editor_tests
