/*
 * Checks a fixed-capacity container that keeps its entries packed at the front: a removal fills
 * the gap with the last entry and zeroes the slot that became free, so the order is not kept. The
 * tests insert recognisable entries, remove them by index, predicate or equality, and then read
 * the slots directly. They also read the free slot just past the count, on purpose, to see that it
 * was cleared.
 */
#include "tools/containers/UnorderedStack.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace unordered_stack_tests
{
// A key followed by 16 bytes of payload: 20 bytes per entry.
struct KeyedEntry
{
    int key;
    uint8_t payload[16];
};

static_assert (sizeof (KeyedEntry) == 20);

using KeyedStack = quor::UnorderedStack<KeyedEntry, 256>;

KeyedEntry entry (int key)
{
    // The payload repeats the low byte of the key, so an entry that moved without its payload
    // shows up: key 40 gives sixteen bytes of 40. Key 0 gives an entry that cannot be told from a
    // cleared slot.
    KeyedEntry e {};
    e.key = key;
    std::memset (e.payload, key & 0xff, sizeof (e.payload));
    return e;
}

bool isZeroed (const KeyedEntry& e)
{
    // Comparing raw bytes works because 4 + 16 fills the 20 bytes asserted above, which leaves no
    // padding with unspecified content.
    static const KeyedEntry zero {};
    return std::memcmp (&e, &zero, sizeof (KeyedEntry)) == 0;
}

// Entries are the same entry when their keys are equal.
bool operator== (const KeyedEntry& a, const KeyedEntry& b) { return a.key == b.key; }

auto withKey (int key)
{
    return [key] (const KeyedEntry& e) { return e.key == key; };
}

TEST (UnorderedStack, RemovingMovesTheLastEntryIntoTheGap)
{
    KeyedStack s;
    for (int k : { 10, 20, 30, 40 })
        ASSERT_TRUE (s.insert (entry (k)));

    EXPECT_TRUE (s.removeFirstMatch (withKey (20)));
    ASSERT_EQ (s.size(), 3);
    EXPECT_EQ (s[0].key, 10);
    EXPECT_EQ (s[1].key, 40); // the last one moved here, payload and all
    EXPECT_EQ (s[1].payload[15], 40);
    EXPECT_EQ (s[2].key, 30);
    EXPECT_TRUE (isZeroed (s[3]));

    EXPECT_FALSE (s.removeFirstMatch (withKey (99))); // not there: nothing changes
    EXPECT_EQ (s.size(), 3);

    EXPECT_TRUE (s.removeElementAt (2)); // removing the last one just clears it
    EXPECT_EQ (s.size(), 2);
    EXPECT_TRUE (isZeroed (s[2]));
}

TEST (UnorderedStack, DuplicateKeysRemoveTheFirstOnly)
{
    KeyedStack s;
    for (int k : { 1, 2, 1 })
        s.insert (entry (k));

    s.removeFirstMatch (withKey (1));
    ASSERT_EQ (s.size(), 2);
    EXPECT_EQ (s[0].key, 1); // the second 1 moved into the first one's slot
    EXPECT_EQ (s[1].key, 2);
}

TEST (UnorderedStack, EdgesOfTheCount)
{
    KeyedStack s;
    EXPECT_FALSE (s.removeElementAt (0));
    EXPECT_FALSE (s.removeElementAt (-1));

    s.insert (entry (5));
    EXPECT_FALSE (s.removeElementAt (1)); // at the count
    EXPECT_TRUE (s.removeFirstMatch (withKey (5)));
    EXPECT_EQ (s.size(), 0);
    EXPECT_TRUE (isZeroed (s[0]));
    EXPECT_FALSE (s.removeFirstMatch (withKey (5)));
    EXPECT_EQ (s.size(), 0);

    for (int i = 0; i < KeyedStack::capacity(); ++i)
        ASSERT_TRUE (s.insert (entry (i)));

    EXPECT_TRUE (s.isFull());
    EXPECT_FALSE (s.insert (entry (1000)));
    EXPECT_EQ (s.size(), 256);

    s.clear();
    EXPECT_TRUE (s.isEmpty());
    // Slot 255 held key 255 with a payload of 0xff bytes, so a clear that reset just the count
    // would fail here.
    EXPECT_TRUE (isZeroed (s[255]));
}

TEST (UnorderedStack, NumbersKeepEveryValueOnceWhateverTheOrder)
{
    quor::UnorderedStack<float> s;
    EXPECT_EQ (s.capacity(), 128);

    for (int i = 0; i < 10; ++i)
        s.insert ((float) i);

    // From 0 to 9, removing 3 moves 9 into its slot, removing 0 moves 8 to the front, and removing
    // 9 moves 7 to index 3. That leaves 8 1 2 7 4 5 6; the multiset ignores this order, and s[7]
    // is the first free slot.
    for (float v : { 3.0f, 0.0f, 9.0f })
        s.removeFirstMatch ([v] (float x) { return x == v; });

    std::multiset<float> left (s.begin(), s.end());
    EXPECT_EQ (left, (std::multiset<float> { 1, 2, 4, 5, 6, 7, 8 }));
    EXPECT_EQ (s[7], 0.0f);
}

TEST (UnorderedStack, RemovingAnElementFindsItByKey)
{
    struct Case { const char* name; int key; bool removed; std::vector<int> keysAfter; };

    const Case cases[] = {
        { "first", 10, true, { 40, 20, 30 } },
        { "middle", 20, true, { 10, 40, 30 } },
        { "last", 40, true, { 10, 20, 30 } },
        { "missing", 99, false, { 10, 20, 30, 40 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KeyedStack s;
        for (int k : { 10, 20, 30, 40 })
            s.insert (entry (k));

        EXPECT_EQ (s.removeElement (entry (c.key)), c.removed);
        ASSERT_EQ (s.size(), (int) c.keysAfter.size());

        for (int i = 0; i < s.size(); ++i)
        {
            EXPECT_EQ (s[i].key, c.keysAfter[(size_t) i]);
            EXPECT_EQ (s[i].payload[0], c.keysAfter[(size_t) i]) << "payload moves with its key";
        }

        EXPECT_TRUE (isZeroed (s[s.size()])) << "the vacated slot is cleared";
    }

    quor::UnorderedStack<int, 4> numbers;
    // The free slots hold 0, which equals the value looked for, so the search has to stop at the
    // count.
    EXPECT_FALSE (numbers.removeElement (0)) << "an empty stack removes nothing, also not a zeroed free slot";
    EXPECT_EQ (numbers.size(), 0);
}

} // namespace unordered_stack_tests
