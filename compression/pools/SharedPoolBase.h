#pragma once

#include "compression/pools/PoolAudioDecoder.h"
#include "compression/pools/PoolContent.h"

namespace quor
{

/** One resource in a pool: the reference it was loaded for, its decoded
    content and its additional data (a juce::DynamicObject with per-kind
    properties once loaded). Its identity is the reference's hash code. */
template <typename DataType>
class PoolEntry : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PoolEntry>;

    explicit PoolEntry (const PoolReference& r) : ref (r) {}

    PoolReference ref;
    DataType data {};
    juce::var additionalData;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PoolEntry)
};

/** A pool that keeps each loaded resource of one kind once per engine, keyed
    by the hash code of its PoolReference, and shares it through
    reference-counted entries and managed pointers.

    Entries are listed in `weakEntries` (load order) and, when kept strongly,
    also held by `strongEntries`; an entry listed only weakly leaves the pool
    when its last user's pointer goes. Pools with the shared cache on (images,
    and audio on the AUv3 device types) put file-based entries into one array
    per content type for the whole process instead, so several plug-in
    instances share decoded data.

    Thread contract: the entry lists are not locked: the pool's users serialise
    loads and releases of one pool (the engine does them on the message or
    loading thread). The process-wide shared cache is locked, because two
    plug-in instances may load on different threads at once. Change delivery
    follows PoolBase.
*/
template <typename DataType>
class SharedPoolBase : public PoolBase
{
public:
    using Entry = PoolEntry<DataType>;

    /** A user's hold on an entry: strong (keeps it alive) or weak. Destroying or
        overwriting a strong pointer lets the pool drop an entry nothing else
        holds. An empty pointer is strong with no entry. */
    class ManagedPtr
    {
    public:
        ManagedPtr() = default;

        ManagedPtr (SharedPoolBase* p, Entry* e, bool shouldBeStrong)
            : isStrong (shouldBeStrong), pool (p)
        {
            if (isStrong)
                strong = e;
            else
                weak = e;
        }

        ManagedPtr (const ManagedPtr& other)
            : isStrong (other.isStrong), pool (other.pool), strong (other.strong), weak (other.weak)
        {
        }

        // Moves leave the source empty, so that juce::Array can shift and grow its
        // storage without running the release step of the moved-from copies.
        ManagedPtr (ManagedPtr&& other) noexcept
            : isStrong (other.isStrong), pool (std::move (other.pool)), strong (std::move (other.strong)), weak (std::move (other.weak))
        {
            other.isStrong = true;
            other.strong = nullptr;
            other.weak = nullptr;
        }

        ManagedPtr& operator= (ManagedPtr&& other) noexcept
        {
            if (this == &other)
                return *this;

            if (isStrong)
                clearStrongReference();

            pool = std::move (other.pool);
            weak = std::move (other.weak);
            strong = std::move (other.strong);
            isStrong = other.isStrong;
            other.isStrong = true;
            other.strong = nullptr;
            other.weak = nullptr;
            return *this;
        }

        ManagedPtr& operator= (const ManagedPtr& other)
        {
            if (this == &other)
                return *this;

            if (isStrong)
                clearStrongReference();

            pool = other.pool;
            weak = other.weak;
            strong = other.strong;
            isStrong = other.isStrong;
            return *this;
        }

        ~ManagedPtr()
        {
            weak = nullptr;

            if (isStrong)
                clearStrongReference();

            strong = nullptr;
            pool = nullptr;
        }

        /** Equal when both entries' references have the same hash code. */
        bool operator== (const ManagedPtr& other) const { return getRef().getHashCode() == other.getRef().getHashCode(); }
        bool operator!= (const ManagedPtr& other) const { return ! (*this == other); }

        Entry* get() const noexcept { return isStrong ? strong.get() : weak.get(); }
        explicit operator bool() const noexcept { return get() != nullptr; }
        bool isStrongReference() const noexcept { return isStrong; }

        PoolReference getRef() const
        {
            auto* e = get();
            return e != nullptr ? e->ref : PoolReference();
        }

        DataType* getData() const
        {
            auto* e = get();
            return e != nullptr ? &e->data : nullptr;
        }

        juce::var getAdditionalData() const
        {
            auto* e = get();
            return e != nullptr ? e->additionalData : juce::var();
        }

        /** The reference text, the size in kB with one decimal, and the entry's
            reference count. */
        juce::StringArray getTextData() const
        {
            auto* e = get();

            if (e == nullptr)
                return {};

            const auto kb = (float) pool_content::sizeMeasure (e->data) / 1024.0f;
            return { e->ref.getReferenceString(), juce::String (kb, 1) + " kB", juce::String (e->getReferenceCount()) };
        }

        /** Drops the strong hold; the pool then forgets the entry when nothing
            else keeps it. Does nothing when the pool is gone. */
        void clearStrongReference()
        {
            auto* p = pool.get();

            if (p == nullptr || ! getRef().isValid() || get() == nullptr)
                return;

            p->releaseIfUnused (*this);
        }

    private:
        friend class SharedPoolBase;

        bool isStrong = true;
        juce::WeakReference<SharedPoolBase> pool;
        typename Entry::Ptr strong;
        juce::WeakReference<Entry> weak;
    };

    SharedPoolBase (PoolHost& h, const FileHandlerBase& handler)
        : PoolBase (h, handler)
    {
        typeId = pool_content::folderTypeOf<DataType>();

        if constexpr (std::is_same_v<DataType, juce::AudioBuffer<float>>)
            formatManager.registerBasicFormats();
    }

    ~SharedPoolBase() override
    {
        clearEntries();
        masterReference.clear();
    }

    //==============================================================================
    int getNumEntries() const override { return weakEntries.size(); }

    PoolReference getReferenceOfEntry (int index) const override
    {
        if (! juce::isPositiveAndBelow (index, weakEntries.size()))
            return {};

        return weakEntries.getReference (index).getRef();
    }

    void clearEntries() override
    {
        notificationsSuspended = true;
        strongEntries.clear();
        weakEntries.clear();
        strongEntries.minimiseStorageOverheads();
        weakEntries.minimiseStorageOverheads();
        allFilesLoaded = false;
        notificationsSuspended = false;
        postChange (ChangeKind::EntryRemoved, {});
    }

    juce::var getAdditionalDataFor (const PoolReference& reference) const override
    {
        const auto index = indexOfReference (reference);
        return index >= 0 ? weakEntries.getReference (index).getAdditionalData() : juce::var();
    }

    juce::StringArray getTextDataOfEntry (int index) const override
    {
        if (! juce::isPositiveAndBelow (index, weakEntries.size()))
            return {};

        return weakEntries.getReference (index).getTextData();
    }

    /** Encodes a listed entry into pool data; an entry that is not listed writes nothing. */
    void writeEntryToStream (juce::OutputStream& output, const PoolReference& reference) override
    {
        auto ptr = getWeakReferenceToEntry (reference);
        auto* entry = ptr.get();

        if (entry == nullptr)
            return;

        const auto source = entry->ref.isEmbeddedReference() ? juce::File() : entry->ref.getFile();
        pool_content::encode (getDataProvider().getCompressor(), output, entry->data, source);
    }

    juce::Identifier getTypeIdentifier() const override
    {
        return FileHandlerBase::getFolderName (typeId);
    }

    //==============================================================================
    /** The index of the first listed entry with the reference's hash code, or -1.
        Dead items have no reference any more, so only live entries are found. */
    int indexOfReference (const PoolReference& reference) const
    {
        for (int i = 0; i < weakEntries.size(); ++i)
            if (weakEntries.getReference (i).getRef().getHashCode() == reference.getHashCode())
                return i;

        return -1;
    }

    /** A weak pointer to the listed entry; the empty pointer when none is listed.
        Never loads. */
    ManagedPtr getWeakReferenceToEntry (const PoolReference& reference) const
    {
        const auto index = indexOfReference (reference);

        if (index < 0)
            return {};

        return ManagedPtr (const_cast<SharedPoolBase*> (this), weakEntries.getReference (index).get(), false);
    }

    /** The listed entries' references (dead ones give empty references), then the
        embedded references not listed yet. */
    juce::Array<PoolReference> getListOfAllReferences() const
    {
        juce::Array<PoolReference> references;

        for (int i = 0; i < weakEntries.size(); ++i)
            references.add (getReferenceOfEntry (i));

        for (auto& r : getDataProvider().getListOfAllEmbeddedReferences())
            if (! containsHashCode (references, r.getHashCode()))
                references.add (r);

        return references;
    }

    /** "Size: " + the number of listed entries + " (" + their size in MB + " MB)". */
    juce::String getStatistics() const
    {
        juce::int64 bytes = 0;

        for (auto& item : weakEntries)
            if (auto* e = item.get())
                bytes += pool_content::sizeMeasure (e->data);

        const auto mb = (float) bytes / 1024.0f / 1024.0f;
        return "Size: " + juce::String (getNumEntries()) + " (" + juce::String (mb, 2) + " MB)";
    }

    /** The reference texts of the listed entries, in list order. */
    juce::StringArray getReferenceTexts() const
    {
        juce::StringArray texts;

        for (auto& item : weakEntries)
            texts.add (item.getRef().getReferenceString());

        return texts;
    }

    bool areAllFilesLoaded() const noexcept { return allFilesLoaded; }

    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }

    /** Audio: the most decoded bytes the pool's entries may hold together
        (PoolAudioDecoder::maxDecodedBytesPerPool unless set lower); a file that would pass
        it is refused and logged. */
    void setDecodedAudioLimit (juce::int64 maxBytes) noexcept { decodedAudioLimit = maxBytes; }
    juce::int64 getDecodedAudioLimit() const noexcept { return decodedAudioLimit; }

    //==============================================================================
    /** Looks up or loads the entry of a reference (see PoolLoadingType). The
        empty pointer when nothing could be found or loaded; a missing file is
        logged as the reference text followed by " wasn't found.", one that is no
        regular file (a folder, a FIFO) with " can't be read: " and the reason. The text pool
        ignores the loading type: it always searches its list first. */
    ManagedPtr loadFromReference (PoolReference r, PoolLoadingType type = LoadWeak)
    {
        if (type == LoadWeakB) type = LoadWeak;
        if (type == LoadStrongB) type = LoadStrong;

        if (r.isEmbeddedReference() || getDataProvider().containsHashCode (r.getHashCode()))
            r = PoolReference::embedded (r.getReferenceString(), r.getFileType(), this);

        if (useSharedCache)
            if (auto cached = findInSharedCache (r.getHashCode()))
                return ManagedPtr (this, cached.get(), true);

        if (isTextPool || searchesPool (type))
        {
            const auto index = indexOfReference (r);

            if (index >= 0)
            {
                auto* entry = weakEntries.getReference (index).get();

                if (! isTextPool && (type == ReloadWeak || type == ReloadStrong))
                    return reload (*entry, r);

                postChange (ChangeKind::EntryChanged, r);
                return ManagedPtr (this, entry, true);
            }

            if (type == FindOnly && ! isTextPool)
                return {};
        }

        return r.isEmbeddedReference() ? loadEmbedded (r, type) : loadFile (r, type);
    }

    /** The same with the loading type as a number, as stored settings and scripts
        give it; a number outside 0 to 9 loads as LoadWeak. */
    ManagedPtr loadFromReference (const PoolReference& r, int type)
    {
        return loadFromReference (r, juce::isPositiveAndNotGreaterThan (type, (int) LoadStrongB) ? (PoolLoadingType) type : LoadWeak);
    }

    /** Loads every file of the pool's folder, keeping each strongly; listeners
        hear one EntryAdded for the whole load. */
    void loadAllFilesOfFolder()
    {
        strongEntries.clear();
        weakEntries.clear();

        notificationsSuspended = true;
        const auto files = fileHandler.getFileList (typeId);
        const bool usedSharedCache = useSharedCache;
        useSharedCache = false;

        for (auto& f : files)
            loadFromReference (PoolReference (&host, f.getFullPathName(), typeId), LoadStrong);

        allFilesLoaded = true;
        useSharedCache = usedSharedCache;
        notificationsSuspended = false;
        postChange (ChangeKind::EntryAdded, {});
    }

    /** Loads every item of the embedded pool data, keeping each strongly. */
    void loadAllEmbeddedEntries()
    {
        allFilesLoaded = true;
        notificationsSuspended = true;

        for (auto& r : getDataProvider().getListOfAllEmbeddedReferences())
            loadFromReference (r, LoadStrong);

        notificationsSuspended = false;
        postChange (ChangeKind::EntryAdded, {});
    }

private:
    static constexpr bool isTextPool = std::is_same_v<DataType, SharedFileReference<juce::String>>;

    /** One array per content type for the whole process, with its own lock (the
        pools of different plug-in instances may use it from different threads). */
    struct SharedCache
    {
        juce::CriticalSection lock;
        juce::ReferenceCountedArray<Entry> entries;
    };

    static bool searchesPool (PoolLoadingType type) noexcept
    {
        return type == LoadWeak || type == LoadStrong || type == ReloadWeak || type == ReloadStrong || type == FindOnly;
    }

    static bool keepsStrongly (PoolLoadingType type) noexcept
    {
        return type == LoadStrong || type == ReloadStrong || type == NewStrong;
    }

    static bool containsHashCode (const juce::Array<PoolReference>& references, juce::int64 hashCode)
    {
        for (auto& r : references)
            if (r.getHashCode() == hashCode)
                return true;

        return false;
    }

    typename Entry::Ptr findInSharedCache (juce::int64 hashCode) const
    {
        const juce::ScopedLock sl (sharedCache->lock);

        for (auto* e : sharedCache->entries)
            if (e->ref.getHashCode() == hashCode)
                return e;

        return nullptr;
    }

    /** Adds the entry unless another engine added one for the same reference
        meanwhile; returns the one that is in the cache. */
    typename Entry::Ptr addToSharedCache (typename Entry::Ptr entry)
    {
        const juce::ScopedLock sl (sharedCache->lock);

        for (auto* e : sharedCache->entries)
            if (e->ref.getHashCode() == entry->ref.getHashCode())
                return e;

        sharedCache->entries.add (entry);
        return entry;
    }

    /** The decoding of r's content, which replaces `replaced` (a reloaded entry) or is new. */
    pool_content::DecodeContext decodeContext (const PoolReference& r, const Entry* replaced = nullptr)
    {
        return { getDataProvider().getCompressor(), formatManager, r.getHashCode(), r.isEmbeddedReference(),
                 decodedAudioLimit - decodedBytesHeld (replaced) };
    }

    /** Audio: the decoded bytes of the entries this pool holds (listed, and in the shared
        cache when it uses it), but for one being replaced. Other kinds: 0. */
    juce::int64 decodedBytesHeld (const Entry* except) const
    {
        juce::int64 total = 0;

        if constexpr (std::is_same_v<DataType, juce::AudioBuffer<float>>)
        {
            for (auto& item : weakEntries)
                if (auto* e = item.get(); e != nullptr && e != except)
                    total += pool_content::sizeMeasure (e->data);

            if (useSharedCache)
            {
                const juce::ScopedLock sl (sharedCache->lock);

                for (auto* e : sharedCache->entries)
                    if (e != except)
                        total += pool_content::sizeMeasure (e->data);
            }
        }

        juce::ignoreUnused (except);
        return total;
    }

    /** Decodes r's content into the entry's; a refusal is logged with the reference. */
    void decodeInto (std::unique_ptr<juce::InputStream> stream, DataType& data, juce::var& additionalData,
                     const PoolReference& r, const Entry* replaced)
    {
        const auto result = pool_content::decode (std::move (stream), data, additionalData, decodeContext (r, replaced));

        if (result.failed())
            host.logMessage (r.getReferenceString() + " was not loaded: " + result.getErrorMessage());
    }

    /** A file stream of the reference, or null with a line in the log: " wasn't found." when
        nothing is at its path, the reason when what is there was refused (a folder, a FIFO). */
    std::unique_ptr<juce::InputStream> openOrLog (const PoolReference& r)
    {
        juce::String whyNot;
        auto stream = r.createInputStream (whyNot);

        if (stream == nullptr)
            host.logMessage (r.getReferenceString() + " " + PoolReference::describeUnread (whyNot));

        return stream;
    }

    void list (Entry* entry, bool strongly)
    {
        weakEntries.add (ManagedPtr (this, entry, false));

        if (strongly)
            strongEntries.add (ManagedPtr (this, entry, true));
    }

    ManagedPtr reload (Entry& entry, const PoolReference& r)
    {
        auto stream = openOrLog (r);

        if (stream == nullptr)
            return {};

        auto additional = entry.additionalData;
        decodeInto (std::move (stream), entry.data, additional, r, &entry);
        entry.additionalData = additional;

        sendChangeMessage (ChangeKind::EntryReloaded, juce::sendNotificationSync, r);
        return ManagedPtr (this, &entry, true);
    }

    ManagedPtr loadEmbedded (const PoolReference& r, PoolLoadingType type)
    {
        auto stream = getDataProvider().createInputStream (r.getReferenceString());

        if (stream == nullptr)
            return {};

        typename Entry::Ptr entry (new Entry (r));
        decodeInto (std::move (stream), entry->data, entry->additionalData, r, nullptr);
        entry->additionalData = getDataProvider().createAdditionalData (r);

        if (type != NoCache || isTextPool)
        {
            if (useSharedCache)
                entry = addToSharedCache (entry);
            else
                list (entry.get(), true);
        }

        if (type != NoCache)
            postChange (ChangeKind::EntryAdded, {});

        return ManagedPtr (this, entry.get(), true);
    }

    ManagedPtr loadFile (const PoolReference& r, PoolLoadingType type)
    {
        auto stream = openOrLog (r);

        if (stream == nullptr)
            return {};

        typename Entry::Ptr entry (new Entry (r));
        decodeInto (std::move (stream), entry->data, entry->additionalData, r, nullptr);

        if (isTextPool)
            list (entry.get(), true);
        else if (useSharedCache && type != LoadStrong)
            entry = addToSharedCache (entry);
        else
            list (entry.get(), keepsStrongly (type));

        postChange (ChangeKind::EntryAdded, {});
        return ManagedPtr (this, entry.get(), true);
    }

    /** The release step of a strong pointer: make it weak, then keep the listed
        item if something still holds the entry, else remove it. The item is the
        one listing this very entry; only when there is none, the first with the
        same hash code (entries loaded with NewWeak share their hash code, and
        each must leave with its own last user). */
    void releaseIfUnused (ManagedPtr& ptr)
    {
        const auto ref = ptr.getRef();
        auto index = indexOfEntry (ptr.get());

        if (index < 0)
            index = indexOfReference (ref);

        if (index < 0)
            return;

        ptr.weak = ptr.strong.get();
        ptr.strong = nullptr;
        ptr.isStrong = false;

        if (weakEntries.getReference (index).get() != nullptr)
        {
            postChange (ChangeKind::EntryChanged, ref);
            return;
        }

        weakEntries.remove (index);
        postChange (ChangeKind::EntryRemoved, ref);
    }

    int indexOfEntry (const Entry* entry) const
    {
        for (int i = 0; i < weakEntries.size(); ++i)
            if (weakEntries.getReference (i).get() == entry)
                return i;

        return -1;
    }

    bool allFilesLoaded = false;
    juce::SharedResourcePointer<SharedCache> sharedCache;
    juce::Array<ManagedPtr> weakEntries;
    juce::Array<ManagedPtr> strongEntries;
    juce::AudioFormatManager formatManager;
    juce::int64 decodedAudioLimit = PoolAudioDecoder::maxDecodedBytesPerPool;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SharedPoolBase)
};

using AudioSampleBufferPool = SharedPoolBase<juce::AudioBuffer<float>>;
using ImagePool = SharedPoolBase<juce::Image>;
using SampleMapPool = SharedPoolBase<juce::ValueTree>;
using MidiFilePool = SharedPoolBase<SharedFileReference<juce::MidiFile>>;
using AdditionalDataPool = SharedPoolBase<SharedFileReference<juce::String>>;

} // namespace quor
