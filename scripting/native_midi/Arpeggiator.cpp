/*
 * Turns the keys being held into a timed series of steps, each with its own transposition,
 * velocity and length read from three slider packs. A note-on or note-off updates two parallel key
 * lists; the first key plays a step at once, and each step restarts the timer whose callback plays
 * the next. When the last key goes, reset() ends the notes and stops the timer. Control changes
 * don't touch the play state directly: they store values and post request bits, which the MIDI and
 * timer callbacks pick up through handlePendingRequests() before anything else.
 */
#include "scripting/native_midi/Arpeggiator.h"

#include "core/main_controller/MainController.h"
#include "scripting/content/ScriptButton.h"
#include "scripting/content/ScriptComboBox.h"
#include "scripting/content/ScriptLabel.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting/content/ScriptSlider.h"
#include "scripting/content/ScriptSliderPack.h"
#include "scripting/content/ScriptingApiContent.h"
#include "tools/complex_data/SliderPackData.h"

#include <cmath>

namespace quor
{

namespace
{
const char* const parameterIds[] = { "Bypass", "Reset", "NumSteps", "StepReset", "Stride", "SortKeys", "Tempo", "Direction",
                                     "OctaveRange", "Shuffle", "CurrentStep", "EnableTieNotes", "InputChannel", "OutputChannel",
                                     "MPEStartChannel", "Hold" };

// Starts at 1 because the values are those of the direction combo box, whose first item is 1. The
// order matters too: advancePosition() tests for >= upDown.
enum Direction { up = 1, down, upDown, downUp, randomDirection, chords };

/** ((n + i mod n) mod n): a position wrapped into 0 .. n-1; 0 for an empty range. */
int wrap (int i, int n) noexcept
{
    // In C++ the remainder keeps the sign of i, so n is added before the second modulo: for i = -1
    // and n = 4, -1 % 4 is -1, 4 - 1 is 3, and the result is 3.
    return n <= 0 ? 0 : ((n + i % n) % n);
}

// One item per line, with first as value 1. With from = 1, "Channel 3" is value 4, so onControl()
// subtracts one; with from = 2, "Channel 3" is value 3 and can be used as it is.
juce::String channelItems (const char* first, int from)
{
    juce::String items (first);

    for (int c = from; c <= 16; ++c)
        items << "\nChannel " << c;

    return items;
}
} // namespace

Arpeggiator::Arpeggiator (MainController* mc, const juce::String& id, Processor* ownerSynth)
    : HardcodedScriptProcessor (mc, id, ownerSynth)
{
    random.setSeedRandomly();
    // Neutral expression for each channel: the middle of the 7-bit range, and 8192, the centre of
    // the 14-bit pitch wheel, which means no bend.
    slide.fill (64);
    glide.fill (8192);
}

Arpeggiator::~Arpeggiator()
{
    // The var refers to the same object as mpeHolder, so both are let go here.
    mpeHolderValue = juce::var();
    mpeHolder = nullptr;
}

void Arpeggiator::initialise()
{
    HardcodedScriptProcessor::initialise();

    // Its own names, not the component names.
    parameterNames.clearQuick();

    for (auto* name : parameterIds)
        parameterNames.add (name);

    // Has to follow the loop, as the number of slots is the number of names just added.
    updateParameterSlots (parameterNames.size());
    followMpeState (getMainController());
}

// Multiplied by the duration of a quarter note to give a step. Index 11, the start value of the
// speed knob, gives 0.25, a sixteenth; an index outside the table counts as a quarter note.
double Arpeggiator::getTempoFactor (int speedIndex) noexcept
{
    // Quarter notes per note value: 1/1, 1/2D, 1/2, 1/2T, 1/4D, 1/4, 1/4T, ... 1/64T.
    static constexpr double factors[] = { 4.0, 3.0, 2.0, 4.0 / 3.0, 1.5, 1.0, 2.0 / 3.0, 0.75, 0.5, 1.0 / 3.0,
                                          0.375, 0.25, 1.0 / 6.0, 0.1875, 0.125, 1.0 / 12.0, 0.09375, 0.0625, 1.0 / 24.0 };

    return juce::isPositiveAndBelow (speedIndex, (int) std::size (factors)) ? factors[speedIndex] : 1.0;
}

//==============================================================================
// Interface

void Arpeggiator::onInit()
{
    // onInit can run more than once, and a holder that already exists is kept.
    if (mpeHolder == nullptr)
    {
        mpeHolder = new ScriptingObjects::ScriptingMessageHolder (this);
        mpeHolderValue = juce::var (mpeHolder.get());
    }

    content->setWidth (800);
    content->setHeight (550);

    // The pointer argument only carries the component type; it is null and is never dereferenced.
    auto add = [this] (auto* typeTag, const char* name, int x, int y)
    {
        using T = std::remove_pointer_t<decltype (typeTag)>;
        return content->addComponent<T> (name, x, y);
    };

    bypassButton = add ((ScriptButton*) nullptr, "BypassButton", 0, 10);
    setProperties (bypassButton, { { "width", 74 }, { "text", "Bypass" } });

    resetButton = add ((ScriptButton*) nullptr, "ResetButton", 74, 10);
    setProperties (resetButton, {
        { "isMomentary", true }, { "width", 64 }, { "text", "Reset" },
        { "tooltip", "Stops the current sequence if pressed" }
    });

    numStepSlider = add ((ScriptSlider*) nullptr, "NumStepSlider", 10, 110);
    setProperties (numStepSlider, { { "text", "Num Steps" }, { "min", 1 }, { "max", 128 }, { "stepSize", "1" }, { "defaultValue", "4" } });

    stepReset = add ((ScriptSlider*) nullptr, "StepReset", 10, 170);
    setProperties (stepReset, { { "text", "Step Reset" }, { "max", 128 }, { "stepSize", "1" } });

    stepSkipSlider = add ((ScriptSlider*) nullptr, "StepSkipSlider", 10, 230);
    setProperties (stepSkipSlider, { { "text", "Stride" }, { "min", -12 }, { "max", 12 }, { "stepSize", "1" }, { "middlePosition", 0 } });

    sortKeysButton = add ((ScriptButton*) nullptr, "SortKeysButton", 10, 300);
    setProperty (sortKeysButton, "text", "Sort Keys");

    speedKnob = add ((ScriptSlider*) nullptr, "SpeedKnob", 10, 340);
    setProperties (speedKnob, { { "mode", "TempoSync" }, { "text", "Speed" } });

    sequenceComboBox = add ((ScriptComboBox*) nullptr, "SequenceComboBox", 10, 410);
    setProperties (sequenceComboBox, { { "text", "Direction" }, { "items", "Up\nDown\nUp-Down\nDown-Up\nRandom\nChords" } });

    octaveRange = add ((ScriptSlider*) nullptr, "OctaveRange", 10, 445);
    setProperties (octaveRange, { { "min", -2 }, { "max", 4 }, { "stepSize", "1" } });

    shuffle = add ((ScriptSlider*) nullptr, "Shuffle", 150, 445);
    setProperty (shuffle, "mode", "NormalizedPercentage");

    currentValue = add ((ScriptSlider*) nullptr, "CurrentValue", 160, 400);
    setProperties (currentValue, {
        { "width", 512 }, { "height", 16 }, { "max", 4 }, { "bgColour", (juce::int64) 0x13ffffff },
        { "itemColour", (juce::int64) 0x28ffffff }, { "itemColour2", 0 }, { "saveInPreset", false },
        { "style", "Horizontal" }, { "enabled", false }, { "stepSize", "1" }
    });

    enableTie = add ((ScriptButton*) nullptr, "EnableTie", 0, 70);
    setProperty (enableTie, "text", "Tie 100%");

    packBg = add ((ScriptPanel*) nullptr, "packBg", 150, 5);
    setProperties (packBg, { { "width", 532 }, { "height", 422 } });

    auto makePack = [&] (const char* name, int y, int slot, float defaultValue)
    {
        auto* pack = content->addComponent<ScriptSliderPack> (name, 160, y);

        if (pack != nullptr)
        {
            pack->registerAtParent (slot);

            if (auto* d = pack->getSliderPackData())
                d->setDefaultValue (defaultValue);
        }

        return pack;
    };

    semiTonePack = makePack ("SemiToneSliderPack", 30, 0, 0.0f);
    setProperties (semiTonePack, { { "width", 512 }, { "min", -24 }, { "max", 24 }, { "sliderAmount", 4 }, { "stepSize", 1 } });

    velocityPack = makePack ("VelocitySliderPack", 160, 1, 127.0f);
    setProperties (velocityPack, { { "width", 512 }, { "min", 1 }, { "max", 127 }, { "sliderAmount", 4 }, { "stepSize", "1" } });

    lengthPack = makePack ("LengthSliderPack", 290, 2, 75.0f);
    setProperties (lengthPack, { { "width", 512 }, { "max", 100 }, { "sliderAmount", 4 }, { "stepSize", "1" } });

    auto makeChannelBox = [&] (const char* name, int x, int y, const char* first, int from, const char* tooltip)
    {
        auto* box = content->addComponent<ScriptComboBox> (name, x, y);

        if (box != nullptr)
        {
            box->setPropertyValue (ScriptComboBox::items, "", juce::dontSendNotification);
            setProperty (box, "items", channelItems (first, from));

            if (tooltip != nullptr)
                setProperty (box, "tooltip", tooltip);
        }

        return box;
    };

    channelSelector = makeChannelBox ("ChannelSelector", 300, 460, "All Channels", 1, "The MIDI channel that is fed into the arpeggiator.");
    outputChannelSelector = makeChannelBox ("OutputChannelSelector", 300, 515, "Use input channel", 1, "The MIDI channel that is used for the arpeggiated notes");
    // These lists begin at channel 2, because isAccepted() lets channel 1 through in MPE mode
    // whatever range is chosen.
    mpeStartChannel = makeChannelBox ("MPEStartChannel", 450, 460, "Inactive", 2, nullptr);
    mpeEndChannel = makeChannelBox ("MPEEndChannel", 450, 515, "Inactive", 2, nullptr);
    setProperty (mpeEndChannel, "text", "MPE End Channel");

    holdButton = add ((ScriptButton*) nullptr, "Hold", 85, 70);
    setProperties (holdButton, { { "width", 60 }, { "tooltip", "Holds the sequence if the sustain pedal is pressed" } });

    setProperties (enableTie, { { "width", 85 }, { "tooltip", "Ties steps with 100% length to the next note" } });

    // Needs all the controls above to exist: the labels take their position from them, and a null
    // one is left out.
    addLabelsAndStartValues();

    // Audio-thread state back to its start (a restore runs onInit again).
    resetPlayState();
}

// Puts each label 20 pixels above its control, so the semitone pack at y = 30 gets its label at y
// = 10, and then gives the controls their start values.
void Arpeggiator::addLabelsAndStartValues()
{
    struct LabelSpec { const char* name; const char* text; ScriptComponent* target; };
    const LabelSpec labels[] = {
        { "NoteLabel", "Note Numbers", semiTonePack }, { "VeloLabel", "Velocity", velocityPack },
        { "LengthLabel", "Note Length", lengthPack }, { "MIDILabel1", "Input Channel", channelSelector },
        { "MIDILabel2", "Output Channel", outputChannelSelector }, { "MIDILabel3", "MPE Start Channel", mpeStartChannel },
        { "MIDILabel4", "MPE End Channel", mpeEndChannel },
    };

    for (const auto& l : labels)
    {
        if (l.target == nullptr)
            continue;

        const int x = (int) l.target->getPropertyValueAt (ScriptComponent::x);
        const int y = (int) l.target->getPropertyValueAt (ScriptComponent::y) - 20;
        auto* label = content->addComponent<ScriptLabel> (l.name, x, y);
        setProperties (label, {
            { "text", l.text }, { "alignment", "left" }, { "saveInPreset", false },
            { "width", l.target->getPropertyValueAt (ScriptComponent::width) }, { "height", 20 },
            { "fontName", "Oxygen" }, { "fontStyle", "Bold" }, { "editable", false }, { "multiline", false }
        });
    }

    // The values at the end of onInit.
    for (auto [c, v] : { std::pair<ScriptComponent*, int> { resetButton, 0 }, { numStepSlider, 4 }, { stepSkipSlider, 1 },
                         { speedKnob, 11 }, { sequenceComboBox, 1 }, { octaveRange, 0 }, { currentValue, 0 }, { enableTie, 1 },
                         { channelSelector, 1 }, { outputChannelSelector, 1 }, { mpeStartChannel, 2 }, { mpeEndChannel, 16 } })
        if (c != nullptr)
            c->setValue (v);

    // A length of 75 is below the 100 that tieCondition() asks for, so no step is tied until a
    // length is raised, even though the tie button starts switched on.
    for (auto [pack, v] : { std::pair<ScriptSliderPack*, double> { semiTonePack, 0.0 }, { velocityPack, 127.0 }, { lengthPack, 75.0 } })
        if (pack != nullptr)
            pack->setAllValues (v);
}

// Only clears the bookkeeping. Unlike reset(), it sends no note-offs and doesn't stop the timer.
void Arpeggiator::resetPlayState()
{
    clearHeldKeys();
    sustainedKeys.clear();
    sequence.clear();
    sortedSequence.clear();
    pendingIds.clear();
    extraChordIds.clear();
    playing = tieActive = swingToggle = false;
    currentStep = stepsSinceReset = sequenceIndex = 0;
    direction = 1;
    chordIds = {};
    // One eightieth of a second, 12.5 ms. Before the sample rate is known 44100 is assumed, which
    // gives 551 samples; onNoteOn() works it out again from the actual rate.
    minNoteLength = (int) (juce::jmax (1.0, getSampleRate() > 0.0 ? getSampleRate() : 44100.0) / 80.0);
}

//==============================================================================
// Reading the controls

bool Arpeggiator::isBypassButtonOn() const
{
    return readKnob (bypassButton) > 0.5;
}

// A missing control reads as 0, so a missing button counts as off.
double Arpeggiator::readKnob (ScriptComponent* c) const
{
    return c != nullptr ? toBoundedDouble (c->getValue(), -1.0e6, 1.0e6, 0.0) : 0.0;
}

// Reading has a side effect: a valid index also becomes the displayed index of the pack. A missing
// pack or an index past its end gives 0, which as a length means a silent step.
float Arpeggiator::readPack (ScriptSliderPack* pack, int index) const
{
    auto* d = pack != nullptr ? pack->getSliderPackData() : nullptr;

    if (d == nullptr || ! juce::isPositiveAndBelow (index, d->getNumSliders()))
        return 0.0f;

    d->setDisplayedIndex (index);
    return d->getValue (index);
}

int Arpeggiator::getNumPackSliders (ScriptSliderPack* pack) const
{
    return pack != nullptr ? pack->getNumSliders() : 0;
}

// The exact comparison works because the length pack moves in whole steps up to 100, a number that
// a float holds exactly.
bool Arpeggiator::tieCondition() const
{
    return readKnob (enableTie) > 0.5 && readPack (lengthPack, currentStep) == 100.0f;
}

// Must be called before playNextStep() moves currentStep on. With 4 sliders, step 3 and stride 1
// it reads slider 0; with step 0 and stride -1 it reads slider 3.
float Arpeggiator::nextStepLength() const
{
    const int c = getNumPackSliders (lengthPack);
    const int index = wrap (readInt (stepSkipSlider) + currentStep, c);
    return readPack (lengthPack, index);
}

void Arpeggiator::setCurrentValueDisplay (int v)
{
    if (currentValue != nullptr)
        currentValue->setValue (v);
}

//==============================================================================
// Requests from other threads

void Arpeggiator::mpeEnabledChanged (bool enabled)
{
    MpeStateFollower::mpeEnabledChanged (enabled);
    // The mode decides which channels isAccepted() lets in, so the note-off of a key already held
    // might no longer get through. Dropping all held keys keeps such a key from playing on.
    request (resetAndStop);
}

void Arpeggiator::setBypassed (bool shouldBeBypassed, dispatch::DispatchType notify)
{
    // Read before the base class changes it: only the step from bypassed to active asks for a
    // reset, so that keys and notes from before the bypass are not resumed.
    const bool was = isBypassed();
    HardcodedScriptProcessor::setBypassed (shouldBeBypassed, notify);

    if (was && ! shouldBeBypassed)
        request (resetAndStop);
}

// The blocks run in a deliberate order. Sustained keys go before the resets, and the requested
// step comes last because reset() sets currentStep to 0 and would wipe it out.
void Arpeggiator::handlePendingRequests()
{
    mpe = isMpeEnabled();
    // Takes all bits and clears them in one atomic operation, so a request posted after this point
    // stays set for the next callback.
    const auto r = requests.exchange (0);

    if (r == 0)
        return;

    // Up, down and chords fix the direction at once. The other modes keep the present one; the
    // up-down modes turn it at the ends of the sequence.
    if ((r & directionChanged) != 0)
    {
        const int mode = directionMode.load();

        if (mode == up || mode == chords)
            direction = 1;
        else if (mode == down)
            direction = -1;
    }

    // These keys were released while Hold was on and stayed in the key lists, so their removal is
    // made up for here.
    if ((r & releaseSustained) != 0)
    {
        for (int i = 0; i < sustainedKeys.size; ++i)
        {
            heldKeys.removeFirst (sustainedKeys[i]);
            sortedKeys.removeFirst (sustainedKeys[i]);
        }

        sustainedKeys.clear();

        if (heldKeys.isEmpty())
            reset (false, true);
    }

    // Stopping covers everything the gentler reset does, so only one of the two runs. The keys
    // must be cleared as well, or the timer and note handling would still find them held.
    if ((r & resetAndStop) != 0)
    {
        clearHeldKeys();
        reset (true, true);
    }
    else if ((r & resetKeepPlaying) != 0)
    {
        reset (true, false);
    }

    // The counter is set along with the step, as if the steps before it had been played: with a
    // step reset of 4 and a requested step of 3, one more step sounds before the return to step 0.
    if ((r & stepSet) != 0)
        currentStep = stepsSinceReset = requestedStep.load();
}

//==============================================================================
// Callbacks

bool Arpeggiator::isAccepted (const QuorEvent& e) const noexcept
{
    const int ch = e.getChannel();

    // Outside MPE mode 0 stands for all channels. In MPE mode the input channel is not looked at,
    // only channel 1 and the chosen range.
    if (! mpe)
        return inputChannel.load() == 0 || inputChannel.load() == ch;

    return ch == 1 || (ch >= mpeStart.load() && ch <= mpeEnd.load());
}

// Swallows the incoming note when the arpeggio goes out on the same channel, so that the played
// key doesn't sound along with it. With input channel 2 and output channel 5 the original note
// passes through.
void Arpeggiator::consumeByChannelRule()
{
    if (sameChannel.load() || mpe)
        Message->ignoreEvent (true);
}

void Arpeggiator::sortKeys() noexcept
{
    // Insertion sort: stable and in place (std::stable_sort would allocate a buffer).
    for (int i = 1; i < sortedKeys.size; ++i)
    {
        const auto k = sortedKeys.items[(size_t) i];
        int j = i - 1;

        // Strictly greater, so equal notes on different channels stay in order of arrival. With
        // 60, 67 and a new 64, 67 moves up one place and 64 lands between them.
        for (; j >= 0 && sortedKeys.items[(size_t) j].note > k.note; --j)
            sortedKeys.items[(size_t) j + 1] = sortedKeys.items[(size_t) j];

        sortedKeys.items[(size_t) j + 1] = k;
    }
}

// Only the first key starts the sequence. Later keys just join the lists and are heard from the
// next timer step on, apart from late notes of a chord.
void Arpeggiator::onNoteOn()
{
    handlePendingRequests();
    const auto& e = *getCurrentMidiEvent();

    if (isBypassButtonOn() || ! isAccepted (e))
        return;

    const Key key { (uint8_t) e.getNoteNumber(), (uint8_t) e.getChannel() };

    // A new note starts with neutral expression instead of what the last note on its channel left
    // behind. The arrays are indexed by the channel number itself, hence the check.
    if (mpe && key.channel <= 16)
    {
        glide[key.channel] = 8192;
        pressure[key.channel] = 0;
        slide[key.channel] = 64;
    }

    consumeByChannelRule();
    minNoteLength = (int) (getSampleRate() / 80.0);

    // A repeated note-on changes nothing. Both lists get and lose the same keys together, and
    // buildSequences() relies on this when it walks them with one index.
    if (! heldKeys.contains (key))
    {
        if (hold.load())
            sustainedKeys.removeFirst (key);

        heldKeys.add (key);
        sortedKeys.add (key);
        sortKeys();
    }

    if (playing)
    {
        // The fingers of a chord rarely land together, so a key that arrives within 20 ms of the
        // first one still sounds with it. chordStartTime is set only when the sequence starts, so
        // keys added later wait for the next step.
        if (directionMode.load() == chords && Engine->getUptime() - chordStartTime < 0.02)
        {
            Key joined = key;
            joined.note = (uint8_t) (joined.note + (int) readPack (semiTonePack, currentStep));
            const int id = sendNoteOn (joined);

            if (id >= 0)
            {
                Synth->noteOffDelayedByEventId (id, juce::jmax (minimumNoteLength(), noteLength));
                // Kept apart from chordIds, which is a single unbroken range of ids; reset() ends
                // the notes of both.
                extraChordIds.add (id);
            }
        }

        return;
    }

    if (directionMode.load() == chords)
        chordStartTime = Engine->getUptime();

    playNextStep();
}

void Arpeggiator::onNoteOff()
{
    handlePendingRequests();
    const auto& e = *getCurrentMidiEvent();

    if (! isAccepted (e) || isBypassButtonOn())
        return;

    consumeByChannelRule();
    const Key key { (uint8_t) e.getNoteNumber(), (uint8_t) e.getChannel() };

    // With Hold on, the key is only remembered as released and stays in the key lists, so it goes
    // on playing until Hold is switched off.
    if (hold.load())
    {
        if (! sustainedKeys.contains (key))
            sustainedKeys.add (key);
    }
    else
    {
        heldKeys.removeFirst (key);
        sortedKeys.removeFirst (key);
    }

    // The notes of this sequence are ended one by one, without an all-notes-off that would reach
    // other notes too.
    if (heldKeys.isEmpty())
        reset (false, true);
}

// Stores the latest expression of each channel for sendNoteOn(), which sends it along with the
// notes it generates. The event itself is not consumed.
void Arpeggiator::onController()
{
    handlePendingRequests();

    if (isBypassButtonOn() || ! mpe)
        return;

    const auto& e = *getCurrentMidiEvent();
    const int ch = e.getChannel();

    if (! juce::isPositiveAndBelow (ch, 17))
        return;

    using T = QuorEvent::Type;

    if (e.getType() == T::Controller && e.getControllerNumber() == 74)
        slide[(size_t) ch] = (uint8_t) e.getControllerValue();
    else if (e.getType() == T::PitchBend)
        glide[(size_t) ch] = (uint16_t) e.getPitchWheelValue();
    else if (e.getType() == T::Aftertouch)
        pressure[(size_t) ch] = (uint8_t) e.getNoteNumber(); // the first data byte
}

void Arpeggiator::onTimer (int)
{
    handlePendingRequests();

    if (! isBypassButtonOn() && ! heldKeys.isEmpty())
        playNextStep();
}

// Passes false to reset(), so an incoming all-notes-off isn't answered with another one.
void Arpeggiator::onAllNotesOff()
{
    handlePendingRequests();

    if (isBypassButtonOn())
        return;

    clearHeldKeys();
    reset (false, true);
}

void Arpeggiator::onControl (ScriptComponent* component, const juce::var& value)
{
    if (component == nullptr)
        return;

    if (component == numStepSlider)
    {
        // The packs and the step display get the same count, so a step index within Num Steps also
        // has a slider in each pack.
        const int n = toBoundedInt (value, 1, 128, 4);

        for (auto* pack : { semiTonePack, velocityPack, lengthPack })
            if (pack != nullptr)
                pack->handlePropertyChange ("sliderAmount", n, juce::dontSendNotification);

        if (currentValue != nullptr)
            currentValue->handlePropertyChange ("max", n, juce::dontSendNotification);
    }
    else if (component == bypassButton || component == resetButton)
    {
        request (resetAndStop);
    }
    else if (component == sequenceComboBox)
    {
        // The mode is stored before the request is posted, so whoever sees the bit also finds the
        // new mode.
        const int mode = toBoundedInt (value, 1, 6, 1);
        directionMode.store (mode);
        randomMode.store (mode == randomDirection);
        request (directionChanged);
    }
    else if (component == channelSelector)
    {
        request (resetKeepPlaying);
        const int v = toBoundedInt (value, 1, 17, 1);
        inputChannel.store (v - 1);
        // v is the channel plus one. Input channel 3 arrives as 4 and matches an output channel of
        // 3, since 3 + 1 is 4; an output of 0 follows the input and so matches as well.
        sameChannel.store (outputChannel.load() == 0 || v == outputChannel.load() + 1);
    }
    else if (component == outputChannelSelector)
    {
        request (resetKeepPlaying);
        const int v = toBoundedInt (value, 1, 17, 1);
        outputChannel.store (v - 1);
        sameChannel.store (v == 1 || v == inputChannel.load() + 1);
    }
    else if (component == holdButton)
    {
        const bool newHold = toBoundedDouble (value, 0.0, 1.0, 0.0) > 0.5;

        // exchange() returns the old state, so only a change from on to off releases the sustained
        // keys.
        if (hold.exchange (newHold) && ! newHold)
            request (releaseSustained);
    }
    else if (component == mpeStartChannel || component == mpeEndChannel)
    {
        // Both boxes are read whichever one changed, so the pair is worked out as a whole. If
        // either is "Inactive", value 1, the range becomes 2 to 16.
        int start = readInt (mpeStartChannel), end = readInt (mpeEndChannel);

        if (start == 1 || end == 1)
            start = 2, end = 16;

        mpeStart.store (start);
        mpeEnd.store (end);
    }
    else if (component == currentValue)
    {
        const int last = juce::jmax (0, getNumPackSliders (velocityPack) - 1);
        requestedStep.store (toBoundedInt (value, 0, last, 0));
        request (stepSet);
    }
}

//==============================================================================
// Steps

void Arpeggiator::playNextStep()
{
    // The order of the calls matters: this one sets stepSeconds, from which the note length is
    // derived, and the sequences must be rebuilt before a position in them is chosen.
    scheduleNextStep();
    buildSequences();

    const int n = sequence.size;
    advancePosition (n);
    // Comes after advancePosition() so that the restart position wins over the one just found.
    const int resetAfter = applyStepReset();

    // 6. The key of the step and the packs' values.
    const auto& source = readKnob (sortKeysButton) > 0.5 ? sortedSequence : sequence;
    // With no keys the result is channel 0, which sendNoteOn() turns down, so the step stays
    // silent.
    currentKey = juce::isPositiveAndBelow (sequenceIndex, source.size) ? source[sequenceIndex] : Key { 0, 0 };
    // A sum below 0 wraps in the 8-bit type: 5 - 12 becomes 249. That is above 127, so
    // sendNoteOn() rejects it.
    currentKey.note = (uint8_t) (currentKey.note + (int) readPack (semiTonePack, currentStep));
    velocity = (int) readPack (velocityPack, currentStep);
    // A percentage of the step before swing. At 120 bpm, a sixteenth lasts 0.125 s, so 75 percent
    // at 44100 Hz gives 4134 samples.
    const float lengthPercent = readPack (lengthPack, currentStep);

    // 7. The length of its notes in samples.
    noteLength = (int) (stepSeconds * getSampleRate() * (double) lengthPercent / 100.0);

    soundStep (n, lengthPercent);

    // 9. - 12.
    if (! randomMode.load())
        sequenceIndex += direction;

    // The display counts from 1 while playing; 0 is what a reset shows.
    setCurrentValueDisplay (currentStep + 1);
    // A stride of -1 goes from step 0 to step 3 when there are 4 steps, and a stride of 0 stays on
    // the same step.
    currentStep = wrap (currentStep + readInt (stepSkipSlider), readInt (numStepSlider));

    if (resetAfter > 0)
        ++stepsSinceReset;
}

// 1. The step length: the host tempo (120 without one), never below 40 ms; 2. swing.
void Arpeggiator::scheduleNextStep()
{
    const double bpm = Engine->getHostBpm();
    // At 120 bpm and index 11: 60000 / 120 * 0.25 = 125 ms.
    const float milliseconds = (float) (60000.0 / bpm * getTempoFactor (readInt (speedKnob)));
    stepSeconds = juce::jmax ((double) milliseconds / 1000.0, minStepSeconds);

    // Long and short steps take turns and add up to two plain ones, so the tempo holds. A shuffle
    // of 0.5 gives s = 0.25, and steps of 125 ms become 156.25 ms and 93.75 ms. After a stop the
    // long one comes first.
    const double s = readKnob (shuffle) * 0.5;
    Synth->startTimer (stepSeconds * (swingToggle ? 1.0 - s : 1.0 + s));
    swingToggle = ! swingToggle;
    playing = true;
}

// 3. The sequences over the octave range (rebuilt in place).
void Arpeggiator::buildSequences()
{
    // Rebuilding for each step is what lets added and released keys take effect at the next one.
    // The late chord notes can be forgotten here, as their note-offs were scheduled when they
    // started.
    extraChordIds.clear();
    sequence.clear();
    sortedSequence.clear();
    const int range = juce::jlimit (-2, 4, readInt (octaveRange));
    const int sign = range < 0 ? -1 : 1;

    // Octave 0 is always included: keys 60 and 64 with a range of 1 give 60, 64, 72, 76, and key
    // 60 with a range of -1 gives 60, 48.
    for (int j = 0; j <= std::abs (range); ++j)
    {
        for (int i = 0; i < heldKeys.size; ++i)
        {
            Key k = heldKeys[i];
            k.note = (uint8_t) (k.note + sign * 12 * j);

            // Octaves can overlap: 60 and 72 with a range of 1 give 60, 72, 84, and 72 isn't
            // played twice per round.
            if (! sequence.contains (k))
                sequence.add (k);

            Key sk = sortedKeys[i];
            sk.note = (uint8_t) (sk.note + sign * 12 * j);

            if (! sortedSequence.contains (sk))
                sortedSequence.add (sk);
        }
    }
}

// 4. The next position in a sequence of n keys.
void Arpeggiator::advancePosition (int n)
{
    if (randomMode.load())
    {
        const int size = sortedSequence.size;
        int i = size > 0 ? random.nextInt (size) : 0;

        // Avoids playing the same position twice in a row once there are more than two keys. The
        // number of draws is capped, and if all of them repeat, the next position is taken, so the
        // loop can't run on.
        for (int tries = 0; size > 2 && i == sequenceIndex && tries < 64; ++tries)
            i = random.nextInt (size);

        if (size > 2 && i == sequenceIndex)
            i = (sequenceIndex + 1) % size;

        sequenceIndex = i;
    }
    else
    {
        int i = sequenceIndex;

        if (readKnob (sortKeysButton) > 0.5 && sequenceIndex > 1)
            i = sortedSequence.indexOf (currentKey) + direction;

        // The last step has already added the direction, so the index may be -1 or n here.
        // Wrapping also brings it back into range when keys were released in the meantime.
        sequenceIndex = wrap (i, n);

        // Turning on the end key itself means it sounds once: three keys give 0, 1, 2, 1, 0. A
        // single key is both ends at once and is left out. Chords get here too, but there the
        // position doesn't choose the notes.
        if (directionMode.load() >= upDown && n > 1)
        {
            if (direction > 0 && sequenceIndex == n - 1)
                direction = -1;
            else if (direction < 0 && sequenceIndex == 0)
                direction = 1;
        }
    }
}

// 5. Step reset: back to the first step after the set number of steps; returns that number.
int Arpeggiator::applyStepReset()
{
    // With a value of 3 and a stride of 1, steps 0, 1 and 2 play, the counter reaches 3, and the
    // next call goes back to step 0. While the value is 0 the counter is held at 0, so switching
    // it on starts a full count.
    const int resetAfter = readInt (stepReset);

    if (resetAfter <= 0)
    {
        stepsSinceReset = 0;
    }
    else if (stepsSinceReset >= resetAfter)
    {
        currentStep = 0;
        stepsSinceReset = 0;
        setCurrentValueDisplay (0);
        applyDirectionStart();
        // Otherwise a single tied key would be held over the restart instead of being struck
        // again.
        tieActive = false;
    }

    return resetAfter;
}

// 8. Sounding: the notes of the step, their ends and ties.
void Arpeggiator::soundStep (int n, float lengthPercent)
{
    if (n >= 2 && lengthPercent != 0.0f)
    {
        // A note held by a tie while there was only one key has no end scheduled yet, so it gets
        // one now that several keys take turns.
        for (int i = 0; i < pendingIds.size; ++i)
            Synth->noteOffDelayedByEventId (pendingIds[i], minimumNoteLength());

        pendingIds.clear();
        tieActive = false;
        chordIds = playCurrentNotes();

        // At 100 percent the note ends just as the next begins; the extra time makes them overlap.
        // A silent next step has nothing to overlap with.
        if (tieCondition() && nextStepLength() != 0.0f)
            noteLength += minimumNoteLength();

        for (int id = chordIds.first; id < chordIds.end; ++id)
            if (id >= 0)
                Synth->noteOffDelayedByEventId (id, juce::jmax (noteLength, minimumNoteLength()));
    }
    else if (n == 1)
    {
        // With one key, a tie means the sounding note carries on: no new note is started, and its
        // id waits in pendingIds until a step that isn't tied.
        if (! tieActive && lengthPercent != 0.0f)
        {
            chordIds = playCurrentNotes();

            for (int id = chordIds.first; id < chordIds.end; ++id)
                if (id >= 0)
                    pendingIds.add (id);
        }

        tieActive = tieCondition();

        if (! tieActive)
            sendPendingNoteOffs();

        // Nothing follows to tie to, so the held note ends with this step. If the step wasn't
        // tied, pendingIds is already empty and the loop does nothing.
        if (nextStepLength() == 0.0f)
        {
            tieActive = false;

            for (int i = 0; i < pendingIds.size; ++i)
                Synth->noteOffDelayedByEventId (pendingIds[i], noteLength);

            pendingIds.clear();
        }
    }
}

// Returns the ids as a range whose end is not included, so notes of one chord are expected to get
// consecutive ids. If nothing sounded the range is empty, and the callers' loops do nothing.
Arpeggiator::IdRange Arpeggiator::playCurrentNotes()
{
    if (directionMode.load() != chords)
    {
        const int id = sendNoteOn (currentKey);
        return id >= 0 ? IdRange { id, id + 1 } : IdRange { -1, -1 };
    }

    int first = 0, last = -1;
    // Chords start from the untransposed sorted keys, not from currentKey, so the step's
    // transposition is applied to each note here.
    const int semitones = (int) readPack (semiTonePack, currentStep);

    for (int i = 0; i < sortedSequence.size; ++i)
    {
        Key k = sortedSequence[i];
        k.note = (uint8_t) (k.note + semitones);
        const int id = sendNoteOn (k);

        if (id > 0 && first == 0)
            first = id;

        if (id >= 0)
            last = id;
    }

    return { first, juce::jmax (first, last + 1) };
}

int Arpeggiator::sendNoteOn (Key key)
{
    // A note outside 0..127 would be refused by addNoteOn: the step sounds nothing.
    if (key.note > 127 || key.channel < 1 || key.channel > 16)
        return -1;

    // In MPE mode the note keeps the channel of its key, because the expression sent after it
    // applies to that channel.
    const int channel = (mpe || outputChannel.load() == 0) ? key.channel : outputChannel.load();
    const int id = Synth->addNoteOn (channel, key.note, juce::jlimit (1, 127, velocity), 0);

    if (id >= 0 && mpe && mpeHolder != nullptr)
    {
        const auto timestamp = (int) (getCurrentMidiEvent() != nullptr ? getCurrentMidiEvent()->getTimestamp() & QuorEvent::timestampMask : 0);
        const int ch = key.channel;

        QuorEvent cc (QuorEvent::Type::Controller, 74, slide[(size_t) ch], (uint8_t) ch);
        // The 14-bit value is split into its low and high seven bits: 8192 becomes 0 and 64.
        QuorEvent bend (QuorEvent::Type::PitchBend, (uint8_t) (glide[(size_t) ch] & 0x7f), (uint8_t) ((glide[(size_t) ch] >> 7) & 0x7f), (uint8_t) ch);
        QuorEvent touch (QuorEvent::Type::Aftertouch, pressure[(size_t) ch], 0, (uint8_t) ch);

        for (auto* e : { &cc, &bend, &touch })
        {
            e->setTimestamp (timestamp);
            mpeHolder->setMessage (*e);
            Synth->addMessageFromHolder (mpeHolderValue);
        }
    }

    return id;
}

// Emptying the list afterwards keeps a later step or reset from scheduling the same note-offs
// again.
void Arpeggiator::sendPendingNoteOffs()
{
    for (int i = 0; i < pendingIds.size; ++i)
        Synth->noteOffDelayedByEventId (pendingIds[i], juce::jmax (minimumNoteLength(), noteLength));

    pendingIds.clear();
}

void Arpeggiator::applyDirectionStart()
{
    const int mode = directionMode.load();

    if (mode == down || mode == downUp)
    {
        direction = -1;
        // This is -1 while the sequence is empty. A later wrap() turns that into the last key, for
        // example 2 with three keys, and playNextStep() checks the index before using it.
        sequenceIndex = sequence.size - 1;
    }
    else
    {
        direction = 1;
        sequenceIndex = 0;
    }
}

// Goes back to the first step in either case. With stopArp it also ends the notes and the timer;
// without it the running timer carries on from the start. The held keys are left alone, so a
// caller that wants them gone clears them first.
void Arpeggiator::reset (bool doAllNotesOff, bool stopArp)
{
    if (stopArp)
    {
        for (int id = chordIds.first; id < chordIds.end; ++id)
            if (id >= 0)
                Synth->noteOffByEventId (id);

        for (int i = 0; i < extraChordIds.size; ++i)
            Synth->noteOffByEventId (extraChordIds[i]);

        chordIds = {};
        extraChordIds.clear();
        // A note held by a tie has no other end scheduled, so it must get one before the timer
        // stops and no further step follows.
        sendPendingNoteOffs();
        Synth->stopTimer();
        // Lets the next note-on start a new sequence at once instead of waiting for a timer that
        // no longer runs.
        playing = false;
        swingToggle = false;
    }

    currentStep = 0;
    stepsSinceReset = 0;
    setCurrentValueDisplay (0);
    applyDirectionStart();

    if (doAllNotesOff)
        Engine->allNotesOff();

    tieActive = false;
}

} // namespace quor
