/*
 * Shows a row of keys on which each touch plays a note on its own MIDI channel, so that bend,
 * slide and pressure act on that note alone. Mouse events edit the note list directly and send the
 * result to the keyboard state. Messages coming from the state are packed into a queue and applied
 * to the same list later, in handleAsyncUpdate. paint draws from that list, so it must hold
 * touched and received notes alike, without duplicates.
 */
#include "components/widgets/MPEKeyboard.h"

#include "core/main_controller/MainController.h"

#include <cmath>

namespace quor
{

namespace
{
constexpr bool blackKeyPattern[12] = { false, true, false, true, false, false, true, false, true, false, true, false };

/** The colour with its alpha byte scaled, rounded and limited to 0..255. */
juce::Colour withAlphaScaled (juce::Colour c, float factor)
{
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (c.getAlpha() * factor)));
}

juce::uint8 limitedAlpha (float alpha)
{
    return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha));
}

int limitedChannel (int channel)
{
    return juce::jlimit (1, 16, channel);
}
} // namespace

// A finger index of -1 matches any finger, so a note that carries no finger equals a touch with
// the same key and channel. This makes the comparison non-transitive: fingers 0 and 1 both equal
// -1 but not each other.
bool MPEKeyboard::Note::operator== (const Note& other) const noexcept
{
    return noteNumber == other.noteNumber && channel == other.channel
           && (fingerIndex == other.fingerIndex || fingerIndex == -1 || other.fingerIndex == -1);
}

// Reads the state through mc at once, so mc must not be null.
MPEKeyboard::MPEKeyboard (MainController* mc) : MPEKeyboard (mc->getKeyboardState()) {}

MPEKeyboard::MPEKeyboard (CustomKeyboardState& s) : state (s)
{
    lowKey = 36;
    state.addListener (this);
    setLookAndFeel (&defaultLookAndFeel);
    setColour (bgColour, juce::Colour (0xff000000));
    setColour (keyOnColour, juce::Colour (0x80ffffff));
    setColour (noteColour, juce::Colour (0xffffffff));
    setColour (dragColour, juce::Colour (0xff90ffb1));
    octaveUpButton.addListener (this);
    octaveDownButton.addListener (this);
    addChildComponent (octaveUpButton);
    addChildComponent (octaveDownButton);
}

MPEKeyboard::~MPEKeyboard()
{
    // Leaving the state comes first: a callback arriving after cancelPendingUpdate could trigger a
    // new update on a keyboard being destroyed.
    state.removeListener (this);
    cancelPendingUpdate();
    numNotes = 0;

    juce::uint32 dropped;
    while (pendingMessages.try_dequeue (dropped)) {}

    // The look and feel is a member and is destroyed before the component base, which must not be
    // left pointing at it.
    setLookAndFeel (nullptr);
}

void MPEKeyboard::setLowestKey (int noteNumber)
{
    lowKey = juce::jlimit (0, 127, noteNumber);
    repaint();
}

void MPEKeyboard::setChannelRange (int startChannel, int endChannel)
{
    lowChannel = limitedChannel (startChannel);
    // A reversed range collapses to its start: (5, 3) becomes 5..5, so the range holds at least
    // one channel and the modulo in takeChannelForTouch has a divisor of at least 1.
    highChannel = juce::jmax (lowChannel, limitedChannel (endChannel));
}

void MPEKeyboard::octaveUp()
{
    lowKey = juce::jmin (108, lowKey + 12);
    repaint();
}

void MPEKeyboard::octaveDown()
{
    lowKey = juce::jmax (0, lowKey - 12);
    repaint();
}

void MPEKeyboard::buttonClicked (juce::Button* b)
{
    if (b == &octaveUpButton)
        octaveUp();
    else if (b == &octaveDownButton)
        octaveDown();
}

bool MPEKeyboard::isBlackKey (int keyIndex) noexcept
{
    // The extra + 12 folds negative indices into the table: -1 % 12 is -1 in C++, which becomes
    // 11.
    return blackKeyPattern[((keyIndex % 12) + 12) % 12];
}

// Every semitone, black or white, has its own column of equal width, so a key can be found from x
// alone. Keys that are not on show give an empty rectangle, which callers test for. With a key
// width of 10.5, the key at index 3 starts at x 31 and is 10 wide.
juce::Rectangle<int> MPEKeyboard::getKeyArea (int noteNumber) const
{
    const int k = noteNumber - lowKey;

    if (k < 0 || k >= numKeys)
        return {};

    const float w = getKeyWidth();
    const int h = isBlackKey (k) ? getHeight() / 2 : getHeight();
    return { (int) (k * w), 0, (int) w, h };
}

int MPEKeyboard::keyCentreX (int noteNumber) const
{
    const int k = noteNumber - lowKey;
    return k >= 0 && k < numKeys ? (int) ((k + 0.5f) * getKeyWidth()) : 0;
}

// ==== touches =================================================================

bool MPEKeyboard::channelSounds (int channel) const noexcept
{
    for (int i = 0; i < numNotes; ++i)
        if (notes[(size_t) i].channel == channel)
            return true;

    return false;
}

// Picks a channel that no listed note uses, received notes included, and moves nextChannel past it
// so that successive touches rotate through the range. Returns -1 when all are taken, and
// mouseDown then ignores the touch.
int MPEKeyboard::takeChannelForTouch()
{
    // The first touch keeps its channel 1 (below the MPE range); later ones walk the range
    // from the next channel and take the first one no shown note uses.
    if ((nextChannel < lowChannel || nextChannel > highChannel) && ! channelSounds (nextChannel))
    {
        const int c = nextChannel;
        nextChannel = c + 1 > highChannel || c + 1 < lowChannel ? lowChannel : c + 1;
        return c;
    }

    const int n = highChannel - lowChannel + 1;
    const int from = juce::jlimit (lowChannel, highChannel, nextChannel);

    for (int i = 0; i < n; ++i)
    {
        // Wraps within the range: for channels 2..5 with from = 5 the order tried is 5, 2, 3, 4.
        const int c = lowChannel + (from - lowChannel + i) % n;

        if (! channelSounds (c))
        {
            nextChannel = c + 1 > highChannel ? lowChannel : c + 1;
            return c;
        }
    }

    return -1;
}

void MPEKeyboard::mouseDown (const juce::MouseEvent& e)
{
    const float w = getKeyWidth();

    if (w <= 0.0f)
        return;

    // The x position is rounded to a pixel and divided by the key width: 37.4 at width 10.5 gives
    // 37 / 10.5 = 3.52, so key index 3.
    const double keyPosition = std::trunc (std::round ((double) e.position.x) / w);

    // Must come before the cast below, because converting a non-finite or out-of-range double to
    // int is undefined.
    if (! std::isfinite (keyPosition) || std::abs (keyPosition) > 256.0)
        return;

    const int noteNumber = lowKey + (int) keyPosition;

    if (noteNumber < 0 || noteNumber > 127)
        return;

    const int channel = takeChannelForTouch();

    if (channel < 0)
        return;

    Note n;
    n.isArtificial = true;
    n.fingerIndex = e.source.getIndex();
    n.channel = channel;
    n.noteNumber = noteNumber;
    n.pressureValue = e.isPressureValid() && e.pressure > 0.0f && e.pressure < 1.0f ? (int) (e.pressure * 127.0f) : 0;
    // The start x is the centre of the key, not the finger's position, so the line to the drag
    // point begins in the middle of the key.
    n.startPoint = { keyCentreX (noteNumber), juce::roundToInt (e.position.y) };
    n.dragPoint = n.startPoint;
    // The channel was free of listed notes, so addNote cannot meet an equal note here. Once
    // listed, the note also marks its channel as taken for the next touch.
    addNote (n);
    state.noteOn (channel, noteNumber, 1.0f);
    repaint();
}

void MPEKeyboard::mouseDrag (const juce::MouseEvent& e)
{
    const float w = getKeyWidth();
    const int h = getHeight();

    if (w <= 0.0f || h <= 0)
        return;

    // Limiting before the cast keeps extreme positions within the range of int.
    const auto limitedPosition = [] (float v) { return (int) juce::jlimit (-1.0e6f, 1.0e6f, std::round (v)); };
    const int dx = limitedPosition (e.position.x - e.mouseDownPosition.x);
    const int dy = limitedPosition (e.position.y - e.mouseDownPosition.y);
    const bool pressureGiven = e.pressure > 0.0f && e.pressure < 1.0f;

    for (int i = 0; i < numNotes; ++i)
    {
        auto& n = notes[(size_t) i];

        if (n.fingerIndex != e.source.getIndex())
            continue;

        n.dragPoint = { limitedPosition (e.position.x), limitedPosition (e.position.y) };
        // Bend is relative to the point of touch, with 8192 as the centre. A drag across all
        // numKeys keys adds 4096, giving 12288; apply uses the same scale in reverse.
        n.glideValue = juce::jlimit (0, 16383, 8192 + (int) std::trunc ((double) dx / w / numKeys * 4096.0));
        // Moving up raises the value: at height 200 a drag 100 pixels upwards adds round(31.75) =
        // 32 and gives 96. A downward drag of the full height reaches 0.
        n.slideValue = juce::jlimit (0, 127, 64 + (int) std::round (-0.5 * dy / h * 127.0));
        const int ch = limitedChannel (n.channel);

        if (pressureGiven)
        {
            n.pressureValue = juce::jlimit (0, 127, (int) (e.pressure * 127.0f));
            send (juce::MidiMessage::channelPressureChange (ch, n.pressureValue));
        }

        send (juce::MidiMessage::pitchWheel (ch, n.glideValue));
        send (juce::MidiMessage::controllerEvent (ch, 74, n.slideValue));
    }

    repaint();
}

void MPEKeyboard::mouseUp (const juce::MouseEvent& e)
{
    for (int i = 0; i < numNotes; ++i)
    {
        if (notes[(size_t) i].fingerIndex == e.source.getIndex())
        {
            // Taken by value, because removeNoteAt overwrites this slot before the note-off is
            // sent.
            const auto n = notes[(size_t) i];
            removeNoteAt (i);
            state.noteOff (limitedChannel (n.channel), n.noteNumber, (float) n.liftValue / 127.0f);
            repaint();
            return;
        }
    }

    // A release from a source that owns no note: everything goes.
    const auto held = notes;
    // The list is emptied before the note-offs go out, and they are sent from the copy. Received
    // notes are released too, not just touches.
    const int count = numNotes;
    numNotes = 0;

    for (int i = 0; i < count; ++i)
        state.noteOff (limitedChannel (held[(size_t) i].channel), held[(size_t) i].noteNumber, (float) held[(size_t) i].liftValue / 127.0f);

    repaint();
}

void MPEKeyboard::send (const juce::MidiMessage& m)
{
    state.addPendingInput (m);
}

// ==== the note list ===========================================================

void MPEKeyboard::addNote (const Note& n)
{
    for (int i = 0; i < numNotes; ++i)
        if (notes[(size_t) i] == n)
            return;

    // At the cap the slot past the count takes it: kept nowhere that is drawn or searched.
    if (numNotes == maxNotes)
    {
        // This write needs the notes array to have maxNotes + 1 entries.
        notes[(size_t) maxNotes] = n;
        return;
    }

    notes[(size_t) numNotes++] = n;
}

void MPEKeyboard::removeNoteAt (int index)
{
    // The last note fills the gap, so removal moves a single entry but does not keep the order.
    // The index must lie below numNotes.
    notes[(size_t) index] = notes[(size_t) (numNotes - 1)];
    --numNotes;
}

// ==== received messages =======================================================

juce::uint32 MPEKeyboard::pack (juce::uint8 status, juce::uint8 d1, juce::uint8 d2) noexcept
{
    // One message fits in one integer: status 0x91, note 60 and velocity 100 become 0x913C64.
    return ((juce::uint32) status << 16) | ((juce::uint32) d1 << 8) | d2;
}

void MPEKeyboard::push (juce::uint32 packed) noexcept
{
    // Queued before the trigger so that the update finds it. Several triggers can merge into one
    // callback, which is why handleAsyncUpdate drains the whole queue.
    pendingMessages.try_enqueue (packed);
    triggerAsyncUpdate();
}

void MPEKeyboard::handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    // Channels count from 1 but the status byte from 0, so channel 3 gives 0x92. A velocity that
    // rounds to 0 is later treated as a note-off by apply.
    push (pack ((juce::uint8) (0x90 + limitedChannel (midiChannel) - 1), (juce::uint8) (midiNoteNumber & 127),
                (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f))));
}

void MPEKeyboard::handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    push (pack ((juce::uint8) (0x80 + limitedChannel (midiChannel) - 1), (juce::uint8) (midiNoteNumber & 127),
                (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f))));
}

void MPEKeyboard::handleIncomingMidiMessage (const juce::MidiMessage& m) noexcept
{
    // Keeps messages of two or three bytes; for a two-byte one, such as channel pressure, the
    // missing second data byte is packed as 0.
    if (m.getRawDataSize() < 2 || m.getRawDataSize() > 3 || m.isSysEx())
        return;

    const auto* d = m.getRawData();
    push (pack (d[0], d[1] & 127, m.getRawDataSize() > 2 ? (juce::uint8) (d[2] & 127) : (juce::uint8) 0));
}

void MPEKeyboard::handleAsyncUpdate()
{
    juce::uint32 packed;
    bool any = false;

    while (pendingMessages.try_dequeue (packed))
    {
        apply (packed);
        any = true;
    }

    if (any)
        repaint();
}

void MPEKeyboard::apply (juce::uint32 packed)
{
    const int status = (int) ((packed >> 16) & 0xff);
    const int d1 = (int) ((packed >> 8) & 0x7f);
    const int d2 = (int) (packed & 0x7f);
    const int channel = (status & 0x0f) + 1;
    const int kind = status & 0xf0;

    if (channel < lowChannel || channel > highChannel)
        return;

    // A note-on with velocity 0 means note-off in MIDI, so it falls through to the branch below.
    if (kind == 0x90 && d2 > 0)
    {
        Note n;
        n.channel = channel;
        n.noteNumber = d1;
        n.strokeValue = d2;
        n.liftValue = 0;
        const auto key = getKeyArea (d1);
        // A note outside the displayed keys starts at (0, 0). It is still listed, so its channel
        // counts as used and its note-off finds it.
        n.startPoint = key.isEmpty() ? juce::Point<int>() : juce::Point<int> (keyCentreX (d1), key.getHeight() / 2);
        n.dragPoint = n.startPoint;
        addNote (n);
        return;
    }

    if (kind == 0x80 || kind == 0x90)
    {
        // Runs downwards because removeNoteAt moves the last note into slot i; that note has
        // already been checked.
        for (int i = numNotes; --i >= 0;)
            if (notes[(size_t) i].noteNumber == d1 && notes[(size_t) i].channel == channel)
                removeNoteAt (i);

        return;
    }

    for (int i = 0; i < numNotes; ++i)
    {
        auto& n = notes[(size_t) i];

        if (n.channel != channel)
            continue;

        if (kind == 0xe0)
        {
            // The low seven bits come first: bytes 0 and 64 give 8192, no bend. Bytes 0 and 96
            // give 12288, which puts the drag point one component width right of the start.
            n.glideValue = d1 | (d2 << 7);
            n.dragPoint.x = (int) std::trunc ((double) (n.glideValue - 8192) / 4096.0 * getWidth() + n.startPoint.x);
        }
        else if (kind == 0xd0)
        {
            n.pressureValue = d1;
        }
        else if (kind == 0xb0 && d1 == 74)
        {
            n.slideValue = d2;
            // 64 leaves the point at the start height and 96 moves it to the top edge; 32 doubles
            // y, which for a received note is about the bottom of its key.
            n.dragPoint.y = (int) std::trunc (n.startPoint.y - (double) (d2 - 64) / 32.0 * n.startPoint.y);
        }
    }
}

// ==== drawing =================================================================

void MPEKeyboard::paint (juce::Graphics& g)
{
    auto* laf = dynamic_cast<MPEKeyboardLookAndFeel*> (&getLookAndFeel());

    // The component may have been given a look of another kind, so drawing falls back to the
    // built-in one.
    if (laf == nullptr)
        laf = &defaultLookAndFeel;

    laf->drawKeyboard (*this, g);

    for (int i = 0; i < numNotes; ++i)
    {
        const auto& n = notes[(size_t) i];
        const auto key = getKeyArea (n.noteNumber);

        if (! key.isEmpty())
            laf->drawNote (*this, g, n, key);
    }
}

void MPEKeyboard::DefaultLookAndFeel::drawKeyboard (MPEKeyboard& keyboard, juce::Graphics& g)
{
    const auto bg = keyboard.findColour (bgColour);
    const auto clip = g.getClipBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (withAlphaScaled (bg, 1.1f), 0.0f, clip.getY(), withAlphaScaled (bg, 0.9f), 0.0f, clip.getBottom(), false));
    g.fillRect (clip);

    const float w = keyboard.getKeyWidth();
    const float h = (float) keyboard.getHeight();
    const auto keyColour = keyboard.findColour (keyOnColour);

    for (int k = 0; k < numKeys; ++k)
    {
        const float x = k * w;

        if (isBlackKey (k))
        {
            g.setColour (keyColour);
            // On a low component the ends would cross, so nothing is drawn: width 20 and height 40
            // give a line from 4 to 12, but height 20 gives 4 and 2.
            const float top = 0.2f * w, bottom = h / 2.0f - 0.4f * w;
            if (bottom > top)
                g.drawLine (x + w / 2.0f, top, x + w / 2.0f, bottom, 4.0f);
        }
        else
        {
            g.setColour (withAlphaScaled (keyColour, 0.1f));
            g.fillRoundedRectangle (x + 4.0f, 3.0f, juce::jmax (0.0f, w - 8.0f), juce::jmax (0.0f, h - 6.0f), 0.2f * w);
        }
    }
}

void MPEKeyboard::DefaultLookAndFeel::drawNote (MPEKeyboard& keyboard, juce::Graphics& g, const Note& n, juce::Rectangle<int> keyArea)
{
    const float w = keyboard.getKeyWidth();
    const auto area = keyArea.toFloat().reduced (4.0f, 3.0f);
    // The 0.1 share keeps a note faintly visible at pressure 0; pressure 127 makes it opaque.
    g.setColour (keyboard.findColour (noteColour).withAlpha (limitedAlpha (255.0f * (0.1f + 0.9f * (float) n.pressureValue / 127.0f))));

    if (! area.isEmpty())
        g.fillRoundedRectangle (area, 0.2f * w);

    g.setColour (keyboard.findColour (dragColour));
    g.drawLine (juce::Line<int> (n.startPoint, n.dragPoint).toFloat(), 2.0f);
    g.setColour (juce::Colours::white.withAlpha (limitedAlpha (255.0f * (float) n.strokeValue / 127.0f)));
    g.drawEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (n.dragPoint.toFloat()), 2.0f);
}

} // namespace quor
