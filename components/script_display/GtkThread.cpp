#include "components/script_display/GtkThread.h"

#include <chrono>
#include <memory>
#include <utility>

#if QUOR_HAS_WEBKIT

#include "components/script_display/WebKitLibrary.h"
#include "tools/platform/XDisplayName.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace quor
{

GtkThread* GtkThread::get()
{
    static GtkThread* instance = []
    {
        // Without a display there is nothing to show a page on: WebKitGTK is not even loaded.
        if (! XDisplayName::isNamed())
            return (GtkThread*) nullptr;

        const auto* library = WebKitLibrary::load();

        if (library == nullptr)
            return (GtkThread*) nullptr;

        auto* t = new GtkThread (*library);

        if (! t->ok)
        {
            delete t;
            return (GtkThread*) nullptr;
        }

        return t;
    }();

    return instance;
}

void GtkThread::post (std::function<void()> f)
{
    bool wake = false;

    {
        std::lock_guard<std::mutex> l (queueLock);
        waiting.push_back (std::move (f));
        wake = ! woken;
        woken = true;
    }

    // The first task of a batch wakes the GTK thread through its pipe; the later ones find it
    // woken (it takes them all). No GLib call is made here: GLib's own locks, which a thread
    // checker cannot follow, are taken on the GTK thread alone.
    if (wake)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (wakeWrite, &byte, 1);
    }
}

void GtkThread::runWaitingTasks()
{
    std::deque<std::function<void()>> tasks;

    {
        std::lock_guard<std::mutex> l (queueLock);
        tasks.swap (waiting);
        woken = false;
    }

    for (auto& task : tasks)
    {
        try
        {
            task();
        }
        catch (...)
        {
        }

        // What the task captured goes here, on the GTK thread, before the next one runs.
        task = nullptr;
    }
}

bool GtkThread::callAndWait (std::function<void()> f, int timeoutMs)
{
    struct Waiter { std::mutex m; std::condition_variable cv; bool done = false; };
    auto w = std::make_shared<Waiter>();

    post ([w, f = std::move (f)]
    {
        f();
        std::lock_guard<std::mutex> l (w->m);
        w->done = true;
        w->cv.notify_all();
    });

    std::unique_lock<std::mutex> l (w->m);
    return w->cv.wait_for (l, std::chrono::milliseconds (timeoutMs), [&] { return w->done; });
}

GtkThread::GtkThread (const WebKitLibrary& library) : kit (library)
{
    int fds[2] = { -1, -1 };

    if (::pipe2 (fds, O_NONBLOCK | O_CLOEXEC) != 0)
        return;

    wakeRead = fds[0];
    wakeWrite = fds[1];

    std::mutex m;
    std::condition_variable cv;
    bool started = false;

    thread = std::thread ([&]
    {
        // GDK attaches its display's events to GLib's global context, so that is the one
        // this thread runs (nothing else in the program uses it).
        auto* defaultContext = kit.g_main_context_default();
        // GTK would set the program's locale from the environment (number formats of every
        // thread with it); the program keeps its own.
        kit.gtk_disable_setlocale();
        const bool opened = kit.gtk_init_check (nullptr, nullptr);

        {
            std::lock_guard<std::mutex> l (m);
            ok = opened;
            started = true;
            cv.notify_all();
        }

        if (! opened)
            return;

        // The pipe that wakes this thread for posted tasks, watched by the thread's own loop.
        auto* source = kit.g_unix_fd_source_new (wakeRead, G_IO_IN);
        kit.g_source_set_priority (source, G_PRIORITY_DEFAULT);
        // A file descriptor source calls its callback with the descriptor and its condition.
        kit.g_source_set_callback (source, G_SOURCE_FUNC (+[] (int fd, GIOCondition, gpointer p) -> gboolean
        {
            char bytes[64];

            while (::read (fd, bytes, sizeof (bytes)) > 0)
            {
            }

            static_cast<GtkThread*> (p)->runWaitingTasks();
            return G_SOURCE_CONTINUE;
        }), this, nullptr);
        kit.g_source_attach (source, defaultContext);
        kit.g_source_unref (source);

        auto* loop = kit.g_main_loop_new (defaultContext, false);
        kit.g_main_loop_run (loop);
    });

    std::unique_lock<std::mutex> l (m);
    cv.wait (l, [&] { return started; });
    threadId = thread.get_id();

    if (ok)
    {
        thread.detach();
        return;
    }

    thread.join();
    ::close (wakeRead);
    ::close (wakeWrite);
}

} // namespace quor

#else

namespace quor
{
GtkThread* GtkThread::get() { return nullptr; }
void GtkThread::post (std::function<void()>) {}
bool GtkThread::callAndWait (std::function<void()>, int) { return false; }
void GtkThread::runWaitingTasks() {}
GtkThread::GtkThread (const WebKitLibrary& library) : kit (library) {}
} // namespace quor

#endif
