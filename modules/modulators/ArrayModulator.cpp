/*
 * Starts each voice at the slider value stored for its note number, and saves and restores the
 * sliders as text.
 */
#include "modules/modulators/ArrayModulator.h"

#include "tools/complex_data/SliderPackData.h"

namespace quor
{

namespace
{
const juce::Identifier sliderPackDataId ("SliderPackData");
}

ArrayModulator::ArrayModulator (MainController* mc, const juce::String& id, int voices, Mode m)
    : VoiceStartModulator (mc, id, voices, m),
      SliderPackProcessor (mc, 1)
{
    auto* pack = getValues();
    pack->setRange (0.0, 1.0, 0.01);
    pack->setDefaultValue (1.0);
    pack->setNumSliders (numNotes);
}

float ArrayModulator::calculateVoiceStartValue (const QuorEvent& e)
{
    auto* pack = getValues();

    // Without a pack the factor is neutral.
    if (pack == nullptr)
        return 1.0f;

    const int note = e.getNoteNumber();
    pack->setDisplayedIndex (note);
    return pack->getValue (note);
}

juce::ValueTree ArrayModulator::saveToValueTree() const
{
    auto v = VoiceStartModulator::saveToValueTree();
    // getValues() is not const, hence the cast; the pack is only read here.
    auto* pack = const_cast<ArrayModulator*> (this)->getValues();
    v.setProperty (sliderPackDataId, pack != nullptr ? pack->toBase64String() : juce::String(), nullptr);
    return v;
}

void ArrayModulator::loadFromValueTree (const juce::ValueTree& v)
{
    VoiceStartModulator::loadFromValueTree (v);

    // A missing or empty text leaves the sliders as they are. That matches the save, which writes
    // an empty text when there is no pack.
    if (const auto text = v.getProperty (sliderPackDataId).toString(); text.isNotEmpty())
        if (auto* pack = getValues())
            pack->fromBase64String (text);
}

} // namespace quor
