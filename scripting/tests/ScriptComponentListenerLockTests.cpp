// The listeners of a component's properties run after the content's property lock is let go:
// a reader on another thread (a script on the audio or script thread, a widget, a save) never
// waits for a listener chain, and a synchronous listener that needs the script lock never
// deadlocks with a script that holds the script lock and reads a property.
//
// Each check blocks the writing thread inside a listener until a reader on another thread has
// read, with a generous limit: a reader that cannot read makes the check fail once the limit
// has passed, and the listener then returns, so the lock goes and every thread ends.

#include "ContentTestProcessor.h"

#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptedViewport.h"
#include "scripting/content/ValueTreeUpdateWatcher.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace quor;
using quor::content_test::ContentTestProcessor;

namespace
{
// Far beyond what a loaded machine adds to a read of a few values: reaching it means the
// reader was kept out, not that it was slow.
constexpr int readLimitMs = 20000;

/** Takes the lock within the limit (trying again after each short wait); false when the limit
    passed first. */
bool enterWithin (const juce::CriticalSection& lock, int limitMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + limitMs;
    juce::WaitableEvent neverSignalled;

    while (! lock.tryEnter())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        neverSignalled.wait (1);
    }

    return true;
}

/** Called inside a listener on the writing thread: starts a reader on another thread and
    waits, within the limit, until it has read. The readers are joined when this goes, after
    the write has returned (a reader kept out by the lock ends once the listener returns). */
struct ReadsDuringListener
{
    explicit ReadsDuringListener (std::function<juce::var()> readToUse) : read (std::move (readToUse)) {}

    ~ReadsDuringListener()
    {
        for (auto& t : readers)
            t.join();
    }

    void check()
    {
        numCalls.fetch_add (1);
        auto done = std::make_shared<juce::WaitableEvent>();
        auto value = std::make_shared<juce::var>();
        readers.emplace_back ([this, done, value] { *value = read(); done->signal(); });

        if (done->wait (readLimitMs))
        {
            numCompleted.fetch_add (1);
            const std::lock_guard<std::mutex> sl (seenLock);
            seen.add (*value);
        }
    }

    juce::var lastSeen()
    {
        const std::lock_guard<std::mutex> sl (seenLock);
        return seen.getLast();
    }

    std::function<juce::var()> read;
    std::vector<std::thread> readers;
    std::mutex seenLock;
    juce::Array<juce::var> seen;
    std::atomic<int> numCalls { 0 }, numCompleted { 0 };
};

/** A listener of a relay (a component's property relay or its style-sheet relay): its own
    property changes and the changes of its parent. */
struct RelayProbe : public juce::ValueTree::Listener
{
    RelayProbe (valuetree::PropertyChangeRelay::Ptr relayToUse, std::function<void()> onChangeToUse)
        : relay (std::move (relayToUse)), onChange (std::move (onChangeToUse))
    {
        relay->addListener (this);
    }

    ~RelayProbe() override { relay->removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { onChange(); }
    void valueTreeParentChanged (juce::ValueTree&) override { onChange(); }

    valuetree::PropertyChangeRelay::Ptr relay;
    std::function<void()> onChange;
};

/** A watcher of the interface's layout (children added, removed or moved). */
struct LayoutProbe : public ValueTreeUpdateWatcher::Listener
{
    LayoutProbe (const juce::ValueTree& contentTree, std::function<void()> onChangeToUse)
        : onChange (std::move (onChangeToUse)), watcher (contentTree, this) {}

    void valueTreeNeedsUpdate() override { onChange(); }

    std::function<void()> onChange;
    ValueTreeUpdateWatcher watcher;
};

/** A content test processor whose scripts have Engine and "Probe", an object whose methods
    the test sets. */
struct ListenerLockProcessor
{
    ListenerLockProcessor()
    {
        p.registerExtraObjects = [this] (QuorJavascriptEngine& e)
        {
            e.registerApiClass (new ScriptingApi::Engine (&p));
            e.registerNativeObject ("Probe", juce::var (probe.get()));
        };

        // A listener on the script thread may block the task up to the read limit.
        p.taskWaitLimitMs = 3 * readLimitMs;
    }

    /** Compiles an interface of one label "L" and gives its component (null on failure). */
    ScriptComponent* oneLabel()
    {
        return p.compile ("const var L = Content.addLabel(\"L\", 0, 0);").wasOk() ? p.component ("L") : nullptr;
    }

    juce::DynamicObject::Ptr probe { new juce::DynamicObject() };
    ContentTestProcessor p;
};
} // namespace

// The message thread writes a viewport's scroll position (as the viewport's widget does) while
// a synchronous property listener needs the script lock, and the script thread holds the
// script lock and reads a property of the same interface. Each way a listener of component
// properties is registered: the broadcaster's component-properties source forced to run
// synchronously (its script callback asks for the script lock), and a listener of the
// component's relay (as the widgets register).
TEST (ScriptComponentPropertyListeners, ASynchronousListenerNeedingTheScriptLockNeverDeadlocksWithAScriptReadingAProperty)
{
    struct Registration
    {
        const char* name;
        const char* script;
        bool throughTheRelay;
    };

    const Registration registrations[] = {
        { "a broadcaster on component properties forced to run synchronously",
          "const var bc = Engine.createBroadcaster([\"c\", \"p\", \"v\"]);\n"
          "bc.setForceSynchronousExecution(true);\n"
          "bc.attachToComponentProperties(\"V\", [\"viewPositionY\"], \"scroll\");\n"
          "bc.addListener(\"\", \"t\", function(c, id, v) { Probe.needTheScriptLock(); });\n",
          false },
        { "a listener of the component's relay", "", true },
    };

    for (const auto& r : registrations)
    {
        SCOPED_TRACE (r.name);
        ListenerLockProcessor fixture;
        auto& p = fixture.p;

        juce::WaitableEvent scriptHoldsItsLock, listenerStarted;
        std::atomic<bool> armed { false }, listenerGotTheScriptLock { false }, listenerGaveUp { false };

        auto needTheScriptLock = [&]
        {
            if (! armed.load())
                return;

            listenerStarted.signal();

            if (enterWithin (p.getScriptLock(), readLimitMs))
            {
                listenerGotTheScriptLock = true;
                p.getScriptLock().exit();
            }
            else
            {
                listenerGaveUp = true;
            }
        };

        fixture.probe->setMethod ("needTheScriptLock", [&] (const juce::var::NativeFunctionArgs&) { needTheScriptLock(); return juce::var(); });

        ASSERT_TRUE (p.compile (juce::String ("const var V = Content.addViewport(\"V\", 0, 0);\n") + r.script).wasOk());
        ASSERT_TRUE (p.waitForScriptThread());
        auto* v = p.component ("V");
        ASSERT_NE (v, nullptr);

        std::unique_ptr<RelayProbe> relayed;

        if (r.throughTheRelay)
            relayed = std::make_unique<RelayProbe> (v->getPropertyChangeRelay(), needTheScriptLock);

        armed = true;
        juce::var readByTheScript;
        std::atomic<bool> scriptReadInTime { false };
        std::thread scriptSide ([&]
        {
            p.runOnScriptThread ([&]
            {
                scriptHoldsItsLock.signal();
                scriptReadInTime = listenerStarted.wait (readLimitMs);
                readByTheScript = v->getPropertyValueAt (ScriptedViewport::viewPositionY);
            });
        });

        ASSERT_TRUE (scriptHoldsItsLock.wait (readLimitMs));
        v->setPropertyValue (ScriptedViewport::viewPositionY, 0.5, juce::dontSendNotification);
        scriptSide.join();
        armed = false;
        relayed.reset();

        EXPECT_TRUE (scriptReadInTime.load()) << "the listener never ran";
        EXPECT_TRUE (listenerGotTheScriptLock.load()) << "the listener waited for the script lock while the script waited for the property lock";
        EXPECT_FALSE (listenerGaveUp.load());
        EXPECT_EQ (readByTheScript, juce::var (0.5));
    }
}

// A listener that blocks until a reader on another thread has read: the reader gets the new
// value while the listener still runs.
TEST (ScriptComponentPropertyListeners, AReaderOnAnotherThreadReadsTheNewValueWhileAListenerRuns)
{
    ListenerLockProcessor fixture;
    auto* c = fixture.oneLabel();
    ASSERT_NE (c, nullptr);

    ReadsDuringListener reads ([c] { return c->getPropertyValue ("text"); });
    RelayProbe listener (c->getPropertyChangeRelay(), [&] { reads.check(); });

    c->setPropertyValue (ScriptComponent::text, "written", juce::sendNotification);

    EXPECT_EQ (reads.numCalls.load(), 1);
    EXPECT_EQ (reads.numCompleted.load(), 1) << "the reader waited for the listener";
    EXPECT_EQ (reads.lastSeen(), juce::var ("written"));
}

// A broadcaster on component properties forced to run synchronously: its script callback runs
// on the writing thread for each change, in order, with the value that change stored.
TEST (ScriptComponentPropertyListeners, ASynchronousPropertyBroadcasterIsToldOfEachChangeWithItsStoredValue)
{
    ListenerLockProcessor fixture;
    auto& p = fixture.p;
    ASSERT_TRUE (p.compile ("const var L = Content.addLabel(\"L\", 0, 0);\n"
                            "var seen = [];\n"
                            "const var bc = Engine.createBroadcaster([\"c\", \"p\", \"v\"]);\n"
                            "bc.setForceSynchronousExecution(true);\n"
                            "bc.attachToComponentProperties(\"L\", [\"text\"], \"props\");\n"
                            "bc.addListener(\"\", \"t\", function(c, id, v) { seen.push(v); });\n").wasOk());
    ASSERT_TRUE (p.waitForScriptThread());
    auto* l = p.component ("L");
    ASSERT_NE (l, nullptr);

    const int before = (int) p.eval ("seen.length");
    l->setPropertyValue (ScriptComponent::text, "first", juce::sendNotification);
    l->setPropertyValue (ScriptComponent::text, "second", juce::sendNotification);
    ASSERT_TRUE (p.waitForScriptThread());

    EXPECT_EQ ((int) p.eval ("seen.length"), before + 2);
    EXPECT_EQ (p.eval ("seen[seen.length - 2]"), juce::var ("first"));
    EXPECT_EQ (p.eval ("seen[seen.length - 1]"), juce::var ("second"));
}

// A single writer's listeners see each change with the value it stored, in order; a value
// stored again tells nobody; the default removes the stored value and still tells.
TEST (ScriptComponentPropertyListeners, ListenersSeeEachStoredValueInOrderAndAnUnchangedValueTellsNobody)
{
    ListenerLockProcessor fixture;
    auto& p = fixture.p;
    auto* c = fixture.oneLabel();
    ASSERT_NE (c, nullptr);

    juce::StringArray seen;
    RelayProbe listener (c->getPropertyChangeRelay(), [&] { seen.add (c->getPropertyValue ("text").toString()); });

    c->setPropertyValue (ScriptComponent::text, "a", juce::sendNotification);
    c->setPropertyValue (ScriptComponent::text, "b", juce::sendNotification);
    c->setPropertyValue (ScriptComponent::text, "b", juce::sendNotification);
    EXPECT_EQ (seen.joinIntoString (","), "a,b");

    c->setPropertyValue (ScriptComponent::text, "L", juce::sendNotification);
    EXPECT_FALSE (c->hasStoredProperty ("text"));
    // The removal and the explicit message for it.
    EXPECT_EQ (seen.joinIntoString (","), "a,b,L,L");

    // A default not stored is not stored, and the listeners still hear of it once.
    c->setPropertyValue (ScriptComponent::text, "L", juce::sendNotification);
    EXPECT_FALSE (c->hasStoredProperty ("text"));
    EXPECT_EQ (seen.joinIntoString (","), "a,b,L,L,L");

    const auto saved = p.getContent().copyContentProperties().getChildWithProperty ("id", "L");
    EXPECT_FALSE (saved.hasProperty ("text"));
}

// A listener that writes another property on the same thread: the nested change is stored and
// told inside the first listener's call, to every listener, as the tree tells it.
TEST (ScriptComponentPropertyListeners, AListenerThatWritesAPropertyIsToldOfItsOwnChangeInsideItsCall)
{
    ListenerLockProcessor fixture;
    auto* c = fixture.oneLabel();
    ASSERT_NE (c, nullptr);

    juce::StringArray calls;
    struct Named : public juce::ValueTree::Listener
    {
        Named (const char* n, juce::StringArray& log, ScriptComponent& sc) : name (n), calls (log), component (sc) {}

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override
        {
            calls.add (name + ":" + id.toString() + "=" + component.getPropertyValue (id).toString());

            if (writesTooltip && id == juce::Identifier ("text"))
                component.setPropertyValue (ScriptComponent::tooltip, "from " + component.getPropertyValue (id).toString(),
                                            juce::sendNotification);
        }

        juce::String name;
        juce::StringArray& calls;
        ScriptComponent& component;
        bool writesTooltip = false;
    };

    Named first ("first", calls, *c), second ("second", calls, *c);
    first.writesTooltip = true;
    c->getPropertyChangeRelay()->addListener (&first);
    c->getPropertyChangeRelay()->addListener (&second);

    c->setPropertyValue (ScriptComponent::text, "t", juce::sendNotification);

    c->getPropertyChangeRelay()->removeListener (&first);
    c->getPropertyChangeRelay()->removeListener (&second);

    EXPECT_EQ (calls.joinIntoString (" "), "first:text=t first:tooltip=from t second:tooltip=from t second:text=t");
    EXPECT_EQ (c->getPropertyValue ("tooltip"), juce::var ("from t"));
}

// Every path that changes a component's properties, its style sheet or the interface's layout
// and tells listeners: none holds the property lock while they run, so a reader on another
// thread reads (and, where it reads what was written, gets the new value).
TEST (ScriptComponentPropertyListeners, NoWriterHoldsThePropertyLockWhileItsListenersRun)
{
    enum class Probe { properties, styleSheet, layout };

    struct Writer
    {
        const char* name;
        Probe probe;
        std::function<void (ContentTestProcessor&, ScriptComponent&)> prepare;
        std::function<void (ContentTestProcessor&, ScriptComponent&)> write;
        const char* readId; // the property the reader reads; null: a copy of the whole layout
        juce::var expected; // void: the read only has to complete
    };

    auto script = [] (const char* statements)
    {
        return [statements] (ContentTestProcessor& p, ScriptComponent&) { ASSERT_TRUE (p.execute (statements).wasOk()) << statements; };
    };
    auto nothing = [] (ContentTestProcessor&, ScriptComponent&) {};

    const Writer writers[] = {
        { "setPropertyValue: a value the tree lacks", Probe::properties, nothing,
          [] (ContentTestProcessor&, ScriptComponent& c) { c.setPropertyValue (ScriptComponent::text, "new", juce::sendNotification); },
          "text", "new" },
        { "setPropertyValue without notification: a stored value replaced", Probe::properties,
          [] (ContentTestProcessor&, ScriptComponent& c) { c.setPropertyValue (ScriptComponent::tooltip, "t1", juce::sendNotification); },
          [] (ContentTestProcessor&, ScriptComponent& c) { c.setPropertyValue (ScriptComponent::tooltip, "t2", juce::dontSendNotification); },
          "tooltip", "t2" },
        { "setPropertyValue: the default removes the stored value", Probe::properties,
          [] (ContentTestProcessor&, ScriptComponent& c) { c.setPropertyValue (ScriptComponent::text, "x", juce::sendNotification); },
          [] (ContentTestProcessor&, ScriptComponent& c) { c.setPropertyValue (ScriptComponent::text, "L", juce::sendNotification); },
          "text", "L" },
        { "sendPropertyChangeMessage: the default of a value not stored", Probe::properties, nothing,
          [] (ContentTestProcessor&, ScriptComponent& c) { c.setPropertyValue (ScriptComponent::text, "L", juce::sendNotification); },
          "text", "L" },
        { "the script's set()", Probe::properties, nothing, script ("L.set(\"tooltip\", \"scripted\");"), "tooltip", "scripted" },
        { "setTreeProperty: a colour from the script", Probe::properties, nothing, script ("L.setColour(0, 0xFF102030);"), nullptr, {} },
        { "setTreeProperty: the position from the script", Probe::properties, nothing, script ("L.setPosition(5, 6, 70, 80);"), "width", 70 },
        { "the style sheet class", Probe::styleSheet, nothing, script ("L.setStyleSheetClass(\"big\");"), nullptr, {} },
        { "a style sheet property", Probe::styleSheet, nothing, script ("L.setStyleSheetProperty(\"gap\", 4, \"px\");"), nullptr, {} },
        { "reparent", Probe::properties, nothing, script ("L.set(\"parentComponent\", \"P\");"), nullptr, {} },
        { "adding a component", Probe::layout, nothing,
          [] (ContentTestProcessor& p, ScriptComponent&) {
              ASSERT_TRUE (p.compile ("const var L = Content.addLabel(\"L\", 0, 0);\n"
                                      "const var P = Content.addPanel(\"P\", 0, 100);\n"
                                      "const var B = Content.addLabel(\"B\", 0, 200);").wasOk());
          },
          nullptr, {} },
        { "replacing the interface's tree", Probe::properties, nothing,
          [] (ContentTestProcessor& p, ScriptComponent&) {
              auto& content = p.getContent();
              ASSERT_TRUE (content.setContentPropertyTree (content.copyContentProperties(), true).wasOk());
          },
          nullptr, {} },
    };

    for (const auto& w : writers)
    {
        SCOPED_TRACE (w.name);
        ListenerLockProcessor fixture;
        auto& p = fixture.p;
        ASSERT_TRUE (p.compile ("const var L = Content.addLabel(\"L\", 0, 0);\n"
                                "const var P = Content.addPanel(\"P\", 0, 100);").wasOk());
        auto* c = p.component ("L");
        ASSERT_NE (c, nullptr);
        w.prepare (p, *c);
        ASSERT_TRUE (p.waitForScriptThread());

        auto& content = p.getContent();
        const juce::String readId (w.readId != nullptr ? w.readId : "");
        const ScriptComponent::Ptr keep (c);

        ReadsDuringListener reads ([&content, keep, readId]
        {
            if (readId.isEmpty())
                return juce::var (content.copyContentProperties().getNumChildren());

            return keep->getPropertyValue (readId);
        });

        auto check = [&reads] { reads.check(); };
        std::unique_ptr<RelayProbe> relayProbe;
        std::unique_ptr<LayoutProbe> layoutProbe;

        if (w.probe == Probe::properties)
            relayProbe = std::make_unique<RelayProbe> (c->getPropertyChangeRelay(), check);
        else if (w.probe == Probe::styleSheet)
            relayProbe = std::make_unique<RelayProbe> (c->getStyleSheetChangeRelay(), check);
        else
            layoutProbe = std::make_unique<LayoutProbe> (content.getContentProperties(), check);

        w.write (p, *c);
        ASSERT_TRUE (p.waitForScriptThread());
        relayProbe.reset();
        layoutProbe.reset();

        EXPECT_GT (reads.numCalls.load(), 0) << "no listener was told";
        EXPECT_EQ (reads.numCompleted.load(), reads.numCalls.load()) << "a reader waited for a listener";

        if (! w.expected.isVoid() && reads.numCompleted.load() > 0)
        {
            EXPECT_EQ (reads.lastSeen(), w.expected);
        }
    }
}
