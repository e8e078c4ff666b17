#include "OfflineRenderer.h"

#include "tools/audio/AudioFileLoading.h"
#include "tools/audio/SignalGenerator.h"
#include "tools/audio/WavEncoding.h"
#include "tools/platform/RegularFile.h"

namespace quor::host
{

namespace
{
juce::AudioBuffer<float> generate (const RenderSettings& s)
{
    // The length was checked with the options (readRenderSettings).
    int numSamples = 1;
    [[maybe_unused]] const auto counted = SignalGenerator::countSamples (s.seconds, s.sampleRate, numSamples);
    jassert (counted.wasOk());
    const auto gain = (float) juce::Decibels::decibelsToGain (s.generatorGainDb);

    if (s.generator == "impulse")
        return SignalGenerator::impulse (s.numChannels, numSamples, 0, gain);

    if (s.generator == "noise")
        return SignalGenerator::noise (s.numChannels, numSamples, gain, 1);

    return SignalGenerator::sine (s.numChannels, numSamples, s.sampleRate, s.sineFrequency, gain);
}
} // namespace

juce::AudioBuffer<float> OfflineRenderer::readInput (const RenderSettings& s, double& sampleRateOut)
{
    if (s.inputFile == juce::File())
    {
        sampleRateOut = s.sampleRate;
        return generate (s);
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // A regular file only: a FIFO would block the open, a device never ends.
    RegularFile::Refusal refusal = RegularFile::Refusal::none;
    auto stream = RegularFile::open (s.inputFile, refusal);

    if (stream == nullptr)
        throw HostError ("cannot read the audio file " + s.inputFile.getFullPathName().toStdString() + ": "
                         + RegularFile::describe (refusal, 0).toStdString());

    // Through the engine's checks for outside audio files: a WAV whose chunk list runs past
    // its end would hang JUCE's reader, and a 60-byte file claiming 4 GB of samples would be
    // read into that much memory.
    juce::String problem;
    auto reader = quor::audio_file_loading::createCheckedReader (formats, std::move (stream), problem);

    if (reader == nullptr)
        throw HostError ("cannot read the audio file " + s.inputFile.getFullPathName().toStdString() + ": " + problem.toStdString()
                         + " (WAV, AIFF, FLAC and Ogg Vorbis files are read)");

    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max())
        throw HostError ("the audio file " + s.inputFile.getFullPathName().toStdString() + " is empty or too long");

    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    sampleRateOut = reader->sampleRate;
    return b;
}

void OfflineRenderer::prepare (const RenderSettings& s)
{
    auto& p = plugin.getInstance();
    const auto set = s.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    // Bus layouts are negotiated before the plug-in is prepared, as hosts do.
    if (! p.setBusesLayout (layout))
        throw HostError ("the plug-in refuses " + juce::String (s.numChannels).toStdString() + " channel(s)");

    p.setRateAndBufferSizeDetails (s.sampleRate, s.blockSize);
    p.setNonRealtime (true);
    p.prepareToPlay (s.sampleRate, s.blockSize);
}

juce::AudioBuffer<float> OfflineRenderer::render (const RenderSettings& s)
{
    double fileRate = s.sampleRate;
    auto input = readInput (s, fileRate);
    auto& p = plugin.getInstance();

    const auto numChannels = input.getNumChannels();
    const auto latency = s.compensateLatency ? p.getLatencySamples() : 0;
    const auto totalIn = input.getNumSamples() + latency;
    const auto bufferChannels = juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels(), numChannels);

    juce::AudioBuffer<float> block (bufferChannels, s.blockSize);
    juce::AudioBuffer<float> output (numChannels, input.getNumSamples());
    output.clear();
    juce::MidiBuffer midi;

    for (int pos = 0; pos < totalIn; pos += s.blockSize)
    {
        const auto n = juce::jmin (s.blockSize, totalIn - pos);
        block.setSize (bufferChannels, n, false, false, true);
        block.clear();

        for (int c = 0; c < numChannels; ++c)
        {
            const auto available = juce::jlimit (0, n, input.getNumSamples() - pos);
            if (available > 0)
                block.copyFrom (c, 0, input, c, pos, available);
        }

        midi.clear();
        p.processBlock (block, midi);

        // Drop the first `latency` samples so the output lines up with the input.
        for (int i = 0; i < n; ++i)
        {
            const auto outPos = pos + i - latency;
            if (juce::isPositiveAndBelow (outPos, output.getNumSamples()))
                for (int c = 0; c < numChannels; ++c)
                    output.setSample (c, outPos, block.getSample (c, i));
        }
    }

    return output;
}

void OfflineRenderer::writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample)
{
    juce::MemoryBlock bytes;

    // JUCE's WAV writer refuses a bit depth it has no form for; into memory nothing else fails.
    if (! wav_encoding::encode (buffer, sampleRate, bitsPerSample, bytes))
        throw HostError ("cannot encode a WAV file with " + std::to_string (bitsPerSample) + " bits");

    writeFileAtomically (file, [&] (juce::OutputStream& out) { return out.write (bytes.getData(), bytes.getSize()); });
}

} // namespace quor::host
