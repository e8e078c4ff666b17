/*
 * Keeps a list of filter bands that can grow and shrink while audio runs, and maps a flat
 * attribute index onto band and parameter. Edits to the list take the audio lock first and the
 * write side of bandLock second, then notify listeners once both are released. Rendering,
 * attribute access and lookups take only the read side. Saving writes the band count and the flat
 * attributes, and loading builds a fresh list before filling in its values.
 */
#include "modules/effects/CurveEq.h"
#include "tools/text/ParserTextCheck.h"

#include "core/main_controller/MainController.h"
#include "modules/effects/EffectMath.h"

namespace quor
{

CurveEq::CurveEq (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id),
      ProcessorWithStaticExternalData (mc, 0, 0)
{
    if (auto* fft = getFFTBuffer())
    {
        fft->setPropertyTypeCode (fftWriterType);
        fft->setupPropertyObject();
        fft->setRingBufferSize (2, analyserLength);
        // Starts switched off, so applyEffect writes nothing to the ring until
        // enableSpectrumAnalyser turns it on.
        fft->setActive (false);
    }

    // These names describe one band, not the whole list. The sixth matches BandOffset, which
    // equals bandStride, so index % bandStride never yields it.
    for (const char* name : { "Gain", "Freq", "Q", "Enabled", "Type", "BandOffset" })
        parameterNames.add (name);

    attachModulationChains();
    updateParameterSlots (0);
}

CurveEq::~CurveEq()
{
    const ReadWriteSpinLock::ScopedWriteLock sl (bandLock);
    bands.clear();
}

// Builds a band that is not yet in the list, so no lock on the list is needed. Without a valid
// sample rate the filter is left without one, and prepareToPlay supplies it later.
std::unique_ptr<CurveEq::Band> CurveEq::makeBand() const
{
    auto band = std::make_unique<Band>();
    band->filter.setNumChannels (2);
    band->filter.setSmoothingTime (bandSmoothingTime);

    if (getSampleRate() > 0.0)
        band->filter.setSampleRate (getSampleRate());

    band->filter.reset();
    return band;
}

int CurveEq::getNumFilterBands() const
{
    const ReadWriteSpinLock::ScopedReadLock sl (bandLock);
    return (int) bands.size();
}

// The lock covers the lookup only. The returned pointer is valid until that band is removed or a
// restore replaces the list.
CurveEq::Band* CurveEq::getFilterBand (int index)
{
    const ReadWriteSpinLock::ScopedReadLock sl (bandLock);
    return juce::isPositiveAndBelow (index, (int) bands.size()) ? bands[(size_t) index].get() : nullptr;
}

// Keeps the value as given for getAttribute and hands the filter its converted form: gain as a
// linear factor, type truncated to an integer. Enabled never reaches the filter; applyEffect
// checks the flag instead. The parameter indexes values directly, so it must lie between 0 and 4.
void CurveEq::applyBandParameter (Band& band, int parameter, float value)
{
    band.values[parameter] = value;

    switch (parameter)
    {
        case Gain:    band.filter.setGain (effect_math::decibelsToGain (value)); break;
        case Freq:    band.filter.setFrequency (value); break;
        case Q:       band.filter.setQ (value); break;
        case Enabled: band.enabled = value >= 0.5f; break;
        case Type:    band.filter.setType ((int) value); break;
        default: break;
    }
}

void CurveEq::setAttributeDirect (int index, float value)
{
    if (index == -1)
        return;

    if (std::isfinite (value))
    {
        const ReadWriteSpinLock::ScopedReadLock sl (bandLock);
        // Index 13 gives band 2, parameter 3 (Enabled). Division truncates toward zero, so -3
        // would also give band 0, which is why the sign of the index is tested separately.
        const int b = index / bandStride;

        if (index >= 0 && b < (int) bands.size())
            applyBandParameter (*bands[(size_t) b], index % bandStride, value);
    }

    // Sent even when the value was ignored or the index lies beyond the bands; only -1 leaves
    // without a message.
    sendOtherChangeMessage (4, dispatch::DispatchType::async);
}

float CurveEq::getAttribute (int index) const
{
    const ReadWriteSpinLock::ScopedReadLock sl (bandLock);
    const int b = index / bandStride;

    if (index < 0 || b >= (int) bands.size())
        return 0.0f;

    const auto& band = *bands[(size_t) b];
    const int p = index % bandStride;

    switch (p)
    {
        // The round trip through a linear factor makes every gain low enough to become 0 read back
        // as the same silent level, whatever was stored.
        case Gain:    return effect_math::gainToDecibels (effect_math::decibelsToGain (band.values[Gain]));
        case Enabled: return band.enabled ? 1.0f : 0.0f;
        case Type:    return (float) (int) band.values[Type];
        default:      return band.values[p];
    }
}

void CurveEq::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const juce::ScopedLock al (getMainController()->getAudioLockSection());
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    // An unchanged rate leaves the filters alone. Bands added since then already got the current
    // rate in makeBand.
    if (sampleRate == lastSampleRate)
        return;

    lastSampleRate = sampleRate;
    const ReadWriteSpinLock::ScopedReadLock sl (bandLock);

    for (auto& band : bands)
        band->filter.setSampleRate (sampleRate);
}

void CurveEq::applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // A block of 150 samples runs as chunks of 64, 64 and 22. The read lock is taken per chunk and
    // released in between, so a waiting writer need not sit out the whole block.
    for (int start = startSample; start < startSample + numSamples; start += chunkSize)
    {
        FilterRenderData r (buffer);
        r.startSample = start;
        r.numSamples = juce::jmin (chunkSize, startSample + numSamples - start);

        const ReadWriteSpinLock::ScopedReadLock sl (bandLock);

        for (auto& band : bands)
            if (band->enabled)
                band->filter.render (r);
    }

    auto* fft = getFFTBuffer();

    if (fft != nullptr && fft->isActive() && numSamples > 0)
    {
        // With one channel the second pointer repeats the first, and the count passed to write is
        // 1.
        const float* channels[2] = { buffer.getReadPointer (0, startSample),
                                     buffer.getReadPointer (juce::jmin (1, buffer.getNumChannels() - 1), startSample) };
        fft->write (channels, juce::jmin (2, buffer.getNumChannels()), numSamples);
    }
}

// Call this only after the write lock is released, because getNumParameters takes the read side of
// the same lock.
void CurveEq::bandsChanged()
{
    sendOtherChangeMessage (4, dispatch::DispatchType::async);
    updateParameterSlots (getNumParameters());
}

void CurveEq::addFilterBand (double frequency, double gain)
{
    int newIndex = 0;

    {
        // Audio lock before band lock, the same order as in the other methods that hold both;
        // reversing it in one place could deadlock.
        const juce::ScopedLock al (getMainController()->getAudioLockSection());
        auto band = makeBand();
        band->filter.setType (StaticBiquadSubType::Peak);
        band->values[Type] = (float) StaticBiquadSubType::Peak;
        // The linear gain becomes dB because applyBandParameter expects dB: a gain of 2 is stored
        // as about 6.02. Type is set by hand above, on the filter and in values, so that
        // getAttribute agrees with the filter.
        applyBandParameter (*band, Gain, effect_math::gainToDecibels ((float) gain));
        applyBandParameter (*band, Freq, (float) frequency);

        // The band is complete by now, so readers never see a half-configured one and are shut out
        // only for the insertion.
        const ReadWriteSpinLock::ScopedWriteLock sl (bandLock);
        bands.push_back (std::move (band));
        newIndex = (int) bands.size() - 1;
    }

    eqBroadcaster.sendMessage (juce::sendNotificationSync, "BandAdded", newIndex);
    bandsChanged();
}

void CurveEq::removeFilterBand (int index)
{
    // Declared outside the locked scope so that the band is destroyed after both locks are
    // released.
    std::unique_ptr<Band> removed;
    int reported = index;

    {
        const juce::ScopedLock al (getMainController()->getAudioLockSection());
        const ReadWriteSpinLock::ScopedWriteLock sl (bandLock);

        if (juce::isPositiveAndBelow (index, (int) bands.size()))
        {
            removed = std::move (bands[(size_t) index]);
            bands.erase (bands.begin() + index);
        }

        if (index == -1)
            reported = (int) bands.size() - 1;
    }

    eqBroadcaster.sendMessage (juce::sendNotificationSync, "BandRemoved", reported);
    bandsChanged();
}

void CurveEq::enableSpectrumAnalyser (bool shouldBeEnabled)
{
    if (auto* fft = getFFTBuffer())
        fft->setActive (shouldBeEnabled);

    eqBroadcaster.sendMessage (juce::sendNotificationSync, "FFTEnabled", shouldBeEnabled);
}

juce::ValueTree CurveEq::saveToValueTree() const
{
    auto v = MasterEffectProcessor::saveToValueTree();
    const int numBands = getNumFilterBands();
    v.setProperty ("NumFilters", numBands, nullptr);

    // The numbering runs on across bands: Band0 to Band4 belong to the first, Band5 to Band9 to
    // the second.
    for (int i = 0; i < bandStride * numBands; ++i)
        v.setProperty ("Band" + juce::String (i), (double) getAttribute (i), nullptr);

    auto* fft = const_cast<CurveEq*> (this)->getFFTBuffer();
    v.setProperty ("FFTEnabled", fft != nullptr && fft->isActive(), nullptr);
    return v;
}

void CurveEq::loadFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::loadFromValueTree (v);

    const double stored = parser_text::toDouble (v.getProperty ("NumFilters", 0.0));
    // Limiting happens before the cast, so the cast stays in range: 200 becomes 128, -2 becomes 0,
    // 3.7 becomes 3 and a non-finite count gives 0.
    const int numBands = std::isfinite (stored) ? (int) juce::jlimit (0.0, (double) maxBands, stored) : 0;

    if (! std::isfinite (stored) || stored < 0.0 || stored > (double) maxBands)
        getMainController()->getConsoleHandler().writeToConsole (getId() + ": NumFilters " + v.getProperty ("NumFilters").toString()
                                                                     + " is out of range; " + juce::String (numBands) + " bands restored", 1);

    {
        const juce::ScopedLock al (getMainController()->getAudioLockSection());
        std::vector<std::unique_ptr<Band>> newBands;

        for (int i = 0; i < numBands; ++i)
            newBands.push_back (makeBand());

        {
            const ReadWriteSpinLock::ScopedWriteLock sl (bandLock);
            // After the swap newBands holds the old bands, which are destroyed once the write lock
            // is released but still under the audio lock.
            std::swap (bands, newBands);
        }
    }

    // Runs after the swap because setAttributeDirect works on the live list. A missing property
    // counts as 0, so a band without a stored Enabled value comes back switched off.
    for (int i = 0; i < bandStride * numBands; ++i)
        setAttributeDirect (i, (float) parser_text::toDouble (v.getProperty ("Band" + juce::String (i), 0.0)));

    enableSpectrumAnalyser ((bool) v.getProperty ("FFTEnabled", false));
    bandsChanged();
}

} // namespace quor
