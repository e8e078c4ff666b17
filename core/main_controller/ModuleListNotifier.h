#pragma once

namespace quor
{

class MainController;
class Processor;

/** Finishes the insertion or removal of one processor on the message thread: the former or
    new parent hears of its changed child list, and a removed processor is deleted there.

    Thread contract: processorInsertedOrRemoved from the thread that linked or unlinked the
    processor (voices silent); the follow-up runs through the lock-free dispatcher on the
    message thread, at once when the caller is the message thread.
*/
class ModuleListNotifier
{
public:
    explicit ModuleListNotifier (MainController& owner) : mc (owner) {}

    /** A removed processor (with all its children) is marked waiting for deletion before this
        returns and is owned by the queued call from then on: it is deleted once that call has
        told its delete listeners and its parent, or when the queue is cleared. */
    void processorInsertedOrRemoved (Processor* p, bool wasInserted);

private:
    MainController& mc;
};

} // namespace quor
