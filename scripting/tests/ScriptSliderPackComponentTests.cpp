// The script slider pack component: its own pack, the properties it hands to the bound
// pack, the value and the control callback of slider edits, and the bulk setters.

#include "MidiScriptTestSupport.h"
#include "quor_test/MessagePump.h"
#include "scripting/content/ScriptSliderPack.h"
#include "scripting/content/ScriptingApiContent.h"
#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/VariantBuffer.h"

namespace quor::script_slider_pack_tests
{
using F = midi_script_test::MidiScriptFixture;

ScriptSliderPack* packOf (JavascriptMidiProcessor& p, const juce::String& name)
{
    return dynamic_cast<ScriptSliderPack*> (p.getScriptingContent()->getComponentWithName (name));
}

std::vector<float> valuesOf (SliderPackData& d)
{
    std::vector<float> v;

    for (int i = 0; i < d.getNumSliders(); ++i)
        v.push_back (d.getValue (i));

    return v;
}

TEST (ScriptSliderPack, ItsOwnPackPropertiesAndBulkSetters)
{
    F f (midi_script_test::makeActionScript ("const var P = Content.addSliderPack(\"P\", 0, 0);\n"
                                             "Out.count = P.getNumSliders();"));
    auto* p = packOf (*f.script, "P");
    ASSERT_NE (p, nullptr);
    auto* d = p->getSliderPackData();
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d, p->getOwnData());

    // 16 sliders at the default value, range 0..1, step 0.01.
    EXPECT_EQ ((int) f.outValue ("count"), 16);
    EXPECT_EQ (d->getValue (15), 1.0f);
    EXPECT_EQ (d->getRange(), juce::Range<double> (0.0, 1.0));
    EXPECT_DOUBLE_EQ (d->getStepSize(), 0.01);
    EXPECT_EQ (p->getPropertyOptions ("stepSize"), juce::StringArray ({ "0.01", "0.1", "1.0" }));

    // sliderAmount 4 then 8: the first four stay, sliders 4..7 take the default.
    p->handlePropertyChange ("sliderAmount", 4, juce::dontSendNotification);
    for (int i = 0; i < 4; ++i)
        d->setValue (i, 0.1f * (float) (i + 1), juce::dontSendNotification);
    p->handlePropertyChange ("defaultValue", 0.5, juce::dontSendNotification);
    p->handlePropertyChange ("sliderAmount", 8, juce::dontSendNotification);
    EXPECT_EQ (valuesOf (*d), (std::vector<float> { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.5f, 0.5f, 0.5f }));

    // min above max pushes the end along; parameterId is never stored.
    p->handlePropertyChange ("min", 2.0, juce::dontSendNotification);
    EXPECT_EQ (d->getRange(), juce::Range<double> (2.0, 2.0));
    p->handlePropertyChange ("max", 5.0, juce::dontSendNotification);
    EXPECT_EQ (d->getRange(), juce::Range<double> (2.0, 5.0));
    p->handlePropertyChange ("parameterId", "Gain", juce::dontSendNotification);
    EXPECT_FALSE (p->getPropertyValueTree().hasProperty ("parameterId"));

    // setAllValues: an array changes its length only, a number every slider.
    p->setAllValues (juce::var (juce::Array<juce::var> { 0.7, 0.8 }));
    EXPECT_EQ (valuesOf (*d), (std::vector<float> { 0.7f, 0.8f, 0.3f, 0.4f, 0.5f, 0.5f, 0.5f, 0.5f }));
    p->setAllValues (0.25);
    EXPECT_EQ (valuesOf (*d), std::vector<float> (8, 0.25f));

    // setSliderAtIndex stores without a callback; getSliderValueAt reads it back.
    p->setSliderAtIndex (3, 0.7);
    EXPECT_DOUBLE_EQ (p->getSliderValueAt (3), (double) 0.7f);
    EXPECT_EQ ((int) p->getStoredValue(), 3);

    // setValue with an array: that many sliders; getValue then gives the pack's buffer.
    p->setValue (juce::var (juce::Array<juce::var> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ (d->getNumSliders(), 5);
    auto* buffer = VariantBuffer::fromVar (p->getValue());
    ASSERT_NE (buffer, nullptr);
    EXPECT_EQ (buffer->size, 5);

    // The width array is stored whatever its length.
    p->setWidthArray (juce::var (juce::Array<juce::var> { 0, 1 }));
    EXPECT_EQ (p->getWidthArray().size(), 2);

    // Without bound data (a slot the module cannot have) everything is empty.
    p->registerAtParent (0);
    p->handlePropertyChange ("SliderPackIndex", 1000, juce::dontSendNotification);
    EXPECT_EQ (p->getNumSliders(), 0);
    EXPECT_TRUE (p->getValue().isVoid());
    EXPECT_EQ (p->getSliderValueAt (0), 0.0);
}

TEST (ScriptSliderPack, SliderEditsRunTheControlCallbackWithTheIndexAndSetAllValuesOnlyWhenAsked)
{
    F f (midi_script_test::makeActionScript ("const var P = Content.addSliderPack(\"P\", 0, 0);\n"
                                             "Out.calls = 0;\n"
                                             "inline function onPack(c, v) { Out.calls = Out.calls + 1; Out.last = v; }\n"
                                             "P.setControlCallback(onPack);"));
    auto* p = packOf (*f.script, "P");
    ASSERT_NE (p, nullptr);
    auto* d = p->getSliderPackData();

    auto calls = [&] { return (int) f.outValue ("calls"); };
    auto last = [&] { return (int) f.outValue ("last"); };

    // An edit of the pack (as the widget makes one) reaches the callback with its index.
    d->setValue (5, 0.3f, juce::sendNotificationSync);
    ASSERT_TRUE (test::pumpUntil ([&] { return calls() == 1; }, 2000));
    EXPECT_EQ (last(), 5);

    // setAllValues without the switch: no callback (the next edit is the next one heard).
    p->setAllValues (0.5);
    d->setValue (2, 0.3f, juce::sendNotificationSync);
    ASSERT_TRUE (test::pumpUntil ([&] { return calls() == 2; }, 2000));
    EXPECT_EQ (last(), 2);

    // With it: once, with -1.
    p->setAllValueChangeCausesCallback (true);
    p->setAllValues (0.6);
    ASSERT_TRUE (test::pumpUntil ([&] { return calls() == 3; }, 2000));
    EXPECT_EQ (last(), -1);
}

} // namespace quor::script_slider_pack_tests
