// A fixed-layout stack of 128 slots, compared by a list of two member names, against the
// same operations on a plain C++ array of structs with a counted size, in one run:
// - indexOf: search every counted element (the stack holds 100);
// - insert: fill the stack from empty with 100 distinct elements (each insert searches first);
// - removeElement: fill the stack and empty it again from slot 0 (the last element moves into
//   the gap), both sides refilling with their own insert.
// Each figure is the median over rounds of the stack's thread CPU time divided by the plain
// array's (1.00 = as fast as the plain array). All three run on a thread of their own, as the
// audio thread would run them, under an allocation counter: any allocation fails the bench.

#include "bench/PairedRatio.h"
#include "quor_test/AllocationCounter.h"
#include "scripting_base/builtins/fixobj/Array.h"
#include "scripting_base/builtins/fixobj/Factory.h"

#include <cstdio>
#include <thread>

namespace
{
constexpr int numSlots = 128;
constexpr int numUsed = 100;
constexpr int repeats = 2000;
volatile int sink = 0;

/** The plain baseline: the same record and the same stack rules, compared by note then vel. */
struct Record
{
    float gain;
    int note, vel;
};

struct PlainStack
{
    int indexOf (const Record& r) const noexcept
    {
        for (int i = 0; i < position; ++i)
            if (slots[i].note == r.note && slots[i].vel == r.vel)
                return i;

        return -1;
    }

    bool insert (const Record& r) noexcept
    {
        if (indexOf (r) != -1)
            return false;

        slots[position] = r;
        position = std::min (numSlots - 1, position + 1);
        return true;
    }

    bool removeElement (int index) noexcept
    {
        if (index < 0 || index >= position)
            return false;

        --position;
        slots[index] = slots[position];
        slots[position] = Record { 0.5f, 60, 100 };
        return true;
    }

    Record slots[numSlots] {};
    int position = 0;
};

struct Figures
{
    double indexOf = 0.0, insert = 0.0, removeElement = 0.0;
    int allocations = 0;
};

Figures measure()
{
    juce::DynamicObject::Ptr prototype (new juce::DynamicObject());
    prototype->setProperty ("gain", 0.5);
    prototype->setProperty ("note", 60);
    prototype->setProperty ("vel", 100);

    quor::fixobj::Factory factory (nullptr, prototype.get());
    factory.setCompareFunction ("note,vel");
    const auto stackValue = factory.createStack (numSlots);
    auto& stack = *dynamic_cast<quor::fixobj::Stack*> (stackValue.getObject());

    // One probe object per element to insert, made before anything is measured.
    juce::Array<juce::var> probes;
    Record records[numUsed];

    for (int i = 0; i < numUsed; ++i)
    {
        probes.add (factory.create());
        auto* o = quor::fixobj::ObjectReference::fromVar (probes.getLast());
        o->getMember ("note")->setValue (i % 10);
        o->getMember ("vel")->setValue (i / 10);
        records[i] = Record { 0.5f, i % 10, i / 10 };
    }

    PlainStack plain;

    const auto fillOurs = [&] { for (auto& p : probes) sink = sink + (stack.insert (p) ? 1 : 0); };
    const auto fillPlain = [&] { for (auto& r : records) sink = sink + (plain.insert (r) ? 1 : 0); };
    const auto emptyOurs = [&] { while (stack.removeElement (0)) sink = sink + 1; };
    const auto emptyPlain = [&] { while (plain.removeElement (0)) sink = sink + 1; };

    Figures f;

    // Only the stack's own work is counted (the ratio list of the timing allocates).
    const auto counted = [&f] (auto&& work)
    {
        return [&f, work]
        {
            quor::test::ScopedAllocationCounter counter;
            work();
            f.allocations += counter.getNumAllocations();
        };
    };

    f.insert = quor::bench::medianPairedRatio (9,
        [&] { for (int n = 0; n < repeats; ++n) { plain.position = 0; fillPlain(); } },
        counted ([&] { for (int n = 0; n < repeats; ++n) { stack.clearQuick(); fillOurs(); } }));

    fillOurs();
    fillPlain();

    f.indexOf = quor::bench::medianPairedRatio (9,
        [&] { for (int n = 0; n < repeats; ++n) for (auto& r : records) sink = sink + plain.indexOf (r); },
        counted ([&] { for (int n = 0; n < repeats; ++n) for (auto& p : probes) sink = sink + stack.indexOf (p); }));

    f.removeElement = quor::bench::medianPairedRatio (9,
        [&] { for (int n = 0; n < repeats; ++n) { fillPlain(); emptyPlain(); } },
        counted ([&] { for (int n = 0; n < repeats; ++n) { fillOurs(); emptyOurs(); } }));

    return f;
}
} // namespace

int main()
{
    Figures f;
    std::thread audioThread ([&f] { f = measure(); });
    audioThread.join();

    std::printf ("fixed-layout stack of %d slots, compared by \"note,vel\", against a plain struct array\n", numSlots);
    std::printf ("  indexOf        %5.2f\n", f.indexOf);
    std::printf ("  insert         %5.2f\n", f.insert);
    std::printf ("  removeElement  %5.2f (with the refill by insert)\n", f.removeElement);
    std::printf ("  allocations    %d\n", f.allocations);
    return f.allocations == 0 ? 0 : 1;
}
