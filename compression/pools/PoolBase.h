#pragma once

#include "compression/pools/PoolReference.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** How loadFromReference looks for an entry and keeps a new one: whether the
    pool's own list is searched, whether a hit is reloaded from its source, and
    whether a new file-based entry is also kept strongly. The B variants act as
    LoadWeak and LoadStrong. */
enum PoolLoadingType
{
    LoadWeak = 0,
    LoadStrong,
    ReloadWeak,
    ReloadStrong,
    NewWeak,
    NewStrong,
    FindOnly,
    NoCache,
    LoadWeakB,
    LoadStrongB
};

/** The untyped part of every pool: the engine it belongs to, its folders, its
    listeners and change notifications, and the embedded pool data it serves.

    Thread contract: the entry lists (in SharedPoolBase) are not locked: the
    pool's users serialise their use. The pending change has a small lock of its
    own, because loads may post it from a worker thread while the message thread
    delivers it. The listener list has
    its own lock, held while listeners are called. Asynchronous changes reach
    listeners on the message thread; EntryReloaded on the thread that reloads.
*/
class PoolBase
{
public:
    enum class ChangeKind
    {
        EntryAdded = 0,
        EntryRemoved,
        EntryChanged,
        EntryReloaded
    };

    /** Receives the changes of a pool; held weakly, so a listener that dies
        without removing itself is skipped. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onEntryAdded (PoolBase*) {}
        virtual void onEntryRemoved (PoolBase*) {}
        virtual void onEntryChanged (PoolBase*, PoolReference) {}
        virtual void onEntryReloaded (PoolBase*, PoolReference) {}

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** Serves the pool data: an int64 header length, a zstd frame (no
        dictionary) holding a "PoolData" tree with one "Item" per resource
        ("ID" = reference text, "HashCode", "ChunkStart" and "ChunkEnd" as offsets
        after the header, plus the item's metadata), then the item chunks.

        A restore reads the header and keeps the stream: each chunk is read from it when
        its entry is asked for, so a pool file of hundreds of MB costs memory only for the
        entries loaded. Thread contract: createInputStream may be called from any thread
        (one lock guards the stream's position); restorePool not while another thread
        reads. */
    class DataProvider
    {
    public:
        /** The most bytes the "PoolData" header may expand to: an item of a few hundred
            bytes per resource leaves room for tens of thousands of resources. */
        static constexpr size_t maxHeaderBytes = (size_t) 16 * 1024 * 1024;

        /** The most bytes one embedded sample map may expand to: a "sample" child takes
            a few hundred bytes, so about 40,000 samples. */
        static constexpr size_t maxSampleMapBytes = (size_t) 16 * 1024 * 1024;

        /** Encodes and decodes the content of one item per resource kind. Readers
            take the stream they are given and delete it. */
        class Compressor
        {
        public:
            virtual ~Compressor() = default;

            virtual void write (juce::OutputStream& output, const juce::String& text, const juce::File& source) const;
            virtual void write (juce::OutputStream& output, const juce::MidiFile& midiFile, const juce::File& source) const;
            /** Copies the source file when it is a regular file, else writes FLAC (24 bits, 44.1 kHz). */
            virtual void write (juce::OutputStream& output, const juce::AudioBuffer<float>& buffer, const juce::File& source) const;
            /** Copies the source file when it is a regular file, else writes PNG. */
            virtual void write (juce::OutputStream& output, const juce::Image& image, const juce::File& source) const;
            /** A zstd frame made with the sample-map dictionary. */
            virtual void write (juce::OutputStream& output, const juce::ValueTree& tree, const juce::File& source) const;

            /** The largest text a text entry reads (the engine's own script limit). */
            static constexpr juce::int64 maxTextBytes = 16 * 1024 * 1024;

            /** The readers fill the content from outside bytes; a refusal leaves it empty (or,
                for a reload, as it was) and says why and which limit it passed. */
            virtual juce::Result read (std::unique_ptr<juce::InputStream> input, juce::String& text) const;
            virtual juce::Result read (std::unique_ptr<juce::InputStream> input, juce::MidiFile& midiFile) const;
            /** Decodes through PoolAudioDecoder into at most maxDecodedBytes of samples (what
                is left of the pool's total); a stream in no known format leaves the buffer
                and the additional data alone and is no failure. */
            virtual juce::Result read (std::unique_ptr<juce::InputStream> input, juce::AudioBuffer<float>& buffer,
                                       juce::AudioFormatManager& formats, juce::var& additionalData,
                                       juce::int64 maxDecodedBytes) const;
            /** Decodes through ImageDecoder; the image is null on failure. */
            virtual juce::Result read (std::unique_ptr<juce::InputStream> input, juce::Image& image,
                                       juce::int64 hashCode, juce::var& additionalData) const;
            /** Expands a frame of at most maxSampleMapBytes. */
            virtual juce::Result read (std::unique_ptr<juce::InputStream> input, juce::ValueTree& tree) const;
        };

        explicit DataProvider (PoolBase& owner);

        /** Reads the pool data's header from the stream and keeps the stream for the chunks
            (deleting it with the next restore or the provider): a stream over bytes it does
            not own must outlive the provider. On failure the provider holds no data and the
            text says why. */
        juce::Result restorePool (juce::InputStream* streamToOwn);

        /** Writes every listed entry of the pool in the pool-data layout. */
        juce::Result writePool (juce::OutputStream& output);

        /** The "PoolData" tree of the restored data (invalid before a restore). */
        juce::ValueTree getRootTree() const { return rootTree; }

        /** The hash codes of all items; a reference is embedded when its mode is 4
            or its hash code is listed here. */
        const juce::Array<juce::int64>& getListOfAllHashCodes() const noexcept { return hashCodes; }
        bool containsHashCode (juce::int64 hashCode) const { return hashCodes.contains (hashCode); }

        /** A stream over the item's chunk, or null (no data, no such item, or a
            chunk outside the data). */
        std::unique_ptr<juce::InputStream> createInputStream (const juce::String& referenceText) const;

        /** The item's properties without "ID" and "HashCode", or a void var. */
        juce::var createAdditionalData (const PoolReference& reference) const;

        /** One embedded reference per item, in item order. */
        juce::Array<PoolReference> getListOfAllEmbeddedReferences() const;

        /** The bytes of the restored data's chunks (0 before a restore). */
        juce::int64 getEmbeddedDataSize() const noexcept { return dataSize; }

        const Compressor& getCompressor() const noexcept { return *compressor; }

    private:
        juce::ValueTree findItem (const juce::String& referenceText) const;

        PoolBase& pool;
        juce::ValueTree rootTree;
        /** The restored stream, positioned at will under dataLock; the chunks start at dataStart. */
        std::unique_ptr<juce::InputStream> data;
        juce::int64 dataStart = 0, dataSize = 0;
        juce::CriticalSection dataLock;
        juce::Array<juce::int64> hashCodes;
        std::unique_ptr<Compressor> compressor;
    };

    PoolBase (PoolHost& host, const FileHandlerBase& fileHandler);
    virtual ~PoolBase();

    virtual int getNumEntries() const = 0;
    virtual PoolReference getReferenceOfEntry (int index) const = 0;
    virtual void clearEntries() = 0;
    virtual juce::var getAdditionalDataFor (const PoolReference& reference) const = 0;
    virtual juce::StringArray getTextDataOfEntry (int index) const = 0;
    virtual void writeEntryToStream (juce::OutputStream& output, const PoolReference& reference) = 0;
    virtual juce::Identifier getTypeIdentifier() const = 0;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Stores the change as pending and delivers it: later on the message thread
        for sendNotificationAsync (dropped while notifications are suspended),
        at once on this thread otherwise. */
    void sendChangeMessage (ChangeKind kind, juce::NotificationType type, const PoolReference& reference);

    void setUseSharedCache (bool shouldUse) noexcept { useSharedCache = shouldUse; }
    bool isUsingSharedCache() const noexcept { return useSharedCache; }

    /** The folder kind of the pool's content (FileHandlerBase::SubDirectories). */
    int getFolderType() const noexcept { return typeId; }

    PoolHost& getHost() const noexcept { return host; }
    const FileHandlerBase& getFileHandler() const noexcept { return fileHandler; }
    DataProvider& getDataProvider() noexcept { return dataProvider; }
    const DataProvider& getDataProvider() const noexcept { return dataProvider; }

protected:
    /** Posts a change for the message thread; nothing while suspended. */
    void postChange (ChangeKind kind, const PoolReference& reference);

    PoolHost& host;
    const FileHandlerBase& fileHandler;
    int typeId = 0;
    bool useSharedCache = false;
    bool notificationsSuspended = false;

private:
    struct Notifier : public juce::AsyncUpdater
    {
        explicit Notifier (PoolBase& p) : pool (p) {}
        void handleAsyncUpdate() override { pool.deliverPendingChange(); }
        PoolBase& pool;
    };

    void deliverPendingChange();

    // Written by the loading thread, read by the message thread's delivery.
    juce::SpinLock pendingLock;
    ChangeKind pendingKind = ChangeKind::EntryAdded;
    PoolReference pendingReference;
    Notifier notifier { *this };
    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;
    DataProvider dataProvider { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (PoolBase)
    JUCE_DECLARE_NON_COPYABLE (PoolBase)
};

} // namespace quor
