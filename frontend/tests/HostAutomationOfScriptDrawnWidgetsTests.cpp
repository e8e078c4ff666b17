// Host automation reaches widgets that an interface script's look-and-feel draws, while the
// script engine is busy. The host's change (a host thread's setValue on the control's
// parameter) arrives while another thread holds the script lock, as a control callback or the
// script's timer does: the widget's update runs and its repaint meets the busy engine, which
// replays the widget's previous picture. Once the engine is free the widget must be drawn by
// the script again, with the host's value; nothing else would repaint it.

#include "components/tests/ScriptDisplayTestSupport.h"
#include "quor_test/StubAudioProcessor.h"
#include "scripting/display/ScriptedControlAudioParameter.h"

#include <functional>
#include <thread>

namespace quor
{
namespace script_display_tests
{
namespace
{

// Every draw function of a control that can be a host parameter, each reporting what it
// shows (the value, the toggle state, the combo box text) as a hit under its own name.
const char* widgetsDrawnByTheScript = R"(
const var laf = Content.createLocalLookAndFeel();
laf.registerFunction("drawRotarySlider", function(g, obj) { Test.hit("drawRotarySlider", obj.value); g.fillAll(0xFF202020); });
laf.registerFunction("drawLinearSlider", function(g, obj) { Test.hit("drawLinearSlider", obj.value); g.fillAll(0xFF303030); });
laf.registerFunction("drawToggleButton", function(g, obj) { Test.hit("drawToggleButton", obj.value); g.fillAll(0xFF404040); });
laf.registerFunction("drawComboBox", function(g, obj) { Test.hit("drawComboBox", obj.text); g.fillAll(0xFF505050); });

const var Knob = Content.addKnob("Knob", 10, 40);
Knob.set("max", 10); Knob.set("stepSize", 1);
const var Fader = Content.addKnob("Fader", 200, 40);
Fader.set("style", "Horizontal"); Fader.set("max", 10); Fader.set("stepSize", 1);
const var Button = Content.addButton("Button", 10, 200);
const var Box = Content.addComboBox("Box", 200, 200);
Box.set("items", "A\nB\nC");
Box.setValue(1);

for (c in [Knob, Fader, Button, Box])
{
    c.set("isPluginParameter", true);
    c.setLocalLookAndFeel(laf);
}
)";

struct Case
{
    const char* control;
    const char* drawFunction;
    float hostValue;                                  // normalised, as the host sends it
    juce::var drawn;                                  // what the function must be given then
    std::function<bool (juce::Component&)> showsIt;   // the widget holds the host's value
};

std::vector<Case> cases()
{
    return {
        { "Knob", "drawRotarySlider", 0.7f, 7.0, [] (juce::Component& w) { return dynamic_cast<juce::Slider&> (w).getValue() == 7.0; } },
        { "Fader", "drawLinearSlider", 0.4f, 4.0, [] (juce::Component& w) { return dynamic_cast<juce::Slider&> (w).getValue() == 4.0; } },
        { "Button", "drawToggleButton", 1.0f, true, [] (juce::Component& w) { return dynamic_cast<juce::Button&> (w).getToggleState(); } },
        { "Box", "drawComboBox", 1.0f, "C", [] (juce::Component& w) { return dynamic_cast<juce::ComboBox&> (w).getText() == "C"; } },
    };
}

ScriptedControlAudioParameter* parameterOf (juce::AudioProcessor& plugin, const char* control)
{
    return ScriptedControlAudioParameter::findFor (&plugin, juce::Identifier (control));
}

} // namespace

TEST (HostAutomationOfScriptDrawnWidgets, AChangeThatMeetsABusyEngineIsDrawnOnceTheEngineIsFree)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d (widgetsDrawnByTheScript);
    test::StubAudioProcessor plugin;
    ASSERT_TRUE (addParametersForContent (plugin, *d.p).isEmpty());

    // On screen, away from the pointer (the middle of the screen), so only value changes repaint.
    d.cc->setTopLeftPosition (0, 0);
    d.cc->addToDesktop (0);
    d.cc->setVisible (true);
    auto* peer = d.cc->getPeer();
    ASSERT_NE (peer, nullptr);

    for (const auto& c : cases())
        ASSERT_TRUE (test::pumpUntil ([&] { return ! d.p->hitsNamed (c.drawFunction).isEmpty(); }, 10000))
            << c.drawFunction << ": the first picture";

    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.control);
        auto* parameter = parameterOf (plugin, c.control);
        auto* widget = d.widget (c.control);
        ASSERT_NE (parameter, nullptr);
        ASSERT_NE (widget, nullptr);

        test::HeldElsewhere scriptThread ([&] (auto& waitForRelease)
        {
            const juce::ScopedLock sl (d.p->getScriptLock());
            waitForRelease();
        });

        const auto drawsBefore = d.p->hitsNamed (c.drawFunction).size();
        std::thread host ([&] { parameter->setValue (c.hostValue); });
        host.join();

        // The display's update runs while the engine is busy, and so does the repaint it asks for.
        ASSERT_TRUE (test::pumpUntil ([&] { return c.showsIt (*widget); }, 10000)) << "the widget's update ran";
        peer->performAnyPendingRepaintsNow();
        EXPECT_EQ (d.p->hitsNamed (c.drawFunction).size(), drawsBefore) << "the busy engine replayed the old picture";

        scriptThread.release();

        EXPECT_TRUE (test::pumpUntil ([&]
        {
            const auto hits = d.p->hitsNamed (c.drawFunction);
            return hits.size() > drawsBefore && hits.getLast().value == c.drawn;
        }, 10000)) << c.drawFunction << " draws the host's value once the engine is free";
    }

    d.cc->removeFromDesktop();
}

} // namespace script_display_tests
} // namespace quor
