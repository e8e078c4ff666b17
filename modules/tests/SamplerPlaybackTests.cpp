// The sampler as the engine builds it: made by the factory with its default envelope,
// restored from the sample-map folder, the resources file and the module-tree loader; the
// envelope filter against scipy, release-start fades, voice effects, the global pitch,
// normalisation, gain tables and velocity crossfades, start offsets, late refills and
// hostile input.

#include "SamplerTestSupport.h"
#include "PooledControllerSupport.h"

#include "core/main_controller/ModuleTreeLoader.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynthGroup.h"
#include "core/processors/ModulatorSynthGroupVoice.h"
#include "core/processors/VoiceEffectProcessor.h"
#include "quor_test/SameSamples.h"

#include <random>

using namespace quor;
using namespace sampler_tests;

namespace sampler_playback_tests
{
// Puts both end points of the table at the same height, so a lookup gives `value` at any position.
// The exported string goes into a sample property such as LowPassTable.
juce::String constantTable (float value)
{
    SampleLookupTable t;
    t.setTablePoint (0, 0.0f, value, 0.5f);
    t.setTablePoint (1, 1.0f, value, 0.5f);
    return t.exportData();
}

// The fixed seed makes each call with the same arguments return the same samples. Left and right
// are drawn in turn from one generator, so the two channels differ.
juce::AudioBuffer<float> noise (int numSamples, float level, unsigned seed = 7)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-level, level);
    juce::AudioBuffer<float> b (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        b.setSample (0, i, d (rng));
        b.setSample (1, i, d (rng));
    }

    return b;
}

/** Two constant parts: `before` up to `split`, `after` from there on. */
juce::AudioBuffer<float> steps (int numSamples, int split, float before, float after)
{
    // A split equal to numSamples never reaches `after`, which is how the tests make a constant
    // signal, for example steps (9600, 9600, 0.25f, 0.25f).
    juce::AudioBuffer<float> b (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, i < split ? before : after);

    return b;
}

// Prepares the sampler before the engine starts. Offline is the default; tests pass false where
// the loading thread has to take part, and then decide themselves whether to wait for it between
// blocks.
void prepareAndStart (MainController& mc, ModulatorSampler& s, bool offline = true)
{
    s.prepareToPlay (48000.0, 512);
    s.setNonRealtime (offline);
    startEngine (mc);
}

// Renders one stereo block straight into `out` from `offset` on. The view points into the memory
// of `out` and copies nothing, so offset + blockSize must not exceed its length. Tests with more
// than two output channels call renderNextBlock themselves.
void renderBlock (MainController& mc, ModulatorSampler& s, juce::AudioBuffer<float>& out, int offset, int blockSize, QuorEventBuffer& events)
{
    float* channels[2] = { out.getWritePointer (0, offset), out.getWritePointer (1, offset) };
    juce::AudioBuffer<float> view (channels, 2, blockSize);
    // The test thread plays the part of the audio thread here, so it holds the audio lock while
    // the voices run.
    const juce::ScopedLock sl (mc.getAudioLockSection());
    s.renderNextBlock (view, events);
}

// Returns the active voice with the lowest index, which need not be the one started first, or
// nullptr when nothing plays; callers have to check for that.
ModulatorSamplerVoice* firstActiveVoice (ModulatorSampler& s)
{
    for (int i = 0; i < s.getNumVoices(); ++i)
        if (auto* v = s.getSamplerVoice (i); v != nullptr && v->isVoiceActiveFlag())
            return v;

    return nullptr;
}

using quor::test::sameSamples;

/** A voice effect that halves the left channel of the voices it sees and counts them. */
struct HalvingVoiceFx : public VoiceEffectProcessor
{
    HalvingVoiceFx (MainController* mc, int voices) : VoiceEffectProcessor (mc, "Halving", voices) {}
    juce::Identifier getType() const override { return "HalvingVoiceFx"; }
    juce::String getDescription() const override { return "halves the left channel"; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    bool hasTail() const override { return false; }
    // Left empty so that a change in the output can come from applyEffect alone.
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}

    void applyEffect (int voice, juce::AudioBuffer<float>& b, int start, int n) override
    {
        // Touching just one channel lets a test tell processed audio from unprocessed by comparing
        // left and right.
        juce::FloatVectorOperations::multiply (b.getWritePointer (0, start), 0.5f, n);

        // The counter array has eight places. A voice with a higher index is still halved but not
        // counted.
        if (juce::isPositiveAndBelow (voice, 8))
            seen[(size_t) voice].fetch_add (1);
    }

    // Counts calls per voice index, starting at zero, so a test looks for entries above 0 rather
    // than adding them up.
    std::array<std::atomic<int>, 8> seen {};
};

// Adds the exchange with Python: rawFile writes rendered audio where numpy can read it, and python
// runs a script over those files and hands back the number it prints.
struct PlaybackFixture : public SamplerFixture
{
    // Writes one channel as bare 32-bit floats without a header, which np.fromfile reads with
    // dtype float32. A length of -1 takes the whole buffer; any other length must not exceed it.
    // An existing file of that name is replaced.
    juce::File rawFile (const juce::String& name, const juce::AudioBuffer<float>& b, int channel = 0, int length = -1)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithData (b.getReadPointer (channel), sizeof (float) * (size_t) (length < 0 ? b.getNumSamples() : length));
        return f;
    }

    // With -c, the first of `args` is sys.argv[1] in the script. The exit code is checked here
    // because callers turn the text into a number, and text without one reads as 0, which would
    // pass their "less than" checks.
    juce::String python (const juce::String& script, const juce::StringArray& args)
    {
        juce::StringArray command { "/usr/bin/python3", "-c", script };
        command.addArray (args);
        juce::String result;
        EXPECT_EQ (test::runProgram (command, &result), 0) << result;
        return result.trim();
    }
};
} // namespace sampler_playback_tests

using namespace sampler_playback_tests;

//==============================================================================
TEST_F (PlaybackFixture, FactorySamplerComesWithTheDefaultEnvelopeAndPlays)
{
    MainController mc;
    DeletionWaiter waiter;
    auto wav = writeWav (folder.getChildFile ("s.wav"), sine (440.0, 9600));
    auto s = makeSampler (mc, 4, false);
    ASSERT_NE (s, nullptr);

    auto* gain = s->getGainChain()->getHandler();
    ASSERT_EQ (gain->getNumProcessors(), 1);
    EXPECT_EQ (gain->getProcessor (0)->getId(), "DefaultEnvelope");
    EXPECT_NE (dynamic_cast<SimpleEnvelope*> (gain->getProcessor (0)), nullptr);

    // The envelope is already there, so a second call must leave the count at 1; two envelopes in
    // the gain chain would both shape the note.
    s->addDefaultEnvelope();
    EXPECT_EQ (gain->getNumProcessors(), 1) << "the chain that receives it adds nothing more";

    s->getSampleMap()->loadUnsavedValueTree (makeMap ({ wav.getFullPathName() }));
    prepareAndStart (mc, *s);
    // Ten blocks are 5120 samples, well within the 9600 of the file, so the sound does not end
    // during the render.
    const auto out = render (mc, *s, 10, 512);
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.4f);
}

// Loads one map by three routes, compares the sounds' data, then compares the audio sample by
// sample. Each route has its own controller, so no pool is shared between them.
TEST_F (PlaybackFixture, MapsFromTheFolderAndTheResourcesFileGiveTheSameSoundsAndTheTreeLoaderRestoresThem)
{
    const auto wav = writeWav (folder.getChildFile ("tone.wav"), sine (330.0, 24000, 0.5f));
    const auto loop = writeWav (folder.getChildFile ("loop.wav"), noise (20000, 0.3f));

    auto map = makeMap ({ wav.getFullPathName(), loop.getFullPathName() });
    map.setProperty ("ID", "piano", nullptr);
    // The key split at 64/65 gives each sound its own range, so that note 60 plays the first and
    // note 67 the second.
    map.getChild (0).setProperty (Ids::HiKey, 64, nullptr);
    map.getChild (0).setProperty (Ids::Volume, -6.0, nullptr);
    map.getChild (0).setProperty (Ids::Pan, 30, nullptr);
    map.getChild (1).setProperty (Ids::LoKey, 65, nullptr);
    // The loop is needed for the comparison: note 67 reads 20480 * 1.498, about 30700 samples, in
    // 40 blocks, more than the 20000 in the file.
    map.getChild (1).setProperty (Ids::LoopEnabled, 1, nullptr);
    map.getChild (1).setProperty (Ids::LoopStart, 2000, nullptr);
    map.getChild (1).setProperty (Ids::LoopEnd, 12000, nullptr);
    map.getChild (1).setProperty (Ids::LoopXFade, 500, nullptr);

    const auto projectA = folder.getChildFile ("A");
    projectA.getChildFile ("SampleMaps").createDirectory();
    projectA.getChildFile ("SampleMaps/piano.xml").replaceWithText (map.toXmlString());

    // Starts the engine, renders both notes one after the other and joins them, the low note in
    // the first half and the high one in the second. All three controllers go through the same
    // sequence, so their results can be compared directly.
    auto play = [] (MainController& mc, ModulatorSampler& s) {
        prepareAndStart (mc, s);
        auto low = render (mc, s, 40, 512, 60);
        auto high = render (mc, s, 40, 512, 67);
        juce::AudioBuffer<float> both (2, low.getNumSamples() * 2);

        for (int c = 0; c < 2; ++c)
        {
            both.copyFrom (c, 0, low, c, 0, low.getNumSamples());
            both.copyFrom (c, low.getNumSamples(), high, c, 0, high.getNumSamples());
        }

        return both;
    };

    // From the project's "SampleMaps" folder.
    PooledController a (projectA);
    auto& fromFolder = a.addSampler (4);
    fromFolder.loadSampleMap (a.mapReference ("piano.xml"));
    ASSERT_EQ (fromFolder.getNumSounds(), 2);
    // Taken before anything has played. It carries the reference to the map and not the map
    // itself, which is why the third controller needs the pool data as well.
    const auto moduleTree = a.mc.getMainSynthChain()->saveToValueTree();
    EXPECT_TRUE (moduleTree.toXmlString().contains ("SampleMapID=\"{PROJECT_FOLDER}piano.xml\""));

    // The exported pool data, as the plug-in reads it from "SampleMapResources.dat".
    a.pools.getSampleMapPool().loadAllFilesOfFolder();
    // Project B gets no "SampleMaps" folder, so its map can come from the resources file alone.
    const auto projectB = folder.getChildFile ("B");
    projectB.createDirectory();
    const auto resources = projectB.getChildFile ("SampleMapResources.dat");
    {
        // The inner scope closes the stream, so the data is on disk before the next controller
        // opens the file.
        juce::FileOutputStream out (resources);
        ASSERT_TRUE (a.pools.getSampleMapPool().getDataProvider().writePool (out).wasOk());
    }

    PooledController b (projectB);
    // release() gives up the unique_ptr, so the raw stream now belongs to the receiving side and
    // the test must not delete it.
    ASSERT_TRUE (b.pools.getSampleMapPool().getDataProvider().restorePool (resources.createInputStream().release()).wasOk());
    auto& fromResources = b.addSampler (4);
    fromResources.loadSampleMap (b.mapReference ("piano.xml"));
    ASSERT_EQ (fromResources.getNumSounds(), 2);

    // Compares by index, so the order of the sounds has to match along with their properties.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE (fromResources.getSamplerSound (i)->getData().isEquivalentTo (fromFolder.getSamplerSound (i)->getData())) << "sound " << i;

    // The module-tree loader builds the sampler from the first controller's tree.
    PooledController c (projectB);
    // The pool is filled before the tree is rebuilt, because the rebuilt sampler looks its map up
    // there by reference.
    ASSERT_TRUE (c.pools.getSampleMapPool().getDataProvider().restorePool (resources.createInputStream().release()).wasOk());
    ASSERT_EQ (c.mc.getModuleTreeLoader().rebuildFromModuleTree (moduleTree), Dispatchable::OK);
    auto* restored = dynamic_cast<ModulatorSampler*> (c.mc.getMainSynthChain()->getHandler()->getProcessor (0));
    ASSERT_NE (restored, nullptr);
    ASSERT_EQ (restored->getNumSounds(), 2);
    ASSERT_EQ (restored->getGainChain()->getHandler()->getNumProcessors(), 1) << "the stored envelope, not a second one";
    EXPECT_EQ (restored->getGainChain()->getHandler()->getProcessor (0)->getId(), "DefaultEnvelope");

    const auto outFolder = play (a.mc, fromFolder);
    const auto outResources = play (b.mc, fromResources);
    const auto outRestored = play (c.mc, *restored);

    // Checks both halves for sound first; silent renders would otherwise pass the equality checks
    // below.
    EXPECT_GT (outFolder.getMagnitude (0, 0, outFolder.getNumSamples() / 2), 0.1f);
    EXPECT_GT (outFolder.getMagnitude (0, outFolder.getNumSamples() / 2, outFolder.getNumSamples() / 2), 0.1f);
    EXPECT_TRUE (sameSamples (outFolder, outResources)) << "the resources file gives the folder's sounds";
    EXPECT_TRUE (sameSamples (outFolder, outRestored)) << "the restored sampler plays as the one it was saved from";
}

// Writes good pool data once, damages a copy in two ways and expects no sounds from either,
// together with a message from whichever step notices the damage.
TEST_F (PlaybackFixture, DamagedResourcesFileIsReportedAndLoadsNoSounds)
{
    const auto wav = writeWav (folder.getChildFile ("tone.wav"), sine (330.0, 4800));
    const auto projectA = folder.getChildFile ("A");
    projectA.getChildFile ("SampleMaps").createDirectory();
    projectA.getChildFile ("SampleMaps/piano.xml").replaceWithText (makeMap ({ wav.getFullPathName() }).toXmlString());

    juce::MemoryBlock data;
    {
        PooledController a (projectA);
        a.pools.getSampleMapPool().loadAllFilesOfFolder();
        // The false replaces the block's contents instead of appending. The stream may allocate
        // more than it writes and trims the block when it is destroyed, so `data` is used only
        // after this scope.
        juce::MemoryOutputStream out (data, false);
        ASSERT_TRUE (a.pools.getSampleMapPool().getDataProvider().writePool (out).wasOk());
    }

    // Cut short, and with its middle overwritten.
    for (auto damage : { 0, 1 })
    {
        // Each round damages a fresh copy. Round 0 keeps the first half; round 1 overwrites the
        // middle third, bytes 300 to 599 of 900, and leaves the size and both ends as they were.
        juce::MemoryBlock bad (data);

        if (damage == 0)
            bad.setSize (bad.getSize() / 2);
        else
            for (size_t i = bad.getSize() / 3; i < bad.getSize() * 2 / 3; ++i)
                static_cast<char*> (bad.getData())[i] = (char) 0xA5;

        PooledController b (folder.getChildFile ("B"));
        // The true makes the stream keep its own copy of the bytes, so it does not depend on how
        // long `bad` lives.
        const auto r = b.pools.getSampleMapPool().getDataProvider().restorePool (new juce::MemoryInputStream (bad, true));
        auto& s = b.addSampler (2);
        // Loading is tried even when the restore failed: the sampler must cope with a map that is
        // not in the pool.
        s.loadSampleMap (b.mapReference ("piano.xml"));
        EXPECT_EQ (s.getNumSounds(), 0) << "damage " << damage;

        // Damage may be noticed at either step. A restore that fails carries its own message; one
        // that accepts the bytes leaves it to the map loading to write to the log.
        if (r.wasOk())
            EXPECT_FALSE (b.host.log.isEmpty()) << "a map that cannot be read is reported";
        else
            EXPECT_TRUE (r.getErrorMessage().isNotEmpty());
    }
}

// Renders the same noise once for each filter order at a constant cutoff, then lets one Python run
// filter the source with the matching number of stages and report the largest deviation.
TEST_F (PlaybackFixture, EnvelopeFilterMatchesAScipyCascadeOfOnePoles)
{
    // 24 blocks of 512, so the render covers the input exactly.
    constexpr int length = 12288;
    const auto input = noise (length, 0.5f);
    // Stored with 32 bits so that rounding to 16 bits does not use up the tolerance of 2.0e-5.
    const auto wav = writeWav (folder.getChildFile ("noise.wav"), input, 48000.0, 32);
    const auto cutoff = ModulatorSamplerSound::EnvelopeTable::convertValue (ModulatorSamplerSound::EnvelopeTable::LowPass, 0.5f);
    EXPECT_NEAR (cutoff, 2589.0f, 1.0f);

    struct Case { float order; int stages; };
    // The counts fit one stage per 6 of order: 12 gives 2, 16 gives 2.67 and is taken as 3, 30
    // gives 5. Order 0 still has one stage, and 300 shows that 5 is the upper bound.
    const Case cases[] = { { 0.0f, 1 }, { 12.0f, 2 }, { 16.0f, 3 }, { 30.0f, 5 }, { 300.0f, 5 } };
    // The script expects the input file and the cutoff first, then pairs of stage count and output
    // file, which is why its loop starts at 3 and steps by 2.
    juce::StringArray args { rawFile ("in.raw", input).getFullPathName(), juce::String (cutoff, 6) };

    for (auto& c : cases)
    {
        MainController mc;
        DeletionWaiter waiter;
        auto owned = makeSampler (mc, 2);
        auto& s = *owned;
        s.setAttributeDirect (ModulatorSampler::LowPassEnvelopeOrder, c.order);
        auto map = makeMap ({ wav.getFullPathName() });
        map.getChild (0).setProperty (Ids::LowPassTable, constantTable (0.5f), nullptr);
        s.getSampleMap()->loadUnsavedValueTree (map);
        ASSERT_NE (s.getEnvelopeFilter(), nullptr) << "a low-pass table builds the filter";
        prepareAndStart (mc, s);
        EXPECT_EQ (s.getEnvelopeFilter()->getOrder(), c.stages) << c.order;

        const auto out = render (mc, s, length / 512, 512);
        args.add (juce::String (c.stages));
        // The name holds the order as well as the stage count, because orders 30 and 300 both give
        // 5 stages and the second file would replace the first.
        args.add (rawFile ("out" + juce::String (c.stages) + "_" + juce::String ((int) c.order) + ".raw", out, 0, length).getFullPathName());
    }

    // scipy filters the input with the stage count of each case; the largest difference of
    // all cases is printed.
    const auto worst = python (
        "import numpy as np, scipy.signal as ss, sys\n"
        "x = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)\n"
        "c = np.exp(-2*np.pi*float(sys.argv[2])/48000.0)\n"
        "worst = 0.0\n"
        "for i in range(3, len(sys.argv), 2):\n"
        "    y = x\n"
        "    for k in range(int(sys.argv[i])): y = ss.lfilter([1-c], [1, -c], y)\n"
        "    out = np.fromfile(sys.argv[i+1], dtype=np.float32)\n"
        "    worst = max(worst, np.max(np.abs(out - y)))\n"
        "print(worst)\n", args);

    EXPECT_LT (worst.getDoubleValue(), 2.0e-5) << worst;
}

// The file holds 0.25 before the release start and 0.75 after it, so the output level shows
// directly how much of each position is mixed in. The 12 blocks read only up to 6144 at the
// playing position, hence 0.75 can appear only by way of the release start.
TEST_F (PlaybackFixture, ReleaseStartCrossfadesFromThePlayingPosition)
{
    const auto wav = writeWav (folder.getChildFile ("steps.wav"), steps (20000, 10000, 0.25f, 0.75f));

    struct Case { int fadeTime; float gamma; int matching; bool realtime; const char* name; };
    const Case cases[] = { { 1000, 1.0f, 0, false, "linear fade" },
                           { 1000, 2.0f, 0, false, "gamma 2" },
                           { 1000, 1.0f, 0, true, "linear fade, loading thread" },
                           { 0, 1.0f, 0, false, "jump" },
                           { 0, 1.0f, 1, false, "jump, volume matched" },
                           { 800, 1.0f, 1, false, "fade, volume matched" } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MainController mc;
        DeletionWaiter waiter;
        auto owned = makeSampler (mc, 2);
        auto& s = *owned;
        auto map = makeMap ({ wav.getFullPathName() });
        map.getChild (0).setProperty (Ids::ReleaseStart, 10000, nullptr);
        s.getSampleMap()->loadUnsavedValueTree (map);

        StreamingHelpers::SharedReleaseStartOptions::Ptr options = new StreamingHelpers::SharedReleaseStartOptions();
        options->options.releaseFadeTime = c.fadeTime;
        options->options.fadeGamma = c.gamma;
        options->options.gainMatchingMode = c.matching;
        // Keeps the release start at exactly 10000; these constant levels have no zero crossing to
        // move it to.
        options->options.useAscendingZeroCrossing = false;
        s.setReleaseStartOptions (options);
        EXPECT_TRUE (s.hasAnyReleaseStart());
        prepareAndStart (mc, s, ! c.realtime);

        auto& pool = mc.getSampleManager().getGlobalSampleThreadPool();
        juce::AudioBuffer<float> out (2, 512 * 12);
        out.clear();

        for (int block = 0; block < 12; ++block)
        {
            QuorEventBuffer events;

            if (block == 0)
                events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));

            // Triggered before block 4 is rendered, so the fade begins at output sample 4 * 512 =
            // 2048, the index the expected values use.
            if (block == 4)
                if (auto* v = firstActiveVoice (s))
                    v->triggerReleaseStart();

            renderBlock (mc, s, out, block * 512, 512, events);

            // Lets the loading thread finish before the next block, which keeps the real-time case
            // repeatable.
            while (c.realtime && ! pool.isIdle())
                std::this_thread::yield();
        }

        // Volume matching scales the release part to the level being played: 0.75 * (0.25 / 0.75)
        // = 0.25, so the matched cases stay at 0.25 throughout.
        const float gain = c.matching == 1 ? 0.25f / 0.75f : 1.0f;
        int wrong = 0;

        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            float expected = 0.25f;

            if (i >= 2048)
            {
                const int k = i - 2048;
                // Halfway through a fade of 1000, k = 500 gives t = 0.5. The linear fade then
                // expects 0.5, while gamma 2 gives in = 0.25 and expects 0.375. A fade time of 0
                // sets t to 1 at once and avoids the division.
                const auto t = c.fadeTime > 0 ? juce::jmin (1.0f, (float) k / (float) c.fadeTime) : 1.0f;
                const auto in = std::pow (t, c.gamma);
                expected = 0.25f * (1.0f - in) + 0.75f * gain * in;
            }

            // `wrong` goes up only for samples out of tolerance, and the short circuit ends the
            // reports after three, so one bad fade does not print thousands of lines.
            if (std::abs (out.getSample (0, i) - expected) > 1.0e-4f && wrong++ < 3)
                ADD_FAILURE() << "sample " << i << ": " << out.getSample (0, i) << " instead of " << expected;
        }

        // Adds up both voices, since the release may use either; an underrun would mean that a gap
        // of silence entered the comparison.
        EXPECT_EQ (s.getSamplerVoice (0)->getWrappedVoice().getLoader().getNumUnderruns()
                       + s.getSamplerVoice (1)->getWrappedVoice().getLoader().getNumUnderruns(), 0);
    }
}

// Checks that setting the options moves the release start of a sound that is already loaded, and
// that its release buffer is filled from the new position.
TEST_F (PlaybackFixture, AscendingZeroCrossingMovesTheReleaseStart)
{
    juce::AudioBuffer<float> wave = sine (100.0, 24000, 0.5f);
    const auto wav = writeWav (folder.getChildFile ("sine.wav"), wave, 48000.0, 32);
    MainController mc;
    auto owned = makeSampler (mc, 2);
    auto& s = *owned;
    auto map = makeMap ({ wav.getFullPathName() });
    map.getChild (0).setProperty (Ids::ReleaseStart, 1000, nullptr); // inside a falling half-wave
    s.getSampleMap()->loadUnsavedValueTree (map);
    auto* stream = s.getSamplerSound (0)->getReferenceToSound (0);
    // Without options the value from the map is used unchanged.
    EXPECT_EQ (stream->getReleaseStart(), 1000);

    StreamingHelpers::SharedReleaseStartOptions::Ptr options = new StreamingHelpers::SharedReleaseStartOptions();
    options->options.useAscendingZeroCrossing = true;
    s.setReleaseStartOptions (options);

    const auto start = (int) stream->getReleaseStart();
    EXPECT_GT (start, 1000);
    // A rising crossing is a negative sample followed by one at or above zero. The periods start
    // at multiples of 480, so the first one after 1000 is 3 * 480 = 1440; rounding in the sine may
    // shift it by one sample.
    EXPECT_LT (wave.getSample (0, start - 1), 0.0f);
    EXPECT_GE (wave.getSample (0, start), 0.0f);
    EXPECT_NEAR (start, 1440, 1) << "the 100 Hz sine rises through 0 every 480 samples";
    // The file stores 32-bit floats, so the buffer's first sample can be compared exactly.
    EXPECT_EQ (stream->getReleaseBuffer().getSample (0, 0), wave.getSample (0, start));
}

TEST_F (PlaybackFixture, VoiceEffectsOfTheEffectChainRunPerVoice)
{
    const auto wav = writeWav (folder.getChildFile ("dc.wav"), steps (9600, 9600, 0.25f, 0.25f));

    for (int mics : { 1, 2 })
    {
        MainController mc;
        DeletionWaiter waiter;
        auto owned = makeSampler (mc, 4);
        auto& s = *owned;
        // The raw pointer is kept to read the counters later; the chain holds the effect from the
        // add on, so the test does not delete it.
        auto* fx = new HalvingVoiceFx (&mc, 4);
        s.getEffectChain()->getHandler()->add (fx, nullptr);

        juce::ValueTree map = makeMap ({ wav.getFullPathName() });

        if (mics == 2)
        {
            auto sample = map.getChild (0);

            // Both positions use the same file, so any difference between them in the output comes
            // from the effect and the routing.
            for (int m = 0; m < 2; ++m)
            {
                juce::ValueTree mic ("file");
                mic.setProperty (Ids::FileName, wav.getFullPathName(), nullptr);
                sample.addChild (mic, -1, nullptr);
            }

            map.setProperty ("MicPositions", "Close;Room;", nullptr);
        }

        s.getSampleMap()->loadUnsavedValueTree (map);
        prepareAndStart (mc, s);

        // One stereo pair per microphone. renderBlock passes on two channels only, which is why
        // this test renders by itself.
        juce::AudioBuffer<float> out (2 * mics, 512);
        out.clear();
        QuorEventBuffer events;
        events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));
        // The second note plays at another pitch, which does not matter with a constant signal:
        // each voice still gives 0.25.
        events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 64, 100, 1));
        {
            const juce::ScopedLock sl (mc.getAudioLockSection());
            s.renderNextBlock (out, events);
        }

        int voicesSeen = 0;

        for (auto& n : fx->seen)
            voicesSeen += n.load() > 0 ? 1 : 0;

        // Two voices of 0.25 per microphone; the stereo matrix sums the microphones' pairs and
        // the effect halved the first channel of each voice.
        EXPECT_EQ (voicesSeen, 2) << mics << " microphones";
        // With one microphone the left side is 2 * 0.25 * 0.5 = 0.25. With two, the untouched
        // second pair adds 2 * 0.25, giving 0.75 on the left and 1.0 on the right.
        EXPECT_NEAR (out.getSample (0, 100), mics == 1 ? 0.25f : 0.75f, 1.0e-6f) << mics << " microphones";
        EXPECT_NEAR (out.getSample (1, 100), mics == 1 ? 0.5f : 1.0f, 1.0e-6f) << mics << " microphones";
    }
}

// The length of the note tells how often the factor was applied: about 48000 samples if not at
// all, 24000 if once, 12000 if twice. The 51200 samples rendered leave room for each of these.
TEST_F (PlaybackFixture, GlobalPitchFactorActsOnce)
{
    const auto wav = writeWav (folder.getChildFile ("s.wav"), sine (440.0, 48000));
    MainController mc;
    DeletionWaiter waiter;
    mc.setGlobalPitchFactor (2.0);
    auto owned = makeSampler (mc, 2);
    auto& s = *owned;
    s.getSampleMap()->loadUnsavedValueTree (makeMap ({ wav.getFullPathName() }));
    prepareAndStart (mc, s);
    const auto out = render (mc, s, 100, 512);

    // Searches for the last sample that is not zero instead of the first zero, because the sine
    // passes through zero on its way.
    int lastNonZero = 0;

    for (int i = 0; i < out.getNumSamples(); ++i)
        if (out.getSample (0, i) != 0.0f)
            lastNonZero = i;

    EXPECT_NEAR (lastNonZero, 24000, 2) << "a factor of 2 plays 1 s in 0.5 s";
}

// The gain is the reciprocal of the peak, 1 / 0.25 = 4, and must reach the output as well as the
// getter. The 32-bit file keeps the quiet peak precise enough for the tolerance of 0.001.
TEST_F (PlaybackFixture, NormalisedQuarterPeakRendersAtPeakOne)
{
    const auto wav = writeWav (folder.getChildFile ("quiet.wav"), sine (440.0, 9600, 0.25f), 48000.0, 32);
    MainController mc;
    DeletionWaiter waiter;
    auto owned = makeSampler (mc, 2);
    auto& s = *owned;
    auto map = makeMap ({ wav.getFullPathName() });
    map.getChild (0).setProperty (Ids::Normalized, 1, nullptr);
    s.getSampleMap()->loadUnsavedValueTree (map);
    EXPECT_NEAR (s.getSamplerSound (0)->getNormalizedGain(), 4.0f, 1.0e-3f);
    prepareAndStart (mc, s);
    const auto out = render (mc, s, 18, 512);
    EXPECT_NEAR (out.getMagnitude (0, 0, out.getNumSamples()), 1.0f, 1.0e-3f);
}

// Uses a constant signal of 0.25, so the output divided by 0.25 is the gain itself, and lets numpy
// compute the expected curves on its own.
TEST_F (PlaybackFixture, GainTableRampsAndVelocityCrossfadesAgainstNumpy)
{
    constexpr int length = 48000;
    const auto wav = writeWav (folder.getChildFile ("dc.wav"), steps (length, length, 0.25f, 0.25f));

    // A gain curve rising from 0 to 1 over the sample: the gain goes from 0 to 2.
    {
        MainController mc;
        DeletionWaiter waiter;
        auto owned = makeSampler (mc, 2);
        auto& s = *owned;
        auto map = makeMap ({ wav.getFullPathName() });
        // The table value is doubled to get the gain: the middle point of 0.5 is unity, so the
        // output is 0.25 at sample 24000 and approaches 0.5 at the end.
        map.getChild (0).setProperty (Ids::GainTable, nonEmptyTableData(), nullptr); // (0, 0), (0.5, 0.5), (1, 1)
        s.getSampleMap()->loadUnsavedValueTree (map);
        prepareAndStart (mc, s);
        const auto out = render (mc, s, length / 512, 512);

        const auto worst = python ("import numpy as np, sys\n"
                                   "y = np.fromfile(sys.argv[1], dtype=np.float32)\n"
                                   "expected = 0.25 * 2.0 * np.arange(len(y)) / float(sys.argv[2])\n"
                                   "print(np.max(np.abs(y - expected)))\n",
                                   { rawFile ("ramp.raw", out, 0, length - 512).getFullPathName(), juce::String (length) });

        // One lookup value per 32 samples and one ramp per block: within a block's change.
        EXPECT_LT (worst.getDoubleValue(), 0.5 * 512.0 / length) << worst;
    }

    // The upper crossfade of a sample that ends at velocity 80 and fades over 20 steps.
    {
        MainController mc;
        DeletionWaiter waiter;
        auto owned = makeSampler (mc, 8);
        auto& s = *owned;
        auto map = makeMap ({ wav.getFullPathName() });
        // The fade covers velocities 60 to 80, which gives 1 at 60, 0.75 at 65, 0.5 at 70 and 0.05
        // at 79.
        map.getChild (0).setProperty (Ids::HiVel, 80, nullptr);
        map.getChild (0).setProperty (Ids::UpperVelocityXFade, 20, nullptr);
        s.getSampleMap()->loadUnsavedValueTree (map);
        prepareAndStart (mc, s);

        juce::StringArray levels;

        int note = 60;

        for (int velocity : { 60, 65, 70, 79 })
        {
            juce::AudioBuffer<float> out (2, 512);
            out.clear();
            QuorEventBuffer on;
            on.addEvent (QuorEvent (QuorEvent::Type::NoteOn, note++, velocity, 1));
            renderBlock (mc, s, out, 0, 512, on);
            // Dividing by the file's level leaves the crossfade gain.
            levels.add (juce::String (out.getSample (0, 100) / 0.25f, 7));

            // Each level alone: the voice ends before the next velocity plays.
            const juce::ScopedLock sl (mc.getAudioLockSection());

            // Without this the next reading would be the sum of two voices.
            if (auto* v = firstActiveVoice (s))
                v->clearVoiceState();
        }

        const auto worst = python ("import numpy as np, sys\n"
                                   "v = np.array([60, 65, 70, 79])\n"
                                   "expected = np.clip(1.0 - (v - 60) / 20.0, 0, 1)\n"
                                   "print(np.max(np.abs(np.array([float(a) for a in sys.argv[1:]]) - expected)))\n", levels);
        EXPECT_LT (worst.getDoubleValue(), 1.0e-5) << levels.joinIntoString (" ");
    }
}

// Starts a voice by hand for each case and reads its offset. Nothing is rendered, so the engine
// need not run.
TEST_F (PlaybackFixture, SampleStartOffsets)
{
    const auto wav = writeWav (folder.getChildFile ("s.wav"), sine (220.0, 24000));
    MainController mc;
    DeletionWaiter waiter;
    auto owned = makeSampler (mc, 2);
    auto& s = *owned;
    auto map = makeMap ({ wav.getFullPathName() });
    map.getChild (0).setProperty (Ids::SampleStartMod, 1000, nullptr);
    s.getSampleMap()->loadUnsavedValueTree (map);
    s.prepareToPlay (48000.0, 512);

    struct Case { float modValue; int offset; };
    // Positive values are a fraction of SampleStartMod: 0.5 gives 500, and 2.0 is held at 1000.
    // Negative values are a number of samples: -300 gives 300, and -3000 is held at 1000.
    const Case cases[] = { { 0.5f, 500 }, { -300.0f, 300 }, { -3000.0f, 1000 }, { 2.0f, 1000 }, { 0.0f, 0 } };
    auto* v = s.getSamplerVoice (0);

    for (auto& c : cases)
    {
        // Set before startNote, which works out the offset from it.
        v->setSampleStartModValue (c.modValue);
        v->startNote (60, 1.0f, s.getSamplerSound (0), 0);
        EXPECT_EQ (v->getSampleStartOffset(), c.offset) << c.modValue;
        // The read position has to begin at the offset; a correct getter alone would not move the
        // sound.
        EXPECT_EQ (v->getWrappedVoice().getUptime(), (double) c.offset);
        // Returns the voice to idle, so that each case starts from the same state.
        v->clearVoiceState();
    }
}

// Starts two notes, then ends their voices in the order they began and watches the stored key
// velocities. Ending the older voice must not change either key.
TEST_F (PlaybackFixture, MultiMicVoiceReleasesTheKeyOnlyAsTheLastStartedVoice)
{
    const auto wav = writeWav (folder.getChildFile ("s.wav"), sine (220.0, 48000));
    MainController mc;
    DeletionWaiter waiter;
    auto owned = makeSampler (mc, 4);
    auto& s = *owned;
    juce::ValueTree map ("samplemap");
    map.setProperty ("MicPositions", "Close;Room;", nullptr);
    juce::ValueTree sample ("sample");
    sample.setProperty (Ids::Root, 60, nullptr);
    sample.setProperty (Ids::HiKey, 127, nullptr);
    sample.setProperty (Ids::HiVel, 127, nullptr);

    for (int m = 0; m < 2; ++m)
    {
        juce::ValueTree mic ("file");
        mic.setProperty (Ids::FileName, wav.getFullPathName(), nullptr);
        sample.addChild (mic, -1, nullptr);
    }

    map.addChild (sample, -1, nullptr);
    s.getSampleMap()->loadUnsavedValueTree (map);
    ASSERT_EQ (s.getNumMicPositions(), 2);
    prepareAndStart (mc, s);

    juce::AudioBuffer<float> out (4, 512);
    QuorEventBuffer events;
    QuorEvent first (QuorEvent::Type::NoteOn, 60, 100, 1);
    // The transposition separates the event's note, 60, from the key that is recorded, 62. A
    // velocity stored under the untransposed note would fail the check on key 62.
    first.setTransposeAmount (2);
    events.addEvent (first);
    {
        const juce::ScopedLock sl (mc.getAudioLockSection());
        s.renderNextBlock (out, events);
    }

    QuorEventBuffer second;
    second.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 70, 90, 1));
    {
        const juce::ScopedLock sl (mc.getAudioLockSection());
        s.renderNextBlock (out, second);
    }

    ASSERT_EQ (s.getKeyVelocity (62), 100);
    ASSERT_EQ (s.getKeyVelocity (70), 90);

    ModulatorSamplerVoice* older = nullptr;
    ModulatorSamplerVoice* newer = nullptr;

    // The conditional picks which pointer to assign. getNoteNumber gives the untransposed 60 for
    // the first note, so it tells the two voices apart.
    for (int i = 0; i < s.getNumVoices(); ++i)
        if (auto* v = s.getSamplerVoice (i); v != nullptr && v->isVoiceActiveFlag())
            (v->getCurrentEvent().getNoteNumber() == 60 ? older : newer) = v;

    ASSERT_NE (older, nullptr);
    ASSERT_NE (newer, nullptr);
    EXPECT_TRUE (older->isMultiMicVoice());

    {
        // The voice state belongs to the audio side, so the voice is ended under the audio lock.
        const juce::ScopedLock sl (mc.getAudioLockSection());
        older->clearVoiceState();
    }

    EXPECT_EQ (s.getKeyVelocity (62), 100) << "an older voice leaves the keys alone";
    EXPECT_EQ (s.getKeyVelocity (70), 90);

    {
        const juce::ScopedLock sl (mc.getAudioLockSection());
        newer->clearVoiceState();
    }

    EXPECT_EQ (s.getKeyVelocity (70), 0) << "the last started voice releases its key";
}

// The file is never created: the check has to object to the absolute path as such. The three
// position strings cover a map without positions, one whose list is a lone separator, and one with
// the file in a child node.
TEST_F (PlaybackFixture, AbsolutePathInTheSampleCheckIsLoggedAndShownWithoutAWindow)
{
    const auto path = folder.getChildFile ("abs.wav").getFullPathName();

    // "" is a map that names no positions: its file is on the sample, and is checked too.
    for (auto* mics : { "", ";", "Close;Room;" })
    {
        MainController mc;
        auto map = makeMap ({ path });

        if (*mics != 0)
            map.setProperty ("MicPositions", mics, nullptr);

        // Only the named positions get a "file" child; for "" and ";" the path stays on the sample
        // itself.
        if (juce::String (mics).length() > 1)
        {
            auto sample = map.getChild (0);
            juce::ValueTree mic ("file");
            mic.setProperty (Ids::FileName, path, nullptr);
            sample.addChild (mic, -1, nullptr);
        }

        // From a worker thread: the check must not need the message thread.
        juce::String missing;
        // The join blocks the test thread at once, so a check that waited for the message thread
        // would hang here. It also makes reading `missing` afterwards free of a race.
        std::thread ([&] { missing = SampleMap::checkSampleReferences (mc, map, folder, {}); }).join();

        EXPECT_EQ (missing, path) << mics;
        EXPECT_EQ (mc.getCurrentOverlayState(), OverlayMessageBroadcaster::CustomErrorMessage) << mics;
        EXPECT_TRUE (mc.getCurrentOverlayMessage().contains ("is a absolute path")) << mc.getCurrentOverlayMessage();
    }
}

// Holds the loading thread with a job, renders past the preload, then frees the thread and checks
// that the same voice recovers without a new note.
TEST_F (PlaybackFixture, ALateRefillGivesSilenceAndAnUnderrunWithoutWaiting)
{
    const auto wav = writeWav (folder.getChildFile ("dc.wav"), steps (96000, 96000, 0.5f, 0.5f));
    MainController mc;
    DeletionWaiter waiter;
    auto owned = makeSampler (mc, 2);
    auto& s = *owned;
    s.getSampleMap()->loadUnsavedValueTree (makeMap ({ wav.getFullPathName() }));
    prepareAndStart (mc, s, false);

    // No refill can happen while the blocker holds the loading thread.
    auto& pool = mc.getSampleManager().getGlobalSampleThreadPool();
    juce::ReferenceCountedObjectPtr<LoadingThreadBlocker> blocker (new LoadingThreadBlocker());
    pool.addJob (blocker.get());
    // Waits until the blocker really runs. The note must not start while the thread could still
    // serve a refill first.
    ASSERT_TRUE (test::pumpUntil ([&] { return blocker->running.load(); }, 2000));

    // The preload holds 8192 samples: the blocks after it find no loaded chunk.
    const auto out = render (mc, s, 24, 512);
    auto& loader = s.getSamplerVoice (0)->getWrappedVoice().getLoader();
    EXPECT_GT (loader.getNumUnderruns(), 0);
    EXPECT_NEAR (out.getMagnitude (0, 0, 8192), 0.5f, 1.0e-4f);
    // The preload ends after 16 blocks, at 8192. One further block is left out of the check, and
    // the rest up to 12288 must be exactly zero.
    EXPECT_EQ (out.getMagnitude (0, 8192 + 512, out.getNumSamples() - 8192 - 512), 0.0f) << "silence for the gap";

    blocker->release.store (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return pool.isIdle(); }, 2000));

    juce::AudioBuffer<float> later (2, 512);
    later.clear();
    QuorEventBuffer none;
    // This block gives the freed thread a chance to receive a request, and its audio is not
    // checked. After the wait, the next block has to sound again.
    renderBlock (mc, s, later, 0, 512, none);
    ASSERT_TRUE (test::pumpUntil ([&] { return pool.isIdle(); }, 2000));
    later.clear();
    renderBlock (mc, s, later, 0, 512, none);
    EXPECT_NEAR (later.getMagnitude (0, 0, 512), 0.5f, 1.0e-4f) << "the voice streams again once the thread is free";
}

// Removes the file in the middle of a streamed note. The voice may run dry, but it must neither
// produce non-finite samples nor repeat old buffers.
TEST_F (PlaybackFixture, AFileDeletedWhileStreamingGivesSilence)
{
    const auto wav = writeWav (folder.getChildFile ("doomed.wav"), steps (96000, 96000, 0.5f, 0.5f));
    MainController mc;
    DeletionWaiter waiter;
    auto owned = makeSampler (mc, 2);
    auto& s = *owned;
    s.getSampleMap()->loadUnsavedValueTree (makeMap ({ wav.getFullPathName() }));
    auto* stream = s.getSamplerSound (0)->getReferenceToSound (0);
    prepareAndStart (mc, s, false);

    auto& pool = mc.getSampleManager().getGlobalSampleThreadPool();
    int block = 0;
    const auto out = render (mc, s, 48, 512, 60, [&] {
        if (++block == 4)
        {
            // The handles are closed before the deletion because on some systems an open handle
            // goes on reading a deleted file, and the loss would never show.
            stream->getFileReader().closeFileHandles();
            wav.deleteFile();
        }

        while (! pool.isIdle())
            std::this_thread::yield();
    });

    // Looks at each sample, since a magnitude taken over the whole range could miss a NaN.
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (out.getSample (0, i)));

    EXPECT_NEAR (out.getMagnitude (0, 0, 4096), 0.5f, 1.0e-4f);
    // The preload (8192) and the two chunks loaded before the deletion (2 x 4096) play; what
    // could no longer be read is silence.
    EXPECT_EQ (out.getMagnitude (0, 36 * 512, 12 * 512), 0.0f);
}

// All entries name the same file and differ only in their keys, so they should share one stream.
// The limit of 1 GB allows roughly 10.7 kB for each of the 100000 sounds.
TEST_F (PlaybackFixture, AHundredThousandSamplesLoadWithinBoundedMemory)
{
    const auto wav = writeWav (folder.getChildFile ("s.wav"), sine (220.0, 4800));
    MainController mc;
    DeletionWaiter waiter;
    auto owned = makeSampler (mc, 2);
    auto& s = *owned;

    juce::ValueTree map ("samplemap");

    for (int i = 0; i < 100000; ++i)
    {
        juce::ValueTree sample ("sample");
        sample.setProperty (Ids::FileName, wav.getFullPathName(), nullptr);
        sample.setProperty (Ids::Root, i % 128, nullptr);
        sample.setProperty (Ids::LoKey, i % 128, nullptr);
        sample.setProperty (Ids::HiKey, i % 128, nullptr);
        map.addChild (sample, -1, nullptr);
    }

    const auto before = residentBytes();
    s.getSampleMap()->loadUnsavedValueTree (map);
    EXPECT_EQ (s.getNumSounds(), 100000);
    EXPECT_LT (residentBytes() - before, (juce::int64) 1024 * 1024 * 1024) << "one shared stream, no copy per sample";
    // One pool entry is the direct proof of sharing; the memory limit alone would not tell one
    // stream from a few.
    EXPECT_EQ (mc.getSampleManager().getModulatorSamplerSoundPool().getNumEntries(), 1);
}

// Places NaN and infinity at known positions and expects those samples to become 0 while their
// neighbours keep 0.25.
TEST_F (PlaybackFixture, NonFiniteSamplesPlayAsSilence)
{
    juce::AudioBuffer<float> b (2, 4800);

    for (int i = 0; i < 4800; ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, i % 100 == 0 ? std::numeric_limits<float>::quiet_NaN() : (i % 100 == 50 ? std::numeric_limits<float>::infinity() : 0.25f));

    // The 32-bit float format is needed here, because integer samples cannot hold NaN or infinity.
    const auto wav = writeWav (folder.getChildFile ("nan.wav"), b, 48000.0, 32);
    MainController mc;
    DeletionWaiter waiter;
    auto owned = makeSampler (mc, 2);
    auto& s = *owned;
    s.getSampleMap()->loadUnsavedValueTree (makeMap ({ wav.getFullPathName() }));
    prepareAndStart (mc, s);
    const auto out = render (mc, s, 12, 512);

    for (int i = 0; i < 4800; ++i)
    {
        ASSERT_TRUE (std::isfinite (out.getSample (0, i))) << i;
        // NaN sits at multiples of 100 and infinity 50 after them, so multiples of 50 are silent.
        // The note plays at its root, so output and file positions are the same.
        EXPECT_EQ (out.getSample (0, i), (i % 50 == 0) ? 0.0f : 0.25f) << i;
    }
}

namespace sampler_playback_tests
{
/** A map of one sample with a microphone position per file. */
juce::ValueTree makeMultiMicMap (const juce::Array<juce::File>& files, const juce::String& names)
{
    // Builds "samplemap" > "sample" > "file". `names` needs one name per file, each followed by a
    // semicolon, and the order of the files sets the microphone index.
    juce::ValueTree map ("samplemap");
    map.setProperty ("MicPositions", names, nullptr);
    juce::ValueTree sample ("sample");
    sample.setProperty (Ids::Root, 60, nullptr);
    sample.setProperty (Ids::HiKey, 127, nullptr);
    sample.setProperty (Ids::HiVel, 127, nullptr);

    for (auto& f : files)
    {
        juce::ValueTree mic ("file");
        mic.setProperty (Ids::FileName, f.getFullPathName(), nullptr);
        sample.addChild (mic, -1, nullptr);
    }

    map.addChild (sample, -1, nullptr);
    return map;
}
} // namespace sampler_playback_tests

// Runs 400 blocks with stolen voices, lazy loading, loops, release starts, voice effects and table
// envelopes together, and counts the allocations made while rendering. The other checks prove that
// these paths were really taken, since a silent sampler would allocate nothing either.
TEST_F (PlaybackFixture, MultiMicLazyLoadedStolenVoicesAllocateNothingOnTheAudioThread)
{
    const auto close = writeWav (folder.getChildFile ("close.wav"), sine (220.0, 96000, 0.4f));
    const auto room = writeWav (folder.getChildFile ("room.wav"), noise (96000, 0.2f));
    MainController mc;
    DeletionWaiter waiter;
    auto owned = makeSampler (mc, 6, false);
    auto& s = *owned;
    s.getEffectChain()->getHandler()->add (new HalvingVoiceFx (&mc, 6), nullptr);
    s.setAttributeDirect (ModulatorSynth::VoiceLimit, 2.0f);

    auto map = makeMultiMicMap ({ close, room }, "Close;Room;");
    auto sample = map.getChild (0);
    sample.setProperty (Ids::LoopEnabled, 1, nullptr);
    sample.setProperty (Ids::LoopStart, 20000, nullptr);
    sample.setProperty (Ids::LoopEnd, 60000, nullptr);
    sample.setProperty (Ids::LoopXFade, 1000, nullptr);
    sample.setProperty (Ids::ReleaseStart, 70000, nullptr);
    sample.setProperty (Ids::GainTable, nonEmptyTableData(), nullptr);
    s.getSampleMap()->loadUnsavedValueTree (map);

    // A single-microphone sound with a low-pass table in a second sampler shares the run (its
    // own file: a stream shared with the lazily loading sampler would be loaded under it).
    const auto single440 = writeWav (folder.getChildFile ("single.wav"), sine (440.0, 96000, 0.4f));
    auto ownedSingle = makeSampler (mc, 4, false);
    auto& single = *ownedSingle;
    auto singleMap = makeMap ({ single440.getFullPathName() });
    singleMap.getChild (0).setProperty (Ids::LowPassTable, constantTable (0.6f), nullptr);
    singleMap.getChild (0).setProperty (Ids::ReleaseStart, 70000, nullptr);
    single.getSampleMap()->loadUnsavedValueTree (singleMap);
    single.setAttributeDirect (ModulatorSampler::LowPassEnvelopeOrder, 24.0f);

    StreamingHelpers::SharedReleaseStartOptions::Ptr options = new StreamingHelpers::SharedReleaseStartOptions();
    options->options.releaseFadeTime = 600;
    options->options.gainMatchingMode = 1;
    s.setReleaseStartOptions (options);
    single.setReleaseStartOptions (options);

    // Set after the map has loaded, so the sound drops the preload it had. The assertion makes
    // sure the test begins with nothing in memory.
    s.setAttributeDirect (ModulatorSampler::Purged, 2.0f); // lazy load: starts wait for their samples
    ASSERT_EQ (s.getSamplerSound (0)->getReferenceToSound (0)->getPreloadLength(), 0);

    for (auto* sampler : { &s, &single })
    {
        sampler->prepareToPlay (48000.0, 512);
        // The test is about the real-time path, in which the voices depend on the loading thread.
        sampler->setNonRealtime (false);
    }

    startEngine (mc);

    auto& pool = mc.getSampleManager().getGlobalSampleThreadPool();
    juce::AudioBuffer<float> out (4, 512);
    int allocations = 0, deferredStarts = 0;
    float loudest = 0.0f;

    // The first notes find the loading thread busy, so their starts wait for it (the thread
    // could otherwise load the small preloads before the voices render).
    juce::ReferenceCountedObjectPtr<LoadingThreadBlocker> blocker (new LoadingThreadBlocker());
    pool.addJob (blocker.get());
    ASSERT_TRUE (test::pumpUntil ([&] { return blocker->running.load(); }, 2000));

    for (int block = 0; block < 400; ++block)
    {
        QuorEventBuffer events;
        // The root of the chord moves up a step every 10 blocks and wraps after 7: blocks 0 to 9
        // use 60, 62 and 64, blocks 10 to 19 use 61, 63 and 65. The note-offs in block 6 therefore
        // match the note-ons of block 0.
        const int note = 60 + (block / 10) % 7;

        if (block % 10 == 0)
        {
            // Three notes at a voice limit of 2: one is stolen.
            for (int k = 0; k < 3; ++k)
                events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, note + 2 * k, 60 + 20 * k, 1));
        }

        if (block % 10 == 6)
            for (int k = 0; k < 3; ++k)
                events.addEvent (QuorEvent (QuorEvent::Type::NoteOff, note + 2 * k, 0, 1));

        out.clear();
        {
            // The counter lives only in this scope: filling the event buffer before it and the
            // checks after it may allocate.
            test::ScopedAllocationCounter counter;
            const juce::ScopedLock sl (mc.getAudioLockSection());
            s.renderNextBlock (out, events);
            single.renderNextBlock (out, events);

            // Falls between the note-on in block 0 and the note-off in block 6 of each round, so
            // the voices are still held when they jump to the release start.
            if (block % 10 == 3)
                for (int i = 0; i < single.getNumVoices(); ++i)
                    if (auto* v = single.getSamplerVoice (i); v->isVoiceActiveFlag())
                        v->triggerReleaseStart();

            allocations += counter.getNumAllocations();
        }

        // Adds up waiting voices over all blocks, so a voice that waits for two blocks counts
        // twice. Only a sum above 0 matters.
        for (int i = 0; i < s.getNumVoices(); ++i)
            deferredStarts += s.getSamplerVoice (i)->isWaitingForPurgeLoad() ? 1 : 0;

        // Has to come before the wait below: the blocker keeps the pool from becoming idle, and
        // the loop would never end. After the first block it changes nothing.
        blocker->release.store (true);
        loudest = juce::jmax (loudest, out.getMagnitude (0, 512));

        while (! pool.isIdle())
            std::this_thread::yield();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_GT (loudest, 0.1f);
    EXPECT_GT (deferredStarts, 0) << "starts waited for the loading thread";
    EXPECT_GT (s.getSamplerSound (0)->getReferenceToSound (1)->getPreloadLength(), 0) << "the lazily loaded sample was loaded";
}

TEST_F (PlaybackFixture, DisabledMicrophoneAndMonolithMemory)
{
    juce::Array<juce::File> files;

    // 24000 samples per file is more than the expected preload of 19661, so the length of the file
    // does not cut the preload short. Each microphone has its own frequency and its own file.
    for (int i = 0; i < 4; ++i)
        files.add (writeWav (folder.getChildFile ("mic" + juce::String (i) + ".wav"), sine (110.0 * (i + 1), 24000)));

    MainController mc;
    DeletionWaiter waiter;
    auto owned = makeSampler (mc, 4);
    auto& s = *owned;
    s.getSampleMap()->loadUnsavedValueTree (makeMultiMicMap (files, "a;b;c;d;"));
    ASSERT_EQ (s.getNumMicPositions(), 4);

    s.purgeMicPosition (2, true);
    auto* sound = s.getSamplerSound (0);
    // The purge is not complete when purgeMicPosition returns, so the test keeps pumping until the
    // stream reports it.
    ASSERT_TRUE (test::pumpUntil ([&] { return sound->getReferenceToSound (2)->isPurged(); }, 3000));

    // Mapped 67 keys above its root, the sound preloads what a block of 512 reads at the
    // voices' fastest rate (32) with a fifth of headroom, more than the 8192 of PreloadSize.
    for (int i : { 0, 1, 3 })
    {
        // The other positions must keep their samples; a purge that took the whole sound would
        // fail here.
        EXPECT_FALSE (sound->getReferenceToSound (i)->isPurged()) << i;
        EXPECT_EQ (sound->getReferenceToSound (i)->getPreloadLength(), 19661) << i;
    }

    EXPECT_EQ (sound->getReferenceToSound (2)->getMemoryUsage(), 0);

    // A monolith map of two microphones with 64 voices: 8 x 2 x 4096 x 64 bytes of streaming
    // buffers (this build loads no monolith sounds, so there is no preload).
    MainController mc2;
    DeletionWaiter waiter2;
    auto monolithSampler = makeSampler (mc2, 64);
    monolithSampler->prepareToPlay (48000.0, 512);
    auto monolith = makeMultiMicMap ({ files[0], files[1] }, "a;b;");
    monolith.setProperty ("SaveMode", 2, nullptr);
    monolithSampler->getSampleMap()->loadUnsavedValueTree (monolith);
    EXPECT_EQ (monolithSampler->getNumSounds(), 0);
    EXPECT_EQ (monolithSampler->getNumMicPositions(), 2);
    EXPECT_EQ (monolithSampler->getMemoryUsage(), (juce::int64) 4194304);
}

// Renders the same note offline and through the loading thread and demands identical samples, so a
// chunk buffer reused too early shows up as a difference.
TEST_F (PlaybackFixture, StreamingAtOtherPitchesEqualsTheOfflineRenderAcrossChunkBoundaries)
{
    // At 1.19 and 0.84 the blocks end at every position of a chunk sooner or later, the last
    // sample of one included: the chunk still read must keep its buffer.
    const auto wav = writeWav (folder.getChildFile ("noise.wav"), noise (200000, 0.5f), 48000.0, 32);

    // Three semitones up and down from the root. At 1.189, 300 blocks read about 182700 of the
    // 200000 samples, so neither note reaches the end of the file.
    for (int note : { 63, 57 })
    {
        juce::AudioBuffer<float> renders[2];

        for (int realtime : { 0, 1 })
        {
            MainController mc;
            DeletionWaiter waiter;
            auto owned = makeSampler (mc, 2);
            auto& s = *owned;
            s.getSampleMap()->loadUnsavedValueTree (makeMap ({ wav.getFullPathName() }));
            prepareAndStart (mc, s, realtime == 0);
            auto& pool = mc.getSampleManager().getGlobalSampleThreadPool();

            renders[realtime] = render (mc, s, 300, 512, note, [&] {
                // Only the real-time render has to wait; with each request finished before the
                // next block, any difference left is due to the buffer handling and not to timing.
                while (realtime == 1 && ! pool.isIdle())
                    std::this_thread::yield();
            });

            // An underrun is filled with silence, so it is ruled out separately from the
            // comparison.
            EXPECT_EQ (s.getSamplerVoice (0)->getWrappedVoice().getLoader().getNumUnderruns(), 0) << note;
        }

        // Makes sure that the late part of the render, up to 150000 of 153600 samples, holds
        // sound, so that the two renders do not match merely by being silent.
        EXPECT_GT (renders[1].getMagnitude (0, 100000, 50000), 0.1f);
        EXPECT_TRUE (sameSamples (renders[0], renders[1])) << "note " << note;
    }
}

TEST_F (PlaybackFixture, ABlockEndingOnTheLastSampleOfAChunkStillFindsIt)
{
    // From 60000 at 2^(3/12) a block ends so that the next one starts on the last sample of a
    // chunk while the one before read the first sample of the next chunk: the request that
    // follows must not hand the earlier chunk's buffer to the chunk after next.
    const auto audio = noise (200000, 0.5f);
    const auto wav = writeWav (folder.getChildFile ("noise.wav"), audio, 48000.0, 32);
    MainController mc;
    auto& pool = mc.getSampleManager().getGlobalSampleThreadPool();
    // Sound and voice are used directly, without a sampler, which gives exact control over the
    // start position and the rate.
    StreamingSamplerSound::Ptr sound = new StreamingSamplerSound (wav, nullptr);
    sound->setPreloadSize (8192, true);

    // The voice reads through `temp`: a block needs about 512 * 1.189 = 609 source samples, well
    // within 4096.
    juce::AudioBuffer<float> temp (2, 4096), block (2, 512);
    juce::AudioBuffer<float> renders[2] = { juce::AudioBuffer<float> (2, 512 * 80), juce::AudioBuffer<float> (2, 512 * 80) };

    for (int realtime : { 0, 1 })
    {
        StreamingSamplerVoice v (&pool);
        // Block size, temporary buffer, mode and start offset are in place before startNote. The
        // rate is set after it and before the first block.
        v.prepareToPlay (48000.0, 512);
        v.setTemporaryVoiceBuffer (&temp);
        v.setNonRealtime (realtime == 0);
        v.setSampleStartOffset (60000);
        v.startNote (sound.get());
        v.setUptimeDelta (std::pow (2.0, 3.0 / 12.0));

        for (int b = 0; b < 80; ++b)
        {
            // Waits ahead of each block, the first included, so that the chunks requested by
            // startNote or the previous block are there.
            while (! pool.isIdle())
                std::this_thread::yield();

            v.renderNextBlock (block, 0, 512);

            for (int c = 0; c < 2; ++c)
                renders[realtime].copyFrom (c, b * 512, block, c, 0, 512);
        }

        EXPECT_EQ (v.getLoader().getNumUnderruns(), 0) << (realtime ? "loading thread" : "offline");
        v.reset();
    }

    // Lets outstanding requests finish before the sound they read from goes out of scope.
    while (! pool.isIdle())
        std::this_thread::yield();

    EXPECT_TRUE (sameSamples (renders[0], renders[1]));
}

// A sampler in a synth group makes its voices anew when its number of microphones changes (a
// sample map of another layout, a script): with a note playing, the group's voices held the
// deleted voices and went on rendering and counting them.
TEST_F (PlaybackFixture, ASamplerInASynthGroupMakingItsVoicesAnewLeavesNoneOfTheOldOnesInTheGroup)
{
    MainController mc;
    DeletionWaiter waiter;
    const auto wav = writeWav (folder.getChildFile ("grouped.wav"), sine (440.0, 48000));
    auto* group = dynamic_cast<ModulatorSynthGroup*> (createModuleInChain (mc.getMainSynthChain(), "SynthGroup", -1));
    ASSERT_NE (group, nullptr);
    auto* s = dynamic_cast<ModulatorSampler*> (createModuleInChain (group, ModulatorSampler::typeId.toString(), -1));
    ASSERT_NE (s, nullptr);
    ASSERT_NE (createModuleInChain (s, "SimpleEnvelope", ModulatorSynth::GainModulation), nullptr);
    // Removes the attack, so that the level can be judged after only a couple of blocks.
    setInstantAttack (*s);
    s->getSampleMap()->loadUnsavedValueTree (makeMap ({ wav.getFullPathName() }));
    mc.prepareToPlay (48000.0, 512);
    s->setNonRealtime (true);
    startEngine (mc);

    // Renders one block through the group, not the sampler, because the group's voices are what
    // the test is about. Returns the peak of the left channel.
    auto renderGroup = [&] (bool noteOn) {
        juce::AudioBuffer<float> out (2, 512);
        out.clear();
        QuorEventBuffer events;

        if (noteOn)
        {
            QuorEvent on (QuorEvent::Type::NoteOn, 60, 100, 1);
            // The event is passed straight to the group, so the test itself gives it the id.
            mc.getEventIdHandler().assignEventId (on);
            events.addEvent (on);
        }

        const juce::ScopedLock sl (mc.getAudioLockSection());
        group->renderNextBlock (out, events);
        return out.getMagnitude (0, 0, 512);
    };

    renderGroup (true);
    EXPECT_GT (renderGroup (false), 0.1f);
    ASSERT_EQ (group->getNumActiveVoices(), 1);

    // Kept only to be compared: once the voices have been replaced, this pointer must not be
    // followed.
    const auto* before = s->getVoice (0);
    s->setNumChannels (2);
    // The voices are exchanged while the message loop is pumped. Both conditions are needed: voice
    // 0 may already be new while the sampler still has fewer voices than the group.
    ASSERT_TRUE (test::pumpUntil ([&] { return s->getVoice (0) != before && s->getNumVoices() == group->getNumVoices(); }, 5000));

    EXPECT_EQ (group->getNumActiveVoices(), 0) << "no deleted voice is counted";
    // One block without a new note lets the group's voices notice that their sampler voices are
    // gone.
    renderGroup (false);

    for (int v = 0; v < group->getNumVoices(); ++v)
        EXPECT_FALSE (group->getGroupVoice (v)->isVoiceActiveFlag()) << "the group voice ended with its sampler voice";

    // A new note has to start exactly one voice on both sides, which shows that the group uses the
    // new voices.
    renderGroup (true);
    EXPECT_EQ (group->getNumActiveVoices(), 1);
    EXPECT_EQ (s->getActiveVoices().size(), 1);
}
