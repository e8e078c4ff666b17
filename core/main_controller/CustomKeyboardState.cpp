/*
 * Carries keyboard notes, key colours and script messages between threads. Note changes on this
 * state come back through its own listener callbacks into a locked queue, which the take methods
 * empty from the front. Key colours are separate atomics, and script messages go into a ring that
 * overwrites its oldest slot and is filtered by age when read. The balance helpers at the end
 * share none of this state.
 */
#include "CustomKeyboardState.h"

namespace quor
{

CustomKeyboardState::CustomKeyboardState() : SafeChangeBroadcaster (juce::String())
{
    // The colour array has no initialiser of its own, so this loop must give each key a value
    // before anything reads it.
    for (int i = 0; i < numColouredKeys; ++i)
        setColourForSingleKey (i, juce::Colour (0x00000000));

    addListener (this);
}

CustomKeyboardState::~CustomKeyboardState()
{
    removeListener (this);
}

void CustomKeyboardState::handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    // The channel is clamped because MIDI messages accept only 1 to 16; channel 0 becomes 1.
    addPendingInput (juce::MidiMessage::noteOn (juce::jlimit (1, 16, midiChannel), midiNoteNumber, velocity));
}

void CustomKeyboardState::handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    addPendingInput (juce::MidiMessage::noteOff (juce::jlimit (1, 16, midiChannel), midiNoteNumber, velocity));
}

namespace
{
/** Whether a and b set the same controller, or the pitch wheel, of the same channel. */
bool setSameControl (const juce::MidiMessage& a, const juce::MidiMessage& b) noexcept
{
    if (a.getChannel() != b.getChannel())
        return false;

    if (a.isController() && b.isController())
        return a.getControllerNumber() == b.getControllerNumber();

    return a.isPitchWheel() && b.isPitchWheel();
}

bool repeatsValue (const juce::MidiMessage& newer, const juce::MidiMessage& older) noexcept
{
    return newer.isController() ? newer.getControllerValue() == older.getControllerValue()
                                : newer.getPitchWheelValue() == older.getPitchWheelValue();
}
} // namespace

bool CustomKeyboardState::addPendingInput (const juce::MidiMessage& m) noexcept
{
    const juce::SpinLock::ScopedLockType sl (pendingLock);

    if (m.isController() || m.isPitchWheel())
    {
        // Searches from the newest message and stops at the first one for the same control, since
        // only that value will be in force. With 10 then 20 pending, a new 10 must still be
        // queued, or the control would end at 20.
        for (int i = numPendingInput; --i >= 0;)
        {
            const auto& older = pendingInput[(size_t) i];

            if (setSameControl (m, older))
            {
                if (repeatsValue (m, older))
                    return true;

                break;
            }
        }
    }

    // Checked after the repeat search, so a repeated value counts as taken even when the queue is
    // full.
    if (numPendingInput >= maxPendingInput)
        return false;

    pendingInput[(size_t) numPendingInput++] = m;
    return true;
}

int CustomKeyboardState::getNumPendingInput() const noexcept
{
    const juce::SpinLock::ScopedLockType sl (pendingLock);
    return numPendingInput;
}

int CustomKeyboardState::tryTakePendingInput (juce::MidiMessage* dest, int maxMessages) noexcept
{
    const juce::SpinLock::ScopedTryLockType sl (pendingLock);

    if (! sl.isLocked())
        return 0;

    return moveOutPendingInput (dest, maxMessages);
}

int CustomKeyboardState::takePendingInput (juce::MidiMessage* dest, int maxMessages) noexcept
{
    const juce::SpinLock::ScopedLockType sl (pendingLock);
    return moveOutPendingInput (dest, maxMessages);
}

int CustomKeyboardState::moveOutPendingInput (juce::MidiMessage* dest, int maxMessages) noexcept
{
    const auto n = juce::jmin (juce::jmax (0, maxMessages), numPendingInput);

    for (int i = 0; i < n; ++i)
        dest[i] = pendingInput[(size_t) i];

    // Closes the gap so the oldest message is again at index 0. With 10 pending and 4 taken, slots
    // 4 to 9 move to 0 to 5; ascending order reads each slot before it is overwritten.
    for (int i = n; i < numPendingInput; ++i)
        pendingInput[(size_t) (i - n)] = pendingInput[(size_t) i];

    numPendingInput -= n;
    return n;
}

void CustomKeyboardState::setColourForSingleKey (int noteNumber, juce::Colour colour)
{
    if (juce::isPositiveAndBelow (noteNumber, numColouredKeys))
        keyColours[(size_t) noteNumber].store (colour.getARGB());

    sendChangeMessage();
}

juce::Colour CustomKeyboardState::getColourForSingleKey (int noteNumber) const noexcept
{
    if (! juce::isPositiveAndBelow (noteNumber, numColouredKeys))
        return juce::Colour (0x00000000);

    return juce::Colour (keyColours[(size_t) noteNumber].load());
}

bool CustomKeyboardState::isColourDefinedForKey (int noteNumber) const noexcept
{
    // Only transparent black means no colour; opaque black counts as defined.
    return getColourForSingleKey (noteNumber) != juce::Colour (0x00000000);
}

juce::String formatBalanceText (int balance)
{
    if (balance == 0)
        return "C";

    return juce::String (std::abs (balance)) + (balance > 0 ? " R" : " L");
}

float getBalanceGain (float balance, bool leftChannel) noexcept
{
    if (balance == 0.0f)
        return 1.0f;

    // Maps -100 to 100 onto angles from 0 to a quarter turn. Balance 50 gives about 0.54 left and
    // 1.31 right, whose squares add up to 2 as they do in the centre.
    const auto b = juce::jlimit (-1.0f, 1.0f, balance / 100.0f);
    const auto angle = (b + 1.0f) * (3.1415927f / 4.0f);

    return (leftChannel ? std::cos (angle) : std::sin (angle)) * 1.4142135f;
}

//==============================================================================
void CustomKeyboardState::addUiMessage (juce::uint8 status, juce::uint8 data1, juce::uint8 data2) noexcept
{
    const juce::uint64 stamp = juce::Time::getMillisecondCounter();
    // Stamp and bytes share one atomic word, so a reader never sees half a message. Bit 24 tells a
    // written slot from one still zero.
    const juce::uint64 packed = (stamp << 32) | (1u << 24) | ((juce::uint32) status << 16) | ((juce::uint32) data1 << 8) | data2;
    // The atomic increment gives concurrent writers different indices.
    const auto index = uiWriteIndex.fetch_add (1);
    uiMessages[(size_t) (index % (juce::uint32) maxUiMessages)].store (packed);
}

juce::Array<juce::MidiMessage> CustomKeyboardState::getRecentUiMessages() const
{
    juce::Array<juce::MidiMessage> result;
    const auto now = juce::Time::getMillisecondCounter();
    const auto end = uiWriteIndex.load();
    // Once more than 64 messages were written, only the last 64 can remain: at 70 the walk covers
    // 6 to 69, wrapping from slot 63 to 0.
    const auto begin = end > (juce::uint32) maxUiMessages ? end - (juce::uint32) maxUiMessages : 0u;

    for (auto i = begin; i != end; ++i)
    {
        const auto packed = uiMessages[(size_t) (i % (juce::uint32) maxUiMessages)].load();
        const auto stamp = (juce::uint32) (packed >> 32);

        // Unsigned subtraction keeps the age right when the millisecond counter wraps past zero.
        if ((packed & (1u << 24)) == 0 || now - stamp > uiMessageLifetimeMs)
            continue;

        result.add (juce::MidiMessage ((int) ((packed >> 16) & 0xff), (int) ((packed >> 8) & 0xff), (int) (packed & 0xff)));
    }

    return result;
}

} // namespace quor
