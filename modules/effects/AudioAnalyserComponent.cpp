#include "modules/effects/AudioAnalyserComponent.h"

#include "modules/effects/AnalyserEffect.h"
#include "nodeflow/nodes/analyse/Analysers.h"

namespace quor
{

AudioAnalyserComponent::AudioAnalyserComponent (Processor* analyser) : processor (analyser)
{
    setColour (RingBufferComponentBase::bgColour, juce::Colour (defaultColour));
    startTimer (refreshIntervalMs);
}

AudioAnalyserComponent::~AudioAnalyserComponent()
{
    processor = nullptr;
    stopTimer();
    setLookAndFeel (nullptr);
}

void AudioAnalyserComponent::timerCallback()
{
    if (processor == nullptr)
        if (auto* display = dynamic_cast<RingBufferComponentBase*> (this); display != nullptr && display->getRingBuffer() != nullptr)
            display->setComplexDataUIBase (nullptr);

    repaint();
}

juce::Colour AudioAnalyserComponent::getAnalyserColour (int colourId) const
{
    if (auto* panel = findParentComponentOfClass<Panel>())
    {
        switch (colourId)
        {
            case RingBufferComponentBase::bgColour:   return panel->getAnalyserBackgroundColour();
            case RingBufferComponentBase::fillColour: return panel->getAnalyserItemColour1();
            case RingBufferComponentBase::lineColour: return panel->getAnalyserItemColour2();
            default:                                  return juce::Colour (defaultColour);
        }
    }

    switch (colourId)
    {
        case RingBufferComponentBase::bgColour:   return findColour (RingBufferComponentBase::bgColour);
        case RingBufferComponentBase::fillColour:
        case RingBufferComponentBase::lineColour: return juce::Colour (greyWithoutPanel);
        default:                                  return juce::Colour (defaultColour);
    }
}

void AudioAnalyserComponent::connect (RingBufferComponentBase& display, Processor* analyser, int propertyTypeCode)
{
    auto* effect = dynamic_cast<AnalyserEffect*> (analyser);
    auto* rb = effect != nullptr ? effect->getAnalyserBuffer() : nullptr;

    if (rb != nullptr && (rb->getPropertyObject() == nullptr || rb->getPropertyObject()->getTypeCode() != propertyTypeCode))
    {
        namespace h = nodeflow::analyse::Helpers;

        switch (propertyTypeCode)
        {
            case h::FFT::PropertyIndex:          rb->setPropertyObject (new h::FFT()); break;
            case h::Oscilloscope::PropertyIndex: rb->setPropertyObject (new h::Oscilloscope()); break;
            case h::GonioMeter::PropertyIndex:   rb->setPropertyObject (new h::GonioMeter()); break;
            default: break;
        }
    }

    display.setComplexDataUIBase (rb);
}

//==============================================================================
FFTDisplay::FFTDisplay (Processor* analyser) : AudioAnalyserComponent (analyser)
{
    connect (*this, analyser, nodeflow::analyse::Helpers::FFT::PropertyIndex);
}

FFTDisplay::~FFTDisplay()
{
    setComplexDataUIBase (nullptr);
}

double FFTDisplay::getSampleRate() const
{
    auto* effect = dynamic_cast<AnalyserEffect*> (getProcessor());
    return effect != nullptr ? effect->getSampleRate() : 0.0;
}

Oscilloscope::Oscilloscope (Processor* analyser) : AudioAnalyserComponent (analyser)
{
    connect (*this, analyser, nodeflow::analyse::Helpers::Oscilloscope::PropertyIndex);
}

Oscilloscope::~Oscilloscope()
{
    setComplexDataUIBase (nullptr);
}

Goniometer::Goniometer (Processor* analyser) : AudioAnalyserComponent (analyser)
{
    connect (*this, analyser, nodeflow::analyse::Helpers::GonioMeter::PropertyIndex);
}

Goniometer::~Goniometer()
{
    setComplexDataUIBase (nullptr);
}

} // namespace quor
