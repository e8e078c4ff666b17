#pragma once

#include "components/widgets/KeyboardBase.h"
#include "core/main_controller/CustomKeyboardState.h"
#include "tools/events/LockfreeAsyncUpdater.h"

#include <concurrentqueue/concurrentqueue.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace quor
{

class MainController;

/** An on-screen keyboard of two octaves that plays and shows MPE notes.

    Every touch (mouse or touch source) plays its own note on its own channel: horizontal
    movement becomes pitch bend (24 keys = 4096 steps), vertical movement controller 74 (up
    raises it from 64), touch pressure channel pressure. Notes that reach the controller's
    keyboard state from elsewhere are drawn as well and follow the bend, pressure and
    controller 74 of their channel (see handleIncomingMidiMessage).

    Channels: the first touch plays on channel 1, later ones on the next channel of
    lowChannel .. highChannel (2 .. 16) that no shown note uses; with every channel of the
    range sounding a touch plays nothing, so a held touch never shares its channel (and its
    bend) with another note.

    Thread contract: the keyboard-state callbacks and handleIncomingMidiMessage come from any
    thread (the audio thread included); they only push into a lock-free queue of fixed
    capacity (a full queue drops the message) and trigger the lock-free async updater. The
    note list is read and written on the message thread only (mouse, async update, paint).
    Bend, controller 74 and pressure of a touch go to the keyboard state's pending input,
    which reaches the engine with the next block.
*/
class MPEKeyboard : public juce::Component,
                    public juce::MidiKeyboardState::Listener,
                    public LockfreeAsyncUpdater,
                    public juce::Button::Listener,
                    public KeyboardBase
{
public:
    enum ColourIds
    {
        bgColour = 0,
        keyOnColour = 1,
        noteColour = 2,
        dragColour = 3
    };

    static constexpr int numKeys = 24;
    static constexpr int maxNotes = 255;
    static constexpr int queueCapacity = 1024;

    /** One played or received note. */
    struct Note
    {
        bool isArtificial = false;
        int fingerIndex = -1;
        int channel = 1;
        int noteNumber = 0;
        int slideValue = 64;
        int glideValue = 8192;
        int strokeValue = 127;
        int liftValue = 127;
        int pressureValue = 0;
        juce::Point<int> startPoint, dragPoint;

        /** Same note and channel, and the same finger or one of them received (-1). */
        bool operator== (const Note& other) const noexcept;
    };

    /** The drawing operations; a look-and-feel of the keyboard or a parent may implement them. */
    struct MPEKeyboardLookAndFeel
    {
        virtual ~MPEKeyboardLookAndFeel() = default;
        virtual void drawKeyboard (MPEKeyboard& keyboard, juce::Graphics& g) = 0;
        virtual void drawNote (MPEKeyboard& keyboard, juce::Graphics& g, const Note& n, juce::Rectangle<int> keyArea) = 0;
    };

    /** Keys as rounded bars and lines in colour 1, notes as pressure-lit keys with a drag
        line (colour 3) and a stroke-lit ring. */
    struct DefaultLookAndFeel : public juce::LookAndFeel_V3,
                                public MPEKeyboardLookAndFeel
    {
        void drawKeyboard (MPEKeyboard& keyboard, juce::Graphics& g) override;
        void drawNote (MPEKeyboard& keyboard, juce::Graphics& g, const Note& n, juce::Rectangle<int> keyArea) override;
    };

    explicit MPEKeyboard (MainController* mc);
    explicit MPEKeyboard (CustomKeyboardState& state);
    ~MPEKeyboard() override;

    // What a keyboard panel asks of any keyboard; the settings an MPE keyboard does not
    // have give fixed answers and their setters do nothing.
    bool isMPEKeyboard() const override { return true; }
    int getLowestKey() const noexcept { return lowKey; }
    void setLowestKey (int noteNumber);
    void setLowestKeyToDisplay (int lowestKey) override { setLowestKey (lowestKey); }
    int getRangeStart() const override { return lowKey; }
    /** One above the last shown key. */
    int getRangeEnd() const override { return lowKey + numKeys; }
    float getKeyWidth() const override { return (float) getWidth() / (float) numKeys; }
    float getBlackKeyRatio() const noexcept { return 0.5f; }
    double getBlackNoteLengthProportion() const override { return getBlackKeyRatio(); }
    bool isShowingOctaveNumbers() const override { return false; }
    bool isUsingCustomGraphics() const override { return false; }
    bool isToggleModeEnabled() const override { return false; }
    int getMidiChannel() const override { return 1; }
    bool isUsingVectorGraphics() const override { return true; }
    bool isUsingFlatStyle() const override { return false; }
    void setUseCustomGraphics (bool) override {}
    void setRange (int, int) override {}
    void setKeyWidth (float) override {}
    void setShowOctaveNumber (bool) override {}
    void setBlackNoteLengthProportion (float) override {}
    void setEnableToggleMode (bool) override {}
    void setMidiChannel (int) override {}
    void setUseVectorGraphics (bool, bool) override {}

    /** The channels of MPE notes (clamped to 1..16, the end never below the start). */
    void setChannelRange (int startChannel, int endChannel);
    int getLowChannel() const noexcept { return lowChannel; }
    int getHighChannel() const noexcept { return highChannel; }

    /** A whole message from the engine's MIDI (bend, pressure, controller 74, notes): any
        thread, queued like the keyboard state's note callbacks. */
    void handleIncomingMidiMessage (const juce::MidiMessage& m) noexcept;

    /** Octave steps: up to 108 and down to 0; the keyboard repaints. */
    void octaveUp();
    void octaveDown();
    juce::TextButton& getOctaveUpButton() noexcept { return octaveUpButton; }
    juce::TextButton& getOctaveDownButton() noexcept { return octaveDownButton; }

    int getNumNotes() const noexcept { return numNotes; }
    const Note& getNote (int index) const noexcept { return notes[(size_t) index]; }

    /** The area of a shown key (k × w, 0, w, key height), or empty for a note outside the 24 keys. */
    juce::Rectangle<int> getKeyArea (int noteNumber) const;
    static bool isBlackKey (int keyIndex) noexcept;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleAsyncUpdate() override;
    void buttonClicked (juce::Button* b) override;

private:
    static juce::uint32 pack (juce::uint8 status, juce::uint8 d1, juce::uint8 d2) noexcept;
    void push (juce::uint32 packed) noexcept;
    void apply (juce::uint32 packed);
    void addNote (const Note& n);
    void removeNoteAt (int index);
    bool channelSounds (int channel) const noexcept;
    /** The channel of a new touch, or -1 when every channel of the range sounds. */
    int takeChannelForTouch();
    void send (const juce::MidiMessage& m);
    int keyCentreX (int noteNumber) const;

    CustomKeyboardState& state;
    moodycamel::ConcurrentQueue<juce::uint32> pendingMessages { queueCapacity };
    std::array<Note, maxNotes + 1> notes;
    int numNotes = 0;
    // lowKey (the keyboard base's field) is the lowest shown key, 36 from construction.
    int lowChannel = 2, highChannel = 16;
    int nextChannel = 1;
    juce::TextButton octaveUpButton { "+" }, octaveDownButton { "-" };
    DefaultLookAndFeel defaultLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPEKeyboard)
};

} // namespace quor
