/*
 * Routes control values and audio blocks between nodes that share a slot id, and links cables to
 * OSC. A Cable clamps a value, stores it and hands it to the targets in a published delivery list;
 * writers change the target arrays under writeLock, publish a new list and wait for readers before
 * freeing the old one. A Signal keeps the last pushed block for receivers to mix in, and its audio
 * calls skip their work when the lock is taken. The manager looks slots up or creates them under
 * slotLock, and attaches cables to the OSC sender outside it.
 */
#include "nodeflow/routing/GlobalRoutingManager.h"

#include "nodeflow/core/Error.h"
#include "nodeflow/routing/QuorOSC.h"
#include "tools/text/Utf8.h"
#include "tools/text/ParserTextCheck.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <immintrin.h>
#endif

namespace nodeflow::routing
{

namespace routingtext
{
static constexpr const char* slotTaken = "Slot already has a send node";
static constexpr const char* unconnected = "Unconnected";
static constexpr const char* illegalVarType = "illegal var type for OSC data";
static constexpr const char* parseError = "OSC parsing error: ";
} // namespace routingtext

namespace
{
/** dst = src * gain for n > 0 samples, returning the largest (signed) value written: one
    pass instead of a copy and a separate search, as the push runs on the audio thread. */
float copyWithMultiplyAndFindMaximum (float* dst, const float* src, float gain, int n) noexcept
{
    int i = 0;
    // Starts from the first product, not from 0, so a block that is negative throughout keeps its
    // negative maximum: {-0.5, -0.25} at gain 1 gives -0.25. This read is why n must be above 0.
    float result = src[0] * gain;

   #if defined(__SSE2__) || defined(_M_X64)
    // Eight samples per pass with two running maxima, joined after the loop. With n = 19 this
    // covers samples 0 to 15 and leaves i at 16.
    if (n >= 8)
    {
        const auto g = _mm_set1_ps (gain);
        auto m0 = _mm_set1_ps (result), m1 = m0;

        for (; i + 8 <= n; i += 8)
        {
            const auto a = _mm_mul_ps (_mm_loadu_ps (src + i), g);
            const auto b = _mm_mul_ps (_mm_loadu_ps (src + i + 4), g);
            _mm_storeu_ps (dst + i, a);
            _mm_storeu_ps (dst + i + 4, b);
            m0 = _mm_max_ps (m0, a);
            m1 = _mm_max_ps (m1, b);
        }

        // _mm_store_ps needs a 16-byte aligned address, hence the alignas; the sample buffers
        // carry no such promise and use the unaligned calls.
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, _mm_max_ps (m0, m1));
        result = juce::jmax (lanes[0], lanes[1], lanes[2], lanes[3]);
    }
   #endif

    // Takes the samples the vector loop left (16 to 18 of 19), or the whole block when it is
    // shorter than 8 or SSE2 is absent.
    for (; i < n; ++i)
    {
        dst[i] = src[i] * gain;
        result = juce::jmax (result, dst[i]);
    }

    return result;
}
} // namespace

//==============================================================================
GlobalRoutingManager::CableTargetBase::~CableTargetBase()
{
    // Still listed by a cable: a send could reach this object after it is gone.
    jassert (numCables.load() == 0);
}

//==============================================================================
GlobalRoutingManager::Cable::Cable (const juce::Identifier& cableId) : SlotBase (cableId, SlotType::Cable) {}

GlobalRoutingManager::Cable::~Cable()
{
    // Each target still alive is counted off before the owned ones are destroyed, because the base
    // destructor asserts a count of 0. The runtime target is listed here too, so it is counted off
    // before it goes as a member.
    const juce::ScopedLock sl (writeLock);

    // Whoever still listens learns nothing more: nobody can send into a cable that goes.
    for (const auto& t : targets)
        if (auto* target = t.get())
            target->numCables.fetch_sub (1);

    targetPointers.clear();
    delete delivery.exchange (nullptr);

    // Counted off above: the owned targets go with the cable.
    ownedTargets.clear();
    retiredTargets.clear();
}

namespace
{
double clampCableValue (double v) noexcept { return std::isfinite (v) ? juce::jlimit (0.0, 1.0, v) : 0.0; }
} // namespace

// Calls no target. A target added later still gets this value, since addTarget sends what is
// stored.
void GlobalRoutingManager::Cable::setValueSilently (double v) noexcept
{
    // The value orders nothing else: readers only want the latest one.
    value.store (clampCableValue (v), std::memory_order_relaxed);
}

namespace
{
// One counter for all cables: addTarget and removeTarget raise it after publishing. A new number
// says that some cable's targets changed, not which one. It is unsigned and wraps, so compare it
// for inequality.
std::atomic<juce::uint32> cableMembershipGeneration { 1 };

/** Enters a send on this thread; ok() is false when the same source already sends into the
    same cable further out (a value that came round a loop), or when sends nest too deep.
    A target that answers into the cable as a source of its own goes through: its answer
    skips it, so it cannot come round again.

    The sends a thread is inside are these scopes themselves, on its stack: each entered one
    links to the one further out, and a thread-local pointer (one word, constant-initialised)
    names the innermost. Entering and leaving are plain loads and stores of the thread's own
    data, with no record to claim from a shared pool: no atomic read-modify-write, and no
    limit on how many threads send at once. */
struct ScopedCableSend
{
    ScopedCableSend (const void* cableToEnter, const void* sourceToEnter) noexcept
        : cable (cableToEnter), source (sourceToEnter), outer (innermost),
          depth (outer != nullptr ? outer->depth + 1 : 1)
    {
        // A refused scope returns with entered still false and is not linked in, so the chain
        // holds just the sends that went ahead.
        if (depth > GlobalRoutingManager::Cable::maxNestedSends)
            return;

        // Both cable and source must match. If target T sends into A, and the value travels
        // through B back to T, which sends into A again, the pair (A, T) is found and the loop
        // ends there.
        for (auto* s = outer; s != nullptr; s = s->outer)
            if (s->cable == cable && s->source == source)
                return;

        entered = true;
        innermost = this;
    }

    ~ScopedCableSend()
    {
        // A refused scope did not become the innermost, so resetting the pointer here would unlink
        // a send that is still running.
        if (entered)
            innermost = outer;
    }

    // Inner scopes and the thread-local pointer hold this object's address, so it must stay where
    // it was built.
    ScopedCableSend (const ScopedCableSend&) = delete;
    ScopedCableSend& operator= (const ScopedCableSend&) = delete;

    bool ok() const noexcept { return entered; }

    const void* const cable;
    const void* const source;
    // Declared before depth, whose initialiser reads it: members are initialised in the order of
    // declaration.
    const ScopedCableSend* const outer;
    const int depth;
    bool entered = false;

    static inline thread_local const ScopedCableSend* innermost = nullptr;
};
} // namespace

juce::uint32 GlobalRoutingManager::Cable::getMembershipGeneration() noexcept
{
    return cableMembershipGeneration.load();
}

// Runs on the caller's thread without taking writeLock. A refused send returns before the store,
// so it leaves the cable's value alone as well as its targets.
void GlobalRoutingManager::Cable::sendValue (CableTargetBase* source, double v)
{
    const ScopedCableSend guard (this, source);

    if (! guard.ok())
        return;

    const auto stored = clampCableValue (v);
    // Stored before delivery, so a target that looks at the cable from its callback finds the new
    // value. The store happens even when the cable has no targets.
    value.store (stored, std::memory_order_relaxed);

    // Must be open before the list is loaded and stay open until the walk ends:
    // publishDeliveryList frees an old list once it has waited for these sections.
    const quor::ReadSectionTracker::ScopedRead section (readers);

    if (const auto* list = delivery.load (std::memory_order_acquire))
        for (auto* target : list->targets)
            if (target != source)
                target->sendValue (stored);
}

// Call with writeLock held, after changing targetPointers or listeners. True means that no send
// can still be walking an older list; false means the calling thread is itself inside a send, so
// whatever was taken off must stay alive for now.
bool GlobalRoutingManager::Cable::publishDeliveryList()
{
    std::unique_ptr<DeliveryList> next;

    // Without targets a null list is published, which senders read as nothing to do. Listeners
    // need no list then, as they are reached through the runtime target.
    if (! targetPointers.isEmpty())
    {
        next = std::make_unique<DeliveryList>();
        next->targets.assign (targetPointers.begin(), targetPointers.end());
        next->listeners.assign (listeners.begin(), listeners.end());
    }

    // The release half makes the filled vectors visible to a sender's acquire load. The previous
    // list is now owned by old and is freed on return, unless it is moved to retired below.
    std::unique_ptr<DeliveryList> old (delivery.exchange (next.release(), std::memory_order_acq_rel));

    // A writer inside a send of this cable on its own thread: that send still walks the
    // old list (and maybe older ones), so they are freed at a later change.
    if (readers.waitForReaders())
    {
        // The wait covers every earlier list as well, so lists and owned targets put aside by
        // previous changes can go now.
        retired.clear();
        retiredTargets.clear();
        return true;
    }

    if (old != nullptr)
        retired.push_back (std::move (old));

    return false;
}

// Adding a listed target again changes no list and no count, but sends it the current value once
// more. The cable does not own the target: remove it before destroying it.
void GlobalRoutingManager::Cable::addTarget (CableTargetBase* target)
{
    if (target == nullptr)
        return;

    // The lock is re-entrant, which addOwnedTarget and getOrCreateRuntimeTargetLocked rely on:
    // they call this while holding it.
    const juce::ScopedLock sl (writeLock);

    if (! targetPointers.contains (target))
    {
        // targets (weak references) and targetPointers (plain pointers) run in parallel: the same
        // index means the same target, so every add or remove must touch both.
        targets.add (target);
        targetPointers.add (target);
        target->numCables.fetch_add (1);
        publishDeliveryList();
        cableMembershipGeneration.fetch_add (1);
    }

    // Brings a new target up to date at once instead of leaving it waiting for the next send. This
    // call is made with writeLock held.
    target->sendValue (value.load (std::memory_order_relaxed));
}

// Passing null removes the entries whose target has been destroyed; cleanup uses this. Called
// outside a send of this cable, it returns when no send can reach the target any more. Called from
// inside one, the walk in progress may still get to it.
void GlobalRoutingManager::Cable::removeTarget (CableTargetBase* target)
{
    const juce::ScopedLock sl (writeLock);
    bool changed = false;

    // Runs backwards because removing an entry shifts the later ones down.
    for (int i = targets.size(); --i >= 0;)
    {
        auto* t = targets.getReference (i).get();

        if (t == target)
        {
            // A dead entry (null target) was destroyed while listed: its count went with it.
            if (t != nullptr)
                t->numCables.fetch_sub (1);

            targets.remove (i);
            targetPointers.remove (i);
            changed = true;
        }
    }

    if (changed)
    {
        publishDeliveryList();
        cableMembershipGeneration.fetch_add (1);
    }

    if (targets.isEmpty())
    {
        targets.minimiseStorageOverheads();
        targetPointers.minimiseStorageOverheads();
    }
}

// Like addTarget, but the cable takes ownership and destroys the target when removeOwnedTargets
// picks it or the cable goes.
void GlobalRoutingManager::Cable::addOwnedTarget (std::unique_ptr<CableTargetBase> target)
{
    if (target == nullptr)
        return;

    const juce::ScopedLock sl (writeLock);
    // Listed and owned under one hold of the lock, so removeOwnedTargets on another thread cannot
    // see the target in one list and not in the other.
    addTarget (target.get());
    ownedTargets.push_back (std::move (target));
}

// The predicate runs with writeLock held, once for each owned target. Matches are moved out first,
// then taken off the lists and published in one go, and destroyed last, so a send on another
// thread has left them by then.
void GlobalRoutingManager::Cable::removeOwnedTargets (const std::function<bool (CableTargetBase&)>& shouldRemove)
{
    const juce::ScopedLock sl (writeLock);
    std::vector<std::unique_ptr<CableTargetBase>> removed;

    for (auto it = ownedTargets.begin(); it != ownedTargets.end();)
    {
        if (shouldRemove (**it))
        {
            removed.push_back (std::move (*it));
            it = ownedTargets.erase (it);
        }
        else
        {
            ++it;
        }
    }

    if (removed.empty())
        return;

    bool changed = false;

    for (const auto& t : removed)
    {
        // An owned target may already have been taken off by removeTarget. The index is then -1,
        // and its count, lowered there, must not be lowered twice.
        const auto index = targetPointers.indexOf (t.get());

        if (index >= 0)
        {
            t->numCables.fetch_sub (1);
            targets.remove (index);
            targetPointers.remove (index);
            changed = true;
        }
    }

    // A send on this thread may still reach them: they wait for a later change.
    if (changed && ! publishDeliveryList())
        for (auto& t : removed)
            retiredTargets.push_back (std::move (t));
}

int GlobalRoutingManager::Cable::getNumOwnedTargets() const
{
    const juce::ScopedLock sl (writeLock);
    return (int) ownedTargets.size();
}

bool GlobalRoutingManager::Cable::isConnectedTo (const CableTargetBase* target) const
{
    const juce::ScopedLock sl (writeLock);
    return targetPointers.contains (const_cast<CableTargetBase*> (target));
}

int GlobalRoutingManager::Cable::getNumTargets() const
{
    const juce::ScopedLock sl (writeLock);
    return targetPointers.size();
}

// Drops dead entries, then reports whether the cable is unused. The runtime target counts as a
// target while listed, so a cable that once had a listener stays in use after the last one
// disconnects.
bool GlobalRoutingManager::Cable::cleanup()
{
    removeTarget (nullptr);
    return getNumTargets() == 0;
}

// Returns a copy made under the lock, for walking without it. Entries may be null, now or later,
// as they are weak references.
juce::Array<juce::WeakReference<GlobalRoutingManager::SelectableTargetBase>> GlobalRoutingManager::Cable::getTargetList() const
{
    juce::Array<juce::WeakReference<SelectableTargetBase>> list;
    const juce::ScopedLock sl (writeLock);

    for (const auto& t : targets)
        list.add (t.get());

    return list;
}

GlobalRoutingManager::Cable::RuntimeTarget& GlobalRoutingManager::Cable::getOrCreateRuntimeTarget()
{
    const juce::ScopedLock sl (writeLock);
    return getOrCreateRuntimeTargetLocked();
}

// The caller must hold writeLock. The runtime target is made once and stands in the target list
// for all listeners together.
GlobalRoutingManager::Cable::RuntimeTarget& GlobalRoutingManager::Cable::getOrCreateRuntimeTargetLocked()
{
    if (runtimeTarget == nullptr)
    {
        runtimeTarget = std::make_unique<RuntimeTarget> (*this);
        addTarget (runtimeTarget.get());
    }

    return *runtimeTarget;
}

int GlobalRoutingManager::Cable::getRuntimeHash() const
{
    return nodeflow::getRuntimeHash (id.toString().toRawUTF8());
}

// Bundles the cable with static functions that a node can call without knowing the class. They
// cast the void pointer straight back to Cable, so source must be set from a Cable pointer, not
// from a base class pointer.
RuntimeTargetConnection GlobalRoutingManager::Cable::createConnection() const
{
    RuntimeTargetConnection c;
    c.type = RuntimeTargetConnection::TargetType::GlobalCable;
    c.hash = getRuntimeHash();
    c.connectFunction = &Cable::connectListener;
    c.disconnectFunction = &Cable::disconnectListener;
    c.sendValueFunction = &Cable::sendFromCompiledNode;
    c.source = const_cast<Cable*> (this);
    return c;
}

bool GlobalRoutingManager::Cable::connectListener (void* cable, RuntimeTargetListener* l)
{
    auto& c = *static_cast<Cable*> (cable);
    const juce::ScopedLock sl (c.writeLock);
    // Comes before the listener is added. Nothing here sends the cable's value to the new
    // listener, so it hears from the next send onwards.
    c.getOrCreateRuntimeTargetLocked();

    // False for a null listener or one already connected; the delivery list is then left as it is.
    if (l == nullptr || ! c.listeners.addIfNotAlreadyThere (l))
        return false;

    c.publishDeliveryList();
    return true;
}

bool GlobalRoutingManager::Cable::disconnectListener (void* cable, RuntimeTargetListener* l)
{
    auto& c = *static_cast<Cable*> (cable);
    const juce::ScopedLock sl (c.writeLock);

    // No runtime target means that no listener ever connected. True tells that the listener was
    // found and taken off.
    if (c.runtimeTarget == nullptr || c.listeners.removeAllInstancesOf (l) == 0)
        return false;

    // Once published and waited for, no value reaches the listener any more.
    c.publishDeliveryList();
    return true;
}

void GlobalRoutingManager::Cable::sendFromCompiledNode (void* cable, double v)
{
    // A null source matches no target, so none is skipped. Compiled nodes share this one source:
    // if a listener sends into the same cable while such a send is running, the nested send is
    // dropped.
    static_cast<Cable*> (cable)->sendValue (nullptr, v);
}

void GlobalRoutingManager::Cable::RuntimeTarget::sendValue (double v)
{
    // Called from a send of the cable (or from addTarget under the write lock): a nested
    // section of the same list costs two plain stores.
    const quor::ReadSectionTracker::ScopedRead section (cable.readers);

    // Loads the list afresh, so it may be newer than the one the outer send walks: a listener
    // disconnected in between is no longer called.
    if (const auto* list = cable.delivery.load (std::memory_order_acquire))
        for (auto* l : list->listeners)
            l->sendValue (v);
}

int GlobalRoutingManager::Cable::RuntimeTarget::getNumConnections() const
{
    const juce::ScopedLock sl (cable.writeLock);
    return cable.listeners.size();
}

juce::String GlobalRoutingManager::Cable::RuntimeTarget::getTargetId() const
{
    return "RuntimeTargets (" + juce::String (getNumConnections()) + ")";
}

juce::Path GlobalRoutingManager::Cable::RuntimeTarget::getTargetIcon() const
{
    // A chip: a square with two pins on each side.
    juce::Path p;
    p.addRectangle (2.0f, 2.0f, 6.0f, 6.0f);

    // Each y is the middle of a pin one unit high: 3.5 spans 3 to 4. With the body from 2 to 8 and
    // pins two units long, the icon is 10 wide.
    for (float y : { 3.5f, 6.5f })
    {
        p.addRectangle (0.0f, y - 0.5f, 2.0f, 1.0f);
        p.addRectangle (8.0f, y - 0.5f, 2.0f, 1.0f);
    }

    return p;
}

//==============================================================================
GlobalRoutingManager::Signal::Signal (const juce::Identifier& slotId) : SlotBase (slotId, SlotType::Signal)
{
    for (auto& p : peaks)
        p.store (0.0f);
}

// A second live sender is refused and changes nothing. The present sender may call again with new
// specs, and a null node frees the slot.
juce::Result GlobalRoutingManager::Signal::setSendNode (SelectableTargetBase* node, PlaybackSpecs newSpecs)
{
    if (auto* current = sendNode.get(); current != nullptr && node != nullptr && current != node)
        return juce::Result::fail (routingtext::slotTaken);

    {
        // The audio calls just try the read side, so while this holds the lock they skip a block
        // instead of waiting for the allocation.
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
        sendNode = node;
        specs = newSpecs;
        // Reset before the layout: if the specs are invalid or have too many channels, no view
        // into an older buffer is left behind. With the push size at 0, pulls add nothing until
        // the next push.
        channels.fill (nullptr);
        lastPushSize.store (0);

        if (isValid (specs))
        {
            // A block size of 1 keeps no buffer; push, pull and clear turn back on bufferSize 0.
            if (specs.blockSize == 1)
            {
                buffer.free();
                bufferSize = 0;
            }
            else if (specs.blockSize * specs.numChannels > bufferSize)
            {
                // The buffer grows but does not shrink for a smaller valid block, which avoids
                // another allocation.
                bufferSize = specs.blockSize * specs.numChannels;
                buffer.allocate ((size_t) bufferSize, true);
            }

            // Every channel count up to 16 gets its views; more channels are not laid out.
            if (bufferSize > 0 && specs.numChannels <= maxChannels)
            {
                // At least one block long, since the buffer holds blockSize times numChannels or
                // more. A buffer of 1024 with two channels of 256 gives a stride of 512.
                const int stride = bufferSize / specs.numChannels;

                for (int c = 0; c < specs.numChannels; ++c)
                    channels[(size_t) c] = buffer.get() + c * stride;
            }
        }

        // Zeroed under the write side: the audio thread's push and clear write the buffer
        // under the read side, so a clear from here after the lock would race them.
        if (bufferSize > 0)
            juce::FloatVectorOperations::clear (buffer.get(), bufferSize);

        for (auto& p : peaks)
            p.store (0.0f, std::memory_order_relaxed);
    }

    return juce::Result::ok();
}

// The node is registered even when the result is a failure, so a receiver may come before its
// sender. The result tells whether the two fit at this moment.
juce::Result GlobalRoutingManager::Signal::addReceiveNode (SelectableTargetBase* node, PlaybackSpecs nodeSpecs)
{
    receiveNodes.addIfNotAlreadyThere (node);

    if (sendNode.get() == nullptr)
        return juce::Result::fail (routingtext::unconnected);

    const auto slotSpecs = getSpecs();
    Error e;

    // Each later check overwrites e, so when several values differ, the block size is reported
    // before the channels, and the channels before the sample rate.
    if (slotSpecs.sampleRate != nodeSpecs.sampleRate)
        e = { Error::SampleRateMismatch, (int32_t) slotSpecs.sampleRate, (int32_t) nodeSpecs.sampleRate };

    if (slotSpecs.numChannels != nodeSpecs.numChannels)
        e = { Error::ChannelMismatch, slotSpecs.numChannels, nodeSpecs.numChannels };

    // A receiver may use smaller blocks than the slot, as pull reads them window by window: 64
    // against a slot of 512 passes, 512 against 64 fails.
    if (slotSpecs.blockSize < nodeSpecs.blockSize)
        e = { Error::BlockSizeMismatch, slotSpecs.blockSize, nodeSpecs.blockSize };

    if (! e.isOk())
        return juce::Result::fail (Error::getErrorMessage (e));

    return juce::Result::ok();
}

void GlobalRoutingManager::Signal::removeReceiveNode (SelectableTargetBase* node)
{
    receiveNodes.removeAllInstancesOf (node);
}

// For a send, add is not looked at: a null node is what disconnects it.
juce::Result GlobalRoutingManager::Signal::connect (SelectableTargetBase* node, bool add, PlaybackSpecs nodeSpecs, bool isSend)
{
    if (isSend)
        return setSendNode (node, nodeSpecs);

    if (add)
        return addReceiveNode (node, nodeSpecs);

    removeReceiveNode (node);
    return juce::Result::ok();
}

PlaybackSpecs GlobalRoutingManager::Signal::getSpecs() const noexcept
{
    const quor::ReadWriteSpinLock::ScopedReadLock sl (lock);
    return specs;
}

// Also false while setSendNode holds the lock, so a no may be temporary. Otherwise it applies the
// rules of addReceiveNode.
bool GlobalRoutingManager::Signal::canBeReadWith (const PlaybackSpecs& r) const noexcept
{
    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (lock);

    return sl.ok() && specs.sampleRate == r.sampleRate && specs.blockSize >= r.blockSize
           && specs.numChannels == r.numChannels;
}

void GlobalRoutingManager::Signal::push (const ProcessBlockData& data, float gain) noexcept
{
    // When setSendNode is busy the block is dropped and the previous one stays. The read side
    // protects the buffer's layout; it does not put push and pull in order.
    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (lock);

    if (! sl.ok() || ! isValid (specs) || bufferSize == 0 || data.numChannels <= 0)
        return;

    const int n = juce::jmin (data.numSamples, specs.blockSize);
    const int numChannels = juce::jmin (data.numChannels, specs.numChannels, maxChannels);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* dst = channels[(size_t) c];

        if (dst == nullptr || n <= 0)
            continue;

        peaks[(size_t) c].store (copyWithMultiplyAndFindMaximum (dst, data.data[c], gain, n), std::memory_order_relaxed);
    }

    // Tells pull how many samples at the start of each channel are fresh, which may be fewer than
    // a full block.
    lastPushSize.store (juce::jmax (0, n));
}

// Adds to data instead of replacing it, so signals can be mixed. The caller keeps the returned
// position and passes it to the next pull. A missed lock gives the position back unchanged.
int GlobalRoutingManager::Signal::pull (ProcessBlockData& data, float gain, int position) noexcept
{
    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (lock);

    if (! sl.ok())
        return position;

    const int available = lastPushSize.load();

    if (! isValid (specs) || bufferSize == 0 || available <= 0 || data.numSamples <= 0)
        return 0;

    const int n = data.numSamples;

    // A block as long as the slot's (or the last push) reads it whole; a window that would
    // pass the end of what was written starts again at 0.
    int offset = (n == specs.blockSize || n >= available) ? 0 : position;

    // With 300 samples available, a window of 128 at position 256 would end at 384, so it starts
    // at 0 and the next position is 128.
    if (offset < 0 || offset + n > available)
        offset = 0;

    const int numToRead = juce::jmin (n, available);
    const int numChannels = juce::jmin (data.numChannels, specs.numChannels, maxChannels);

    for (int c = 0; c < numChannels; ++c)
        if (auto* src = channels[(size_t) c])
            juce::FloatVectorOperations::addWithMultiply (data.data[c], src + offset, gain, numToRead);

    // Wraps at the end of the last push: with 512 available and windows of 128, the positions run
    // 0, 128, 256, 384 and back to 0.
    return (offset + numToRead) % available;
}

void GlobalRoutingManager::Signal::clear() noexcept
{
    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (lock);

    if (! sl.ok() || ! isValid (specs) || bufferSize == 0)
        return;

    juce::FloatVectorOperations::clear (buffer.get(), juce::jmin (bufferSize, specs.numChannels * specs.blockSize));

    for (auto& p : peaks)
        p.store (0.0f, std::memory_order_relaxed);
}

// A signed maximum after gain, not an absolute level: a block running from -0.9 to 0.2 at gain 1
// reports 0.2. Channels out of range give 0.
float GlobalRoutingManager::Signal::getPeak (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, maxChannels) ? peaks[(size_t) channel].load (std::memory_order_relaxed) : 0.0f;
}

// Null for a channel that is out of range or not laid out. No lock is taken, and the next
// setSendNode may free or move the buffer, so do not keep the pointer across it.
const float* GlobalRoutingManager::Signal::getChannelView (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, maxChannels) ? channels[(size_t) channel] : nullptr;
}

bool GlobalRoutingManager::Signal::cleanup()
{
    for (int i = receiveNodes.size(); --i >= 0;)
        if (receiveNodes.getReference (i).get() == nullptr)
            receiveNodes.remove (i);

    // One live end is enough to keep the slot, whereas isConnected asks for both.
    return receiveNodes.isEmpty() && sendNode.get() == nullptr;
}

bool GlobalRoutingManager::Signal::isConnected() const
{
    if (sendNode.get() == nullptr)
        return false;

    for (const auto& r : receiveNodes)
        if (r.get() != nullptr)
            return true;

    return false;
}

juce::Array<juce::WeakReference<GlobalRoutingManager::SelectableTargetBase>> GlobalRoutingManager::Signal::getTargetList() const
{
    auto list = receiveNodes;

    if (auto* s = sendNode.get())
        list.add (s);

    return list;
}

//==============================================================================
GlobalRoutingManager::GlobalRoutingManager() = default;

GlobalRoutingManager::~GlobalRoutingManager()
{
    // The receiving thread may still use the manager: stop it before anything else goes.
    OSCBase::Ptr r, s;

    {
        // Moved out under the lock but released after it: reportOSCError takes oscLock, so
        // stopping the receiver while holding it could deadlock.
        const juce::ScopedLock sl (oscLock);
        r = std::move (receiver);
        s = std::move (sender);
    }

    r = nullptr;
    s = nullptr;
    masterReference.clear();
    lastConnectionData = nullptr;
    scriptOSCPatterns.clear();

    const juce::ScopedLock sl (slotLock);
    cables.clear();
    signals.clear();
}

// Returns the existing slot or makes one. Search and insertion share one hold of slotLock, which
// is what keeps the ids of a list unique.
GlobalRoutingManager::SlotBase::Ptr GlobalRoutingManager::getOrCreateSlot (const juce::Identifier& id, SlotType type)
{
    SlotBase::Ptr slot;
    juce::StringArray ids;

    {
        const juce::ScopedLock sl (slotLock);
        auto& list = getArray (type);

        for (auto* s : list)
            if (s->id == id || s->id.toString() == id.toString())
                return s;

        if (type == SlotType::Cable)
            slot = new Cable (id);
        else
            slot = new Signal (id);

        list.add (slot);
        ids = getIdListLocked (type);
    }

    // Runs after slotLock is released, as it takes oscLock and the cable's own lock. The two
    // manager locks are not nested here, and connectToOSC keeps to the same rule.
    if (type == SlotType::Cable)
        addOSCTarget (slot.get());

    slotListBroadcaster.sendMessage (juce::sendNotificationAsync, type, ids);
    return slot;
}

GlobalRoutingManager::SlotBase::Ptr GlobalRoutingManager::getSlot (const juce::String& id, SlotType type) const
{
    // The returned pointer takes its reference before the lock is released, so removeUnusedSlots
    // cannot destroy the slot in between.
    const juce::ScopedLock sl (slotLock);

    for (auto* s : getArray (type))
        if (s->id.toString() == id)
            return s;

    return nullptr;
}

// The caller must hold slotLock.
juce::StringArray GlobalRoutingManager::getIdListLocked (SlotType type) const
{
    // The ids of a list are unique (getOrCreateSlot looks before it makes one), so they are
    // only copied: a search per id made thousands of slots take minutes.
    const auto& list = getArray (type);
    juce::StringArray ids;
    ids.ensureStorageAllocated (list.size());

    for (auto* s : list)
        ids.add (s->id.toString());

    return ids;
}

juce::ReferenceCountedArray<GlobalRoutingManager::SlotBase> GlobalRoutingManager::getSlots (SlotType type) const
{
    const juce::ScopedLock sl (slotLock);
    return getArray (type);
}

juce::StringArray GlobalRoutingManager::getIdList (SlotType type) const
{
    const juce::ScopedLock sl (slotLock);
    return getIdListLocked (type);
}

void GlobalRoutingManager::removeUnusedSlots (SlotType type)
{
    juce::ReferenceCountedArray<SlotBase> removed;
    juce::StringArray ids;

    {
        const juce::ScopedLock sl (slotLock);
        auto& list = getArray (type);

        // The index moves on just when a slot is kept, since a removal shifts the next one into
        // its place. cleanup takes a cable's writeLock inside slotLock, so the reverse order would
        // risk a deadlock.
        for (int i = 0; i < list.size();)
        {
            if (list[i]->cleanup())
                removed.add (list.removeAndReturn (i));
            else
                ++i;
        }

        if (removed.isEmpty())
            return;

        ids = getIdListLocked (type);
    }

    // The removed slots go here, outside the lock (their targets may call back).
    removed.clear();
    slotListBroadcaster.sendMessage (juce::sendNotificationAsync, type, ids);
}

// The copy holds a reference to each cable, so callers can walk it and call into cables without
// slotLock. The cast holds because getOrCreateSlot puts nothing but Cable objects in this list.
juce::ReferenceCountedArray<GlobalRoutingManager::Cable> GlobalRoutingManager::getCables() const
{
    juce::ReferenceCountedArray<Cable> list;
    const juce::ScopedLock sl (slotLock);

    for (auto* s : cables)
        list.add (static_cast<Cable*> (s));

    return list;
}

// Gives the same id the same colour on every call. The hash is read as a colour for its hue;
// brightness 0.7 and full opacity are set at the end, so no id comes out too dark to see. An empty
// id gives transparent black.
juce::Colour GlobalRoutingManager::getIdColour (const juce::String& id)
{
    if (id.isEmpty())
        return juce::Colour (0u);

    const auto h = (uint32_t) nodeflow::getRuntimeHash (id.toRawUTF8());
    const juce::Colour c1 (h);

    auto c2 = juce::Colour (c1.getHue(), 0.6f, c1.getBrightness(), (juce::uint8) (h >> 24));
    c2 = c2.withAlpha ((juce::uint8) 255);

    return juce::Colour (c2.getHue(), c2.getSaturation(), 0.7f, 1.0f);
}

//==============================================================================
// OSC bridge

OSCConnectionData::Ptr GlobalRoutingManager::getOSCConnectionData() const
{
    const juce::ScopedLock sl (oscLock);
    return lastConnectionData;
}

bool GlobalRoutingManager::connectToOSC (OSCConnectionData::Ptr data)
{
    if (data == nullptr)
        return false;

    bool same = false, hasSender = false;

    {
        const juce::ScopedLock sl (oscLock);
        same = lastConnectionData != nullptr && *lastConnectionData == *data;
        hasSender = sender != nullptr;
    }

    // Equal settings keep the running connections. Cables are offered to the sender again, and
    // addOSCTarget passes over those that already have its target.
    if (same)
    {
        if (! data->receiveOnly && hasSender)
            for (auto* c : getCables())
                addOSCTarget (c);

        return true;
    }

    OSCBase::Ptr oldReceiver, oldSender;

    {
        // The new data and the emptied pointers appear together, so a sendOSCMessage arriving from
        // here on finds no sender and returns false until the new one is set.
        const juce::ScopedLock sl (oscLock);
        lastConnectionData = data;
        oldReceiver = std::move (receiver);
        oldSender = std::move (sender);
    }

    // Outside the lock: stopping the receiving thread waits for a report it may be making.
    oldReceiver = nullptr;
    oldSender = nullptr;

    OSCBase::Ptr newReceiver = new QuorOSCReceiver (data->domain, data->sourceUrl, data->sourcePort, this);
    OSCBase::Ptr newSender;

    if (! data->receiveOnly)
        newSender = new QuorOSCSender (data->domain, data->targetUrl, data->targetPort, this);

    {
        const juce::ScopedLock sl (oscLock);
        receiver = newReceiver;
        sender = newSender;
    }

    // The sender is set before the cables are listed. A cable created meanwhile either finds the
    // sender in getOrCreateSlot or is already in the list walked here.
    if (newSender != nullptr)
        for (auto* c : getCables())
            addOSCTarget (c);

    oscConnectionBroadcaster.sendMessage (juce::sendNotificationAsync, data);
    return newReceiver->connected && (newSender == nullptr || newSender->connected);
}

// Ignores anything but a cable whose id starts with a slash, as OSC addresses do: "/volume" is
// linked, "volume" stays local.
void GlobalRoutingManager::addOSCTarget (SlotBase* slot)
{
    if (slot == nullptr || slot->type != SlotType::Cable || ! slot->id.toString().startsWith ("/"))
        return;

    // Holds its own reference, so the sender outlives this call even if connectToOSC replaces it
    // once the lock is released.
    juce::ReferenceCountedObjectPtr<QuorOSCSender> s;
    OSCConnectionData::Ptr data;

    {
        const juce::ScopedLock sl (oscLock);
        s = dynamic_cast<QuorOSCSender*> (sender.get());
        data = lastConnectionData;
    }

    if (s == nullptr)
        return;

    auto* cable = static_cast<Cable*> (slot);

    // A target left from an earlier sender does not count, so the cable still gets one for the
    // current sender.
    for (const auto& t : cable->getTargetList())
        if (auto* target = dynamic_cast<QuorOSCSender::OSCCableTarget*> (t.get()))
            if (target->belongsTo (s.get()))
                return;

    s->addTarget (*cable, data.get());
}

// Returns false without a sender. An address that is malformed or a value of an unsupported type
// is thrown as a juce::String, before anything is sent.
bool GlobalRoutingManager::sendOSCMessage (const juce::String& subAddress, const juce::var& value)
{
    juce::ReferenceCountedObjectPtr<QuorOSCSender> s;

    {
        const juce::ScopedLock sl (oscLock);
        s = dynamic_cast<QuorOSCSender*> (sender.get());
    }

    if (s == nullptr)
        return false;

    try
    {
        juce::OSCMessage message { juce::OSCAddressPattern (s->getDomain() + subAddress) };

        auto addArgument = [&message] (const juce::var& v)
        {
            // The type of the value picks the OSC type: 0.5 goes out as a float, 3 as an integer,
            // true as the integer 1. Void values and objects are refused.
            if (v.isDouble())
                message.addFloat32 ((float) quor::parser_text::toDouble (v));
            else if (v.isBool() || v.isInt() || v.isInt64())
                message.addInt32 ((int) v);
            else if (v.isString())
                message.addString (v.toString());
            else
                throw juce::String (routingtext::illegalVarType);
        };

        // An array becomes one message with an argument per element, and an empty one a message
        // without arguments. An array inside an array is refused.
        if (auto* list = value.getArray())
        {
            for (const auto& v : *list)
                addArgument (v);
        }
        else
        {
            addArgument (value);
        }

        return s->sendMessage (message);
    }
    catch (const juce::OSCFormatError& e)
    {
        // Turns JUCE's format error into the same type addArgument throws, so the caller has one
        // type to catch for both.
        throw juce::String (e.description);
    }
}

void GlobalRoutingManager::onOSCParseError (const char* data, int size)
{
    // Bounds the report: a negative size becomes 0 and a long packet is cut at the limit. Null
    // data is treated as empty below.
    size = juce::jlimit (0, maxReportedOSCDataBytes, size);

    if (data == nullptr)
        size = 0;

    juce::String text;

    // Bytes that cannot be turned into text are reported as Base64, with a note saying so, so the
    // message stays readable text.
    if (quor::utf8::toText (data, (size_t) size, text).failed())
        text = juce::MemoryBlock (data, (size_t) size).toBase64Encoding() + "(converted to Base64)";

    reportOSCError (routingtext::parseError + text);
}

void GlobalRoutingManager::reportOSCError (const juce::String& message)
{
    // Held during the callback, so once setOSCErrorHandler returns to another thread, the old
    // handler is no longer running. oscLock is released first, which lets the handler use the OSC
    // methods. Both methods take errorHandlerLock before oscLock.
    const juce::ScopedLock hl (errorHandlerLock);
    juce::WeakReference<OSCErrorHandler> handler;

    {
        const juce::ScopedLock sl (oscLock);
        handler = errorHandler;
    }

    if (auto* h = handler.get())
        h->onOSCError (message);
}

void GlobalRoutingManager::setOSCErrorHandler (OSCErrorHandler* handler)
{
    const juce::ScopedLock hl (errorHandlerLock);
    const juce::ScopedLock sl (oscLock);
    errorHandler = handler;
}

void GlobalRoutingManager::addOSCMessageListener (OSCMessageListener* l)
{
    const juce::ScopedLock sl (messageListenerLock);
    messageListeners.addIfNotAlreadyThere (l);
}

void GlobalRoutingManager::removeOSCMessageListener (OSCMessageListener* l)
{
    const juce::ScopedLock sl (messageListenerLock);
    messageListeners.removeAllInstancesOf (l);
}

void GlobalRoutingManager::sendToOSCMessageListeners (const juce::OSCMessage& message)
{
    // Held while the listeners run, so a listener removed from another thread gets no message
    // after removeOSCMessageListener returns. A slow listener holds up adding and removing.
    const juce::ScopedLock sl (messageListenerLock);

    for (auto* l : messageListeners)
        l->oscMessageReceived (message);
}

} // namespace nodeflow::routing
