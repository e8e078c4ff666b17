#include "scripting/api_objects/ScriptFFT.h"

#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ScriptFile.h"
#include "tools/platform/SiblingFileWriter.h"

#include <cmath>

namespace quor::ScriptingObjects
{

namespace
{
namespace ffttext
{
constexpr const char* notPowerOfTwo = "powerOfTwoSize must be ... a power of two!";
constexpr const char* notPrepared = "You must call prepare before process";
constexpr const char* noFunction = "the process function is not defined";
constexpr const char* channelAmountMismatch = "Channel amount mismatch";
constexpr const char* channelMismatch = "channel mismatch";
constexpr const char* nestedArrays = "Illegal nested arrays";
constexpr const char* channelOverflow = "channel overflow";
} // namespace ffttext

bool isCallable (const juce::var& f)
{
    return dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) != nullptr;
}

/** Half-way cases to the even neighbour, as the hop of a frame needs it. */
int roundHalfToEven (double x)
{
    return (int) std::nearbyint (x);
}
} // namespace

ScriptFFT::ScriptFFT (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 7),
      magnitudeFunction (owner, this, juce::var(), 2),
      phaseFunction (owner, this, juce::var(), 2)
{
    int i = 0;

    for (auto* name : { "Rectangle", "Triangle", "Hamming", "Hann", "BlackmanHarris", "Kaiser", "FlatTop" })
        addConstant (name, i++);

    using F = ScriptFFT;
    api_wrapper::add<&F::setWindowType> (*this, "setWindowType");
    api_wrapper::add<&F::prepare> (*this, "prepare");
    api_wrapper::add<&F::setOverlap> (*this, "setOverlap");
    api_wrapper::add<&F::process> (*this, "process");
    api_wrapper::add<&F::setMagnitudeFunction> (*this, "setMagnitudeFunction");
    api_wrapper::add<&F::setPhaseFunction> (*this, "setPhaseFunction");
    api_wrapper::add<&F::setEnableSpectrum2D> (*this, "setEnableSpectrum2D");
    api_wrapper::add<&F::setEnableInverseFFT> (*this, "setEnableInverseFFT");
    api_wrapper::add<&F::setSpectrum2DParameters> (*this, "setSpectrum2DParameters");
    api_wrapper::add<&F::getSpectrum2DParameters> (*this, "getSpectrum2DParameters");
    api_wrapper::add<&F::dumpSpectrum> (*this, "dumpSpectrum");
}

ScriptFFT::~ScriptFFT()
{
    masterReference.clear();
}

//==============================================================================
bool ScriptFFT::needsMagnitudes() const { return inverseEnabled || magnitudeFunction.canCallNow(); }
bool ScriptFFT::needsPhases() const { return inverseEnabled || phaseFunction.canCallNow(); }

void ScriptFFT::rePrepareWhenPrepared()
{
    if (requestedChannels > 0 && sampleRate > 0.0 && requestedSize > 0)
        prepare (requestedSize, requestedChannels);
}

void ScriptFFT::setWindowType (int newWindowType)
{
    if (! Spectrum2D::isValidWindowType (newWindowType))
        throw juce::String ("unknown window type " + juce::String (newWindowType) + " (use FFT.Rectangle ... FFT.FlatTop)");

    windowType = newWindowType;
    spectrumParameters->setParameter ("WindowType", newWindowType);
    rePrepareWhenPrepared();
}

void ScriptFFT::prepare (int powerOfTwoSize, int maxNumChannels)
{
    const int numChannels = juce::jlimit (1, maxChannels, maxNumChannels);

    if (powerOfTwoSize <= 0 || ! juce::isPowerOfTwo (powerOfTwoSize))
    {
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, ffttext::notPowerOfTwo);
        return;
    }

    // Every channel keeps four frames of the size: beyond 2^16 samples a script could ask
    // for gigabytes.
    if (powerOfTwoSize > maxSize)
    {
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "powerOfTwoSize must be " + juce::String (maxSize) + " or less");
        return;
    }

    // Only an accepted preparation is repeated when a setter needs new buffers.
    sampleRate = 44100.0;
    requestedSize = powerOfTwoSize;
    requestedChannels = numChannels;

    const int size = powerOfTwoSize;
    windowBuffer.setSize (1, size, false, false, true);
    windowBuffer.clear();
    juce::FloatVectorOperations::fill (windowBuffer.getWritePointer (0), 1.0f, size);
    Spectrum2D::applyWindow (windowType, windowBuffer.getWritePointer (0), size, false);

    spectrumParameters->setParameter ("FFTSize", (int) std::log2 (size));
    spectrumParameters->frameSize = size;
    preparedSize = size;

    const int numBins = size / 2 + 1;
    RecordList newRecords;

    for (int c = 0; c < numChannels; ++c)
    {
        auto r = std::make_unique<ChannelRecord>();
        r->frame.assign ((size_t) size, 0.0f);
        r->spectrum.assign ((size_t) (2 * numBins), 0.0f);

        if (inverseEnabled)
            r->inverse.assign ((size_t) size, 0.0f);

        if (needsMagnitudes())
            r->magnitude = new VariantBuffer (size);

        if (needsPhases())
            r->phase = new VariantBuffer (size);

        newRecords.push_back (std::move (r));
    }

    auto newFft = std::make_unique<fftconvolver::RealFft> ((size_t) size);

    {
        const ReadWriteSpinLock::ScopedWriteLock sl (lock);
        std::swap (fft, newFft);
        std::swap (records, newRecords);
    }

    // The old engine and records go here, outside the lock.
}

void ScriptFFT::setOverlap (double percentageOfOverlap)
{
    overlap = std::isfinite (percentageOfOverlap) ? juce::jlimit (0.0, 0.99, percentageOfOverlap) : 0.0;
    spectrumParameters->setParameter ("Oversampling", juce::nextPowerOfTwo ((int) (1.0 / (1.0 - overlap))));
}

void ScriptFFT::setMagnitudeFunction (juce::var newMagnitudeFunction, bool convertToDecibels)
{
    const ReadWriteSpinLock::ScopedWriteLock sl (lock);

    if (! isCallable (newMagnitudeFunction))
        return;

    decibels = convertToDecibels;
    magnitudeFunction = WeakCallbackHolder (getOwner(), this, newMagnitudeFunction, 2);
    magnitudeFunction.holdStrongReference();
    rePrepareWhenPrepared();
}

void ScriptFFT::setPhaseFunction (juce::var newPhaseFunction)
{
    const ReadWriteSpinLock::ScopedWriteLock sl (lock);

    if (! isCallable (newPhaseFunction))
        return;

    phaseFunction = WeakCallbackHolder (getOwner(), this, newPhaseFunction, 2);
    phaseFunction.holdStrongReference();
    rePrepareWhenPrepared();
}

void ScriptFFT::setEnableInverseFFT (bool shouldApplyReverseTransformToInput)
{
    if (shouldApplyReverseTransformToInput == inverseEnabled)
        return;

    inverseEnabled = shouldApplyReverseTransformToInput;
    rePrepareWhenPrepared();
}

void ScriptFFT::setSpectrum2DParameters (juce::var jsonData)
{
    spectrumParameters->loadFromJSON (jsonData);
}

juce::var ScriptFFT::getSpectrum2DParameters() const
{
    juce::var object (new juce::DynamicObject());
    spectrumParameters->saveToJSON (object);
    return object;
}

//==============================================================================
ScriptFFT::ChannelList ScriptFFT::collectChannels (const juce::var& data)
{
    ChannelList list;

    if (auto* b = VariantBuffer::fromVar (data))
    {
        list.add (b);
        list.numSamples = b->size;
        return list;
    }

    auto* elements = data.getArray();

    if (elements == nullptr)
        return list;

    for (int i = 0; i < elements->size(); ++i)
    {
        const auto& e = elements->getReference (i);

        if (auto* b = VariantBuffer::fromVar (e))
        {
            list.add (b);
            continue;
        }

        if (auto* nested = e.getArray())
        {
            if (i > 0)
                reportSoftErrorWithText (ScriptSoftError::Id::scriptText, ffttext::nestedArrays);

            for (const auto& n : *nested)
                list.add (VariantBuffer::fromVar (n));

            continue;
        }

        // Anything else has no samples: it stands as an empty channel.
        list.add (nullptr);
    }

    if (auto* first = list[0])
        list.numSamples = first->size;

    return list;
}

void ScriptFFT::refreshSpectrum (juce::Image& target, const ChannelList& channels)
{
    const int numChannels = juce::jmin (channels.numChannels, maxChannels);

    if (numChannels == 0)
        return;

    spectrumInput.setSize (numChannels, juce::jmax (0, channels.numSamples), false, true, true);
    spectrumInput.clear();

    for (int c = 0; c < numChannels; ++c)
        if (auto* b = channels[c])
            spectrumInput.copyFrom (c, 0, b->getReadPointer(), juce::jmin (b->size, spectrumInput.getNumSamples()));

    Spectrum2D spectrum (this, spectrumInput);
    spectrum.parameters = spectrumParameters;
    const auto values = spectrum.createSpectrumBuffer();

    if (spectrum.wasCut())
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText,
                                 "the spectrogram shows the first " + juce::String (Spectrum2D::maxFrames) + " frames only");

    target = values.getNumSamples() > 0 ? spectrum.createSpectrumImage (values) : juce::Image();
}

juce::var ScriptFFT::makeOutput (int numChannels, int numSamples)
{
    bool reusable = outputBuffers.size() == numChannels;

    for (const auto& v : outputBuffers)
    {
        auto* b = VariantBuffer::fromVar (v);
        reusable = reusable && b != nullptr && b->size == numSamples && b->getReferenceCount() == 1;
    }

    if (reusable)
    {
        for (const auto& v : outputBuffers)
            VariantBuffer::fromVar (v)->fill (0.0f);
    }
    else
    {
        outputBuffers.clearQuick();

        for (int c = 0; c < numChannels; ++c)
            outputBuffers.add (juce::var (new VariantBuffer (numSamples)));
    }

    if (numChannels == 1)
        return outputBuffers.getFirst();

    return juce::var (outputBuffers);
}

void ScriptFFT::forwardStep (ChannelRecord& r, bool isFirstBlock)
{
    const int size = preparedSize;
    const int half = size / 2;
    auto* frame = r.frame.data();
    auto* re = r.spectrum.data();
    auto* im = re + half + 1;

    // The first block leaves its first half unwindowed, so the signal starts at full level
    // instead of fading in.
    const int unwindowed = isFirstBlock ? half : 0;
    juce::FloatVectorOperations::multiply (frame + unwindowed, windowBuffer.getReadPointer (0) + unwindowed, size - unwindowed);
    fft->forward (frame, re);

    // The bins above size / 2 mirror the lower ones (the spectrum of real input).
    if (r.phase != nullptr && needsPhases())
    {
        auto* phase = r.phase->getWritePointer();

        for (int k = 0; k <= half; ++k)
            phase[k] = std::atan2 (im[k], re[k]);

        for (int k = half + 1; k < size; ++k)
            phase[k] = -phase[size - k];
    }

    if (needsMagnitudes())
    {
        if (r.magnitude == nullptr)
        {
            reportSoftErrorWithText (ScriptSoftError::Id::scriptText,
                                     "The magnitude buffer is not prepared. Make sure to call prepare after setMagnitudeFunction");
            return;
        }

        auto* magnitude = r.magnitude->getWritePointer();
        const float scale = 2.0f / (float) size;

        for (int k = 0; k <= half; ++k)
        {
            const auto v = std::sqrt (re[k] * re[k] + im[k] * im[k]) * scale;
            magnitude[k] = decibels ? (v > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (v)) : -100.0f) : v;
        }

        for (int k = half + 1; k < size; ++k)
            magnitude[k] = magnitude[size - k];
    }
}

void ScriptFFT::inverseStep (ChannelRecord& r)
{
    if (r.magnitude == nullptr || r.phase == nullptr)
        return;

    const int size = preparedSize;
    const int half = size / 2;
    auto* magnitude = r.magnitude->getWritePointer();
    const auto* phase = r.phase->getReadPointer();
    auto* re = r.spectrum.data();
    auto* im = re + half + 1;
    const float scale = (float) size / 4.0f;

    // Back to linear values in place: the buffers the functions saw hold them afterwards.
    for (int k = 0; k < size; ++k)
    {
        auto v = magnitude[k];

        if (decibels)
            v = v <= -100.0f ? 0.0f : std::pow (10.0f, v / 20.0f);

        magnitude[k] = v * scale;
    }

    for (int k = 0; k <= half; ++k)
    {
        re[k] = magnitude[k] * std::cos (phase[k]);
        im[k] = magnitude[k] * std::sin (phase[k]);
    }

    fft->inverse (re, r.inverse.data());
}

void ScriptFFT::callFunction (WeakCallbackHolder& f, bool magnitudes, int numChannels, int offset)
{
    if (! f.canCallNow())
        return;

    juce::var args[2];
    args[1] = offset;

    if (numChannels == 0 || numChannels > (int) records.size())
    {
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, ffttext::channelOverflow);
    }
    else if (numChannels == 1)
    {
        args[0] = juce::var (magnitudes ? records[0]->magnitude.get() : records[0]->phase.get());
    }
    else
    {
        juce::Array<juce::var> list;

        for (int c = 0; c < numChannels; ++c)
            list.add (juce::var (magnitudes ? records[(size_t) c]->magnitude.get() : records[(size_t) c]->phase.get()));

        args[0] = list;
    }

    // Its result and errors are the script's business: process goes on.
    f.callSync (args, 2);
}

juce::var ScriptFFT::process (juce::var dataToProcess)
{
    if (records.empty() || fft == nullptr || preparedSize == 0)
    {
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, ffttext::notPrepared);
        return {};
    }

    const auto channels = collectChannels (dataToProcess);

    if (spectrumEnabled)
        refreshSpectrum (inputSpectrum, channels);

    const ReadWriteSpinLock::ScopedReadLock sl (lock);
    const bool hasFunction = magnitudeFunction.canCallNow() || phaseFunction.canCallNow();

    if (! hasFunction && ! inverseEnabled)
    {
        if (! spectrumEnabled)
            reportSoftErrorWithText (ScriptSoftError::Id::scriptText, ffttext::noFunction);

        return {};
    }

    const int size = preparedSize;
    const int hop = juce::jmax (1, roundHalfToEven ((1.0 - overlap) * size)); // never 0: an overlap of 0.99 at size 32
    const int numSamples = channels.numSamples;
    const int numChannels = channels.numChannels;
    const int numRecords = (int) records.size();

    if (numChannels > numRecords)
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, ffttext::channelAmountMismatch);

    const int numUsed = juce::jmin (numChannels, numRecords);
    juce::var result;

    if (inverseEnabled)
        result = makeOutput (juce::jmax (1, numChannels), numSamples);

    for (int offset = 0; offset < numSamples; offset += hop)
    {
        for (int c = 0; c < numUsed; ++c)
        {
            auto& r = *records[(size_t) c];
            std::fill (r.frame.begin(), r.frame.end(), 0.0f);

            if (auto* b = channels[c])
            {
                const int count = juce::jmin (size, b->size - offset);

                if (count > 0)
                    juce::FloatVectorOperations::copy (r.frame.data(), b->getReadPointer() + offset, count);
            }
            else
            {
                reportSoftErrorWithText (ScriptSoftError::Id::scriptText, ffttext::channelMismatch);
            }

            forwardStep (r, offset == 0);
        }

        if (magnitudeFunction.canCallNow())
            callFunction (magnitudeFunction, true, numChannels, offset);

        if (phaseFunction.canCallNow())
            callFunction (phaseFunction, false, numChannels, offset);

        if (! inverseEnabled)
            continue;

        for (int c = 0; c < numUsed; ++c)
        {
            auto& r = *records[(size_t) c];
            inverseStep (r);

            auto* out = VariantBuffer::fromVar (outputBuffers[c]);
            const int count = juce::jmin (out->size - offset, size);

            if (count > 0)
                juce::FloatVectorOperations::add (out->getWritePointer() + offset, r.inverse.data(), count);
        }
    }

    if (spectrumEnabled)
    {
        ChannelList outputChannels;

        if (auto* first = VariantBuffer::fromVar (outputBuffers.getFirst()); inverseEnabled && first != nullptr)
            outputChannels.add (first);
        else if (auto* in = VariantBuffer::fromVar (dataToProcess))
            outputChannels.add (in);

        if (auto* first = outputChannels[0])
        {
            outputChannels.numSamples = first->size;
            refreshSpectrum (outputSpectrum, outputChannels);
        }
    }

    return result;
}

//==============================================================================
bool ScriptFFT::dumpSpectrum (juce::var file, bool output)
{
    auto* f = dynamic_cast<ScriptFile*> (file.getObject());

    if (f == nullptr)
        return false;

    const auto& image = output ? outputSpectrum : inputSpectrum;
    const auto target = f->getFile();

    if (! image.isValid())
        return false;

    // The old file stays until the new one is complete: a failed write loses nothing, and
    // says which file and why in the console (a folder in its place, a read-only folder, a
    // full disk).
    auto result = juce::Result::ok();
    juce::TemporaryFile sibling (target, juce::TemporaryFile::useHiddenFile);

    if (target.isDirectory())
    {
        result = juce::Result::fail (SiblingFileWriter::describeFailure (target, SiblingFileWriter::describeMoveFailure (target, 0)));
    }
    else
    {
        {
            juce::FileOutputStream out (sibling.getFile(), 16384);
            juce::PNGImageFormat png;
            const auto written = out.openedOk() && png.writeImageToStream (image, out);
            auto why = SiblingFileWriter::finishStream (out);

            if (why.isEmpty() && ! written)
                why = SiblingFileWriter::describeStreamFailure (out);

            if (why.isNotEmpty())
                result = juce::Result::fail (SiblingFileWriter::describeFailure (target, why));
        }

        if (result.wasOk())
            result = SiblingFileWriter::putTemporaryInPlace (sibling);
    }

    if (result.failed())
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "FFT.dumpSpectrum: " + result.getErrorMessage());

    return result.wasOk();
}

} // namespace quor::ScriptingObjects
