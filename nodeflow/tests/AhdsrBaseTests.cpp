// The AHDSR core: its stage machine against a numpy model of the recursions (node and
// module set-ups), the stage edge cases, the setters' clamps and sanitising, the
// display values, positions and outline.

#include "nodeflow/nodes/envelope/AhdsrBase.h"
#include "nodeflow/tests/EnvelopeTestSupport.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nodeflow
{
namespace
{
using Base = envelope::pimpl::ahdsr_base;
using State = Base::state_base;

// Times are in milliseconds, the rate in hertz. The tests fill this by position, so moving or
// inserting a field shifts the numbers in their braced lists.
struct AhdsrSettings
{
    double rate = 44100.0;
    float attack = 10.0f, level = 1.0f, hold = 20.0f, decay = 300.0f, sustain = 0.5f, release = 20.0f, curve = 0.5f;
};

/** The node's set-up: factors 0.5 with doubled times, the sustain level as the voice's
    factor (the base sustain stays 1). */
void setUpAsNode (Base& base, State& s, const AhdsrSettings& p)
{
    base.setSampleRate (p.rate);
    base.setHold (p.hold);
    base.setAttackCurve (p.curve);
    s.modAttack = s.modDecay = s.modRelease = 0.5f;
    s.modSustain = p.sustain;
    s.attackLevel = p.level;
    // A 10 ms attack is passed as 20 and halved again by the factor 0.5, so the stage lasts as
    // long as in the module set-up and one model run with plain times fits both.
    s.setAttackRate (2.0f * p.attack);
    s.setDecayRate (2.0f * p.decay);
    s.setReleaseRate (2.0f * p.release);
}

/** The modulator's set-up: factors 1, module values in the base. */
void setUpAsModule (Base& base, State& s, const AhdsrSettings& p)
{
    base.setSampleRate (p.rate);
    base.setHold (p.hold);
    base.setAttackCurve (p.curve);
    base.setAttack (p.attack);
    base.setDecay (p.decay);
    base.setSustain (p.sustain);
    base.setRelease (p.release);
    // The state's modulation factors are left as constructed, so this needs a fresh state and not
    // one that went through setUpAsNode.
    s.attackLevel = p.level;
    s.setAttackRate (p.attack);
    s.setDecayRate (p.decay);
    s.setReleaseRate (p.release);
}

// render fills both vectors with one entry per sample; renderInBlocks leaves the stages empty.
struct Rendered
{
    std::vector<float> values;
    std::vector<int> stages;
};

// Each gate is a pair of sample index and open flag. A change is applied before the tick of its
// sample, so { 0, 1 } already acts on the first value. The whole list is scanned for each sample,
// so its order matters only for entries with the same index.
Rendered render (State& s, int length, const std::vector<std::pair<int, int>>& gates)
{
    Rendered r;

    for (int i = 0; i < length; ++i)
    {
        for (auto [at, open] : gates)
            if (at == i)
                s.setGate (open != 0);

        r.values.push_back (s.tick());
        // Read after the tick, so a new stage is noted at the sample whose tick entered it.
        r.stages.push_back (s.stage);
    }

    return r;
}

struct ModelCase
{
    const char* name;
    AhdsrSettings p;
    int length;
    std::vector<std::pair<int, int>> gates;
};

/** Renders the same gate sequence through tickBlock in blocks of the given sizes, the gate
    changes falling on block edges. */
Rendered renderInBlocks (State& s, int length, const std::vector<std::pair<int, int>>& gates, const std::vector<int>& blockSizes)
{
    Rendered r;
    r.values.resize ((size_t) length);
    // next counts the blocks and cycles through the sizes. These have to be at least 1, or pos
    // would not advance.
    int pos = 0, next = 0;

    while (pos < length)
    {
        for (auto [at, open] : gates)
            if (at == pos)
                s.setGate (open != 0);

        // With the sizes 17, 512, 3, 99 and a gate at 200, the second block starts at 17 and would
        // end at 529; it is cut to 183 samples, and the block of 3 starts exactly on the gate.
        int n = juce::jmin (blockSizes[(size_t) (next++ % (int) blockSizes.size())], length - pos);

        // A block never runs across a gate change.
        for (auto [at, open] : gates)
            if (at > pos && at < pos + n)
                n = at - pos;

        s.tickBlock (r.values.data() + pos, n);
        pos += n;
    }

    return r;
}

// Compares each case with the model twice over: the values sample by sample, and the sample at
// which each later stage first appears. Both set-ups must match the same model output.
TEST (AhdsrCoreTest, StagesFollowTheModelRecursionsWithinOneSample)
{
    // The gate times are chosen to hit a stage. A 200 ms attack at 44100 Hz takes 8820 samples, so
    // closing at 4000 cuts it short. A 300 ms release takes 13230 samples, so reopening at 12000,
    // 4000 samples after closing, falls inside it.
    const ModelCase cases[] = {
        { "plain", { 44100.0, 10.0f, 1.0f, 20.0f, 300.0f, 0.5f, 20.0f, 0.5f }, 44100, { { 0, 1 }, { 30000, 0 } } },
        { "steep curve", { 48000.0, 50.0f, 0.8f, 5.0f, 100.0f, 0.3f, 200.0f, 1.0f }, 40000, { { 10, 1 }, { 20000, 0 } } },
        { "flat curve", { 44100.0, 30.0f, 1.0f, 0.0f, 50.0f, 0.2f, 80.0f, 0.0f }, 30000, { { 0, 1 }, { 10000, 0 } } },
        { "linear attack", { 96000.0, 100.0f, 0.9f, 10.0f, 200.0f, 0.6f, 300.0f, 0.495f }, 96000, { { 0, 1 }, { 60000, 0 } } },
        { "release during attack", { 44100.0, 200.0f, 1.0f, 10.0f, 100.0f, 0.5f, 50.0f, 0.7f }, 20000, { { 0, 1 }, { 4000, 0 } } },
        { "retrigger in release", { 44100.0, 20.0f, 1.0f, 10.0f, 100.0f, 0.5f, 300.0f, 0.5f }, 30000, { { 0, 1 }, { 8000, 0 }, { 12000, 1 } } },
    };

    for (const auto& c : cases)
    {
        for (bool asNode : { true, false })
        {
            SCOPED_TRACE (juce::String (c.name) + (asNode ? " (node)" : " (module)"));
            Base base;
            State s (&base);
            (asNode ? setUpAsNode : setUpAsModule) (base, s, c.p);
            const auto ours = render (s, c.length, c.gates);

            // The model returns value and stage in turn, sample i at 2i and 2i + 1, hence twice
            // the length as the last argument.
            const auto model = envelope_test::runEnvelopeModel ("ahdsr", {
                { "rate", juce::String (c.p.rate) }, { "attack", juce::String (c.p.attack) }, { "level", juce::String (c.p.level) },
                { "hold", juce::String (c.p.hold) }, { "decay", juce::String (c.p.decay) }, { "sustain", juce::String (c.p.sustain) },
                { "release", juce::String (c.p.release) }, { "curve", juce::String (c.p.curve) }, { "length", juce::String (c.length) },
                { "gates", envelope_test::gateList (c.gates) } }, 2 * c.length);

            std::vector<int> modelStages;
            double maxError = 0.0;

            for (int i = 0; i < c.length; ++i)
            {
                modelStages.push_back ((int) model[(size_t) (2 * i + 1)]);
                maxError = std::max (maxError, std::abs (model[(size_t) (2 * i)] - (double) ours.values[(size_t) i]));
            }

            // The largest error of the whole render is tested, so a single jump at a stage change
            // is enough to fail.
            EXPECT_LT (maxError, 2.0e-3);

            for (int stage : { (int) Base::HOLD, (int) Base::DECAY, (int) Base::SUSTAIN, (int) Base::RELEASE, (int) Base::IDLE })
            {
                const int expected = envelope_test::firstSampleOfStage (modelStages, stage, 1);
                const int actual = envelope_test::firstSampleOfStage (ours.stages, stage, 1);
                // A negative index means that the stage never came. Both sides must agree on that
                // before their positions can be compared.
                EXPECT_EQ (expected < 0, actual < 0) << "stage " << stage;

                if (expected >= 0 && actual >= 0)
                {
                    EXPECT_LE (std::abs (expected - actual), 1) << "stage " << stage;
                }
            }
        }
    }
}

TEST (AhdsrCoreTest, AttackReachesItsLevelAfterTheAttackTime)
{
    // The curve L (c^(t/T) - 1) / (c - 1) ends at L after exactly T ms, for every curve.
    for (float curve : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        // Made anew for each curve, so no stage or value carries over from the one before.
        Base base;
        State s (&base);
        setUpAsNode (base, s, { 48000.0, 25.0f, 1.0f, 10.0f, 300.0f, 0.5f, 20.0f, curve });
        const auto r = render (s, 4000, { { 0, 1 } });
        // 25 ms at 48000 Hz are 1200 ticks. Counted from 0, the last of them has index 1199, and
        // HOLD is noted there because the stage is read after the tick.
        EXPECT_NEAR (envelope_test::firstSampleOfStage (r.stages, Base::HOLD), 48000 * 25 / 1000 - 1, 1) << curve;
    }
}

// A decay towards 0 has no level to rest on: it must go straight to IDLE and clear the active
// flag, although the gate never closes. The 20000 samples are about 450 ms, against 55 ms of
// attack and decay.
TEST (AhdsrCoreTest, SustainZeroEndsTheVoiceWhileTheGateIsOpen)
{
    Base base;
    State s (&base);
    setUpAsNode (base, s, { 44100.0, 5.0f, 1.0f, 0.0f, 50.0f, 0.0f, 20.0f, 0.5f });
    const auto r = render (s, 20000, { { 0, 1 } });

    const int idle = envelope_test::firstSampleOfStage (r.stages, Base::IDLE);
    ASSERT_GT (idle, 0);
    EXPECT_EQ (envelope_test::firstSampleOfStage (r.stages, Base::SUSTAIN), -1);
    EXPECT_EQ (r.values.back(), 0.0f);
    EXPECT_FALSE (s.active);
}

// The 10 ms attack takes 441 samples, so SUSTAIN is due at index 440. The hold of 100 ms would
// last 4410 samples, more than the 2000 rendered, so SUSTAIN could not appear at all if HOLD were
// entered.
TEST (AhdsrCoreTest, AttackLevelEqualToSustainSkipsHoldAndDecay)
{
    Base base;
    State s (&base);
    setUpAsNode (base, s, { 44100.0, 10.0f, 1.0f, 100.0f, 300.0f, 1.0f, 20.0f, 0.5f });
    const auto r = render (s, 2000, { { 0, 1 } });

    EXPECT_EQ (envelope_test::firstSampleOfStage (r.stages, Base::HOLD), -1);
    EXPECT_EQ (envelope_test::firstSampleOfStage (r.stages, Base::DECAY), -1);
    EXPECT_NEAR (envelope_test::firstSampleOfStage (r.stages, Base::SUSTAIN), 440, 1);
    EXPECT_EQ (r.values.back(), 1.0f);
}

TEST (AhdsrCoreTest, RetriggerContinuesFromTheCurrentValue)
{
    Base base;
    State s (&base);
    // A 500 ms release takes 22050 samples. The gate closes at 9500 and the render ends at 10000,
    // so the voice is still early in its release.
    setUpAsNode (base, s, { 44100.0, 10.0f, 1.0f, 10.0f, 100.0f, 0.5f, 500.0f, 0.5f });
    auto r = render (s, 10000, { { 0, 1 }, { 9500, 0 } });
    const float before = r.values.back();
    ASSERT_EQ (s.stage, Base::RELEASE);
    // Without a clear remainder the checks below would prove nothing, since a restart from 0 would
    // look the same.
    ASSERT_GT (before, 0.05f);

    // Opening the gate changes only the stage seen here; the next tick turns RETRIGGER into ATTACK
    // and already moves the value upwards.
    s.setGate (true);
    EXPECT_EQ (s.stage, Base::RETRIGGER);
    const float first = s.tick();
    EXPECT_EQ (s.stage, Base::ATTACK);
    EXPECT_GT (first, before);
    EXPECT_LT (first - before, 0.01f); // no jump to 0 or to the top
}

TEST (AhdsrCoreTest, AnAttackThatSettlesBelowTheSustainLevelStillReachesIt)
{
    // A flat attack curve (factor 0.01) settles near L / 0.99: with the attack level
    // below the sustain level it would stay in the attack for ever.
    Base base;
    State s (&base);
    // The attack level 0.3 settles near 0.3 / 0.99 = 0.303, well under the sustain level 0.6 it
    // has to end on.
    setUpAsNode (base, s, { 44100.0, 10.0f, 0.3f, 10.0f, 50.0f, 0.6f, 20.0f, 0.0f });
    const auto r = render (s, 20000, { { 0, 1 } });
    EXPECT_EQ (s.stage, Base::SUSTAIN);
    EXPECT_NEAR (r.values.back(), 0.6f, 1.0e-6f);

    // With an attack level of 0 the attack does not rise at all, the extreme of the same case. The
    // second state shares the base, which gets the same values again.
    State silent (&base);
    setUpAsNode (base, silent, { 44100.0, 10.0f, 0.0f, 10.0f, 50.0f, 0.6f, 20.0f, 0.0f });
    render (silent, 20000, { { 0, 1 } });
    EXPECT_EQ (silent.stage, Base::SUSTAIN);
}

// Hold is set in milliseconds but kept in samples as well. 100 ms are 4410 samples at the initial
// 44100 Hz and must become 9600 at 96000 Hz without a second call of setHold.
TEST (AhdsrCoreTest, HoldLengthFollowsTheSampleRateOfPreparation)
{
    Base base;
    base.setHold (100.0f);
    EXPECT_FLOAT_EQ (base.holdSamples, 4410.0f);
    base.setSampleRate (96000.0);
    EXPECT_FLOAT_EQ (base.holdSamples, 9600.0f);
}

TEST (AhdsrCoreTest, SettersClampAndTurnBadValuesIntoZero)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    Base base;

    // Pairs a setter with the field it writes, so one loop can run through all the rows.
    struct Row { void (Base::*setter) (float) noexcept; float in; float Base::*field; float expected; };
    // Infinity turns into 0 and not into the upper limit of 30000. Decay has a lower limit of 1,
    // so 0 and NaN both end there. The sustain input 1.0e-40 is a denormal float and is flushed to
    // 0.
    const Row rows[] = {
        { &Base::setAttack, 50000.0f, &Base::attack, 30000.0f },   { &Base::setAttack, nan, &Base::attack, 0.0f },
        { &Base::setAttack, -5.0f, &Base::attack, 0.0f },          { &Base::setHold, inf, &Base::hold, 0.0f },
        { &Base::setHold, 40000.0f, &Base::hold, 30000.0f },       { &Base::setDecay, 0.0f, &Base::decay, 1.0f },
        { &Base::setDecay, nan, &Base::decay, 1.0f },              { &Base::setRelease, 1.0e9f, &Base::release, 30000.0f },
        { &Base::setSustain, 2.0f, &Base::sustain, 1.0f },         { &Base::setSustain, 1.0e-40f, &Base::sustain, 0.0f },
        { &Base::setSustain, nan, &Base::sustain, 0.0f },          { &Base::setAttackCurve, 3.0f, &Base::attackCurve, 1.0f },
        { &Base::setAttackCurve, nan, &Base::attackCurve, 0.0f },  { &Base::setDecayCurve, -1.0f, &Base::decayCurve, 0.0f },
    };

    for (const auto& row : rows)
    {
        (base.*row.setter) (row.in);
        EXPECT_EQ (base.*row.field, row.expected) << row.in;
        // The rows share one base, so the coefficients are tested after each call and not only
        // after the setters of decay and release.
        EXPECT_TRUE (std::isfinite (base.decayCoef) && std::isfinite (base.decayBase));
        EXPECT_TRUE (std::isfinite (base.releaseCoef) && std::isfinite (base.releaseBase));
    }

    base.setDecayCurve (1.0f);
    EXPECT_FLOAT_EQ (base.decayReleaseRatio, 1.0e-4f);
    base.setDecayCurve (0.0f);
    EXPECT_FLOAT_EQ (base.decayReleaseRatio, 1.0e-7f);
}

TEST (AhdsrCoreTest, AttackCurveFactorsAndCoefficients)
{
    // In L (c^(t/T) - 1) / (c - 1) a factor below 1 rises fast at first, one above 1 late: at half
    // the time 0.01 gives 0.9 / 0.99 = 0.91 of the level, 100 gives 9 / 99 = 0.09. The row with
    // 2.0 shows that the function itself does not clamp; setAttackCurve does.
    const std::pair<float, float> curves[] = { { 0.0f, 0.01f }, { 0.25f, 0.02f }, { 0.5f, 1.2f }, { 0.75f, 50.0f }, { 1.0f, 100.0f }, { 2.0f, 300.0f } };

    for (auto [x, c] : curves)
        EXPECT_FLOAT_EQ (Base::calcAttackCurveBase (x), c) << x;

    // exp(-ln((r + 1) / r) / n): after n samples the recursion has covered all but r / (1 + r).
    const float coef = Base::calcCoefficient (1000.0, 100.0f, 1.0e-4f);
    // 100 ms at 1000 Hz are 100 samples, so the 100th power is the share left at the end of the
    // stage.
    EXPECT_NEAR (std::pow ((double) coef, 100.0), 1.0e-4 / (1.0 + 1.0e-4), 1.0e-8);
    // A time of 0 would mean a division by n = 0. The expected 0 leaves nothing of the old value
    // after one step.
    EXPECT_EQ (Base::calcCoefficient (44100.0, 0.0f, 1.0e-4f), 0.0f);
}

TEST (AhdsrCoreTest, BadStateValuesNeverReachTheOutput)
{
    Base base;
    State s (&base);
    setUpAsNode (base, s, {});
    s.setGate (true);
    // Written straight into the state, past the setters, so that tick itself has to catch it.
    s.currentValue = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (s.tick(), 0.0f);

    s.setAttackRate (std::numeric_limits<float>::infinity());
    s.setDecayRate (std::numeric_limits<float>::quiet_NaN());
    s.setReleaseRate (-std::numeric_limits<float>::infinity());

    // Counts from here on, so the set-up above is left out and only the loop with setGate and tick
    // has to do without allocations.
    const quor::test::ScopedAllocationCounter allocations;

    for (int i = 0; i < 2000; ++i)
    {
        // The gate is set on each sample and not just on its edges: 150 samples open, then 150
        // closed, while the three rates come from infinite and NaN input.
        s.setGate (i % 300 < 150);
        EXPECT_TRUE (std::isfinite (s.tick()));
    }

    EXPECT_EQ (allocations.getNumAllocations(), 0);
}

TEST (AhdsrCoreTest, DisplayPositionIsStagePlusElapsedFraction)
{
    Base base;
    base.setHold (40.0f);
    State s (&base);
    // The times are written directly, without the rate setters, as the position is worked out from
    // them and from the base's hold time.
    s.attackTime = 20.0f;
    s.decayTime = 200.0f;
    s.releaseTime = 0.0f;

    // Attack gives 0 + 10/20 and hold 1 + 10/40. The fraction is not capped: 300 ms of a 200 ms
    // decay give 2 + 1.5 = 3.5. RETRIGGER counts on the attack time, 4 + 5/20. Sustain ignores the
    // time, a release time of 0 adds no fraction, and IDLE has no position, shown as -1.
    const std::tuple<int, float, float> rows[] = {
        { Base::ATTACK, 10.0f, 0.5f },   { Base::RETRIGGER, 5.0f, 4.25f }, { Base::HOLD, 10.0f, 1.25f },
        { Base::DECAY, 300.0f, 3.5f },   { Base::SUSTAIN, 99.0f, 3.0f },   { Base::RELEASE, 10.0f, 5.0f },
        { Base::IDLE, 10.0f, -1.0f },
    };

    for (auto [stage, ms, expected] : rows)
    {
        s.stage = stage;
        EXPECT_FLOAT_EQ (s.getDisplayPosition (ms), expected) << stage;
    }
}

TEST (AhdsrDisplayTest, LevelsAreShownInDecibelsDownToMinus100)
{
    // A gain of 0.5 is 20 log10(0.5) = -6.0206 dB. 1.0e-7 would be -140 dB and stops at -100; 2.0
    // stops at 0 dB. Zero, negative and NaN gains have no logarithm to show and also read -100.
    const std::pair<float, float> rows[] = { { 1.0f, 0.0f }, { 0.5f, -6.0206f }, { 0.0f, -100.0f }, { -1.0f, -100.0f },
                                             { 1.0e-7f, -100.0f }, { 2.0f, 0.0f }, { std::numeric_limits<float>::quiet_NaN(), -100.0f } };

    for (auto [gain, dB] : rows)
        EXPECT_NEAR (Base::gainToDisplayDecibels (gain), dB, 1.0e-3f) << gain;
}

TEST (AhdsrDisplayTest, ConnectedBufferHoldsTheNineValues)
{
    Base base;
    quor::SimpleRingBuffer::Ptr rb (new quor::SimpleRingBuffer());
    base.connectToRingBuffer (rb.get());

    // Connecting gives the buffer this property object, which forces the sizes tested below.
    ASSERT_NE (dynamic_cast<Base::AhdsrRingBufferProperties*> (rb->getPropertyObject()), nullptr);
    EXPECT_EQ (rb->getLength(), 9);
    EXPECT_EQ (rb->getNumChannels(), 1);
    EXPECT_EQ (rb->getWriter(), &base);

    // The sizes stay forced whatever is asked.
    rb->setProperty ("BufferLength", 4096);
    rb->setProperty ("NumChannels", 2);
    EXPECT_EQ (rb->getLength(), 9);
    EXPECT_EQ (rb->getNumChannels(), 1);

    // The values 1, 11 up to 81 all differ and none is 0, so a swapped or unwritten slot shows.
    for (int i = 0; i < 9; ++i)
        base.setDisplayValue (i, (float) (i * 10 + 1));

    base.setDisplayValue (9, 5.0f); // out of range: ignored
    // Overwrites the 1 in slot 0 and has to read back as 0.
    base.setDisplayValue (0, std::numeric_limits<float>::infinity());

    // The content change is signalled by hand before the read buffer is looked at.
    rb->onComplexDataEvent (quor::ComplexDataUIUpdaterBase::EventType::ContentChange, 0);
    const auto& read = rb->getReadBuffer();
    ASSERT_EQ (read.getNumSamples(), 9);
    EXPECT_EQ (read.getSample (0, 0), 0.0f);

    for (int i = 1; i < 9; ++i)
        EXPECT_EQ (read.getSample (0, i), (float) (i * 10 + 1));

    // The buffer refers to its writer by plain pointer, so one that outlives the base must have
    // let go of it.
    base.connectToRingBuffer (nullptr);
    EXPECT_EQ (rb->getWriter(), nullptr);
}

TEST (AhdsrDisplayTest, OutlineFollowsTheValuesAndNeedsExactlyNine)
{
    // Attack 0 ms, level 0 dB, hold 0, decay 20000 ms, sustain -100 dB, release 20000 ms.
    const float values[9] = { 0.0f, 0.0f, 0.0f, 20000.0f, -100.0f, 20000.0f, 0.0f, 0.0f, 0.0f };
    // The array holds nine good values; the count of 8 alone must make the path empty.
    EXPECT_TRUE (Base::AhdsrRingBufferProperties::buildDisplayPath (values, 8, 206.0f, 106.0f).isEmpty());

    const auto p = Base::AhdsrRingBufferProperties::buildDisplayPath (values, 9, 206.0f, 106.0f);
    ASSERT_FALSE (p.isEmpty());

    // Inner area 200 x 100 at (3, 3): the attack tops out at y 3 at x 3; the decay ends at
    // the bottom (sustain -100 dB) at min(0.8 W, 4 m + x) = 160; the release reaches 200.
    const auto bounds = p.getBounds();
    // A full rectangle could have these bounds too, hence the point test after them.
    EXPECT_NEAR (bounds.getX(), 3.0f, 1.0e-3f);
    EXPECT_NEAR (bounds.getY(), 3.0f, 1.0e-3f);
    EXPECT_NEAR (bounds.getRight(), 200.0f, 1.0e-3f);
    EXPECT_NEAR (bounds.getBottom(), 103.0f, 1.0e-3f);
    EXPECT_FALSE (p.contains (100.0f, 5.0f)); // nothing above the decay once the attack is over
}

} // namespace
} // namespace nodeflow

namespace nodeflow
{
namespace
{
// Runs two equal set-ups side by side, one by single ticks and one by blocks. The values must be
// equal to the last bit and not just close, so a different order of float operations in tickBlock
// can already fail.
TEST (AhdsrCore, TheBlockLoopGivesTheValuesOfTheSampleLoop)
{
    struct Case
    {
        const char* name;
        AhdsrSettings settings;
        bool asModule;
    };

    // Each variant changes the defaults just enough to reach one special path, such as stages of
    // zero length or a sustain level above the attack level.
    AhdsrSettings instant;
    instant.attack = 0.0f;
    instant.hold = 0.0f;
    AhdsrSettings noSustain;
    noSustain.sustain = 0.0f;
    AhdsrSettings lowLevel;
    lowLevel.level = 0.3f;
    lowLevel.sustain = 0.8f;
    AhdsrSettings curved;
    curved.curve = 0.05f;
    curved.rate = 96000.0;
    AhdsrSettings fullSustain;
    fullSustain.sustain = 1.0f;

    const Case cases[] = { { "default node", {}, false }, { "default module", {}, true }, { "instant attack", instant, true },
                           { "sustain 0", noSustain, false }, { "attack below sustain", lowLevel, true },
                           { "curved at 96k", curved, false }, { "sustain 1", fullSustain, true } };

    // Open, retrigger during the attack, release, reopen during the release, release to idle.
    const std::vector<std::pair<int, int>> gates { { 0, 1 }, { 200, 1 }, { 30000, 0 }, { 30500, 1 }, { 40000, 0 } };

    // With the default times at 44100 Hz the attack takes 441 samples, so the second opening at
    // 200 falls inside it. The release takes 882 samples, so reopening 500 after the closing still
    // catches it.
    for (const auto& c : cases)
    {
        // Blocks of 1 test the entry and exit of the block loop, 64 a regular size, and the mixed
        // list puts the stage changes at shifting places within a block.
        for (const auto& blocks : { std::vector<int> { 1 }, std::vector<int> { 64 }, std::vector<int> { 17, 512, 3, 99 } })
        {
            Base a, b;
            State sa (&a), sb (&b);
            (c.asModule ? setUpAsModule : setUpAsNode) (a, sa, c.settings);
            (c.asModule ? setUpAsModule : setUpAsNode) (b, sb, c.settings);

            const auto bySample = render (sa, 60000, gates);
            const auto byBlock = renderInBlocks (sb, 60000, gates, blocks);

            ASSERT_EQ (byBlock.values.size(), bySample.values.size());

            // An assertion stops at the first sample that differs, where an expectation could
            // report tens of thousands.
            for (size_t i = 0; i < bySample.values.size(); ++i)
                ASSERT_EQ (byBlock.values[i], bySample.values[i]) << c.name << ", sample " << i << ", first block " << blocks[0];

            // The block render records no stages, so only the final ones can be compared.
            EXPECT_EQ (sb.stage, sa.stage) << c.name;
        }
    }
}
} // namespace
} // namespace nodeflow
