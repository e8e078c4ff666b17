#pragma once

#include "dsp_library/convolution/RealFft.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/complex_data/Spectrum2D.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <array>
#include <memory>
#include <vector>

namespace quor::ScriptingObjects
{

/** "FFT" (Engine.createFFT): short-time analysis and resynthesis of script buffers.

    prepare (size, channels) sets the frame length (a power of two up to maxSize) and the
    channel count (1 to 16). process cuts a buffer (or an array of buffers, one per channel)
    into frames that start every (1 - overlap) x size samples, multiplies every frame by the
    window (the same window on every frame), transforms it and hands the magnitude spectrum
    (2 / size scaled, or in dB floored at -100) and the phase spectrum (radians) to the
    script functions, each with the frame's offset. The spectra hold `size` values: the
    bins 0 ... size / 2 and their mirror, as a complex transform of real input gives them.

    With the inverse transform on, the spectra (as the functions left them) are turned back
    into frames (magnitude x size / 4) and added up at their offsets into one output buffer
    per channel, which process returns. Without any function the frames still run then: the
    output is the resynthesised input (the functions are optional for resynthesis).

    Optionally it keeps spectrograms (Spectrum2D) of the last input and output, which
    dumpSpectrum writes as PNG: into a sibling of the target, moved over the target only
    once the whole image was written.

    Threads: any script thread may call it; the functions run synchronously inside process.
    The lock guards the transform, the channel records and the two functions: process holds
    its read side, prepare takes the write side to swap them, the function setters hold the
    write side for their whole body (a nested prepare re-enters). A function must not call
    prepare or a setter of the object that is calling it. process allocates nothing after
    prepare when it returns one channel whose last output nobody holds any more, without
    spectrograms (the output buffer is then reused); otherwise it makes new buffers.
*/
class ScriptFFT : public ConstScriptingObject,
                  public Spectrum2D::Holder
{
public:
    static constexpr int maxSize = 1 << 16;
    static constexpr int maxChannels = 16;

    explicit ScriptFFT (ProcessorWithScriptingContent* owner);
    ~ScriptFFT() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("FFT"); return id; }

    /** A window type outside 0 ... 6 is a script error; the old window stays. */
    void setWindowType (int windowType);
    void prepare (int powerOfTwoSize, int maxNumChannels);
    void setOverlap (double percentageOfOverlap);
    juce::var process (juce::var dataToProcess);
    void setMagnitudeFunction (juce::var newMagnitudeFunction, bool convertToDecibels);
    void setPhaseFunction (juce::var newPhaseFunction);
    void setEnableSpectrum2D (bool shouldBeEnabled) { spectrumEnabled = shouldBeEnabled; }
    void setEnableInverseFFT (bool shouldApplyReverseTransformToInput);
    void setSpectrum2DParameters (juce::var jsonData);
    juce::var getSpectrum2DParameters() const;
    bool dumpSpectrum (juce::var file, bool output);

    Spectrum2D::Parameters::Ptr getParameters() const override { return spectrumParameters; }

    double getOverlap() const noexcept { return overlap; }
    int getPreparedSize() const noexcept { return preparedSize; }
    int getNumChannelRecords() const noexcept { return (int) records.size(); }
    const juce::Image& getSpectrumImage (bool output) const noexcept { return output ? outputSpectrum : inputSpectrum; }

private:
    /** One prepared channel: the frame, its spectrum (split form), the inverse frame and the
        script-visible magnitude and phase buffers (null when nothing needs them). */
    struct ChannelRecord
    {
        std::vector<float> frame, spectrum, inverse;
        VariantBuffer::Ptr magnitude, phase;
    };

    using RecordList = std::vector<std::unique_ptr<ChannelRecord>>;

    /** The channels of a process call: a buffer, or an array of buffers (a nested array's
        buffers count as channels from its place; a value without samples is a channel
        without a buffer). At most maxChannels are kept (no record exists for more), but all
        are counted. */
    struct ChannelList
    {
        void add (VariantBuffer* b) noexcept
        {
            if (numChannels < maxChannels)
                buffers[(size_t) numChannels] = b;

            ++numChannels;
        }

        VariantBuffer* operator[] (int i) const noexcept { return juce::isPositiveAndBelow (i, juce::jmin (numChannels, maxChannels)) ? buffers[(size_t) i] : nullptr; }

        std::array<VariantBuffer*, maxChannels> buffers {};
        int numChannels = 0;
        int numSamples = 0;
    };

    ChannelList collectChannels (const juce::var& data);
    void refreshSpectrum (juce::Image& target, const ChannelList& channels);
    void rePrepareWhenPrepared();
    bool needsMagnitudes() const;
    bool needsPhases() const;

    /** The output buffers of this call (reused when nobody else holds them). */
    juce::var makeOutput (int numChannels, int numSamples);

    void forwardStep (ChannelRecord& r, bool isFirstBlock);
    void inverseStep (ChannelRecord& r);
    void callFunction (WeakCallbackHolder& f, bool magnitudes, int numChannels, int offset);

    juce::AudioSampleBuffer windowBuffer; // one channel, the window over size samples
    bool decibels = false;
    double sampleRate = 0.0;
    int requestedSize = 0, requestedChannels = 0;
    bool inverseEnabled = false;
    bool spectrumEnabled = false;
    juce::AudioSampleBuffer spectrumInput;
    juce::Image inputSpectrum, outputSpectrum;
    Spectrum2D::Parameters::Ptr spectrumParameters { new Spectrum2D::Parameters() };

    mutable ReadWriteSpinLock lock;
    RecordList records;
    juce::Array<juce::var> outputBuffers;
    std::unique_ptr<fftconvolver::RealFft> fft;
    WeakCallbackHolder magnitudeFunction, phaseFunction;
    int windowType = 0;
    double overlap = 0.0;
    int preparedSize = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptFFT)
};

} // namespace quor::ScriptingObjects
