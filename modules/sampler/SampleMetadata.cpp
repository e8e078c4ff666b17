#include "modules/sampler/SampleMetadata.h"

#include "modules/sampler/SfzImporter.h"

#include <unordered_map>

namespace quor::sample_metadata
{

namespace
{
/** The pairs by key (ignoring case, as the readers' pair list does), read in constant time: an
    AIFF file may carry 65535 cues, four pairs each. */
struct Lookup
{
    explicit Lookup (const juce::StringPairArray& m)
    {
        const auto& keys = m.getAllKeys();
        const auto& values = m.getAllValues();

        for (int i = keys.size(); --i >= 0;) // the first of equal keys wins, as in the list
            map[keys[i].toLowerCase().toStdString()] = values[i];
    }

    juce::String getValue (const juce::String& key, const juce::String& fallback) const
    {
        const auto it = map.find (key.toLowerCase().toStdString());
        return it != map.end() ? it->second : fallback;
    }

    int size() const noexcept { return (int) map.size(); }

    std::unordered_map<std::string, juce::String> map;
};

struct Texts
{
    juce::String loVel, hiVel, loKey, hiKey, root, loopEnabled, loopStart, loopEnd;
};

void readAiff (const Lookup& m, Texts& t)
{
    t.loVel = m.getValue ("LowVelocity", {});
    t.hiVel = m.getValue ("HighVelocity", {});
    t.loKey = m.getValue ("LowNote", {});
    t.hiKey = m.getValue ("HighNote", {});
    t.root = m.getValue ("MidiUnityNote", {});
    t.loopEnabled = m.getValue ("Loop0Type", {});

    const auto startId = m.getValue ("Loop0StartIdentifier", "-1").getIntValue();
    const auto endId = m.getValue ("Loop0EndIdentifier", "-1").getIntValue();

    // Every cue needs its own pairs, so there are never more cues than pairs.
    const int numCues = juce::jlimit (0, m.size(), m.getValue ("NumCuePoints", "0").getIntValue());

    for (int i = 0; i < numCues; ++i)
    {
        const auto id = m.getValue ("CueLabel" + juce::String (i) + "Identifier", "-2").getIntValue();
        const auto offset = m.getValue ("Cue" + juce::String (i) + "Offset", {});

        if (id == startId)
            t.loopStart = offset;
        else if (id == endId)
            t.loopEnd = offset;
    }
}

void readWav (const Lookup& m, Texts& t)
{
    t.loopStart = m.getValue ("Loop0Start", {});
    t.loopEnd = m.getValue ("Loop0End", {});

    const bool enabled = t.loopStart.isNotEmpty() && t.loopEnd.isNotEmpty() && t.loopStart != "0" && t.loopEnd != "0";
    t.loopEnabled = enabled ? "1" : "";
}

juce::uint32 readLE32 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt (p); }
juce::uint32 readBE32 (const juce::uint8* p) { return juce::ByteOrder::bigEndianInt (p); }
} // namespace

juce::ValueTree createSampleMetadataTree (const juce::StringPairArray& metadata)
{
    Texts t;
    const Lookup pairs (metadata);
    const auto source = pairs.getValue ("MetaDataSource", {});

    if (source == "AIFF")
        readAiff (pairs, t);
    else if (source == "WAV")
        readWav (pairs, t);

    juce::ValueTree tree ("Metadata");

    const std::pair<const char*, const juce::String*> order[] = {
        { "LoVel", &t.loVel }, { "HiVel", &t.hiVel }, { "LoKey", &t.loKey }, { "HiKey", &t.hiKey },
        { "Root", &t.root }, { "LoopEnabled", &t.loopEnabled }, { "LoopStart", &t.loopStart }, { "LoopEnd", &t.loopEnd },
    };

    for (auto [id, text] : order)
        if (text->isNotEmpty())
            tree.setProperty (id, SfzImporter::parseLeadingInt (text->toStdString()), nullptr);

    return tree;
}

bool hasBoundedChunks (juce::InputStream& input)
{
    juce::uint8 header[12];

    if (input.read (header, 12) != 12)
        return true; // too short for either container: the readers refuse it

    const bool riff = memcmp (header, "RIFF", 4) == 0 && memcmp (header + 8, "WAVE", 4) == 0;
    const bool form = memcmp (header, "FORM", 4) == 0 && (memcmp (header + 8, "AIFF", 4) == 0 || memcmp (header + 8, "AIFC", 4) == 0);

    if (! riff && ! form)
        return true;

    const auto total = input.getTotalLength();

    for (int n = 0; n < maxChunks; ++n)
    {
        const auto position = input.getPosition();
        juce::uint8 chunk[8];

        if (position >= total)
            return true;

        if (input.read (chunk, 8) != 8)
            return true; // a few trailing bytes hold no chunk

        const juce::int64 size = riff ? readLE32 (chunk + 4) : readBE32 (chunk + 4);
        const auto remaining = total - input.getPosition();

        // Sample data running past the end is a truncated file the readers cut short; any
        // other chunk is read into a block of the size its header claims.
        if (size > remaining)
            return memcmp (chunk, riff ? "data" : "SSND", 4) == 0;

        // AIFF markers and comments take at least 8 bytes each: a count that does not fit its
        // chunk would have the reader make up entries from whatever follows.
        if (form && (memcmp (chunk, "MARK", 4) == 0 || memcmp (chunk, "COMT", 4) == 0))
        {
            juce::uint8 count[2];

            if (size < 2 || input.read (count, 2) != 2 || ((juce::int64) count[0] << 8 | count[1]) * 8 > size - 2)
                return false;
        }

        input.setPosition (position + 8 + size + (size & 1));
    }

    return false;
}

juce::ValueTree readMetadata (juce::AudioFormatManager& formats, const juce::File& file)
{
    {
        juce::FileInputStream check (file);

        if (! check.openedOk() || ! hasBoundedChunks (check))
            return {};
    }

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    return createSampleMetadataTree (reader->metadataValues);
}

} // namespace quor::sample_metadata
