#pragma once

#include <functional>

namespace quor
{

/** Posts work to the message thread from a thread that may outlive JUCE's message manager (one
    that runs for the life of the process, as the GTK thread does).

    juce::MessageManager::callAsync reads the manager's instance without a lock. Called from
    another thread while the message thread deletes the manager at shutdown, it reads the
    pointer as it is cleared, and may post into a manager that is being freed. Here every post
    runs under one lock that the shutdown takes too: a guard object, deleted with JUCE's
    DeletedAtShutdown objects (which go before the message manager), closes the gate under
    that lock, and from then on a post is refused (its work is destroyed on the posting thread,
    never run) until open() is called on the message thread of a new manager.

    Thread contract: open() on the message thread (it makes the guard); post() and isOpen()
    from any thread but the audio thread (posting allocates and locks).
*/
struct MessageManagerGate
{
    /** Opens the gate for the current message manager (nothing when it is open already). */
    static void open();

    /** Posts the work to the message thread; false when the gate is closed or the manager
        refused the message (the work is then destroyed, never run). */
    static bool post (std::function<void()> work);

    /** True between open() and the shutdown of that message manager. */
    static bool isOpen();
};

} // namespace quor
