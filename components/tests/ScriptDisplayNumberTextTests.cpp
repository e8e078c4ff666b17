// Script component properties that the display reads as numbers, given as a text: JUCE's
// number reader sums an exponent's digits in an int without a check, so a text such as
// "1e4294967306" must show as the text "0" does, whichever widget reads it.

#include "ScriptDisplayTestSupport.h"
#include "components/widgets/BorderPanel.h"
#include "components/widgets/MultilineLabel.h"
#include "components/widgets/QuSlider.h"
#include "components/widgets/QuToggleButton.h"

#include <functional>

namespace quor
{
namespace script_display_number_text_tests
{
using script_display_tests::Display;
using script_display_tests::Wrapper;

namespace
{
// The exponent is 2^32 + 10 (4294967296 + 10), so a 32-bit sum that wraps around ends at 10 and
// the text would read as 1e10, a plausible finite number rather than an obvious failure.
const char* const overflowingText = "1e4294967306";

// Joins the slider's state into one string, so a single comparison also catches side effects: a
// changed limit can move the value, and a changed centre shows up only in the skew factor.
juce::String describeSlider (const juce::Slider& s)
{
    return juce::String (s.getMinimum()) + " " + juce::String (s.getMaximum()) + " " + juce::String (s.getInterval())
           + " skew " + juce::String (s.getSkewFactor()) + " default " + juce::String (s.getDoubleClickReturnValue())
           + " sensitivity " + juce::String (s.getMouseDragSensitivity()) + " value " + juce::String (s.getValue())
           + (s.isEnabled() ? " enabled" : " disabled");
}

struct Case
{
    const char* label;
    // Write $ without quotes, because shownWithText adds them; each $ in the script is replaced.
    const char* onInit; // $ stands for the text
    std::function<juce::String (Display&)> shown;
};

// Builds a new Display for every call, so nothing set by one text can carry over to the other. The
// quotes make the property arrive as a script string, not a number literal: $ with the text 0
// becomes "0". The result is a string of its own and outlives the Display.
juce::String shownWithText (const Case& c, const char* text)
{
    Display d (juce::String (c.onInit).replace ("$", juce::String ("\"") + text + "\""));
    return c.shown (d);
}
} // namespace

TEST (ScriptDisplayNumberText, WidgetsShowAnOverflowingExponentAsTheTextZero)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    const auto knob = [] (Display& d) { return describeSlider (*d.widgetAs<QuSlider> ("K")); };
    const auto knobBounds = [] (Display& d) { return d.widget ("K")->getBounds().toString(); };
    const auto panel = [] (Display& d)
    {
        auto* p = d.widgetAs<BorderPanel> ("P");
        return juce::String (p->borderSize) + " " + juce::String (p->borderRadius);
    };

    // The ranges are set before the property under test and leave room for zero. With max, min is
    // -10 first, so a max of 0 still gives a range of -10 to 0; the centre and default rows use
    // -10 to 10, which puts 0 strictly inside.
    const Case cases[] = {
        { "knob min", "const var K = Content.addKnob(\"K\", 0, 0); K.set(\"max\", 10); K.set(\"min\", $);", knob },
        { "knob max", "const var K = Content.addKnob(\"K\", 0, 0); K.set(\"min\", -10); K.set(\"max\", $);", knob },
        { "knob step", "const var K = Content.addKnob(\"K\", 0, 0); K.set(\"min\", 0); K.set(\"max\", 10); K.set(\"stepSize\", $);", knob },
        { "knob centre", "const var K = Content.addKnob(\"K\", 0, 0); K.set(\"min\", -10); K.set(\"max\", 10); K.set(\"middlePosition\", $);", knob },
        { "knob default", "const var K = Content.addKnob(\"K\", 0, 0); K.set(\"min\", -10); K.set(\"max\", 10); K.set(\"defaultValue\", $);", knob },
        { "knob sensitivity", "const var K = Content.addKnob(\"K\", 0, 0); K.set(\"mouseSensitivity\", $);", knob },
        { "knob x", "const var K = Content.addKnob(\"K\", 0, 0); K.set(\"x\", $);", knobBounds },
        { "knob width", "const var K = Content.addKnob(\"K\", 0, 0); K.set(\"width\", $);", knobBounds },
        { "button radio group", "const var B = Content.addButton(\"B\", 0, 0); B.set(\"radioGroup\", $);",
          [] (Display& d) { return juce::String (d.widgetAs<QuToggleButton> ("B")->getRadioGroupId()); } },
        { "label font size", "const var L = Content.addLabel(\"L\", 0, 0); L.set(\"fontSize\", $);",
          [] (Display& d) { return juce::String (d.widgetAs<juce::Label> ("L")->getFont().getHeight()); } },
        { "panel border size", "const var P = Content.addPanel(\"P\", 0, 0); P.set(\"borderSize\", $);", panel },
        { "panel border radius", "const var P = Content.addPanel(\"P\", 0, 0); P.set(\"borderRadius\", $);", panel },
    };

    // The expected side comes from running the same script with "0", so no widget defaults are
    // written down here. A mismatch does not stop the loop, and the label tells which row failed.
    for (const auto& c : cases)
        EXPECT_EQ (shownWithText (c, overflowingText), shownWithText (c, "0")) << c.label;
}

TEST (ScriptDisplayNumberText, ValuePopupPropertiesReadAnOverflowingExponentAsTheTextZero)
{
    // Sets just one property per call and prints all four fields, so the other three must also
    // match between the two texts. No Display is built, as the properties are read straight from
    // the object.
    const auto popup = [] (const char* name, const char* text)
    {
        juce::DynamicObject::Ptr data (new juce::DynamicObject());
        data->setProperty (name, text);
        const Wrapper::ValuePopup::Properties p (data.get());
        return juce::String (p.fontSize) + " " + juce::String (p.borderSize) + " " + juce::String (p.borderRadius) + " "
               + juce::String (p.margin);
    };

    for (const auto* name : { "fontSize", "borderSize", "borderRadius", "margin" })
        EXPECT_EQ (popup (name, overflowingText), popup (name, "0")) << name;
}

} // namespace script_display_number_text_tests
} // namespace quor
