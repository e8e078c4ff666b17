/*
 * Checks a compressor, gate and limiter sample by sample, with exact expected values where the
 * arithmetic allows them. Each test builds fresh processors, sets parameters, then calls
 * process(), which overwrites the two samples it is given and, for the compressor and limiter,
 * returns the gain that was applied. Setter order matters in the limiter checks, because the hold
 * length is worked out when the attack is set.
 */
#include "dsp_library/dynamics/SimpleComp.h"
#include "dsp_library/dynamics/SimpleGate.h"
#include "dsp_library/dynamics/SimpleLimit.h"

#include <gtest/gtest.h>

#include <limits>

using namespace chunkware_simple;

TEST (DynamicsKit, TimeConstantsFollowTheirLawsAndStayFinite)
{
    SimpleGate gate;
    gate.setSampleRate (48000.0);
    gate.setAttack (2.0);
    // The time is in milliseconds: 2 ms at 48 kHz is 96 samples, so the coefficient is exp
    // (-1/96), about 0.9896.
    EXPECT_DOUBLE_EQ (gate.getAttackCoefficient(), std::exp (-1000.0 / (2.0 * 48000.0)));

    SimpleLimit limiter;
    limiter.setSampleRate (48000.0);
    limiter.setRelease (30.0);
    EXPECT_EQ (limiter.getHoldLength(), 44); // set with the attack, at 44.1 kHz
    limiter.setAttack (1.0);
    EXPECT_EQ (limiter.getHoldLength(), 48);
    limiter.setAttack (1.0e9);
    EXPECT_EQ (limiter.getHoldLength(), 4095);

    const double nan = std::numeric_limits<double>::quiet_NaN();

    // NaN fails any >= comparison, so the getAttack() checks also prove that a NaN time is not
    // stored.
    for (double t : { 0.0, -5.0, 1.0e9, nan })
    {
        gate.setAttack (t);
        gate.setRelease (t);
        limiter.setAttack (t);
        limiter.setRelease (t);
        EXPECT_TRUE (std::isfinite (gate.getAttackCoefficient())) << t;
        EXPECT_TRUE (std::isfinite (gate.getReleaseCoefficient())) << t;
        EXPECT_GE (gate.getAttack(), SimpleGate::minTime);
        EXPECT_GE (limiter.getAttack(), SimpleLimit::minAttack);

        double l = 0.5, r = -0.5;
        EXPECT_TRUE (std::isfinite (limiter.process (l, r)));
        EXPECT_TRUE (std::isfinite (l) && std::isfinite (r));
    }
}

TEST (DynamicsKit, ThresholdsRatiosAndBadSamples)
{
    EXPECT_EQ (thresholdToLinear (-100.0), 0.0);
    EXPECT_DOUBLE_EQ (thresholdToLinear (-6.0), std::pow (10.0, -0.3));

    SimpleComp comp;
    for (double bad : { 0.0, -2.0, std::numeric_limits<double>::infinity() })
    {
        comp.setRatio (bad);
        EXPECT_EQ (comp.getRatio(), 1.0) << bad;
    }

    // 1:1 leaves the signal as it is whatever the level.
    double l = 0.9, r = -0.9;
    comp.setThresh (-40.0);
    // The key 0.9 lies about 39 dB above the threshold, so only the 1:1 ratio can keep the gain at
    // 1.
    EXPECT_DOUBLE_EQ (comp.process (l, r, 0.9), 1.0);
    EXPECT_DOUBLE_EQ (l, 0.9);

    // Non-finite samples are silence before the envelopes and rings.
    SimpleGate gate;
    SimpleLimit limiter;
    double a = std::numeric_limits<double>::quiet_NaN(), b = std::numeric_limits<double>::infinity();
    gate.process (a, b);
    EXPECT_EQ (a, 0.0);
    EXPECT_TRUE (std::isfinite (gate.getEnvelope()));

    a = std::numeric_limits<double>::quiet_NaN();
    b = 0.0;
    // Only the first pass feeds NaN. 200 passes exceed the 44-sample hold, so the slot that took
    // it is read back too.
    for (int i = 0; i < 200; ++i)
    {
        limiter.process (a, b);
        ASSERT_TRUE (std::isfinite (a) && std::isfinite (b)) << i;
        a = 0.1;
    }
}

TEST (DynamicsKit, LimiterResetsToItsThresholdAndDelaysByItsHold)
{
    SimpleLimit limiter;
    limiter.setThresh (-6.0);
    limiter.reset();

    // A pair comes out after the hold length, at unity gain below the threshold.
    double first = 0.25, other = 0.0;
    limiter.process (first, other);
    EXPECT_EQ (first, 0.0);

    // Starts at 1 because the pair above was the first call: a hold of 44 needs 43 more before
    // 0.25 comes out.
    for (int i = 1; i < limiter.getHoldLength(); ++i)
    {
        double l = 0.0, r = 0.0;
        limiter.process (l, r);
    }

    double l = 0.0, r = 0.0;
    EXPECT_DOUBLE_EQ (limiter.process (l, r), 1.0);
    EXPECT_DOUBLE_EQ (l, 0.25);

    // Threshold -100 dB: T = 0, silence out (no 0/0).
    limiter.setThresh (-100.0);
    limiter.reset();
    double x = 0.5, y = 0.5;
    EXPECT_EQ (limiter.process (x, y), 0.0);
    EXPECT_EQ (x, 0.0);
}
