#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quor
{

struct WebKitLibrary;

/** The one thread that runs GTK's main loop for the whole program, started on first use and
    kept until the program ends: every GTK and WebKit call of the web view's browser runs there.

    Tasks travel to it through a queue of its own, a deque under a mutex: the poster pushes the
    task under the lock, and the GTK thread takes the waiting tasks under the same lock when a
    byte on its wake-up pipe (written by the first post of a batch) wakes its loop. So a task and
    everything it captured were written before the GTK thread reads them, in an order that is
    ours (and that a thread checker sees); posting calls no GLib function, so GLib's own
    structures are touched by the GTK thread alone.

    Thread contract: post() from any thread (the GTK thread included: the task then runs after
    the current one returns, never inside it); callAndWait() from any thread but the GTK thread
    (it would wait for itself until the time-out). Not for the audio thread (posting allocates).
*/
class GtkThread
{
public:
    /** The thread, or nullptr when there is no display, WebKitGTK cannot be loaded
        (WebKitLibrary::load) or GTK cannot open the display (asked once, on the first call). */
    static GtkThread* get();

    /** Runs f on the GTK thread, later, after every task posted before it. A task that throws
        ends there (GLib's callbacks pass no exception on); the next ones still run. */
    void post (std::function<void()> f);

    /** Runs f on the GTK thread and waits for it (up to the time-out); false when it timed out
        (f still runs later). */
    bool callAndWait (std::function<void()> f, int timeoutMs);

    /** True on the GTK thread itself. */
    bool isGtkThread() const noexcept { return std::this_thread::get_id() == threadId; }

private:
    explicit GtkThread (const WebKitLibrary& library);

    /** Runs the tasks that wait, in order; called by the GTK thread's source. */
    void runWaitingTasks();

    const WebKitLibrary& kit;
    std::mutex queueLock;
    std::deque<std::function<void()>> waiting;
    bool woken = false;
    int wakeRead = -1, wakeWrite = -1;

    std::thread thread;
    std::thread::id threadId;
    bool ok = false;
};

} // namespace quor
