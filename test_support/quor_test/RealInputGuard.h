#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor::test
{

/** What a test left behind of its real input, which the next test's first click would meet: a
    button the X server still holds (a press whose release never came), a button JUCE still
    counts as held though the server released it (the release reached no JUCE window, as when
    the window closed first: JUCE then takes the next press for part of a drag and ignores the
    pointer entering other windows), an active pointer grab (a drag-out still running) and a
    modal component still open (JUCE blocks clicks on every other window). */
struct LeftInput
{
    int serverButtons = 0; // as buttonsHeldOnTheServer()
    bool heldInJuce = false;
    bool pointerGrab = false;
    int modalComponents = 0;

    bool isClear() const noexcept { return serverButtons == 0 && ! heldInJuce && ! pointerGrab && modalComponents == 0; }
    juce::String describe() const;
};

/** Reads the input state now. Message thread, with a display. */
LeftInput findLeftInput();

/** Ends what is left: events still on their way are read first; then a drag-out loses the X drag
    selection (which ends it and its grab), modal components are dismissed, and over a small
    window of its own under the pointer the held buttons get their real release (or, when only
    JUCE counts one, a real click whose release JUCE reads). Every step waits for the state it
    brings. What it found goes to what, when that is not null. True when nothing is left.
    Message thread, with xdotool and a display. */
bool settleRealInput (LeftInput* what = nullptr);

/** Asks the test program's main() to settle the real input after every test (settleRealInput),
    saying which test left what, so that one test's stuck input never reaches the next test's
    windows. Called during static initialisation by every program with real input on a private
    display (test_support/private_display). */
bool guardRealInputBetweenTests() noexcept;

/** Whether guardRealInputBetweenTests was called; main() then installs the guard. */
bool isRealInputGuarded() noexcept;

/** The gtest listener that settles after every test. */
std::unique_ptr<::testing::TestEventListener> createRealInputGuard();

} // namespace quor::test
