#include "project/orvo_clip/StereoOversampler.h"

#include "project/orvo_clip/CpuFeatures.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstring>

#include <xmmintrin.h>

namespace project::orvo_clip
{

void StereoOversampler::Scratch::reserveStages (int numStages, int maximumBlockLength)
{
    numStages = std::min (numStages, maxStages);
    const auto block = (size_t) std::clamp (maximumBlockLength, 1, largestBlockLength);

    for (int s = 0; s < numStages; ++s)
    {
        const auto size = 2 * (block << s) + 4;

        for (auto& b : signals[(size_t) signalOfStage (s, numStages)])
        {
            if (b.size() < size)
            {
                b.assign (size, 0.0f);
                ++generation;
            }
        }
    }
}

size_t StereoOversampler::Scratch::getNumBytes() const noexcept
{
    size_t floats = 0;

    for (const auto& pair : signals)
        for (const auto& b : pair)
            floats += b.capacity();

    for (const auto& w : windows)
        floats += w.capacity();

    return floats * sizeof (float);
}

void StereoOversampler::Scratch::reserveWindows (size_t numFloats)
{
    for (auto& w : windows)
    {
        if (w.size() < numFloats)
        {
            w.assign (numFloats, 0.0f);
            ++generation;
        }
    }
}

class StereoOversampler::Stage
{
public:
    virtual ~Stage() = default;

    /** Points the stage at its up-sampled signal (the scratch's signal `which`) and, for the
        FIR stages, at the scratch's windows; called before each block's processing. */
    virtual void bind (Scratch& scratch, int which) noexcept
    {
        channels[0] = scratch.signal (which, 0);
        channels[1] = scratch.signal (which, 1);
    }

    virtual void reset() noexcept = 0;

    /** Reads len samples per channel, writes 2 * len into the stage's own buffer. */
    virtual void up (const float* const* input, int len) noexcept = 0;

    /** Reads 2 * len samples per channel from the stage's own buffer, writes len to output. */
    virtual void down (float* const* output, int len) noexcept = 0;

    float* channels[2] {};

    /** The instruction set the stage's loops run with. */
    SimdPath path = SimdPath::sse2;
};

namespace stereo_oversampler_detail
{
constexpr float upStopband = -110.0f, downStopband = -108.0f;

/** Both channels of two neighbouring samples from an interleaved pair array. */
inline __m128 loadTwoPairs (const float* pairs) noexcept { return _mm_loadu_ps (pairs); }

/** Writes lanes [L_i, R_i, L_i+1, R_i+1] to two channel arrays at i (both, or the first only). */
inline void storeTwoPairs (__m128 v, float* left, float* right, bool both) noexcept
{
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, v);
    left[0] = lanes[0];
    right[0] = lanes[1];

    if (both)
    {
        left[1] = lanes[2];
        right[1] = lanes[3];
    }
}

/** One register, wrapped so containers of it keep its alignment without attribute warnings. */
struct Quad
{
    __m128 v;
};

/** The all-pass cascades of JUCE's polyphase IIR stage. Lanes: [left direct, right direct,
    left delayed, right delayed]; the direct path may have one stage more than the delayed
    one, which then runs last on the direct lanes only. */
class AllpassCascade
{
public:
    void design (float width, float stopband)
    {
        auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (width, stopband);
        std::vector<float> direct, delayed;

        for (int i = 0; i < structure.directPath.size(); ++i)
            direct.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);

        // The delayed path's first entry is the delay itself.
        for (int i = 1; i < structure.delayedPath.size(); ++i)
            delayed.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

        // JUCE splits the joined list: the first (n - n / 2) are direct, the rest delayed.
        std::vector<float> all (direct);
        all.insert (all.end(), delayed.begin(), delayed.end());
        const auto n = (int) all.size();
        numDirect = n - n / 2;
        numDelayed = n / 2;

        alphas.clear();

        for (int s = 0; s < numDirect; ++s)
        {
            const auto d = all[(size_t) s];
            const auto e = s < numDelayed ? all[(size_t) (numDirect + s)] : 0.0f;
            alphas.push_back ({ _mm_setr_ps (d, d, e, e) });
        }

        states.assign (alphas.size(), Quad { _mm_setzero_ps() });
    }

    void reset() noexcept { std::fill (states.begin(), states.end(), Quad { _mm_setzero_ps() }); }

    /** Runs one input vector through both paths: lanes 0, 1 leave the direct path, 2, 3 the
        delayed one. */
    [[gnu::always_inline]] __m128 process (__m128 x) noexcept
    {
        return run (alphas.data(), states.data(), numDirect, numDelayed, x);
    }

    /** The cascade with its section counts known at compile time and its states in locals
        for a block (the designs of the clipper's stages have 4 and 4 or 3 and 3 sections):
        the same arithmetic, unrolled. Writes the states back when it goes. */
    template <int direct, int delayed>
    class Fixed
    {
    public:
        explicit Fixed (AllpassCascade& c) noexcept : owner (c), alphas (c.alphas.data())
        {
            for (int s = 0; s < direct; ++s)
                states[s] = c.states[(size_t) s];
        }

        /** The states back, snapped to zero (see snapToZero) on the way. */
        ~Fixed()
        {
            for (int s = 0; s < direct; ++s)
                owner.states[(size_t) s] = { snapped (states[s].v) };
        }

        [[gnu::always_inline]] __m128 process (__m128 x) noexcept { return run (alphas, states, direct, delayed, x); }

    private:
        AllpassCascade& owner;
        // The coefficients are read where they lie (each an operand of its multiply).
        const Quad* alphas;
        Quad states[direct];
    };

    /** Calls body with the cascade as a Fixed one where its section counts have one, else
        with the cascade itself; then snaps the states to zero (snapToZero). */
    template <typename Body>
    [[gnu::always_inline]] void withSections (Body&& body) noexcept
    {
        if (numDirect == 4 && numDelayed == 4)
        {
            Fixed<4, 4> fixed (*this);
            body (fixed);
        }
        else if (numDirect == 3 && numDelayed == 3)
        {
            Fixed<3, 3> fixed (*this);
            body (fixed);
        }
        else
        {
            body (*this);
            snapToZero();
        }
    }

    /** JUCE's snap to zero of the states after each block: |s| <= 1e-8 becomes 0. */
    [[gnu::always_inline]] static __m128 snapped (__m128 s) noexcept
    {
        const auto low = _mm_set1_ps (-1.0e-8f), high = _mm_set1_ps (1.0e-8f);
        return _mm_and_ps (s, _mm_or_ps (_mm_cmplt_ps (s, low), _mm_cmpgt_ps (s, high)));
    }

    void snapToZero() noexcept
    {
        for (auto& s : states)
            s.v = snapped (s.v);
    }

private:
    [[gnu::always_inline]] static __m128 run (const Quad* alphas, Quad* states, int numDirect, int numDelayed, __m128 x) noexcept
    {
        __m128 delayedOut = x;

        for (int s = 0; s < numDirect; ++s)
        {
            const auto a = alphas[s].v;
            auto& state = states[s].v;
            const auto out = _mm_add_ps (_mm_mul_ps (a, x), state);
            state = _mm_sub_ps (x, _mm_mul_ps (a, out));
            x = out;

            if (s == numDelayed - 1)
                delayedOut = x;
        }

        if (numDelayed == 0)
            delayedOut = _mm_setzero_ps();

        return _mm_shuffle_ps (x, delayedOut, _MM_SHUFFLE (3, 2, 1, 0));
    }

    std::vector<Quad> alphas, states;
    int numDirect = 0, numDelayed = 0;
};

class IirStage : public StereoOversampler::Stage
{
public:
    IirStage (float width)
    {
        upFilter.design (width, upStopband);
        downFilter.design (width, downStopband);
    }

    void reset() noexcept override
    {
        upFilter.reset();
        downFilter.reset();
        delay[0] = delay[1] = 0.0f;
    }

    void up (const float* const* input, int len) noexcept override
    {
        runOnSimdPath (path, [&] () QUOR_ORVO_SIMD_BODY { upBlock (input, len); });
    }

    void down (float* const* output, int len) noexcept override
    {
        runOnSimdPath (path, [&] () QUOR_ORVO_SIMD_BODY { downBlock (output, len); });
    }

private:
    [[gnu::always_inline]] void upBlock (const float* const* input, int len) noexcept
    {
        upFilter.withSections ([&] (auto& filter) { upLoop (filter, input, len); });
    }

    [[gnu::always_inline]] void downBlock (float* const* output, int len) noexcept
    {
        downFilter.withSections ([&] (auto& filter) { downLoop (filter, output, len); });
    }

    template <typename Cascade>
    [[gnu::always_inline]] void upLoop (Cascade& filter, const float* const* input, int len) noexcept
    {
        const float* inL = input[0];
        const float* inR = input[1];

        for (int i = 0; i < len; ++i)
        {
            const auto y = filter.process (_mm_setr_ps (inL[i], inR[i], inL[i], inR[i]));
            // [dL, dR, eL, eR] -> L: dL, eL and R: dR, eR.
            const auto ordered = _mm_shuffle_ps (y, y, _MM_SHUFFLE (3, 1, 2, 0));
            _mm_storel_pi (reinterpret_cast<__m64*> (channels[0] + 2 * i), ordered);
            _mm_storeh_pi (reinterpret_cast<__m64*> (channels[1] + 2 * i), ordered);
        }
    }

    template <typename Cascade>
    [[gnu::always_inline]] void downLoop (Cascade& filter, float* const* output, int len) noexcept
    {
        const float* bufL = channels[0];
        const float* bufR = channels[1];
        float* const outL = output[0];
        float* const outR = output[1];
        // The delayed path's last outputs in lanes 0 and 1, in a register for the block: the
        // output's stores could alias the members, which were stored and read back each turn.
        auto delayed = _mm_setr_ps (delay[0], delay[1], 0.0f, 0.0f);
        const auto half = _mm_set1_ps (0.5f);

        for (int i = 0; i < len; ++i)
        {
            const auto y = filter.process (_mm_setr_ps (bufL[2 * i], bufR[2 * i], bufL[2 * i + 1], bufR[2 * i + 1]));
            // (delay + direct) * 0.5 per channel, in lanes 0 and 1.
            const auto out = _mm_mul_ps (_mm_add_ps (delayed, y), half);
            _mm_store_ss (outL + i, out);
            _mm_store_ss (outR + i, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
            delayed = _mm_movehl_ps (delayed, y);
        }

        delay[0] = _mm_cvtss_f32 (delayed);
        delay[1] = _mm_cvtss_f32 (_mm_shuffle_ps (delayed, delayed, _MM_SHUFFLE (1, 1, 1, 1)));
    }

private:
    AllpassCascade upFilter, downFilter;
    float delay[2] {};
};

/** One symmetric half-band FIR as JUCE's equiripple stage runs it: its history holds every
    other input (N = 2M + 1 taps, M odd), newest last. */
struct HalfBandFir
{
    std::vector<float> taps;
    int M = 0;

    void design (float width, float stopband)
    {
        auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (width, stopband);
        const auto N = (int) coefficients->getFilterOrder() + 1;
        jassert (N % 4 == 3); // the half-band designs have 4k + 3 taps
        taps.assign (coefficients->getRawCoefficients(), coefficients->getRawCoefficients() + N);
        M = (N - 1) / 2;
    }

    /** The symmetric sum for samples i and i + 1 of both channels, over a window of
        interleaved pairs whose oldest entry is at `oldest` (newest at oldest + M): each lane
        adds its terms in JUCE's order, from zero. */
    [[gnu::always_inline]] __m128 sum (const float* oldest) const noexcept
    {
        auto acc = _mm_setzero_ps();

        for (int j = 0; 2 * j < M; ++j)
        {
            const auto pair = _mm_add_ps (loadTwoPairs (oldest + 2 * j), loadTwoPairs (oldest + 2 * (M - j)));
            acc = _mm_add_ps (acc, _mm_mul_ps (pair, _mm_set1_ps (taps[(size_t) (2 * j)])));
        }

        return acc;
    }
};

/** A history of interleaved pairs: `keep` pairs from earlier blocks, then the block's. The
    kept pairs live here; a block works in a window of the scratch, into whose front they
    are copied (start) and from which the newest are kept again (advance). Every pair a block
    reads is one of the kept ones or one the block wrote. */
struct PairHistory
{
    std::vector<float> kept;
    int keep = 0;
    float* pairs = nullptr; // the block's window

    void prepare (int keepPairs)
    {
        keep = keepPairs;
        kept.assign ((size_t) (2 * keep), 0.0f);
    }

    /** The floats a window for blocks of up to maximumBlock pairs needs. */
    size_t windowSize (int maximumBlock) const noexcept { return (size_t) (2 * (keep + maximumBlock + 2)); }

    void reset() noexcept { std::fill (kept.begin(), kept.end(), 0.0f); }

    void start (float* window) noexcept
    {
        pairs = window;
        std::memcpy (pairs, kept.data(), sizeof (float) * kept.size());
    }

    float* block() noexcept { return pairs + 2 * keep; }

    /** Keeps the last `keep` pairs of a block of len. */
    void advance (int len) noexcept
    {
        std::memcpy (kept.data(), pairs + 2 * len, sizeof (float) * kept.size());
    }
};

class FirStage : public StereoOversampler::Stage
{
public:
    FirStage (float width, int maximumInput)
    {
        upFilter.design (width, upStopband);
        downFilter.design (width, downStopband);
        upHistory.prepare (upFilter.M);
        downHistory.prepare (downFilter.M);
        // JUCE's circular buffer of N / 4 + 1 odd samples.
        oddHistory.prepare (downFilter.M / 2 + 1);
        const auto pass = std::min (maximumInput, passLength);
        maximumWindow = std::max ({ upHistory.windowSize (pass), downHistory.windowSize (pass), oddHistory.windowSize (pass) });
    }

    /** The scratch windows a block of this stage needs, in floats each. */
    size_t getWindowSize() const noexcept { return maximumWindow; }

    void bind (StereoOversampler::Scratch& scratch, int which) noexcept override
    {
        Stage::bind (scratch, which);
        windows[0] = scratch.window (0);
        windows[1] = scratch.window (1);
    }

    void reset() noexcept override
    {
        upHistory.reset();
        downHistory.reset();
        oddHistory.reset();
    }

    void up (const float* const* input, int len) noexcept override
    {
        runOnSimdPath (path, [&] () QUOR_ORVO_SIMD_BODY { upBlock (input, len); });
    }

    void down (float* const* output, int len) noexcept override
    {
        runOnSimdPath (path, [&] () QUOR_ORVO_SIMD_BODY { downBlock (output, len); });
    }

private:
    // A block runs in passes of at most this many samples in (an even number, so no pass but
    // the last reads the zero pair after its samples): the windows stay small, and the sums
    // see the same samples as in one pass.
    static constexpr int passLength = 2048;

    [[gnu::always_inline]] void upBlock (const float* const* input, int len) noexcept
    {
        for (int start = 0; start < len; start += passLength)
            upPass (input[0] + start, input[1] + start, channels[0] + 2 * start, channels[1] + 2 * start, std::min (passLength, len - start));
    }

    [[gnu::always_inline]] void downBlock (float* const* output, int len) noexcept
    {
        for (int start = 0; start < len; start += passLength)
            downPass (channels[0] + 2 * start, channels[1] + 2 * start, output[0] + start, output[1] + start, std::min (passLength, len - start));
    }

    [[gnu::always_inline]] void upPass (const float* inL, const float* inR, float* outL, float* outR, int len) noexcept
    {
        upHistory.start (windows[0]);
        auto* h = upHistory.block();

        for (int i = 0; i < len; ++i)
        {
            h[2 * i] = 2 * inL[i];
            h[2 * i + 1] = 2 * inR[i];
        }

        h[2 * len] = h[2 * len + 1] = 0.0f;

        const auto* window = upHistory.pairs;
        const auto M = upFilter.M;
        const auto middle = _mm_set1_ps (upFilter.taps[(size_t) M]);

        for (int i = 0; i < len; i += 2)
        {
            const auto even = upFilter.sum (window + 2 * i);
            const auto odd = _mm_mul_ps (loadTwoPairs (window + 2 * (i + (M + 1) / 2)), middle);
            // even [Le0, Re0, Le1, Re1], odd alike -> L: Le0 Lo0 Le1 Lo1, R: Re0 Ro0 Re1 Ro1.
            const auto first = _mm_unpacklo_ps (even, odd);
            const auto second = _mm_unpackhi_ps (even, odd);
            alignas (16) float l[4], r[4];
            _mm_store_ps (l, _mm_movelh_ps (first, second));
            _mm_store_ps (r, _mm_movehl_ps (second, first));
            const int n = i + 1 < len ? 4 : 2;
            std::memcpy (outL + 2 * i, l, sizeof (float) * (size_t) n);
            std::memcpy (outR + 2 * i, r, sizeof (float) * (size_t) n);
        }

        upHistory.advance (len);
    }

    /** len samples out from the 2 * len up-sampled ones at inL, inR. */
    [[gnu::always_inline]] void downPass (const float* inL, const float* inR, float* outL, float* outR, int len) noexcept
    {
        downHistory.start (windows[0]);
        oddHistory.start (windows[1]);
        auto* evens = downHistory.block();
        auto* odds = oddHistory.block();

        for (int i = 0; i < len; ++i)
        {
            evens[2 * i] = inL[2 * i];
            evens[2 * i + 1] = inR[2 * i];
            odds[2 * i] = inL[2 * i + 1];
            odds[2 * i + 1] = inR[2 * i + 1];
        }

        evens[2 * len] = evens[2 * len + 1] = 0.0f;
        odds[2 * len] = odds[2 * len + 1] = 0.0f;

        const auto* window = downHistory.pairs;
        const auto* delayedOdds = oddHistory.pairs;
        const auto middle = _mm_set1_ps (downFilter.taps[(size_t) downFilter.M]);

        for (int i = 0; i < len; i += 2)
        {
            const auto out = _mm_add_ps (downFilter.sum (window + 2 * i), _mm_mul_ps (loadTwoPairs (delayedOdds + 2 * i), middle));
            storeTwoPairs (out, outL + i, outR + i, i + 1 < len);
        }

        downHistory.advance (len);
        oddHistory.advance (len);
    }

private:
    HalfBandFir upFilter, downFilter;
    // The up-sampling works in window 0; the down-sampling in windows 0 (evens) and 1 (odds).
    PairHistory upHistory, downHistory, oddHistory;
    float* windows[2] {};
    size_t maximumWindow = 0;
};
} // namespace stereo_oversampler_detail

StereoOversampler::StereoOversampler() = default;
StereoOversampler::~StereoOversampler() = default;

void StereoOversampler::prepare (Kind kind, int numStages, int maximumBlockLength, Scratch* shared)
{
    using namespace stereo_oversampler_detail;
    stages.clear();
    numStages = std::clamp (numStages, 1, Scratch::maxStages);

    if (shared == nullptr)
    {
        ownScratch = std::make_unique<Scratch>();
        shared = ownScratch.get();
    }
    else
    {
        ownScratch.reset();
    }

    scratch = shared;
    boundGeneration = 0;
    const auto path = chosenSimdPath();
    // At most 2^16 << 4 up-sampled samples: every length below stays far inside int.
    maximumBlock = std::clamp (maximumBlockLength, 1, largestBlockLength);
    int input = maximumBlock;
    scratch->reserveStages (numStages, maximumBlock);

    for (int s = 0; s < numStages; ++s)
    {
        const auto width = s == 0 ? 0.06f : 0.14f;
        std::unique_ptr<Stage> stage;

        if (kind == Kind::polyphaseIIR)
        {
            stage = std::make_unique<IirStage> (width);
        }
        else
        {
            auto fir = std::make_unique<FirStage> (width, input);
            scratch->reserveWindows (fir->getWindowSize());
            stage = std::move (fir);
        }

        stage->path = path;
        stages.push_back (std::move (stage));
        input *= 2;
    }

    reset();
}

void StereoOversampler::reset() noexcept
{
    for (auto& stage : stages)
        stage->reset();
}

float* const* StereoOversampler::processUp (const float* const* input, int len) noexcept
{
    // Another oversampler sharing the scratch may have grown it since this one last ran.
    if (scratch->getGeneration() != boundGeneration)
    {
        const auto numStages = (int) stages.size();

        for (int s = 0; s < numStages; ++s)
            stages[(size_t) s]->bind (*scratch, Scratch::signalOfStage (s, numStages));

        boundGeneration = scratch->getGeneration();
    }

    const float* const* in = input;

    for (auto& stage : stages)
    {
        stage->up (in, len);
        in = stage->channels;
        len *= 2;
    }

    return stages.back()->channels;
}

void StereoOversampler::processDown (float* const* output, int len) noexcept
{
    auto n = len << ((int) stages.size() - 1);

    for (auto s = (int) stages.size() - 1; s > 0; --s)
    {
        stages[(size_t) s]->down (stages[(size_t) s - 1]->channels, n);
        n /= 2;
    }

    stages.front()->down (output, len);
}

} // namespace project::orvo_clip
