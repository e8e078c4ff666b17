// The product's editor: the interface script's controls as widgets, its size and scale, and
// the two roads into the control callback (a knob drag and host automation).
#include "components/floating_tiles/FloatingTile.h"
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
#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"
#include "components/script_display/AdditionalMouseCallback.h"
#include "core/main_controller/FrontendHandler.h"
#include "core/main_controller/MainController.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/ScreenGrab.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting_base/engine/RootObject.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/opengl/OpenGLShaderBackend.h"
#include "ProductParameterTable.h"
#include "components/panels/DeactiveOverlay.h"
#include "core/main_controller/PresetHandler.h"
#include "frontend/SampleDataImporter.h"

#include <juce_opengl/juce_opengl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include "tools/threading/ThreadStopping.h"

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
            changesOutsideGestures += begins > ends ? 0 : 1;
            last = v;
        }
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { begins += i == watched ? 1 : 0; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { ends += i == watched ? 1 : 0; }

    const int watched;
    int changes = 0, begins = 0, ends = 0, changesOutsideGestures = 0;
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

    JavascriptMidiProcessor* interfaceScript() const { return InterfaceContentPanel::findFirstFrontInterface (plugin.get()); }

    /** Runs statements of the interface script's engine on this (the message) thread, under
        the script lock, as interface callbacks do; the located error or an empty text. */
    juce::String runInInterface (const juce::String& statements) const
    {
        auto* script = interfaceScript();
        const juce::ScopedLock sl (script->getScriptLock());
        const auto r = script->getScriptEngine()->execute (statements, false);
        return r.wasOk() ? juce::String() : r.getErrorMessage();
    }

    juce::var evalInInterface (const juce::String& expression) const
    {
        auto* script = interfaceScript();
        const juce::ScopedLock sl (script->getScriptLock());
        auto* engine = script->getScriptEngine();
        engine->execute ("var __value = " + expression + ";", false);
        return engine->getRootObject()->getProperty ("__value");
    }

    juce::AudioProcessorParameter* hostParameter (const juce::String& id) const
    {
        return plugin->getParameters()[hostIndexOf (id)];
    }

    HardcodedMasterFX* clipper() const
    {
        auto* chain = plugin->getMainSynthChain()->getEffectChain();
        return dynamic_cast<HardcodedMasterFX*> (chain->getHandler()->getProcessor (0));
    }
};

juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos, bool dragged,
                             int modifiers = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys (modifiers),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downPos, now, 1, dragged);
}

/** A click on a knob as JUCE delivers it: the knob's own handler first, then its mouse
    listeners (the script's mouse-event callbacks), for the press and then the release. */
void clickKnob (ScriptCreatedComponentWrapper& wrapper, int modifiers)
{
    auto* knob = wrapper.getComponent();
    const auto centre = knob->getLocalBounds().getCentre().toFloat();
    const auto down = mouseEvent (*knob, centre, centre, false, modifiers);

    knob->mouseDown (down);

    for (int i = 0; i < wrapper.getNumMouseCallbacks(); ++i)
        wrapper.getMouseCallback (i)->mouseDown (down);

    // A click takes a moment between press and release; the message loop runs meanwhile.
    test::pumpMessages (60);

    const auto up = mouseEvent (*knob, centre, centre, false, modifiers & ~juce::ModifierKeys::allMouseButtonModifiers);
    knob->mouseUp (up);

    for (int i = 0; i < wrapper.getNumMouseCallbacks(); ++i)
        wrapper.getMouseCallback (i)->mouseUp (up);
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
    ASSERT_GT (c->getNumComponents(), 22);
    ASSERT_EQ (cc->getNumWrappers(), c->getNumComponents());

    const juce::StringArray hiddenSelectors { "knbMode1", "knbMode2", "knbOs", "knbGuard" };
    int visible = 0;

    for (int i = 0; i < 22; ++i)
    {
        auto* sc = c->getComponentAt (i);
        auto* widget = cc->getWidget (i);
        SCOPED_TRACE (sc->getName().toString());
        ASSERT_NE (widget, nullptr);

        const bool shouldShow = ! hiddenSelectors.contains (sc->getName().toString());
        EXPECT_EQ (widget->isVisible(), shouldShow);
        visible += widget->isVisible() ? 1 : 0;

        // In the editor's own coordinates (scale 1): exactly where the script put it, inside
        // the editor and in front of the background.
        EXPECT_EQ (e->getLocalArea (widget->getParentComponent(), widget->getBounds()), sc->getPosition());
        EXPECT_TRUE (e->getLocalBounds().contains (sc->getPosition()));

        if (sc->getName().toString().startsWith ("knb"))
            EXPECT_NE (dynamic_cast<QuSlider*> (widget), nullptr);
        else
            EXPECT_NE (dynamic_cast<QuToggleButton*> (widget), nullptr);

        // Knobs and buttons draw through the interface's own look.
        EXPECT_NE (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::LafBase*> (&widget->getLookAndFeel()), nullptr);
    }

    EXPECT_EQ (visible, 18);

    auto* background = cc->getWidgetFor ("pnlBackground");
    ASSERT_NE (background, nullptr);
    EXPECT_EQ (background->getParentComponent()->getIndexOfChildComponent (background), 0) << "drawn behind every control";

    // Each selector panel is shown over a visible area and reads its slider's choice.
    for (auto* selector : { "selMode1", "selMode2", "selOs", "selGuard" })
    {
        auto* w = cc->getWidgetFor (selector);
        ASSERT_NE (w, nullptr) << selector;
        EXPECT_TRUE (w->isVisible()) << selector;
    }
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

/** A job that waits until released or asked to exit. */
struct WaitingJob : public ThreadWithQuasiModalProgressWindow
{
    WaitingJob (Holder& h, juce::WaitableEvent& e) : ThreadWithQuasiModalProgressWindow ("Waiting", h), release (e) {}
    ~WaitingJob() override { quor::stopThreadWithoutKilling (*this); }

    void run() override
    {
        while (! threadShouldExit() && ! release.wait (5)) {}
    }

    juce::WaitableEvent& release;
};

TEST_F (ProductEditor, TheProgressOverlayCoversTheInterfaceOnlyWhileAJobRuns)
{
    auto* e = editor();
    ASSERT_NE (e, nullptr);
    auto* overlay = e->getProgressOverlay();
    ASSERT_NE (overlay, nullptr);

    // Above the interface, below the log bar, hidden, the interface's size, known to the processor.
    auto& container = e->getContainer();
    EXPECT_EQ (overlay->getParentComponent(), &container);
    EXPECT_GT (container.getIndexOfChildComponent (overlay), container.getIndexOfChildComponent (e->getRootTile()));
    EXPECT_LT (container.getIndexOfChildComponent (overlay), container.getIndexOfChildComponent (e->getDebugLogBar()));
    EXPECT_FALSE (overlay->isVisible());
    EXPECT_EQ (overlay->getBounds(), e->getBaseBounds());

    auto* holder = ThreadWithQuasiModalProgressWindow::Holder::getFor (plugin.get());
    ASSERT_NE (holder, nullptr);
    EXPECT_EQ (holder->getOverlay(), overlay);

    // While a job runs its window shows over the interface and the overlay takes the clicks.
    juce::WaitableEvent release;
    holder->addJob (std::make_unique<WaitingJob> (*holder, release));
    ASSERT_TRUE (test::pumpUntil ([&] { return overlay->isVisible(); }, 5000));
    auto* window = overlay->getDialog();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getBounds().getCentre(), e->getBaseBounds().getCentre());

    const auto corner = juce::Point<int> (5, 5);
    auto* hit = container.getComponentAt (corner);
    EXPECT_TRUE (hit == overlay || overlay->isParentOf (hit));

    release.signal();
    ASSERT_TRUE (test::pumpUntil ([&] { return holder->getNumJobs() == 0 && ! overlay->isVisible(); }, 5000));
    EXPECT_NE (container.getComponentAt (corner), overlay);

    // A closed editor leaves no overlay behind.
    editorHolder.reset();
    EXPECT_EQ (holder->getOverlay(), nullptr);
}

TEST_F (ProductEditor, ControlHighlightMarksTheFirstComponentOfTheParameterDepthFirst)
{
    auto* e = editor();
    ASSERT_NE (e, nullptr);
    auto* cc = e->getScriptContentComponent();
    ASSERT_NE (cc, nullptr);
    auto* knob = cc->getWidget (0);
    ASSERT_NE (knob, nullptr);

    // Nothing in the product sets the index: no component answers to a parameter.
    EXPECT_EQ (e->getControlParameterIndex (*knob), -1);

    juce::Component inner;
    knob->addChildComponent (inner);
    knob->getProperties().set ("AAXPluginParameterIndex", 5);
    inner.getProperties().set ("AAXPluginParameterIndex", 5);
    EXPECT_EQ (e->getControlParameterIndex (*knob), 5);

    const auto red = juce::Colours::red;
    e->setControlHighlight ({ 5, true, red });
    EXPECT_EQ ((juce::int64) knob->getProperties()["AAXPluginParameterColour"], (juce::int64) red.getARGB());
    EXPECT_FALSE (inner.getProperties().contains ("AAXPluginParameterColour")) << "a component before its children, first only";

    e->setControlHighlight ({ 5, false, red });
    EXPECT_EQ ((juce::int64) knob->getProperties()["AAXPluginParameterColour"], (juce::int64) 0);

    inner.getProperties().set ("AAXPluginParameterIndex", 6);
    e->setControlHighlight ({ 6, true, juce::Colours::blue });
    EXPECT_EQ ((juce::int64) inner.getProperties()["AAXPluginParameterColour"], (juce::int64) juce::Colours::blue.getARGB());

    // An index no component has changes nothing.
    e->setControlHighlight ({ 99, true, red });
    EXPECT_EQ ((juce::int64) knob->getProperties()["AAXPluginParameterColour"], (juce::int64) 0);

    knob->removeChildComponent (&inner);
    knob->getProperties().remove ("AAXPluginParameterIndex");
    knob->getProperties().remove ("AAXPluginParameterColour");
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
        auto* c = cc != nullptr ? cc->getContent() : nullptr;
        return c != nullptr && c->getNumComponents() > 22 && cc->getNumWrappers() == c->getNumComponents();
    }, 10000));

    stop = true;
    audio.join();
    automation.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (moves.load(), 0);
}

// Alt-click on each of the ten knobs resets it to its default inside the click's one host
// gesture; a plain click changes nothing.
TEST_F (ProductEditor, AltClickResetsEachKnobToItsDefault)
{
    auto* cc = editor()->getScriptContentComponent();
    ASSERT_NE (cc, nullptr);

    const juce::StringArray knobs { "knbDrive", "knbCeiling", "knbInput", "knbStage1", "knbStage2", "knbKnee",
                                    "knbCharacter", "knbMix", "knbOutput", "knbKnee1" };

    for (auto& id : knobs)
    {
        SCOPED_TRACE (id);
        const auto& p = product_test::productParameter (id);
        auto* param = hostParameter (id);
        ASSERT_NE (param, nullptr);

        const auto moved = p.normalised (p.min + 0.5 * (p.max - p.min) + (p.stored == p.min + 0.5 * (p.max - p.min) ? p.step : 0.0));
        param->setValueNotifyingHost (moved);
        auto* wrapper = cc->getWrapper (content()->getComponentIndex (id));
        ASSERT_NE (wrapper, nullptr);
        auto* knob = dynamic_cast<juce::Slider*> (wrapper->getComponent());
        ASSERT_NE (knob, nullptr);

        // The knob shows the host's value before the user clicks it.
        const auto plain = p.min + moved * (p.max - p.min);
        ASSERT_TRUE (test::pumpUntil ([&] { return std::abs ((double) content()->getComponentWithName (id)->getValue() - plain) < 1.0e-3
                                                   && std::abs (knob->getValue() - plain) < 1.0e-3; }, 5000));
        ASSERT_EQ (wrapper->getNumMouseCallbacks(), 1) << "the broadcaster listens to the knob";

        HostListener host (hostIndexOf (id));
        plugin->addListener (&host);

        clickKnob (*wrapper, juce::ModifierKeys::leftButtonModifier);
        test::pumpMessages (100);
        EXPECT_NEAR (param->getValue(), moved, 1.0e-4f) << "a plain click changes nothing";
        EXPECT_EQ (host.changes, 0);

        const auto gesturesOfAPlainClick = host.begins;
        EXPECT_LE (gesturesOfAPlainClick, 1);

        clickKnob (*wrapper, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
        ASSERT_TRUE (test::pumpUntil ([&] { return std::abs (param->getValue() - p.normalised (p.stored)) < 1.0e-4f
                                                   && host.ends == host.begins; }, 5000))
            << "host value " << param->getValue() << ", gestures " << host.begins << "/" << host.ends;
        test::pumpMessages (50);
        EXPECT_EQ (host.begins - gesturesOfAPlainClick, 1) << "the Alt-click is one gesture";
        EXPECT_EQ (host.ends, host.begins);
        EXPECT_GE (host.changes, 1);
        EXPECT_EQ (host.changesOutsideGestures, 0) << "the reset arrives inside the click's gesture";
        EXPECT_NEAR (host.last, p.normalised (p.stored), 1.0e-4f);

        plugin->removeListener (&host);
    }
}

// The script thread busy with a 300 ms job when the Alt-click comes: the reset still happens.
TEST_F (ProductEditor, AltClickWorksBehindABusyScriptThread)
{
    auto* cc = editor()->getScriptContentComponent();
    auto* param = hostParameter ("knbMix");
    param->setValueNotifyingHost (0.3f);
    auto* knob = dynamic_cast<juce::Slider*> (cc->getWidgetFor ("knbMix"));
    ASSERT_TRUE (test::pumpUntil ([&] { return std::abs (knob->getValue() - 30.0) < 1.0e-3; }, 5000));

    std::atomic<bool> started { false };
    auto* script = interfaceScript();
    auto& pool = plugin->getJavascriptThreadPool();

    std::thread poster ([&]
    {
        pool.addJob (JavascriptThreadPool::Task::LowPriorityCallback, script, [&started] (JavascriptProcessor*)
        {
            started = true;
            juce::Thread::sleep (300);
            return juce::Result::ok();
        });
    });

    poster.join();
    ASSERT_TRUE (test::pumpUntil ([&] { return started.load(); }, 5000));

    clickKnob (*cc->getWrapper (content()->getComponentIndex ("knbMix")), juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    ASSERT_TRUE (test::pumpUntil ([&] { return std::abs (param->getValue() - 1.0f) < 1.0e-4f; }, 5000)) << param->getValue();
}

// Host automation of a knob, a button and each selector reaches the widgets; a selector panel
// paints again and the knob's value text follows.
TEST_F (ProductEditor, HostAutomationMovesKnobsButtonsAndSelectors)
{
    auto* cc = editor()->getScriptContentComponent();

    hostParameter ("knbDrive")->setValueNotifyingHost (0.5f);
    hostParameter ("btnDelta")->setValueNotifyingHost (1.0f);

    auto* knob = dynamic_cast<QuSlider*> (cc->getWidgetFor ("knbDrive"));
    auto* button = dynamic_cast<QuToggleButton*> (cc->getWidgetFor ("btnDelta"));
    ASSERT_TRUE (knob != nullptr && button != nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return knob->getValue() == 6.0 && button->getToggleState(); }, 1000));

    struct Selector { const char* slider; const char* panel; float normalised; int expected; };
    const Selector selectors[] = {
        { "knbMode1", "selMode1", 0.5f, 2 }, { "knbMode2", "selMode2", 0.25f, 1 },
        { "knbOs", "selOs", 1.0f, 4 }, { "knbGuard", "selGuard", 0.0f, 0 },
    };

    for (auto& sel : selectors)
    {
        SCOPED_TRACE (sel.slider);
        auto* panel = dynamic_cast<ScriptPanel*> (content()->getComponentWithName (sel.panel));
        ASSERT_NE (panel, nullptr);
        const auto paintsBefore = panel->getNumPaintRoutineCalls();

        hostParameter (sel.slider)->setValueNotifyingHost (sel.normalised);
        ASSERT_TRUE (test::pumpUntil ([&] { return (int) content()->getComponentWithName (sel.slider)->getValue() == sel.expected
                                                   && panel->getNumPaintRoutineCalls() > paintsBefore; }, 1000));
    }

    // A click on the right half of a selector chooses the next entry (after 16x comes 1x).
    auto* os = dynamic_cast<ScriptPanel*> (content()->getComponentWithName ("selOs"));
    juce::DynamicObject::Ptr click (new juce::DynamicObject());
    click->setProperty ("clicked", true);
    click->setProperty ("x", 150);
    ASSERT_TRUE (os->mouseCallback (juce::var (click.get())));
    ASSERT_TRUE (test::pumpUntil ([&] { return hostParameter ("knbOs")->getValue() == 0.0f; }, 2000));

    click->setProperty ("x", 10);
    ASSERT_TRUE (os->mouseCallback (juce::var (click.get())));
    ASSERT_TRUE (test::pumpUntil ([&] { return hostParameter ("knbOs")->getValue() == 1.0f; }, 2000)) << "the left half goes back";
}

// ---- the editor's window: OpenGL, the desktop look, the log bar, preset loads -----------

TEST_F (ProductEditor, WithOpenGLTheEditorHasAnAttachedContextUntilItCloses)
{
    struct DeletionProbe : public juce::ComponentListener
    {
        void componentBeingDeleted (juce::Component& c) override
        {
            called = true;
            attachedAtDeletion = juce::OpenGLContext::getContextAttachedTo (c) != nullptr;
        }

        bool called = false, attachedAtDeletion = true;
    };

    // The setting asks for OpenGL; the context comes only where the program turned OpenGL on
    // (this test program does; the plug-in, which links no GL library, does not).
    useOpenGL();
    const auto withOpenGL = TopLevelWindowWithOptionalOpenGL::setAttachmentFactory (nullptr);
    ASSERT_NE (withOpenGL, nullptr);

    struct Case { const char* name; bool setting, programHasOpenGL, attached; };
    const Case cases[] = {
        { "software", false, true, false },
        { "OpenGL", true, true, true },
        { "OpenGL asked for in a program without it", true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editorHolder.reset();
        TopLevelWindowWithOptionalOpenGL::setAttachmentFactory (c.programHasOpenGL ? withOpenGL : nullptr);
        plugin->useOpenGL = c.setting;
        editorHolder.reset (plugin->createEditor());
        auto* e = editor();
        ASSERT_NE (e, nullptr);
        e->addToDesktop (0);
        e->setVisible (true);

        EXPECT_EQ (e->hasOpenGL(), c.attached);

        if (c.attached)
            EXPECT_TRUE (test::pumpUntil ([e] { return juce::OpenGLContext::getContextAttachedTo (*e) != nullptr; }, 5000));
        else
            EXPECT_EQ (juce::OpenGLContext::getContextAttachedTo (*e), nullptr);

        DeletionProbe probe;
        e->addComponentListener (&probe);
        editorHolder.reset();
        EXPECT_TRUE (probe.called);
        EXPECT_FALSE (probe.attachedAtDeletion) << "detached before the editor goes";
    }

    TopLevelWindowWithOptionalOpenGL::setAttachmentFactory (withOpenGL);
    plugin->useOpenGL = false;
}

TEST_F (ProductEditor, ItsLookAndFeelIsTheDesktopDefaultWhileItIsOpen)
{
    auto& defaultWhileOpen = juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_NE (dynamic_cast<juce::LookAndFeel_V3*> (&defaultWhileOpen), nullptr);
    EXPECT_EQ (dynamic_cast<juce::LookAndFeel_V4*> (&defaultWhileOpen), nullptr);

    editorHolder.reset();
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), &defaultWhileOpen) << "reset before the editor's look went";

    // Two editors: closing the one whose look is not the default leaves the default alone.
    std::unique_ptr<juce::AudioProcessorEditor> first (plugin->createEditor());
    std::unique_ptr<juce::AudioProcessorEditor> second (plugin->createEditor());
    auto& secondLook = juce::LookAndFeel::getDefaultLookAndFeel();
    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &secondLook);
    second.reset();
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), &secondLook);
}

TEST_F (ProductEditor, TheLogBarShowsBelowTwoHundredFailuresAndHidesAtTwoHundred)
{
    for (const int failures : { 199, 200 })
    {
        SCOPED_TRACE (failures);
        editorHolder.reset();
        auto& logger = plugin->getDebugLogger();
        logger.stopLogging();
        logger.startLogging();

        for (int i = 0; i < failures; ++i)
            logger.logFailure ({}, DebugLogger::MainRenderCallback, false, (double) i);

        logger.flush();
        ASSERT_EQ (logger.getErrorCount(), failures);

        editorHolder.reset (plugin->createEditor());
        ASSERT_NE (editor()->getDebugLogBar(), nullptr);
        EXPECT_EQ (editor()->getDebugLogBar()->isVisible(), failures < 200);
        logger.stopLogging();
    }
}

TEST_F (ProductEditor, WithExpansionsDisabledNoPresetLoadListenerIsRegistered)
{
    auto& dispatcher = plugin->getLockFreeDispatcher();
    const auto before = dispatcher.getNumPresetLoadListeners();
    std::unique_ptr<juce::AudioProcessorEditor> another (plugin->createEditor());
    auto* e = dynamic_cast<FrontendProcessorEditor*> (another.get());
    ASSERT_NE (e, nullptr);
    EXPECT_FALSE (e->isListeningToPresetLoads());
    EXPECT_FALSE (editor()->isListeningToPresetLoads());

    // The new editor adds only its interface panel's listener (the panel rebuilds on loads).
    ASSERT_NE (dynamic_cast<InterfaceContentPanel*> (e->getRootTile()->getContentComponent()), nullptr);
    EXPECT_EQ (dispatcher.getNumPresetLoadListeners(), before + 1);
}

TEST_F (ProductEditor, ItHandsOutItsRootTileSoWidgetsFindTheEditorAndItsInterfacePanel)
{
    auto* e = editor();
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getRootFloatingTile(), e->getRootTile());

    auto* panel = e->findFirstPanelOfType ("InterfacePanel");
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel, e->getRootTile()->getCurrentFloatingPanel());
    EXPECT_EQ (e->findFirstPanelOfType ("Markdown Editor"), nullptr);

    // A knob deep inside the interface finds this editor as its window.
    ASSERT_NE (e->getScriptContentComponent(), nullptr);
    auto* knob = e->getScriptContentComponent()->getWidgetFor ("knbDrive");
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (ComponentWithBackendConnection::findFor (knob), static_cast<ComponentWithBackendConnection*> (e));
}

TEST_F (ProductEditor, InstallSamplesOnTheOverlayOpensTheInstallationDialogOverTheEditor)
{
    juce::StringArray titles;
    const auto previousWindows = PresetHandler::setWindowFunction ([&] (PresetHandler::WindowKind, const juce::String& title, const juce::String&, int)
    {
        titles.add (title);
        return true;
    });
    const auto previousChooser = SampleDataImporter::setChooser ([] (const juce::String&, const juce::File&, const juce::String&, bool) { return juce::File(); });

    DeactiveOverlay overlay (plugin.get());
    editor()->getContainer().addAndMakeVisible (overlay);
    overlay.setState (OverlayMessageBroadcaster::State::SamplesNotInstalled, true);
    overlay.buttonClicked (&overlay.getInstallButton());

    auto* importer = dynamic_cast<SampleDataImporter*> (editor()->getModalComponent());
    ASSERT_NE (importer, nullptr);
    EXPECT_EQ (importer->getName(), "Install Sample Archive");
    EXPECT_EQ (titles, juce::StringArray ({ "Choose the Sample Archive", "Choose the Sample location folder" }));

    editor()->clearModalComponent();
    SampleDataImporter::setChooser (previousChooser);
    PresetHandler::setWindowFunction (previousWindows);
}

// ---- knobs opened behind a busy script job -------------------------------------------

using LocalLaf = ScriptingObjects::ScriptedLookAndFeel::LocalLaf;

/** The visible knobs of an editor's interface, in content order. */
std::vector<juce::Component*> visibleKnobs (ScriptContentComponent& cc)
{
    std::vector<juce::Component*> knobs;
    auto* c = cc.getContent();

    for (int i = 0; c != nullptr && i < c->getNumComponents(); ++i)
        if (auto* w = cc.getWidget (i); w != nullptr && w->isVisible() && c->getComponentAt (i)->getName().toString().startsWith ("knb"))
            knobs.push_back (w);

    return knobs;
}

/** The name and value beside a knob: the interface draws them right of its 56-point dial. */
juce::Image labelArea (juce::Component& knob)
{
    return knob.createComponentSnapshot ({ 66, 16, knob.getWidth() - 66, 38 }, true, 1.0f);
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight() + 1;

    int n = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return n;
}

/** The picture a knob's local look recorded last (what a draw replays while the engine is busy). */
int recordedActions (juce::Component& knob)
{
    auto* laf = dynamic_cast<LocalLaf*> (&knob.getLookAndFeel());

    if (laf == nullptr)
        return -1;

    const auto object = laf->getLookAndFeelObject();
    return object != nullptr ? object->getNumRecordedActions (&knob, "drawRotarySlider") : -1;
}

/** A job on the script thread pool that holds the script lock, for a time or until released. */
struct BusyScriptJob
{
    /** holdMilliseconds 0: until finish is called. */
    BusyScriptJob (FrontendProcessor& p, JavascriptMidiProcessor* script, int holdMilliseconds = 0)
    {
        // Posted from another thread, as a callback of the scripting thread is.
        std::thread poster ([&]
        {
            p.getJavascriptThreadPool().addJob (JavascriptThreadPool::Task::LowPriorityCallback, script,
                                                [this, holdMilliseconds] (JavascriptProcessor*)
            {
                started = true;

                if (holdMilliseconds > 0)
                    juce::Thread::sleep (holdMilliseconds);
                else
                    release.wait (10000);

                return juce::Result::ok();
            });
        });

        poster.join();
        held = test::pumpUntil ([this] { return started.load(); }, 5000);
    }

    /** Lets the job end and waits until the lock is free. */
    bool finish (juce::CriticalSection& lock)
    {
        release.signal();
        return test::pumpUntil ([&lock] { const juce::ScopedTryLock sl (lock); return sl.isLocked(); }, 5000);
    }

    std::atomic<bool> started { false };
    juce::WaitableEvent release;
    bool held = false;
};

/** Holds a lock on a thread of its own while it lives. */
struct ForeignLockHolder
{
    explicit ForeignLockHolder (juce::CriticalSection& lock)
        : thread ([this, &lock]
          {
              const juce::ScopedLock sl (lock);
              held = true;
              release.wait (10000);
          })
    {
        while (! held.load())
            std::this_thread::yield();
    }

    ~ForeignLockHolder()
    {
        release.signal();
        thread.join();
    }

    std::atomic<bool> held { false };
    juce::WaitableEvent release;
    std::thread thread;
};

struct ProductEditorUnderLoad : public ProductEditor
{
    /** The settled editor's label areas, one per visible knob. */
    std::vector<juce::Image> settledLabels;

    void SetUp() override
    {
        ProductEditor::SetUp();

        if (HasFatalFailure() || IsSkipped())
            return;

        auto knobs = visibleKnobs (*editor()->getScriptContentComponent());
        ASSERT_EQ (knobs.size(), 10u);

        for (auto* k : knobs)
        {
            ASSERT_NE (dynamic_cast<LocalLaf*> (&k->getLookAndFeel()), nullptr);
            settledLabels.push_back (labelArea (*k));
        }

        editorHolder.reset();
    }

    std::unique_ptr<FrontendProcessorEditor> openOnDesktop()
    {
        std::unique_ptr<FrontendProcessorEditor> e (dynamic_cast<FrontendProcessorEditor*> (plugin->createEditor()));

        if (e != nullptr)
        {
            e->addToDesktop (0);
            e->setVisible (true);
        }

        return e;
    }

    /** After the lock came free: the editor's wrapper dispatcher runs three more times, then
        every knob has its local look, its label area equals the settled editor's, and the
        picture shown on screen (replayed while the engine is busy) is the settled one. */
    void expectSettled (FrontendProcessorEditor& e)
    {
        auto* cc = e.getScriptContentComponent();
        ASSERT_NE (cc, nullptr);
        auto& dispatcher = cc->getUpdateDispatcher();
        const auto passes = dispatcher.getNumPasses();
        ASSERT_TRUE (test::pumpUntil ([&] { return dispatcher.getNumPasses() >= passes + 3; }, 5000));

        auto knobs = visibleKnobs (*cc);
        ASSERT_EQ (knobs.size(), settledLabels.size());

        for (auto* k : knobs)
            EXPECT_NE (dynamic_cast<LocalLaf*> (&k->getLookAndFeel()), nullptr) << k->getComponentID().toStdString();

        // The on-screen paints (before any snapshot here, which would record a picture itself):
        // each knob painted again once the engine was free.
        for (auto* k : knobs)
            EXPECT_TRUE (test::pumpUntil ([k] { return recordedActions (*k) > 0; }, 5000)) << k->getComponentID().toStdString();

        {
            const ForeignLockHolder busy (interfaceScript()->getScriptLock());

            for (size_t i = 0; i < knobs.size(); ++i)
                EXPECT_EQ (differingPixels (labelArea (*knobs[i]), settledLabels[i]), 0) << "replayed: " << knobs[i]->getComponentID().toStdString();
        }

        for (size_t i = 0; i < knobs.size(); ++i)
            EXPECT_EQ (differingPixels (labelArea (*knobs[i]), settledLabels[i]), 0) << "drawn: " << knobs[i]->getComponentID().toStdString();
    }
};

TEST_F (ProductEditorUnderLoad, AnEditorOpenedWhileAQueuedScriptJobHoldsTheLockEndsWithEveryKnobInItsLocalLook)
{
    // The job holds the lock for 300 ms. Knobs built before the first panel meet the busy lock
    // (a panel's first paint job then waits for it on the message thread).
    auto* script = interfaceScript();
    BusyScriptJob job (*plugin, script, 300);
    ASSERT_TRUE (job.held);

    auto e = openOnDesktop();
    ASSERT_NE (e, nullptr);
    ASSERT_EQ (visibleKnobs (*e->getScriptContentComponent()).size(), 10u);

    ASSERT_TRUE (job.finish (script->getScriptLock()));
    expectSettled (*e);
}

TEST_F (ProductEditorUnderLoad, AKnobFirstPaintedWhileTheEngineIsBusyPaintsAgainOnceItIsFree)
{
    // The local look is applied (the lock was free), but the first paint meets a busy engine:
    // there is no earlier picture to replay, so the knob draws the fallback and must paint again.
    std::unique_ptr<FrontendProcessorEditor> e (dynamic_cast<FrontendProcessorEditor*> (plugin->createEditor()));
    ASSERT_NE (e, nullptr);
    auto knobs = visibleKnobs (*e->getScriptContentComponent());
    ASSERT_EQ (knobs.size(), 10u);

    for (auto* k : knobs)
        ASSERT_NE (dynamic_cast<LocalLaf*> (&k->getLookAndFeel()), nullptr);

    auto* script = interfaceScript();
    BusyScriptJob job (*plugin, script, 300);
    ASSERT_TRUE (job.held);

    e->addToDesktop (0);
    e->setVisible (true);

    // The window's first paint comes while the job still runs (a panel's paint job then waits
    // for the lock on the message thread until the job ends).
    for (auto* k : knobs)
        ASSERT_TRUE (test::pumpUntil ([k] { return recordedActions (*k) >= 0; }, 5000)) << k->getComponentID().toStdString();

    ASSERT_TRUE (job.finish (script->getScriptLock()));
    expectSettled (*e);
}

TEST_F (ProductEditorUnderLoad, FourEditorsOpenedTogetherUnderAScriptJobAllEndInTheLocalLook)
{
    auto* script = interfaceScript();
    BusyScriptJob job (*plugin, script, 300);
    ASSERT_TRUE (job.held);

    std::vector<std::unique_ptr<FrontendProcessorEditor>> editors;

    for (int i = 0; i < 4; ++i)
    {
        editors.push_back (openOnDesktop());
        ASSERT_NE (editors.back(), nullptr);
    }

    ASSERT_TRUE (job.finish (script->getScriptLock()));

    for (auto& e : editors)
        expectSettled (*e);
}

// A -6 dBFS sine: the input peak readout reads "-6.0 dB", and the traces and meters paint.
TEST_F (ProductEditor, MetersReadTheClippersTelemetry)
{
    plugin->prepareToPlay (48000.0, 512);
    const float amplitude = juce::Decibels::decibelsToGain (-6.0f);

    // The last second of output, kept for sox (written by the audio thread, read after it ended).
    constexpr int keptBlocks = 94;
    juce::AudioBuffer<float> lastOutput (2, keptBlocks * 512);
    lastOutput.clear();
    std::atomic<int> numBlocks { 0 };

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double phase = 0.0;

        while (! stop.load())
        {
            for (int i = 0; i < 512; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 1000.0 / 48000.0)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, amplitude * (float) std::sin (phase));

            plugin->processBlock (buffer, midi);

            const int slot = numBlocks.fetch_add (1) % keptBlocks;

            for (int c = 0; c < 2; ++c)
                lastOutput.copyFrom (c, slot * 512, buffer, c, 0, 512);

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    auto* stages = dynamic_cast<ScriptPanel*> (content()->getComponentWithName ("pnlStages"));
    ASSERT_NE (stages, nullptr);
    const auto paintsBefore = stages->getNumPaintRoutineCalls();

    const bool read = test::pumpUntil ([&] { return evalInInterface ("lblInputPeak.get(\"text\")").toString() == "-6.0 dB"; }, 10000);
    const auto text = evalInInterface ("lblInputPeak.get(\"text\")").toString();
    const auto latency = evalInInterface ("lblLatency.get(\"text\")").toString();

    // Enough blocks for a steady output, then the output readout at the end of the run.
    test::pumpUntil ([&] { return numBlocks.load() > 2 * keptBlocks; }, 20000);
    test::pumpMessages (200);
    const auto outputText = evalInInterface ("lblOutputPeak.get(\"text\")").toString();
    const auto paintsAfter = stages->getNumPaintRoutineCalls();

    stop = true;
    audio.join();

    EXPECT_TRUE (read) << "input peak readout: " << text;
    EXPECT_EQ (latency, "Latency 130 samples");
    EXPECT_GT (paintsAfter, paintsBefore + 5) << "the stage display paints on the meter ticks";

    // The output readout agrees with sox's peak of the output.
    if (! test::isProgramAvailable ({ "sox", "--version" }))
        GTEST_SKIP() << "sox is not installed (scripts/setup.sh installs it)";

    auto wav = appData.getFolder().getChildFile ("output.wav");
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (wav), 48000.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (lastOutput, 0, lastOutput.getNumSamples());
    }

    juce::String stats;
    ASSERT_EQ (test::runProgram ({ "sox", wav.getFullPathName(), "-n", "stats" }, &stats), 0) << stats;
    juce::String peakLine;

    for (auto& line : juce::StringArray::fromLines (stats))
        if (line.startsWith ("Pk lev dB"))
            peakLine = line;

    ASSERT_TRUE (peakLine.isNotEmpty()) << stats;
    const auto soxPeak = peakLine.fromFirstOccurrenceOf ("dB", false, false).trim().getDoubleValue();
    ASSERT_TRUE (outputText.endsWith (" dB")) << outputText;
    EXPECT_NEAR (outputText.upToFirstOccurrenceOf (" ", false, false).getDoubleValue(), soxPeak, 0.1) << outputText << " / sox " << soxPeak;
}

//==============================================================================
struct ProductPresets : public ProductEditor
{
    juce::File presetFolder() const { return FrontendHandler::getUserPresetsFolder(); }

    /** The values the host sees of the 22 parameters. */
    std::vector<float> hostValues() const
    {
        std::vector<float> v;

        for (auto& p : product_test::productParameters())
            v.push_back (hostParameter (p.id)->getValue());

        return v;
    }

    static bool closeTo (const std::vector<float>& a, const std::vector<float>& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            if (std::abs (a[i] - b[i]) > 1.0e-5f)
                return false;

        return a.size() == b.size();
    }

    void setHostValues (float seed)
    {
        for (auto& p : product_test::productParameters())
        {
            const auto steps = p.isButton ? 1.0 : std::round ((p.max - p.min) / p.step);
            const auto step = std::fmod (std::round (seed * 7.0 + (double) hostIndexOf (p.id) * 3.0), steps + 1.0);
            hostParameter (p.id)->setValueNotifyingHost ((float) (step / steps));
        }

        test::pumpMessages (100);
    }
};

TEST_F (ProductPresets, SavedPresetsAreListedLoadedAndDeleted)
{
    setHostValues (1.0f);
    const auto first = hostValues();
    EXPECT_EQ (runInInterface ("lblPresetName.set(\"text\", \"First\"); savePreset();"), "");

    setHostValues (2.0f);
    const auto second = hostValues();
    ASSERT_NE (first, second);
    EXPECT_EQ (runInInterface ("lblPresetName.set(\"text\", \"Second\"); savePreset();"), "");

    ASSERT_TRUE (presetFolder().getChildFile ("First.json").existsAsFile());
    ASSERT_TRUE (presetFolder().getChildFile ("Second.json").existsAsFile());
    EXPECT_EQ (evalInInterface ("cmbPresets.get(\"items\")").toString(), "First\nSecond");

    if (test::isProgramAvailable ({ "python3", "--version" }))
    {
        for (auto* name : { "First.json", "Second.json" })
            EXPECT_EQ (test::runProgram ({ "python3", "-m", "json.tool", presetFolder().getChildFile (name).getFullPathName() }), 0) << name;
    }

    // Choosing "First" in the list loads it: the host sees all 22 values again.
    EXPECT_EQ (runInInterface ("cmbPresets.setValue(1); cmbPresets.changed();"), "");
    ASSERT_TRUE (test::pumpUntil ([&] { return closeTo (hostValues(), first); }, 5000));

    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_NEAR (hostValues()[i], first[i], 1.0e-5f) << product_test::productParameters()[i].id;

    // Delete removes the chosen file only.
    EXPECT_EQ (runInInterface ("cmbPresets.setValue(2); deleteSelectedPreset();"), "");
    EXPECT_FALSE (presetFolder().getChildFile ("Second.json").existsAsFile());
    EXPECT_TRUE (presetFolder().getChildFile ("First.json").existsAsFile());
    EXPECT_EQ (evalInInterface ("cmbPresets.get(\"items\")").toString(), "First");
}

TEST_F (ProductPresets, BadPresetFilesLoadOnlyTheirValidControlsAndStayUntouched)
{
    presetFolder().createDirectory();
    setHostValues (3.0f);
    const auto before = hostValues();

    juce::String nested = juce::String::repeatedString ("[", 5000);
    juce::String big = "{\"controls\": {}, \"pad\": \"" + juce::String::repeatedString ("x", 1100000) + "\"}";

    struct Case { const char* name; juce::String text; int loaded; };
    const Case cases[] = {
        { "notjson", "this is not JSON", 0 },
        { "truncated", "{\"controls\": {\"knbDrive\": 3", 0 },
        { "toobig", big, 0 },
        { "nested", nested, 0 },
        { "notanobject", "[1, 2, 3]", 0 },
        { "nan", "{\"controls\": {\"knbDrive\": NaN}}", 0 },
        { "wrongtypes", "{\"controls\": {\"knbDrive\": \"loud\", \"knbMix\": [1], \"knbOutput\": 3}}", 1 },
        { "outofrange", "{\"controls\": {\"knbDrive\": 100, \"knbInput\": -1e300, \"btnDelta\": 7}}", 3 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto file = presetFolder().getChildFile (juce::String (c.name) + ".json");
        ASSERT_TRUE (file.replaceWithText (c.text));
        const auto bytes = file.loadFileAsString();

        const auto loaded = (int) evalInInterface ("loadPreset(FileSystem.getFolder(FileSystem.UserPresets).getChildFile(\"" + juce::String (c.name) + ".json\"))");
        EXPECT_EQ (loaded, c.loaded);
        EXPECT_EQ (file.loadFileAsString(), bytes) << "a preset file is never changed by loading";
        EXPECT_TRUE (evalInInterface ("lblPresetStatus.get(\"text\")").toString().isNotEmpty()) << "the interface says why";
    }

    test::pumpMessages (100);
    const auto after = hostValues();
    const auto& params = product_test::productParameters();

    for (size_t i = 0; i < params.size(); ++i)
    {
        const juce::String id (params[i].id);

        if (id == "knbDrive")
            EXPECT_NEAR (after[i], 1.0f, 1.0e-5f) << "100 dB of drive is clamped to 12";
        else if (id == "knbInput")
            EXPECT_NEAR (after[i], 0.0f, 1.0e-5f);
        else if (id == "btnDelta")
            EXPECT_NEAR (after[i], 1.0f, 1.0e-5f);
        else if (id == "knbOutput")
            EXPECT_NEAR (after[i], params[i].normalised (3.0), 1.0e-5f);
        else
            EXPECT_NEAR (after[i], before[i], 1.0e-5f) << id << " keeps its value";
    }

    // Names that are not one file name are refused and write nothing.
    for (auto* name : { "a/b", "..", "x\\y", "   " })
    {
        SCOPED_TRACE (name);
        const auto numFiles = presetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories);
        EXPECT_EQ (runInInterface ("lblPresetName.set(\"text\", " + juce::JSON::toString (juce::var (name)) + "); var __saved = savePreset();"), "");
        EXPECT_FALSE ((bool) evalInInterface ("__saved"));
        EXPECT_EQ (presetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), numFiles);
        EXPECT_TRUE (evalInInterface ("lblPresetStatus.get(\"text\")").toString().startsWith ("Not saved"));
    }
}

TEST_F (ProductPresets, TheListIsSortedByNameWithNumbersInTheirOrder)
{
    for (auto* name : { "Preset 10", "beta", "Preset 2", "Alpha" })
        EXPECT_EQ (runInInterface (juce::String ("lblPresetName.set(\"text\", \"") + name + "\"); savePreset();"), "") << name;

    EXPECT_EQ (evalInInterface ("cmbPresets.get(\"items\")").toString(), "Alpha\nbeta\nPreset 2\nPreset 10");

    // The entry chosen is the file loaded: the third entry is "Preset 2".
    EXPECT_EQ (runInInterface ("cmbPresets.setValue(3); cmbPresets.changed();"), "");
    EXPECT_TRUE (test::pumpUntil ([&] { return evalInInterface ("lblPresetName.get(\"text\")").toString() == "Preset 2"; }, 5000))
        << evalInInterface ("lblPresetName.get(\"text\")").toString();
}

TEST_F (ProductPresets, ThePresetsBoxIsDrawnOnScreenInTheProductsLook)
{
    for (auto* name : { "Alpha", "A preset whose name is far longer than the box" })
        ASSERT_EQ (runInInterface (juce::String ("lblPresetName.set(\"text\", \"") + name + "\"); savePreset();"), "") << name;

    auto* e = editor();
    ASSERT_NE (e, nullptr);
    auto* box = dynamic_cast<juce::ComboBox*> (e->getScriptContentComponent()->getWidgetFor ("cmbPresets"));
    ASSERT_NE (box, nullptr);
    EXPECT_NE (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::LafBase*> (&box->getLookAndFeel()), nullptr);

    e->addToDesktop (0);
    e->setVisible (true);

    // The interface's colours (Theme in the script).
    const juce::Colour section (0xFF1D2027), sectionLine (0xFF2C313B), accent (0xFFFF7A2F), text (0xFFE8EAEE);
    const auto area = box->getScreenBounds();
    const int w = area.getWidth(), h = area.getHeight();
    juce::Image shot;

    auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) < 24 && std::abs (a.getGreen() - b.getGreen()) < 24 && std::abs (a.getBlue() - b.getBlue()) < 24;
    };

    int arrowPixels = 0, textPixels = 0, textRowsBelowTheLine = 0;

    // The presets reach the box on its next update; then the arrow turns to the accent. The
    // tests beside this one share the display: a window of theirs may come up over the box, so
    // each miss raises the editor's window (Xvfb has no window manager to do it) and the wait
    // ends only on a picture in which the box's own fill and edges are seen too.
    auto boxFillAndEdgesSeen = [&]
    {
        if (shot.getPixelAt (3, h / 2) != section)
            return false;

        for (auto p : { juce::Point<int> (w / 2, 0), juce::Point<int> (w / 2, h - 1), juce::Point<int> (0, h / 2), juce::Point<int> (w - 1, h / 2) })
            if (! near (shot.getPixelAt (p.x, p.y), sectionLine) && ! near (shot.getPixelAt (p.x, p.y), accent))
                return false;

        return true;
    };

    const auto measured = test::screenShowsWithin (*e, area, [&] (const juce::Image& picture)
    {
        e->repaint();
        shot = picture;

        if (shot.getWidth() != w)
            return false;

        arrowPixels = textPixels = textRowsBelowTheLine = 0;

        for (int y = 2; y < h - 2; ++y)
        {
            for (int x = w - 22; x < w - 6; ++x)
                arrowPixels += near (shot.getPixelAt (x, y), accent) ? 1 : 0;

            int inRow = 0;

            for (int x = 10; x < w - 32; ++x)
                inRow += near (shot.getPixelAt (x, y), text) ? 1 : 0;

            textPixels += inRow;
            textRowsBelowTheLine += (inRow > 0 && (y < 4 || y > h - 5)) ? 1 : 0;
        }

        return arrowPixels > 10 && textPixels > 30 && boxFillAndEdgesSeen();
    }, 20000);

    if (auto dump = juce::SystemStats::getEnvironmentVariable ("QUOR_SCREENSHOT_DIR", {}); dump.isNotEmpty())
    {
        auto png = juce::File (dump).getChildFile ("product_presets_box.png");
        png.deleteFile();
        juce::FileOutputStream out (png);
        juce::PNGImageFormat().writeImageToStream (test::grabScreen (e->getScreenBounds()), out);
    }

    ASSERT_TRUE (shot.isValid());
    EXPECT_TRUE (measured) << "arrow " << arrowPixels << ", text " << textPixels;

    // A flat section filled to its rounded edge with a line around it: the line is the
    // section line, or the accent while the pointer is over the box.
    EXPECT_EQ (shot.getPixelAt (3, h / 2), section);

    for (auto p : { juce::Point<int> (w / 2, 0), juce::Point<int> (w / 2, h - 1), juce::Point<int> (0, h / 2), juce::Point<int> (w - 1, h / 2) })
        EXPECT_TRUE (near (shot.getPixelAt (p.x, p.y), sectionLine) || near (shot.getPixelAt (p.x, p.y), accent))
            << p.toString() << " " << shot.getPixelAt (p.x, p.y).toDisplayString (true);

    EXPECT_GT (arrowPixels, 10) << "the arrow in the accent: the list has presets to choose";
    EXPECT_GT (textPixels, 30) << "the chosen name in the text colour";
    EXPECT_EQ (textRowsBelowTheLine, 0) << "a long name stays on its one line";
    EXPECT_FALSE (std::any_of (box->getChildren().begin(), box->getChildren().end(), [] (juce::Component* c)
    {
        return dynamic_cast<juce::Label*> (c) != nullptr && c->isVisible();
    })) << "the script draws the text; no label over it";

    e->removeFromDesktop();
}

TEST_F (ProductEditor, ReadingsThatRoundToZeroShowNoSignAndThePresetsBoxWearsTheProductsColours)
{
    struct Case { const char* expression; const char* text; };
    const Case cases[] = {
        { "formatReading(-0.02, 1)", "0.0" },
        { "formatReading(-0.049, 1)", "0.0" },
        { "formatReading(-0.06, 1)", "-0.1" },
        { "formatReading(0.02, 1)", "0.0" },
        { "formatReading(-0.4, 0)", "0" },
        { "formatReading(-2.5, 1)", "-2.5" },
        { "formatDecibels(-0.01)", "0.0 dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (evalInInterface (c.expression).toString(), c.text) << c.expression;

    // The list box takes the colours and the type of the product's sections.
    for (auto* check : { "cmbPresets.get(\"bgColour\") == Theme.section", "cmbPresets.get(\"textColour\") == Theme.text",
                         "cmbPresets.get(\"itemColour\") == Theme.track", "cmbPresets.get(\"fontName\") == FONT_TEXT" })
        EXPECT_TRUE ((bool) evalInInterface (check)) << check;
}

} // namespace product_editor_tests
