/*
 * Runs clients on a window's shared OpenGL context and checks, from the letters each client logs,
 * when it is initialised, rendered and closed. The tests change windows and clients on the message
 * thread while the callbacks arrive on the OpenGL thread, so the two meet only in a locked log and
 * a few atomics. A test makes a change, pumps messages until the log or a counter shows its
 * effect, then compares. The tests that render need a display and are skipped without one.
 */
#include "quor_test/MessagePump.h"
#include "tools/opengl/GlContextHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace quor
{
namespace
{

// A client that records on which steps it was called, in order. It leaves the holder it was
// registered with before its own parts go.
struct RecordingClient : public juce::Component,
                         public juce::OpenGLRenderer
{
    ~RecordingClient() override
    {
        if (holder != nullptr)
            holder->dropClient (this);
    }

    void newOpenGLContextCreated() override { note ('i'); }
    void openGLContextClosing() override { note ('c'); }

    void renderOpenGL() override
    {
        // Set before anything else and cleared after the sleep, so a test that reads true knows
        // this call has not returned yet. The count goes up after the letter is logged: whoever
        // sees numRenders above 0 also finds an 'r' in the log.
        inRender = true;
        note ('r');
        ++numRenders;

        if (slowRenderMs > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (slowRenderMs.load()));

        inRender = false;
    }

    void note (char c)
    {
        const std::lock_guard<std::mutex> sl (m);
        // Only a run of renders is folded into one letter: i, r, r, r, c gives "irc" however many
        // frames were drawn. A second 'i' or 'c' in a row is kept, so a client initialised or
        // closed twice shows in the log.
        if (log.empty() || log.back() != c || c != 'r')
            log += c;
    }

    std::string getLog()
    {
        const std::lock_guard<std::mutex> sl (m);
        return log;
    }

    std::mutex m;
    std::string log;
    std::atomic<int> numRenders { 0 }, slowRenderMs { 0 };
    std::atomic<bool> inRender { false };
    // Not owned, and null until addClient has registered the client; a client that was never added
    // has nothing to drop.
    GlContextHolder* holder = nullptr;
};

struct GlWindow : public juce::Component,
                  public TopLevelWindowWithOptionalOpenGL
{
    GlWindow()
    {
        // Has to come before attachOpenGL, which attaches no context while the program has no
        // attachment factory.
        useOpenGLForWindows();
        setSize (200, 150);
        addToDesktop (0);
        setVisible (true);
        attachOpenGL (*this);
    }

    ~GlWindow() override { releaseOpenGL(); }

    /** Shows the client at the bounds and registers it with the shared context. */
    void addClient (RecordingClient& client, juce::Rectangle<int> bounds)
    {
        client.setBounds (bounds);
        addAndMakeVisible (client);
        getContextHolder (*this)->registerOpenGlRenderer (&client);
        client.holder = getContextHolder (*this);
    }
};

// A failure added here does not end the calling test, so the caller has to return when this gives
// false.
bool waitForContext (RecordingClient& client)
{
    if (test::pumpUntil ([&] { return client.numRenders > 0; }, 10000))
        return true;

    ADD_FAILURE() << "no OpenGL context came up on this display (no GLX on the X server?); "
                     "the shared-context tests need Xvfb with Mesa's GLX";
    return false;
}

TEST (TopLevelWindowWithOptionalOpenGL, AttachesAContextOnlyOnceTheProgramTurnedOpenGLOn)
{
    struct Window : public juce::Component,
                    public TopLevelWindowWithOptionalOpenGL
    {
        Window() { setSize (100, 80); addToDesktop (0); setVisible (true); }
    };

    useOpenGLForWindows();
    // The setter hands back the factory it replaces: passing null is how the test gets hold of the
    // one just installed.
    const auto withOpenGL = TopLevelWindowWithOptionalOpenGL::setAttachmentFactory (nullptr);
    ASSERT_NE (withOpenGL, nullptr);

    for (const bool programHasOpenGL : { false, true })
    {
        SCOPED_TRACE (programHasOpenGL ? "OpenGL turned on" : "no OpenGL in the program");
        TopLevelWindowWithOptionalOpenGL::setAttachmentFactory (programHasOpenGL ? withOpenGL : nullptr);

        Window window;
        juce::Component child;
        window.addAndMakeVisible (child);
        EXPECT_EQ (TopLevelWindowWithOptionalOpenGL::findRoot (&child), &window);

        window.attachOpenGL (window);
        EXPECT_EQ (window.hasOpenGL(), programHasOpenGL);
        EXPECT_EQ (getContextHolder (window) != nullptr, programHasOpenGL);
        EXPECT_EQ (juce::OpenGLContext::getContextAttachedTo (window) != nullptr, programHasOpenGL);

        window.releaseOpenGL();
        EXPECT_EQ (juce::OpenGLContext::getContextAttachedTo (window), nullptr);
    }

    // The factory is shared by the whole program, so the tests that follow depend on its being
    // left in place.
    TopLevelWindowWithOptionalOpenGL::setAttachmentFactory (withOpenGL);
}

TEST (GlContextHolder, AHiddenClientIsClosedAndInitialisedAgainBeforeItRenders)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // Declared before the client, so that the client is destroyed first and can still reach the
    // window's holder.
    GlWindow window;
    RecordingClient client;
    window.addClient (client, { 10, 10, 100, 80 });
    getContextHolder (window)->registerOpenGlRenderer (&client); // once only
    EXPECT_EQ (getContextHolder (window)->getNumClients(), 1);
    EXPECT_EQ (TopLevelWindowWithOptionalOpenGL::findRoot (&client), &window);

    if (! waitForContext (client))
        return;

    EXPECT_EQ (client.getLog(), "ir");

    client.setVisible (false);
    ASSERT_TRUE (test::pumpUntil ([&] { return client.getLog() == "irc"; }, 5000)) << client.getLog();
    const int rendersWhenHidden = client.numRenders;
    // The condition is never true, so this just pumps messages for 200 ms, time in which an
    // unwanted render would raise the count.
    test::pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (client.numRenders, rendersWhenHidden); // a hidden client is not rendered

    client.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return client.getLog() == "ircir"; }, 5000)) << client.getLog();

    // Taken out of the window: closed as well.
    window.removeChildComponent (&client);
    ASSERT_TRUE (test::pumpUntil ([&] { return client.getLog() == "ircirc"; }, 5000)) << client.getLog();
    getContextHolder (window)->removeClient (&client);
    EXPECT_TRUE (test::pumpUntil ([&] { return getContextHolder (window)->isClosed (&client); }, 5000));
}

TEST (GlContextHolder, RemovingAClientWhileItRendersReturnsAtOnce)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    GlWindow window;
    RecordingClient client;
    window.addClient (client, { 0, 0, 50, 50 });

    if (! waitForContext (client))
        return;

    // A slow render: the removal lands while the OpenGL thread is inside the client, and
    // returns while the client is still rendering (it never waits for the OpenGL thread).
    client.slowRenderMs = 2000;
    ASSERT_TRUE (test::pumpUntil ([&] { return client.inRender.load(); }, 5000));

    getContextHolder (window)->removeClient (&client);
    // Had the removal waited for the render to end, this flag would be false by now.
    EXPECT_TRUE (client.inRender.load());
    EXPECT_EQ (getContextHolder (window)->getNumClients(), 0);

    // Shortens later renders only; one already asleep finishes its two seconds, which the
    // five-second wait below allows for.
    client.slowRenderMs = 0;
    ASSERT_TRUE (test::pumpUntil ([&] { return getContextHolder (window)->isClosed (&client); }, 5000));
    const auto log = client.getLog();
    EXPECT_EQ (log.back(), 'c') << log; // closed on the OpenGL thread's next pass
    const int renders = client.numRenders;
    test::pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (client.numRenders, renders);
    EXPECT_TRUE (getContextHolder (window)->isClosed (nullptr));
}

TEST (GlContextHolder, AClientDeletedWhileTheContextRendersIsDropped)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    GlWindow window;
    auto* doomed = new RecordingClient();
    RecordingClient other;
    window.addClient (*doomed, { 0, 0, 50, 50 });
    window.addClient (other, { 60, 0, 50, 50 });

    if (! waitForContext (*doomed))
        return;

    // Turns 0 to 9 run with both clients and turns 10 to 19 with one; each needs a fresh render of
    // the other client, so a context stalled by the deletion fails the wait.
    for (int i = 0; i < 20; ++i)
    {
        // Deleted from the message thread while the OpenGL thread keeps rendering.
        if (i == 10)
        {
            delete doomed;
            doomed = nullptr;
            EXPECT_EQ (getContextHolder (window)->getNumClients(), 1);
        }

        const int n = other.numRenders;
        ASSERT_TRUE (test::pumpUntil ([&] { return other.numRenders > n; }, 5000));
    }

    window.releaseOpenGL();
    // Read without pumping: the close must have been logged by the time releaseOpenGL returns.
    EXPECT_EQ (other.getLog().back(), 'c'); // a detach closes the running clients
}

} // namespace
} // namespace quor
