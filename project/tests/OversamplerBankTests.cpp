/*
 * Checks the table of oversampler entries and the 12-tap fractional delay design behind it. The
 * bank tests read entries by kind and factor index from one shared bank and check that each path's
 * delays add up to a whole number of samples. The design tests call the static design function
 * directly, so they need no built bank.
 */
#include "project/orvo_clip/OversamplerBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using project::orvo_clip::OversamplerBank;

// The bank is built once for the suite and shared, so tests must only read it.
struct OversamplerBankTest : public ::testing::Test
{
    static void SetUpTestSuite()
    {
        bank = new OversamplerBank();
        bank->build (4096, 4096 << OversamplerBank::maximumFactorIndex);
    }

    static void TearDownTestSuite()
    {
        delete bank;
        bank = nullptr;
    }

    static OversamplerBank* bank;
};

OversamplerBank* OversamplerBankTest::bank = nullptr;

TEST_F (OversamplerBankTest, EveryEntryTopsItsLatencyUpToAWholeNumberOfSamples)
{
    int longest = 0;

    for (int kind = 0; kind < 2; ++kind)
        for (int j = 1; j <= 4; ++j)
        {
            const auto& e = bank->get (kind, j);
            SCOPED_TRACE (testing::Message() << "kind " << kind << " factor " << e.factor);
            ASSERT_EQ (e.factor, 1 << j);
            EXPECT_EQ (e.oversampler->getFactor(), e.factor);

            // The bracketed delays count oversampled samples, hence the division: at factor 16, an
            // integer delay of 11 plus 5 adds exactly one sample. The 5 is the FIR's own whole
            // delay, the position of its unit impulse.
            const auto total = e.uncompensatedLatency + (e.integerDelay + 5 + (e.fractional ? e.fractionalDelay : 0.0)) / e.factor;
            EXPECT_NEAR (total, (double) e.pathLatency, 1.0e-6);
            EXPECT_GE (e.integerDelay, 6);
            EXPECT_LE (e.pathLatency, 82);
            EXPECT_LT (e.integerDelay + 12, 64); // fits the core's 64-entry rings
            longest = std::max (longest, e.pathLatency);
        }

    // The 16-times linear-phase path is the longest and sets the constant latency.
    EXPECT_EQ (bank->get (1, 4).pathLatency, 82);
    EXPECT_EQ (longest, 82);
}

TEST_F (OversamplerBankTest, NonFractionalEntriesUseTheUnitImpulse)
{
    for (int kind = 0; kind < 2; ++kind)
        for (int j = 1; j <= 4; ++j)
        {
            const auto& e = bank->get (kind, j);

            if (e.fractional)
                continue;

            // An impulse at tap 5 delays by exactly five samples, which keeps the latency sum
            // valid without a fractional part.
            for (int k = 0; k < OversamplerBank::numFirTaps; ++k)
                EXPECT_EQ (e.fir[(size_t) k], k == 5 ? 1.0 : 0.0);
        }
}

TEST (FractionalDelayDesign, IsSymmetricForAHalfSampleAndHasUnitDcGain)
{
    // 5.5 is the centre of taps 0 to 11, so taps k and 11 - k must match.
    const auto h = OversamplerBank::designFractionalDelay (5.5, 0.22);
    double sum = 0.0;

    for (int k = 0; k < 12; ++k)
    {
        sum += h[(size_t) k];
        EXPECT_NEAR (h[(size_t) k], h[(size_t) (11 - k)], 1.0e-6) << k; // the 12x12 system is ill-conditioned
    }

    EXPECT_NEAR (sum, 1.0, 1.0e-12);
}

TEST (FractionalDelayDesign, DelaysByTheAskedAmountAcrossItsBand)
{
    for (const double delay : { 5.1, 5.37, 5.5, 5.83 })
        for (const double band : { 0.22, 0.115 })
        {
            const auto h = OversamplerBank::designFractionalDelay (delay, band);

            // The response against the ideal delay over the fitted band.
            for (double f = 0.0; f <= band; f += band / 20.0)
            {
                const auto w = 2.0 * 3.141592653589793 * f;
                std::complex<double> response;

                for (int k = 0; k < 12; ++k)
                    response += h[(size_t) k] * std::polar (1.0, -w * k);

                // The ideal has magnitude one, so the distance to it catches gain and phase errors
                // alike.
                const auto ideal = std::polar (1.0, -w * delay);
                EXPECT_LT (std::abs (response - ideal), 2.0e-3) << "delay " << delay << " band " << band << " f " << f;
            }
        }
}

} // namespace
