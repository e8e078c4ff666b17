#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>
#include <vector>

namespace quor
{

/** An ordered list of weakly held registrants (timers, listeners) in which adding,
    removing and asking whether one is there take amortised constant time however long the
    list is, so that building or destroying thousands of registrants stays linear.

    Order: registrants are visited in the order they were added; one that is removed and
    added again goes to the end. forEach may be re-entered and its callbacks may add and
    remove registrants (themselves included): a removed one is not visited any more, one
    added (or added again) during a walk is visited by that walk at the end, and no other
    registrant is skipped. A removal only clears its entry; the cleared entries (and those of
    registrants that died without removing themselves) are dropped in one stable pass once
    they outnumber the live ones and no walk is running.

    Thread contract: none of its own. The owner guards every call with its lock or keeps it
    to one thread (the message thread); adding may allocate, so the audio thread never calls
    it.
*/
template <typename Registrant>
class WeakRegistrationList
{
public:
    WeakRegistrationList() = default;

    /** A walk that is running (a callback destroyed the list's owner) stops at once. */
    ~WeakRegistrationList()
    {
        for (auto* w = innermostWalk; w != nullptr; w = w->outer)
            w->listGone = true;
    }

    WeakRegistrationList (const WeakRegistrationList&) = delete;
    WeakRegistrationList& operator= (const WeakRegistrationList&) = delete;

    /** Appends the registrant unless it is there; false when it was there already. */
    bool add (Registrant* r)
    {
        if (r == nullptr || contains (r))
            return false;

        index[r] = entries.size();
        entries.push_back ({ juce::WeakReference<Registrant> (r), r });
        ++numLive;
        return true;
    }

    /** Clears the registrant's entry; false when it was not there. */
    bool remove (Registrant* r)
    {
        const auto it = index.find (r);

        if (it == index.end())
            return false;

        const auto slot = it->second;
        index.erase (it);

        // The key may name a registrant that died without removing itself, whose address a
        // new object took: its entry goes, but that object was never here.
        const bool wasLive = entries[slot].ref.get() == r;
        entries[slot] = Entry();
        --numLive;
        ++numCleared;
        compactIfWorthIt();
        return wasLive;
    }

    bool contains (Registrant* r) const
    {
        const auto it = index.find (r);

        if (it == index.end())
            return false;

        // A registrant that died without removing itself leaves a dead entry under its old
        // address, which a new object may have taken.
        return entries[it->second].ref.get() == r;
    }

    /** The registrants added and neither removed nor destroyed. */
    int size() const
    {
        int n = 0;

        for (const auto& e : entries)
            n += e.ref.get() != nullptr ? 1 : 0;

        return n;
    }

    bool isEmpty() const { return size() == 0; }

    /** Calls f (Registrant&) for every live registrant in order; see the class comment for
        what the callbacks may do meanwhile. A callback may also destroy the list: the walk
        then returns false without touching it again. */
    template <typename Function>
    bool forEach (Function&& f)
    {
        Walk walk;
        walk.outer = innermostWalk;
        innermostWalk = &walk;

        // Re-read the size every step: a callback may append (which may move the entries).
        for (size_t i = 0; i < entries.size(); ++i)
        {
            auto ref = entries[i].ref;

            if (auto* r = ref.get())
            {
                f (*r);

                if (walk.listGone)
                    return false;
            }
            else if (entries[i].key != nullptr)
            {
                dropDeadEntry (i);
            }
        }

        innermostWalk = walk.outer;
        compactIfWorthIt();
        return true;
    }

    /** The registrants in visiting order (for tests and diagnostics). */
    std::vector<Registrant*> getLive() const
    {
        std::vector<Registrant*> live;

        for (const auto& e : entries)
            if (auto* r = e.ref.get())
                live.push_back (r);

        return live;
    }

    /** The entries held, cleared ones included (for tests of the compaction). */
    size_t getNumEntries() const noexcept { return entries.size(); }

private:
    struct Walk
    {
        bool listGone = false;
        Walk* outer = nullptr;
    };

    struct Entry
    {
        juce::WeakReference<Registrant> ref;
        Registrant* key = nullptr; // the address the index knows it by (null once cleared)
    };

    void dropDeadEntry (size_t slot)
    {
        const auto it = index.find (entries[slot].key);

        if (it != index.end() && it->second == slot)
            index.erase (it);

        entries[slot] = Entry();
        --numLive;
        ++numCleared;
    }

    void compactIfWorthIt()
    {
        // Each pass halves the list at least, so its cost spreads over the removals before it.
        if (innermostWalk != nullptr || numCleared < 16 || numCleared < numLive)
            return;

        size_t kept = 0;

        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (entries[i].key == nullptr)
                continue;

            if (entries[i].ref.get() == nullptr)
            {
                dropDeadEntry (i); // died without removing itself
                continue;
            }

            index[entries[i].key] = kept;

            if (kept != i)
                entries[kept] = std::move (entries[i]);

            ++kept;
        }

        entries.resize (kept);
        numCleared = 0;
    }

    std::vector<Entry> entries;
    std::unordered_map<const Registrant*, size_t> index;
    size_t numLive = 0;    // entries with a key whose registrant was not seen dead
    size_t numCleared = 0; // entries without a key
    Walk* innermostWalk = nullptr; // the walks running now, innermost first
};

} // namespace quor
