/*
 * Builds processor trees whose shape and attribute values a test fixes by itself, from leaf
 * modules holding plain floats to chains that own their children. A chain's handler is the path
 * for adding, removing and clearing dynamic children, and it pairs each change of the list with a
 * tree lock and a listener notification. TreeFixture owns a MainController and a registered root
 * container, and its addTo goes through that handler. The controller has to outlive the
 * processors, which are constructed with a pointer to it. ScopedLogCapture stands apart and
 * gathers log lines for a test to search.
 */
#pragma once

#include "core/main_controller/MainController.h"
#include "core/processors/Chain.h"
#include "core/processors/FactoryType.h"
#include "core/processors/Processor.h"
#include "core/processors/TreeServices.h"
#include "quor_test/MessagePump.h"

#include <vector>

namespace quor::test
{

/** A module with named float attributes, saved as double properties after the base keys. */
class TestModule : public Processor
{
public:
    TestModule (MainController* mc, const juce::String& id, const juce::StringArray& names)
        : Processor (mc, id, 1)
    {
        // Names and values are both sized from the same list, so one index addresses both. The
        // slots are updated last, when the names are in place.
        for (const auto& n : names)
            parameterNames.add (juce::Identifier (n));

        values.assign ((size_t) names.size(), 0.0f);
        updateParameterSlots();
    }

    // An index outside the values reads as 0, so index 2 of a module with two attributes is
    // harmless.
    float getAttribute (int index) const override { return juce::isPositiveAndBelow (index, (int) values.size()) ? values[(size_t) index] : 0.0f; }

    void setAttributeDirect (int index, float v) override
    {
        if (juce::isPositiveAndBelow (index, (int) values.size()))
            values[(size_t) index] = v;
    }

    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }
    juce::String getDescription() const override { return "A test module."; }

    // The base tree comes first and the attributes are added to it. Widening float to double is
    // exact, so the cast back on loading restores the same value.
    juce::ValueTree saveToValueTree() const override
    {
        auto v = Processor::saveToValueTree();

        for (int i = 0; i < getNumParameters(); ++i)
            v.setProperty (getAttributeId (i), (double) getAttribute (i), nullptr);

        return v;
    }

    // An attribute whose property is missing from the tree keeps its current value. The others go
    // through setAttribute with dontDispatch.
    void loadFromValueTree (const juce::ValueTree& v) override
    {
        Processor::loadFromValueTree (v);

        for (int i = 0; i < getNumParameters(); ++i)
            if (v.hasProperty (getAttributeId (i)))
                setAttribute (i, (float) (double) v[getAttributeId (i)], dispatch::DispatchType::dontDispatch);
    }

    int numNotifiedSets = 0;

private:
    std::vector<float> values;
};

class TestGain : public TestModule
{
public:
    TestGain (MainController* mc, const juce::String& id) : TestModule (mc, id, { "Gain", "Balance" }) {}
    juce::Identifier getType() const override { return "TestGain"; }
    juce::String getName() const override { return "Test Gain"; }
};

class TestFilter : public TestModule
{
public:
    TestFilter (MainController* mc, const juce::String& id) : TestModule (mc, id, { "Frequency", "Q", "Mode" }) {}
    juce::Identifier getType() const override { return "TestFilter"; }
};

/** A module with any number of attributes. */
class TestWide : public TestModule
{
public:
    TestWide (MainController* mc, const juce::String& id, const juce::StringArray& names) : TestModule (mc, id, names) {}
    juce::Identifier getType() const override { return "TestWide"; }
};

/** The factory of test chains: "TestGain", "TestFilter", "TestChain", "TestContainer". */
class TestFactory : public FactoryType
{
public:
    explicit TestFactory (Processor* owner) : FactoryType (owner)
    {
        // The position in this list is the typeIndex that createProcessor switches on:
        // "TestFilter" is entry 1 and case 1. A new type needs an entry and a case at the same
        // position.
        types.add ({ "TestGain", "Test Gain" });
        types.add ({ "TestFilter", "Test Filter" });
        types.add ({ "TestChain", "Test Chain" });
        types.add ({ "TestContainer", "Test Container" });
    }

    // Defined further down, because it constructs TestChain and TestContainer, which are not yet
    // complete types here.
    Processor* createProcessor (int typeIndex, const juce::String& id) override;
    const juce::Array<ProcessorEntry>& getTypeNames() const override { return types; }

    int numCreated = 0;

private:
    juce::Array<ProcessorEntry> types;
};

/** A chain of test modules, optionally with fixed internal chains before its dynamic
    children (like a synth's MIDI, modulation and effect chains). */
class TestChain : public Processor,
                  public Chain
{
public:
    TestChain (MainController* mc, const juce::String& id, const juce::StringArray& internalChainIds = {})
        : Processor (mc, id, 1), handler (*this)
    {
        // The nested chains get the default empty id list, so the recursion ends after one level.
        for (const auto& internalId : internalChainIds)
            internalChains.add (new TestChain (mc, internalId));

        setFactoryType (new TestFactory (this));

        for (auto* c : internalChains)
            c->setParentProcessor (this);
    }

    // Clearing here deletes the dynamic children first and then the internal chains, while the
    // handler and both arrays still exist.
    ~TestChain() override { children.clear(); internalChains.clear(); }

    juce::Identifier getType() const override { return "TestChain"; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    juce::String getDescription() const override { return "A test chain."; }
    int getNumInternalChains() const override { return internalChains.size(); }

    // Internal chains take the first indices and dynamic children follow. With "FX" and "Mods"
    // inside, index 1 is "Mods" and index 2 is children[0]. An index past the end gives nullptr,
    // as OwnedArray checks its range.
    Processor* getChildProcessor (int i) override
    {
        return i < internalChains.size() ? internalChains[i] : children[i - internalChains.size()];
    }

    const Processor* getChildProcessor (int i) const override
    {
        return i < internalChains.size() ? internalChains[i] : children[i - internalChains.size()];
    }

    int getNumChildProcessors() const override { return internalChains.size() + children.size(); }

    Processor* getParentProcessor() override { return nullptr; }
    const Processor* getParentProcessor() const override { return nullptr; }
    Chain::Handler* getHandler() override { return &handler; }
    const Chain::Handler* getHandler() const override { return &handler; }

    TestChain* getInternalChain (int i) { return internalChains[i]; }

    struct TestHandler : public Chain::Handler
    {
        explicit TestHandler (TestChain& c) : chain (c) {}

        // Inserts p before sibling and takes ownership of it. With children A and B and sibling B,
        // the index is 1 and the result is A, p, B. A null or unknown sibling gives index -1,
        // which OwnedArray::insert treats as "append".
        void add (Processor* p, Processor* sibling) override
        {
            {
                tree_services::ScopedTreeChangeLock sl (*chain.getMainController(), chain.isLive());
                const int index = chain.children.indexOf (sibling);
                chain.children.insert (index, p);
                p->setParentProcessor (&chain);
                // The whole subtree under p takes over the chain's live state, so a branch built
                // beforehand becomes live together with its top module.
                p->setLiveFlagRecursive (chain.isLive());
            }

            // Sent after the inner scope has released the lock, when p already has its place,
            // parent and live flag.
            notifyListeners (ProcessorAdded, p);
        }

        void remove (Processor* p, bool deleteProcessor) override
        {
            // Listeners are told first, while p still exists and is still in the chain.
            notifyListeners (ProcessorDeleted, p);
            tree_services::ScopedTreeChangeLock sl (*chain.getMainController(), chain.isLive());
            // Has to come before removeObject, which may delete p. With deleteProcessor false, p
            // survives and its ownership passes to the caller.
            p->setLiveFlagRecursive (false);
            chain.children.removeObject (p, deleteProcessor);
        }

        Processor* getProcessor (int i) override { return chain.children[i]; }
        const Processor* getProcessor (int i) const override { return chain.children[i]; }
        int getNumProcessors() const override { return chain.children.size(); }

        // Deletes the dynamic children only; the internal chains stay. Listeners hear of it
        // beforehand, with nullptr because no single processor is meant.
        void clear() override
        {
            notifyListeners (Cleared, nullptr);
            tree_services::ScopedTreeChangeLock sl (*chain.getMainController(), chain.isLive());
            chain.children.clear();
        }

        TestChain& chain;
    };

protected:
    juce::OwnedArray<TestChain> internalChains;
    juce::OwnedArray<Processor> children;
    TestHandler handler;
};

/** A container with two internal chains, "FX" and "Mods", before its dynamic children. */
class TestContainer : public TestChain
{
public:
    TestContainer (MainController* mc, const juce::String& id) : TestChain (mc, id, { "FX", "Mods" })
    {
        // "Gain" becomes attribute 0, the index that getAttribute and setAttributeDirect test for.
        // The slots are updated after the name is added.
        parameterNames.add ("Gain");
        updateParameterSlots();
        editorStateIdentifiers.add ("OverviewFolded");
    }

    juce::Identifier getType() const override { return "TestContainer"; }
    float getAttribute (int i) const override { return i == 0 ? gain : 0.0f; }
    void setAttributeDirect (int i, float v) override { if (i == 0) gain = v; }

    juce::ValueTree saveToValueTree() const override
    {
        auto v = Processor::saveToValueTree();
        v.setProperty ("Gain", (double) gain, nullptr);
        return v;
    }

    void loadFromValueTree (const juce::ValueTree& v) override
    {
        Processor::loadFromValueTree (v);
        // A tree without "Gain" sets the gain to 1.0, whereas TestModule would leave its value as
        // it was.
        gain = (float) (double) v.getProperty ("Gain", 1.0);
    }

private:
    float gain = 1.0f;
};

// The new processor belongs to the caller. Without an owner or its controller the result is
// nullptr and nothing is counted.
inline Processor* TestFactory::createProcessor (int typeIndex, const juce::String& id)
{
    auto* mc = owner != nullptr ? owner->getMainController() : nullptr;

    if (mc == nullptr)
        return nullptr;

    // Counted ahead of the switch and taken back in the default case, so an unknown index such as
    // 4 leaves numCreated unchanged.
    ++numCreated;

    switch (typeIndex)
    {
        case 0: return new TestGain (mc, id);
        case 1: return new TestFilter (mc, id);
        case 2: return new TestChain (mc, id);
        case 3: return new TestContainer (mc, id);
        default: --numCreated; return nullptr;
    }
}

/** A main controller with a root container registered as the tree's root. */
struct TreeFixture
{
    TreeFixture() : root (std::make_unique<TestContainer> (&mc, "Master Chain"))
    {
        tree_services::setRootProcessor (mc, root.get());
    }

    ~TreeFixture()
    {
        // The controller's own order: jobs of its loading thread (a preset restore) walk the
        // tree, so the thread stops before the tree goes.
        mc.getSampleManager().stopLoadingThread (5000);
        root.reset();
        tree_services::setRootProcessor (mc, nullptr);
        // Runs in the destructor body, so the controller member is still alive while the deferred
        // deletions finish.
        waitForDeferredDeletions();
    }

    /** Runs the message loop until every processor handed to deferred deletion is gone. */
    static bool waitForDeferredDeletions()
    {
        return pumpUntil ([] { return tree_services::getNumPendingDeletions() == 0; }, 5000);
    }

    // T needs a constructor callable with a controller and an id, which rules out TestWide with
    // its extra list of names. The null sibling appends the module, and the returned pointer stays
    // owned by the chain.
    template <class T>
    T* addTo (TestChain& chain, const juce::String& id)
    {
        auto* p = new T (&mc, id);
        chain.getHandler()->add (p, nullptr);
        return p;
    }

    // Declared before root, so it is constructed first and destroyed last.
    MainController mc;
    std::unique_ptr<TestContainer> root;
};

/** Collects juce::Logger lines while it exists. */
struct ScopedLogCapture : public juce::Logger
{
    // The earlier logger is put back on destruction, so nested captures must end in reverse order.
    // The swap happens before the base destructor runs, as a juce::Logger must not be current when
    // it is deleted.
    ScopedLogCapture() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~ScopedLogCapture() override { juce::Logger::setCurrentLogger (previous); }

    // Lines are kept here only and are not passed on to the previous logger.
    void logMessage (const juce::String& m) override { lines.add (m); }

    bool contains (const juce::String& text) const
    {
        for (const auto& l : lines)
            if (l.contains (text))
                return true;

        return false;
    }

    // Counts matching lines, not occurrences: a line holding the text twice adds 1.
    int count (const juce::String& text) const
    {
        int n = 0;

        for (const auto& l : lines)
            n += l.contains (text) ? 1 : 0;

        return n;
    }

    juce::Logger* previous;
    juce::StringArray lines;
};

} // namespace quor::test
