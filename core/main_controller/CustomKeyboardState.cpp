#include "CustomKeyboardState.h"

namespace quor
{

CustomKeyboardState::CustomKeyboardState() : SafeChangeBroadcaster (juce::String())
{
    for (int i = 0; i < numColouredKeys; ++i)
        setColourForSingleKey (i, juce::Colour (0x00000000));
}

bool CustomKeyboardState::addPendingInput (const juce::MidiMessage& m) noexcept
{
    const juce::SpinLock::ScopedLockType sl (pendingLock);

    if (numPendingInput >= maxPendingInput)
        return false;

    pendingInput[(size_t) numPendingInput++] = m;
    return true;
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

    const auto b = juce::jlimit (-1.0f, 1.0f, balance / 100.0f);
    const auto angle = (b + 1.0f) * (3.1415927f / 4.0f);

    return (leftChannel ? std::cos (angle) : std::sin (angle)) * 1.4142135f;
}

} // namespace quor
