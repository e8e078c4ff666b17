/*
 * Runs small scripts in a QuorJavascriptEngine and checks what it asks of its surroundings: locks,
 * deferred sources, embedded scripts, bypassed broadcasters, releasable content and listeners.
 * TestOwner stands in for the host and writes each accepted request to one event list.
 * OwnedFixture adds a native "log" function that writes to the same list, so joining it shows
 * where script statements ran relative to lock and defer requests. The later tests use a bare
 * engine without an owner and read its state directly.
 */
#include "ScriptTestSupport.h"
#include "scripting_base/api/ReleasableScriptContent.h"
#include "scripting_base/api/ScopedBypassable.h"

namespace engine_owner_tests
{

using quor::QuorJavascriptEngine;
using quor::ScriptEngineOwner;

// Records what the engine asks of its owner; a lock type listed in refused is refused.
struct TestOwner : public ScriptEngineOwner
{
    // Answers from the preset alreadyHeld list, not from held, so entering a lock during a run
    // does not change what the engine is told here.
    bool isLockHeldByCurrentThread (LockType type) const override { return alreadyHeld.contains ((int) type); }

    juce::Result enterLock (LockType type) override
    {
        // Refusal comes before anything is recorded, so a refused lock leaves both events and held
        // untouched.
        if (refused.contains ((int) type))
            return juce::Result::fail ("Error at acquiring " + getLockName (type) + ": wrong thread");

        events.add ("enter " + getLockName (type));
        held.add ((int) type);
        return juce::Result::ok();
    }

    void exitLock (LockType type) override
    {
        events.add ("exit " + getLockName (type));
        // Removes one entry per exit, so a lock entered twice but left once would still show up in
        // held.
        held.removeFirstMatchingValue ((int) type);
    }

    void wakeScriptThreadPool() override { events.add ("wake"); }

    void setDispatchSourcesDeferred (const juce::StringArray& path, bool deferred) override
    {
        events.add ((deferred ? "defer " : "resume ") + path.joinIntoString ("."));
    }

    juce::Result getEmbeddedScript (const juce::String& name, juce::String& text) const override
    {
        // StringPairArray gives an empty string for an unknown key, so without this test a missing
        // script would look like an empty one.
        if (! scripts.containsKey (name))
            return juce::Result::fail ("not found");

        text = scripts[name];
        return juce::Result::ok();
    }

    juce::Array<int> alreadyHeld, refused, held;
    juce::StringArray events;
    juce::StringPairArray scripts;
};

// The owner must stay declared before the engine: the engine receives its address on construction
// and is destroyed first. The log function captures this, so a fixture must stay where it was
// built.
struct OwnedFixture
{
    OwnedFixture() : engine (&owner)
    {
        engine.registerNativeObject ("log", juce::var (juce::var::NativeFunction ([this] (const juce::var::NativeFunctionArgs& a)
        {
            // Only the first argument is recorded: log(1) adds "script 1", and log() adds "script
            // " with nothing after it.
            owner.events.add ("script " + (a.numArguments > 0 ? a.arguments[0].toString() : juce::String()));
            return juce::var();
        })));
    }

    TestOwner owner;
    QuorJavascriptEngine engine;
};

TEST (EngineOwner, OwnerIsReachableFromTheEngineAndItsSpecialData)
{
    OwnedFixture f;
    EXPECT_EQ (f.engine.getOwner(), &f.owner);
    EXPECT_EQ (f.engine.getRootObject()->getSpecialData().owner, &f.owner);

    QuorJavascriptEngine bare;
    EXPECT_EQ (bare.getRootObject()->getSpecialData().owner, nullptr);
}

TEST (EngineOwner, IncludeReadsAnEmbeddedScriptThroughTheOwner)
{
    OwnedFixture f;
    f.owner.scripts.set ("Helpers.js", "namespace Helpers { const var factor = 3; inline function triple(x) { return x * factor; } }\n"
                                       "var fromInclude = 7;");

    // triple(5) multiplies by the namespace's constant 3, giving 15, so the included function
    // still finds the constants of its own namespace.
    const auto r = f.engine.execute ("include(\"Helpers.js\");\nvar tripled = Helpers.triple(5);");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto* root = f.engine.getRootObject();
    EXPECT_EQ ((int) root->getProperty ("tripled"), 15);
    EXPECT_EQ ((int) root->getProperty ("fromInclude"), 7);
    ASSERT_EQ (f.engine.getNumIncludedFiles(), 1);

    // A name the owner does not know is an error, never silently nothing.
    EXPECT_EQ (f.engine.execute ("include(\"Missing.js\");").getErrorMessage(), "include: Missing.js: not found");
    // The count stays at 1 because a failed include is not listed.
    EXPECT_EQ (f.engine.getNumIncludedFiles(), 1);
}

TEST (EngineOwner, LockIsTakenAndReleasedThroughTheOwner)
{
    struct Case { const char* what; const char* code; juce::Array<int> alreadyHeld; const char* expectedEvents; const char* expectedError; };

    // Lock types are fixed when the script is parsed: 1 ScriptLock, 2 SampleLock, 3 IteratorLock, 4 AudioLock.
    const Case cases[] = {
        { "script lock, released and pool woken", "{ .lock(1) log(1); }", {}, "enter ScriptLock,script 1,exit ScriptLock,wake", "" },
        { "audio lock, no wake", "{ .lock(4) log(2); }", {}, "enter AudioLock,script 2,exit AudioLock", "" },
        { "released when the block fails", "{ .lock(2) var x = 'a' - 1; }", {}, "enter SampleLock,exit SampleLock", "'-' is not allowed on the String type" },
        { "released on return", "function f() { .lock(3) return 4; } log(f());", {}, "enter IteratorLock,exit IteratorLock,script 4", "" },
        { "held already: nothing entered or left", "{ .lock(1) log(3); }", { 1 }, "script 3", "" },
        { "false condition", "{ .if(false): lock(1) log(5); }", {}, "script 5", "" },
    };

    // Only the ScriptLock row expects a wake, after the exit. In the return row "script 4" follows
    // the exit, since log runs in the caller once f has returned. A false condition skips the lock
    // but still runs the block.
    for (const auto& c : cases)
    {
        // Each row gets a fresh fixture because events accumulate over an owner's lifetime.
        OwnedFixture f;
        f.owner.alreadyHeld = c.alreadyHeld;
        const auto r = f.engine.execute (c.code);

        // A successful Result has an empty message, so "" in a row means that the run must
        // succeed.
        EXPECT_EQ (r.getErrorMessage(), c.expectedError) << c.what;
        EXPECT_EQ (f.owner.events.joinIntoString (","), c.expectedEvents) << c.what;
        EXPECT_TRUE (f.owner.held.isEmpty()) << c.what;
    }
}

TEST (EngineOwner, RefusedLockRaisesTheLockErrorAndRunsNothing)
{
    OwnedFixture f;
    f.owner.refused.add ((int) ScriptEngineOwner::LockType::AudioLock);

    const auto r = f.engine.execute ("{ .lock(4) log(1); }");
    EXPECT_EQ (r.getErrorMessage(), "Error at acquiring AudioLock: wrong thread");
    // Empty events prove three things at once: no enter, no "script 1" from the block, and no exit
    // for a lock that was never taken.
    EXPECT_TRUE (f.owner.events.isEmpty());
}

TEST (EngineOwner, DeferHoldsBackTheMatchingSourcesForTheBlock)
{
    OwnedFixture f;
    ASSERT_TRUE (f.engine.execute ("{ .defer(\"ui.*\") log(1); }").wasOk());
    // The pattern "ui.*" reaches the owner filled up with wildcards to four parts, the same for
    // defer and resume.
    EXPECT_EQ (f.owner.events.joinIntoString (","), "defer ui.*.*.*,script 1,resume ui.*.*.*");
}

struct TestBroadcaster : public juce::ReferenceCountedObject,
                         public quor::ScopedBypassable
{
    bool isBypassed() const override { return bypassed; }
    void setBypassed (bool b) override { bypassed = b; }
    void resendLastMessage (bool synchronous) override { resent.add (synchronous); }

    bool bypassed = false;
    juce::Array<bool> resent;
};

TEST (EngineOwner, BypassSilencesABroadcasterForTheBlock)
{
    for (const bool bypassedBefore : { false, true })
    {
        OwnedFixture f;
        // The var registered below holds the reference that keeps this object alive; b and the
        // lambda's copy are plain pointers, valid while the fixture's engine keeps that var.
        auto* b = new TestBroadcaster();
        b->bypassed = bypassedBefore;
        f.engine.registerNativeObject ("bc", juce::var (b));
        f.engine.registerNativeObject ("isSilenced", juce::var (juce::var::NativeFunction ([b] (const juce::var::NativeFunctionArgs&) { return b->bypassed; })));

        ASSERT_TRUE (f.engine.execute ("var inside = false; { .bypass(bc) inside = isSilenced(); }").wasOk());
        EXPECT_TRUE ((bool) f.engine.getRootObject()->getProperty ("inside"));
        // The earlier state must come back, not simply false; the pass that starts bypassed tells
        // the two apart.
        EXPECT_EQ (b->bypassed, bypassedBefore);

        // Only a broadcaster that was live before resends, and never synchronously.
        EXPECT_EQ (b->resent.size(), bypassedBefore ? 0 : 1);

        // Array returns a default false for an index out of range, so reading resent[0] proves
        // something only when a resend is expected.
        if (! bypassedBefore)
        {
            EXPECT_FALSE (b->resent[0]);
        }
    }
}

TEST (EngineOwner, ContentReleasesItsScriptReferencesWhenTheEngineGoes)
{
    struct Content : public juce::DynamicObject, public quor::ReleasableScriptContent
    {
        void releaseScriptReferences() override { ++numReleases; }
        int numReleases = 0;
    };

    // This reference keeps the content alive past the engine, so the counter can still be read
    // after the inner scope ends.
    juce::ReferenceCountedObjectPtr<Content> content (new Content());

    {
        QuorJavascriptEngine engine;
        engine.registerNativeObject ("Content", juce::var (content.get()));
        EXPECT_EQ (content->numReleases, 0);
    }

    EXPECT_EQ (content->numReleases, 1);
}

TEST (EngineOwner, BreakpointListenersAreKeptWeakly)
{
    struct Listener : public QuorJavascriptEngine::Breakpoint::Listener
    {
        void breakpointWasHit (int) override {}
    };

    QuorJavascriptEngine engine;
    auto l = std::make_unique<Listener>();
    engine.addBreakpointListener (l.get());
    // Adding the same listener twice keeps one entry, which is why a single removal brings the
    // count to 0.
    engine.addBreakpointListener (l.get());
    EXPECT_EQ (engine.getNumBreakpointListeners(), 1);
    engine.removeBreakpointListener (l.get());
    EXPECT_EQ (engine.getNumBreakpointListeners(), 0);
}

TEST (EngineOwner, FlagsAndTimeoutSetting)
{
    QuorJavascriptEngine engine;
    EXPECT_FALSE (engine.isInitialising());
    engine.setIsInitialising (true);
    EXPECT_TRUE (engine.isInitialising());

    engine.setCallbackTimeout (5.0);
    EXPECT_EQ (engine.maximumExecutionTime.load(), 5.0);

    // Written directly, not through the setter, and different from 5.0, so an overwrite by the
    // next setCallbackTimeout would show.
    engine.maximumExecutionTime = 30.0;
    engine.setKeepsTimeout (true);
    engine.setCallbackTimeout (5.0);
    EXPECT_EQ (engine.maximumExecutionTime.load(), 30.0) << "a kept time-out is not overwritten";
}

TEST (EngineOwner, AbortIsBroadcast)
{
    struct Target { JUCE_DECLARE_WEAK_REFERENCEABLE (Target) } target;
    QuorJavascriptEngine engine;
    int numAborts = 0;
    // Counts only broadcasts that carry true. The count is read straight after abortEverything, so
    // the listener must have been called by the time that returns.
    engine.abortBroadcaster.addListener (target, [&numAborts] (Target&, bool aborted) { numAborts += aborted ? 1 : 0; });
    engine.abortEverything();
    EXPECT_EQ (numAborts, 1);
    // The callback refers to numAborts, which is destroyed before the engine, so it is detached
    // while both still exist.
    engine.abortBroadcaster.removeListener (target);
}

} // namespace engine_owner_tests
