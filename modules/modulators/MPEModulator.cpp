/*
 * Smooths one MPE gesture into an envelope signal, with one state per voice or a single shared
 * state in monophonic mode. handleQuorEvent stores the channel and velocity of a note-on, and
 * startVoice then reads both, so the event has to arrive before the voice starts. Later gesture
 * events only rewrite the scaledTarget of the states in activeStates, and calculateBlock moves the
 * output towards it sample by sample. Attribute changes and MPE callbacks that reset voices take
 * the audio lock, because they touch the same states and list.
 */
#include "modules/modulators/MPEModulator.h"

#include "modules/AttributeState.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "modules/modulators/ModulatorTables.h"

#include <algorithm>
#include <cmath>

namespace quor
{

namespace mpe_modulator_detail
{
constexpr float defaultSmoothingTime = 200.0f;

/** Holds the controller's audio lock while the modulator is live, so resets of the voice
    states never race the audio thread (which holds it while it renders). */
struct ScopedAudioLockWhileLive
{
    // The choice between locking and not locking is made once, here. The destructor tests the
    // stored pointer instead of isLive(), so enter and exit stay paired even if the live state
    // changes in between.
    explicit ScopedAudioLockWhileLive (Processor& p)
        : lock (p.isLive() && p.getMainController() != nullptr ? &p.getMainController()->getAudioLockSection() : nullptr)
    {
        if (lock != nullptr)
            lock->enter();
    }

    ~ScopedAudioLockWhileLive()
    {
        if (lock != nullptr)
            lock->exit();
    }

    juce::CriticalSection* lock;
};
} // namespace mpe_modulator_detail

// The order matters: the gesture is set before DefaultValue, whose default depends on it, and the
// states and the list exist before mpeEnabledChanged, which resets every voice.
MPEModulator::MPEModulator (MainController* mc, const juce::String& id, int voices, Mode m)
    : WithEnvelopeStates (mc, id, voices, m),
      LookupTableProcessor (mc, 1)
{
    onLinkCreated ((int) DataType::Table, 0);

    gesture.store (m == GainMode ? Press : Glide);
    smoothedIntensity = getIntensity();

    for (auto* name : { "GestureCC", "SmoothingTime", "DefaultValue", "SmoothedIntensity" })
        parameterNames.add (name);

    updateParameterSlots();

    createStates (voices);
    activeStates.assign ((size_t) voices + 1, nullptr);
    resetChannelValues();

    setAttributeDirect (DefaultValue, getDefaultValue (DefaultValue));
    setSmoothingTime (mpe_modulator_detail::defaultSmoothingTime);

    if (auto* mpe = getMPEData())
    {
        mpe->addListener (this);
        mpeEnabledChanged (mpe->isEnabled());
    }
}

// The MPE data was handed this object's raw pointer, so both the listener entry and the connection
// are removed before the object goes away.
MPEModulator::~MPEModulator()
{
    if (auto* mpe = getMPEData())
    {
        mpe->removeListener (this);
        mpe->disconnectModulator (this);
    }

    numActiveStates = 0;
}

// Gives null without a main controller, so callers test the result before using it.
MPEData* MPEModulator::getMPEData() const
{
    auto* mc = getMainController();
    return mc != nullptr ? &mc->getMacroManager().getMidiControlAutomationHandler().getMPEData() : nullptr;
}

bool MPEModulator::isConnectedToMPEData() const
{
    auto* mpe = getMPEData();
    return mpe != nullptr && mpe->isConnected (this);
}

// The arguments are ignored because the modulator has a single table, number 0. While the table
// pointer is null, gesture values pass through unmapped.
void MPEModulator::onLinkCreated (int, int)
{
    table = modulator_tables::asLookup (getTable (0));
    setTableTextForGesture();
}

void MPEModulator::setTableTextForGesture()
{
    if (table != nullptr)
        table->setXTextConverter (gesture.load() == Glide ? modulator_tables::pitchWheelText : modulator_tables::midiValueText);
}

// Converts the stored values back to the units of the mode, the inverse of setAttributeDirect. A
// stored DefaultValue of 0.75 reads as (0.75 - 0.5) * 24 = 6 semitones in pitch mode and as 50 in
// pan mode.
float MPEModulator::getAttribute (int index) const
{
    const auto mode = getMode();

    switch (index)
    {
        case Monophonic:
        case Retrigger:     return EnvelopeModulator::getAttribute (index);
        case GestureCC:     return (float) gesture.load();
        case SmoothingTime: return smoothingTime.load();

        case DefaultValue:
            if (mode == PitchMode) return (defaultValue.load() - 0.5f) * 24.0f;
            if (mode == PanMode)   return (defaultValue.load() - 0.5f) * 200.0f;
            return defaultValue.load();

        case SmoothedIntensity:
            if (mode == PitchMode) return smoothedIntensity * 12.0f;
            if (mode == PanMode)   return smoothedIntensity * 100.0f;
            return smoothedIntensity;

        default: return 0.0f;
    }
}

float MPEModulator::getDefaultValue (int index) const
{
    const auto mode = getMode();

    switch (index)
    {
        case Monophonic:    return 0.0f;
        case Retrigger:     return 1.0f;
        case GestureCC:     return mode == GainMode ? (float) Press : (float) Glide;
        case SmoothingTime: return mpe_modulator_detail::defaultSmoothingTime;

        // Depends on the current gesture, so a caller that changes the gesture has to do that
        // before asking. In pitch mode the 0 means semitones, which setAttributeDirect stores as
        // the centre, 0.5.
        case DefaultValue:
        {
            const int g = gesture.load();
            return mode != PitchMode && (g == Slide || g == Glide) ? 0.5f : 0.0f;
        }

        case SmoothedIntensity: return mode == GainMode ? 1.0f : 0.0f;
        default:                return 0.0f;
    }
}

void MPEModulator::setAttributeDirect (int index, float value)
{
    value = modulator_tables::finiteOrZero (value);
    const auto mode = getMode();

    switch (index)
    {
        case Monophonic:
        {
            // The base class takes the value first, because isInMonophonicMode() is queried below
            // to set up the new mode.
            EnvelopeModulator::setAttributeDirect (index, value);

            const mpe_modulator_detail::ScopedAudioLockWhileLive sl (*this);
            // Emptying the list drops the states of the previous mode. In monophonic mode the
            // shared state goes back in and stays there, since reset() returns before
            // removeActiveState in that mode.
            monoKeyCount = 0;
            numActiveStates = 0;

            if (isInMonophonicMode())
            {
                addActiveState (&getMonophonicState());
                resetChannelValues();
            }

            for (int i = 0; i < numVoices; ++i)
                reset (i);

            break;
        }

        case Retrigger:
            EnvelopeModulator::setAttributeDirect (index, value);
            break;

        case GestureCC:
        {
            // The cast drops the fraction, so 2.7 selects Slide. The range test also protects
            // combineChannelValue, which uses the gesture minus one as a row index.
            const int g = (int) value;

            if (g < Press || g >= numGestures)
                break;

            {
                // The gesture changes under the same lock as the resets, so no block is rendered
                // with the new gesture and voices still set up for the old one.
                const mpe_modulator_detail::ScopedAudioLockWhileLive sl (*this);
                gesture.store (g);

                for (int i = 0; i < numVoices; ++i)
                    reset (i);

                resetChannelValues();
            }

            setTableTextForGesture();
            // Replaces a DefaultValue set earlier, so a caller that wants its own value has to set
            // it after the gesture.
            setAttributeDirect (DefaultValue, getDefaultValue (DefaultValue));
            break;
        }

        case SmoothingTime:
            setSmoothingTime (value);
            break;

        // Stored as 0..1 with 0.5 as the centre of the bipolar modes: 6 semitones become 6 / 24 +
        // 0.5 = 0.75, and anything above 12 is clamped to 1.
        case DefaultValue:
            if (mode == GainMode || mode == GlobalMode)
                defaultValue.store (juce::jlimit (0.0f, 1.0f, value));
            else if (mode == PitchMode)
                defaultValue.store (juce::jlimit (0.0f, 1.0f, value / 24.0f + 0.5f));
            else if (mode == PanMode)
                defaultValue.store (juce::jlimit (0.0f, 1.0f, value / 200.0f + 0.5f));
            break;

        case SmoothedIntensity:
        {
            float s = value;

            if (mode == PitchMode)
                s /= 12.0f;
            else if (mode == PanMode)
                s /= 100.0f;

            // The normalised value is kept here for getAttribute and also passed to the base class
            // as the intensity.
            smoothedIntensity = s;
            setIntensity (s);
            break;
        }

        default: break;
    }
}

void MPEModulator::setSmoothingTime (float milliseconds)
{
    milliseconds = std::isfinite (milliseconds) ? juce::jmax (0.0f, milliseconds) : 0.0f;

    // The member starts at -1 and the argument is at least 0 by now, so the first call from the
    // constructor always gets past this test.
    if (milliseconds == smoothingTime.load())
        return;

    smoothingTime.store (milliseconds);
    updateCoefficient();
}

void MPEModulator::updateCoefficient() noexcept
{
    const double rate = getSampleRate();
    const float time = smoothingTime.load();

    // A time of 0 gives b = 0, so the output jumps straight to the target. Without a valid sample
    // rate the old coefficient stays until prepareToPlay calls this again.
    if (time <= 0.0f || ! (rate > 0.0))
    {
        coefficientB.store (time <= 0.0f ? 0.0f : coefficientB.load());
        return;
    }

    // At the default 200 ms the corner is 1000 / 200 = 5 Hz, which at 44100 Hz gives b = exp(-2 pi
    // * 5 / 44100), about 0.99929.
    coefficientB.store ((float) std::exp (-juce::MathConstants<double>::twoPi * (1000.0 / (double) time) / rate));
}

void MPEModulator::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (newSampleRate, samplesPerBlock);
    updateCoefficient();
}

void MPEModulator::resetChannelValues() noexcept
{
    for (auto& row : channelValues)
        row.fill (0.0f);

    // An untouched pitch wheel rests at 0.5. With 0 in this row, silent channels would lie
    // farthest from the centre and win over the channel that is really bending.
    channelValues[(size_t) Glide - 1].fill (0.5f);
}

// Keeps each state in the list at most once, so restarting a voice that is still listed adds
// nothing. A full list ignores the call instead of growing on the audio thread.
void MPEModulator::addActiveState (MPEState* s) noexcept
{
    for (int i = 0; i < numActiveStates; ++i)
        if (activeStates[(size_t) i] == s)
            return;

    if (numActiveStates < (int) activeStates.size())
        activeStates[(size_t) numActiveStates++] = s;
}

void MPEModulator::removeActiveState (MPEState* s) noexcept
{
    for (int i = 0; i < numActiveStates; ++i)
    {
        if (activeStates[(size_t) i] == s)
        {
            // The last entry fills the gap, which avoids shifting the rest but does not keep the
            // order; the loops over the list do not depend on it.
            activeStates[(size_t) i] = activeStates[(size_t) --numActiveStates];
            activeStates[(size_t) numActiveStates] = nullptr;
            return;
        }
    }
}

// Example for Glide: a wheel value of 9216 is 1024 above the centre and gives 1024 / 2048 * 0.5 +
// 0.5 = 0.75; 10240 and above give 1.
float MPEModulator::getGestureValue (int g, const QuorEvent& e) noexcept
{
    const auto type = e.getType();
    float v = 0.0f;

    if (g == Press && type == QuorEvent::Type::Aftertouch)
        v = (float) e.getControllerValue() / 127.0f;
    else if (g == Slide && type == QuorEvent::Type::Controller && e.getControllerNumber() == 74)
        v = (float) e.getControllerValue() / 127.0f;
    else if (g == Glide && type == QuorEvent::Type::PitchBend)
        v = ((float) (e.getPitchWheelValue() - 8192) / 2048.0f) * 0.5f + 0.5f;
    else if (g == Lift && e.isNoteOff())
        v = (float) e.getVelocity() / 127.0f;
    else
        return -1.0f; // Stroke takes the note-on itself

    // Clamping keeps real values at 0 or above, so the -1 for a foreign event cannot be confused
    // with one.
    return juce::jlimit (0.0f, 1.0f, v);
}

// Expects a channel in 1..16, which the caller checks. The row remembers the last value of every
// channel, so when one finger relaxes, the strongest of the others takes over.
float MPEModulator::combineChannelValue (int channel, float value) noexcept
{
    auto& row = channelValues[(size_t) gesture.load() - 1];
    row[(size_t) channel - 1] = value;

    switch (gesture.load())
    {
        case Press:
        case Slide:
            return *std::max_element (row.begin(), row.end());

        case Glide:
        {
            float best = row[0];

            // Distance from the centre decides, not size: with 0.2 on one channel and 0.6 on
            // another, 0.2 wins, being 0.3 away against 0.1.
            for (size_t i = 1; i < row.size(); ++i)
                if (std::abs (row[i] - 0.5f) >= std::abs (best - 0.5f))
                    best = row[i];

            return best;
        }

        default:
            return value; // Lift: the sending channel's value
    }
}

void MPEModulator::handleQuorEvent (const QuorEvent& e)
{
    EnvelopeModulator::handleQuorEvent (e);
    const int g = gesture.load (std::memory_order_relaxed);

    if (e.isNoteOn())
    {
        // Stored for the startVoice call that follows. The velocity is kept for every gesture
        // because Press also uses it, but only Stroke sends it through the table.
        lastNoteOnChannel = e.getChannel();
        strokeValue = juce::jlimit (0.0f, 1.0f, (float) e.getVelocity() / 127.0f);

        if (g == Stroke && table != nullptr)
            strokeValue = table->getInterpolatedValue ((double) strokeValue, juce::sendNotificationAsync);

        return;
    }

    float value = g == Stroke ? -1.0f : getGestureValue (g, e);

    if (value < 0.0f)
        return;

    const int channel = e.getChannel();

    if (isInMonophonicMode())
    {
        // The JUCE helper accepts 0 as well, hence the second test; channel 0 would index the row
        // at -1.
        if (! juce::isPositiveAndNotGreaterThan (channel, numChannels) || channel == 0)
            return;

        value = combineChannelValue (channel, value);
    }

    if (table != nullptr)
        value = table->getInterpolatedValue ((double) value, juce::sendNotificationAsync);

    // The target is multiplied by 1 - b here, once per event, so the render loop needs one
    // multiplication per sample. With b = 0.75 and a value of 0.8 the stored 0.2 settles at 0.2 /
    // (1 - 0.75) = 0.8.
    const float a = 1.0f - coefficientB.load (std::memory_order_relaxed);
    auto* mono = &getMonophonicState();

    for (int i = 0; i < numActiveStates; ++i)
    {
        auto* s = activeStates[(size_t) i];

        // The shared state accepts every channel because the channels are already combined; a
        // voice state hears only the channel of its own note.
        if (s->isPlaying && (s == mono || s->midiChannel == channel))
            s->scaledTarget = a * value;
    }
}

// The filter continues from previousValue, so setting it to start removes what the state's last
// note left behind.
void MPEModulator::startState (MPEState& s, float start, float target) noexcept
{
    s.isPlaying = true;
    s.previousValue = start;
    s.currentValue = smoothingTime.load (std::memory_order_relaxed) > 0.0f ? start : target;
    s.startValue = start;
    s.scaledTarget = (1.0f - coefficientB.load (std::memory_order_relaxed)) * target;
}

float MPEModulator::startVoice (int voiceIndex)
{
    const bool mono = isInMonophonicMode();
    auto* s = mono ? &getMonophonicState() : getState (voiceIndex);

    if (s == nullptr)
        return 0.0f;

    const int g = gesture.load (std::memory_order_relaxed);
    const float d = defaultValue.load (std::memory_order_relaxed);
    // Press scales the default by the velocity: a default of 0.5 and velocity 64 start at about
    // 0.252. Stroke starts at the plain default and glides to its velocity value.
    const float start = g == Press ? d * strokeValue : d;
    const float target = g == Stroke ? strokeValue : start;

    s->isRingingOff = false;
    s->midiChannel = lastNoteOnChannel;
    lastStartedVoice = voiceIndex;

    if (mono)
    {
        // The first held key starts the shared state. Further keys restart it only when
        // retriggering is on; otherwise the running value carries on and only the key count rises,
        // to be lowered again in reset().
        if (monoKeyCount <= 0)
            startState (*s, start, target);
        else if (shouldRetriggerVoice())
            startState (*s, start, start);

        ++monoKeyCount;
        return start;
    }

    startState (*s, start, target);
    addActiveState (s);
    return start;
}

// Clearing isPlaying makes handleQuorEvent skip the state, so a note-off has to arrive there
// before this call for Lift to have an effect. The shared state is left alone here and released in
// reset() with the last key.
void MPEModulator::stopVoice (int voiceIndex)
{
    if (isInMonophonicMode())
        return;

    if (auto* s = getState (voiceIndex))
    {
        s->isPlaying = false;
        s->isRingingOff = s->scaledTarget == 0.0f;
    }
}

// In monophonic mode each call releases one key. The last one sets the target to 0 but leaves
// previousValue, so further rendering fades out instead of jumping. In the other mode the voice
// leaves the list and forgets its channel.
void MPEModulator::reset (int voiceIndex)
{
    if (isInMonophonicMode())
    {
        monoKeyCount = juce::jmax (0, monoKeyCount - 1);

        if (monoKeyCount == 0)
        {
            auto& s = getMonophonicState();
            s.scaledTarget = 0.0f;
            s.isPlaying = false;
            resetChannelValues();
        }

        return;
    }

    if (auto* s = getState (voiceIndex))
    {
        removeActiveState (s);
        s->midiChannel = -1;
        s->isPlaying = false;
    }
}

bool MPEModulator::isPlaying (int voiceIndex) const
{
    // Unlike the other envelopes, a voice without a state, or any voice while the intensity is
    // below 1, counts as playing.
    if (isInMonophonicMode() || getIntensity() < 1.0f)
        return true;

    const auto* s = getState (voiceIndex);
    return s == nullptr || s->isActive();
}

void MPEModulator::calculateBlock (int startSample, int numSamples)
{
    auto* s = getRenderState();
    auto* out = internalBuffer.getWritePointer (0, startSample);

    // The output is cleared so that old buffer contents are not heard as modulation. Past this
    // point at least one sample exists, which the read of out[0] below relies on.
    if (s == nullptr || numSamples <= 0)
    {
        juce::FloatVectorOperations::clear (out, juce::jmax (0, numSamples));
        return;
    }

    const float b = coefficientB.load (std::memory_order_relaxed);
    const float target = s->scaledTarget;
    float y = s->previousValue;

    for (int i = 0; i < numSamples; ++i)
    {
        // With b = 0.5 and a gesture value of 1, the scaled target is 0.5 and a start at 0 gives
        // 0.5, 0.75, 0.875 and so on.
        y = y * b + target;
        out[i] = y;
    }

    s->previousValue = y;
    s->currentValue = y;

    if (isInMonophonicMode() || currentVoice == lastStartedVoice)
    {
        getDisplayValues().outL = out[0];
        displayValue.store (out[0], std::memory_order_relaxed);
    }
}

void MPEModulator::resetAllVoices()
{
    const mpe_modulator_detail::ScopedAudioLockWhileLive sl (*this);

    for (int i = 0; i < numVoices; ++i)
        reset (i);
}

// Turning MPE on is not enough to lift the bypass; this modulator must also be connected. The flag
// is kept for modulatorConnectionChanged, which tests the same two conditions.
void MPEModulator::mpeEnabledChanged (bool enabled)
{
    mpeEnabled = enabled;
    resetAllVoices();
    setBypassed (! (enabled && isConnectedToMPEData()), dispatch::DispatchType::sync);
    sendOtherChangeMessage (4, dispatch::DispatchType::async);
}

void MPEModulator::modulatorConnectionChanged (MPEData::Modulator* m, bool connected)
{
    // The callback names the modulator concerned, so changes to other modulators are ignored.
    if (m != this)
        return;

    setBypassed (! (mpeEnabled && connected), dispatch::DispatchType::sync);
    sendOtherChangeMessage (4, dispatch::DispatchType::async);
}

// The gesture comes first because the default of DefaultValue is derived from it. The intensity
// default needs no unit conversion: it is 1 in gain mode and 0 in the others.
void MPEModulator::resetToDefaultSettings()
{
    gesture.store ((int) getDefaultValue (GestureCC));
    setTableTextForGesture();
    setAttributeDirect (DefaultValue, getDefaultValue (DefaultValue));
    setSmoothingTime (getDefaultValue (SmoothingTime));
    smoothedIntensity = getDefaultValue (SmoothedIntensity);
    setIntensity (smoothedIntensity);

    if (table != nullptr)
        table->reset();

    sendOtherChangeMessage (4, dispatch::DispatchType::async);
}

// The base class creates the tree, and this class's own attributes and the table are added to it.
// The "Table" property name has to match the one in loadFromValueTree.
juce::ValueTree MPEModulator::saveToValueTree() const
{
    auto v = EnvelopeModulator::saveToValueTree();

    attribute_state::save (*this, v, { (int) GestureCC, (int) SmoothingTime, (int) DefaultValue, (int) SmoothedIntensity });

    v.setProperty ("Table", table != nullptr ? table->exportData() : juce::String(), nullptr);
    return v;
}

void MPEModulator::loadFromValueTree (const juce::ValueTree& v)
{
    EnvelopeModulator::loadFromValueTree (v);

    // GestureCC resets DefaultValue, so DefaultValue comes after it.
    attribute_state::loadOrZero (*this, v, { (int) GestureCC, (int) SmoothingTime, (int) DefaultValue, (int) SmoothedIntensity });

    if (table != nullptr)
        modulator_tables::restoreOrReset (*table, v.getProperty ("Table").toString(), getMainController(), getId(), "Table");
}

} // namespace quor
