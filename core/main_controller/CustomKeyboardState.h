#pragma once

#include "tools/events/SafeChangeBroadcaster.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>

namespace quor
{

/** The controller's keyboard state: the held notes (juce::MidiKeyboardState, with its own
    lock) plus a colour per key that scripts set and the on-screen keyboard shows.

    Thread contract: key colours are atomics written by the scripting thread and read by the
    keyboard widget on the message thread; every colour change sends an asynchronous change
    message, after which the widget repaints.
*/
class CustomKeyboardState : public juce::MidiKeyboardState,
                            public SafeChangeBroadcaster,
                            private juce::MidiKeyboardState::Listener
{
public:
    /** Every note 0 ... 127 has a colour (transparent black: none). */
    static constexpr int numColouredKeys = 128;

    CustomKeyboardState();
    ~CustomKeyboardState() override;

    /** Stores the colour for notes 0 ... 127 (others change nothing); sends a change message
        in either case. */
    void setColourForSingleKey (int noteNumber, juce::Colour colour);

    /** Transparent black for notes without a colour or outside 0 ... 127. */
    juce::Colour getColourForSingleKey (int noteNumber) const noexcept;

    bool isColourDefinedForKey (int noteNumber) const noexcept;

    void setLowestKeyToDisplay (int noteNumber) noexcept { lowestKey.store (noteNumber); }
    int getLowestKeyToDisplay() const noexcept { return lowestKey.load(); }

    //==============================================================================
    // Pending input: messages that reach the engine as if played on the keyboard (the MPE
    // reset messages, and every note-on and note-off of noteOn / noteOff on this state, which
    // the next engine block puts into its MIDI buffer). A fixed queue of maxPendingInput messages under a spin lock that is
    // held only to copy them; small messages are stored inline, so neither side allocates.

    static constexpr int maxPendingInput = 32;

    /** Any thread. A controller or pitch-wheel message that repeats the newest pending value
        of its controller (or wheel) on its channel is already pending: it adds nothing and
        counts as taken, so settings restored again and again while no block runs (a host
        loading states before playback) never fill the queue. False (and the message
        dropped) when the queue is full. */
    bool addPendingInput (const juce::MidiMessage& m) noexcept;

    /** The messages waiting for the next block. Any thread. */
    int getNumPendingInput() const noexcept;

    /** Moves up to maxMessages pending messages, oldest first, into dest; returns how many. */
    int takePendingInput (juce::MidiMessage* dest, int maxMessages) noexcept;

    /** takePendingInput for the audio thread: only tries the lock and takes nothing (0)
        while a writer holds it; the messages then wait for the next block. */
    int tryTakePendingInput (juce::MidiMessage* dest, int maxMessages) noexcept;

    //==============================================================================
    // The scripts' on-screen keyboard route (playNoteFromUI, noteOffFromUI): messages kept
    // with their millisecond stamp in a ring of atomics. Nothing in the audio path reads
    // them, and they change neither the held keys nor the listeners.

    static constexpr int maxUiMessages = 64;
    static constexpr juce::uint32 uiMessageLifetimeMs = 500;

    /** Any thread; lock- and allocation-free. The oldest message gives way when the ring is full. */
    void addUiMessage (juce::uint8 status, juce::uint8 data1, juce::uint8 data2) noexcept;

    /** The messages stamped within the last 500 ms, oldest first. Not for the audio thread. */
    juce::Array<juce::MidiMessage> getRecentUiMessages() const;

private:
    // The state's own note changes (message thread: the on-screen keyboard) queue as input.
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;

    /** The caller holds pendingLock. */
    int moveOutPendingInput (juce::MidiMessage* dest, int maxMessages) noexcept;

    std::array<std::atomic<uint32_t>, numColouredKeys> keyColours;
    std::atomic<int> lowestKey { 40 };

    mutable juce::SpinLock pendingLock;
    std::array<juce::MidiMessage, maxPendingInput> pendingInput;
    int numPendingInput = 0; // guarded by pendingLock

    // Each slot: stamp (high 32 bits), a valid bit (bit 24), status, data1, data2.
    std::array<std::atomic<juce::uint64>, maxUiMessages> uiMessages {};
    std::atomic<juce::uint32> uiWriteIndex { 0 };
};

/** "C" for 0, else the magnitude followed by " R" (positive) or " L" (negative). */
juce::String formatBalanceText (int balance);

/** A constant-power pan law scaled to unity in the centre: balance -100 ... 100 (clamped);
    hard left gives sqrt 2 on the left channel and 0 on the right. */
float getBalanceGain (float balance, bool leftChannel) noexcept;

} // namespace quor
