/*
 * Checks a gate, compressor and limiter in one effect, both against a Python model and against
 * values worked out by hand. For the model comparison a test signal goes through the effect in
 * blocks and through an external script as a whole, and the two results are compared sample by
 * sample. The other tests cover parameter limits, the limiter's switching fade, the meters, bad
 * samples, single-channel buffers and saved state. Settings are made after preparing where the
 * sample rate matters, since the limiter's hold length is fixed when its attack is set.
 */
#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/DynamicsEffect.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/ExternalProgram.h"

#include <gtest/gtest.h>

using namespace quor;

namespace
{
/** A chirp from 50 Hz to 5 kHz in bursts: loud, quiet, silent, a tenth of a second each. */
juce::AudioBuffer<float> dynChirpWithBursts (double fs, int n)
{
    juce::AudioBuffer<float> b (2, n);
    double phase = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs;
        // The phase is summed step by step because the frequency changes with every sample. The
        // sweep runs from 50 Hz at the start to 5000 Hz at the end, whatever the length.
        phase += juce::MathConstants<double>::twoPi * (50.0 + 4950.0 * t / (n / fs)) / fs;
        // Tenths of a second, modulo three: t = 0.05 gives 0 (loud), 0.15 gives 1 (quiet), 0.25
        // gives 2 (silent) and 0.35 is loud again.
        const int burst = (int) (t * 10.0) % 3;
        const double level = burst == 0 ? 0.9 : (burst == 1 ? 0.03 : 0.0);
        b.setSample (0, i, (float) (level * std::sin (phase)));
        // The right channel is quieter and slightly higher in pitch, so swapped or copied channels
        // would show in a comparison.
        b.setSample (1, i, (float) (level * 0.7 * std::sin (phase * 1.01)));
    }

    return b;
}

// Exchanges raw files with the script: 32-bit floats in, 64-bit floats out, both with the whole
// left channel before the right. A failure is reported to the running test, and the caller still
// gets a buffer of the right size.
juce::AudioBuffer<float> dynModel (const juce::AudioBuffer<float>& input, const juce::StringPairArray& params)
{
    // Without the environment variable the script is looked up from the current directory, so the
    // tests then have to start in the source root.
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    const juce::TemporaryFile in (".f32"), out (".f64");
    const int n = input.getNumSamples();

    {
        // The inner scope closes the stream, and so writes out its buffer, before the script opens
        // the file.
        juce::FileOutputStream os (in.getFile());
        for (int c = 0; c < 2; ++c)
            os.write (input.getReadPointer (c), sizeof (float) * (size_t) n);
    }

    juce::StringArray args { "/usr/bin/python3", juce::File (root).getChildFile ("modules/tests/dynamics_model.py").getFullPathName(),
                             in.getFile().getFullPathName(), out.getFile().getFullPathName() };

    for (const auto& k : params.getAllKeys())
        args.add (k + "=" + params[k]);

    juce::String output;
    // A non-fatal check, because the fatal ones return without a value and cannot be used in a
    // function that returns a buffer.
    EXPECT_EQ (test::runProgram (args, &output, 120000), 0) << output;

    juce::AudioBuffer<float> result (2, n);
    result.clear();
    juce::MemoryBlock data;

    // Accepts the exact size only, so a cut-off file is never read past its end: 1000 samples per
    // channel need 2 * 1000 * 8 = 16000 bytes. Otherwise the result stays silent.
    if (out.getFile().loadFileAsData (data) && data.getSize() == sizeof (double) * 2 * (size_t) n)
    {
        const auto* d = static_cast<const double*> (data.getData());

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                result.setSample (c, i, (float) d[c * n + i]);
    }
    else
    {
        ADD_FAILURE() << "the model wrote no result";
    }

    return result;
}

// Processes in place. The last block may be shorter: 1000 samples at a block size of 512 run as
// 512 and 488.
void dynProcess (DynamicsEffect& fx, juce::AudioBuffer<float>& b, int blockSize)
{
    for (int start = 0; start < b.getNumSamples(); start += blockSize)
        fx.applyEffect (b, start, juce::jmin (blockSize, b.getNumSamples() - start));
}
} // namespace

struct DynamicsEffectTest : public ::testing::Test
{
    MainController mc;
};

TEST_F (DynamicsEffectTest, AllStagesMatchTheModelSampleBySample)
{
    for (double fs : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (fs);
        DynamicsEffect fx (&mc, "dyn");
        fx.prepareToPlay (fs, 512);

        // These values appear a second time as text in the model's parameters below. A change on
        // one side needs the same change on the other.
        const std::pair<int, float> settings[] = {
            { DynamicsEffect::GateEnabled, 1.0f }, { DynamicsEffect::GateThreshold, -40.0f }, { DynamicsEffect::GateAttack, 1.0f },
            { DynamicsEffect::GateRelease, 50.0f }, { DynamicsEffect::CompressorEnabled, 1.0f }, { DynamicsEffect::CompressorThreshold, -20.0f },
            { DynamicsEffect::CompressorRatio, 4.0f }, { DynamicsEffect::CompressorAttack, 5.0f }, { DynamicsEffect::CompressorRelease, 80.0f },
            { DynamicsEffect::CompressorMakeup, 1.0f }, { DynamicsEffect::LimiterThreshold, -3.0f }, { DynamicsEffect::LimiterAttack, 1.0f },
            { DynamicsEffect::LimiterRelease, 20.0f },
        };

        for (auto [index, value] : settings)
            fx.setAttributeDirect (index, value);

        // The limiter switched on before the first block: that block cross-fades, so the
        // comparison starts from the second one. Its hold length follows the rate at the
        // time the attack was set.
        fx.setAttributeDirect (DynamicsEffect::LimiterEnabled, 1.0f);
        // An attack of 1 ms gives 44 samples at 44100 Hz (44.1 rounded down) and 48 at 48000 Hz.
        EXPECT_EQ (fx.getLimiter().getHoldLength(), (int) std::floor (fs / 1000.0));

        // 0.9 seconds hold three full rounds of loud, quiet and silent, so the stages are driven
        // up and released several times.
        const int n = (int) (fs * 0.9);
        auto signal = dynChirpWithBursts (fs, n);
        auto processed = signal;
        dynProcess (fx, processed, 512);

        juce::StringPairArray p;
        p.set ("fs", juce::String (fs));
        p.set ("gate", "1");
        p.set ("gate_thresh", "-40");
        p.set ("gate_attack", "1");
        p.set ("gate_release", "50");
        p.set ("comp", "1");
        p.set ("comp_thresh", "-20");
        p.set ("comp_ratio", "4");
        p.set ("comp_attack", "5");
        p.set ("comp_release", "80");
        p.set ("comp_makeup", "1");
        p.set ("limiter", "1");
        p.set ("lim_thresh", "-3");
        p.set ("lim_attack", "1");
        p.set ("lim_release", "20");
        // Taken from the effect and not computed again, so the model uses the same whole number of
        // samples.
        p.set ("lim_hold", juce::String (fx.getLimiter().getHoldLength()));
        const auto reference = dynModel (signal, p);

        float worst = 0.0f;

        for (int c = 0; c < 2; ++c)
            for (int i = 512; i < n; ++i)
                worst = juce::jmax (worst, std::abs (processed.getSample (c, i) - reference.getSample (c, i)));

        EXPECT_LE (worst, 1.0e-6f);
    }
}

TEST_F (DynamicsEffectTest, StagesOffPassBitExactAndTheSettingsReadBack)
{
    DynamicsEffect fx (&mc, "dyn");
    fx.prepareToPlay (44100.0, 256);
    auto b = dynChirpWithBursts (44100.0, 4096);
    const auto in = b;
    dynProcess (fx, b, 256);

    // Compares bytes and not values with a tolerance: with the stages off, even a multiplication
    // that rounds would fail.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (b.getReadPointer (c), in.getReadPointer (c), sizeof (float) * 4096), 0);

    // Compressor threshold -20 dB, ratio 4, make-up on: +15 dB.
    fx.setAttributeDirect (DynamicsEffect::CompressorThreshold, -20.0f);
    fx.setAttributeDirect (DynamicsEffect::CompressorRatio, 4.0f);
    fx.setAttributeDirect (DynamicsEffect::CompressorMakeup, 1.0f);
    // The make-up is 20 * (1 - 1/4) = 15 dB, and 10^(15/20) is about 5.6234.
    EXPECT_NEAR (fx.getCompressorMakeupGain(), 5.6234f, 1.0e-4f);
    EXPECT_FLOAT_EQ (fx.getAttribute (DynamicsEffect::CompressorRatio), 4.0f);

    // A ratio of 0 acts as 1:1 (no division by zero); reads back as 1.
    fx.setAttributeDirect (DynamicsEffect::CompressorRatio, 0.0f);
    EXPECT_EQ (fx.getAttribute (DynamicsEffect::CompressorRatio), 1.0f);
    // At 1:1 the same sum gives 20 * (1 - 1) = 0 dB, so the gain is exactly 1 although the make-up
    // is still switched on.
    EXPECT_EQ (fx.getCompressorMakeupGain(), 1.0f);

    // Times are held to their minimum, huge and non-finite values change nothing harmful.
    fx.setAttributeDirect (DynamicsEffect::GateAttack, 0.0f);
    EXPECT_FLOAT_EQ (fx.getAttribute (DynamicsEffect::GateAttack), 0.01f);
    fx.setAttributeDirect (DynamicsEffect::LimiterAttack, -5.0f);
    EXPECT_FLOAT_EQ (fx.getAttribute (DynamicsEffect::LimiterAttack), 0.02f);
    fx.setAttributeDirect (DynamicsEffect::CompressorRelease, 1.0e9f);
    fx.setAttributeDirect (DynamicsEffect::GateRelease, std::nanf (""));
    // This test has not set the gate release before, and after NaN it reads 100.
    EXPECT_EQ (fx.getAttribute (DynamicsEffect::GateRelease), 100.0f);

    // An index past the last parameter reads 0.
    EXPECT_EQ (fx.getAttribute (18), 0.0f);
    EXPECT_EQ (fx.getDefaultValue (DynamicsEffect::GateThreshold), -100.0f);
}

TEST_F (DynamicsEffectTest, LimiterHoldFollowsTheRateWhenTheAttackIsSet)
{
    DynamicsEffect fx (&mc, "dyn");
    fx.prepareToPlay (48000.0, 256);
    // Preparing at 48000 Hz does not change the hold: 44 samples are 1 ms at 44100 Hz, rounded
    // down. Writing the attack again, even as 1 ms, brings it to 48.
    EXPECT_EQ (fx.getLimiter().getHoldLength(), 44);
    fx.setAttributeDirect (DynamicsEffect::LimiterAttack, 1.0f);
    EXPECT_EQ (fx.getLimiter().getHoldLength(), 48);
}

TEST_F (DynamicsEffectTest, ALimiterSwitchCrossFadesOverOneBlock)
{
    DynamicsEffect fx (&mc, "dyn");
    // The block size equals the buffer length, so a single call covers the whole fade.
    fx.prepareToPlay (44100.0, 100);
    fx.setAttributeDirect (DynamicsEffect::LimiterThreshold, -100.0f); // T = 0: the limited signal is silence
    fx.setAttributeDirect (DynamicsEffect::LimiterEnabled, 1.0f);

    juce::AudioBuffer<float> b (2, 100);

    for (int i = 0; i < 100; ++i)
        b.setSample (0, i, 0.5f), b.setSample (1, i, -0.5f);

    fx.applyEffect (b, 0, 100);

    // The dry signal fades out over the block (gain 1 - i / 100), the silent limited one in.
    for (int i = 0; i < 100; i += 11)
    {
        // The limited signal is silent and adds nothing, so what remains is the dry ramp: at i =
        // 55 the left channel is 0.5 * 0.45 = 0.225.
        EXPECT_NEAR (b.getSample (0, i), 0.5f * (1.0f - i / 100.0f), 1.0e-6f) << i;
        EXPECT_NEAR (b.getSample (1, i), -0.5f * (1.0f - i / 100.0f), 1.0e-6f) << i;
    }

    // Then fully limited: silence (0/0 gives gain 0, not NaN).
    fx.applyEffect (b, 0, 100);
    EXPECT_EQ (b.getMagnitude (0, 100), 0.0f);
    // The meter shows a gain and not decibels: 0 means fully reduced and 1 means untouched.
    EXPECT_EQ (fx.getAttribute (DynamicsEffect::LimiterReduction), 0.0f);
}

TEST_F (DynamicsEffectTest, MetersRiseAtOnceAndFallSlowly)
{
    DynamicsEffect fx (&mc, "dyn");
    fx.prepareToPlay (44100.0, 64);
    fx.setAttributeDirect (DynamicsEffect::CompressorEnabled, 1.0f);

    // Nothing reduced: the meter jumps to the gain 1 and stays within one decay step of it.
    juce::AudioBuffer<float> quiet (2, 64);
    quiet.clear();
    // A single sample first, to read the meter right after its jump. The other 63 follow in the
    // next call on the same buffer.
    fx.applyEffect (quiet, 0, 1);
    EXPECT_FLOAT_EQ (fx.getAttribute (DynamicsEffect::CompressorReduction), 1.0f);
    fx.applyEffect (quiet, 1, 63);
    EXPECT_GE (fx.getAttribute (DynamicsEffect::CompressorReduction), 0.9999f);

    // Gate with threshold -100 dB on silence: the gain drops to 0, the meter falls 0.9999 a sample.
    fx.setAttributeDirect (DynamicsEffect::GateEnabled, 1.0f);
    fx.setAttributeDirect (DynamicsEffect::GateThreshold, -100.0f);
    juce::AudioBuffer<float> loud (2, 64);
    for (int i = 0; i < 64; ++i)
        loud.setSample (0, i, 0.5f), loud.setSample (1, i, 0.5f);
    // 12800 samples, about 0.29 seconds, give the gate time to open fully before the silence.
    for (int k = 0; k < 200; ++k)
        fx.applyEffect (loud, 0, 64);
    const float open = fx.getAttribute (DynamicsEffect::GateReduction);
    EXPECT_NEAR (open, 1.0f, 1.0e-6f);

    // Processing works in place, so the buffer is cleared again to be sure that the gate gets true
    // silence.
    quiet.clear();
    fx.applyEffect (quiet, 0, 64);
    // 0.9999^64 is about 0.9936: after one block the meter has hardly moved, although the gain
    // itself has dropped to 0.
    EXPECT_NEAR (fx.getAttribute (DynamicsEffect::GateReduction), open * std::pow (0.9999f, 64.0f), 1.0e-5f);
}

TEST_F (DynamicsEffectTest, BadSamplesAndMonoViews)
{
    DynamicsEffect fx (&mc, "dyn");
    fx.prepareToPlay (44100.0, 256);

    for (int index : { DynamicsEffect::GateEnabled, DynamicsEffect::CompressorEnabled, DynamicsEffect::LimiterEnabled })
        fx.setAttributeDirect (index, 1.0f);

    juce::AudioBuffer<float> b (2, 256);

    for (int k = 0; k < 20; ++k)
    {
        // Refilled for every block, so bad samples cannot return through the buffer. If any show
        // up later, they come from the effect's own state.
        for (int i = 0; i < 256; ++i)
            b.setSample (0, i, 0.3f * std::sin (0.1f * (float) i)), b.setSample (1, i, 0.2f);

        if (k == 2)
            b.setSample (0, 7, std::nanf ("")), b.setSample (1, 9, std::numeric_limits<float>::infinity());

        fx.applyEffect (b, 0, 256);

        // The bad samples enter in block 2. Blocks 2 and 3 are left unchecked, and from block 4 on
        // the output has to be finite again.
        if (k > 3)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (b.getSample (c, i))) << k;
        }
    }

    // A one-channel view: only its channel is processed; nothing else is touched.
    juce::AudioBuffer<float> storage (2, 256);
    storage.clear();
    storage.setSample (1, 5, 0.25f);
    // The view does not own its samples, so the storage has to outlive it. The right channel holds
    // a marker value that must survive the call.
    float* one[1] = { storage.getWritePointer (0) };
    juce::AudioBuffer<float> mono (one, 1, 256);
    fx.applyEffect (mono, 0, 256);
    EXPECT_EQ (storage.getSample (1, 5), 0.25f);

    test::ScopedAllocationCounter counter;
    // Switching the limiter off inside the counted part makes the next block the first one after a
    // switch, so that path must not allocate either.
    fx.setAttributeDirect (DynamicsEffect::LimiterEnabled, 0.0f);
    fx.applyEffect (b, 0, 256);
    EXPECT_EQ (counter.getNumAllocations(), 0);
}

TEST_F (DynamicsEffectTest, FifteenKeysRoundTripWithoutTheMeters)
{
    // The types have to be registered before the factory is asked for "Dynamics" by name.
    registerModuleTypes();
    EffectProcessorChainFactoryType factory (8, mc.getMainSynthChain());
    std::unique_ptr<Processor> made (factory.createProcessor (factory.getProcessorTypeIndex ("Dynamics"), "d"));
    auto* fx = dynamic_cast<DynamicsEffect*> (made.get());
    ASSERT_NE (fx, nullptr);
    EXPECT_EQ (fx->getName(), "Dynamics");

    // One value per parameter in index order, meters included; their entries are 0 and are left
    // out of the comparison below.
    const float values[] = { 1, -30, 3, 70, 0, 1, -12, 3, 8, 90, 0, 1, 1, -1, 2, 30, 0, 1 };

    for (int i = 0; i < DynamicsEffect::numParameters; ++i)
        fx->setAttributeDirect (i, values[i]);

    const auto tree = fx->saveToValueTree();
    EXPECT_FALSE (tree.hasProperty ("GateReduction"));
    EXPECT_TRUE (tree.hasProperty ("LimiterMakeup"));

    DynamicsEffect restored (&mc, "r");
    restored.loadFromValueTree (tree);

    for (int i = 0; i < DynamicsEffect::numParameters; ++i)
    {
        if (i != DynamicsEffect::GateReduction && i != DynamicsEffect::CompressorReduction && i != DynamicsEffect::LimiterReduction)
        {
            EXPECT_FLOAT_EQ (restored.getAttribute (i), fx->getAttribute (i)) << i;
        }
    }

    // A tree without "CompressorRatio" restores it as 0, which acts as 1:1.
    auto missing = tree.createCopy();
    // A ValueTree shares its data when it is simply assigned, so the key is removed from a real
    // copy. The effect still holds ratio 3 from the load above, which shows that the missing key
    // replaces it.
    missing.removeProperty ("CompressorRatio", nullptr);
    restored.loadFromValueTree (missing);
    EXPECT_EQ (restored.getAttribute (DynamicsEffect::CompressorRatio), 1.0f);
}
