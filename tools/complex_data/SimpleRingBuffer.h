#pragma once

#include <atomic>
#include <functional>

#include "ComplexDataUIBase.h"
#include "VariantBuffer.h"

namespace quor
{

/** The display buffer: signal-processing code writes blocks or single values into
    it on the audio thread, and displays, scripts and plotters read an unwrapped
    copy of it (the read buffer) on the interface side.

    The buffer keeps the last N samples of each channel in an internal ring. Each
    write posts a deferred display-index event carrying the number of samples
    written since the last read; when that event is delivered (on the message
    thread, through the event channel's updater) the buffer, which listens to its
    own channel first, copies the ring into the read buffer, oldest sample first,
    before any display hears the event. A resize clears everything, rebuilds the
    read buffer and sends a synchronous ContentRedirected event.

    Shape (channel count, length, drawing) comes from the owned PropertyObject:
    the base one allows 512..131072 samples and one or two channels.

    Threads:
    - write / clear: one writer thread at a time, usually the audio thread. They
      never wait and never allocate, and a running read never makes them drop a
      block. A write is dropped only when it meets a resize in progress (write
      side of the data lock held) or a second writer thread writing at that moment.
    - read / the buffer's own event callback: the thread delivering its events
      (message thread). The ring is guarded by a sequence counter that every write
      makes odd while it copies and even when done: a read that overlaps a write
      sees the counter move and copies again (at most maxReadAttempts times; when
      all overlap it returns 0 and the samples stay counted for the next read).
    - setRingBufferSize / setPropertyObject / setSamplesPerPeriod: message or
      preparation thread; they hold the data lock's write side while the ring is
      reallocated, so no write or read runs on memory being replaced.
    - The read buffer and its variant buffers are guarded by `getReadLock()`.
*/
class SimpleRingBuffer : public ComplexDataUIBase,
                         public ComplexDataUIUpdaterBase::EventListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SimpleRingBuffer>;

    /** Base of every object that writes into ring buffers (nodes, analysers). */
    struct WriterBase
    {
        virtual ~WriterBase() { masterReference.clear(); }
        JUCE_DECLARE_WEAK_REFERENCEABLE (WriterBase)
    };

    /** Decides the shape of a ring buffer and how a path is drawn from it.
        Stored properties are (Identifier, var) pairs in insertion order. */
    struct PropertyObject : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<PropertyObject>;

        explicit PropertyObject (WriterBase* w = nullptr) : writer (w) {}
        ~PropertyObject() override = default;

        /** 0 for the plain object; subclasses return the code writers ask for. */
        virtual int getTypeCode() const { return 0; }

        /** A new display editor for this kind of buffer (the caller owns it): a
            quor::ModPlotter for the plain and the modulation plotter's objects. */
        virtual ComplexDataUIBase::EditorBase* createEditor();

        /** Clamps value into the range allowed for id; true when it was acceptable
            as given. "BufferLength" 512..131072, "NumChannels" 1..2. */
        virtual bool checkIntProperty (const juce::Identifier& id, int& value);

        virtual bool queryDisplayFlag() const { return false; }

        virtual void attachToBuffer (SimpleRingBuffer* b) { buffer = b; }

        /** Attached: "BufferLength" and "NumChannels" answer the buffer's size;
            every other id answers the stored value (void when none). */
        virtual juce::var getProperty (const juce::Identifier& id) const;

        /** Stores the pair; attached, a positive "BufferLength" or "NumChannels"
            resizes the buffer. */
        virtual void setProperty (const juce::Identifier& id, const juce::var& newValue);

        virtual void transformReadBuffer (juce::AudioBuffer<float>&) {}

        /** A min/max outline of channel 0 of the read buffer over sampleRange,
            scaled to fill targetBounds; the path always spans valueRange. */
        virtual juce::Path createPath (juce::Range<int> sampleRange, juce::Range<float> valueRange,
                                       juce::Rectangle<float> targetBounds, double startValue) const;

        juce::Array<juce::Identifier> getPropertyList() const;

        /** Replaces the value of a stored id or appends a new pair. */
        void storeProperty (const juce::Identifier& id, const juce::var& value);

        /** The stored value of id, or defaultValue when none is stored. */
        juce::var getStoredProperty (const juce::Identifier& id, const juce::var& defaultValue) const;

    protected:

        juce::WeakReference<WriterBase> writer;
        juce::WeakReference<SimpleRingBuffer> buffer;

    private:
        juce::Array<std::pair<juce::Identifier, juce::var>> properties;
    };

    /** The property object of a writer's type code, or null when the code has none
        (the caller then uses a plain PropertyObject). */
    static PropertyObject* createDisplayObjectForWriter (int typeCode, WriterBase* writer);

    SimpleRingBuffer();
    ~SimpleRingBuffer() override;

    /** Ring buffers have no text form: any text is accepted and changes nothing. */
    bool fromBase64String (const juce::String&) override { return true; }
    juce::String toBase64String() const override { return {}; }

    //==========================================================================
    // Writing (audio thread)

    void write (const float* const* data, int numChannels, int numSamples) noexcept;
    void write (const juce::AudioBuffer<float>& source, int startSample = 0) noexcept;

    /** Writes a constant: one value per call for modulation displays (one event
        per 1025 such writes), or a run of numSamples values. */
    void write (double value, int numSamples) noexcept;

    void clear() noexcept;

    //==========================================================================
    // Shape

    void setRingBufferSize (int numChannels, int numSamples, bool acquireLock = true);

    void setPropertyObject (PropertyObject* newObject);
    PropertyObject* getPropertyObject() const noexcept { return propertyObject.get(); }

    /** Installs the property object of `propertyTypeCode` for the current writer
        when the current one is of another kind. */
    void setupPropertyObject();

    void setPropertyTypeCode (int code) noexcept { propertyTypeCode = code; }
    int getPropertyTypeCode() const noexcept { return propertyTypeCode; }

    juce::Array<juce::Identifier> getPropertyIds() const;
    juce::var getProperty (const juce::Identifier& id) const;
    void setProperty (const juce::Identifier& id, const juce::var& newValue);

    void setWriter (WriterBase* w) { writer = w; }
    WriterBase* getWriter() const { return writer.get(); }

    void setSampleRate (double sr) noexcept { sampleRate.store (sr); }
    double getSampleRate() const noexcept { return sampleRate.load(); }

    void setActive (bool shouldBeActive) noexcept { active.store (shouldBeActive); }
    bool isActive() const noexcept { return active.load(); }

    /** Periodic mode: the ring holds one period of this many samples (-1 leaves it). */
    void setSamplesPerPeriod (double samples);
    double getSamplesPerPeriod() const noexcept { return samplesPerPeriod; }

    int getDisplayLength() const;
    /** The ring's size; readable from any thread while another one resizes. */
    int getNumChannels() const noexcept { return ringChannels.load(); }
    int getLength() const noexcept { return ringLength.load(); }

    //==========================================================================
    // Reading (interface side)

    /** The unwrapped copy displays read; hold getReadLock() while reading it. */
    const juce::AudioBuffer<float>& getReadBuffer() const noexcept { return readBuffer; }
    juce::CriticalSection& getReadLock() const noexcept { return readLock; }

    /** The read buffer's channels as variant buffers (no copy), for scripts. */
    juce::Array<juce::var> getReadBufferVars() const;

    /** Copies the ring into target (oldest first for rings of 4096 and more),
        scrubbing NaN, infinite and denormal values; returns the number of samples
        written since the previous read. */
    int read (juce::AudioBuffer<float>& target);

    /** Gives target the ring's size, backed by fresh variant buffers. */
    void prepareReadBuffer (juce::AudioBuffer<float>& target);

    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var newValue) override;

    static constexpr int maxReadChannels = 16;
    static constexpr int unwrapThreshold = 4096;
    static constexpr int singleValueMessageInterval = 1024;
    static constexpr int maxReadAttempts = 16;

private:
    bool tryLockWriter() noexcept;
    void unlockWriter() noexcept { writerBusy.store (false, std::memory_order_release); }
    void beginRingWrite() noexcept;
    void endRingWrite() noexcept;
    void applyPendingClear() noexcept;
    void resetRing() noexcept;
    int copyRing (juce::AudioBuffer<float>& target, int64_t& writtenAtCopy) const noexcept;
    int getNumAvailable() const noexcept;

    void writeNormal (const float* const* data, int numChannels, int numSamples) noexcept;
    void writePeriodic (const float* const* data, int numChannels, int numSamples) noexcept;

    int propertyTypeCode = 0;
    PropertyObject::Ptr propertyObject;

    std::atomic<double> sampleRate { -1.0 };
    std::atomic<bool> active { true };

    juce::AudioBuffer<float> readBuffer;
    float* readChannelPointers[maxReadChannels] = {};
    juce::Array<juce::var> readBufferVars;

    std::atomic<bool> writerBusy { false };
    std::atomic<uint32_t> ringSequence { 0 };      // odd while a writer changes the ring
    std::atomic<bool> clearPending { false };
    std::atomic<int64_t> samplesWritten { 0 };     // since the ring was sized or cleared
    std::atomic<int64_t> samplesReadUpTo { 0 };    // samplesWritten as of the last read
    std::atomic<int> writeIndex { 0 };

    double samplesPerPeriod = -1.0;
    double periodReadPosition = 0.0;
    double periodWritePosition = 0.0;

    juce::AudioBuffer<float> internalBuffer;

    // The reading thread's copy: a read copies the ring here and hands it to its target only
    // when no write overlapped it, so a read whose every attempt overlapped leaves the target
    // as it was instead of torn between two writes.
    juce::AudioBuffer<float> readScratch;
    std::atomic<int> ringChannels { 0 }, ringLength { 0 }; // mirror internalBuffer's size
    int updateCounter = 0;

    juce::WeakReference<WriterBase> writer;
    mutable juce::CriticalSection readLock;
    bool isRedirecting = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SimpleRingBuffer)
};

/** The property object of modulation plotters (type code 1000): one channel of a
    power-of-two length between 4096 and 131072 (65536 to start with), with an
    optional transform applied to channel 0 of each fresh read buffer. */
struct ModPlotterPropertyObject : public SimpleRingBuffer::PropertyObject
{
    using TransformFunction = std::function<void (float* samples, int numSamples)>;

    explicit ModPlotterPropertyObject (SimpleRingBuffer::WriterBase* w = nullptr);

    int getTypeCode() const override { return typeCode; }
    ComplexDataUIBase::EditorBase* createEditor() override;
    bool checkIntProperty (const juce::Identifier& id, int& value) override;
    bool queryDisplayFlag() const override { return true; }
    void transformReadBuffer (juce::AudioBuffer<float>& b) override;

    TransformFunction transformFunction;

    static constexpr int typeCode = 1000;
};

} // namespace quor
