// Feeds any bytes to the lossless format's readers: the stream reader and the codec buffer
// fill must refuse or read them without reading outside the bytes.

#include "lossless_codec/codec/CodecSampleBuffer.h"
#include "lossless_codec/codec/QuorLosslessAudioFormat.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto* stream = new juce::MemoryInputStream (data, size, false);
    vorc::VorcReader reader (stream);

    if (! reader.isOpen())
        return 0;

    // Bounded work per input: the first and last 64k frames.
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, 4096);
    const auto length = reader.lengthInSamples;

    for (juce::int64 pos = 0; pos < juce::jmin<juce::int64> (length, 65536); pos += 4096)
        reader.read (&buffer, 0, 4096, pos, true, true);

    reader.read (&buffer, 0, 4096, juce::jmax<juce::int64> (0, length - 4096), true, true);

    vorc::CodecSampleBuffer codecBuffer (false, (int) reader.numChannels, 4096);
    reader.readIntoBuffer (codecBuffer, 0, length / 2, 4096);
    return 0;
}
