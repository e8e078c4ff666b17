// What a script reads of the real mouse (xdotool): the ID and tooltip of the widget under the
// pointer, from the message thread at once and from the scripting thread after a reading.

#include "core/main_controller/MainController.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "scripting_base/engine/ScriptParser.h"
#include "scripting/tests/ScriptProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using test::xdotool;
using test::xdotoolWhilePumping;

/** A widget as the interface builds them: its ID is the script component's name. */
struct TipWidget : public juce::Component,
                   public juce::SettableTooltipClient
{
    TipWidget (const juce::String& id, const juce::String& tip, juce::Colour c) : colour (c)
    {
        setComponentID (id);
        setTooltip (tip);
    }

    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour;
};

/** A widget without a tooltip. */
struct PlainWidget : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};

TEST (ContentUnderMouse, TheWidgetUnderThePointerAndItsTooltipReachTheScript)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    MainController mc;
    script_processor_test::AudioHarness audio (mc);
    script_processor_test::InterfaceProcessor p (&mc);
    ASSERT_TRUE (p.parseSnippetsFromString (script_processor_test::makeScript ("Content.makeFrontInterface(600, 400);")));
    ASSERT_TRUE (script_processor_test::compileAndWait (p).r.wasOk());

    juce::Component window;
    TipWidget knob ("Drive", "Drive amount", juce::Colours::orange);
    PlainWidget plain;
    plain.setComponentID ("Background");
    window.addAndMakeVisible (knob);
    window.addAndMakeVisible (plain);
    knob.setBounds (20, 20, 120, 80);
    plain.setBounds (200, 20, 120, 80);
    window.setBounds (60, 60, 400, 200);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 30000));

    auto* engine = p.getScriptEngine();
    const auto readOnMessageThread = [&]
    {
        EXPECT_TRUE (engine->execute ("var under = Content.getComponentUnderMouse(); var tip = Content.getCurrentTooltip();").wasOk());
        return engine->getRootObject()->getProperty ("under").toString() + "|" + engine->getRootObject()->getProperty ("tip").toString();
    };

    const auto moveOnto = [&] (juce::Component& c)
    {
        const auto centre = c.getScreenBounds().getCentre();
        return xdotoolWhilePumping ({ "mousemove", "--sync", juce::String (centre.x + 5), juce::String (centre.y + 5) })
               && xdotoolWhilePumping ({ "mousemove", "--sync", juce::String (centre.x), juce::String (centre.y) })
               && test::pumpUntil ([&] { return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == &c; }, 10000);
    };

    // Over the knob: its name and its tooltip.
    ASSERT_TRUE (moveOnto (knob));
    EXPECT_EQ (readOnMessageThread(), "Drive|Drive amount");

    // Over a widget without a tooltip: its ID, no tooltip.
    ASSERT_TRUE (moveOnto (plain));
    EXPECT_EQ (readOnMessageThread(), "Background|");

    // From the scripting thread: the reading the message thread made after the request.
    ASSERT_TRUE (moveOnto (knob));
    juce::String fromScriptThread;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        std::atomic<bool> done { false };
        mc.getJavascriptThreadPool().addJob (JavascriptThreadPool::Task::HighPriorityCallback, &p, [&] (JavascriptProcessor* jp)
        {
            auto r = jp->getScriptEngine()->execute ("var laterUnder = Content.getComponentUnderMouse();", false);
            fromScriptThread = jp->getScriptEngine()->getRootObject()->getProperty ("laterUnder").toString();
            done = true;
            return r;
        });
        return test::pumpUntil ([&] { return done.load(); }, 10000) && fromScriptThread == "Drive";
    }, 10000)) << fromScriptThread;

    // Off the window: nothing of this program is under the pointer.
    const auto outside = window.getScreenBounds().getBottomRight() + juce::Point<int> (80, 80);
    ASSERT_TRUE (xdotoolWhilePumping ({ "mousemove", "--sync", juce::String (outside.x), juce::String (outside.y) }));
    ASSERT_TRUE (test::pumpUntil ([] { return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == nullptr; }, 10000));
    EXPECT_EQ (readOnMessageThread(), "|");

    window.removeFromDesktop();
    p.cleanupEngine();
}

} // namespace
} // namespace quor
