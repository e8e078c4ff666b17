#pragma once

namespace quor
{

class MainController;
class Processor;

/** Finishes the insertion or removal of one processor on the message thread: the former or
    new parent hears of its changed child list, and a removed processor is deleted there. This
    is the one way processors leave the tree (chains hand every removed child to it).

    Thread contract: processorInsertedOrRemoved from the thread that linked or unlinked the
    processor (voices silent); the follow-up runs through the lock-free dispatcher on the
    message thread: an insertion at once when the caller is the message thread, a removal
    always on a later dispatcher pass, so the caller may still use the processor until it
    returns. While the controller is being deleted a removed processor is deleted at once.
*/
class ModuleListNotifier
{
public:
    explicit ModuleListNotifier (MainController& owner) : mc (owner) {}

    /** A removed processor (with all its children) is marked waiting for deletion before this
        returns and is owned by the queued call from then on: it is deleted once that call has
        told its delete listeners and its parent, or when the queue is cleared. */
    void processorInsertedOrRemoved (Processor* p, bool wasInserted);

    /** Removed processors not deleted yet, over every controller (tests wait for 0). */
    static int getNumPendingDeletions() noexcept;

private:
    MainController& mc;
};

} // namespace quor
