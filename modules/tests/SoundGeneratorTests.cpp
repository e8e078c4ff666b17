/*
 * Renders the sound generators through a running engine and compares the samples with reference
 * models that get the same parameters as text. SynthFixture puts one synth into the master chain,
 * removes the influence of its envelope and prepares the controller; a test then sets attributes,
 * calls play or render and measures the largest difference on each side. Modules added after the
 * fixture is built need another prepareToPlay before rendering. Further tests cover out-of-range
 * values, saved state, display tables, the hand-over from macro chains to macro controls, and the
 * names and documentation of the generators.
 */
#include "ModulatorTestSupport.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/ModuleTypes.h"
#include "modules/modulators/AhdsrEnvelope.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/synths/AudioLooper.h"
#include "modules/synths/MacroModulationSource.h"
#include "modules/synths/SineSynth.h"
#include "modules/synths/WaveSynth.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quor;

namespace sound_generator_tests
{
// Parameters reach the models as text, so rounding matters. Note 76 is 659.25511... Hz; written as
// 659.26 it would be off by 0.0049 Hz, which after 0.1 s is a phase error of about 0.003 radians,
// far above the tolerances used here.
juce::String exact (double v) { return juce::String (v, 17); }

/** A synth of the type in a master chain, with its default envelope set to a zero attack. */
struct SynthFixture
{
    // The type must name a registered ModulatorSynth, because the result of the cast is used
    // straight away. Preparing comes last, when the synth is in the chain and its envelope and
    // gain are set.
    explicit SynthFixture (const char* type)
    {
        test::startEngineRunning (mc);

        synth = dynamic_cast<ModulatorSynth*> (createModuleInChain (mc.getMainSynthChain(), type, -1));
        auto* env = synth->getGainChain()->getHandler()->getProcessor (0);
        // With no attack the voice has its full level from sample 0. Together with a synth gain of
        // 1, the output can be compared directly with a model that knows no envelope.
        env->setAttribute (SimpleEnvelope::Attack, 0.0f, dispatch::DispatchType::dontDispatch);
        synth->setGain (1.0f);
        mc.prepareToPlay (48000.0, 512);
    }

    /** Left, then right channel of n samples from a note-on at sample 0. */
    std::pair<std::vector<float>, std::vector<float>> play (int note, int n, const std::vector<int>& blocks = { 512 }, int* allocations = nullptr,
                                                            bool startNote = true)
    {
        // Stays empty when startNote is false: the call then only renders on, and a note begun by
        // an earlier call keeps sounding. No note-off is ever sent from here, so the note is still
        // held when play returns.
        std::vector<std::pair<int, QuorEvent>> timed;

        if (startNote)
            timed.push_back ({ 0, QuorEvent (QuorEvent::Type::NoteOn, (uint8_t) note, 127, 1) });

        return test::renderSynths (mc, { synth }, n, timed, blocks, allocations);
    }

    /** Left and right channel of n samples with the events at their sample positions. */
    std::pair<std::vector<float>, std::vector<float>> render (int n, const std::vector<std::pair<int, QuorEvent>>& timed, const std::vector<int>& blocks)
    {
        return test::renderSynths (mc, { synth }, n, timed, blocks);
    }

    // Members are initialised in the order of declaration, so this line must stay above mc: it
    // makes the registration run before the MainController is built. The comma expression turns a
    // void call into a value for the bool.
    const bool typesRegistered = (registerModuleTypes(), true);
    MainController mc;
    // Not owned by the fixture: the synth was created inside the main synth chain of mc and lives
    // there.
    ModulatorSynth* synth = nullptr;
};

} // namespace sound_generator_tests

using namespace sound_generator_tests;

TEST (SineSynth, Note69At48kHzIsA440HzSineAndTheRatioTable)
{
    SynthFixture f ("SineSynth");
    auto* sine = dynamic_cast<SineSynth*> (f.synth);
    ASSERT_NE (sine, nullptr);

    // 4800 samples are 0.1 s, or 44 full periods of 440 Hz, enough for a small error in the phase
    // step to add up and become visible.
    const int n = 4800;
    int allocations = 0;
    const auto [left, right] = f.play (69, n, test::oddBlocks(), &allocations);
    const auto model = test::runSynthModel ("sine", test::params ({ { "n", juce::String (n) }, { "sr", "48000" }, { "freq", "440" } }));
    EXPECT_LT (test::maxDifference (left, model), 1.0e-5);
    EXPECT_EQ (left, right);
    EXPECT_EQ (allocations, 0);

    // The pitch multiplier of every attribute combination the generator documents.
    struct Case { float octave, semitones, useRatio, coarse, fine; double multiplier; };
    // With the ratio off, the multiplier is 2^octave * 2^(semitones / 12), the semitones cut to a
    // whole number: 12.7 counts as 12 and gives 2. With it on, a coarse value from 1 up is used as
    // it is, a lower one becomes 2^(coarse - 1), and fine is added: 3 and 0.25 give 3.25, 0 gives
    // 0.5, -1 gives 0.25. The last case shows that octave 3 and 5 semitones are then ignored.
    for (auto c : { Case { 0, 0, 0, 1, 0, 1.0 }, Case { -1, 0, 0, 1, 0, 0.5 }, Case { 0, 12.7f, 0, 1, 0, 2.0 }, Case { 1, 7, 0, 1, 0, 2.0 * std::pow (2.0, 7.0 / 12.0) },
                    Case { 0, 0, 1, 1, 0.5f, 1.5 }, Case { 0, 0, 1, 3, 0.25f, 3.25 }, Case { 0, 0, 1, 0.5f, 0.1f, std::pow (2.0, -0.5) + 0.1 },
                    Case { 0, 0, 1, 0, 0, 0.5 }, Case { 0, 0, 1, -1, 0, 0.25 }, Case { 3, 5, 1, 2, 0, 2.0 } })
    {
        // The five pitch attributes are written for each case, so nothing is left over from the
        // one before.
        for (auto [index, value] : { std::pair<int, float> { SineSynth::OctaveTranspose, c.octave }, { SineSynth::SemiTones, c.semitones },
                                     { SineSynth::UseFreqRatio, c.useRatio }, { SineSynth::CoarseFreqRatio, c.coarse }, { SineSynth::FineFreqRatio, c.fine } })
            sine->setAttribute (index, value, dispatch::DispatchType::dontDispatch);

        EXPECT_NEAR (sine->getPitchMultiplier(), c.multiplier, 1e-6) << c.octave << " " << c.semitones << " " << c.coarse << " " << c.fine;
    }

    // The last case ran in ratio mode, which ignores the semitones but does not reset them: the 5
    // is still there.
    EXPECT_EQ (sine->getAttribute (SineSynth::SemiTones), 5.0f);
    sine->setAttribute (SineSynth::SemiTones, 12.7f, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (sine->getAttribute (SineSynth::SemiTones), 12.0f) << "stored as an int";
}

TEST (SineSynth, VoicesWithAnEventGainSumWithTheDirectVoicesOnBothSides)
{
    // A plain voice adds itself into the left channel and the synth copies it to the right
    // one; a voice with an event gain renders through its own voice buffer into both. Played
    // together, both sides must hold the sum of the two sines.
    SynthFixture f ("SineSynth");
    const int n = 4800;
    // Seven semitones above the plain note, so the two sines differ in pitch and a missing or
    // doubled voice cannot be mistaken for a change of level.
    QuorEvent quiet (QuorEvent::Type::NoteOn, 76, 127, 1);
    quiet.setGain (-12);
    // Both notes start at sample 0, so the two models can be added index by index without an
    // offset.
    const auto [left, right] = f.render (n, { { 0, QuorEvent (QuorEvent::Type::NoteOn, 69, 127, 1) }, { 0, quiet } }, test::oddBlocks());

    const auto params = [n] (double freq) { return test::params ({ { "n", juce::String (n) }, { "sr", "48000" }, { "freq", exact (freq) } }); };
    const auto a = test::runSynthModel ("sine", params (440.0));
    const auto b = test::runSynthModel ("sine", params (440.0 * std::pow (2.0, 7.0 / 12.0)));
    ASSERT_EQ (a.size(), (size_t) n);
    ASSERT_EQ (b.size(), (size_t) n);

    // The event gain in dB as a factor: 10^(-0.6), about 0.251.
    const double g = std::pow (10.0, -12.0 / 20.0);
    std::vector<double> sum ((size_t) n);

    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] = a[i] + g * b[i];

    // Twice the bound of the single sine, since the errors of the two voices can add up.
    EXPECT_LT (test::maxDifference (left, sum), 2.0e-5);
    // Fails if the copy from left to right overwrites what the quiet voice has already written on
    // the right, or if that voice reaches one side only.
    EXPECT_EQ (left, right);
}

TEST (SineSynth, PerSampleGainOfAnEnvelopeShapesTheVoiceOnBothSides)
{
    // The gain values of an AHDSR (attack, decay, release) reach the voice sample by sample:
    // the output is the numpy sine times the numpy envelope.
    SynthFixture f ("SineSynth");
    auto* gainHandler = f.synth->getGainChain()->getHandler();
    // The default envelope has to go first; left in the chain, it would multiply its own curve
    // into the gain and the output would no longer match a single AHDSR.
    gainHandler->remove (gainHandler->getProcessor (0));
    auto* env = dynamic_cast<AhdsrEnvelope*> (createModuleInChain (f.synth, "AHDSR", ModulatorSynth::GainModulation));
    ASSERT_NE (env, nullptr);

    for (auto [index, value] : { std::pair<int, float> { AhdsrEnvelope::Attack, 15.0f }, { AhdsrEnvelope::AttackLevel, 0.0f },
                                 { AhdsrEnvelope::Hold, 5.0f }, { AhdsrEnvelope::Decay, 40.0f }, { AhdsrEnvelope::Sustain, -6.0f },
                                 { AhdsrEnvelope::Release, 25.0f }, { AhdsrEnvelope::AttackCurve, 0.3f }, { AhdsrEnvelope::DecayCurve, 0.0f } })
        env->setAttribute (index, value, dispatch::DispatchType::dontDispatch);

    // The fixture prepared the engine before this envelope existed, so it is prepared again with
    // the final chain.
    f.mc.prepareToPlay (48000.0, 512);
    // The note-off falls on sample 4837, off any round position, so the release has to start at
    // the exact sample within a block.
    const int n = 9600, off = 4800 + 37;
    const auto [left, right] = f.render (n, { { 0, QuorEvent (QuorEvent::Type::NoteOn, 69, 127, 1) }, { off, QuorEvent (QuorEvent::Type::NoteOff, 69, 0, 1) } },
                                         test::oddBlocks());

    const auto sine = test::runSynthModel ("sine", test::params ({ { "n", juce::String (n) }, { "sr", "48000" }, { "freq", "440" } }));
    // The model is asked for one value more than the output has, and its value i + 1 belongs to
    // output sample i. The note-off moves by one for the same reason: output sample 4837 is paired
    // with model value 4838. Level and sustain are read from the envelope's core, so the model
    // works with the values the envelope really uses and not with the attributes as they were set.
    const auto ahdsr = test::runModulatorModel ("ahdsr", test::params ({
        { "sr", "48000" }, { "n", juce::String (n + 1) }, { "off", juce::String (off + 1) }, { "attack", "15" },
        { "level", exact (env->getCore().attackLevel) }, { "hold", "5" }, { "decay", "40" }, { "sustain", exact (env->getCore().sustain) },
        { "release", "25" }, { "attackcurve", "0.3" }, { "decaycurve", "0" } }));
    ASSERT_EQ (sine.size(), (size_t) n);
    ASSERT_EQ (ahdsr.size(), (size_t) n + 1);

    double worst = 0.0;
    // The loop below ends at the first envelope value of 0.01 or less and does not resume, so
    // compared is the length of the stretch from the start that was really checked.
    size_t worstAt = 0, compared = 0;

    // Below 0.01 the chain turns nearly flat blocks into constants (within 0.001).
    for (size_t i = 0; i < (size_t) n && ahdsr[i + 1] > 0.01; ++i, ++compared)
    {
        if (const double d = std::abs ((double) left[i] - sine[i] * ahdsr[i + 1]); d > worst)
        {
            worst = d;
            worstAt = i;
        }
    }

    // Guards against a hollow pass: had the loop stopped early, worst could be 0 without the
    // release ever being looked at.
    EXPECT_GT (compared, (size_t) off) << "the release was compared too";
    EXPECT_LT (worst, 1.0e-5) << "at sample " << worstAt;
    EXPECT_EQ (left, right);
}

TEST (SineSynth, RatioAndSaturationReachTheSoundAndTheDisplay)
{
    SynthFixture f ("SineSynth");
    auto* sine = dynamic_cast<SineSynth*> (f.synth);
    sine->setAttribute (SineSynth::UseFreqRatio, 1.0f, dispatch::DispatchType::dontDispatch);
    sine->setAttribute (SineSynth::CoarseFreqRatio, 3.0f, dispatch::DispatchType::dontDispatch);
    sine->setAttribute (SineSynth::SaturationAmount, 0.6f, dispatch::DispatchType::dontDispatch);
    // The factor is 2s / (1 - s): 0.6 gives 1.2 / 0.4 = 3, the k handed to the model below.
    EXPECT_NEAR (sine->getSaturationFactor(), 2.0f * 0.6f / 0.4f, 1e-6f);

    const int n = 2400;
    const auto out = f.play (57, n).first; // 220 Hz x 3
    const auto model = test::runSynthModel ("sine", test::params ({ { "n", juce::String (n) }, { "sr", "48000" }, { "freq", "660" }, { "k", "3" } }));
    EXPECT_LT (test::maxDifference (out, model), 2.0e-5);

    // The display: 128 values of the saturated period; amount 1 gives s 0.999, k 1998.
    sine->setAttribute (SineSynth::SaturationAmount, 1.0f, dispatch::DispatchType::dontDispatch);
    // An amount of exactly 1 would divide by zero, hence the limit just below it: 2 * 0.999 /
    // 0.001 = 1998.
    EXPECT_NEAR (sine->getSaturationFactor(), 1998.0f, 0.5f);
    const float* table = nullptr;
    int count = 0;
    float norm = 0.0f;
    sine->getWaveformTable (0, &table, count, norm);
    ASSERT_EQ (count, 128);
    EXPECT_EQ (norm, 1.0f);
    // With 128 values to the period, index 32 is the positive peak and index 96 the negative one.
    // At index 4 a plain sine has only reached 0.195, so a value above 0.99 there shows how steep
    // the saturated flank is.
    EXPECT_NEAR (table[32], 1.0f, 1e-6f);
    EXPECT_GT (table[4], 0.99f) << "close to a square";
    EXPECT_LT (table[96], -0.99f);

    // Bad values: no crash, finite output.
    for (int i = SineSynth::OctaveTranspose; i < SineSynth::numSineSynthParameters; ++i)
        for (float bad : { std::nanf (""), 1.0e9f, -1.0e9f, -INFINITY })
            sine->setAttribute (i, bad, dispatch::DispatchType::dontDispatch);

    // The attributes now hold whatever the synth made of the bad input. The sound may be anything,
    // but it has to stay finite and within full scale.
    const auto wild = f.play (60, 1024).first;
    EXPECT_TRUE (std::all_of (wild.begin(), wild.end(), [] (float x) { return std::isfinite (x) && std::abs (x) <= 1.0f; }));

    // State: six keys in order; a state without UseFreqRatio restores it as off.
    auto state = sine->saveToValueTree();
    EXPECT_TRUE (state.hasProperty ("SaturationAmount"));
    // Switched on before loading, so the 0 read afterwards can only come from the restore and not
    // from a value that happened to be off already.
    sine->setAttribute (SineSynth::UseFreqRatio, 1.0f, dispatch::DispatchType::dontDispatch);
    state.removeProperty ("UseFreqRatio", nullptr);
    sine->loadFromValueTree (state);
    EXPECT_EQ (sine->getAttribute (SineSynth::UseFreqRatio), 0.0f);
    // Four attributes of the synth and six of the generator take the indices 0 to 9, so 10 is the
    // first one past the end.
    EXPECT_EQ (sine->getAttribute (10), -1.0f);
    EXPECT_EQ (sine->getDefaultValue (SineSynth::CoarseFreqRatio), 1.0f);
    EXPECT_EQ (sine->getName(), "Sine Wave Generator");
}

TEST (WaveSynth, MixDetunePanAndHardSyncFollowTheModel)
{
    // One setup of the two oscillators: waveform numbers, mix, transposition of the second
    // oscillator, both pans, the switches for the second oscillator and hard sync, and the pulse
    // width of the first. The fourth setup turns the second oscillator off, the second and fifth
    // turn hard sync on.
    struct Case
    {
        int w1, w2;
        float mix, octave2, detune2, pan1, pan2, second, sync, pw1;
    };

    for (auto c : { Case { 3, 3, 0.5f, 0, 7, -50, 30, 1, 0, 0.5f }, Case { 5, 0, 0.25f, 1, 0, 0, 100, 1, 1, 0.5f },
                    Case { 4, 11, 0.8f, -1, -13, 100, -100, 1, 0, 0.3f }, Case { 2, 3, 0.5f, 0, 0, 20, 0, 0, 0, 0.5f },
                    Case { 13, 7, 1.0f, 0, 50, 0, -20, 1, 1, 0.3f } })
    {
        // A new fixture for each case, so neither oscillator phases nor attributes carry over.
        SynthFixture f ("WaveSynth");
        auto* wave = dynamic_cast<WaveSynth*> (f.synth);
        ASSERT_NE (wave, nullptr);

        for (auto [index, value] : { std::pair<int, float> { WaveSynth::WaveForm1, (float) c.w1 }, { WaveSynth::WaveForm2, (float) c.w2 },
                                     { WaveSynth::Mix, c.mix }, { WaveSynth::OctaveTranspose2, c.octave2 }, { WaveSynth::Detune2, c.detune2 },
                                     { WaveSynth::Pan1, c.pan1 }, { WaveSynth::Pan2, c.pan2 }, { WaveSynth::EnableSecondOscillator, c.second },
                                     { WaveSynth::HardSync, c.sync }, { WaveSynth::PulseWidth1, c.pw1 } })
            wave->setAttribute (index, value, dispatch::DispatchType::dontDispatch);

        const int n = 3000, note = 60;
        const auto [left, right] = f.play (note, n, test::oddBlocks());

        // Equal temperament from note 69 at 440 Hz: note 60 lies nine semitones lower, at about
        // 261.63 Hz.
        const double base = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        juce::StringPairArray p;
        p.set ("n", juce::String (n));
        p.set ("sr", "48000");
        // The ratios are read back from the synth, so this test judges waveforms, mix, pan and
        // sync. A wrong ratio would go into the model as well and stay unnoticed here.
        p.set ("f1", exact (base * wave->getFrequencyRatio (0)));
        p.set ("f2", exact (base * wave->getFrequencyRatio (1)));
        p.set ("w1", juce::String (c.w1));
        p.set ("w2", juce::String (c.w2));
        // Nine decimals pass on the float as it is stored: 0.3f goes out as 0.300000012, so the
        // model does not work with a slightly different width or mix.
        p.set ("pw1", juce::String (c.pw1, 9));
        p.set ("mix", juce::String (c.mix, 9));
        p.set ("pan1", juce::String (c.pan1));
        p.set ("pan2", juce::String (c.pan2));
        p.set ("second", juce::String ((int) c.second));
        p.set ("sync", juce::String ((int) c.sync));
        const auto model = test::runSynthModel ("wavesynth", p);
        // The model returns both channels in one row, the n left values first and the n right ones
        // after them. The right side is therefore compared from offset n on.
        ASSERT_EQ (model.size(), (size_t) (2 * n));

        EXPECT_LT (test::maxDifference (left, std::vector<double> (model.begin(), model.begin() + n)), 2.0e-6) << "left, waves " << c.w1 << "/" << c.w2;
        EXPECT_LT (test::maxDifference (right, model, (size_t) n), 2.0e-6) << "right, waves " << c.w1 << "/" << c.w2;
    }
}

TEST (WaveSynth, ConstructionDefaultsChainsAndBadValues)
{
    SynthFixture f ("WaveSynth");
    auto* wave = dynamic_cast<WaveSynth*> (f.synth);

    // HardSync has no default to report: the answer is -1, the same as for the unknown index 19,
    // although the attribute itself starts at 0.
    EXPECT_EQ (wave->getDefaultValue (WaveSynth::HardSync), -1.0f);
    EXPECT_EQ (wave->getAttribute (WaveSynth::HardSync), 0.0f);
    EXPECT_EQ (wave->getAttribute (WaveSynth::WaveForm1), 3.0f);
    EXPECT_EQ (wave->getAttribute (WaveSynth::Mix), 0.5f);
    EXPECT_EQ (wave->getAttribute (19), -1.0f);
    EXPECT_EQ (wave->getDefaultValue (19), -1.0f);
    // The synth's four chains come first, so the two added by this generator sit at 4 and 5, and 6
    // is already past the end.
    EXPECT_EQ (wave->getNumChildProcessors(), 6);
    EXPECT_EQ (wave->getChildProcessor (4)->getId(), "Mix Modulation");
    EXPECT_EQ (wave->getChildProcessor (5)->getId(), "Osc2 Pitch Modulation");
    EXPECT_EQ (dynamic_cast<ModulatorChain*> (wave->getChildProcessor (4))->getColour(), juce::Colour (0xff4d54b3));
    EXPECT_EQ (wave->getChildProcessor (6), nullptr);
    EXPECT_EQ (wave->getName(), "Waveform Generator");

    // One shared sine table for every generator: two periods of 1024 values.
    const float* table = WaveSynth::getSharedSineTable();
    WaveSynth another (&f.mc, "Another", 4);
    // The pointer must be the same after a second generator has been built: constructing one may
    // not replace a table that others are reading.
    EXPECT_EQ (WaveSynth::getSharedSineTable(), table);
    // A quarter of a 1024 value period is index 256, the sine's peak; 1280 is the same point in
    // the second period.
    EXPECT_NEAR (table[256], 1.0f, 1e-6f);
    EXPECT_NEAR (table[1024 + 256], 1.0f, 1e-6f);

    // Waveform numbers are limited, not refused: 99 ends up as the highest one, 14.
    wave->setAttribute (WaveSynth::WaveForm1, 99.0f, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (wave->getAttribute (WaveSynth::WaveForm1), 14.0f);

    for (int i = WaveSynth::OctaveTranspose1; i < WaveSynth::numWaveSynthParameters; ++i)
        for (float bad : { std::nanf (""), 1.0e9f, -1.0e9f })
            wave->setAttribute (i, bad, dispatch::DispatchType::dontDispatch);

    // Detuning and mixing extremes may exceed full scale, so the bound is loose; what matters is
    // that no NaN or runaway value gets through.
    const auto out = f.play (100, 2048).first;
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return std::isfinite (x) && std::abs (x) < 10.0f; }));

    const auto state = wave->saveToValueTree();
    WaveSynth copy (&f.mc, "Copy", 4);
    copy.loadFromValueTree (state);

    // Exact equality after the round trip also shows that none of the bad values was stored as
    // NaN, since NaN would not even equal itself.
    for (int i = WaveSynth::OctaveTranspose1; i < WaveSynth::numWaveSynthParameters; ++i)
        EXPECT_EQ (copy.getAttribute (i), wave->getAttribute (i)) << i;

    const float* display = nullptr;
    int count = 0;
    float norm = 0.0f;
    // The loop over bad values also hit this attribute, so a known waveform is set before its
    // table is checked.
    wave->setAttribute (WaveSynth::WaveForm2, 3.0f, dispatch::DispatchType::dontDispatch);
    wave->getWaveformTable (1, &display, count, norm);
    ASSERT_EQ (count, WaveSynth::numDisplayValues);
    // The table holds this waveform between 0 and 1, high at index 10 and low at 300. The display
    // function moves it to the bipolar range, where the low level 0 becomes -1.
    EXPECT_EQ (display[10], 1.0f);
    EXPECT_EQ (display[300], 0.0f);
    EXPECT_EQ (wave->applyDisplayFunction (display[300]), -1.0f);
}

TEST (MacroModulationSource, EightMacroChainsPublishTheirValues)
{
    SynthFixture f ("MacroModulationSource");
    auto* source = dynamic_cast<MacroModulationSource*> (f.synth);
    ASSERT_NE (source, nullptr);

    // The synth's four chains and eight macro chains, which is why macro i is found at child index
    // 4 + i.
    EXPECT_EQ (source->getNumChildProcessors(), 12);

    for (int i = 0; i < MacroModulationSource::numMacros; ++i)
    {
        EXPECT_EQ (source->getChildProcessor (4 + i)->getId(), "Macro " + juce::String (i + 1));
        EXPECT_EQ (source->getMacroChain (i)->getColour(), MacroModulationSource::getMacroChainColour());
        EXPECT_EQ (source->getMacroValue (i), 0.0f);
    }

    EXPECT_EQ (source->getChildProcessor (12), nullptr);
    EXPECT_EQ (source->getMacroChain (8), nullptr);

    // Disabled does not mean absent: the chains keep their places in front of the macro chains,
    // and the fixture has reached into the gain chain of this very synth.
    for (int chain : { (int) ModulatorSynth::GainModulation, (int) ModulatorSynth::PitchModulation, (int) ModulatorSynth::EffectChain })
        EXPECT_TRUE (source->isChainDisabled (chain)) << chain;

    const auto colour = MacroModulationSource::getMacroChainColour();
    // A juce::Colour stores 8 bits per channel, so saturation and brightness come back slightly
    // rounded and need the tolerance.
    EXPECT_NEAR (colour.getSaturation(), 0.4f, 0.01f);
    EXPECT_NEAR (colour.getBrightness(), juce::Colour (0xff90ffb1).withSaturation (0.4f).getBrightness() * 0.9f, 0.01f);

    // An LFO in "Macro 3": the macro follows the chain's last value of each block.
    auto* lfo = dynamic_cast<TimeVariantModulator*> (createModuleInChain (source, "LFO", 4 + 2));
    ASSERT_NE (lfo, nullptr);
    lfo->setAttribute (0, 5.0f, dispatch::DispatchType::dontDispatch);

    // The third macro control drives a sine generator's gain over 0...1.
    auto* driven = createModuleInChain (f.mc.getMainSynthChain(), "SineSynth", -1);
    ASSERT_NE (driven, nullptr);
    auto* macros = f.mc.getMainSynthChain();
    // Macro control 2 belongs to macro chain 2. The range 0 to 1 makes the driven gain equal to
    // the macro value, without any scaling to undo in the checks.
    macros->connectAttributeToMacro (2, driven->getId(), ModulatorSynth::Gain, "Gain", {}, juce::NormalisableRange<double> (0.0, 1.0));
    ASSERT_TRUE (macros->getMacroControlData (2)->hasParameter (driven, ModulatorSynth::Gain));
    // The LFO and the driven sine generator came after the fixture's own prepareToPlay, so the
    // engine is prepared again before the first block.
    f.mc.prepareToPlay (48000.0, 512);

    std::vector<float> values;
    int allocations = 0;

    for (int b = 0; b < 60; ++b)
    {
        // One block of 256 samples per call, so the value read next belongs to exactly this block.
        // Only the first call starts the note; the other 59 let it sound on, for 15360 samples or
        // 0.32 s in all.
        f.play (60, 256, { 256 }, &allocations, b == 0);
        values.push_back (source->getMacroValue (2));

        // The block's value reached the macro control and, through it, the driven gain.
        ASSERT_NEAR (macros->getMacroControlData (2)->getValue(), values.back() * 127.0f, 1e-4f) << b;
        ASSERT_NEAR (driven->getAttribute (ModulatorSynth::Gain), values.back(), 1e-5f) << b;
    }

    EXPECT_EQ (allocations, 0) << "the hand-over allocates nothing on the audio thread";
    EXPECT_EQ (macros->getMacroControlData (0)->getValue(), 0.0f) << "an empty chain hands nothing on";

    const auto [lo, hi] = std::minmax_element (values.begin(), values.end());
    // Without this check a macro stuck at one value would pass, since the comparisons in the loop
    // only ask that source, control and gain agree.
    EXPECT_GT (*hi - *lo, 0.3f) << "the macro follows the LFO";
    EXPECT_GE (*lo, 0.0f);
    EXPECT_LE (*hi, 1.0f);
    EXPECT_EQ (source->getMacroValue (0), 0.0f) << "an empty chain leaves its macro alone";

    // The note was never released, so the voices have to be ended by force, and the count must be
    // 0 right away, without rendering another block.
    source->killAllVoices();
    EXPECT_EQ (source->getNumActiveVoices(), 0);
}

TEST (SoundGenerators, DescriptorsOfEveryGenerator)
{
    // Has to come before mc for the same reason as in the fixture: the types are registered before
    // the controller is built.
    const bool registered = (registerModuleTypes(), true);
    ASSERT_TRUE (registered);
    MainController mc;
    auto* root = mc.getMainSynthChain();

    struct Case { const char* type; const char* name; const char* description; };
    for (auto c : { Case { "GlobalModulatorContainer", "Global Modulator Container", "A container that processes Modulator instances that can be used at different locations." },
                    Case { "MacroModulationSource", "Macro Modulation Source", "A container that processes Modulator instances that can be used as modulation sources for the macro control system" },
                    Case { "SineSynth", "Sine Wave Generator", "A sine wave generator" },
                    Case { "Noise", "Noise Generator", "A simple noise generator." },
                    Case { "SilentSynth", "Silent Synth", "A sound generator that produces silence." },
                    Case { "WaveSynth", "Waveform Generator", "A waveform generator based on BLIP synthesis of common synthesiser waveforms." },
                    Case { "WavetableSynth", "Wavetable Synthesiser", "A two-dimensional wavetable synthesiser." },
                    Case { "AudioLooper", "Audio Loop Player", "Plays a single audio sample." } })
    {
        // The modules stay in the master chain, which owns them, so all eight exist side by side
        // at the end of the loop.
        auto* p = createModuleInChain (root, c.type, -1);
        ASSERT_NE (p, nullptr) << c.type;
        EXPECT_EQ (p->getType().toString(), c.type);
        EXPECT_EQ (p->getName(), c.name);
        EXPECT_EQ (p->getDescription(), c.description);

        // The sine generator and the looper document every attribute under its own id, after
        // the synth's four, and keep the synth's chains; the others keep the synth's.
        const std::unique_ptr<ProcessorDocumentation> doc (p->createDocumentation());
        ASSERT_NE (doc, nullptr) << c.type;
        EXPECT_EQ (doc->childChains.size(), 4) << c.type;
        const bool own = juce::String (c.type) == "SineSynth" || juce::String (c.type) == "AudioLooper";
        // For "SineSynth" the documentation must be the sine generator's own class. For the other
        // types the cast to the looper's class decides: it succeeds for "AudioLooper" and gives
        // null for "Noise", where own is false too.
        EXPECT_EQ (own, juce::String (c.type) == "SineSynth" ? dynamic_cast<SineSynth::Documentation*> (doc.get()) != nullptr
                                                             : dynamic_cast<AudioLooper::Documentation*> (doc.get()) != nullptr)
            << c.type;

        if (! own)
            continue;

        // Fatal on failure, because the loop below takes positions in the documentation as
        // parameter indices; with unequal counts the comparisons would be meaningless.
        ASSERT_EQ (doc->attributes.size(), p->getNumParameters()) << c.type;

        for (int i = 0; i < doc->attributes.size(); ++i)
        {
            // Entry i describes parameter i, so the documentation can be looked up by attribute
            // index without a search.
            EXPECT_EQ (doc->attributes[i].index, i) << c.type;
            EXPECT_EQ (doc->attributes[i].id, p->getAttributeId (i)) << c.type << " " << i;
            EXPECT_TRUE (doc->attributes[i].description.isNotEmpty()) << c.type << " " << i;
        }
    }
}
