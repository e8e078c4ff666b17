#include "quor_test/HostileSoundFiles.h"

#include "quor_test/ByteWriter.h"

namespace quor::test
{

namespace
{
/** A stereo 16-bit WAV: the chunks given before its data chunk, which claims claimedBytes
    and holds presentBytes of the ramp. */
juce::MemoryBlock wav (const juce::MemoryBlock& chunksBeforeData, juce::uint32 claimedBytes, int presentBytes,
                       juce::uint16 coding = 1, juce::uint16 bits = 16)
{
    ByteWriter w;
    w.text ("RIFF").le32 (0).text ("WAVE");
    w.text ("fmt ").le32 (16).le16 (coding).le16 (2).le32 (44100).le32 (44100 * 4).le16 (4).le16 (bits);
    w.bytes (chunksBeforeData);
    w.text ("data").le32 (claimedBytes);

    for (int i = 0; i < presentBytes / 2; ++i)
        w.le16 (16 * (i / 2 + i % 2));

    auto file = w.block();
    const auto riffSize = (juce::uint32) file.getSize() - 8;
    file.copyFrom (&riffSize, 4, 4);
    return file;
}

juce::MemoryBlock chunk (const char* id, juce::uint32 claimed, const char* body)
{
    return ByteWriter().text (id).le32 (claimed).text (body).block();
}
} // namespace

juce::MemoryBlock plainSoundFile()
{
    return wav ({}, plainSoundFileFrames * 4, plainSoundFileFrames * 4);
}

std::vector<HostileSoundFile> hostileSoundFiles()
{
    constexpr int bytes = plainSoundFileFrames * 4;
    auto iXml = ByteWriter().text ("iXML").le32 (24).text ("<BWFXML><?x?>b</BWFXML>").byte (0).block();

    return {
        { "a WAV whose list chunk runs past its end (JUCE's reader loops for ever)", wav (chunk ("LIST", 8000, "adtl"), bytes, bytes),
          "\"LIST\" chunk claims 8000 bytes", "\"LIST\" chunk claims 8000 bytes" },
        { "a WAV whose broadcast chunk claims 4 GB (JUCE's reader reserves it)", wav (chunk ("bext", 0xfffffff0, ""), bytes, bytes),
          "\"bext\" chunk claims", "\"bext\" chunk claims" },
        { "a WAV with a processing instruction in its iXML chunk (JUCE's XML parser hangs)", wav (iXml, bytes, bytes),
          "processing instruction", "processing instruction" },
        { "a 60-byte WAV whose data chunk claims 4 GB", wav ({}, 0xfffffffc, 16), nullptr, "the header claims" },
        // Samples of 12 bits lie in 2 bytes each: JUCE's reader took a frame to be 3 bytes and
        // read twice the frames, of other values. A 16-bit float read as values of 700 dBFS.
        { "a 12-bit WAV (JUCE's reader reads its frames as other samples)", wav ({}, bytes, bytes, 1, 12),
          "12-bit integer samples, which are not read", "12-bit integer samples, which are not read" },
        { "a WAV of 16-bit floating-point samples (JUCE's reader reads them as others)", wav ({}, bytes, bytes, 3, 16),
          "16-bit floating-point samples, which are not read", "16-bit floating-point samples, which are not read" },
    };
}

} // namespace quor::test
