/*
 * Drives a bank of interchangeable filters through its public calls: a mode picks the kind and
 * sub-mode of the array that renders, while frequency, Q and gain stay stored in the bank and
 * carry over to the next array. The helpers push impulses through the mono or per-voice path in
 * blocks, and the tests read leftover state from what a silent buffer comes back with. Installed
 * arrays are compared by pointer and kind, drawn curves against JUCE's own coefficients. The last
 * test changes modes on one thread while another renders.
 */
#include "modules/filters/FilterBank.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quor;

namespace
{
// Sample 0 of each channel is 1 and the rest 0, so energy in a later silent block can only come
// from state kept in the filter.
juce::AudioBuffer<float> fbImpulse (int numChannels, int n)
{
    juce::AudioBuffer<float> b (numChannels, n);
    b.clear();

    for (int c = 0; c < numChannels; ++c)
        b.setSample (c, 0, 1.0f);

    return b;
}

// Filters in place in blocks of at most 64 samples; 1024 samples make 16 calls. A negative voice
// index selects the mono path, any other the path of that voice.
void fbRender (FilterBank& bank, juce::AudioBuffer<float>& b, int voiceIndex)
{
    for (int start = 0; start < b.getNumSamples(); start += 64)
    {
        FilterRenderData r (b);
        r.voiceIndex = voiceIndex;
        r.startSample = start;
        r.numSamples = juce::jmin (64, b.getNumSamples() - start);

        if (voiceIndex < 0)
            bank.renderMono (r);
        else
            bank.renderPoly (r);
    }
}

// Sums squares, so positive and negative samples cannot cancel and hide a tail.
float fbEnergy (const juce::AudioBuffer<float>& b)
{
    float e = 0.0f;

    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            e += b.getSample (c, i) * b.getSample (c, i);

    return e;
}

// Requires a single stage, then compares the five biquad coefficients one by one.
void fbExpectSame (const FilterDataObject::CoefficientSet& set, const juce::IIRCoefficients& c)
{
    EXPECT_EQ (set.numStages, 1);

    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (set.coefficients.coefficients[i], c.coefficients[i]) << i;
}
} // namespace

TEST (FilterBank, TheEighteenModesInstallTheirKindsAndDrawTheirCurves)
{
    using C = juce::IIRCoefficients;
    const double fs = 48000.0, f = 1500.0, q = 2.0;
    const float g = 2.0f;
    // A Q of about 0.7071 for the modes whose curve ignores the bank's Q of 2.
    const double flat = std::sqrt (0.5);

    // The rows run in order on one bank, and the order matters: the LadderFourPoleHP row expects
    // kind 1 only because the row before it installed the ladder. Both ladder curves are drawn
    // with twice the Q, here 4.
    const struct { int mode, kind, subMode; C display; } rows[] = {
        { FilterBank::LowPass, 4, 0, C::makeLowPass (fs, f, flat) },
        { FilterBank::HighPass, 4, 1, C::makeHighPass (fs, f, q) },
        { FilterBank::LowShelf, 4, 2, C::makeLowShelf (fs, f, q, g) },
        { FilterBank::HighShelf, 4, 3, C::makeHighShelf (fs, f, q, g) },
        { FilterBank::Peak, 4, 4, C::makePeakFilter (fs, f, q, g) },
        { FilterBank::ResoLow, 4, 5, C::makeLowPass (fs, f, q) },
        { FilterBank::StateVariableLP, 2, 0, C::makeLowPass (fs, f, q) },
        { FilterBank::StateVariableHP, 2, 1, C::makeHighPass (fs, f, q) },
        { FilterBank::MoogLP, 0, 0, C::makeLowPass (fs, f, q) },
        { FilterBank::OnePoleLowPass, 5, 0, C::makeLowPass (fs, f, flat) },
        { FilterBank::OnePoleHighPass, 5, 1, C::makeHighPass (fs, f, flat) },
        { FilterBank::StateVariablePeak, 3, 4, C::makePeakFilter (fs, f, q, g) },
        { FilterBank::StateVariableNotch, 2, 3, C::makeNotchFilter (fs, f, q) },
        { FilterBank::StateVariableBandPass, 2, 2, C::makeBandPass (fs, f, q) },
        { FilterBank::Allpass, 6, 0, C::makeAllPass (fs, f, q) },
        { FilterBank::LadderFourPoleLP, 1, 0, C::makeLowPass (fs, f, 2 * q) },
        { FilterBank::LadderFourPoleHP, 1, 0, C::makeHighPass (fs, f, 2 * q) }, // keeps the ladder before it
        { FilterBank::RingMod, 7, 0, C::makeAllPass (fs, f, q) },
    };

    FilterBank bank (1);
    bank.setSampleRate (fs);
    bank.setQ (q);
    bank.setGain (g);
    // The curves are drawn at this value; setFrequency is not called in this test.
    bank.displayFrequency = (float) f;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.mode);
        bank.setMode (row.mode);
        EXPECT_EQ (bank.getMode(), row.mode);
        EXPECT_EQ (bank.getCurrentKind(), row.kind);
        EXPECT_EQ (bank.getCurrentSubMode(), row.subMode);
        EXPECT_EQ (bank.getInternalBank()->bankIndex, row.kind);
        fbExpectSame (bank.getApproximateCoefficients(), row.display);
    }

    EXPECT_FALSE (FilterBank::hasFilterFor (FilterBank::LadderFourPoleHP));

    // Beyond the list: stored, nothing else changes, the display is empty.
    const auto* before = bank.getInternalBank();
    bank.setMode (18);
    EXPECT_EQ (bank.getMode(), 18);
    EXPECT_EQ (bank.getInternalBank(), before);
    EXPECT_TRUE (bank.getApproximateCoefficients().isZero());
}

TEST (FilterBank, DisplayValuesAreHeldToTheDrawableRange)
{
    using C = juce::IIRCoefficients;
    // The frequency is held to half the sample rate: 30000 becomes 22050 at 44100 Hz. The next
    // line holds a Q of 20 to 8.
    fbExpectSame (FilterBank::makeDisplayCoefficients (FilterBank::StateVariableLP, 44100.0, 30000.0, 1.0, 1.0), C::makeLowPass (44100.0, 22050.0, 1.0));
    fbExpectSame (FilterBank::makeDisplayCoefficients (FilterBank::StateVariableLP, 44100.0, 1000.0, 20.0, 1.0), C::makeLowPass (44100.0, 1000.0, 8.0));
    // A sample rate of 0 falls back to 44100, and a gain of 100 is held to 32.
    fbExpectSame (FilterBank::makeDisplayCoefficients (FilterBank::Peak, 0.0, 1000.0, 1.0, 100.0), C::makePeakFilter (44100.0, 1000.0, 1.0, 32.0f));
    // The lower ends: 5 Hz becomes 20, Q 0.1 becomes 0.3 and gain 0 becomes 0.01.
    fbExpectSame (FilterBank::makeDisplayCoefficients (FilterBank::Peak, 44100.0, 5.0, 0.1, 0.0), C::makePeakFilter (44100.0, 20.0, 0.3, 0.01f));
}

TEST (FilterBank, ModeChangesBuildNewClearedArraysWithTheStoredSettings)
{
    FilterBank bank (1);
    bank.setMode (FilterBank::LowPass);
    bank.setFrequency (1000.0);
    bank.setQ (2.0);

    auto noisy = fbImpulse (2, 512);
    // Leaves ringing state in the low-pass array; without it the silence check below would pass
    // even if state were carried over.
    fbRender (bank, noisy, -1);

    // The same mode builds nothing and leaves the state ringing on.
    const auto* array = bank.getInternalBank();
    bank.setMode (FilterBank::LowPass);
    EXPECT_EQ (bank.getInternalBank(), array);

    // LowPass -> HighPass: the same kind, a new sub-mode, a new cleared array.
    bank.setMode (FilterBank::HighPass);
    EXPECT_NE (bank.getInternalBank(), array);
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    fbRender (bank, silence, -1);
    EXPECT_EQ (fbEnergy (silence), 0.0f);

    // The new array filters at 1000 Hz and Q 2 (Q acts in the resonant modes).
    bank.setMode (FilterBank::StateVariableBandPass);
    auto viaBank = fbImpulse (1, 1024);
    fbRender (bank, viaBank, -1);

    // A lone filter with the same settings as the bank. The bank was given no sample rate, so this
    // also relies on it starting at 44100.
    MultiChannelFilter<StateVariableFilterSubType> reference;
    reference.setSampleRate (44100.0);
    reference.setType (StateVariableFilterSubType::BP);
    reference.setFrequency (1000.0);
    reference.setQ (2.0);
    auto direct = fbImpulse (1, 1024);
    FilterRenderData r (direct);
    // One call of 1024 samples against the bank's 16 of 64: the exact comparison also demands that
    // block size does not change the result.
    r.numSamples = 1024;
    reference.render (r);

    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (viaBank.getSample (0, i), direct.getSample (0, i)) << i;
}

TEST (FilterBank, PolyphonicBanksKeep256VoicesAndASpare)
{
    // Asks for 300 voices, of which 256 get a state of their own.
    FilterBank bank (300);
    bank.setMode (FilterBank::OnePoleLowPass);
    bank.setFrequency (200.0);
    EXPECT_EQ (bank.getCurrentKind(), FilterBank::OnePoleKind);

    const auto* poly = dynamic_cast<const FilterBank::InternalPolyBank<SimpleOnePoleSubType>*> (bank.getInternalBank());
    ASSERT_NE (poly, nullptr);
    EXPECT_EQ (poly->numVoices, 256);

    // Voices 256 and 299 share the spare: a tail left by one is heard by the other.
    auto hit = fbImpulse (1, 64);
    fbRender (bank, hit, 260);
    juce::AudioBuffer<float> tail (1, 64), ownVoice (1, 64);
    tail.clear();
    ownVoice.clear();
    fbRender (bank, tail, 299);
    // Voice 255 is the last with its own state, so it must not hear what voice 260 left.
    fbRender (bank, ownVoice, 255);
    EXPECT_GT (fbEnergy (tail), 0.0f);
    EXPECT_EQ (fbEnergy (ownVoice), 0.0f);

    // resetVoice clears one voice.
    auto again = fbImpulse (1, 64);
    fbRender (bank, again, 3);
    bank.resetVoice (3);
    juce::AudioBuffer<float> after (1, 64);
    after.clear();
    fbRender (bank, after, 3);
    EXPECT_EQ (fbEnergy (after), 0.0f);

    FilterBank none (-4);
    none.setMode (FilterBank::MoogLP);
    none.setFrequency (500.0); // no active voice: reaches nothing, crashes nothing
    EXPECT_EQ (dynamic_cast<const FilterBank::InternalPolyBank<MoogFilterSubType>*> (none.getInternalBank())->numVoices, 0);
}

TEST (FilterBank, ModeChangesWhileRenderingNeverTearTheArray)
{
    FilterBank bank (1);
    std::atomic<bool> done { false };

    std::thread changer ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            bank.setMode (i % FilterBank::numFilterModes);
            // Sweeps 200 to 5100 Hz, and the Q below runs from 0.5 to 6.5, while the modes cycle.
            bank.setFrequency (200.0 + (i % 50) * 100.0);
            bank.setQ (0.5 + (i % 7));
        }

        done = true;
    });

    juce::AudioBuffer<float> b (2, 64);
    int blocks = 0;

    // Renders at least 10 blocks even when the other thread finishes first.
    while (! done.load() || blocks < 10)
    {
        // Rendering is in place, so the input is written afresh; otherwise each block would filter
        // the previous output again.
        for (int i = 0; i < 64; ++i)
            b.setSample (0, i, std::sin ((float) i)), b.setSample (1, i, std::cos ((float) i));

        fbRender (bank, b, -1);
        ++blocks;

        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (b.getSample (0, i)));
    }

    // The thread holds references to the bank and the flag, so it must end before they go out of
    // scope.
    changer.join();
}
