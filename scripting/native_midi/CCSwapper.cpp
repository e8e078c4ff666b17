#include "scripting/native_midi/CCSwapper.h"

#include "scripting/content/ScriptSlider.h"
#include "scripting/content/ScriptingApiContent.h"

namespace quor
{

CCSwapper::CCSwapper (MainController* mc, const juce::String& id, Processor* ownerSynth)
    : HardcodedScriptProcessor (mc, id, ownerSynth)
{
}

void CCSwapper::onInit()
{
    auto* first = addKnob ("FirstCC", 0, 0);
    auto* second = addKnob ("SecondCC", 140, 0);

    for (auto* knob : { first, second })
        if (knob != nullptr)
            knob->setRange (0.0, 127.0, 1.0);

    firstKnob = first;
    secondKnob = second;
    content->setHeight (50);
    content->setName ("CC Swapper");
}

void CCSwapper::onController()
{
    const int number = Message->getControllerNumber();
    const int first = firstCC.load();
    const int second = secondCC.load();

    if (number == first)
        Message->setControllerNumber (second);
    else if (number == second)
        Message->setControllerNumber (first);
}

void CCSwapper::onControl (ScriptComponent* component, const juce::var& value)
{
    if (component == firstKnob)
        firstCC.store (toBoundedInt (value, 0, 127, 0));
    else if (component == secondKnob)
        secondCC.store (toBoundedInt (value, 0, 127, 0));
}

} // namespace quor
