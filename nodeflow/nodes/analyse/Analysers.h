#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/data/DisplayBufferBase.h"
#include "tools/events/QuorEvent.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

/** The analyser nodes ("fft", "oscilloscope", "goniometer") and the property objects of
    their display buffers. A node only copies its audio into the ring buffer; the property
    object (the analyser type) fixes the buffer's shape, holds the display settings,
    transforms what a display reads and builds the display's path, so audio thread and
    interface share only the ring buffer.

    Threads: the property objects' transformReadBuffer and createPath run on the message
    thread inside the ring buffer's read section; setProperty on the thread that edits the
    node. Their scratch buffers are used on that thread only.
*/
namespace nodeflow::analyse
{

namespace Helpers
{

/** The display components of the analyser types (the spectrum, waveform and goniometer
    displays), which the interface area makes: it enters one creator per type code at
    start-up, as this area cannot include it. Until then (and for other codes) a property
    object makes the ring buffer's default display.

    Threads: creators are entered once on the message thread before displays are made; read
    on the message thread (atomics, so a late entry is never read half-written). */
struct DisplayComponents
{
    using Creator = quor::ComplexDataUIBase::EditorBase* (*)();

    /** Enters the creator of the type code (3001 .. 3003; other codes are ignored). */
    static void setCreator (int typeCode, Creator creator);

    /** A new display of the type code from its creator; null when none is entered. */
    static quor::ComplexDataUIBase::EditorBase* create (int typeCode);
};

/** The spectrum analyser's property object (class index 3001).

    "BufferLength" is the FFT size, a power of two from 1024 to 32768 (other requests
    round to the nearest one); the ring holds round((1 + Overlap) x size) samples of one
    channel. A display read turns the ring into the smoothed magnitude spectrum (entry k =
    bin k, scaled by 1 / size) in the first size samples of the read buffer, averaging the
    frames that fit at the Overlap's hop: p = (1 - d) m + d p, or with "UsePeakDecay" the
    peak that falls by d per read. The path maps 20 Hz .. 20 kHz logarithmically onto the
    width and the levels (in dB over "DecibelRange" when "UseDecibelScale"), raised to
    "YGamma", onto the height. */
class FFT : public quor::SimpleRingBuffer::PropertyObject
{
public:
    static constexpr int PropertyIndex = 3001;
    static constexpr int minSize = 1024, maxSize = 32768, defaultSize = 8192;

    explicit FFT (quor::SimpleRingBuffer::WriterBase* writer = nullptr);

    int getTypeCode() const override { return PropertyIndex; }
    quor::ComplexDataUIBase::EditorBase* createEditor() override;
    bool checkIntProperty (const juce::Identifier& id, int& value) override;
    void attachToBuffer (quor::SimpleRingBuffer* b) override;
    juce::var getProperty (const juce::Identifier& id) const override;
    void setProperty (const juce::Identifier& id, const juce::var& newValue) override;
    void transformReadBuffer (juce::AudioBuffer<float>& b) override;
    juce::Path createPath (juce::Range<int>, juce::Range<float>, juce::Rectangle<float> bounds, double) const override;

    /** The window names "WindowType" accepts, by index. */
    static juce::StringArray getWindowNames();

    /** Fills n samples with window `type` of the list, normalised (Rectangle: ones). */
    static void fillWindow (int type, float* samples, int n);

    /** The ring length for an FFT size at an overlap. */
    static int getRingLength (int fftSize, double overlap) noexcept;

    /** The FFT size for a requested ring length (the rounding "BufferLength" applies). */
    static int getFFTSizeForRingLength (int ringLength, double overlap) noexcept;

    int getFFTSize() const noexcept { return fftSize; }
    double getOverlap() const noexcept { return overlap; }

private:
    void resizeRing();
    void sendRedrawRequest();
    void computeWindow();

    int windowType = 4;
    bool useLogarithmicFreqAxis = true;
    bool useDecibelScale = true;
    float dbRange[2] = { -100.0f, 0.0f };
    float gamma = 1.0f;
    float decay = 0.7f;
    double overlap = 0.0;
    int fftSize = 0;
    bool usePeakDecay = false;

    juce::AudioBuffer<float> windowTable, smoothedSpectrum, scratch;
    std::unique_ptr<juce::dsp::FFT> fft;

    // Reused by createPath (never on the stack: a 32768-point spectrum is 128 kB).
    mutable std::vector<float> pathValues;
    mutable std::vector<juce::Point<float>> pathPoints;
};

/** The oscilloscope's property object (class index 3002): 128 .. 65536 samples of one or
    two channels; the path draws each channel as a waveform in its half of the area (an
    outline of maxima and minima when the buffer is much longer than the width). A note
    the node hears sets the ring's period to one cycle of the note (applied when a
    display next reads). */
class Oscilloscope : public quor::SimpleRingBuffer::PropertyObject
{
public:
    static constexpr int PropertyIndex = 3002;

    explicit Oscilloscope (quor::SimpleRingBuffer::WriterBase* writer = nullptr);

    int getTypeCode() const override { return PropertyIndex; }
    quor::ComplexDataUIBase::EditorBase* createEditor() override;
    bool checkIntProperty (const juce::Identifier& id, int& value) override;
    void attachToBuffer (quor::SimpleRingBuffer* b) override;
    void transformReadBuffer (juce::AudioBuffer<float>& b) override;
    juce::Path createPath (juce::Range<int>, juce::Range<float>, juce::Rectangle<float> bounds, double) const override;

    /** One channel of a buffer as a waveform filling box (the vertical scale at least
        -1 .. 1); numSamples 0 draws nothing. */
    static juce::Path createWaveform (const float* samples, int numSamples, int readBufferLength, juce::Rectangle<float> box);
};

/** The goniometer's property object (class index 3003): 512 .. 32768 samples of two
    channels, drawn as dots by quor::GoniometerBase: L alone on the diagonal from the top
    left to the bottom right, L = R on the vertical centre line. */
class GonioMeter : public quor::SimpleRingBuffer::PropertyObject
{
public:
    static constexpr int PropertyIndex = 3003;

    explicit GonioMeter (quor::SimpleRingBuffer::WriterBase* writer = nullptr);

    int getTypeCode() const override { return PropertyIndex; }
    quor::ComplexDataUIBase::EditorBase* createEditor() override;
    bool checkIntProperty (const juce::Identifier& id, int& value) override;
};

} // namespace Helpers

/** What each analyser node passes to its ring buffer, by property object. */
template <typename T> struct analyser_traits;

template <> struct analyser_traits<Helpers::FFT>
{
    static const char* getId() { return "fft"; }
    static const char* getDescription() { return "A FFT analyser"; }
    static constexpr int numChannelsToWrite = 1;
    static constexpr bool processesEvents = false;
};

template <> struct analyser_traits<Helpers::Oscilloscope>
{
    static const char* getId() { return "oscilloscope"; }
    static const char* getDescription() { return "an oscilloscope with optional MIDI input sync"; }
    static constexpr int numChannelsToWrite = 2;
    static constexpr bool processesEvents = true;
};

template <> struct analyser_traits<Helpers::GonioMeter>
{
    static const char* getId() { return "goniometer"; }
    static const char* getDescription() { return "A goniometer (stereo correlation display)."; }
    static constexpr int numChannelsToWrite = 2;
    static constexpr bool processesEvents = false;
};

/** The part of an analyser node that the oscilloscope's property object reads: the period
    a note asked for (-1 for none), set on the audio thread. */
struct AnalyserDataProvider : public data::display_buffer_base<1>
{
    /** The requested period, once (-1 when none is new). */
    double takeRequestedPeriod() noexcept { return requestedPeriod.exchange (-1.0); }

protected:
    std::atomic<double> requestedPeriod { -1.0 };
};

/** An analyser node over property object T: the audio passes unchanged and its first
    channel (FFT) or two channels are written into the connected ring buffer. Prepare gives
    the ring the network's channel count (T keeps what it allows) and sample rate; reset
    clears it. The oscilloscope takes note-ons: the ring's period becomes one cycle of
    the note.

    Thread contract: process and handleEvent on the audio thread (one lock-free ring
    write per block; a note only stores the period); prepare and the data connection
    while the host keeps the audio thread away.
*/
template <typename T>
struct analyse_base : public AnalyserDataProvider
{
    using Traits = analyser_traits<T>;

    static juce::Identifier getStaticId() { return Traits::getId(); }
    static const char* getDescription() { return Traits::getDescription(); }
    static constexpr bool isProcessingQuorEvent() { return Traits::processesEvents; }

    void prepare (PlaybackSpecs specs) override
    {
        lastSpecs = specs;

        if (rb == nullptr)
            return;

        rb->setRingBufferSize (specs.numChannels, rb->getLength());
        rb->setSampleRate (specs.sampleRate);
    }

    void connectToRingBuffer (quor::SimpleRingBuffer* newBuffer) override
    {
        display_buffer_base::connectToRingBuffer (newBuffer);

        if (rb != nullptr && lastSpecs.sampleRate > 0.0)
            prepare (lastSpecs);
    }

    void reset() noexcept
    {
        if (rb != nullptr)
            rb->clear();
    }

    void process (ProcessBlockData& d) noexcept
    {
        if (rb != nullptr && rb->isActive())
            rb->write (d.data, juce::jmin (d.numChannels, Traits::numChannelsToWrite), d.numSamples);
    }

    void handleEvent (quor::QuorEvent& e) noexcept
    {
        if constexpr (Traits::processesEvents)
        {
            if (! e.isNoteOn() || rb == nullptr)
                return;

            const double f = e.getFrequency();
            const double rate = rb->getSampleRate();

            if (f > 0.0 && rate > 0.0)
                requestedPeriod.store (rate / f);
        }
        else
        {
            juce::ignoreUnused (e);
        }
    }

    quor::SimpleRingBuffer::PropertyObject* createPropertyObject() override { return new T (this); }
    int getPropertyTypeCode() const override { return T::PropertyIndex; }

    PlaybackSpecs lastSpecs;
};

using fft = analyse_base<Helpers::FFT>;
using oscilloscope = analyse_base<Helpers::Oscilloscope>;
using goniometer = analyse_base<Helpers::GonioMeter>;


} // namespace nodeflow::analyse
