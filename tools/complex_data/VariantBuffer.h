#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quor
{

/** The float buffer that scripts see as a "Buffer" value.

    A reference-counted, single-channel array of float samples that either owns its
    samples or refers to samples owned elsewhere (another buffer, slider pack data,
    a ring buffer's read buffer, an audio file). A buffer that refers to another
    VariantBuffer keeps it alive; memory handed in as a raw pointer is kept alive
    by its owner.

    As a `juce::DynamicObject` it carries the script methods "normalise",
    "getMagnitude", "getRMSLevel", "getPeakRange", "indexOfPeak", "trim",
    "detectPitch", "toBase64", "fromBase64" and "toCharString" as properties; a `juce::var`
    holding one is a buffer value (`isBuffer`, `fromVar`).

    Failures are thrown as `juce::String` messages for the script engine to report (the
    methods' fixed texts go to the quiet error handler first, see setQuietErrorHandler).

    Thread contract: no lock of its own. A buffer that refers to complex data is
    guarded by that object's data lock where its owner takes it; script methods run
    on the script thread.
*/
class VariantBuffer : public juce::DynamicObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VariantBuffer>;

    /** Owns size samples of 0 (none for size <= 0). */
    explicit VariantBuffer (int size = 0);

    /** Refers to size samples at data; empty for null data. */
    VariantBuffer (float* data, int size);

    ~VariantBuffer() override;

    /** Drops owned samples and refers to size samples at data (empty for null). */
    void referToData (float* data, int size);

    /** Refers to numSamples samples of other from offset on (-1: to its end) and
        keeps other alive. The range is kept inside other. */
    void referTo (VariantBuffer* other, int offset = 0, int numSamples = -1);

    /** Bounds-checked sample access; an invalid index throws. */
    juce::var getSample (int index) const;
    void setSample (int index, float value);
    float& operator[] (int index);

    /** "Buffer (size: N)" and, when not empty, ", Max: " and ", RMS: " with 3 decimals. */
    juce::String toString() const;

    // Whole-buffer arithmetic; scalars are scrubbed of NaN, infinities and denormals.
    VariantBuffer& operator*= (float value);
    VariantBuffer& operator+= (float value);
    VariantBuffer& operator-= (float value);
    void fill (float value);
    VariantBuffer& operator*= (const VariantBuffer& other);
    VariantBuffer& operator+= (const VariantBuffer& other);
    VariantBuffer& operator-= (const VariantBuffer& other);
    void copyFrom (const VariantBuffer& source);
    void copyInto (VariantBuffer& destination) const;

    /** "Buffer" followed by the samples' little-endian bytes in JUCE's memory-block
        Base64 form. */
    juce::String toBase64() const;

    /** Restores the form written by toBase64; false when the prefix is missing or
        the text does not decode. More than 44100 samples throw "Too big". */
    bool fromBase64 (const juce::String& text);

    float* getWritePointer() noexcept { return size > 0 ? buffer.getWritePointer (0) : nullptr; }
    const float* getReadPointer() const noexcept { return size > 0 ? buffer.getReadPointer (0) : nullptr; }
    bool isReferring() const noexcept { return referencedBuffer != nullptr; }

    static bool isBuffer (const juce::var& v) { return fromVar (v) != nullptr; }
    static VariantBuffer* fromVar (const juce::var& v) { return dynamic_cast<VariantBuffer*> (v.getDynamicObject()); }

    juce::AudioBuffer<float> buffer;
    int size = 0;
    Ptr referencedBuffer;

    static constexpr int maxBase64Bytes = 176403;

    /** The estimator behind "detectPitch" (buffer, start, count, sample rate → Hz, 0 when
        none is found). The pitch tracker belongs to the DSP library above this area, so the
        script processors hand it in when they register "Buffer"; until then "detectPitch"
        throws "pitch detection is not set up". Set once at start-up, read by any script
        thread (atomic). */
    using PitchDetector = double (*) (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double sampleRate);
    static void setPitchDetector (PitchDetector detector) noexcept;
    static PitchDetector getPitchDetector() noexcept;

    /** Where the script methods' errors with a fixed text ("detectPitch" without a sample
        rate, "referTo" past the buffer stack, ...) go before they are thrown: the script
        engine above this area registers its quiet way of an error, which keeps the text
        without throwing or allocating and answers true on a run that stops quietly (an
        audio-thread callback); the method then returns a void value. Without a handler, or
        when it answers false, the text is thrown. Set once at start-up (atomic). */
    using QuietErrorHandler = bool (*) (const char* text) noexcept;
    static void setQuietErrorHandler (QuietErrorHandler handler) noexcept;
    static QuietErrorHandler getQuietErrorHandler() noexcept;

    /** The script factory registered under "Buffer": "create" (size) and "referTo"
        (buffer [, offset [, numSamples]]). "referTo" hands out one of 64
        preallocated buffers, so scripts make referring buffers without allocating. */
    class Factory : public juce::DynamicObject
    {
    public:
        Factory();

        /** The first stack buffer nothing but the stack holds, or null. */
        VariantBuffer* getFreeStackBuffer() const;

        static constexpr int stackSize = 64;

    private:
        juce::ReferenceCountedArray<VariantBuffer> stack;
    };

private:
    void addMethods();
    void allocateOwned (int numSamples);
    void checkIndex (int index, const char* what) const;

    bool ownsSamples = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VariantBuffer)
    JUCE_DECLARE_NON_COPYABLE (VariantBuffer)
};

} // namespace quor
