#pragma once

namespace quor::test
{

/** Wakes JUCE's message loop for X events that wait in Xlib's queue unseen.

    JUCE reads its X events when the message loop finds data on the connection's socket. A
    request of JUCE's own that waits for a reply (the pointer's position, the input focus, a
    window's attributes) reads every event that arrived before the reply off the socket into
    Xlib's queue, and the loop, seeing no more data, leaves them there until the next event
    comes: a release or a focus change that came just then waits, and a test waiting for its
    effect runs out of time. When Xlib holds queued events, this sends JUCE's message window an
    event of its own (which JUCE ignores), whose arrival wakes the loop to read them all.
    Message thread; nothing without a display. */
void wakeForQueuedXEvents();

} // namespace quor::test
