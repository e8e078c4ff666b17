// The clipper node's processing cost and sound at every oversampling setting.
//
// Cost: CPU time per second of stereo audio, as a ratio to a baseline measured in the
// same run: JUCE's dsp::Oversampling with the same stages around a plain std::tanh, on the
// same signal. Two tables: idle (noise at -6 dBFS at the shipped settings, where neither
// clip stage nor the limiter works; host blocks of 512, 64 and 32 samples) and driven (noise
// at +6 dBFS into Input +6 dB, Drive 6 dB into both stages, ceiling -6 dB, guard "True
// Peak", stereo link on: both stages and the limiter work on nearly every sample; blocks of
// 512 and 64). Each figure is the median of five ratios, each from a baseline run and a
// clipper run made one right after the other (so a busy neighbour skews both alike); the
// spread of the five is printed beside it. The driven rows of 1x and 2x IIR run once more on
// the SSE2 loops, which processors without AVX take. The driven table ends with a block of NaN and
// infinite samples in the driven signal: the output must stay finite. A last table runs
// the driven settings over subnormal input, as a ratio to the driven noise and to noise at
// a tiny normal level.
// Sound: the aliasing of an 8.5 kHz sine driven 6 dB over the ceiling (the energy below
// 20 kHz that is not a harmonic of 8.5 kHz, relative to the output, the louder channel),
// for identical channels and for a right channel shifted by 1 radian with the stereo link
// on and off; and the output's true peak against the ceiling (ideal band-limited
// interpolation, 8 times, the same reference measurement the tests use). The spectrum is a
// double-precision FFT under a 7-term Blackman-Harris window, whose leakage floor (printed)
// lies far below the figures.
//
// Usage: bench_orvo_clip [seconds of audio per measurement, default 2]
//        bench_orvo_clip --run clipper|baseline <setting 0..8> <seconds> [block size, default 512] [idle|driven]
//            runs one workload only, for an instruction count of its processing loop
//            (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*secondsFor*');
//            bench/orvo_clip_compare.sh uses it. Prints the loop's CPU time in seconds.

#include "bench/BenchArguments.h"
#include "project/orvo_clip/ClipperEngine.h"
#include "project/tests/TruePeakReference.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <limits>
#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace orvo_clip_bench
{
using project::orvo_clip::ClipperEngine;
namespace P = project::orvo_clip;

constexpr double rate = 48000.0;
constexpr int soundBlockSize = 512;

/** A signal level and the settings the clipper runs it with (the rest as shipped). */
struct Workload
{
    const char* name;
    float amplitude;
    std::vector<std::pair<int, double>> parameters;
    std::vector<int> blockSizes;
};

const Workload idle { "idle", 0.5f, {}, { 512, 64, 32 } };
const Workload driven { "driven",
                        2.0f,
                        { { P::Input, 6.0 }, { P::Drive, 6.0 }, { P::Stage2, 6.0 }, { P::Ceiling, -6.0 }, { P::CeilingGuard, 2.0 }, { P::StereoLink, 1.0 } },
                        { 512, 64 } };

struct Setting
{
    int oversample;
    int linearPhase;
    const char* name;
};

const Setting settings[] = {
    { 0, 0, "1x" }, { 1, 0, "2x IIR" }, { 1, 1, "2x FIR" }, { 2, 0, "4x IIR" }, { 2, 1, "4x FIR" },
    { 3, 0, "8x IIR" }, { 3, 1, "8x FIR" }, { 4, 0, "16x IIR" }, { 4, 1, "16x FIR" },
};

juce::AudioBuffer<float> makeNoise (int numSamples, float amplitude)
{
    juce::AudioBuffer<float> b (2, numSamples);
    juce::Random r (7);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, amplitude * (2.0f * r.nextFloat() - 1.0f));

    return b;
}

/** The CPU time this thread has used: time the machine gives other programs does not count. */
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** The processing loop, the only part counted in an instruction count (see the usage). */
template <typename Fn>
[[gnu::noinline]] double secondsFor (juce::AudioBuffer<float>& buffer, int blockSize, Fn&& processBlock)
{
    const auto start = threadSeconds();

    for (int pos = 0; pos + blockSize <= buffer.getNumSamples(); pos += blockSize)
    {
        float* channels[2] = { buffer.getWritePointer (0, pos), buffer.getWritePointer (1, pos) };
        processBlock (channels);
    }

    return threadSeconds() - start;
}

/** The baseline: the same oversampler stages around std::tanh. */
double baselineSeconds (const Setting& s, const juce::AudioBuffer<float>& input, int blockSize)
{
    using OS = juce::dsp::Oversampling<float>;
    std::unique_ptr<OS> os;

    if (s.oversample > 0)
    {
        os = std::make_unique<OS> (2);
        os->clearOversamplingStages();

        for (int stage = 0; stage < s.oversample; ++stage)
        {
            const auto width = stage == 0 ? 0.06f : 0.14f;
            os->addOversamplingStage (s.linearPhase ? OS::filterHalfBandFIREquiripple : OS::filterHalfBandPolyphaseIIR, width, -110.0f, width, -108.0f);
        }

        os->initProcessing (blockSize);
    }

    auto buffer = input;

    return secondsFor (buffer, blockSize, [&os, blockSize] (float** channels) {
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) blockSize);
        auto up = os != nullptr ? os->processSamplesUp (block) : block;

        for (size_t c = 0; c < 2; ++c)
        {
            auto* x = up.getChannelPointer (c);

            for (size_t i = 0; i < up.getNumSamples(); ++i)
                x[i] = std::tanh (x[i]);
        }

        if (os != nullptr)
            os->processSamplesDown (block);
    });
}

std::unique_ptr<ClipperEngine> makeClipper (const Setting& s, int blockSize, const Workload& w = idle)
{
    auto engine = std::make_unique<ClipperEngine>();
    engine->prepare (rate, blockSize);

    for (const auto& [index, value] : w.parameters)
        engine->parameters().set (index, value);

    engine->parameters().set (P::Oversample, s.oversample);
    engine->parameters().set (P::LinearPhase, s.linearPhase);
    return engine;
}

double clipperSeconds (const Setting& s, const juce::AudioBuffer<float>& input, int blockSize, const Workload& w)
{
    auto engine = makeClipper (s, blockSize, w);
    auto buffer = input;
    return secondsFor (buffer, blockSize, [&engine, blockSize] (float** channels) { engine->process (channels, 2, blockSize); });
}

struct Cost
{
    double clipper = 0, baseline = 0, ratio = 0, lowest = 0, highest = 0;
};

/** Five paired runs: the median ratio, its spread, and the median times. */
Cost measureCost (const Setting& s, const juce::AudioBuffer<float>& input, int blockSize, const Workload& w)
{
    constexpr int runs = 5;
    std::array<double, runs> ratios {}, clipper {}, baseline {};

    for (int run = 0; run < runs; ++run)
    {
        baseline[(size_t) run] = baselineSeconds (s, input, blockSize);
        clipper[(size_t) run] = clipperSeconds (s, input, blockSize, w);
        ratios[(size_t) run] = clipper[(size_t) run] / baseline[(size_t) run];
    }

    for (auto* values : { &ratios, &clipper, &baseline })
        std::sort (values->begin(), values->end());

    return { clipper[runs / 2], baseline[runs / 2], ratios[runs / 2], ratios.front(), ratios.back() };
}

/** An in-place radix-2 complex FFT in double precision (the size a power of two). */
void fftInPlace (std::vector<std::complex<double>>& a)
{
    const auto n = a.size();

    for (size_t i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;

        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;

        j ^= bit;

        if (i < j)
            std::swap (a[i], a[j]);
    }

    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto step = std::polar (1.0, -juce::MathConstants<double>::twoPi / (double) length);

        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w (1.0);

            for (size_t k = 0; k < length / 2; ++k)
            {
                // Twiddles from the exact angle every 64 steps keep the rounding far below the floor.
                if ((k & 63) == 0)
                    w = std::polar (1.0, -juce::MathConstants<double>::twoPi * (double) k / (double) length);

                const auto u = a[start + k];
                const auto v = a[start + k + length / 2] * w;
                a[start + k] = u + v;
                a[start + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
}

/** Power spectrum of n = 2^order samples under a 7-term Blackman-Harris window (side lobes
    near -180 dB, main lobe +-7 bins). */
template <typename Sample>
std::vector<double> powerSpectrum (const Sample* x, int order)
{
    constexpr double a[7] = { 0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                              0.01081174209837, 0.00077658482522, 0.00001388721735 };
    const int n = 1 << order;
    std::vector<std::complex<double>> data ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        const auto t = juce::MathConstants<double>::twoPi * i / n;
        double w = 0.0;

        for (int k = 0; k < 7; ++k)
            w += (k % 2 == 0 ? a[k] : -a[k]) * std::cos (k * t);

        data[(size_t) i] = (double) x[i] * w;
    }

    fftInPlace (data);
    std::vector<double> power ((size_t) (n / 2));

    for (int k = 0; k < n / 2; ++k)
        power[(size_t) k] = std::norm (data[(size_t) k]);

    return power;
}

double aliasingDb (const std::vector<double>& power, int order)
{
    const int n = 1 << order;
    const auto binHz = rate / n;
    double total = 0.0, alias = 0.0;

    for (size_t k = 0; k < power.size(); ++k)
    {
        const auto f = k * binHz;
        total += power[k];

        if (f >= 20000.0)
            continue;

        const auto nearestHarmonic = std::round (f / 8500.0) * 8500.0; // 0 (DC), 8.5 and 17 kHz
        const bool harmonic = std::abs (f - nearestHarmonic) <= 10.0 * binHz;

        if (! harmonic)
            alias += power[k];
    }

    return 10.0 * std::log10 (std::max (alias, 1.0e-30) / total);
}

constexpr int spectrumOrder = 15;

double sineAt (int i, double phase)
{
    return 2.0 * std::sin (juce::MathConstants<double>::twoPi * 8500.0 * i / rate + phase); // +6 dB over 0 dBFS
}

/** The analysis floor: the aliasing figure of an exact double-precision sine. */
double analysisFloorDb()
{
    std::vector<double> x ((size_t) 1 << spectrumOrder);

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = sineAt ((int) i, 0.0);

    return aliasingDb (powerSpectrum (x.data(), spectrumOrder), spectrumOrder);
}

struct Sound
{
    double aliasingSame = 0, aliasingShiftedLinked = 0, aliasingShiftedUnlinked = 0, truePeakDb = 0;
};

/** The louder channel's aliasing for a sine whose right channel is shifted by `shift`
    radians; the left channel's true peak in dB. */
double measureAliasing (const Setting& s, double shift, bool link, double* truePeakDb = nullptr)
{
    const int settle = 8192, n = 1 << spectrumOrder;
    auto engine = makeClipper (s, soundBlockSize);
    engine->parameters().set (P::StereoLink, link ? 1.0 : 0.0);

    juce::AudioBuffer<float> buffer (2, settle + n);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, (float) sineAt (i, 0.0));
        buffer.setSample (1, i, (float) sineAt (i, shift));
    }

    secondsFor (buffer, soundBlockSize, [&engine] (float** channels) { engine->process (channels, 2, soundBlockSize); });

    if (truePeakDb != nullptr)
        *truePeakDb = juce::Decibels::gainToDecibels (true_peak_reference::measureTruePeak (buffer.getReadPointer (0, settle), n - soundBlockSize));

    return std::max (aliasingDb (powerSpectrum (buffer.getReadPointer (0, settle), spectrumOrder), spectrumOrder),
                     aliasingDb (powerSpectrum (buffer.getReadPointer (1, settle), spectrumOrder), spectrumOrder));
}

Sound measureSound (const Setting& s)
{
    Sound sound;
    sound.aliasingSame = measureAliasing (s, 0.0, true, &sound.truePeakDb);
    sound.aliasingShiftedLinked = measureAliasing (s, 1.0, true);
    sound.aliasingShiftedUnlinked = measureAliasing (s, 1.0, false);
    return sound;
}

/** The driven settings over a signal with a block of NaN and infinite samples: whether
    every output sample is finite. */
bool drivenOutputStaysFinite (const Setting& s, int blockSize)
{
    auto engine = makeClipper (s, blockSize, driven);
    auto buffer = makeNoise (blockSize * 40, driven.amplitude);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max() };

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, 10 * blockSize + i, bad[(size_t) (i + c) % std::size (bad)]);

    secondsFor (buffer, blockSize, [&engine, blockSize] (float** channels) { engine->process (channels, 2, blockSize); });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;

    return true;
}

/** The load average of the last minute, printed beside the figures. */
double loadAverage()
{
    double load[1] {};
    return getloadavg (load, 1) == 1 ? load[0] : -1.0;
}

/** The driven settings over subnormal input (noise at 2e-39, every sample below the
    smallest normal float) against the same settings over the driven noise and over noise at
    a tiny normal level (2e-30): median of five paired CPU-time ratios per setting, block 512.
    Without the flush to zero a pass over subnormal numbers runs many times slower. */
void printDenormalTable (double seconds)
{
    constexpr int runs = 5, blockSize = 512;
    const auto normal = makeNoise ((int) (seconds * rate), driven.amplitude);
    const auto subnormal = makeNoise ((int) (seconds * rate), 2.0e-39f);
    const auto tiny = makeNoise ((int) (seconds * rate), 2.0e-30f);
    int subnormalSamples = 0;

    for (int i = 0; i < subnormal.getNumSamples(); ++i)
        subnormalSamples += std::fpclassify (subnormal.getSample (0, i)) == FP_SUBNORMAL ? 1 : 0;

    std::printf ("\ndriven settings, subnormal input (noise at 2e-39, %.1f %% of the samples subnormal, the rest 0), block %d; load average %.1f\n",
                 100.0 * subnormalSamples / subnormal.getNumSamples(), blockSize, loadAverage());
    std::printf ("%-8s | %5s %11s | %5s %11s\n", "setting", "/ driven", "spread", "/ 2e-30", "spread");

    for (const auto& s : settings)
    {
        std::array<double, runs> toDriven {}, toTiny {};

        for (int run = 0; run < runs; ++run)
        {
            const auto d = clipperSeconds (s, normal, blockSize, driven);
            const auto sub = clipperSeconds (s, subnormal, blockSize, driven);
            const auto t = clipperSeconds (s, tiny, blockSize, driven);
            toDriven[(size_t) run] = sub / d;
            toTiny[(size_t) run] = sub / t;
        }

        std::sort (toDriven.begin(), toDriven.end());
        std::sort (toTiny.begin(), toTiny.end());
        std::printf ("%-8s | %5.2f %5.2f-%5.2f | %5.2f %5.2f-%5.2f\n", s.name, toDriven[runs / 2], toDriven.front(), toDriven.back(),
                     toTiny[runs / 2], toTiny.front(), toTiny.back());
        std::fflush (stdout);
    }
}

/** A setting's name and its cost at each of the workload's block sizes (no line end). */
void printCostRow (const Setting& s, const juce::AudioBuffer<float>& input, const Workload& w)
{
    std::printf ("%-8s", s.name);

    for (const auto blockSize : w.blockSizes)
    {
        const auto cost = measureCost (s, input, blockSize, w);
        std::printf (" | %5.2f %5.2f-%5.2f", cost.ratio, cost.lowest, cost.highest);
        std::fflush (stdout);
    }
}

void printCostTable (const Workload& w, double seconds, bool withSound)
{
    const auto input = makeNoise ((int) (seconds * rate), w.amplitude);
    std::printf ("\n%s: %.1f s of stereo noise at %+.0f dBFS, %s; load average %.1f\n", w.name, seconds,
                 (double) juce::Decibels::gainToDecibels (w.amplitude), w.parameters.empty() ? "shipped settings" : "Input +6, Drive 6 into both stages, ceiling -6 dB, true-peak guard, link on",
                 loadAverage());
    std::printf ("%-8s", "setting");

    for (const auto blockSize : w.blockSizes)
        std::printf (" | %4s %-12s", "", ("block " + std::to_string (blockSize)).c_str());

    if (withSound)
        std::printf (" | %-27s %14s", "aliasing dB (louder channel)", "");

    std::printf ("\n%-8s", "");

    for (size_t b = 0; b < w.blockSizes.size(); ++b)
        std::printf (" | %5s %11s", "ratio", "spread");

    if (withSound)
        std::printf (" | %8s %9s %9s %14s", "same", "1 rad lnk", "1 rad off", "true peak dBTP");

    std::printf ("\n");

    for (const auto& s : settings)
    {
        printCostRow (s, input, w);

        if (withSound)
        {
            const auto sound = measureSound (s);
            std::printf (" | %8.1f %9.1f %9.1f %14.2f", sound.aliasingSame, sound.aliasingShiftedLinked, sound.aliasingShiftedUnlinked, sound.truePeakDb);
        }

        std::printf ("\n");
    }

    std::printf ("load average after the table: %.1f\n", loadAverage());
}

/** The driven rows of 1x and 2x IIR once more on the SSE2 loops, which a processor without
    AVX runs (QUOR_CLIP_SIMD=sse2 forces them): the cost lines hold for them too. */
void printSse2Rows (double seconds)
{
    using project::orvo_clip::SimdPath;
    const auto before = project::orvo_clip::chosenSimdPath();
    project::orvo_clip::chooseSimdPath (SimdPath::sse2);
    const auto input = makeNoise ((int) (seconds * rate), driven.amplitude);
    std::printf ("\ndriven on the SSE2 loops (processors without AVX), blocks 512 and 64 as above; load average %.1f\n", loadAverage());

    for (const auto* s : { &settings[0], &settings[1] })
    {
        printCostRow (*s, input, driven);
        std::printf ("\n");
    }

    project::orvo_clip::chooseSimdPath (before);
}

} // namespace orvo_clip_bench


int main (int argc, char** argv)
{
    using namespace orvo_clip_bench;

    const quor::bench::BenchArguments arguments (argc, argv);
    constexpr int lastSetting = (int) std::size (settings) - 1;

    if (arguments.size() >= 5 && arguments.size() <= 7 && arguments.is (1, "--run"))
    {
        if (! arguments.isWithin (3, 0, lastSetting) || ! arguments.isWithin (5, 1, 8192))
            return 2;

        const auto which = arguments.wholeNumber (3, 0, 0, lastSetting);
        const auto blockSize = arguments.wholeNumber (5, 512, 1, 8192);
        const auto& workload = arguments.is (6, "driven") ? driven : idle;

        const auto input = makeNoise ((int) (std::max (0.05, arguments.number (4, 0.0)) * rate), workload.amplitude);
        const auto seconds = arguments.is (2, "clipper") ? clipperSeconds (settings[which], input, blockSize, workload)
                                                          : baselineSeconds (settings[which], input, blockSize);
        std::printf ("%.6f\n", seconds);
        return 0;
    }

    const double seconds = std::max (0.5, arguments.number (1, 2.0));

    std::printf ("orvo_clip: cost = median of 5 paired ratios (lowest-highest), clipper cpu / baseline cpu (JUCE oversampling around std::tanh, same signal)\n");
    printCostTable (idle, seconds, true);
    std::printf ("ceiling 0 dBFS, CeilingGuard 2\n");
    std::printf ("aliasing: same = identical channels; 1 rad = right channel shifted by 1 radian, stereo link on / off;\n"
                 "analysis floor (an exact sine through the same window and FFT): %.1f dB\n", analysisFloorDb());

    printCostTable (driven, seconds, false);
    printSse2Rows (seconds);
    bool finite = true;

    for (const auto& s : settings)
        for (const auto blockSize : driven.blockSizes)
            finite = drivenOutputStaysFinite (s, blockSize) && finite;

    std::printf ("driven, a block of NaN, +-inf and the largest float amid the noise, every setting and block size: output %s\n",
                 finite ? "finite" : "NOT FINITE");
    printDenormalTable (seconds);
    return finite ? 0 : 1;
}
