// The "SampleMap" and "SFZ" providers in a hard-coded effect's audio-file slot: ranges, roots
// and groups, and the baked gain, pan, sample range and loop crossfade against numpy.
#include "PooledControllerSupport.h"

#include "core/main_controller/FrontendHandler.h"
#include "core/tests/TestProcessors.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/sampler/XYZSampleMapProvider.h"
#include "tools/audio/AudioFileLoading.h"
#include "quor_test/TemporaryAppData.h"
#include "streaming/monolith/MonolithExporter.h"

#include <random>
#include <thread>

namespace multi_sample_provider_tests
{
using namespace quor;
using namespace sampler_tests;
using Item = MultiChannelAudioBuffer::XYZItem;

// Both channels are drawn from one generator in turn, so they differ and a swapped side would
// show. The same seed gives the same noise, and the values stay within half of full scale.
juce::AudioBuffer<float> noise (int numChannels, int numSamples, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    juce::AudioBuffer<float> b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, d (rng));

    return b;
}

// Builds one sample entry of a map. Properties that are not passed stay absent, and the numpy
// model reads an absent one as 0.
juce::ValueTree sample (const juce::String& file, std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree s ("sample");
    s.setProperty ("FileName", file, nullptr);

    for (auto& [id, value] : properties)
        s.setProperty (id, value, nullptr);

    return s;
}

// Computes each entry's audio from the file and its properties as the documented rules say.
const char* const bakeScript = R"(
import json, sys, numpy as np
from scipy.io import wavfile
cases = json.load(open(sys.argv[1]))
for k, c in enumerate(cases):
    rate, a = wavfile.read(c['file'])
    a = a.astype(np.float64).reshape(len(a), -1)
    p = c['props']; g = lambda n: float(p.get(n, 0))
    left = right = 1.0
    if g('NormalizedPeak') != 0: left = right = g('NormalizedPeak')
    if g('Volume') != 0:
        v = 0.0 if g('Volume') <= -100 else 10 ** (g('Volume') * 0.05)
        left *= v; right *= v
    if g('Pan') != 0:
        q = min(1.0, max(-1.0, g('Pan') / 100)); w = (q + 1) * np.pi / 4
        left *= np.cos(w) * np.sqrt(2); right *= np.sin(w) * np.sqrt(2)
    left = np.float32(left); right = np.float32(right)
    n = len(a)
    start = int(min(max(g('SampleStart'), 0), n)); end = int(min(max(g('SampleEnd'), start), n))
    if start == end: start, end = 0, n
    ls = int(min(max(g('LoopStart'), start), end)); le = int(min(max(max(g('LoopStart'), g('LoopEnd')), ls), end))
    loops = g('LoopEnabled') != 0 and le > ls
    xf = int(min(g('LoopXFade'), ls - start, le - ls)) if loops else 0
    if a.shape[1] == 1 and left != right: a = np.repeat(a, 2, axis=1)
    out = a[start:end].astype(np.float32).copy()
    out[:, 0] *= left
    if out.shape[1] > 1: out[:, 1] *= right
    if xf > 0:
        s0, e0 = ls - start, le - start
        ramp = (np.arange(xf) / xf).astype(np.float32)
        pre = out[s0 - xf:s0] * ramp[:, None]
        out[e0 - xf:e0] = out[e0 - xf:e0] * (1 - ramp)[:, None] + pre
    out.T.astype(np.float32).tofile(c['out'])
    print(k, out.shape[1], out.shape[0], (ls - start, le - start) if loops else (0, 0))
)";

// Lays out a small project: audio files under "samples" and a "SampleMaps" folder, where the
// "{PROJECT_FOLDER}" map references of these tests are looked up.
struct MultiSampleSlot : public SamplerFixture
{
    void SetUp() override
    {
        // The base sets up the folder everything below is created in, so it has to run first.
        SamplerFixture::SetUp();
        samples = folder.getChildFile ("samples");
        samples.createDirectory();
        folder.getChildFile ("SampleMaps").createDirectory();
        // Written with 32 bits so that the file holds floats: the script uses the values scipy
        // reads without scaling them.
        stereo = writeWav (samples.getChildFile ("noise.wav"), noise (2, 2000, 1), 48000.0, 32);
        // Length, rate and channel count all differ from the stereo file, so an entry built from
        // the wrong file can't pass.
        mono = writeWav (samples.getChildFile ("mono.wav"), noise (1, 1500, 2), 44100.0, 32);
    }

    juce::File stereo, mono, samples;
};

// One entry to check: what the provider built, the file it came from and the properties the model
// bakes with.
struct Case
{
    // Borrowed from the caller's item array, which has to stay alive until the comparison is done.
    const Item* item;
    juce::File file;
    juce::DynamicObject::Ptr props;
};

/** Runs the numpy model over the cases and compares every entry's audio and loop range. */
void compareWithNumpy (const juce::File& folder, const juce::Array<Case>& cases)
{
    // Each case becomes a JSON object with the source file, its properties and the raw output file
    // the script writes for it.
    juce::Array<juce::var> list;

    for (int i = 0; i < cases.size(); ++i)
    {
        juce::DynamicObject::Ptr c (new juce::DynamicObject());
        c->setProperty ("file", cases[i].file.getFullPathName());
        c->setProperty ("props", juce::var (cases[i].props.get()));
        c->setProperty ("out", folder.getChildFile ("expected" + juce::String (i) + ".f32").getFullPathName());
        list.add (juce::var (c.get()));
    }

    const auto json = folder.getChildFile ("cases.json");
    const auto script = folder.getChildFile ("bake.py");
    // The names are fixed, so a second call in the same folder overwrites the files of the first.
    json.replaceWithText (juce::JSON::toString (juce::var (list)));
    script.replaceWithText (bakeScript);

    juce::String output;

    // The skip, like the assertions below, returns from this function only; the calling test goes
    // on with its own checks.
    if (quor::test::runProgram ({ "/usr/bin/python3", script.getFullPathName(), json.getFullPathName() }, &output) != 0)
        GTEST_SKIP() << "python3 with numpy and scipy is needed (run scripts/setup.sh): " << output;

    // The script prints one line per case. Trimming removes the last line break, which would
    // otherwise count as an extra empty line.
    const auto lines = juce::StringArray::fromLines (output.trim());
    ASSERT_EQ (lines.size(), cases.size()) << output;

    for (int i = 0; i < cases.size(); ++i)
    {
        // A line such as "2 2 1700 (400, 1400)" becomes the fields 2, 2, 1700, 400, 1400: case,
        // channels, samples, loop start and loop end.
        const auto fields = juce::StringArray::fromTokens (lines[i].removeCharacters ("(),"), " ", "");
        const int numChannels = fields[1].getIntValue(), numSamples = fields[2].getIntValue();
        const auto& b = cases[i].item->data->buffer;
        // The shape has to match before the samples are compared, since the loops below index the
        // item's buffer with the script's counts.
        ASSERT_EQ (b.getNumChannels(), numChannels) << "case " << i;
        ASSERT_EQ (b.getNumSamples(), numSamples) << "case " << i;
        // Both loop ranges count from the trimmed start and not from the start of the file;
        // without a loop the script gives 0 to 0.
        EXPECT_EQ (cases[i].item->data->loopRange, juce::Range<int> (fields[3].getIntValue(), fields[4].getIntValue())) << "case " << i;

        juce::MemoryBlock expected;
        folder.getChildFile ("expected" + juce::String (i) + ".f32").loadFileAsData (expected);
        // The script writes 32-bit floats, 4 bytes each, without any header.
        ASSERT_EQ ((int) expected.getSize(), numChannels * numSamples * 4);
        const auto* e = static_cast<const float*> (expected.getData());
        float worst = 0.0f;

        // The script writes its array transposed, one whole channel after the other, so sample s
        // of channel c is at c * numSamples + s.
        for (int c = 0; c < numChannels; ++c)
            for (int s = 0; s < numSamples; ++s)
                worst = juce::jmax (worst, std::abs (b.getSample (c, s) - e[c * numSamples + s]));

        // Leaves room for rounding between the two calculations only; the sources reach 0.5, so a
        // wrong gain or crossfade is far above it.
        EXPECT_LT (worst, 1.0e-6f) << "case " << i;
    }
}

// Turns a sample entry into the model's input, so both sides work from the same numbers. The file
// name is left out because it is passed on its own.
juce::DynamicObject::Ptr propsOf (const juce::ValueTree& s)
{
    juce::DynamicObject::Ptr p (new juce::DynamicObject());

    for (int i = 0; i < s.getNumProperties(); ++i)
        if (s.getPropertyName (i) != juce::Identifier ("FileName"))
            p->setProperty (s.getPropertyName (i), s[s.getPropertyName (i)]);

    return p;
}

// One map covers the baking rules entry by entry; the comments on the entries give the numbers the
// model arrives at.
TEST_F (MultiSampleSlot, SampleMapsGiveRangesAndBakedAudio)
{
    PooledController pc (folder);
    HardcodedMasterFX fx (&pc.mc, "fx");
    auto* slot = fx.getAudioFile (0);
    ASSERT_NE (slot, nullptr);
    EXPECT_EQ (slot->getRegisteredXYZIds(), juce::Array<juce::Identifier> ({ "SampleMap", "SFZ" }));

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "baked", nullptr);
    const auto s = stereo.getFullPathName(), m = mono.getFullPathName();
    // Entry 0 has no gain, trim or loop, so it plays the file as read and tests the ranges alone.
    map.appendChild (sample (s, { { "LoKey", 36 }, { "HiKey", 47 }, { "LoVel", 0 }, { "HiVel", 63 }, { "Root", 40 }, { "RRGroup", 2 } }), nullptr);
    // Entry 1: -6 dB is a factor of about 0.501. Pan 50 gives about 0.541 on the left and 1.307 on
    // the right, so the sides are baked with about 0.271 and 0.655.
    map.appendChild (sample (s, { { "LoKey", 48 }, { "HiKey", 40 }, { "Root", 60 }, { "Pitch", 50 }, { "Volume", -6 }, { "Pan", 50 } }), nullptr);
    // Entry 2: samples 100 to 1800 leave 1700, and the loop moves to 400 to 1400. The crossfade of
    // 300 fits, so samples 1100 to 1400 fade out while a copy of samples 100 to 400, the ones
    // before the loop, fades in over them.
    map.appendChild (sample (s, { { "NormalizedPeak", 2.0 }, { "SampleStart", 100 }, { "SampleEnd", 1800 }, { "LoopEnabled", 1 },
                                  { "LoopStart", 500 }, { "LoopEnd", 1500 }, { "LoopXFade", 300 } }), nullptr);
    // Entry 3: the file has 1500 samples, so the sample end and the loop end are both held to
    // 1500. The crossfade of 5000 is cut to the 200 samples in front of the loop.
    map.appendChild (sample (m, { { "Pan", -30 }, { "SampleEnd", 99999 }, { "LoopEnabled", 1 }, { "LoopStart", 200 }, { "LoopEnd", 99999 },
                                  { "LoopXFade", 5000 } }), nullptr);
    // Entry 4: a volume alone acts on both sides equally, so no second channel is needed.
    map.appendChild (sample (m, { { "Volume", -3 } }), nullptr);
    // Entry 5: -100 dB and below means silence, a factor of exactly 0 and not the 0.00001 the
    // formula would give.
    map.appendChild (sample (s, { { "Volume", -100 } }), nullptr);
    // Entry 6: the loop starts and ends at 300, so it is empty: no loop range and no crossfade
    // remain. The full pan silences the left side and raises the right by the square root of 2.
    map.appendChild (sample (s, { { "Pan", 100 }, { "LoopEnabled", 1 }, { "LoopStart", 300 }, { "LoopEnd", 300 }, { "LoopXFade", 50 } }), nullptr);
    // Entry 7: a loop without a crossfade changes no sample, so this entry can share its audio
    // with entry 0.
    map.appendChild (sample (s, { { "LoopEnabled", 1 }, { "LoopStart", 10 }, { "LoopEnd", 20 } }), nullptr);
    folder.getChildFile ("SampleMaps/baked.xml").replaceWithText (map.toXmlString());

    for (int round = 0; round < 2; ++round)
    {
        // The second load comes from the cache: every gain must still be applied once.
        slot->fromBase64String ("");
        ASSERT_TRUE (slot->fromBase64String ("{XYZ::SampleMap}{PROJECT_FOLDER}baked.xml"));
        const auto items = slot->getXYZItems();
        ASSERT_EQ (items.size(), map.getNumChildren());

        // The map's upper bounds are inclusive and a range's end is not: HiKey 47 becomes 48,
        // HiVel 63 becomes 64.
        EXPECT_EQ (items[0].keyRange, juce::Range<int> (36, 48));
        EXPECT_EQ (items[0].veloRange, juce::Range<int> (0, 64));
        EXPECT_EQ (items[0].root, 40.0);
        EXPECT_EQ (items[0].rrGroup, 2);
        EXPECT_EQ (items[1].keyRange, juce::Range<int> (48, 48)) << "HiKey below LoKey: empty";
        // The pitch is in cents: 60 - 50 / 100 = 59.5. A second pass over a cached entry must not
        // lower it again.
        EXPECT_EQ (items[1].root, 59.5) << "lowered by the pitch once";
        EXPECT_EQ (items[0].data->buffer.getNumChannels(), 2);

        juce::Array<Case> cases;

        // The cases point into the item array, which lives until the end of the round.
        for (int i = 0; i < items.size(); ++i)
            cases.add ({ &items.getReference (i), juce::File (map.getChild (i)["FileName"].toString()), propsOf (map.getChild (i)) });

        compareWithNumpy (folder, cases);
        EXPECT_EQ (items[3].data->buffer.getNumChannels(), 2) << "a panned mono file gets two sides";
        EXPECT_EQ (items[4].data->buffer.getNumChannels(), 1) << "mono stays mono";
        // Both mono entries carry a gain and hold baked copies, so the mono file does not stay in
        // the cache.
        EXPECT_EQ (pc.mc.getXYZPool()->cache.size(), 1) << "only the stereo file is played as read (entries 0 and 7)";
    }

    // A map the pool can't find: false, an empty set.
    EXPECT_FALSE (slot->fromBase64String ("{XYZ::SampleMap}{PROJECT_FOLDER}missing.xml"));
    // The set of the earlier load goes as well. An SFZ file that fails partway differs: its
    // entries before the failure stay.
    EXPECT_TRUE (slot->getXYZItems().isEmpty());
}

/** A map of 16-bit files in the project's "Samples" folder ("{PROJECT_FOLDER}" names): a
    looped stereo noise with a crossfade and a gain, a trimmed mono sine (panned when the map
    also holds stereo files, so both sides differ in either form), a noise played as read with
    a loop (the cache keeps it under its name). */
juce::ValueTree sixteenBitMap (const juce::File& project, const juce::String& id, bool withStereo)
{
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", id, nullptr);
    // The id contains a slash, which would name a folder in a file name: "lib/split" gives files
    // such as "lib_split_s1.wav".
    const auto stem = id.replaceCharacter ('/', '_');
    const auto name = [&] (int i) { return stem + "_s" + juce::String (i) + ".wav"; };

    // Without stereo this entry is left out but the numbering stays, so the tone is always "_s1"
    // and is child 0 of that map.
    if (withStereo)
    {
        writeWav (project.getChildFile (name (0)), noise (2, 9000, 7), 48000.0, 16);
        map.appendChild (sample ("{PROJECT_FOLDER}" + name (0), { { "LoKey", 0 }, { "HiKey", 59 }, { "Root", 48 }, { "RRGroup", 1 }, { "Volume", -3 },
                                                                   { "LoopEnabled", 1 }, { "LoopStart", 2000 }, { "LoopEnd", 7000 }, { "LoopXFade", 800 } }), nullptr);
    }

    // The file must have one channel, so only the first channel of the generated sine is copied.
    const auto tone = sine (440.0, 6000);
    juce::AudioBuffer<float> monoTone (1, tone.getNumSamples());
    monoTone.copyFrom (0, 0, tone, 0, 0, tone.getNumSamples());
    writeWav (project.getChildFile (name (1)), monoTone, 44100.0, 16);
    // The trim leaves 5500 - 300 = 5200 samples, and a pitch of -25 cents raises the root from 60
    // to 60.25.
    auto trimmed = sample ("{PROJECT_FOLDER}" + name (1), { { "LoKey", 60 }, { "HiKey", 71 }, { "Root", 60 }, { "Pitch", -25 },
                                                             { "SampleStart", 300 }, { "SampleEnd", 5500 } });

    if (withStereo)
        trimmed.setProperty ("Pan", -40, nullptr);

    map.appendChild (trimmed, nullptr);
    // No gain and no crossfade on this one, which is what lets the cache hold it as read.
    writeWav (project.getChildFile (name (2)), withStereo ? noise (2, 12000, 8) : noise (1, 12000, 8), 48000.0, 16);
    map.appendChild (sample ("{PROJECT_FOLDER}" + name (2), { { "LoKey", 72 }, { "HiKey", 127 }, { "LoVel", 64 }, { "HiVel", 127 }, { "Root", 84 },
                                                               { "LoopEnabled", 1 }, { "LoopStart", 1000 }, { "LoopEnd", 11000 } }), nullptr);
    return map;
}

// Exports the map's files into monolith files in the project folder and returns the map that
// refers to them. The split limit is in frames.
juce::ValueTree exportMonolith (const juce::ValueTree& map, const juce::File& project, juce::int64 splitFrames)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    MonolithExporter::Options options;
    options.maxFramesPerSplit = splitFrames;
    juce::ValueTree result;
    // Resolves a reference by the text after its first brace: "{PROJECT_FOLDER}a.wav" becomes
    // a.wav in the project folder.
    const auto r = MonolithExporter::exportMonoliths (map, project, formats, [&] (const juce::String& ref) {
        return project.getChildFile (ref.fromFirstOccurrenceOf ("}", false, false));
    }, result, options);
    // An expectation and not an assertion, because an assertion can't return from a function that
    // has a result.
    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    return result;
}

// Inverts some bits of one byte and keeps the file's size. The change is its own inverse, so a
// second call at the same position restores the file; the failure rows below rely on this.
void flipByte (const juce::File& f, juce::int64 position)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (f.loadFileAsData (bytes));
    ASSERT_LT (position, (juce::int64) bytes.getSize());
    static_cast<char*> (bytes.getData())[position] ^= 0x5a;
    ASSERT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
}

/** The engine's sound pool finds monoliths in its project's "Samples" folder. */
void useSamplesFolder (MainController& mc, const juce::File& project)
{
    mc.getFrontendHandler().writeSampleFolderRedirect (project);
    // Checked at once, since otherwise a redirect that did not take effect would only show as
    // monoliths that can't be found.
    ASSERT_EQ (mc.getFrontendHandler().getSubDirectory (FileHandlerBase::Samples), project);
}

// Loads the same samples once from single files and once from a monolith and requires identical
// items, then damages the monolith in steps and checks each failure.
TEST_F (MultiSampleSlot, MonolithMapsGiveTheAudioOfTheirSingleFiles)
{
    // Declared before the controllers, so it outlives every one of them.
    test::TemporaryAppData appData;
    const auto project = folder.getChildFile ("Samples");
    ASSERT_TRUE (project.createDirectory());

    struct Case { const char* id; bool withStereo; juce::int64 splitFrames; };
    // The three rows are stereo maps without and with a split limit of 10000 frames, and a map of
    // mono files only.
    const Case cases[] = { { "lib/whole", true, 0 }, { "lib/split", true, 10000 }, { "lib/mono", false, 0 } };

    for (const auto& c : cases)
    {
        // The single files are written first, because the exporter reads its audio from them.
        const auto single = sixteenBitMap (project, c.id, c.withStereo);
        const auto monolith = exportMonolith (single, project, c.splitFrames);
        ASSERT_EQ ((int) monolith["SaveMode"], 2);
        const auto stem = juce::String (c.id).replaceCharacter ('/', '_');
        folder.getChildFile ("SampleMaps/" + stem + "_files.xml").replaceWithText (single.toXmlString());
        folder.getChildFile ("SampleMaps/" + stem + "_mono.xml").replaceWithText (monolith.toXmlString());

        PooledController pc (folder);
        useSamplesFolder (pc.mc, project);
        // Both effects belong to one engine and use its one cache, so the monolith is loaded while
        // the single files with the same names are in use.
        HardcodedMasterFX fxFiles (&pc.mc, "files"), fxMono (&pc.mc, "mono");
        ASSERT_TRUE (fxFiles.getAudioFile (0)->fromBase64String ("{XYZ::SampleMap}{PROJECT_FOLDER}" + stem + "_files.xml")) << c.id;
        ASSERT_TRUE (fxMono.getAudioFile (0)->fromBase64String ("{XYZ::SampleMap}{PROJECT_FOLDER}" + stem + "_mono.xml")) << c.id;

        const auto a = fxFiles.getAudioFile (0)->getXYZItems(), b = fxMono.getAudioFile (0)->getXYZItems();
        ASSERT_EQ (a.size(), single.getNumChildren());
        // The loop below reads both arrays with one index, so their sizes have to agree first.
        ASSERT_EQ (b.size(), a.size());

        for (int i = 0; i < a.size(); ++i)
        {
            const auto& x = a.getReference (i);
            const auto& y = b.getReference (i);
            EXPECT_EQ (x.keyRange, y.keyRange);
            EXPECT_EQ (x.veloRange, y.veloRange);
            EXPECT_EQ (x.root, y.root);
            EXPECT_EQ (x.rrGroup, y.rrGroup);
            EXPECT_EQ (x.data->sampleRate, y.data->sampleRate) << c.id << " sample " << i;
            EXPECT_EQ (x.data->loopRange, y.data->loopRange) << c.id << " sample " << i;
            ASSERT_EQ (x.data->buffer.getNumChannels(), y.data->buffer.getNumChannels()) << c.id << " sample " << i;
            ASSERT_EQ (x.data->buffer.getNumSamples(), y.data->buffer.getNumSamples()) << c.id << " sample " << i;

            // Compares bit for bit, without a tolerance: trimming, gain and crossfade must run on
            // exactly the same input in both forms.
            for (int ch = 0; ch < x.data->buffer.getNumChannels(); ++ch)
                EXPECT_EQ (std::memcmp (x.data->buffer.getReadPointer (ch), y.data->buffer.getReadPointer (ch),
                                        sizeof (float) * (size_t) x.data->buffer.getNumSamples()), 0)
                    << c.id << " sample " << i << " channel " << ch;
        }

        // Two silent buffers would pass the comparison above as well, so one item is checked for a
        // real level.
        EXPECT_GT (a[0].data->buffer.getMagnitude (0, a[0].data->buffer.getNumSamples()), 0.1f) << "real audio, not silence";
        // The 44.1 kHz tone is child 1 with the stereo entry in front of it and child 0 without;
        // the other files run at 48 kHz.
        EXPECT_EQ (a[c.withStereo ? 1 : 0].data->sampleRate, 44100.0) << "the rate the map stores";
    }

    // Damaged or missing monoliths: a clear error and an empty set. The slot held the same
    // names as single files (cached): they must not stand in for the monolith's sections.
    struct Failure
    {
        // One step of damage and the log text it must cause. The steps build on each other, so
        // their order in the table matters.
        const char* what;
        std::function<void()> damage;
        juce::String error;
    };

    const auto split = [&] (const juce::String& ext) { return project.getChildFile ("lib_split" + ext); };

    // The file of the last sample, which the single-file map left in the cache.
    const auto splitMap = juce::ValueTree::fromXml (folder.getChildFile ("SampleMaps/lib_split_mono.xml").loadFileAsString());
    // The split index in the map counts from 0, the file extensions from ".ch1", hence the added
    // 1.
    const auto lastFile = split (".ch" + juce::String (1 + (int) splitMap.getChild (2)["MonolithSplitIndex"]));
    // The first failure moves ".ch2" away, so the export must have made at least two files.
    ASSERT_GE ((int) splitMap["MonolithSplitAmount"], 2);
    ASSERT_TRUE (lastFile.existsAsFile());
    // Rewrites the saved map without one sample's offset. Nothing puts it back, so the row that
    // calls this has to be the last.
    const auto metadataless = [&] {
        auto map = juce::ValueTree::fromXml (folder.getChildFile ("SampleMaps/lib_split_mono.xml").loadFileAsString());
        map.getChild (1).removeProperty ("MonolithOffset", nullptr);
        folder.getChildFile ("SampleMaps/lib_split_mono.xml").replaceWithText (map.toXmlString());
    };

    // Each row after the first starts by undoing the damage before it: the moved file goes back,
    // or the same byte is flipped a second time. Each load therefore meets one fault only.
    const Failure failures[] = {
        { "missing second split", [&] { ASSERT_TRUE (split (".ch2").moveFileTo (split (".moved"))); },
          "Monolith lib/split: lib_split.ch2 can't be found" },
        { "damaged header", [&] { split (".moved").moveFileTo (split (".ch2")); flipByte (split (".ch1"), 2); },
          "Monolith lib/split: File is corrupt" },
        { "damaged block", [&] { flipByte (split (".ch1"), 2); flipByte (lastFile, lastFile.getSize() / 2); },
          "{PROJECT_FOLDER}lib_split_s2.wav: File is corrupt" },
        { "no metadata", [&] { flipByte (lastFile, lastFile.getSize() / 2); metadataless(); },
          "Monolith lib/split: {PROJECT_FOLDER}lib_split_s1.wav\nhas no monolith metadata (probably an export error)" },
    };

    for (const auto& f : failures)
    {
        f.damage();
        // A new engine for each row starts with an empty cache, so nothing decoded before the
        // damage can hide it.
        PooledController pc (folder);
        useSamplesFolder (pc.mc, project);
        HardcodedMasterFX fx (&pc.mc, "fx");
        auto* slot = fx.getAudioFile (0);
        ASSERT_TRUE (slot->fromBase64String ("{XYZ::SampleMap}{PROJECT_FOLDER}lib_split_files.xml"));
        ASSERT_EQ (slot->getXYZItems().size(), 3);
        // Confirms the precondition of the row: the single file is cached under the name that the
        // monolith's last sample also has.
        ASSERT_EQ (pc.mc.getXYZPool()->cache.size(), 1) << "the last sample, as read";

        // Started after the successful load, so only the failing load's messages are searched.
        test::ScopedLogCapture log;
        EXPECT_FALSE (slot->fromBase64String ("{XYZ::SampleMap}{PROJECT_FOLDER}lib_split_mono.xml")) << f.what;
        EXPECT_TRUE (slot->getXYZItems().isEmpty()) << f.what;
        EXPECT_TRUE (log.contains (f.error)) << f.what << ": " << log.lines.joinIntoString (" | ");
        // The failed load empties the items but not the reference, so the slot still names the
        // last map that loaded.
        EXPECT_EQ (slot->toBase64String(), "{XYZ::SampleMap}{PROJECT_FOLDER}lib_split_files.xml") << "the previous reference stays";
    }
}

// Checks how opcodes become ranges, roots and groups, how sample paths resolve against the SFZ
// file's folder, and what is left after a failed load.
TEST_F (MultiSampleSlot, SfzFilesGiveRangesResolvedNextToTheFile)
{
    MainController mc;
    HardcodedMasterFX fx (&mc, "fx");
    auto* slot = fx.getAudioFile (0);
    ASSERT_NE (slot, nullptr);

    const auto sfz = folder.getChildFile ("inst.sfz");
    // The velocity range is set on the group and must reach its region; the second group starts
    // anew without it. One path uses a backslash and one a slash, and both must be found.
    sfz.replaceWithText ("<group> lovel=10 hivel=90\n"
                         "<region> sample=samples\\noise.wav lokey=c4 hikey=e4 pitch_keycenter=d4 volume=-6 pan=20 tune=-25\n"
                         "<group>\n<region> sample=samples/mono.wav key=db4 seq_length=2 seq_position=2\n");

    ASSERT_TRUE (slot->fromBase64String ("{XYZ::SFZ}" + sfz.getFullPathName()));
    EXPECT_EQ (slot->getCurrentXYZId().toString(), "SFZ");
    const auto items = slot->getXYZItems();
    ASSERT_EQ (items.size(), 2);
    // c4 is 60 and e4 is 64, inclusive, so the range ends at 65.
    EXPECT_EQ (items[0].keyRange, juce::Range<int> (60, 65));
    EXPECT_EQ (items[0].veloRange, juce::Range<int> (10, 91));
    // d4 is 62, and a tuning of -25 cents raises the root by a quarter: 62.25.
    EXPECT_EQ (items[0].root, 62.25);
    // A region without a sequence position belongs to group 1.
    EXPECT_EQ (items[0].rrGroup, 1);
    // The single key opcode sets the low key, the high key and the root: db4 is 61.
    EXPECT_EQ (items[1].keyRange, juce::Range<int> (61, 62));
    EXPECT_EQ (items[1].root, 61.0);
    EXPECT_EQ (items[1].rrGroup, 2);
    EXPECT_EQ (items[1].data->sampleRate, 44100.0);

    // The SFZ volume and pan are given to the model under the sample map's names, so both
    // providers are held to the same baking rules.
    juce::DynamicObject::Ptr props (new juce::DynamicObject());
    props->setProperty ("Volume", -6);
    props->setProperty ("Pan", 20);
    juce::Array<Case> cases;
    cases.add ({ &items.getReference (0), stereo, props });
    // Without properties the model returns the whole mono file unchanged, with one channel.
    cases.add ({ &items.getReference (1), mono, new juce::DynamicObject() });
    compareWithNumpy (folder, cases);

    // A relative path, an import error and a missing sample: false; what was built stays.
    EXPECT_FALSE (slot->fromBase64String ("{XYZ::SFZ}inst.sfz"));
    const auto broken = folder.getChildFile ("broken.sfz"), missing = folder.getChildFile ("missing.sfz");
    // The second line is neither a header nor an opcode, so the import itself fails.
    broken.replaceWithText ("<region> sample=samples/noise.wav\nbroken\n");
    EXPECT_FALSE (slot->fromBase64String ("{XYZ::SFZ}" + broken.getFullPathName()));
    missing.replaceWithText ("<region> sample=samples/noise.wav\n<region> sample=samples/none.wav\n");
    EXPECT_FALSE (slot->fromBase64String ("{XYZ::SFZ}" + missing.getFullPathName()));
    // This is the first region of the last file: it was loaded before the second region's file
    // could not be found.
    EXPECT_EQ (slot->getXYZItems().size(), 1) << "the entries before the failure stay";
}

// Checks that a slot works with the cache of its own engine, also after another engine that loaded
// the same file is gone.
TEST_F (MultiSampleSlot, SlotsOfTwoEnginesUseTheirOwnEngine)
{
    const auto sfz = folder.getChildFile ("one.sfz");
    sfz.replaceWithText ("<region> sample=samples/noise.wav\n");

    // Held by pointers so that the test can end this engine while the second one lives on.
    auto first = std::make_unique<MainController>();
    auto fxA = std::make_unique<HardcodedMasterFX> (first.get(), "a");
    ASSERT_TRUE (fxA->getAudioFile (0)->fromBase64String ("{XYZ::SFZ}" + sfz.getFullPathName()));
    EXPECT_EQ (first->getXYZPool()->cache.size(), 1);

    // Made while the first engine still exists, so anything that kept hold of the first engine
    // would be left dangling by the resets below.
    MainController second;
    HardcodedMasterFX fxB (&second, "b");
    // The effect was built with a pointer to its controller, so it has to go first.
    fxA.reset();
    first.reset(); // the first engine goes; the second one's slots must not reach it

    ASSERT_TRUE (fxB.getAudioFile (0)->fromBase64String ("{XYZ::SFZ}" + sfz.getFullPathName()));
    // The file was read into the second engine's own cache, although the first engine had loaded
    // it before.
    EXPECT_EQ (second.getXYZPool()->cache.size(), 1);
}

TEST_F (MultiSampleSlot, SlotsOfOneEngineLoadOnTwoThreadsAtOnce)
{
    // A state restore on the loading thread while another slot takes a dropped file: both
    // reach the engine's one cache.
    const auto sfz = folder.getChildFile ("two.sfz");
    // The first region plays its file as read and goes through the cache; the second has a gain
    // and needs a copy of its own.
    sfz.replaceWithText ("<region> sample=samples/noise.wav\n<region> sample=samples/mono.wav volume=-3\n");

    MainController mc;
    HardcodedMasterFX fxA (&mc, "a"), fxB (&mc, "b");
    MultiChannelAudioBuffer* slots[2] = { fxA.getAudioFile (0), fxB.getAudioFile (0) };
    // The threads only count, and the checks run after both have been joined.
    std::atomic<int> loaded { 0 }, attempts { 0 };
    // Holds the time to at least one second, also when the variable is 0 or no number.
    const auto seconds = juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("QUOR_STRESS_SECONDS", "1").getIntValue());

    // Each thread keeps to its own slot, so the engine behind the two slots is what they share.
    const auto work = [&] (int index) {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;

        // Runs at least 20 rounds however slow the machine is, and goes on until the time is up.
        for (int round = 0; round < 20 || juce::Time::getMillisecondCounter() < end; ++round)
        {
            // Empties the slot so that each round has to build its set again.
            slots[index]->fromBase64String ("");
            attempts.fetch_add (1);

            // A load counts only if it reports success and both entries are there.
            if (slots[index]->fromBase64String ("{XYZ::SFZ}" + sfz.getFullPathName()) && slots[index]->getXYZItems().size() == 2)
                loaded.fetch_add (1);
        }
    };

    std::thread a (work, 0), b (work, 1);
    a.join();
    b.join();

    // Two threads with at least 20 rounds each.
    EXPECT_GE (attempts.load(), 40);
    EXPECT_EQ (loaded.load(), attempts.load()) << "every load of both slots succeeded";
    EXPECT_LE (mc.getXYZPool()->cache.size(), 1) << "only the stereo file is played as read";
}

// A map file holds its numbers as text. JUCE's number reader sums an exponent's digits in an
// int, so a sample's "1e4294967306" bakes what the text "0" bakes (an unsafe text is 0),
// never the wrapped sum.
TEST_F (MultiSampleSlot, ASamplePropertyTextWithAHugeExponentBakesAsTheTextZero)
{
    PooledController pc (folder);
    HardcodedMasterFX fx (&pc.mc, "fx");
    auto* slot = fx.getAudioFile (0);
    ASSERT_NE (slot, nullptr);
    // Gives each map an id and file name of its own, so no load can be answered with the map of an
    // earlier call.
    int mapIndex = 0;

    // The root and the first samples of each side of what the slot holds for the one sample.
    auto bakedWith = [&] (const char* key, const char* text)
    {
        const auto id = "text" + juce::String (mapIndex++);
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", id, nullptr);
        // The value is set as text, and setProperty returns the tree itself, so the result can be
        // appended directly.
        map.appendChild (sample (stereo.getFullPathName(), { { "Root", 60 } }).setProperty (key, text, nullptr), nullptr);
        folder.getChildFile ("SampleMaps/" + id + ".xml").replaceWithText (map.toXmlString());

        slot->fromBase64String ("");
        EXPECT_TRUE (slot->fromBase64String ("{XYZ::SampleMap}{PROJECT_FOLDER}" + id + ".xml")) << key;
        const auto items = slot->getXYZItems();
        juce::String result;

        // An empty result stands for a failed load. The caller rejects it for the text "0", so two
        // failed loads can't pass as equal.
        if (items.size() != 1)
            return result;

        // The pitch shows in the root alone and the gains show in the samples, so the text covers
        // all four keys.
        result << "root " << items[0].root;
        const auto& b = items[0].data->buffer;

        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < 8; ++i)
                result << " " << b.getSample (c, i);

        return result;
    };

    for (const char* key : { "Pitch", "NormalizedPeak", "Volume", "Pan" })
    {
        const auto fromZero = bakedWith (key, "0");
        EXPECT_FALSE (fromZero.isEmpty()) << key;
        // 4294967306 is 2 to the power of 32 plus 10, so a wrapped sum would read the text as
        // 1e10.
        EXPECT_EQ (bakedWith (key, "1e4294967306"), fromZero) << key;
    }
}

TEST_F (MultiSampleSlot, SampleMapNumbersReadAsTheSamplerReadsThem)
{
    PooledController pc (folder);
    HardcodedMasterFX fx (&pc.mc, "fx");
    auto* slot = fx.getAudioFile (0);
    ASSERT_NE (slot, nullptr);

    // A sample map file's texts as the sampler reads them: a whole number written with its
    // exponent (as a double from 1e6 on is written) is that number, and keys, velocities and
    // groups are held to 0 to 127, so a last key or velocity past every note (the largest int,
    // a number past the ints) keeps the notes up to 127 and a first one below every note keeps
    // them from 0. The pitch is whole cents, and what is no finite number is none. The stereo
    // file has 2000 samples.
    struct Case
    {
        // The texts are written into the map as they stand. The two notes are the ends expected of
        // the key range and of the velocity range alike, so each row gives both the same bounds.
        const char* what;
        const char *loKey, *hiKey, *loVel, *hiVel, *sampleEnd, *pitch;
        int lowestNote, highestNote, numSamples;
        double root;
    };

    const Case cases[] = {
        { "the largest int as the last key and velocity", "0", "2147483647", "0", "2147483647", "0", "0", 0, 127, 2000, 60.0 },
        { "a number past the ints as the last key and velocity", "10", "99999999999", "10", "99999999999", "0", "0", 10, 127, 2000, 60.0 },
        { "the smallest int as the first key and velocity", "-2147483648", "64", "-2147483648", "64", "0", "0", 0, 64, 2000, 60.0 },
        { "a number below the ints as the first key and velocity", "-99999999999", "64", "-99999999999", "64", "0", "0", 0, 64, 2000, 60.0 },
        { "a sample end written with its exponent", "0", "127", "0", "127", "1.5e3", "0", 0, 127, 1500, 60.0 },
        { "a pitch in cents", "0", "127", "0", "127", "0", "50", 0, 127, 2000, 59.5 },
        { "a pitch past every double", "0", "127", "0", "127", "0", "-1e400", 0, 127, 2000, 60.0 },
    };

    int mapIndex = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto id = "edges" + juce::String (mapIndex++);
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", id, nullptr);
        // The root is a plain 60 in all rows, so a difference in the result comes from the pitch
        // text.
        map.appendChild (sample (stereo.getFullPathName(), { { "LoKey", c.loKey }, { "HiKey", c.hiKey }, { "LoVel", c.loVel }, { "HiVel", c.hiVel },
                                                             { "SampleEnd", c.sampleEnd }, { "Root", 60 }, { "Pitch", c.pitch } }),
                         nullptr);
        ASSERT_TRUE (folder.getChildFile ("SampleMaps/" + id + ".xml").replaceWithText (map.toXmlString()));

        slot->fromBase64String ("");
        ASSERT_TRUE (slot->fromBase64String ("{XYZ::SampleMap}{PROJECT_FOLDER}" + id + ".xml"));
        const auto items = slot->getXYZItems();
        ASSERT_EQ (items.size(), 1);
        const auto& keys = items[0].keyRange;
        const auto& velocities = items[0].veloRange;

        // Both ends must lie inside the range, so a limit that is off by one at either side is
        // found.
        for (int note : { c.lowestNote, c.highestNote })
        {
            EXPECT_TRUE (keys.contains (note)) << "key " << note << " in " << keys.getStart() << " to " << keys.getEnd();
            EXPECT_TRUE (velocities.contains (note)) << "velocity " << note << " in " << velocities.getStart() << " to " << velocities.getEnd();
        }

        // One above the highest note must be outside. For a last key of 127 that is 128, so a huge
        // number may not leave the range open.
        EXPECT_FALSE (keys.contains (c.highestNote + 1));
        EXPECT_FALSE (velocities.contains (c.highestNote + 1));
        // A sample end of 0 leaves no length and means the whole file, 2000 samples; "1.5e3" cuts
        // it to 1500.
        EXPECT_EQ (items[0].data->buffer.getNumSamples(), c.numSamples);
        // 50 cents give 60 - 0.5 = 59.5, while "-1e400" is beyond a double and leaves the root at
        // 60.
        EXPECT_EQ (items[0].root, c.root);
    }
}

// Builds one entry more than the limit allows, through each provider in turn, and checks where the
// set stops.
TEST_F (MultiSampleSlot, TheCopiesOfOneSampleSetStayWithinWhatOneAudioFileMayLoad)
{
    PooledController pc (folder);
    HardcodedMasterFX fx (&pc.mc, "fx");
    auto* slot = fx.getAudioFile (0);
    ASSERT_NE (slot, nullptr);

    // Each entry whose gain differs from its file holds a copy of it: a few kilobytes of map
    // on one long file took a copy per entry, 129 entries on this file 1 GiB and the 250,000 a
    // map may have about 2 TB. The copies of one set stop at the samples one audio file may
    // load; the entries before the one that passes it stay.
    constexpr int fileSamples = 1 << 20;
    const auto longFile = writeWav (samples.getChildFile ("long.wav"), noise (2, fileSamples, 3), 44100.0, 32);
    // A copy has 2 channels of 1048576 frames, so 2097152 samples; the limit divided by that is
    // the number of whole copies allowed.
    const auto copiesThatFit = (int) (audio_file_loading::maxTotalSamples / (2 * fileSamples));

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "copies", nullptr);
    juce::String sfzText;

    // The bound is inclusive on purpose: it adds the one entry that passes the limit.
    for (int i = 0; i <= copiesThatFit; ++i)
    {
        // The volume makes each entry hold a copy; without a gain they would all share the cached
        // file. The remainder keeps the keys within 0 to 127.
        map.appendChild (sample (longFile.getFullPathName(), { { "Volume", -1 }, { "LoKey", i % 128 }, { "HiKey", i % 128 } }), nullptr);
        sfzText << "<region> sample=samples/long.wav volume=-1 key=" << (i % 128) << "\n";
    }

    ASSERT_TRUE (folder.getChildFile ("SampleMaps/copies.xml").replaceWithText (map.toXmlString()));
    const auto sfz = folder.getChildFile ("copies.sfz");
    ASSERT_TRUE (sfz.replaceWithText (sfzText));

    // Both providers build their sets the same way.
    for (const auto& reference : { juce::String ("{XYZ::SampleMap}{PROJECT_FOLDER}copies.xml"), "{XYZ::SFZ}" + sfz.getFullPathName() })
    {
        SCOPED_TRACE (reference);
        // Releases the set of the provider before, so that two full sets are not held at the same
        // time.
        slot->fromBase64String ("");
        EXPECT_FALSE (slot->fromBase64String (reference)) << "a set past the limit is refused";

        const auto items = slot->getXYZItems();
        // Counted in 64 bits, so the sum can't overflow however many copies are held.
        juce::int64 held = 0;

        for (const auto& item : items)
            held += (juce::int64) item.data->buffer.getNumChannels() * item.data->buffer.getNumSamples();

        // Each entry added is one whole copy, so the count is exact: the entry that would pass the
        // limit is missing and no earlier one is lost.
        EXPECT_EQ (items.size(), copiesThatFit) << "the entries before the one past the limit stay";
        EXPECT_LE (held, audio_file_loading::maxTotalSamples);
    }

    // Lets go of the large copies before the effect and the engine are torn down.
    slot->fromBase64String ("");
}

} // namespace multi_sample_provider_tests
