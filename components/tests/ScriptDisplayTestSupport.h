#pragma once

// The shared fixture of the script display tests: a script processor compiled with an onInit
// text and its interface shown on a content component, and mouse events to drive widgets.

#include "WidgetTestSupport.h"
#include "components/panels/ScriptContentComponent.h"
#include "components/script_display/ScriptCreatedComponentWrappers.h"
#include "scripting/tests/ImagePoolTestSupport.h"
#include "scripting/tests/ScriptProcessorTestSupport.h"

namespace quor
{
namespace script_display_tests
{

using script_processor_test::AudioHarness;
using script_processor_test::InterfaceProcessor;
using script_processor_test::compileAndWait;
using script_processor_test::makeScript;
using script_processor_test::runOnScriptThreadOf;
using Wrapper = ScriptCreatedComponentWrapper;
namespace W = ScriptCreatedComponentWrappers;

/** A script processor compiled with the given onInit and its interface on a content component. */
struct Display
{
    /** prepare runs before the compile (to give the controller an image pool, say). */
    explicit Display (const juce::String& onInit, bool withAudio = false, const std::function<void (Display&)>& prepare = {})
    {
        if (withAudio)
            audio = std::make_unique<AudioHarness> (mc);

        if (prepare)
            prepare (*this);

        p = std::make_unique<InterfaceProcessor> (&mc);
        EXPECT_TRUE (p->parseSnippetsFromString (makeScript (onInit))) << p->getLastParseError();
        const auto r = compileAndWait (*p);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        cc = std::make_unique<ScriptContentComponent> (p.get());
        cc->setSize (600, 400);
    }

    ~Display()
    {
        cc.reset();

        if (audio != nullptr)
            audio->stop();

        p.reset();
        images.reset();
    }

    ScriptComponent* component (const char* name) const { return p->getScriptingContent()->getComponentWithName (name); }
    int indexOf (const char* name) const { return p->getScriptingContent()->getComponentIndex (name); }
    juce::Component* widget (const char* name) const { return cc->getWidgetFor (name); }
    Wrapper* wrapper (const char* name) const { return cc->getWrapper (indexOf (name)); }

    template <class T>
    T* widgetAs (const char* name) const { return dynamic_cast<T*> (widget (name)); }

    /** Runs the code on the script thread and waits until the condition holds. */
    bool runAndWait (const juce::String& code, const std::function<bool()>& condition)
    {
        runOnScriptThreadOf (*p, mc, code);
        return test::pumpUntil (condition, 5000);
    }

    MainController mc;
    std::unique_ptr<test::ImagePoolProject> images;
    std::unique_ptr<AudioHarness> audio;
    std::unique_ptr<InterfaceProcessor> p;
    std::unique_ptr<ScriptContentComponent> cc;
};

inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos, int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downPos, now,
                             clicks, dragged);
}

/** Presses in the middle of the widget, moves right by each step in turn, releases. */
inline void dragRight (juce::Component& c, const std::vector<float>& offsets)
{
    const auto start = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (mouseEvent (c, start, start));

    for (auto dx : offsets)
        c.mouseDrag (mouseEvent (c, start.translated (dx, 0.0f), start, 1, true));

    const auto end = start.translated (offsets.empty() ? 0.0f : offsets.back(), 0.0f);
    c.mouseUp (mouseEvent (c, end, start, 1, ! offsets.empty()));
}

struct MouseRecorder : public MouseListenerRegistration::Listener
{
    void mouseCallbackReceived (const juce::var& c, const juce::var& e) override { calls.add ({ c, e }); }
    juce::Array<std::pair<juce::var, juce::var>> calls;
};

inline juce::MouseEvent eventWithMods (juce::Component& c, juce::Point<float> pos, juce::Point<float> down, juce::ModifierKeys mods, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, down, now, 1, dragged);
}

} // namespace script_display_tests
} // namespace quor
