// The allocation counter must see every way onto the heap, above all the C functions
// JUCE's containers use, or "never allocates" tests pass while the audio thread mallocs.
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <memory>
#include <thread>

namespace
{
using quor::test::ScopedAllocationCounter;

// Calls go through volatile pointers, so the compiler can neither see nor drop an
// allocation whose block is freed straight away.
void* volatile sink = nullptr;
void* (*volatile callMalloc) (std::size_t) = &std::malloc;
void* (*volatile callCalloc) (std::size_t, std::size_t) = &std::calloc;
void* (*volatile callRealloc) (void*, std::size_t) = &std::realloc;
void* (*volatile callAlignedAlloc) (std::size_t, std::size_t) = &aligned_alloc;
void* (*volatile callMemalign) (std::size_t, std::size_t) = &memalign;
void* (*volatile callValloc) (std::size_t) = &valloc;
int (*volatile callPosixMemalign) (void**, std::size_t, std::size_t) = &posix_memalign;

// Under the address or thread sanitizer the C allocation functions are the sanitizer's
// (AllocationCounter.cpp defines none of its own there).
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
constexpr bool allocatorIsTheSanitizers = true;
#else
constexpr bool allocatorIsTheSanitizers = false;
#endif

struct CFunctionCase
{
    const char* name;
    void* (*allocate)();
};

void* viaMalloc() { return callMalloc (100); }
void* viaCalloc() { return callCalloc (10, 10); }
void* viaAlignedAlloc() { return callAlignedAlloc (64, 128); }
void* viaMemalign() { return callMemalign (64, 100); }
void* viaValloc() { return callValloc (100); }

void* viaPosixMemalign()
{
    void* p = nullptr;
    return callPosixMemalign (&p, 64, 100) == 0 ? p : nullptr;
}

const CFunctionCase cFunctionCases[] = {
    { "malloc", viaMalloc },       { "calloc", viaCalloc }, { "aligned_alloc", viaAlignedAlloc },
    { "posix_memalign", viaPosixMemalign }, { "memalign", viaMemalign }, { "valloc", viaValloc },
};
} // namespace

TEST (AllocationCounter, CountsEachCAllocationFunctionOnce)
{
    for (const auto& c : cFunctionCases)
    {
        SCOPED_TRACE (c.name);
        void* block = nullptr;
        int counted = 0;

        {
            const ScopedAllocationCounter counter;
            block = c.allocate();
            counted = counter.getNumAllocations();
        }

        ASSERT_NE (block, nullptr);
        EXPECT_EQ (counted, 1);
        std::memset (block, 0x5a, 64); // the block is real memory that free takes back
        std::free (block);
    }
}

TEST (AllocationCounter, CountsReallocOfAnExistingBlock)
{
    void* block = callMalloc (16);
    int counted = 0;

    {
        const ScopedAllocationCounter counter;
        block = callRealloc (block, 1 << 20);
        counted = counter.getNumAllocations();
    }

    ASSERT_NE (block, nullptr);
    EXPECT_EQ (counted, 1);
    std::free (block);
}

TEST (AllocationCounter, CountsOperatorNewInEveryForm)
{
    struct alignas (128) OverAligned { char bytes[128]; };

    const ScopedAllocationCounter counter;

    sink = new int (1);
    delete static_cast<int*> (sink);
    EXPECT_EQ (counter.getNumAllocations(), 1);

    sink = new char[1000];
    delete[] static_cast<char*> (sink);
    EXPECT_EQ (counter.getNumAllocations(), 2);

    sink = new OverAligned();
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (sink) % 128, 0u);
    delete static_cast<OverAligned*> (sink);
    EXPECT_EQ (counter.getNumAllocations(), 3);

    sink = new (std::nothrow) double (2.0);
    delete static_cast<double*> (sink);
    EXPECT_EQ (counter.getNumAllocations(), 4);
}

TEST (AllocationCounter, SeesTheAllocationsOfJuceContainers)
{
    juce::MidiBuffer source;
    source.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    source.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 10);

    {
        const ScopedAllocationCounter counter;
        const juce::MidiBuffer copy (source); // an Array of bytes: HeapBlock, malloc
        EXPECT_EQ (copy.getNumEvents(), 2);
        EXPECT_GE (counter.getNumAllocations(), 1) << "a MidiBuffer copy allocates with malloc";
    }

    {
        const ScopedAllocationCounter counter;
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        EXPECT_GE (counter.getNumAllocations(), 1) << "an AudioBuffer allocates its channels with malloc";
    }

    {
        juce::HeapBlock<float> block;
        const ScopedAllocationCounter counter;
        block.calloc (256);
        block.realloc (4096);
        EXPECT_EQ (counter.getNumAllocations(), 2) << "HeapBlock::calloc and HeapBlock::realloc";
    }
}

// A real-time path must not give memory back either: free, operator delete and the release
// of a JUCE string's last reference all count, a free of null and the release of a string
// another reference still holds do not.
TEST (AllocationCounter, CountsTheBlocksGivenBack)
{
    struct Case
    {
        const char* name;
        std::function<void*()> prepare; // made before counting
        void (*release) (void*);
        int expected;
    };

    const Case cases[] = {
        { "free", [] { return callMalloc (64); }, [] (void* p) { std::free (p); }, 1 },
        { "free of null", [] () -> void* { return nullptr; }, [] (void* p) { std::free (p); }, 0 },
        { "operator delete", [] () -> void* { return new int (3); }, [] (void* p) { delete static_cast<int*> (p); }, 1 },
        { "operator delete[]", [] () -> void* { return new char[300]; }, [] (void* p) { delete[] static_cast<char*> (p); }, 1 },
        { "a string's last reference", [] () -> void* { return new juce::String (juce::String::repeatedString ("x", 100)); },
          [] (void* p) { delete static_cast<juce::String*> (p); }, 2 }, // its text, then the object
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        void* block = c.prepare();
        const ScopedAllocationCounter counter;
        c.release (block);
        EXPECT_EQ (counter.getNumFrees(), c.expected);
        EXPECT_EQ (counter.getNumAllocations(), 0);
    }

    const juce::String kept (juce::String::repeatedString ("y", 100));
    const ScopedAllocationCounter counter;

    {
        const juce::String other (kept);
    }

    EXPECT_EQ (counter.getNumFrees(), 0) << "a shared text is not given back while another reference holds it";
}

TEST (AllocationCounter, WorkWithoutTheHeapCountsNothing)
{
    juce::MidiBuffer buffer;
    buffer.ensureSize (4096);
    juce::AudioBuffer<float> audio (2, 256);

    const ScopedAllocationCounter counter;

    for (int i = 0; i < 64; ++i)
        buffer.addEvent (juce::MidiMessage::noteOn (1, 60 + (i % 12), 0.5f), i);

    audio.applyGain (0.5f);
    audio.clear();
    buffer.clear();

    EXPECT_EQ (counter.getNumAllocations(), 0);
}

TEST (AllocationCounter, CountsOnlyTheCallingThreadAndNests)
{
    const ScopedAllocationCounter outer;
    int countedOnOtherThread = -1;

    std::thread other ([&]
    {
        const ScopedAllocationCounter counter;
        sink = callMalloc (32);
        std::free (sink);
        countedOnOtherThread = counter.getNumAllocations();
    });
    other.join(); // std::thread allocates its state on this thread: start counting after

    const int afterThread = outer.getNumAllocations();
    EXPECT_EQ (countedOnOtherThread, 1);

    {
        const ScopedAllocationCounter inner;
        sink = callMalloc (32);
        std::free (sink);
        EXPECT_EQ (inner.getNumAllocations(), 1);
    }

    EXPECT_EQ (outer.getNumAllocations(), afterThread + 1);
}

TEST (AllocationCounter, ForwardedFunctionsKeepTheirErrorContracts)
{
    // The test support's own C functions answer an alignment that is no power of two with
    // EINVAL, as glibc does. Under a sanitizer the functions are the sanitizer's, which report
    // such a call as the caller's fault and end the program (as they should): there only the
    // valid calls below are checked.
    if (! allocatorIsTheSanitizers)
    {
        void* p = reinterpret_cast<void*> (std::uintptr_t { 1 });
        EXPECT_EQ (callPosixMemalign (&p, 3, 64), EINVAL) << "alignment not a power of two";
        EXPECT_EQ (p, reinterpret_cast<void*> (std::uintptr_t { 1 })) << "the result is untouched on failure";

        errno = 0;
        EXPECT_EQ (callAlignedAlloc (3, 64), nullptr);
        EXPECT_EQ (errno, EINVAL);
    }

    void* p = nullptr;
    ASSERT_EQ (callPosixMemalign (&p, 4096, 10), 0);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % 4096, 0u);
    std::free (p);

    auto* zeroed = static_cast<unsigned char*> (callCalloc (1000, 4));
    ASSERT_NE (zeroed, nullptr);
    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ (zeroed[i], 0) << i;
    std::free (zeroed);

    auto* grown = static_cast<unsigned char*> (callMalloc (8));
    ASSERT_NE (grown, nullptr);
    for (int i = 0; i < 8; ++i)
        grown[i] = (unsigned char) (i + 1);
    grown = static_cast<unsigned char*> (callRealloc (grown, 100000));
    ASSERT_NE (grown, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (grown[i], i + 1) << "realloc keeps the contents";
    EXPECT_GE (malloc_usable_size (grown), 100000u) << "blocks stay the C library's";
    std::free (grown);
}

// The peak is what a streaming writer's memory test reads: blocks held at the same time add
// up, a block given back before the next one is taken does not, and a realloc counts its new
// size in place of its old one.
TEST (AllocationCounter, TheHeapPeakIsTheMostBytesHeldAtOnce)
{
    if (! quor::test::ScopedHeapPeak::isAvailable())
        GTEST_SKIP() << "the sanitizer's allocator does not tell the size of a block given back";

    constexpr long long mb = 1 << 20;

    struct Case
    {
        const char* name;
        void (*work)();
        long long least, most;
    };

    const Case cases[] = {
        { "nothing", [] {}, 0, 0 },
        { "two blocks held together", [] {
              void* a = callMalloc ((size_t) mb);
              void* b = callCalloc (1, (size_t) mb);
              std::free (a);
              std::free (b);
          }, 2 * mb, 2 * mb + 64 * 1024 },
        { "one block after another", [] {
              for (int i = 0; i < 8; ++i)
              {
                  sink = callMalloc ((size_t) mb);
                  std::free (sink);
              }
          }, mb, mb + 64 * 1024 },
        { "a block grown by realloc", [] {
              void* a = callMalloc ((size_t) mb);
              a = callRealloc (a, (size_t) (4 * mb));
              std::free (a);
          }, 4 * mb, 4 * mb + 64 * 1024 },
        { "operator new[] and an aligned block", [] {
              auto* bytes = new char[(size_t) mb];
              void* aligned = callAlignedAlloc (4096, (size_t) mb);
              std::free (aligned);
              delete[] bytes;
          }, 2 * mb, 2 * mb + 64 * 1024 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        long long peak = -1;

        {
            const quor::test::ScopedHeapPeak counter;
            c.work();
            peak = counter.getPeakBytes();
        }

        EXPECT_GE (peak, c.least);
        EXPECT_LE (peak, c.most);
    }

    // A block taken before the counter and given back in it is no growth.
    void* before = callMalloc ((size_t) (3 * mb));
    const quor::test::ScopedHeapPeak counter;
    std::free (before);
    sink = callMalloc ((size_t) mb);
    std::free (sink);
    EXPECT_LE (counter.getPeakBytes(), 64 * 1024);
}

TEST (AllocationCounter, HeapPeaksNestAndSeeOnlyTheirThread)
{
    if (! quor::test::ScopedHeapPeak::isAvailable())
        GTEST_SKIP() << "the sanitizer's allocator does not tell the size of a block given back";

    constexpr long long mb = 1 << 20;
    long long otherThreadsPeak = -1;
    std::thread other ([&]
    {
        const quor::test::ScopedHeapPeak counter;
        sink = callMalloc ((size_t) (2 * mb));
        std::free (sink);
        otherThreadsPeak = counter.getPeakBytes();
    });
    other.join(); // std::thread allocates its state on this thread: start counting after

    const quor::test::ScopedHeapPeak outer;
    void* held = callMalloc ((size_t) (3 * mb));
    long long innerPeak = -1;

    {
        const quor::test::ScopedHeapPeak inner;
        sink = callMalloc ((size_t) mb);
        std::free (sink);
        innerPeak = inner.getPeakBytes();
    }

    std::free (held);
    EXPECT_GE (otherThreadsPeak, 2 * mb);
    EXPECT_GE (innerPeak, mb);
    EXPECT_LT (innerPeak, 2 * mb) << "the inner peak counts from where the thread stood";
    EXPECT_GE (outer.getPeakBytes(), 4 * mb) << "the outer peak includes the inner block on top of its own";
    EXPECT_LT (outer.getPeakBytes(), 5 * mb);
}
