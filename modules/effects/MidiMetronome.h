#pragma once

#include "core/processors/MasterEffectProcessor.h"
#include "modules/AttributeState.h"
#include "core/processors/PlayerClock.h"
#include "modules/effects/EffectMath.h"

#include <atomic>
#include <cstdint>
#include <limits>

namespace quor
{

/** "MidiMetronome": adds a click on every beat (quarter note) of the transport while it plays.

    The beats come from the engine block's position (tempo and quarter-note position, the host's
    or the engine's own clock): a click starts on the first sample whose position reaches a whole
    quarter note, so a beat on a block boundary clicks once, in the block it starts. A click is
    a 1 kHz tone of clickSeconds, fading out with (1 - t)^2, added to every channel at "Volume".
    A click still sounding when the transport stops or the effect is switched off ends as it
    began.

    Attributes: 0 "Enabled" (on above 0.5, default on), 1 "Volume" (dB, -100 ... 0, default -6).
    Non-finite values are ignored.

    Connected to a MIDI player (connectToPlayer, the script's MidiPlayer.connectToMetronome),
    it clicks on the player's quarter notes instead: the player's position and tempo (its
    speed and the global playback ratio included) as the player published them for the block,
    a click at the start of playback, after each seek or loop wrap that lands on a quarter, and
    none while the player is stopped. A deleted player leaves the metronome on the transport
    again. The player must be processed before the metronome in the block (a player in the
    same synth, or in one rendered earlier); else the clicks come a block late.

    Thread contract: attributes are atomics set on the message or scripting thread; the click
    state belongs to the audio thread; the transport position is read lock-free from the main
    controller, the player's from its clock (atomics, PlayerClock). The followed clock changes
    on the message or scripting thread under the audio lock; the clock is shared with the
    player, so the audio thread's pointer stays valid when the player dies (the clock then
    reads as detached).
*/
class MidiMetronome : public WithNumericAttributeState<MidiMetronome, MasterEffectProcessor, attribute_state::Missing::defaultValue>,
                      public PlayerClockFollower
{
public:
    static constexpr const char* typeId = "MidiMetronome";
    static constexpr double clickSeconds = 0.01;
    static constexpr double clickFrequency = 1000.0;

    enum Parameters
    {
        Enabled = 0,
        Volume,
        numParameters
    };

    MidiMetronome (MainController* mc, const juce::String& id);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "MidiMetronome"; }
    juce::String getDescription() const override { return "Plays a click on every beat while the transport runs."; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float value) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override { return false; }
    void applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    // PlayerClockFollower
    void connectToPlayer (MidiSequencePlayer* player) override;
    MidiSequencePlayer* getConnectedPlayer() const override;

private:
    /** Adds the running click to [start, end) of the view; returns where it stopped. */
    void renderClick (juce::AudioBuffer<float>& buffer, int start, int end, float gain) noexcept;

    /** Starts a click on every beat in [from, to) of the view (offsets from startSample), the
        quarter position being `quarter` at `from` and moving by quartersPerSample; the running
        click is rendered up to each new one from `pos`. Returns the new render position. */
    int clickBeats (juce::AudioBuffer<float>& buffer, int startSample, int from, int to, double quarter,
                    double quartersPerSample, float gain, int pos) noexcept;

    /** The clicks of the player's published block. */
    int followPlayer (PlayerClock& clock, juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                      float gain) noexcept;

    std::atomic<bool> enabled { true };
    effect_math::SharedFloat volumeDb { -6.0f };

    // Audio thread.
    int clickLength = 441;
    int clickPosition = -1;           // samples into the running click, -1 for none
    int64_t lastBeat = noBeat;        // the beat that clicked last
    static constexpr int64_t noBeat = std::numeric_limits<int64_t>::min();

    // Message or scripting thread; the clock pointer changes under the audio lock.
    juce::WeakReference<Processor> connectedPlayer;
    PlayerClock::Ptr followedClock;
};

} // namespace quor
