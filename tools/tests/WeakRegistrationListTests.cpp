#include "tools/containers/WeakRegistrationList.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace
{
struct Item
{
    explicit Item (int i) : id (i) {}
    const int id;
    JUCE_DECLARE_WEAK_REFERENCEABLE (Item)
};

using List = quor::WeakRegistrationList<Item>;

std::vector<int> idsOf (const List& list)
{
    std::vector<int> ids;

    for (auto* i : list.getLive())
        ids.push_back (i->id);

    return ids;
}
} // namespace

TEST (WeakRegistrationList, ChurnKeepsTheOrderAndDropsClearedEntries)
{
    std::vector<std::unique_ptr<Item>> items;

    for (int i = 0; i < 1000; ++i)
        items.push_back (std::make_unique<Item> (i));

    List list;

    for (auto& i : items)
        EXPECT_TRUE (list.add (i.get()));

    EXPECT_FALSE (list.add (items[3].get())) << "already there";

    // Every odd one leaves, every multiple of 10 among them comes back (at the end), and
    // every item from 900 on dies without leaving.
    std::vector<int> expected;

    for (int i = 0; i < 1000; ++i)
        if (i % 2 == 0 && i < 900)
            expected.push_back (i);

    for (int i = 1; i < 1000; i += 2)
        EXPECT_TRUE (list.remove (items[(size_t) i].get()));

    EXPECT_FALSE (list.remove (items[1].get())) << "already gone";

    for (int i = 1; i < 1000; i += 2)
        if (i % 10 == 5 && i < 900)
        {
            list.add (items[(size_t) i].get());
            expected.push_back (i);
        }

    for (int i = 900; i < 1000; ++i)
        items[(size_t) i].reset();

    std::vector<int> walked;
    EXPECT_TRUE (list.forEach ([&] (Item& i) { walked.push_back (i.id); }));
    EXPECT_EQ (walked, expected);
    EXPECT_EQ (idsOf (list), expected);
    EXPECT_EQ (list.size(), (int) expected.size());

    // An address a dead item leaves behind is free for a new one.
    auto reused = std::make_unique<Item> (-1);
    EXPECT_TRUE (list.add (reused.get()));
    EXPECT_TRUE (list.contains (reused.get()));

    // Removing all but one leaves no more entries than a list kept from the start would.
    for (auto& i : items)
        if (i != nullptr && i->id != 0)
            list.remove (i.get());

    list.remove (reused.get());
    EXPECT_EQ (idsOf (list), std::vector<int> { 0 });
    EXPECT_LE (list.getNumEntries(), 32u);
}

TEST (WeakRegistrationList, AWalkStopsWhenACallbackDestroysTheList)
{
    Item a (0), b (1), c (2);
    auto list = std::make_unique<List>();
    list->add (&a);
    list->add (&b);
    list->add (&c);

    // Nested walks: the inner one destroys the list at b; neither touches it afterwards.
    std::vector<int> outer, inner;
    bool innerFinished = true;

    const bool finished = list->forEach ([&] (Item& i)
    {
        outer.push_back (i.id);

        if (i.id == 0)
            innerFinished = list->forEach ([&] (Item& j)
            {
                inner.push_back (j.id);

                if (j.id == 1)
                    list.reset();
            });
    });

    EXPECT_FALSE (finished);
    EXPECT_FALSE (innerFinished);
    EXPECT_EQ (outer, std::vector<int> { 0 });
    EXPECT_EQ (inner, (std::vector<int> { 0, 1 }));
}

// Each walk ends, whatever its callbacks do to the list: one that removes and adds itself
// again is not called twice by a walk (it goes last, and the next walk calls it there), while
// one added that the walk has not called yet is called at the end.
TEST (WeakRegistrationList, AWalkCallsEachRegistrantOnceEvenWhenItRemovesAndAddsItself)
{
    Item a (0), b (1), c (2), d (3);
    List list;

    for (auto* i : { &a, &b, &c })
        list.add (i);

    std::vector<int> walked;
    auto walk = [&]
    {
        walked.clear();
        list.forEach ([&] (Item& i)
        {
            walked.push_back (i.id);

            if (walked.size() > 16)
                return; // the walk would run for ever: stop feeding it

            if (i.id == 1 || i.id == 2)
            {
                list.remove (&i);
                list.add (&i);
            }

            if (i.id == 0 && ! list.contains (&d))
                list.add (&d);
        });
    };

    walk();
    EXPECT_EQ (walked, (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (idsOf (list), (std::vector<int> { 0, 3, 1, 2 }));

    walk();
    EXPECT_EQ (walked, (std::vector<int> { 0, 3, 1, 2 }));

    // A nested walk that moves everyone to the end: the outer walk does not call again
    // those the inner one called and put back.
    std::vector<int> inner;
    walked.clear();
    list.forEach ([&] (Item& i)
    {
        walked.push_back (i.id);

        if (walked.size() > 16 || i.id != 0)
            return;

        list.forEach ([&] (Item& j)
        {
            inner.push_back (j.id);
            list.remove (&j);
            list.add (&j);
        });
    });

    EXPECT_EQ (inner, (std::vector<int> { 0, 3, 1, 2 }));
    EXPECT_EQ (walked, std::vector<int> { 0 });
}

// A callback that throws ends its walk: the list knows no walk is running afterwards, so
// removals compact it again and a later walk visits everyone.
TEST (WeakRegistrationList, AThrowingCallbackEndsItsWalkCleanly)
{
    std::vector<std::unique_ptr<Item>> items;
    List list;

    for (int i = 0; i < 40; ++i)
    {
        items.push_back (std::make_unique<Item> (i));
        list.add (items.back().get());
    }

    EXPECT_THROW (list.forEach ([] (Item& i) { if (i.id == 5) throw std::runtime_error ("callback failed"); }),
                  std::runtime_error);

    for (int i = 1; i < 40; ++i)
        list.remove (items[(size_t) i].get());

    // Compacted along the way (a list that took a walk to be running would hold all 40).
    EXPECT_LE (list.getNumEntries(), 16u);

    std::vector<int> walked;
    EXPECT_TRUE (list.forEach ([&] (Item& i) { walked.push_back (i.id); }));
    EXPECT_EQ (walked, std::vector<int> { 0 });
}

// A registrant removed during a walk and destroyed, whose address a new registrant then
// takes, is gone for good: the new one is called by the walk that adds it (it was never
// called), however deep the walks run; the walk still calls nobody twice.
TEST (WeakRegistrationList, ANewRegistrantAtTheAddressOfARemovedOneIsCalledByTheWalkThatAddsIt)
{
    std::optional<Item> first, second;
    first.emplace (0);
    second.emplace (1);
    const auto* const addressOfFirst = &*first;

    // Registrant 1 takes 0 out, destroys it and puts a new one (10) in its place.
    const auto replaceFirst = [&] (List& list)
    {
        list.remove (&*first);
        first.reset();
        first.emplace (10);
        ASSERT_EQ (&*first, addressOfFirst) << "the new registrant must reuse the address";
        list.add (&*first);
    };

    struct Case
    {
        const char* name;
        bool nested;
        std::vector<int> outer, inner, next;
    };

    const Case cases[] = {
        { "in one walk", false, { 0, 1, 10 }, {}, { 1, 10 } },
        // The inner walk calls the new one; the outer walk, which the inner one ran inside,
        // does not call it again.
        { "in a walk nested in another", true, { 0, 1 }, { 0, 1, 10 }, { 1, 10 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        first.emplace (0);
        List list;
        list.add (&*first);
        list.add (&*second);

        std::vector<int> outer, inner;
        bool replaced = false;

        list.forEach ([&] (Item& i)
        {
            outer.push_back (i.id);

            if (! c.nested && i.id == 1 && ! replaced)
            {
                replaced = true;
                replaceFirst (list);
            }

            if (c.nested && i.id == 0 && inner.empty())
                list.forEach ([&] (Item& j)
                {
                    inner.push_back (j.id);

                    if (j.id == 1 && ! replaced)
                    {
                        replaced = true;
                        replaceFirst (list);
                    }
                });
        });

        EXPECT_EQ (outer, c.outer);
        EXPECT_EQ (inner, c.inner);

        std::vector<int> next;
        list.forEach ([&] (Item& i) { next.push_back (i.id); });
        EXPECT_EQ (next, c.next);
    }
}
