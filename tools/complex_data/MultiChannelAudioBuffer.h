#pragma once

#include <functional>

#include <juce_audio_formats/juce_audio_formats.h>

#include "ComplexDataUIBase.h"
#include "VariantBuffer.h"

namespace quor
{

/** One loaded audio file (or multi-sample set) shared by players, scripts and the
    interface.

    Holds the whole loaded audio, a playback region inside it (the sample range,
    copied into `getBuffer()` for players), a loop range, the sample rate and the
    reference text it was loaded from, which is also its text form. Loading is
    delegated to a DataProvider (reference text -> audio) or, for references of the
    form "{XYZ::<id>}...", to an XYZ provider that fills multi-sample items.

    Threads: loads and range changes may run on any thread and are serialised
    against each other; players read `getBuffer()` on the audio thread under the
    read side of the data lock. File reading and sample copying happen before the
    write side is taken; under it only the prepared audio is swapped in and the
    ContentRedirected event is sent (synchronously, on the loading thread).
    The audio lives in variant buffers, so a buffer handed out by getChannelBuffer
    keeps its samples alive across later loads.
*/
class MultiChannelAudioBuffer : public ComplexDataUIBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MultiChannelAudioBuffer>;

    /** The result of loading one reference. */
    struct SampleReference : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<SampleReference>;

        /** A failure's message is the reference followed by " not found". */
        SampleReference (bool ok, const juce::String& referenceText);

        juce::AudioBuffer<float> buffer;
        juce::Result r;
        juce::String reference;
        juce::Range<int> loopRange;
        double sampleRate = 0.0;
    };

    /** Turns a reference text into audio. The base registers no formats. */
    struct DataProvider : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<DataProvider>;

        ~DataProvider() override { masterReference.clear(); }

        virtual SampleReference::Ptr loadFile (const juce::String& reference) = 0;
        virtual juce::File parseFileReference (const juce::String& reference) = 0;
        virtual juce::File getRootDirectory() { return rootDirectory; }
        virtual void setRootDirectory (const juce::File& f) { rootDirectory = f; }

        /** Reads the whole file through the registered formats. When no format reads
            it, the result fails and its reference is the file name followed by
            " can't be loaded"; the result's message is the reference and " not found", or
            for a file that is there but no regular file (a folder, a FIFO, a link that leads
            round in a loop or to nothing) the reference, ": " and the shared open's reason. */
        SampleReference::Ptr loadAbsoluteFile (const juce::File& f, const juce::String& reference);

        juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }

    protected:
        juce::AudioFormatManager formatManager;
        juce::File rootDirectory;

        JUCE_DECLARE_WEAK_REFERENCEABLE (DataProvider)
    };

    /** The cache of multi-sample audio shared by the XYZ providers of one engine.
        Slots of one engine may be set from different threads at once (a state restore on
        the loading thread, a file dropped on the message thread), so every look-up, addition
        and removal holds cacheLock; files are read outside it. */
    struct XYZPool : public DataProvider
    {
        using Ptr = juce::ReferenceCountedObjectPtr<XYZPool>;

        SampleReference::Ptr loadFile (const juce::String& reference) override;
        juce::File parseFileReference (const juce::String& reference) override;

        juce::CriticalSection cacheLock;
        juce::ReferenceCountedArray<SampleReference> cache;
    };

    /** One sample of a multi-sample set; ranges are [low, high). */
    struct XYZItem
    {
        juce::Range<int> keyRange, veloRange;
        double root = 60.0;
        int rrGroup = 0;
        SampleReference::Ptr data;

        bool matches (int noteNumber, int velocity, int group) const noexcept
        {
            return keyRange.contains (noteNumber) && veloRange.contains (velocity) && rrGroup == group;
        }
    };

    /** Turns "{XYZ::<id>}..." references into multi-sample items. */
    struct XYZProviderBase : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<XYZProviderBase>;

        explicit XYZProviderBase (XYZPool::Ptr p) : pool (std::move (p)) {}

        virtual ComplexDataUIBase::EditorBase* createEditor (MultiChannelAudioBuffer* b) = 0;
        virtual juce::Identifier getId() const = 0;

        /** Fills items from the reference; may throw a juce::String error. */
        virtual bool parse (const juce::String& reference, juce::Array<XYZItem>& items) = 0;
        virtual DataProvider::Ptr getDataProvider() = 0;

        juce::String getWildcard() const { return "{XYZ::" + getId().toString() + "}"; }

        /** The pool's entry when it has a good one, else a load through the data
            provider that is added to the pool. A failure is thrown as its message. */
        SampleReference::Ptr loadWithPool (const juce::String& reference);
        void removeFromPool (SampleReference::Ptr ref);

    protected:
        XYZPool::Ptr pool;
    };

    using XYZProviderCreator = std::function<XYZProviderBase* ()>;

    /** Hears loads (ContentRedirected), edits (ContentChange) and the play position. */
    struct Listener : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override;
        virtual void bufferWasLoaded() = 0;
        virtual void bufferWasModified() = 0;
        virtual void sampleIndexChanged (int /*newSampleIndex*/) {}
    };

    MultiChannelAudioBuffer();
    ~MultiChannelAudioBuffer() override;

    /** Loads the reference. True when content (or a multi-sample set) was loaded or
        a set was cleared; false for the current reference, without a provider, or
        when the load failed, in which case the previous content and reference stay. */
    bool fromBase64String (const juce::String& reference) override;
    juce::String toBase64String() const override;

    /** Sets the content from memory; the reference becomes "{INTERNAL}". */
    void loadFromBuffer (const juce::AudioBuffer<float>& b, double newSampleRate);

    void setProvider (DataProvider::Ptr p);
    DataProvider::Ptr getProvider() const { return provider; }

    /** The playback region, clamped into the loaded audio. */
    void setRange (juce::Range<int> r);
    juce::Range<int> getCurrentRange() const;
    juce::Range<int> getTotalRange() const;

    /** The loop region, clamped into the playback region (no event). */
    void setLoopRange (juce::Range<int> r);
    juce::Range<int> getLoopRange (bool relativeToSampleStart = false) const;

    /** The loop range relative to the playback region's start, for a reader that holds the
        data lock's read side already (the audio thread): takes no lock, so a nested read
        can never meet a waiting writer. */
    juce::Range<int> getLoopRangeWhileLocked() const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }

    /** The samples of the playback region; read under the data lock's read side. */
    juce::AudioBuffer<float>& getBuffer() noexcept { return currentBuffer; }
    const juce::AudioBuffer<float>& getBuffer() const noexcept { return currentBuffer; }
    float* const* getDataWritePointers();

    /** A variant buffer over one channel (no copy) of the whole content or of the
        playback region; void when the channel does not exist. */
    juce::var getChannelBuffer (int channel, bool fullContent);

    bool isEmpty() const;
    bool hasContent() const;

    /** Set around a user-initiated load so that this one load can be undone. */
    void setLoadWithUndo (bool shouldUseUndo) noexcept { loadWithUndo = shouldUseUndo; }
    bool isLoadingWithUndo() const noexcept { return loadWithUndo; }

    /** Adds to this slot's list; the first registration of an id wins. Each slot keeps its
        own list: creators capture their engine, and a list shared by every slot of the process
        would hand one engine's providers to another engine's slots. */
    void registerXYZProvider (const juce::Identifier& id, XYZProviderCreator f);
    juce::Array<juce::Identifier> getRegisteredXYZIds() const;
    juce::Array<juce::Identifier> getAvailableXYZProviders() const;
    void setDisabledXYZProviders (const juce::Array<juce::Identifier>& ids) { disabledXYZProviders = ids; }

    /** A new provider made by the registered creator of id; null when none. */
    XYZProviderBase* createXYZProvider (const juce::Identifier& id) const;
    void setXYZProvider (const juce::Identifier& id);
    juce::Identifier getCurrentXYZId() const;
    bool hasXYZProvider() const { return xyzProvider != nullptr; }
    juce::Array<XYZItem> getXYZItems() const;

    /** The items without a copy, for a reader that holds the data lock's read side. */
    const juce::Array<XYZItem>& getXYZItemsWhileLocked() const noexcept { return xyzItems; }
    SampleReference::Ptr getFirstItemData() const;

    /** The id inside "{XYZ::<id>}" (empty for other texts). */
    static juce::Identifier parseXYZId (const juce::String& reference);

    /** A new editor connected to this buffer: the active multi-sample provider's, else a
        MultiChannelAudioBufferDisplay. The caller owns it. */
    ComplexDataUIBase::EditorBase* createEditor();

    void addListener (Listener* l) { addEventListener (l); }
    void removeListener (Listener* l) { removeEventListener (l); }

    static const juce::String internalReference;

private:
    /** Audio kept in variant buffers (one per channel) and an audio buffer over them. */
    struct SharedAudio
    {
        void copyFrom (const juce::AudioBuffer<float>& source, int start, int length);
        void swapWith (SharedAudio& other) noexcept;

        juce::AudioBuffer<float> buffer;
        juce::Array<juce::var> channels;
    };

    juce::Range<int> getAbsoluteLoopRange() const noexcept;
    bool loadSingleSample (const juce::String& reference, const juce::String& previousReference);
    bool loadXYZ (const juce::String& reference, const juce::String& previousReference);
    void sendRedirect() { getUpdater().sendContentRedirectMessage(); }

    /** Sets referenceString (loadLock held) under referenceLock, for toBase64String. */
    void setReference (const juce::String& reference);

    double sampleRate = 0.0;
    bool loadWithUndo = false;
    juce::Array<juce::Identifier> disabledXYZProviders;
    juce::Range<int> sampleRange, loopRange;
    juce::String referenceString;
    SharedAudio loaded, current;
    juce::AudioBuffer<float>& currentBuffer = current.buffer;
    DataProvider::Ptr provider;
    juce::Array<XYZItem> xyzItems;
    XYZProviderBase::Ptr xyzProvider;
    juce::CriticalSection loadLock;
    // toBase64String reads the reference under this lock alone, never under loadLock: a load
    // holds loadLock while it tells the data's listeners, and a listener that reads the
    // reference while the updater holds its own lock would take the two in the other order.
    mutable juce::SpinLock referenceLock;

    struct XYZFactory;
    std::unique_ptr<XYZFactory> xyzFactory;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MultiChannelAudioBuffer)
};

/** Undoes a user-initiated load by loading the previous reference. */
struct UndoableBufferLoad : public juce::UndoableAction
{
    UndoableBufferLoad (MultiChannelAudioBuffer* b, const juce::String& newRef);

    bool perform() override;
    bool undo() override;

private:
    bool load (const juce::String& reference);

    juce::WeakReference<MultiChannelAudioBuffer> buffer;
    juce::String newReference, oldReference;
};

/** A data provider for plain audio files: references are absolute paths, or paths
    relative to the root directory (either separator). Reads WAV, AIFF, FLAC and
    Ogg Vorbis. An empty reference unloads. */
struct AudioFileDataProvider : public MultiChannelAudioBuffer::DataProvider
{
    AudioFileDataProvider();

    MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override;
    juce::File parseFileReference (const juce::String& reference) override;
};

} // namespace quor
