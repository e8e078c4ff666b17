// Processor-type iterators over a fixed tree: order and filtering by type, empty child
// slots, the first-of-type search, and the iterator lock held while the snapshot is taken.

#include "core/processors/ProcessorTypeIterator.h"
#include "core/tests/SynthTestProcessors.h"
#include "core/tests/TestProcessors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace processor_type_iterator_tests_testfile
{

using namespace quor;
using namespace quor::test;

/** A chain that can hold an empty child slot, and records whether the iterator lock was
    held by the thread that asked for its children. */
class ProbeChain : public TestChain
{
public:
    ProbeChain (MainController* mc, const juce::String& id) : TestChain (mc, id) {}

    // The null entry goes into the child list itself, so it counts as a child and the iterator
    // meets it on its walk.
    void addEmptySlot() { children.add (nullptr); }

    int getNumChildProcessors() const override
    {
        // The iterator has to ask for the child count to walk the tree, which makes this the place
        // to sample the lock. Each call overwrites the flag, so it tells about the latest count
        // only. The flag is mutable because this method is const.
        lockHeldWhileCounting = LockHelpers::isLockedBySameThread (*getMainController(), LockHelpers::IteratorLock);
        return TestChain::getNumChildProcessors();
    }

    mutable bool lockHeldWhileCounting = false;
};

/** Master Chain
      FX: G1, Inner (FX: G2, Mods: F2, children: G3)
      Mods: F1
      children: Probe (empty slot, G5), G4                        */
struct IteratorTree : TreeFixture
{
    // The order of these additions decides the order the tests expect. Internal chain 0 is the one
    // listed as FX and chain 1 the one listed as Mods, and both come before the ordinary children.
    IteratorTree()
    {
        addTo<TestGain> (*root->getInternalChain (0), "G1");
        inner = addTo<TestContainer> (*root->getInternalChain (0), "Inner");
        addTo<TestGain> (*inner->getInternalChain (0), "G2");
        addTo<TestFilter> (*inner->getInternalChain (1), "F2");
        addTo<TestGain> (*inner, "G3");
        addTo<TestFilter> (*root->getInternalChain (1), "F1");
        probe = addTo<ProbeChain> (*root, "Probe");
        // The empty slot is put in before G5, so a walk that stopped at a null child would lose
        // G5.
        probe->addEmptySlot();
        addTo<TestGain> (*probe, "G5");
        addTo<TestGain> (*root, "G4");
    }

    // Collects the ids in iteration order; a null from getNext ends the list. The cast back to
    // Processor is there because T need not offer getId itself.
    template <class T>
    juce::StringArray idsOf()
    {
        juce::StringArray ids;
        ProcessorTypeIterator<T> it (root.get());

        while (auto* p = it.getNext())
            ids.add (dynamic_cast<Processor*> (p)->getId());

        return ids;
    }

    // Both pointers only point into the tree, which owns the processors. After Inner is removed,
    // inner must not be used.
    TestContainer* inner = nullptr;
    ProbeChain* probe = nullptr;
};

TEST (ProcessorTypeIterator, TypesComeDepthFirstWithParentsBeforeChildren)
{
    IteratorTree t;

    struct Row
    {
        const char* type;
        juce::StringArray ids;
        juce::StringArray expected;
    };

    // A type matches derived objects too: the TestChain row also lists the containers and the
    // probe. FX and Mods appear twice under Processor, once for the root and once for Inner, and
    // the empty slot adds no entry. F2 precedes F1 because Inner sits in the FX chain, which is
    // walked before Mods.
    const Row rows[] = {
        { "Processor", t.idsOf<Processor>(),
          { "Master Chain", "FX", "G1", "Inner", "FX", "G2", "Mods", "F2", "G3", "Mods", "F1", "Probe", "G5", "G4" } },
        { "TestGain", t.idsOf<TestGain>(), { "G1", "G2", "G3", "G5", "G4" } },
        { "TestFilter", t.idsOf<TestFilter>(), { "F2", "F1" } },
        { "TestContainer", t.idsOf<TestContainer>(), { "Master Chain", "Inner" } },
        { "TestChain", t.idsOf<TestChain>(), { "Master Chain", "FX", "Inner", "FX", "Mods", "Mods", "Probe" } },
        { "TestWide", t.idsOf<TestWide>(), {} },
    };

    for (auto& r : rows)
        EXPECT_EQ (r.ids.joinIntoString (","), r.expected.joinIntoString (",")) << r.type;
}

TEST (ProcessorTypeIterator, FirstOfTypeAndDeletedProcessors)
{
    IteratorTree t;

    EXPECT_EQ (findFirstProcessorOfType<TestFilter> (t.root.get())->getId(), "F2");
    EXPECT_EQ (findFirstProcessorOfType<TestContainer> (t.inner)->getId(), "Inner"); // the root itself counts
    EXPECT_EQ (findFirstProcessorOfType<TestWide> (t.root.get()), nullptr);
    EXPECT_EQ (findFirstProcessorOfType<TestGain> (nullptr), nullptr);

    // The iterator is built while F2 is still alive, so its snapshot holds F2 and F1. The removal
    // comes after that, and getNext has to notice that the first entry has died.
    ProcessorTypeIterator<TestFilter> filters (t.root.get());
    t.root->getInternalChain (0)->getHandler()->remove (t.inner, true); // Inner and below die

    auto* first = filters.getNext();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getId(), "F1") << "F2 was deleted with Inner and is skipped";
    EXPECT_EQ (filters.getNext(), nullptr);
}

TEST (ProcessorTypeIterator, CollectsUnderTheIteratorLock)
{
    IteratorTree t;

    {
        // Building the iterator is enough to walk the tree: no getNext is called before the flag
        // is checked.
        ProcessorTypeIterator<TestGain> gains (t.root.get());
        EXPECT_TRUE (t.probe->lockHeldWhileCounting);
    }

    EXPECT_FALSE (LockHelpers::isLockedBySameThread (t.mc, LockHelpers::IteratorLock)) << "released after collecting";

    // Held by this thread already: the iterator neither waits nor releases it.
    {
        LockHelpers::ScopedTypeLock held (t.mc, LockHelpers::IteratorLock);
        EXPECT_EQ (ProcessorTypeIterator<TestGain> (t.root.get()).getNumCollected(), 5);
        EXPECT_TRUE (LockHelpers::isLockedBySameThread (t.mc, LockHelpers::IteratorLock));
    }

    // Held by another thread: collection waits until it is released.
    std::atomic<bool> holding { false };
    std::thread holder ([&] {
        LockHelpers::ScopedTypeLock held (t.mc, LockHelpers::IteratorLock);
        holding = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (150));
    });

    // The holder sets the flag after it has taken the lock, so the clock below can't start before
    // the lock is held.
    while (! holding.load())
        std::this_thread::yield();

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ (ProcessorTypeIterator<TestGain> (t.root.get()).getNumCollected(), 5);
    // The lock is held for 150 ms, but part of that may pass before the start time is taken. The
    // limit of 100 ms leaves 50 ms for it.
    EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (100));
    holder.join();
}

TEST (ProcessorTypeIterator, CollectingWhileAnotherThreadAddsModulesListsEachOnce)
{
    MainController mc;
    DeferredDeletionWaiter waiter;
    auto* root = mc.getMainSynthChain();
    mc.prepareToPlay (44100.0, 256); // live: additions take the iterator and the audio lock

    constexpr int numAdded = 60;
    std::atomic<bool> adding { true };

    // Adds synths while the main thread iterates. The flag falls only after the last addition, so
    // the loop below overlaps with the whole build.
    std::thread builder ([&] {
        for (int i = 0; i < numAdded; ++i)
            root->getHandler()->add (new TestSineSynth (&mc, "Synth" + juce::String (i), 2), nullptr);

        adding.store (false);
    });

    int passes = 0, lastSynths = 0;
    bool onceEach = true, neverFewer = true;

    // The second condition guarantees one pass even if the builder has finished before the loop is
    // reached.
    while (adding.load() || passes == 0)
    {
        ProcessorTypeIterator<Processor> it (root);
        std::set<Processor*> seen;
        int synths = 0;

        while (auto* p = it.getNext())
        {
            // The insert stands on the left so that it always runs. With the operands swapped, the
            // first duplicate would stop all further inserts through short-circuiting.
            onceEach = seen.insert (p).second && onceEach;
            synths += dynamic_cast<TestSineSynth*> (p) != nullptr ? 1 : 0;
        }

        // The builder only adds, so a later pass may find more synths than the one before but
        // never fewer.
        neverFewer = synths >= lastSynths && neverFewer;
        lastSynths = synths;
        ++passes;
    }

    builder.join();
    EXPECT_TRUE (onceEach) << "no processor is listed twice in one pass";
    EXPECT_TRUE (neverFewer);
    EXPECT_EQ (ProcessorTypeIterator<TestSineSynth> (root).getNumCollected(), numAdded);
    root->getHandler()->clear();
}

} // namespace processor_type_iterator_tests_testfile
