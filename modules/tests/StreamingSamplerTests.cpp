/*
 * Drives a sampler from its attributes and sample maps through to rendered audio, checking the
 * stored values, the shared streams and the sound itself. A typical test writes wave files to the
 * fixture's folder, names them in a map, loads the map, and then either inspects the resulting
 * sounds or plays notes. Playback needs prepareToPlay and startEngine before the first block, and
 * direct calls of renderNextBlock hold the audio lock. Tests that play in real time let the
 * loading pool go idle between blocks, so their results do not depend on thread timing.
 */
#include "SamplerTestSupport.h"
#include "quor_test/HeldHeap.h"
#include "quor_test/HostileSoundFiles.h"

using namespace quor;
using namespace sampler_tests;

//==============================================================================
TEST_F (SamplerFixture, AttributeEdgeTable)
{
    MainController mc;
    ModulatorSampler s (&mc, "Sampler", 8);

    EXPECT_EQ (s.getType(), juce::Identifier ("StreamingSampler"));
    EXPECT_EQ (s.getNumChildProcessors(), 6);
    EXPECT_EQ (s.getAttribute (ModulatorSampler::PreloadSize), 8192.0f);
    EXPECT_EQ (s.getAttribute (ModulatorSampler::BufferSize), 4096.0f);
    EXPECT_EQ (s.getAttribute (ModulatorSampler::SamplerRepeatMode), 3.0f);
    EXPECT_EQ (s.getAttribute (ModulatorSampler::PitchTracking), 1.0f);
    // A reading of -1 stands for no usable value: index 99 gives it too, and setting
    // Timestretching to 5 further down leaves it at -1.
    EXPECT_EQ (s.getAttribute (ModulatorSampler::Timestretching), -1.0f);
    EXPECT_EQ (s.getAttribute (99), -1.0f);

    // The order snaps to the nearest multiple of 6 and a tie goes down: 15 lies halfway between 12
    // and 18 and reads 12, 3 reads 0, and 16 is already nearer to 18.
    struct Row { float set; float read; };
    for (auto r : { Row { 14, 12 }, Row { 15, 12 }, Row { 16, 18 }, Row { 0, 0 }, Row { 3, 0 } })
    {
        s.setAttributeDirect (ModulatorSampler::LowPassEnvelopeOrder, r.set);
        EXPECT_EQ (s.getAttribute (ModulatorSampler::LowPassEnvelopeOrder), r.read) << r.set;
    }

    s.setAttributeDirect (ModulatorSampler::Timestretching, 5.0f);
    EXPECT_EQ (s.getAttribute (ModulatorSampler::Timestretching), -1.0f);

    // The limit has a floor of 2, so asking for one voice reads back as 2.
    s.setVoiceLimit (1);
    EXPECT_EQ (s.getAttribute (ModulatorSampler::VoiceLimit), 2.0f);

    // Both routes ask for 300 voices. The amount and the number of voice objects must stop at the
    // same ceiling of 256, so that no index below the amount lacks a voice.
    s.setAttributeDirect (ModulatorSynth::VoiceLimit, 300.0f);
    s.setVoiceAmount (300);
    EXPECT_EQ (s.getVoiceAmount(), 256);
    EXPECT_EQ (s.getNumVoices(), 256);
    EXPECT_LE (s.getAttribute (ModulatorSampler::VoiceLimit), 256.0f);

    // Twelve channels are cut to 8 mic positions. With more than one position the voices must be
    // of the multi-mic type, so voice 0 is fetched after the change.
    s.setNumChannels (12);
    EXPECT_EQ (s.getNumMicPositions(), 8);
    EXPECT_NE (dynamic_cast<MultiMicModulatorSamplerVoice*> (s.getVoice (0)), nullptr);

    // NaN keeps the setting
    s.setAttributeDirect (ModulatorSampler::OneShot, std::nanf (""));
    EXPECT_EQ (s.getAttribute (ModulatorSampler::OneShot), 0.0f);
}

TEST_F (SamplerFixture, StateRoundTripWritesEmbeddedMapOrReference)
{
    MainController mc;
    auto wav = writeWav (folder.getChildFile ("a.wav"), sine (440.0, 4800));
    ModulatorSampler s (&mc, "Sampler", 4);
    // A map loaded this way has no pool reference. That is the condition under which the state
    // embeds the whole map as a child and leaves out "SampleMapID".
    s.getSampleMap()->loadUnsavedValueTree (makeMap ({ wav.getFullPathName() }));
    ASSERT_EQ (s.getNumSounds(), 1);

    s.setAttributeDirect (ModulatorSampler::OneShot, 1.0f);
    auto state = s.saveToValueTree();
    EXPECT_TRUE (state.getChildWithName ("samplemap").isValid()) << "a map without a pool reference is embedded";
    EXPECT_FALSE (state.hasProperty ("SampleMapID"));
    EXPECT_TRUE (state.hasProperty ("Group7Table"));
    EXPECT_EQ ((int) state["NumChannels"], 1);

    // The second sampler has another id and gets nothing but the state, so its sound and its
    // OneShot value can only come from there.
    ModulatorSampler restored (&mc, "Sampler2", 4);
    restored.loadFromValueTree (state);
    EXPECT_EQ (restored.getNumSounds(), 1);
    EXPECT_EQ (restored.getAttribute (ModulatorSampler::OneShot), 1.0f);

    // Without a map and without "SampleMapID", nothing is loaded.
    juce::ValueTree empty = state.createCopy();
    empty.removeChild (empty.getChildWithName ("samplemap"), nullptr);
    ModulatorSampler none (&mc, "Sampler3", 4);
    none.loadFromValueTree (empty);
    EXPECT_EQ (none.getNumSounds(), 0);
}

TEST_F (SamplerFixture, SoundPropertyTable)
{
    MainController mc;
    auto wav = writeWav (folder.getChildFile ("a.wav"), sine (440.0, 48000, 0.25f));
    ModulatorSampler s (&mc, "Sampler", 4);
    s.getSampleMap()->loadUnsavedValueTree (makeMap ({ wav.getFullPathName() }));
    auto* sound = s.getSamplerSound (0);
    ASSERT_NE (sound, nullptr);
    auto tree = sound->getData();

    // Setting writes the value into the tree, possibly clipped, and applying passes the stored
    // value on to the sound. Reading tree[id] back instead of reusing v matters: for Reversed, 1
    // goes in, 0 is stored, and 0 is what the sound must get.
    auto apply = [&] (const juce::Identifier& id, juce::var v) {
        sound->setSampleProperty (id, v, false);
        sound->applyPropertyChange (id, tree[id]);
    };

    // 6 dB is 10^(6/20) = 1.995 as a factor. At -100 dB the factor must be exactly 0 and not
    // merely very small, hence the exact comparison.
    apply (Ids::Volume, 6);
    EXPECT_NEAR (sound->getGain(), 1.995f, 0.001f);
    apply (Ids::Volume, -100);
    EXPECT_EQ (sound->getGain(), 0.0f);

    // The two balance factors keep their summed squares at 2: 1 and 1 in the centre, 0 and the
    // square root of 2 at full right. The centre therefore leaves the level unchanged.
    apply (Ids::Pan, 100);
    EXPECT_NEAR (sound->getBalance (false), 0.0f, 1e-6f);
    EXPECT_NEAR (sound->getBalance (true), std::sqrt (2.0f), 1e-6f);
    EXPECT_EQ (sound->getPropertyAsString (Ids::Pan), "100 R");
    apply (Ids::Pan, 0);
    EXPECT_EQ (sound->getBalance (false), 1.0f);
    EXPECT_EQ (sound->getBalance (true), 1.0f);

    // Both ends of the velocity range are inclusive: 20 and 100 sound, 101 does not.
    apply (Ids::LoVel, 20);
    apply (Ids::HiVel, 100);
    EXPECT_TRUE (sound->appliesToVelocity (20));
    EXPECT_TRUE (sound->appliesToVelocity (100));
    EXPECT_FALSE (sound->appliesToVelocity (101));
    // HiVel is raised first because the crossfade is measured from it. With 127 and a width of 20
    // the fade spans 107 to 127, so 117 is its middle and gives 0.5, while 127 gives the full 1.0.
    apply (Ids::HiVel, 127);
    apply (Ids::UpperVelocityXFade, 20);
    EXPECT_EQ (sound->getGainValueForVelocityXFade (127), 1.0f);
    EXPECT_NEAR (sound->getGainValueForVelocityXFade (117), 0.5f, 1e-6f);

    apply (Ids::Reversed, 1);
    EXPECT_EQ ((int) tree[Ids::Reversed], 0) << "range 0..0";

    // "NormalizedPeak" through the setter keeps its (sanitised) value instead of 0.
    sound->setSampleProperty (Ids::NormalizedPeak, 3.5f, false);
    EXPECT_FLOAT_EQ ((float) tree[Ids::NormalizedPeak], 3.5f);
    // A NaN peak is stored as 0, which keeps it out of any gain derived from it.
    sound->setSampleProperty (Ids::NormalizedPeak, std::nanf (""), false);
    EXPECT_EQ ((float) tree[Ids::NormalizedPeak], 0.0f);

    // With the stored peak removed, the gain has to come from the file. It was written with
    // amplitude 0.25, so normalising to 1 takes a factor of 1 / 0.25 = 4.
    tree.removeProperty (Ids::NormalizedPeak, nullptr);
    apply (Ids::Normalized, 1);
    EXPECT_NEAR (sound->getNormalizedGain(), 4.0f, 0.01f) << "peak 0.25";

    // Dependent moves: a sample start past the loop start moves the loop first.
    apply (Ids::LoopStart, 1000);
    // The loop end leaves room above 1500, so the loop can shrink to 1500..2000 when the sample
    // start moves into it.
    apply (Ids::LoopEnd, 2000);
    sound->setSampleProperty (Ids::SampleStart, 1500, false);
    EXPECT_EQ ((int) tree[Ids::LoopStart], 1500);
    EXPECT_EQ ((int) tree[Ids::SampleStart], 1500);

    // The file name is stored as text.
    sound->setSampleProperty (Ids::FileName, "{PROJECT_FOLDER}x.wav", false);
    EXPECT_EQ (tree[Ids::FileName].toString(), "{PROJECT_FOLDER}x.wav");
}

TEST_F (SamplerFixture, EnvelopeTableTextsAndLookupIndices)
{
    using T = ModulatorSamplerSound::EnvelopeTable;
    // A table value of 1.0 means a gain factor of 2, about 6 dB, and 0.5 means factor 1, or 0 dB.
    // For pitch, 1.0 is one semitone: 100 ct, or a ratio of 2^(1/12).
    EXPECT_EQ (T::getValueText (T::Gain, 1.0f), "6.0dB");
    EXPECT_EQ (T::getValueText (T::Gain, 0.5f), "0.0dB");
    EXPECT_EQ (T::getValueText (T::Pitch, 1.0f), "100 ct");
    EXPECT_EQ (T::getValueText (T::LowPass, 0.5f), "2.6 kHz");
    EXPECT_EQ (T::getValueText (T::LowPass, 0.01f), "40 Hz");
    EXPECT_NEAR (T::convertValue (T::Pitch, 1.0f), std::pow (2.0f, 1.0f / 12.0f), 1e-6f);
    EXPECT_EQ (T::convertValue (T::Gain, 0.0f), 0.0f);

    MainController mc;
    // A ramp whose converted gain equals the lookup index lets the reads show their index.
    auto wav = writeWav (folder.getChildFile ("long.wav"), sine (100.0, 100000));
    ModulatorSampler s (&mc, "Sampler", 2);
    auto map = makeMap ({ wav.getFullPathName() });
    // The table is empty while the map loads and is filled afterwards, so the envelope checked
    // below is created by the property change and not by loading.
    map.getChild (0).setProperty (Ids::GainTable, "", nullptr);
    s.getSampleMap()->loadUnsavedValueTree (map);
    auto* sound = s.getSamplerSound (0);
    ASSERT_NE (sound, nullptr);

    sound->getData().setProperty (Ids::GainTable, nonEmptyTableData(), nullptr);
    sound->applyPropertyChange (Ids::GainTable, sound->getData()[Ids::GainTable]);
    auto* env = sound->getEnvelope (T::Gain);
    ASSERT_NE (env, nullptr);
    // There is one point for every 32 samples plus one more: 100000 / 32 = 3125, so 3126.
    EXPECT_EQ (env->getNumPoints(), 100000 / 32 + 1);

    // The default curve is a rising line: the converted value rises with the index.
    const auto atIndex = [&] (int i) { return 2.0f * (float) i / (float) (env->getNumPoints() - 2); };

    // Loop 1000..2000, start 0, uptime 2500 reads position 1500 (index 47).
    sound->getReferenceToSound (0)->setLoopEnabled (true);
    sound->getReferenceToSound (0)->setLoopStart (1000);
    sound->getReferenceToSound (0)->setLoopEnd (2000);
    // Uptime 2500 lies past the loop end and wraps back by the loop length of 1000; 1500 / 32 =
    // 46.9, which is index 47. Without the wrap it would read index 78, a value of about 0.05
    // instead of 0.03, well outside the tolerance.
    EXPECT_NEAR (env->getUptimeValue (2500.0), atIndex (47), 0.002f);
    sound->getReferenceToSound (0)->setLoopEnabled (false);

    // A loop of length 0 is no loop (no division by zero).
    sound->getReferenceToSound (0)->setLoopEnabled (true);
    // The loop start is still 1000, so this makes the length 0. Wrapping the position by that
    // length would divide by zero.
    sound->getReferenceToSound (0)->setLoopEnd (1000);
    EXPECT_TRUE (std::isfinite (env->getUptimeValue (5000.0)));
    sound->getReferenceToSound (0)->setLoopEnabled (false);

    // "SampleStart" 500 and uptime 100 read position 600 (index 19).
    sound->getData().setProperty (Ids::SampleStart, 500, nullptr);
    env->rebuildLookup();
    EXPECT_NEAR (env->getUptimeValue (100.0), atIndex (19), 0.002f);
    // The tolerance is 0 because both uptimes must read the very same point.
    EXPECT_NEAR (env->getUptimeValue (1.0e9), env->getUptimeValue (1.0e10), 0.0f) << "past the end: the last point";
}

TEST_F (SamplerFixture, OctaveUpPlaysHalfAsLongAtTwiceTheFrequency)
{
    MainController mc;
    DeletionWaiter waiter;
    auto wav = writeWav (folder.getChildFile ("sine.wav"), sine (440.0, 48000));
    auto owned = makeSampler (mc, 4);
    auto& s = *owned;
    s.getSampleMap()->loadUnsavedValueTree (makeMap ({ wav.getFullPathName() }));
    s.prepareToPlay (48000.0, 512);
    // Nothing here waits for the loading pool between blocks, so the sampler has to run in its
    // offline mode.
    s.setNonRealtime (true);
    startEngine (mc);

    // Note 72 is an octave above the root. A hundred blocks of 512 are 51200 frames, more than
    // twice the 24000 the note should last, so its end falls inside the rendering.
    const auto out = render (mc, s, 100, 512, 72);

    int lastNonZero = 0;
    for (int i = 0; i < out.getNumSamples(); ++i)
        if (out.getSample (0, i) != 0.0f)
            lastNonZero = i;

    EXPECT_NEAR (lastNonZero, 24000, 2) << "+12 semitones plays 1 s in 0.5 s";

    const auto raw = folder.getChildFile ("out.raw");
    // Only the sounding part is written, which keeps the trailing silence out of the spectrum.
    // With 24000 frames at 48 kHz one bin is 2 Hz wide, fine enough for the 1 % tolerance of 8.8
    // Hz around 880.
    raw.replaceWithData (out.getReadPointer (0), sizeof (float) * 24000);
    juce::String result;
    const auto code = test::runProgram ({ "/usr/bin/python3", "-c",
        "import numpy as np,sys\nx=np.fromfile(sys.argv[1],dtype=np.float32)\nf=np.abs(np.fft.rfft(x*np.hanning(len(x))))\nprint(np.argmax(f)*48000.0/len(x))",
        raw.getFullPathName() }, &result);
    ASSERT_EQ (code, 0) << result;
    EXPECT_NEAR (result.trim().getDoubleValue(), 880.0, 8.8);
}

TEST_F (SamplerFixture, DeltaIsCappedAtThirtyTwoUnlessTheWholeSampleIsInMemory)
{
    MainController mc;
    auto wav = writeWav (folder.getChildFile ("s.wav"), sine (100.0, 200000));
    StreamingSamplerSound::Ptr sound = new StreamingSamplerSound (wav, nullptr);
    // 8192 of 200000 frames are preloaded, so the sound streams and the cap on the step applies.
    sound->setPreloadSize (8192, true);

    StreamingSamplerVoice v (&mc.getSampleManager().getGlobalSampleThreadPool());
    v.prepareToPlay (48000.0, 512);

    // The step per output frame is 2^(semitones / 12): 36 semitones give 8 and 48 give 16. 67
    // semitones would give about 47.9 and are held at 32.
    v.setPitchFactor (60 + 36, 60, sound.get(), 1.0, true);
    EXPECT_DOUBLE_EQ (v.getUptimeDelta(), 8.0);
    v.setPitchFactor (60 + 48, 60, sound.get(), 1.0, true);
    EXPECT_DOUBLE_EQ (v.getUptimeDelta(), 16.0);
    v.setPitchFactor (60 + 67, 60, sound.get(), 1.0, true);
    EXPECT_DOUBLE_EQ (v.getUptimeDelta(), 32.0);
    // With the last argument false the note is not followed, so the step stays 1 although 90 is 30
    // semitones above the root.
    v.setPitchFactor (90, 60, sound.get(), 1.0, false);
    EXPECT_DOUBLE_EQ (v.getUptimeDelta(), 1.0);

    // A size of -1 loads the whole sample. The voice then does not depend on the loading thread
    // keeping up, and the same 67 semitones run at their full ratio.
    sound->setPreloadSize (-1, true);
    ASSERT_TRUE (sound->isEntireSampleLoaded());
    v.setPitchFactor (60 + 67, 60, sound.get(), 1.0, true);
    EXPECT_DOUBLE_EQ (v.getUptimeDelta(), std::pow (2.0, 67.0 / 12.0));
}

namespace sampler_tests
{
/** The memory a playing stream holds. In a normal build the resident pages: a stream that
    read the whole file, onto the heap or through a mapping, shows there. A sanitizer's
    shadow and access-history pages grow with the run's length, whatever the stream holds,
    so under one it is the heap its allocator counts. */
juce::int64 playingBytes()
{
    return test::heapIsGlibcs ? residentBytes() : (juce::int64) test::allocatedBytes();
}

/** Plays the file held on one note at block 512 and compares every frame with sox's raw
    samples of it. Returns the largest growth of playingBytes seen while playing. */
juce::int64 playAndCompareWithSox (const juce::File& folder, const juce::File& wav, bool realtime)
{
    const auto raw = folder.getChildFile ("reference.raw");
    // This is an EXPECT and not an ASSERT because googletest's fatal assertions return without a
    // value and so do not compile in a function that returns one.
    EXPECT_EQ (test::runProgram ({ "sox", wav.getFullPathName(), "-t", "raw", "-e", "signed", "-b", "16", raw.getFullPathName() }, nullptr, 120000), 0);

    MainController mc;
    DeletionWaiter waiter;
    auto owned = makeSampler (mc, 2);
    auto& s = *owned;
    s.getSampleMap()->loadUnsavedValueTree (makeMap ({ wav.getFullPathName() }));
    s.prepareToPlay (48000.0, 512);
    s.setNonRealtime (! realtime);
    startEngine (mc);

    auto& pool = mc.getSampleManager().getGlobalSampleThreadPool();
    juce::FileInputStream reference (raw);
    // One frame of the reference is 4 bytes, two channels of 16 bits.
    const auto numFrames = (int) (raw.getSize() / 4);
    const int blockSize = 512;
    // The integer division drops a partial block. The 2 added here covers that block and renders
    // at least one more beyond the end of the file.
    const int numBlocks = numFrames / blockSize + 2;

    juce::AudioBuffer<float> out (2, blockSize);
    juce::HeapBlock<juce::int16> expected ((size_t) blockSize * 2);
    // Measured once the map is loaded, the engine has started and the buffers exist, so the growth
    // counts only what playing adds.
    const auto baseline = playingBytes();
    juce::int64 peakGrowth = 0;
    int framesChecked = 0, mismatches = 0;

    for (int block = 0; block < numBlocks; ++block)
    {
        out.clear();
        QuorEventBuffer events;

        if (block == 0)
            events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));

        {
            const juce::ScopedLock sl (mc.getAudioLockSection());
            s.renderNextBlock (out, events);
        }

        const int n = juce::jmin (blockSize, numFrames - framesChecked);

        if (n > 0)
        {
            reference.read (expected.get(), n * 4);

            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    if (out.getSample (c, i) != (float) expected[2 * i + c] / 32768.0f && mismatches++ < 5)
                        ADD_FAILURE() << "frame " << framesChecked + i << " channel " << c;

            framesChecked += n;
        }

        // The hook of the real-time run: the loading thread finishes before the next block.
        if (realtime)
            while (! pool.isIdle())
                std::this_thread::yield();

        // Memory is sampled every 2048 blocks, about 22 seconds of audio, starting with block 0.
        // Even the one-minute file, with 5627 blocks, gets three readings.
        if (block % 2048 == 0)
            peakGrowth = juce::jmax (peakGrowth, playingBytes() - baseline);
    }

    EXPECT_EQ (framesChecked, numFrames);
    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (s.getSamplerVoice (0)->getWrappedVoice().getLoader().getNumUnderruns(), 0);
    // The reference of a ten-minute file is about 115 MB, and the next call writes to the same
    // name.
    raw.deleteFile();
    return peakGrowth;
}
} // namespace sampler_tests

TEST_F (SamplerFixture, TenMinuteFileStreamsExactlyOfflineAndInRealTime)
{
    if (! test::isProgramAvailable ({ "sox", "--version" }))
        GTEST_SKIP() << "sox is not installed";

    const auto longFile = folder.getChildFile ("ten.wav");
    const auto shortFile = folder.getChildFile ("one.wav");
    // Noise makes practically every frame differ from its neighbours, so a skipped, repeated or
    // shifted buffer shows as mismatches, which silence could hide.
    ASSERT_EQ (test::runProgram ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", longFile.getFullPathName(), "synth", "600", "whitenoise", "vol", "0.5" }, nullptr, 120000), 0);
    ASSERT_EQ (test::runProgram ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", shortFile.getFullPathName(), "synth", "60", "whitenoise", "vol", "0.5" }, nullptr, 120000), 0);

    // The offline run is for the exact comparison alone; memory is judged on the two real-time
    // runs that follow.
    playAndCompareWithSox (folder, longFile, false);
    const auto growthLong = playAndCompareWithSox (folder, longFile, true);
    const auto growthShort = playAndCompareWithSox (folder, shortFile, true);

    // Preloads (8192 frames) + two streaming buffers per voice, far below 8 MB; the file's
    // length makes no difference.
    const juce::int64 budget = (juce::int64) 8192 * 2 * 4 + (juce::int64) 2 * 2 * 4096 * 2 * 4 + 8 * 1024 * 1024;
    EXPECT_LT (growthLong, budget);
    // The long file is ten times the short one, so memory that followed the length would differ by
    // far more than 1 MB.
    EXPECT_LT (std::abs (growthLong - growthShort), (juce::int64) 1024 * 1024);
}

TEST_F (SamplerFixture, AudioThreadAllocatesNothing)
{
    MainController mc;
    DeletionWaiter waiter;
    auto wav = writeWav (folder.getChildFile ("s.wav"), sine (220.0, 96000));
    auto owned = makeSampler (mc, 8, false);
    auto& s = *owned;
    auto map = makeMap ({ wav.getFullPathName(), wav.getFullPathName() });
    // Notes are played at velocity 70, which lies below this sound's upper limit of 80 and above
    // the other's lower limit of 60. Each note therefore starts both sounds and passes through the
    // velocity crossfade as well as the loop, loop crossfade and gain table of the second.
    map.getChild (0).setProperty (Ids::HiVel, 80, nullptr);
    map.getChild (0).setProperty (Ids::UpperVelocityXFade, 20, nullptr);
    map.getChild (1).setProperty (Ids::LoVel, 60, nullptr);
    map.getChild (1).setProperty (Ids::LoopEnabled, 1, nullptr);
    map.getChild (1).setProperty (Ids::LoopStart, 10000, nullptr);
    map.getChild (1).setProperty (Ids::LoopEnd, 40000, nullptr);
    map.getChild (1).setProperty (Ids::LoopXFade, 2000, nullptr);
    map.getChild (1).setProperty (Ids::ReleaseStart, 60000, nullptr);
    map.getChild (1).setProperty (Ids::GainTable, nonEmptyTableData(), nullptr);
    s.getSampleMap()->loadUnsavedValueTree (map);
    ASSERT_EQ (s.getNumSounds(), 2);
    EXPECT_TRUE (s.getSampleMap()->getValueTree().getChild (1)[Ids::Duplicate]) << "the second sound shares the first's stream";
    s.prepareToPlay (48000.0, 512);
    startEngine (mc);

    juce::AudioBuffer<float> out (2, 512);
    auto& pool = mc.getSampleManager().getGlobalSampleThreadPool();
    int allocations = 0;
    float loudest = 0.0f;

    // A note starts every 20 blocks and is released 10 blocks later. Integer division gives both
    // events the same key: blocks 0 and 10 use 60, blocks 20 and 30 use 61. That makes 15 notes in
    // all, with both starts and releases under the counter.
    for (int block = 0; block < 300; ++block)
    {
        QuorEventBuffer events;

        if (block % 20 == 0)
            events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 60 + (block / 20) % 12, 70, 1));

        if (block % 20 == 10)
            events.addEvent (QuorEvent (QuorEvent::Type::NoteOff, 60 + (block / 20) % 12, 0, 1));

        out.clear();
        {
            // The counter covers just the lock and the rendering. The event buffer is filled and
            // the output cleared before it starts, so the test's own work does not count.
            test::ScopedAllocationCounter counter;
            const juce::ScopedLock sl (mc.getAudioLockSection());
            s.renderNextBlock (out, events);
            allocations += counter.getNumAllocations();
        }

        loudest = juce::jmax (loudest, out.getMagnitude (0, 512));

        // Loading finishes before the next block, so the voices have data and the run does not
        // depend on how fast the pool's threads are.
        while (! pool.isIdle())
            std::this_thread::yield();
    }

    EXPECT_EQ (allocations, 0);
    // Silence would pass the allocation check without proving anything, so the notes must also be
    // heard.
    EXPECT_GT (loudest, 0.1f);
}

TEST_F (SamplerFixture, PurgeLogsOnceAndPreloadSizeZeroKeepsTheSize)
{
    MainController mc;
    auto wav = writeWav (folder.getChildFile ("s.wav"), sine (220.0, 48000));
    ModulatorSampler s (&mc, "Sampler", 4);
    s.getSampleMap()->loadUnsavedValueTree (makeMap ({ wav.getFullPathName() }));
    // The pointer is kept through all the changes below. Purging, lazy loading and a new preload
    // size must therefore act on the existing stream and not replace it.
    auto* stream = s.getSamplerSound (0)->getReferenceToSound (0);
    EXPECT_EQ (stream->getPreloadLength(), 8192);

    s.setAttributeDirect (ModulatorSampler::Purged, 1.0f);
    s.setAttributeDirect (ModulatorSampler::Purged, 1.0f);
    EXPECT_EQ (s.getAttribute (ModulatorSampler::Purged), 1.0f);
    EXPECT_EQ (stream->getMemoryUsage(), 0);

    s.setAttributeDirect (ModulatorSampler::Purged, 2.0f);
    EXPECT_EQ (s.getAttribute (ModulatorSampler::Purged), 2.0f);
    EXPECT_EQ (stream->getPreloadLength(), 0) << "lazy load preloads nothing";
    // Going back to 0 must bring the preload back to 8192, so the configured size has to survive
    // both the purged and the lazy state.
    s.setAttributeDirect (ModulatorSampler::Purged, 0.0f);
    EXPECT_EQ (s.getAttribute (ModulatorSampler::Purged), 0.0f);
    EXPECT_EQ (stream->getPreloadLength(), 8192);

    // A size of 0 is refused and the old one stays.
    s.setAttributeDirect (ModulatorSampler::PreloadSize, 0.0f);
    EXPECT_EQ (s.getAttribute (ModulatorSampler::PreloadSize), 8192.0f);

    // Disk mode 1 doubles the preload and the loader buffers.
    mc.getSampleManager().setDiskMode (1);
    // 2 * 8192 = 16384 for the preload, and 2 * 4096 = 8192 for the loader of each voice. The
    // stream already loaded must follow the new mode without the map being loaded again.
    EXPECT_EQ (stream->getPreloadLength(), 16384);
    EXPECT_EQ (s.getSamplerVoice (0)->getWrappedVoice().getLoader().getBufferSize(), 8192);
    mc.getSampleManager().setDiskMode (0);
}

TEST_F (SamplerFixture, PreloadingGoesOnPastABadSampleAndReportsEachFailure)
{
    MainController mc;
    auto good = writeWav (folder.getChildFile ("good.wav"), sine (220.0, 48000));
    auto doomed = writeWav (folder.getChildFile ("doomed.wav"), sine (220.0, 48000));
    auto good2 = writeWav (folder.getChildFile ("good2.wav"), sine (330.0, 48000));
    ModulatorSampler s (&mc, "Sampler", 4);
    s.getSampleMap()->loadUnsavedValueTree (makeMap ({ good.getFullPathName(), doomed.getFullPathName(), good2.getFullPathName() }));
    ASSERT_EQ (s.getNumSounds(), 3);

    // The file vanishes after a successful load, so the failure can only show when the samples are
    // read again. Changing the preload size from 8192 to 4096 forces that for all three.
    doomed.deleteFile();
    s.setAttributeDirect (ModulatorSampler::PreloadSize, 4096.0f);
    // The bad sample has index 1. A preload that stopped there would leave index 2 at its old
    // length of 8192.
    EXPECT_EQ (s.getSamplerSound (2)->getReferenceToSound (0)->getPreloadLength(), 4096) << "the sample after the bad one is preloaded";
    EXPECT_TRUE (s.getSamplerSound (1)->getReferenceToSound (0)->isMissing());
}

TEST_F (SamplerFixture, VoiceBufferGrowsForHighPitchRatios)
{
    MainController mc;
    auto wav = writeWav (folder.getChildFile ("s.wav"), sine (220.0, 20000));
    ModulatorSampler s (&mc, "Sampler", 4);
    // Prepared before the map exists, so the buffer has to grow when the map is loaded and not
    // only in prepareToPlay.
    s.prepareToPlay (48000.0, 512);
    auto map = makeMap ({ wav.getFullPathName() }, 60);
    map.getChild (0).setProperty (Ids::HiKey, 108, nullptr); // 48 semitones: ratio 16
    s.getSampleMap()->loadUnsavedValueTree (map);
    // A block of 512 at ratio 16 reads 8192 source samples. 9830 is that plus a fifth: 8192 * 1.2
    // = 9830.4, cut to a whole number.
    EXPECT_EQ (s.getTemporaryVoiceBuffer().getNumSamples(), 9830);
    EXPECT_EQ (s.getSamplerVoice (0)->getLoaderBufferSize(), 9830) << "the loaders hold a block at the ratio as well";
    // The larger buffers must not be had by loading the whole file: its 20000 frames exceed the
    // preload.
    EXPECT_FALSE (s.getSamplerSound (0)->getReferenceToSound (0)->isEntireSampleLoaded()) << "the sound still streams";
}

TEST_F (SamplerFixture, SampleMapParsingAndMicPositions)
{
    MainController mc;
    auto a = writeWav (folder.getChildFile ("a.wav"), sine (220.0, 4800));
    auto b = writeWav (folder.getChildFile ("b.wav"), sine (330.0, 4800));
    ModulatorSampler s (&mc, "Sampler", 4);

    auto map = makeMap ({ a.getFullPathName() });
    s.getSampleMap()->loadUnsavedValueTree (map);
    // The map was made without this check setting a gamma, and it must read 1 after loading.
    EXPECT_DOUBLE_EQ ((double) s.getSampleMap()->getValueTree()["CrossfadeGamma"], 1.0);

    juce::ValueTree multi ("samplemap");
    // The trailing separator must not count as a third, nameless position.
    multi.setProperty ("MicPositions", "Close;Room;", nullptr);
    juce::ValueTree sample ("sample");
    // One "file" child per mic position, in the order of the names above. The two files become one
    // sound with two streams and not two sounds.
    for (auto* f : { &a, &b })
    {
        juce::ValueTree mic ("file");
        mic.setProperty (Ids::FileName, f->getFullPathName(), nullptr);
        sample.addChild (mic, -1, nullptr);
    }
    multi.addChild (sample, -1, nullptr);
    s.getSampleMap()->loadUnsavedValueTree (multi);
    EXPECT_EQ (s.getNumMicPositions(), 2);
    EXPECT_EQ (s.getChannelData (0).suffix, "Close");
    EXPECT_EQ (s.getChannelData (1).suffix, "Room");
    ASSERT_EQ (s.getNumSounds(), 1);
    EXPECT_EQ (s.getSamplerSound (0)->getNumMultiMicSamples(), 2);

    multi.setProperty ("MicPositions", ";", nullptr);
    s.getSampleMap()->loadUnsavedValueTree (multi);
    EXPECT_EQ (s.getNumMicPositions(), 2) << "no names: the first sample's child count";

    s.getSampleMap()->clear (juce::dontSendNotification);
    EXPECT_EQ ((int) s.getSampleMap()->getValueTree()["SaveMode"], 0);
    // A missing property also converts to 0, so the value check above cannot tell a written
    // SaveMode from an absent one; this one can.
    EXPECT_TRUE (s.getSampleMap()->getValueTree().hasProperty ("SaveMode"));
}

TEST_F (SamplerFixture, BadInputGivesSilenceAndNoCrash)
{
    MainController mc;
    DeletionWaiter waiter;
    auto zero = folder.getChildFile ("zero.wav");
    zero.replaceWithText ("");
    // Only the first of the eight channels carries a signal, a constant 0.5, so the level measured
    // at the end tells which channel is heard.
    auto eight = writeWav (folder.getChildFile ("eight.wav"), [] { juce::AudioBuffer<float> b (8, 4800); b.clear(); for (int i = 0; i < 4800; ++i) b.setSample (0, i, 0.5f); return b; }());
    auto rateZero = writeWav (folder.getChildFile ("rate0.wav"), sine (220.0, 4800));
    {
        juce::MemoryBlock mb;
        rateZero.loadFileAsData (mb);
        auto* bytes = static_cast<juce::uint8*> (mb.getData());
        // The rate field of the format chunk: 12 bytes after its "fmt " tag.
        for (size_t i = 12; i + 16 < mb.getSize(); ++i)
            if (std::memcmp (bytes + i, "fmt ", 4) == 0) { std::memset (bytes + i + 12, 0, 4); break; }
        rateZero.replaceWithData (mb.getData(), mb.getSize());
    }

    auto map = makeMap ({ zero.getFullPathName(), folder.getFullPathName(), eight.getFullPathName(), rateZero.getFullPathName(),
                          folder.getChildFile ("missing.wav").getFullPathName() });
    // The first entry also gets impossible values: a negative start, an end beyond the int range,
    // a loop that ends before it starts and a root above 127. Loading has to cope with them
    // together with an empty file.
    auto first = map.getChild (0);
    first.setProperty (Ids::SampleStart, -5, nullptr);
    first.setProperty (Ids::SampleEnd, 1.0e12, nullptr);
    first.setProperty (Ids::LoopStart, 3000, nullptr);
    first.setProperty (Ids::LoopEnd, 100, nullptr);
    first.setProperty (Ids::Root, 300, nullptr);

    auto owned = makeSampler (mc, 4);
    auto& s = *owned;
    s.getSampleMap()->loadUnsavedValueTree (map);
    // Unusable files still count as sounds, so the indices keep matching the rows of the map and
    // the checks below can address them by position.
    EXPECT_EQ (s.getNumSounds(), 5);
    EXPECT_TRUE (s.getSamplerSound (1)->getReferenceToSound (0)->isMissing()) << "a folder is missing";
    EXPECT_TRUE (s.getSamplerSound (3)->getReferenceToSound (0)->isMissing()) << "rate 0 cannot play";
    EXPECT_FALSE (s.getSamplerSound (2)->getReferenceToSound (0)->isMissing()) << "8 channels: the first two play";

    s.prepareToPlay (48000.0, 512);
    startEngine (mc);
    const auto out = render (mc, s, 20, 512);

    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (out.getSample (0, i)));

    // The file is 4800 frames long, so the measurement covers just its own length.
    EXPECT_NEAR (out.getMagnitude (0, 0, 4800), 0.5f, 1e-4f) << "the 8-channel file plays its first channel";
}

// Sample files whose chunks lie, named by a sample map: JUCE's reader alone would loop for
// ever on one, reserve 4 GB for another and hang in its XML parser on a third. Each is a
// missing sample that says why; a file whose sample data is only cut short streams (its
// missing samples are silence), and the honest file plays.
TEST_F (SamplerFixture, SampleFilesWhoseChunksLieAreMissingAndSayWhy)
{
    MainController mc;
    DeletionWaiter waiter;
    const auto rows = quor::test::hostileSoundFiles();
    juce::StringArray files;

    const auto write = [this, &files] (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto f = folder.getChildFile (name);
        EXPECT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        files.add (f.getFullPathName());
    };

    // The honest file takes index 0, which is why row i is found at sound i + 1 below. It also
    // shows that the bad files after it do not spoil a good one.
    write ("plain.wav", quor::test::plainSoundFile());

    for (size_t i = 0; i < rows.size(); ++i)
        write ("hostile" + juce::String ((int) i) + ".wav", rows[i].bytes);

    auto owned = makeSampler (mc, 4);
    auto& s = *owned;
    s.getSampleMap()->loadUnsavedValueTree (makeMap (files));
    ASSERT_EQ (s.getNumSounds(), (int) rows.size() + 1);
    EXPECT_FALSE (s.getSamplerSound (0)->getReferenceToSound (0)->isMissing());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (rows[i].name);
        const auto& reader = s.getSamplerSound ((int) i + 1)->getReferenceToSound (0)->getFileReader();
        // A row without a reason describes a file that must still stream, so the comparison checks
        // both directions: bad files are refused, and merely shortened ones are not.
        EXPECT_EQ (reader.isMissing(), rows[i].walkReason != nullptr) << reader.getErrorText();

        if (rows[i].walkReason != nullptr)
        {
            EXPECT_TRUE (reader.getErrorText().contains (rows[i].walkReason)) << reader.getErrorText();
            // The reader that scripts and the normalisation take of the sample.
            EXPECT_EQ (s.getSamplerSound ((int) i + 1)->createAudioReader (0), nullptr);
        }
    }
}

TEST_F (SamplerFixture, ManyEditsBecomeOneCollectorEntry)
{
    MainController mc;
    auto a = writeWav (folder.getChildFile ("a.wav"), sine (220.0, 4800));
    ModulatorSampler s (&mc, "Sampler", 2);
    juce::StringArray files;
    for (int i = 0; i < 100; ++i)
        files.add (a.getFullPathName());
    s.getSampleMap()->loadUnsavedValueTree (makeMap (files));
    ASSERT_EQ (s.getNumSounds(), 100);

    // The edits go straight into the tree that the map listens to, all with the same property and
    // value. They are gathered into one entry holding a hundred sounds instead of a hundred
    // entries.
    auto tree = s.getSampleMap()->getValueTree();
    for (int i = 0; i < 100; ++i)
        tree.getChild (i).setProperty (Ids::SampleStart, 10, nullptr);

    auto& n = s.getSampleMap()->getNotifier();
    EXPECT_EQ (n.getNumCollectedEntries(), 1);
    EXPECT_EQ (n.getNumCollectedSounds (0), 100);

    // Collected changes are delivered while messages are pumped, so the sound is checked only
    // after the queue has emptied. The last sound is used because its edit came last.
    test::pumpUntil ([&] { return n.getNumCollectedEntries() == 0; }, 3000);
    EXPECT_EQ (s.getSamplerSound (99)->getReferenceToSound (0)->getSampleStart(), 10);
}

TEST_F (SamplerFixture, SoundPoolSharesAndCleansUp)
{
    MainController mc;
    auto a = writeWav (folder.getChildFile ("a.wav"), sine (220.0, 4800));
    auto& pool = mc.getSampleManager().getModulatorSamplerSoundPool();
    {
        ModulatorSampler s (&mc, "Sampler", 2);
        s.getSampleMap()->loadUnsavedValueTree (makeMap ({ a.getFullPathName(), a.getFullPathName() }));
        auto tree = s.getSampleMap()->getValueTree();
        EXPECT_FALSE ((bool) tree.getChild (0)[Ids::Duplicate]);
        EXPECT_TRUE ((bool) tree.getChild (1)[Ids::Duplicate]);
        // Comparing pointers shows that one stream object is really shared; equal content alone
        // would not. The pool accordingly holds one entry for two sounds.
        EXPECT_EQ (s.getSamplerSound (0)->getReferenceToSound (0), s.getSamplerSound (1)->getReferenceToSound (0));
        EXPECT_EQ (pool.getNumEntries(), 1);

        // The switch is set before the map is loaded again, because sharing is decided while the
        // sounds are created. It is turned back on before the scope ends.
        pool.setShareDuplicateSamples (false);
        s.getSampleMap()->loadUnsavedValueTree (makeMap ({ a.getFullPathName(), a.getFullPathName() }));
        EXPECT_NE (s.getSamplerSound (0)->getReferenceToSound (0), s.getSamplerSound (1)->getReferenceToSound (0));
        pool.setShareDuplicateSamples (true);
    }

    // The sampler is gone when its scope closes, but its entries are removed later by a periodic
    // cleaner, so the test pumps messages and waits up to two seconds.
    EXPECT_TRUE (test::pumpUntil ([&] { return pool.getNumEntries() == 0; }, 2000)) << "cleaned within the cleaner's period";

    // One decrease too many must leave the count at 0 and not make it negative.
    pool.decreaseNumOpenFileHandles();
    EXPECT_EQ (pool.getNumOpenFileHandles(), 0);
}

TEST_F (SamplerFixture, LazilyLoadingSamplerKeepsItsStreamsApartFromOtherSamplers)
{
    MainController mc;
    auto a = writeWav (folder.getChildFile ("a.wav"), sine (220.0, 48000));
    auto& pool = mc.getSampleManager().getModulatorSamplerSoundPool();

    ModulatorSampler eager (&mc, "Eager", 2);
    eager.getSampleMap()->loadUnsavedValueTree (makeMap ({ a.getFullPathName() }));
    // Remembered so that later samplers can be compared with it, and so that its preload length
    // can be read again after the lazy sampler has loaded the same file.
    auto* eagerStream = eager.getSamplerSound (0)->getReferenceToSound (0);

    // Lazy before the map, as a restored state sets it.
    ModulatorSampler lazy (&mc, "Lazy", 2);
    lazy.setAttributeDirect (ModulatorSampler::Purged, 2.0f);
    lazy.getSampleMap()->loadUnsavedValueTree (makeMap ({ a.getFullPathName(), a.getFullPathName() }));
    auto* lazyStream = lazy.getSamplerSound (0)->getReferenceToSound (0);

    EXPECT_NE (lazyStream, eagerStream);
    // The lazy sampler's second sound names the same file again and must not fall back on the
    // eager stream either.
    EXPECT_NE (lazy.getSamplerSound (1)->getReferenceToSound (0), eagerStream);
    EXPECT_FALSE ((bool) lazy.getSampleMap()->getValueTree().getChild (0)[Ids::Duplicate]);
    EXPECT_EQ (lazyStream->getPreloadLength(), 0);
    // A preload length belongs to the stream and not to the sampler using it. If the two shared
    // one, the lazy sampler's length of 0 would leave the eager one with no preload.
    EXPECT_EQ (eagerStream->getPreloadLength(), 8192) << "the lazy sampler's preload size never reaches the other's stream";

    // A later sampler still shares with the eager one, never with the lazy one's entries.
    ModulatorSampler later (&mc, "Later", 2);
    later.getSampleMap()->loadUnsavedValueTree (makeMap ({ a.getFullPathName() }));
    EXPECT_EQ (later.getSamplerSound (0)->getReferenceToSound (0), eagerStream);
    EXPECT_TRUE ((bool) later.getSampleMap()->getValueTree().getChild (0)[Ids::Duplicate]);
    EXPECT_EQ (pool.getNumEntries(), 3) << "one shared entry and the lazy sampler's own two";
}

TEST_F (SamplerFixture, RepeatModesAndOneShot)
{
    MainController mc;
    DeletionWaiter waiter;
    auto wav = writeWav (folder.getChildFile ("s.wav"), sine (220.0, 96000));
    auto owned = makeSampler (mc, 8);
    auto& s = *owned;
    s.getSampleMap()->loadUnsavedValueTree (makeMap ({ wav.getFullPathName() }));
    s.prepareToPlay (48000.0, 512);
    s.setNonRealtime (true);
    startEngine (mc);

    // Each call renders exactly one block, with the given events at its start or none at all.
    auto play = [&] (const std::vector<QuorEvent>& list) {
        juce::AudioBuffer<float> out (2, 512);
        QuorEventBuffer events;
        for (auto& e : list)
            events.addEvent (e);
        const juce::ScopedLock sl (mc.getAudioLockSection());
        s.renderNextBlock (out, events);
    };

    // Three notes on the same key, each followed by four empty blocks, come to 15 blocks or 7680
    // frames. The file has 96000, so none has run out by itself, and the count of 2 comes from the
    // repeat mode.
    for (int i = 0; i < 3; ++i)
    {
        QuorEvent on (QuorEvent::Type::NoteOn, 60, 100, 1);
        on.setEventId (i + 1);
        play ({ on });
        for (int k = 0; k < 4; ++k)
            play ({});
    }

    // The qualified call takes the base class's count and bypasses any override.
    EXPECT_EQ (s.ModulatorSynth::getNumActiveVoices(), 2) << "KeepLastTwo";

    s.setAttributeDirect (ModulatorSampler::OneShot, 1.0f);
    QuorEvent off (QuorEvent::Type::NoteOff, 60, 0, 1);
    // The note-off carries the id of the last note, which is still sounding, so it would release
    // that voice if one shot were off.
    off.setEventId (3);
    play ({ off });
    EXPECT_EQ (s.ModulatorSynth::getNumActiveVoices(), 2) << "one shot ignores note-offs";
}

TEST_F (SamplerFixture, RRGroupMapBounds)
{
    ModulatorSampler::RRGroupMap map;
    map.clear();
    // Notes outside 0 to 127 give -1, while a valid note in an empty map gives 0. The result must
    // be tested before it is used as a group.
    EXPECT_EQ (map.getMaxGroup (128, 0), -1);
    EXPECT_EQ (map.getMaxGroup (-1, 0), -1);
    EXPECT_EQ (map.getMaxGroup (60, 64), 0);
}

TEST_F (SamplerFixture, RoundRobinCyclesUntilSwitchedOffThenTheChosenGroupSelectsTheSounds)
{
    MainController mc;
    DeletionWaiter waiter;
    auto wav = writeWav (folder.getChildFile ("rr.wav"), sine (220.0, 96000));
    auto owned = makeSampler (mc, 8);
    auto& s = *owned;
    auto map = makeMap ({ wav.getFullPathName() });
    // The map's only sound sits in group 2 of 3, so whether a note is heard tells which group was
    // used to select it.
    map.getChild (0).setProperty (Ids::RRGroup, 2, nullptr);
    map.setProperty ("RRGroupAmount", 3, nullptr);
    s.getSampleMap()->loadUnsavedValueTree (map);
    s.setRRGroupAmount (3);
    s.prepareToPlay (48000.0, 512);
    s.setNonRealtime (true);
    startEngine (mc);

    int nextId = 1;
    auto playNote = [&] {
        juce::AudioBuffer<float> out (2, 512);
        QuorEventBuffer events;
        QuorEvent on (QuorEvent::Type::NoteOn, 60, 100, 1);
        // Each note-on gets an id of its own, so no two of them can be taken for the same event.
        on.setEventId ((uint16_t) nextId++);
        events.addEvent (on);
        const juce::ScopedLock sl (mc.getAudioLockSection());
        s.resetAllVoices(); // each note alone: did it find a sound?
        s.renderNextBlock (out, events);
        // An active voice alone is not enough, the block must also carry signal.
        return s.ModulatorSynth::getNumActiveVoices() > 0 && out.getMagnitude (0, 0, 512) > 0.0f;
    };

    // Cycling: the group advances with each note-on; only group 2 holds a sound.
    EXPECT_TRUE (s.isRoundRobinEnabled());
    std::vector<int> groups;
    std::vector<bool> sounded;

    for (int i = 0; i < 4; ++i)
    {
        sounded.push_back (playNote());
        groups.push_back (s.getActiveRRGroup());
    }

    // The group advances before the sounds are chosen, so the first note already uses group 2.
    // After 3 it wraps to 1, and the notes heard are the first and the fourth.
    EXPECT_EQ (groups, (std::vector<int> { 2, 3, 1, 2 }));
    EXPECT_EQ (sounded, (std::vector<bool> { true, false, false, true }));

    // Switched off, the chosen group stays and selects the sounds; above the count it is refused.
    s.enableRoundRobin (false);
    EXPECT_TRUE (s.setActiveGroup (3));
    // A refused group must leave the old one in place, hence the reading of 3 right after.
    EXPECT_FALSE (s.setActiveGroup (4));
    EXPECT_EQ (s.getActiveRRGroup(), 3);
    EXPECT_FALSE (playNote());
    EXPECT_EQ (s.getActiveRRGroup(), 3);

    EXPECT_TRUE (s.setActiveGroup (2));
    EXPECT_TRUE (playNote());
    EXPECT_TRUE (playNote());
    EXPECT_EQ (s.getActiveRRGroup(), 2);

    // Reached through the interface the script objects use.
    RoundRobinGroups& groupsOfSampler = s;
    groupsOfSampler.enableRoundRobin (true);
    playNote();
    // Cycling resumes from the group chosen by hand: 2 was active, so the next note uses 3.
    EXPECT_EQ (s.getActiveRRGroup(), 3);
}

//==============================================================================
// Sample maps and sampler states read from XML hold their numbers as text. JUCE's number
// reader sums an exponent's digits in an int, so a text such as "1e4294967306" reads as the
// text "0" does (an unsafe text is 0), never as the wrapped sum.

// A sound's properties set from a text: what the sound keeps and what it plays with.
TEST_F (SamplerFixture, ASoundPropertyTextWithAHugeExponentReadsAsTheTextZero)
{
    MainController mc;
    auto wav = writeWav (folder.getChildFile ("a.wav"), sine (440.0, 48000, 0.25f));

    // Each call builds its own sampler, so no value left by one text can influence the next. The
    // lambda returns a string, which rules out a fatal assertion, so a missing sound is reported
    // and then left by the early return.
    auto soundWith = [&] (const juce::Identifier& id, const char* text)
    {
        ModulatorSampler s (&mc, "Sampler", 4);
        s.getSampleMap()->loadUnsavedValueTree (makeMap ({ wav.getFullPathName() }));
        auto* sound = s.getSamplerSound (0);
        EXPECT_NE (sound, nullptr);

        if (sound == nullptr)
            return juce::String();

        auto tree = sound->getData();
        sound->setSampleProperty (id, juce::String (text), false);
        sound->applyPropertyChange (id, tree[id]);

        // The peak influences the gain only while normalising is on, so it is switched on to make
        // a wrongly read peak audible in the result.
        if (id == Ids::NormalizedPeak)
        {
            sound->setSampleProperty (Ids::Normalized, 1, false);
            sound->applyPropertyChange (Ids::Normalized, 1);
        }

        // The text joins the whole stored tree with the gains derived from it, so a difference
        // shows whether it lies in what is kept or in what is played.
        return tree.toXmlString() + " gain=" + juce::String (sound->getGain()) + " normalized=" + juce::String (sound->getNormalizedGain())
               + " balance=" + juce::String (sound->getBalance (false)) + "/" + juce::String (sound->getBalance (true));
    };

    // 4294967306 is 2^32 + 10, so a wrapped exponent would give 1e10, far from 0. The reference is
    // the same run with "0" and not a fixed number, because properties may clip 0 to different
    // values.
    for (const auto& id : { Ids::Root, Ids::HiKey, Ids::LoKey, Ids::LoVel, Ids::HiVel, Ids::RRGroup, Ids::Volume, Ids::Pan,
                            Ids::Pitch, Ids::LowerVelocityXFade, Ids::UpperVelocityXFade, Ids::NormalizedPeak })
        EXPECT_EQ (soundWith (id, "1e4294967306"), soundWith (id, "0")) << id.toString();
}

// A sampler state and its map: a channel's level and the map's crossfade gamma.
TEST_F (SamplerFixture, ASamplerStateTextWithAHugeExponentReadsAsTheTextZero)
{
    MainController mc;
    auto wav = writeWav (folder.getChildFile ("a.wav"), sine (440.0, 48000, 0.25f));

    ModulatorSampler original (&mc, "Sampler", 4);
    original.getSampleMap()->loadUnsavedValueTree (makeMap ({ wav.getFullPathName() }));
    const auto state = original.saveToValueTree();

    struct Case
    {
        const char* what;
        std::function<void (juce::ValueTree&, const char*)> edit;
    };

    const Case cases[] = {
        { "channel level", [] (juce::ValueTree& v, const char* text) {
              juce::ValueTree channels ("channels");
              // setProperty returns the tree, so the calls chain into one channel entry whose
              // level is held as text, the way it would come from XML.
              channels.appendChild (juce::ValueTree ("channelData").setProperty ("enabled", true, nullptr).setProperty ("level", text, nullptr), nullptr);
              v.removeChild (v.getChildWithName ("channels"), nullptr);
              v.appendChild (channels, nullptr);
              // Loading a map sets the channels up anew (every level 1): the state without it.
              v.removeChild (v.getChildWithName ("samplemap"), nullptr);
          } },
        { "crossfade gamma", [] (juce::ValueTree& v, const char* text) {
              v.getChildWithName ("samplemap").setProperty ("CrossfadeGamma", text, nullptr);
          } },
    };

    auto restoredWith = [&] (const Case& c, const char* text)
    {
        // The edit works on a copy, because both texts of both cases start from the same saved
        // state.
        auto edited = state.createCopy();
        c.edit (edited, text);
        ModulatorSampler s (&mc, "Sampler", 4);
        s.loadFromValueTree (edited);
        // Both values are reported although each case edits one, so a change that spills over into
        // the other is caught as well.
        return juce::String (s.getChannelData (0).level) + " gamma=" + juce::String (s.getSampleMap()->getCrossfadeGamma());
    };

    // The gamma case edits this child. If it were missing, both texts would restore the same state
    // and the comparison would pass without testing anything.
    ASSERT_TRUE (state.getChildWithName ("samplemap").isValid());

    for (const auto& c : cases)
        EXPECT_EQ (restoredWith (c, "1e4294967306"), restoredWith (c, "0")) << c.what;
}
