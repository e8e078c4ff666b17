/*
 * Renders seeded noise through a convolution effect and checks its sound, parameters, saved state
 * and behaviour on an audio thread. The fixture puts a temporary project folder and file pools
 * behind the controller, and its effects come from the factory; the rebuild test makes a counting
 * subclass instead. An impulse arrives as a file named in a state tree or straight from a buffer.
 * Audio is processed in place, block by block, so tests that compare keep a copy of the input, and
 * they compare only after the fade to the new impulse has ended.
 */
#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/ConvolutionEffect.h"
#include "modules/tests/EffectFactoryFixture.h"
#include "modules/tests/PooledControllerSupport.h"
#include "modules/tests/PythonModelRunner.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/CapturedLog.h"
#include "quor_test/LockCounter.h"
#include "quor_test/MessagePump.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace quor;

namespace
{
/** A decaying noise impulse (both channels differ). */
juce::AudioBuffer<float> convImpulse (int numSamples, int seed)
{
    // The seed fixes the whole sequence, so a test can rebuild the same impulse and a failure
    // repeats exactly.
    juce::Random r (seed);
    juce::AudioBuffer<float> b (2, numSamples);

    // One generator fills the left channel and then the right, which is why the two differ. The
    // envelope falls from 0.3 at the first sample to about 0.3 * exp (-4) = 0.0055 at the end; a
    // one-sample impulse gets the full 0.3 range.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, (r.nextFloat() * 2.0f - 1.0f) * std::exp (-4.0f * (float) i / (float) numSamples) * 0.3f);

    return b;
}

// Full-scale white noise without the decay. It draws channel by channel from one generator, so
// both the seed and the length decide what the right channel holds.
juce::AudioBuffer<float> convNoise (int n, int seed)
{
    juce::Random r (seed);
    juce::AudioBuffer<float> b (2, n);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);

    return b;
}

// Stores the impulse as a 32-bit WAV, which JUCE writes as floating point, so the samples reach
// the effect without integer rounding. A failed assertion in here leaves this helper but does not
// stop the calling test.
void convWriteWav (const juce::File& f, const juce::AudioBuffer<float>& b, double rate)
{
    f.getParentDirectory().createDirectory();
    // A FileOutputStream opened on an existing file appends to it, so an old file has to go first.
    f.deleteFile();
    juce::WavAudioFormat wav;
    // The writer owns the stream once it is created. Its destructor at the end of this function
    // completes the file, so the WAV is ready to load when the call returns.
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (f), rate, (unsigned) b.getNumChannels(), 32, {}, 0));
    ASSERT_NE (w, nullptr);
    w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}

// Overwrites the buffer with the effect's output. The last block is cut to what is left: 1000
// samples at a block size of 512 run as 512 and 488.
void convRender (ConvolutionEffect& fx, juce::AudioBuffer<float>& b, int blockSize)
{
    for (int start = 0; start < b.getNumSamples(); start += blockSize)
        fx.applyEffect (b, start, juce::jmin (blockSize, b.getNumSamples() - start));
}

/** Counts the convolvers the engine builds: two per rebuild. */
struct CountingConvolution : public ConvolutionEffect
{
    using ConvolutionEffect::ConvolutionEffect;

    // Counts the request and leaves the building to the base class, so the effect works as usual.
    // Calls made inside the base constructor would not reach this override, as the derived object
    // does not exist yet.
    MultithreadedConvolver::Ptr createConvolver() override
    {
        ++numCreated;
        return ConvolutionEffect::createConvolver();
    }

    // Atomic because a rebuild may run on another thread than the one that reads the count.
    std::atomic<int> numCreated { 0 };
};
} // namespace

struct ConvolutionEffectTest : public test::EffectFactoryFixture
{
    // The controller belongs to the base fixture and is built before the members, and this body
    // runs after them, so the pools and the host are complete when they are handed over.
    ConvolutionEffectTest() { mc.setResourcePools (&pools, &host); }

    ~ConvolutionEffectTest() override
    {
        // The members are destroyed before the base fixture's controller. Without this call the
        // controller would outlive the pools and the host while still pointing to them.
        mc.setResourcePools (nullptr, nullptr);
        folder.deleteRecursively();
    }

    std::unique_ptr<ConvolutionEffect> create() { return createAs<ConvolutionEffect> ("Convolution", "conv"); }

    // The order of these three members matters: the host is built from the folder and the pools
    // from the host, and they are destroyed in reverse.
    juce::File folder { test::createUniqueTemporaryFolder ("convolution_effect") };
    sampler_tests::Host host { folder };
    PoolCollection pools { host, host.project, false };
};

TEST_F (ConvolutionEffectTest, AnImpulseFromThePoolGivesDryPlusHalfTheWetConvolutionAsScipy)
{
    const auto ir = convImpulse (3000, 7);
    // The file has to exist before the state is loaded, because loading the tree is what opens it.
    convWriteWav (folder.getChildFile ("AudioFiles/hall.wav"), ir, 44100.0);

    auto fx = create();
    ASSERT_NE (fx, nullptr);
    fx->setAttributeDirect (ConvolutionEffect::DryGain, -6.0f);
    fx->setAttributeDirect (ConvolutionEffect::WetGain, -3.0f);
    fx->prepareToPlay (44100.0, 512);

    // Starting from the effect's own saved state keeps the two gains set above. In a bare tree the
    // missing gain keys would restore as 0 dB and the model's factors would no longer fit.
    auto tree = fx->saveToValueTree();
    tree.setProperty ("FileName", "{PROJECT_FOLDER}hall.wav", nullptr);
    tree.setProperty ("max", 3000, nullptr);
    fx->loadFromValueTree (tree);
    ASSERT_EQ (fx->getAudioFileBuffer().getBuffer().getNumSamples(), 3000);
    ASSERT_EQ (fx->getImpulseLength(), (size_t) 3000);
    fx->reset();

    const int n = 16384;
    auto b = convNoise (n, 3);
    // Rendering replaces the noise with the output, so the model needs this untouched copy.
    const auto input = b;
    convRender (*fx, b, 512);

    // The new impulse cross-fades in over 20 ms and the convolver's memory holds the faded
    // input for one impulse length: compare from there on.
    const int settled = 882 + 3000 + 512;
    // Decibels to linear factors: -6 dB gives about 0.501 and -3 dB about 0.708. The model
    // receives these, not the decibel values.
    const double dry = std::pow (10.0, -6.0 / 20.0), wet = std::pow (10.0, -3.0 / 20.0);

    for (int c = 0; c < 2; ++c)
    {
        // The model gets one flat list, the input followed by the impulse, here 16384 + 3000
        // values. The parameter "n" tells it where the input ends.
        std::vector<float> data (input.getReadPointer (c), input.getReadPointer (c) + n);
        data.insert (data.end(), ir.getReadPointer (c), ir.getReadPointer (c) + ir.getNumSamples());

        juce::StringPairArray p;
        p.set ("n", juce::String (n));
        p.set ("dry", juce::String (dry, 12));
        p.set ("wet", juce::String (wet, 12));
        const auto model = test::runPythonModel ("modules/tests/harmonic_models.py", "conv", data, p);
        ASSERT_EQ ((int) model.size(), n);

        double peak = 0.0, difference = 0.0;

        for (int i = settled; i < n; ++i)
        {
            peak = std::max (peak, std::abs (model[(size_t) i]));
            difference = std::max (difference, std::abs (model[(size_t) i] - (double) b.getSample (c, i)));
        }

        // The bound scales with the loudest model sample: a peak of 2 allows a difference of 2e-5.
        // The channels are checked separately because their impulses differ.
        EXPECT_LT (difference, 1.0e-5 * peak) << "channel " << c << " peak " << peak;
    }
}

TEST_F (ConvolutionEffectTest, InitialValuesDefaultsAndSwitches)
{
    auto fx = create();
    // The two tables differ in their last entry: a new effect starts with FFT type 5, while the
    // declared default is 0. That default is also what a state without the key restores.
    const float initial[] = { -100.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 20000.0f, 0.0f, 5.0f };
    const float defaults[] = { -100.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 20000.0f, 0.0f, 0.0f };
    ASSERT_EQ (fx->getNumParameters(), 10);

    for (int i = 0; i < 10; ++i)
    {
        EXPECT_FLOAT_EQ (fx->getAttribute (i), initial[i]) << fx->getAttributeId (i).toString();
        EXPECT_FLOAT_EQ (fx->getDefaultValue (i), defaults[i]) << fx->getAttributeId (i).toString();
    }

    // Index 10 is one past the last parameter. Reading it gives 1, and writing it must do no harm
    // to the checks that follow.
    EXPECT_FLOAT_EQ (fx->getAttribute (10), 1.0f);
    EXPECT_FLOAT_EQ (fx->getDefaultValue (10), 1.0f);
    fx->setAttributeDirect (10, 7.0f);
    EXPECT_EQ (fx->getNumChildProcessors(), 0);
    EXPECT_EQ (fx->getChildProcessor (0), nullptr);
    EXPECT_TRUE (fx->hasTail());
    EXPECT_TRUE (fx->isSuspendedOnSilence());

    struct Case { int index; float value; float reads; };
    // The rows run in order on one effect. The two switches treat 0.5 differently: ProcessInput
    // turns on there, UseBackgroundThread only above it. Latency drops its fraction, DryGain stops
    // at -100 dB and ImpulseLength still reads 1 after 0.5 is written. The last row depends on the
    // earlier WetGain row, since NaN has to leave -12 in place.
    const Case cases[] = {
        { ConvolutionEffect::ProcessInput, 0.4f, 0.0f },
        { ConvolutionEffect::ProcessInput, 0.5f, 1.0f },
        { ConvolutionEffect::UseBackgroundThread, 0.5f, 0.0f },
        { ConvolutionEffect::UseBackgroundThread, 0.51f, 1.0f },
        { ConvolutionEffect::UseBackgroundThread, 0.0f, 0.0f },
        { ConvolutionEffect::ImpulseLength, 0.5f, 1.0f },
        { ConvolutionEffect::Latency, 12.7f, 12.0f },
        { ConvolutionEffect::DryGain, -120.0f, -100.0f },
        { ConvolutionEffect::WetGain, -12.0f, -12.0f },
        { ConvolutionEffect::Damping, -6.0f, -6.0f },
        { ConvolutionEffect::Predelay, 25.0f, 25.0f },
        { ConvolutionEffect::HiCut, 8000.0f, 8000.0f },
        { ConvolutionEffect::WetGain, std::numeric_limits<float>::quiet_NaN(), -12.0f },
    };

    for (const auto& c : cases)
    {
        fx->setAttributeDirect (c.index, c.value);
        EXPECT_NEAR (fx->getAttribute (c.index), c.reads, 1.0e-4f) << fx->getAttributeId (c.index).toString() << " " << c.value;
    }
}

TEST_F (ConvolutionEffectTest, FFTTypeFiveChangesNothingOtherTypesRebuildAtOnce)
{
    // Built directly, not by the factory, because the factory would not create the counting
    // subclass.
    CountingConvolution fx (&mc, "conv");
    fx.getAudioFileBuffer().loadFromBuffer (convImpulse (1000, 2), 44100.0);
    fx.prepareToPlay (44100.0, 256);
    // Loading and preparing may both build convolvers, so the later checks count from this
    // baseline and not from zero.
    const int afterPrepare = fx.numCreated.load();
    ASSERT_GT (afterPrepare, 0);

    // 5.7 is cut to 5, which is already the current type, so neither value may cause a rebuild.
    for (float v : { 5.0f, 5.7f })
    {
        fx.setAttributeDirect (ConvolutionEffect::FFTType, v);
        EXPECT_EQ (fx.numCreated.load(), afterPrepare) << v;
        EXPECT_EQ (fx.getAttribute (ConvolutionEffect::FFTType), 5.0f);
    }

    fx.setAttributeDirect (ConvolutionEffect::FFTType, 2.0f);
    // Checked without pumping messages: the rebuild has to be finished when the setter returns.
    // One rebuild makes two convolvers.
    EXPECT_EQ (fx.numCreated.load(), afterPrepare + 2);
    EXPECT_EQ (fx.getAttribute (ConvolutionEffect::FFTType), 2.0f);

    // The predelay moves the lines without a rebuild.
    fx.setAttributeDirect (ConvolutionEffect::Predelay, 10.0f);
    EXPECT_EQ (fx.numCreated.load(), afterPrepare + 2);
    // 10 ms at 44100 Hz are 441 samples.
    EXPECT_EQ (fx.getPredelaySamples(), 441);

    // ImpulseLength and the high cut rebuild on the message thread.
    fx.setAttributeDirect (ConvolutionEffect::ImpulseLength, 0.5f);
    // The setter returns before this rebuild has run, so the test pumps messages until the count
    // arrives. Waiting here before changing the high cut keeps the two rebuilds apart in the
    // count. ImpulseLength triggers one although its reading stays at 1.
    EXPECT_TRUE (test::pumpUntil ([&] { return fx.numCreated.load() == afterPrepare + 4; }, 5000));
    fx.setAttributeDirect (ConvolutionEffect::HiCut, 5000.0f);
    EXPECT_TRUE (test::pumpUntil ([&] { return fx.numCreated.load() == afterPrepare + 6; }, 5000));

    // Loading a new file rebuilds at once on the loading thread.
    fx.getAudioFileBuffer().loadFromBuffer (convImpulse (500, 3), 44100.0);
    // No pumping here either, as the test's own thread does the loading. File and playback rate
    // are equal, so the impulse keeps its 500 samples.
    EXPECT_EQ (fx.numCreated.load(), afterPrepare + 8);
    EXPECT_EQ (fx.getImpulseLength(), (size_t) 500);
}

TEST_F (ConvolutionEffectTest, StateRestoresInOrderWithItsOwnFallbacks)
{
    // The values set here differ from those of a new effect, so an effect that ignored the tree
    // would fail the comparison below.
    auto fx = create();
    fx->setAttributeDirect (ConvolutionEffect::DryGain, -3.0f);
    fx->setAttributeDirect (ConvolutionEffect::HiCut, 9000.0f);
    fx->setAttributeDirect (ConvolutionEffect::Predelay, 40.0f);
    fx->setAttributeDirect (ConvolutionEffect::FFTType, 3.0f);
    fx->setAttributeDirect (ConvolutionEffect::ProcessInput, 0.0f);

    const auto tree = fx->saveToValueTree();
    const char* keys[] = { "DryGain", "WetGain", "Latency", "ImpulseLength", "ProcessInput", "UseBackgroundThread", "Predelay",
                           "HiCut", "Damping", "FFTType", "FileName", "min", "max", "loopStart", "loopEnd" };

    for (auto* k : keys)
        EXPECT_TRUE (tree.hasProperty (k)) << k;

    EXPECT_DOUBLE_EQ ((double) tree["ImpulseLength"], 1.0);

    auto restored = create();
    restored->loadFromValueTree (tree);

    for (int i = 0; i < ConvolutionEffect::numParameters; ++i)
        EXPECT_FLOAT_EQ (restored->getAttribute (i), fx->getAttribute (i)) << fx->getAttributeId (i).toString();

    // Missing keys: HiCut, Predelay and FFTType take their defaults, the others 0 (so the dry
    // path plays at 0 dB, unlike a new effect's -100 dB).
    juce::ValueTree bare (tree.getType());
    bare.setProperty ("Type", tree["Type"], nullptr);
    bare.setProperty ("ID", tree["ID"], nullptr);
    // The same effect is loaded again while it holds the earlier values, so a missing key must
    // overwrite and not merely be skipped: DryGain goes from -3 to 0, HiCut from 9000 to 20000 and
    // the FFT type from 3 to 0.
    restored->loadFromValueTree (bare);
    EXPECT_FLOAT_EQ (restored->getAttribute (ConvolutionEffect::HiCut), 20000.0f);
    EXPECT_FLOAT_EQ (restored->getAttribute (ConvolutionEffect::DryGain), 0.0f);
    EXPECT_FLOAT_EQ (restored->getAttribute (ConvolutionEffect::WetGain), 0.0f);
    EXPECT_FLOAT_EQ (restored->getAttribute (ConvolutionEffect::FFTType), 0.0f);
    EXPECT_FLOAT_EQ (restored->getAttribute (ConvolutionEffect::ProcessInput), 0.0f);
}

TEST_F (ConvolutionEffectTest, HostileImpulsesKeepTheOutputFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case { const char* name; int length; double fileRate; bool poison; };
    const Case cases[] = {
        { "NaN samples", 2000, 44100.0, true },
        { "one sample", 1, 44100.0, false },
        { "rate 0", 2000, 0.0, false },
        { "rate NaN", 2000, nan, false },
    };

    for (const auto& c : cases)
    {
        auto fx = create();
        fx->setAttributeDirect (ConvolutionEffect::DryGain, 0.0f);
        fx->prepareToPlay (44100.0, 512);
        auto ir = convImpulse (c.length, 4);

        // Spoils every seventh frame, alternating between the channels: frame 0 on the left, 7 on
        // the right, 14 on the left. Both channels get bad values but keep good ones between them.
        if (c.poison)
            for (int i = 0; i < c.length; i += 7)
                ir.setSample (i % 2, i, std::numeric_limits<float>::quiet_NaN());

        fx->getAudioFileBuffer().loadFromBuffer (ir, c.fileRate);
        fx->reset();
        auto b = convNoise (8192, 5);
        const auto input = b;
        convRender (*fx, b, 512);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 8192; ++i)
                ASSERT_TRUE (std::isfinite (b.getSample (ch, i))) << c.name << " " << ch << ":" << i;

        // Sample 5000 lies well past the 882 samples of the fade. Both gains are at 0 dB, so a
        // one-sample impulse reduces the effect to a plain factor.
        if (c.length == 1)
        {
            // x + 0.5 h0 x once the 20 ms cross-fade is over.
            const float h0 = ir.getSample (0, 0);
            EXPECT_NEAR (b.getSample (0, 5000), input.getSample (0, 5000) * (1.0f + 0.5f * h0), 1.0e-5f) << c.name;
        }
    }

    // An impulse longer than 60 s is cut there (a low rate keeps the test small).
    test::CapturedLog log;
    auto fx = create();
    fx->prepareToPlay (1000.0, 256);
    // 7000 samples at 100 Hz last 70 seconds, which would be 70000 samples at the playback rate of
    // 1000 Hz. The cut at 60 seconds leaves 60000.
    juce::AudioBuffer<float> longImpulse (1, 7000);
    longImpulse.clear();
    longImpulse.setSample (0, 0, 1.0f);
    fx->getAudioFileBuffer().loadFromBuffer (longImpulse, 100.0);
    EXPECT_EQ (fx->getImpulseLength(), (size_t) 60000);
    EXPECT_TRUE (log.contains ("longer than 60 seconds"));
}

TEST_F (ConvolutionEffectTest, ProcessingNeverAllocatesAndOneChannelRunsTheLeftPath)
{
    auto fx = create();
    fx->setAttributeDirect (ConvolutionEffect::DryGain, 0.0f);
    fx->getAudioFileBuffer().loadFromBuffer (convImpulse (4000, 9), 44100.0);
    fx->prepareToPlay (44100.0, 512);
    auto b = convNoise (512, 6);
    juce::AudioBuffer<float> mono (1, 512);
    mono.copyFrom (0, 0, b, 0, 0, 512);

    // Created after the buffers and the setup, so that only processing is counted.
    test::ScopedAllocationCounter counter;

    // 40 blocks of 512 are 20480 stereo samples, well beyond both the fade and the 4000-sample
    // impulse. Stereo and mono calls alternate on one effect, so a change of channel count between
    // blocks must not allocate either.
    for (int i = 0; i < 40; ++i)
    {
        fx->applyEffect (b, 0, 512);
        fx->applyEffect (mono, 0, 512);
    }

    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_TRUE (std::isfinite (mono.getMagnitude (0, 512)));
}

// The effect's first blocks on an audio thread after an impulse is loaded, and after another one
// while it plays (a preset or a dropped file), with and without the background thread: the
// cross-fade from the old convolvers ends and hands them to the background thread for release,
// and tails go to that thread, without an allocation, a free or a blocking lock (the thread was
// woken through juce::Thread::notify, which locks: 2 locks when a fade ended).
TEST_F (ConvolutionEffectTest, TheFirstBlocksAfterAnImpulseChangeNeitherAllocateFreeNorLock)
{
    if (! test::ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "locks are not counted under a sanitizer";

    for (const bool backgroundThread : { false, true })
    {
        SCOPED_TRACE (backgroundThread ? "background thread" : "inline tails");
        auto fx = create();
        ASSERT_NE (fx, nullptr);
        // Set before the impulse is loaded and the effect prepared, so the first block already
        // runs in the chosen mode.
        fx->setAttributeDirect (ConvolutionEffect::UseBackgroundThread, backgroundThread ? 1.0f : 0.0f);
        fx->getAudioFileBuffer().loadFromBuffer (convImpulse (50000, 9), 44100.0);
        fx->prepareToPlay (44100.0, 512);
        ASSERT_EQ (fx->isBackgroundThreadAttached(), backgroundThread);

        // The order matters: the second pass reuses the effect that the first one has played, so
        // its impulse replaces one in use.
        for (const char* when : { "with an impulse, prepared", "after another impulse while playing" })
        {
            SCOPED_TRACE (when);

            if (juce::String (when).startsWith ("after"))
            {
                fx->getAudioFileBuffer().loadFromBuffer (convImpulse (30000, 4), 44100.0);
                ASSERT_TRUE (test::pumpUntil ([&] { return fx->getImpulseLength() == (size_t) 30000; }, 10000));
            }

            auto b = convNoise (512, 6);
            int allocations = 0, frees = 0, locks = 0;

            std::thread audio ([&]
            {
                // The counters start inside the thread body, which keeps the creation of the
                // thread out of the counts.
                const test::ScopedAllocationCounter allocationCounter;
                const test::ScopedLockCounter lockCounter;

                // 16 blocks are 8192 samples, about 186 ms. The fade of 882 samples ends within
                // the second block.
                for (int i = 0; i < 16; ++i) // past the 20 ms fade, into the tails
                    fx->applyEffect (b, 0, 512);

                allocations = allocationCounter.getNumAllocations();
                frees = allocationCounter.getNumFrees();
                locks = lockCounter.getNumLocks();
            });
            // The results are plain integers written by the other thread; joining first is what
            // makes them safe to read below.
            audio.join();

            EXPECT_EQ (allocations, 0);
            EXPECT_EQ (frees, 0);
            EXPECT_EQ (locks, 0);
            EXPECT_TRUE (std::isfinite (b.getMagnitude (0, 512)));
        }
    }
}

TEST_F (ConvolutionEffectTest, SettersFromAnotherThreadWhileTheAudioRuns)
{
    // Gains, predelay, the input switch and the thread switch from a control thread while the
    // audio thread convolves (thread-sanitizer stress test).
    auto fx = create();
    fx->getAudioFileBuffer().loadFromBuffer (convImpulse (3000, 12), 44100.0);
    fx->prepareToPlay (44100.0, 256);
    std::atomic<bool> done { false };

    // The loop ends when the audio is done or after 5000 rounds, whichever comes first, so neither
    // side waits long for the other.
    std::thread control ([&] {
        for (int i = 0; ! done.load() && i < 5000; ++i)
        {
            fx->setAttributeDirect (ConvolutionEffect::DryGain, -(float) (i % 40));
            fx->setAttributeDirect (ConvolutionEffect::WetGain, -(float) (i % 30));
            fx->setAttributeDirect (ConvolutionEffect::Predelay, (float) (i % 50));
            fx->setAttributeDirect (ConvolutionEffect::ProcessInput, (float) (i % 2));

            // Toggles rarely compared with the other setters: off at round 0, on at 500, off at
            // 1000 and so on.
            if (i % 500 == 0)
                fx->setAttributeDirect (ConvolutionEffect::UseBackgroundThread, (float) ((i / 500) % 2));
        }
    });

    auto b = convNoise (256, 13);
    bool finite = true;

    for (int block = 0; block < 600; ++block)
    {
        fx->applyEffect (b, 0, 256);
        finite = finite && std::isfinite (b.getMagnitude (0, 256));
        // New noise for the next block, so the output is not fed back through the effect and
        // cannot build up.
        b = convNoise (256, block);
    }

    done.store (true);
    // The thread uses the effect and the flag by reference, so it has to end before either goes
    // out of scope.
    control.join();
    EXPECT_TRUE (finite);
    // The control loop can stop with the background thread switched on, for example after round
    // 4500, so it is switched off here before the effect is destroyed.
    fx->setAttributeDirect (ConvolutionEffect::UseBackgroundThread, 0.0f);
}
