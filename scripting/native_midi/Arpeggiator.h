#pragma once

#include "core/processors/Processor.h"
#include "scripting/api_objects/ScriptingMessageHolder.h"
#include "scripting/native_midi/HardcodedScriptProcessor.h"
#include "scripting/native_midi/MpeStateFollower.h"
#include "scripting/native_midi/NativeMidiTypes.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace quor
{

class ScriptSliderPack;

/** The arpeggiator: it collects the held keys, spreads them over an octave range and plays
    the sequence one step per timer tick (Up, Down, Up-Down, Down-Up, Random or Chords), with
    a semitone offset, a velocity and a length (percent of the step) per step from three
    slider packs (its slider-pack data 0, 1 and 2), swing, a step count with stride and
    reset, ties of 100 % steps, a hold latch, input and output channels, and an MPE mode
    that carries each key's slide, glide and pressure to its notes.

    Keys compare by note number only; note arithmetic is 8-bit (a transposition wraps, and
    a note above 127 is not played). Steps never get shorter than 40 ms. Its sixteen
    parameter names are its own ("Bypass" ... "Hold"); attributes follow the components.

    Real time: the key lists, sequences and id lists are fixed arrays inside the object (no
    allocation while playing; beyond their size further keys or ids are dropped).

    Threads: note, controller and timer callbacks run on the audio thread and own the key,
    sequence and step state. onControl runs on the thread that changes a control, the MPE
    and bypass notices on theirs: they store settings in atomics and leave what changes the
    audio thread's state (the resets, releasing held keys when Hold goes off, the direction
    and the step of CurrentValue) as requests that the audio thread serves at its next event.
*/
class Arpeggiator : public HardcodedScriptProcessor,
                    public MpeStateFollower
{
public:
    Arpeggiator (MainController* mc, const juce::String& id, Processor* ownerSynth);
    ~Arpeggiator() override;

    QUOR_DECLARE_NATIVE_MIDI_TYPE (native_midi::TypeIndex::arpeggiator)

    /** onInit, its own sixteen parameter names, the MPE registration. */
    void initialise() override;

    void setBypassed (bool shouldBeBypassed, dispatch::DispatchType notify) override;
    void mpeEnabledChanged (bool enabled) override;

    /** A key: note number and MIDI channel; equal when the note numbers are. */
    struct Key
    {
        uint8_t note = 255;
        uint8_t channel = 255;
        bool operator== (const Key& other) const noexcept { return note == other.note; }
    };

    static constexpr int maxKeys = 128;
    static constexpr int maxSequence = 256;
    static constexpr int maxIds = 256;

    /** A fixed-capacity list: appends beyond the capacity are dropped. */
    template <typename T, int Capacity>
    struct FixedList
    {
        bool add (const T& v) noexcept
        {
            if (size >= Capacity)
                return false;

            items[(size_t) size++] = v;
            return true;
        }

        int indexOf (const T& v) const noexcept
        {
            for (int i = 0; i < size; ++i)
                if (items[(size_t) i] == v)
                    return i;

            return -1;
        }

        bool contains (const T& v) const noexcept { return indexOf (v) >= 0; }

        void removeAt (int index) noexcept
        {
            if (! juce::isPositiveAndBelow (index, size))
                return;

            for (int i = index; i + 1 < size; ++i)
                items[(size_t) i] = items[(size_t) i + 1];

            --size;
        }

        bool removeFirst (const T& v) noexcept
        {
            const int i = indexOf (v);
            removeAt (i);
            return i >= 0;
        }

        void clear() noexcept { size = 0; }
        bool isEmpty() const noexcept { return size == 0; }
        const T& operator[] (int i) const noexcept { return items[(size_t) i]; }

        std::array<T, Capacity> items {};
        int size = 0;
    };

    // What tests and the display read (audio thread state, read while it is idle).
    int getSequenceSize() const noexcept { return sequence.size; }
    Key getSequenceKey (int i) const noexcept { return juce::isPositiveAndBelow (i, sequence.size) ? sequence[i] : Key(); }
    int getNumHeldKeys() const noexcept { return heldKeys.size; }
    int getCurrentStep() const noexcept { return currentStep; }
    bool isPlaying() const noexcept { return playing; }
    double getStepSeconds() const noexcept { return stepSeconds; }
    void setRandomSeed (juce::int64 seed) { random.setSeed (seed); }

    /** The tempo factor of a Speed value (its note value in quarter notes; 1/4 outside 0..18). */
    static double getTempoFactor (int speedIndex) noexcept;

protected:
    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;
    void onController() override;
    void onTimer (int offset) override;
    void onAllNotesOff() override;
    void onControl (ScriptComponent* component, const juce::var& value) override;

private:
    /** onInit's last steps: the labels above their controls and the controls' start values. */
    void addLabelsAndStartValues();
    /** The audio thread's sequence state as at the start (onInit runs again on a restore). */
    void resetPlayState();

    struct IdRange
    {
        int first = 0, end = 0;
    };

    void handlePendingRequests();
    bool isAccepted (const QuorEvent& e) const noexcept;
    void consumeByChannelRule();
    void playNextStep();
    void scheduleNextStep();
    void buildSequences();
    void advancePosition (int numKeys);
    int applyStepReset();
    void soundStep (int numKeys, float lengthPercent);
    IdRange playCurrentNotes();
    int sendNoteOn (Key key);
    void sendPendingNoteOffs();
    void reset (bool doAllNotesOff, bool stopArp);
    void applyDirectionStart();
    void clearHeldKeys() noexcept { heldKeys.clear(); sortedKeys.clear(); }
    void sortKeys() noexcept;

    bool isBypassButtonOn() const;
    double readKnob (ScriptComponent* c) const;
    int readInt (ScriptComponent* c) const { return (int) readKnob (c); }
    float readPack (ScriptSliderPack* pack, int index) const;
    int getNumPackSliders (ScriptSliderPack* pack) const;
    bool tieCondition() const;
    float nextStepLength() const;
    int minimumNoteLength() const noexcept { return minNoteLength; }
    void setCurrentValueDisplay (int v);

    ScriptComponent* bypassButton = nullptr;
    ScriptComponent* resetButton = nullptr;
    ScriptComponent* numStepSlider = nullptr;
    ScriptComponent* stepReset = nullptr;
    ScriptComponent* stepSkipSlider = nullptr;
    ScriptComponent* sortKeysButton = nullptr;
    ScriptComponent* speedKnob = nullptr;
    ScriptComponent* sequenceComboBox = nullptr;
    ScriptComponent* octaveRange = nullptr;
    ScriptComponent* shuffle = nullptr;
    ScriptComponent* currentValue = nullptr;
    ScriptComponent* enableTie = nullptr;
    ScriptComponent* packBg = nullptr;
    ScriptSliderPack* semiTonePack = nullptr;
    ScriptSliderPack* velocityPack = nullptr;
    ScriptSliderPack* lengthPack = nullptr;
    ScriptComponent* channelSelector = nullptr;
    ScriptComponent* outputChannelSelector = nullptr;
    ScriptComponent* mpeStartChannel = nullptr;
    ScriptComponent* mpeEndChannel = nullptr;
    ScriptComponent* holdButton = nullptr;

    // Written by onControl, read by the audio thread.
    std::atomic<bool> sameChannel { true };
    std::atomic<int> inputChannel { 0 }, outputChannel { 0 };
    std::atomic<int> directionMode { 1 };
    std::atomic<bool> randomMode { false }, hold { false };
    std::atomic<int> mpeStart { 2 }, mpeEnd { 16 };

    // Requests from other threads (controls, MPE, bypass), served by the audio thread at
    // its next event: the state they change is the audio thread's own.
    enum Request : uint32_t
    {
        resetAndStop = 1, resetKeepPlaying = 2, releaseSustained = 4, directionChanged = 8, stepSet = 16
    };

    void request (uint32_t r) noexcept { requests.fetch_or (r); }

    std::atomic<uint32_t> requests { 0 };
    std::atomic<int> requestedStep { 0 };

    // Audio thread.
    bool mpe = false;
    double stepSeconds = 1.0;
    int minNoteLength = 551;
    static constexpr double minStepSeconds = 0.04;
    int direction = 1;
    int sequenceIndex = 0;
    int currentStep = 0;
    int stepsSinceReset = 0;
    Key currentKey;
    int velocity = 0;
    int noteLength = 0;
    bool playing = false;
    bool tieActive = false;
    bool swingToggle = false;
    juce::Random random;
    IdRange chordIds;
    double chordStartTime = 0.0;

    FixedList<Key, maxKeys> heldKeys, sortedKeys, sustainedKeys;
    FixedList<Key, maxSequence> sequence, sortedSequence;
    FixedList<int, maxIds> pendingIds, extraChordIds;

    std::array<uint8_t, 17> pressure {}, slide {};
    std::array<uint16_t, 17> glide {};

    juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptingMessageHolder> mpeHolder;
    juce::var mpeHolderValue;
};

} // namespace quor
