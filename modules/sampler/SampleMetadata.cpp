/*
 * Turns the metadata pairs of a WAV or AIFF reader into a "Metadata" tree of integer properties.
 * readMetadata opens and checks the file, makes a reader and hands its pairs to
 * createSampleMetadataTree, which indexes them in a Lookup, lets the function for the named source
 * fill a Texts and writes the texts to the tree. An empty text means "not there" throughout, so an
 * absent value gives no property instead of a 0. No state outlives a call.
 */
#include "modules/sampler/SampleMetadata.h"

#include "tools/audio/AudioChunkCheck.h"
#include "modules/sampler/SfzImporter.h"
#include "tools/platform/RegularFile.h"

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

        // Walks from last to first and overwrites: with equal keys at 0 and 3, entry 3 is stored
        // first and entry 0 replaces it.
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

    // The fallbacks differ (-1 here, -2 for a cue) so that a cue without an identifier can't match
    // a loop without one. With a start identifier of 3, "CueLabel1Identifier" 3 and "Cue1Offset"
    // 4410, loopStart becomes "4410".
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
    // A start and end of "0" still reach the tree as LoopStart 0 and LoopEnd 0, but the empty flag
    // leaves LoopEnabled out.
    t.loopEnabled = enabled ? "1" : "";
}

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

juce::ValueTree readMetadata (juce::AudioFormatManager& formats, const juce::File& file)
{
    RegularFile::Refusal refusal;
    auto stream = RegularFile::open (file, refusal);
    AudioChunkCheck::Layout layout;

    // The check must come before a reader is made, since readers allocate what the chunk headers
    // claim. The invalid tree returned here keeps parseSampleFile from setting "FileName"; a file
    // with an unknown source gives a valid tree instead.
    if (stream == nullptr || AudioChunkCheck::check (*stream, layout).failed())
        return {};

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
        return {};

    return createSampleMetadataTree (reader->metadataValues);
}

} // namespace quor::sample_metadata
