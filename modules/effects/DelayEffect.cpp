/*
 * Runs one feedback delay line per channel and keeps their lengths in step with either fixed times
 * or the tempo. Setters, tempo changes and prepareToPlay all end in updateDelayTimes, which works
 * out milliseconds from the atomics and turns them into samples at the line's rate. The audio path
 * then reads feedback and mix once per block and leaves the delaying to the lines. The meaning of
 * a time attribute depends on TempoSync, so that switch has to be set before the times are.
 */
#include "modules/effects/DelayEffect.h"
#include "tools/text/ParserTextCheck.h"

#include "modules/AttributeState.h"

#include "core/main_controller/MainController.h"
#include "tools/clock/TempoTable.h"

namespace quor
{

DelayEffect::DelayEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id), delayL (std::make_unique<Line>()), delayR (std::make_unique<Line>())
{
    for (auto* name : { "DelayTimeLeft", "DelayTimeRight", "FeedbackLeft", "FeedbackRight", "LowPassFreq", "HiPassFreq", "Mix", "TempoSync" })
        parameterNames.add (name);

    attachModulationChains();

    // Without a controller there is no tempo to follow; registered records this so that the
    // destructor unregisters only what was registered.
    if (mc != nullptr)
    {
        mc->addTempoListener (this);
        registered = true;
    }
}

DelayEffect::~DelayEffect()
{
    if (registered)
        getMainController()->removeTempoListener (this);
}

double DelayEffect::getTempo() const noexcept
{
    const auto* mc = getMainController();
    const double bpm = mc != nullptr ? mc->getBpm() : 120.0;
    // A zero, negative or non-finite tempo is replaced by 120, so the note lengths computed from
    // it stay finite.
    return bpm > 0.0 && std::isfinite (bpm) ? bpm : 120.0;
}

float DelayEffect::getAttribute (int index) const
{
    const bool sync = tempoSync.load();

    switch (index)
    {
        // Index and milliseconds are stored apart, so flipping TempoSync changes which one this
        // attribute reads without overwriting the other.
        case DelayTimeLeft:  return sync ? (float) tempoIndexL.load() : timeL.get();
        case DelayTimeRight: return sync ? (float) tempoIndexR.load() : timeR.get();
        case FeedbackLeft:   return feedbackL.get();
        case FeedbackRight:  return feedbackR.get();
        case LowPassFreq:    return lowPass.get();
        case HiPassFreq:     return highPass.get();
        case Mix:            return mix.get();
        case TempoSync:      return sync ? 1.0f : 0.0f;
        default:             return 0.0f;
    }
}

float DelayEffect::getDefaultValue (int index) const
{
    switch (index)
    {
        case Mix:       return 0.5f;
        case TempoSync: return 1.0f;
        case DelayTimeLeft: case DelayTimeRight: case FeedbackLeft: case FeedbackRight: case LowPassFreq: case HiPassFreq:
            return getAttribute (index);
        default: return 0.0f;
    }
}

void DelayEffect::setAttributeDirect (int index, float value)
{
    if (! std::isfinite (value))
        return;

    value = effect_math::limitHuge (value);

    switch (index)
    {
        case DelayTimeLeft:
        case DelayTimeRight:
        {
            const bool left = index == DelayTimeLeft;

            // While synchronised the number may be a note index or a time in milliseconds;
            // updateDelayTimes tells them apart. The limit of a million keeps the cast to int in
            // range.
            if (tempoSync.load())
                (left ? tempoIndexL : tempoIndexR).store ((int) juce::jlimit (-1.0e6f, 1.0e6f, value));
            else
                (left ? timeL : timeR).set (value);

            updateDelayTimes();
            break;
        }
        case FeedbackLeft:  feedbackL.set (juce::jlimit (-1.0f, 1.0f, value)); break;
        case FeedbackRight: feedbackR.set (juce::jlimit (-1.0f, 1.0f, value)); break;
        case LowPassFreq:   lowPass.set (value); break;
        case HiPassFreq:    highPass.set (value); break;
        case Mix:           mix.set (value); break;
        case TempoSync:
            tempoSync.store (value == 1.0f);
            // The times now come from the other pair of atomics, so the lines need new delays at
            // once.
            updateDelayTimes();
            break;
        default: break;
    }
}

// While synchronised the time is derived afresh from the current tempo; timeL and timeR are not
// consulted.
float DelayEffect::getDelayTimeMs (bool left) const
{
    if (tempoSync.load())
        return TempoTable::getTempoInMilliSeconds (getTempo(), (left ? tempoIndexL : tempoIndexR).load());

    return (left ? timeL : timeR).get();
}

void DelayEffect::updateDelayTimes()
{
    const double bpm = getTempo();

    if (tempoSync.load())
    {
        // A time in milliseconds set while synchronised: the nearest note value takes its
        // place. A valid index of the other channel stays as it is.
        for (auto* index : { &tempoIndexL, &tempoIndexR })
        {
            const int i = index->load();

            // At 120 bpm a value of 500 becomes the index of the quarter note, which lasts 500 ms.
            // The index replaces the number in the atomic, so later tempo changes follow the note
            // and getAttribute reports the index.
            if (i >= TempoTable::numTempos)
                index->store (TempoTable::getTempoIndexForTime (bpm, (double) i));
        }
    }

    for (const bool left : { true, false })
    {
        auto& line = left ? *delayL : *delayR;
        const double ms = (double) getDelayTimeMs (left);
        // 250 ms at 48000 Hz comes to about 12000 samples. The result is held between 0 and the
        // line's maximum before the cast, and a non-finite one becomes 0.
        const double samples = ms * 0.001 * line.getSampleRate();
        line.setDelayTimeSamples (std::isfinite (samples) ? (int) juce::jlimit (0.0, (double) Line::maxDelay, samples) : 0);
    }
}

// Fixed times do not depend on the tempo, so nothing happens with sync off. With it on, the
// millisecond times are refreshed too, so switching sync off later carries on from the last
// synchronised length. The new tempo is used only for these stored times; updateDelayTimes asks
// getTempo for its own.
void DelayEffect::tempoChanged (double newTempo)
{
    if (! tempoSync.load())
        return;

    const double bpm = newTempo == 0.0 || ! std::isfinite (newTempo) ? 120.0 : newTempo;
    timeL.set (TempoTable::getTempoInMilliSeconds (bpm, tempoIndexL.load()));
    timeR.set (TempoTable::getTempoInMilliSeconds (bpm, tempoIndexR.load()));
    updateDelayTimes();
}

void DelayEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    if (sampleRate > 0.0)
    {
        delayL->prepareToPlay (sampleRate);
        delayR->prepareToPlay (sampleRate);
    }

    // Must follow the preparation of the lines, since the same milliseconds make a different
    // number of samples at a new rate.
    updateDelayTimes();
}

// Empties both lines so that earlier echoes do not sound again. It does not set firstBlock, so the
// next block is processed normally.
void DelayEffect::reset()
{
    delayL->clear();
    delayR->clear();
}

void DelayEffect::applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const int numChannels = juce::jmin (2, buffer.getNumChannels());

    // The exchange reads and clears the flag in one step, so only one call can take this branch.
    // It stands before the size check, so an empty block uses it up too.
    if (firstBlock.exchange (false))
    {
        // Passed on undelayed, but still with non-finite samples as silence, as every
        // later block leaves the lines.
        for (int c = 0; c < numChannels; ++c)
        {
            auto* data = buffer.getWritePointer (c, startSample);

            for (int i = 0; i < numSamples; ++i)
                data[i] = effect_math::sanitise (data[i]);
        }

        return;
    }

    if (numChannels == 0 || numSamples <= 0)
        return;

    const double m = (double) mix.get();
    // Both paths are at full level at the centre: a mix of 0.25 gives wet 0.5 and dry 1, 0.5 gives
    // 1 and 1, and 0.75 gives wet 1 and dry 0.5.
    const double wet = juce::jlimit (0.0, 1.0, 2.0 * m);
    const double dry = juce::jlimit (0.0, 1.0, 2.0 - 2.0 * m);

    delayL->processFeedbackBlock (buffer.getWritePointer (0, startSample), numSamples, feedbackL.get(), wet, dry);

    // Channels beyond the second are left untouched.
    if (numChannels > 1)
        delayR->processFeedbackBlock (buffer.getWritePointer (1, startSample), numSamples, feedbackR.get(), wet, dry);
}

juce::ValueTree DelayEffect::saveToValueTree() const
{
    auto v = MasterEffectProcessor::saveToValueTree();

    attribute_state::save (*this, v, numParameters);

    return v;
}

// A tree without TempoSync turns sync off, although a new effect starts with it on, and its stored
// times are then taken as milliseconds.
void DelayEffect::loadFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::loadFromValueTree (v);

    // TempoSync first: it decides whether the stored times are indices or milliseconds.
    setAttributeDirect (TempoSync, (float) parser_text::toDouble (v.getProperty (getAttributeId (TempoSync), 0.0)));

    attribute_state::loadOrZero (*this, v, (int) TempoSync);
}

} // namespace quor
