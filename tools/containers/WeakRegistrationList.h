#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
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
    added during a walk is visited by that walk at the end, and no other registrant is
    skipped. One that the walk already called and that is removed and added again during it
    (a timer that stops and starts itself in its callback) is not called again by that walk,
    nor when a walk nested in it called it: each walk has its own, rising stamp, and the
    stamp of the last call goes with the registrant to its new entry, so a walk always ends.
    The stamp goes with that registrant only, not with its address: a new registrant added at
    the address of a removed one that died meanwhile was never called and is called at the end.

    A removal only clears its entry; the cleared entries (and those of registrants that died
    without removing themselves) are dropped in one stable pass once they outnumber the live
    ones and no walk is running.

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
        entries.push_back ({ juce::WeakReference<Registrant> (r), r, takeStampOfRemovedCall (r) });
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

        if (innermostWalk != nullptr && wasLive && entries[slot].calledInWalk != 0)
            calledThenRemoved[r] = { entries[slot].ref, entries[slot].calledInWalk };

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

    /** The registrants added and neither removed nor destroyed. Walks every entry (linear
        in the entries held): registrants that died without removing themselves are only
        seen by looking at them. */
    int size() const
    {
        int n = 0;

        for (const auto& e : entries)
            n += e.ref.get() != nullptr ? 1 : 0;

        return n;
    }

    /** Whether no registrant is live; walks the entries as size() does. */
    bool isEmpty() const { return size() == 0; }

    /** Calls f (Registrant&) for every live registrant in order; see the class comment for
        what the callbacks may do meanwhile. A callback may also destroy the list: the walk
        then returns false without touching it again. */
    template <typename Function>
    bool forEach (Function&& f)
    {
        {
            Walk walk (*this); // the list's destructor may mark it
            const auto numBefore = entries.size(); // no compaction moves them while a walk runs

            // Re-read the size every step: a callback may append (which may move the entries).
            for (size_t i = 0; i < entries.size(); ++i)
            {
                auto ref = entries[i].ref;

                if (auto* r = ref.get())
                {
                    // Added again after this walk, or one nested in it (a later stamp), called it.
                    if (i >= numBefore && entries[i].calledInWalk >= walk.stamp)
                        continue;

                    entries[i].calledInWalk = walk.stamp;
                    f (*r);

                    if (walk.listGone)
                        return false;
                }
                else if (entries[i].key != nullptr)
                {
                    dropDeadEntry (i);
                }
            }
        }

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
    /** One running forEach, linked to the walk it runs inside. It unlinks itself however
        the walk ends (a callback may throw) unless the list is gone by then. */
    struct Walk
    {
        explicit Walk (WeakRegistrationList& l) noexcept
            : list (l), outer (l.innermostWalk), stamp (++l.lastWalkStamp)
        {
            l.innermostWalk = this;
        }

        ~Walk()
        {
            if (listGone)
                return;

            list.innermostWalk = outer;

            if (outer == nullptr)
                list.calledThenRemoved.clear();
        }

        WeakRegistrationList& list;
        Walk* const outer;
        const std::uint64_t stamp;
        bool listGone = false;

        JUCE_DECLARE_NON_COPYABLE (Walk)
    };

    struct Entry
    {
        juce::WeakReference<Registrant> ref;
        Registrant* key = nullptr;      // the address the index knows it by (null once cleared)
        std::uint64_t calledInWalk = 0; // the stamp of the walk that called it last
    };

    /** The stamp of the last call of a registrant removed during the walks running now
        (0 when there is none): its new entry keeps it. */
    std::uint64_t takeStampOfRemovedCall (const Registrant* r)
    {
        if (innermostWalk == nullptr)
            return 0;

        const auto it = calledThenRemoved.find (r);

        if (it == calledThenRemoved.end())
            return 0;

        // The address alone does not tell: the removed registrant may have died and a new
        // one, which no walk has called, taken its place. Its weak reference tells.
        const auto stamp = it->second.registrant.get() == r ? it->second.stamp : 0;
        calledThenRemoved.erase (it);
        return stamp;
    }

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
    std::uint64_t lastWalkStamp = 0;
    /** A registrant called and then removed by the walks running now: the one that was
        there (it may die meanwhile) and the stamp of its last call. */
    struct RemovedCall
    {
        juce::WeakReference<Registrant> registrant;
        std::uint64_t stamp = 0;
    };

    std::unordered_map<const Registrant*, RemovedCall> calledThenRemoved; // during the walks running now
};

} // namespace quor
