#include "AudioFixtures.h"

#include "tools/audio/SignalGenerator.h"

#include <cmath>

namespace quor::test
{

namespace fixtures
{
juce::AudioBuffer<float> sine (int numChannels, int numSamples, double sampleRate, double frequency, float amplitude)
{
    return SignalGenerator::sine (numChannels, numSamples, sampleRate, frequency, amplitude);
}

juce::AudioBuffer<float> impulse (int numChannels, int numSamples, int position, float amplitude)
{
    return SignalGenerator::impulse (numChannels, numSamples, position, amplitude);
}

juce::AudioBuffer<float> noise (int numChannels, int numSamples, float amplitude, juce::int64 seed)
{
    return SignalGenerator::noise (numChannels, numSamples, amplitude, seed);
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
        return false;

    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream());
    if (out == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (out.get(), sampleRate,
                                                                              (unsigned int) buffer.getNumChannels(),
                                                                              bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;

    out.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::AudioBuffer<float> readAudioFile (const juce::File& file, double* sampleRateOut)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);

    if (sampleRateOut != nullptr)
        *sampleRateOut = reader->sampleRate;

    return b;
}
} // namespace fixtures

namespace measure
{
float peak (const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getMagnitude (channel, 0, buffer.getNumSamples());
}

float rms (const juce::AudioBuffer<float>& buffer, int channel, int startSample, int numSamples)
{
    if (numSamples < 0)
        numSamples = buffer.getNumSamples() - startSample;

    return buffer.getRMSLevel (channel, startSample, numSamples);
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;

    return true;
}

int peakPosition (const juce::AudioBuffer<float>& buffer, int channel)
{
    int best = 0;
    float bestValue = -1.0f;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto v = std::abs (buffer.getSample (channel, i));
        if (v > bestValue)
        {
            bestValue = v;
            best = i;
        }
    }

    return best;
}
} // namespace measure

} // namespace quor::test
