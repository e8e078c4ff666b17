#pragma once

#include "project/orvo_clip/ClipCurves.h"
#include "project/orvo_clip/ClipDisplayBuffer.h"
#include "project/orvo_clip/ClipperParameters.h"
#include "project/orvo_clip/LimiterStage.h"
#include "project/orvo_clip/LoudnessMeter.h"
#include "project/orvo_clip/OversamplerBank.h"
#include "project/orvo_clip/TruePeakMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace project::orvo_clip
{

/** The memory of one anti-aliased curve: its previous input and antiderivative value. */
struct CurveMemory
{
    double p0 = 0.0, A0 = 0.0;
};

/** The signal processing of the product's dual-stage clipper (two channels).

    input gain -> up-sampling (1..16 times) -> two clip stages with anti-derivative
    anti-aliasing, character tilt and stereo link -> mix or delta -> down-sampling ->
    pad to a constant latency -> output gain -> 48-sample look-ahead limiter, plus meters,
    loudness, display traces and a telemetry record.

    The latency is 130 samples at every setting and sample rate: the clip path delays by
    N <= 82 host samples (see OversamplerBank), the output pad by 82 - N, the limiter by 48.

    Threads: prepare() and setDisplay() run on the message thread while no block is being
    processed (the hosting effect holds its node lock); process() and reset() run on the audio
    thread and neither allocate, lock nor throw; parameters() may be written from any thread.
*/
class ClipperEngine
{
public:
    static constexpr int latencySamples = 130;
    static constexpr int maximumPathLatency = 82;

    /** How long the output goes on past the latency once the input falls silent, at every
        setting and rate: the DC blocker on the added distortion (a time constant of 1 / (8 pi)
        s) falls by 120 dB in ln (10^6) / (8 pi) = 0.55 s, and the oversamplers' filters ring
        on for fewer than tailSamples host samples after their centre. */
    static constexpr double tailSeconds = 0.55;
    static constexpr int tailSamples = 256;
    static constexpr int numDisplaySlots = 4;
    static constexpr int telemetrySize = 512;

    ClipperEngine();
    virtual ~ClipperEngine() = default;

    ClipperParameters& parameters() noexcept { return params; }

    /** The largest announced block prepare() sizes the buffers for; a host that announces
        more (or a block of 2^27 samples, which would not fit the oversampled length in an int)
        gets buffers for this many. */
    static constexpr int largestPreparedBlock = 16384;

    /** Builds the oversampler bank and the buffers for a rate (one outside SampleRateRange,
        or no number: 48000) and a host block size (taken as 64 to largestPreparedBlock);
        allocates. Then resets. */
    void prepare (double sampleRate, int blockSize);

    /** Clears every signal state and reading without allocating. */
    void reset() noexcept;

    /** Processes the first one or two channels in place (one channel as dual mono); further
        channels are left untouched. A block before prepare is left untouched. A block runs
        in pieces of up to getMaximumBlockLength() samples (4096, or the announced block when
        that is longer), and the meters step once a piece, whatever the host's block. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Binds (or, with nullptr, empties) a display slot 0..3 and gives it the current rate.
        Slot 0 input trace, 1 stage-1 trace, 2 output trace, 3 telemetry record. */
    void setDisplay (int slot, ClipDisplayBuffer* buffer) noexcept;
    ClipDisplayBuffer* getDisplay (int slot) const noexcept;

    /** The telemetry record as it would be written now (entries 16..511 are 0). Like
        getReadings, call it from the audio thread or while no block runs: other threads
        read the record through display slot 3. */
    std::array<float, telemetrySize> makeTelemetryRecord() const noexcept;

    struct Readings
    {
        float inputPeak[2] {}, outputPeak[2] {};   // linear
        float truePeak = 0.0f;                     // linear
        float gainReduction = 0.0f, gainReduction1 = 0.0f, gainReduction2 = 0.0f; // dB, <= 0
        float clipActivity = 0.0f;                 // percent of oversampled samples
        float shortTermLoudness = LoudnessMeter::silentReading;
        float integratedLoudness = LoudnessMeter::silentReading;
        double silenceSeconds = 1.0;
    };

    Readings getReadings() const noexcept;

    /** The readings in dB (floats, -100 at most) of two gain reductions with after / before =
        ratio in (0, 1], as the readings show them; 0, a ratio below 2^-100 or not a number
        reads -100. */
    static std::array<float, 2> reductionReadings (double ratio1, double ratio2) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getMaximumBlockLength() const noexcept { return maxBlockLength; }
    int getLoudnessBlockLength() const noexcept { return loudnessBlockLength; }
    int getFadeLength() const noexcept { return fadeLength; }
    int getDisplayDecimation() const noexcept { return displayDecimation; }
    const OversamplerBank& getOversamplerBank() const noexcept { return bank; }
    const LimiterStage& getLimiter() const noexcept { return limiter; }

    /** The factor the block would run at for an "Oversample" index at the current rate
        (high rates cap it: above 160 kHz at 4 times, above 72 kHz at 8 times). */
    int effectiveFactorIndex (int oversampleIndex) const noexcept;

    /** Test hook: with the block core off, the clip core runs sample by sample throughout
        (the output is the same either way). */
    void setBlockCoreEnabled (bool enabled) noexcept { useBlockCore = enabled; }

    /** Clears the clip core's memories and rings (not its coefficients). */
    void resetClipStates() noexcept;

    /** Adds one sample's K-weighted power to the loudness measurement. */
    void addLoudnessPower (double power) noexcept { loudness.addPower (power); }
    void resetLoudness() noexcept { loudness.reset(); }


private:
    struct Targets
    {
        float input = 1, drive = 1, ceiling = 1, stage1 = 1, stage2 = 1, output = 1;
        float wet = 1, enable1 = 1, enable2 = 1, autoGain = 1;
        bool stage1On = true, stage2On = true;
    };

    struct Smoothed
    {
        float input = 1, drive = 1, ceiling = 1, stage1 = 1, stage2 = 1, output = 1;
        float knee1 = 0, knee2 = 0, character = 0, mix = 1;
        float wet = 1, enable1 = 1, enable2 = 1, autoGain = 1;
    };

    struct ChannelClipState
    {
        CurveMemory stage1, stage2, mode4;
        double tilt1 = 0, tilt2 = 0;
        double prevDriven = 0, prevOut1 = 0, prevLow = 0, prevDry2 = 0;
        Biquad lowpass;
        double dcX1 = 0, dcY1 = 0, dcPole = 0;
        float xRing[64] {}, gxRing[64] {};
    };

    struct PieceAccumulators
    {
        double drivenPeak = 0, stage1Peak = 0, stage2InputPeak = 0, stage2OutputPeak = 0;
        int clipped = 0;
        float inputPeak[2] {}, outputPeak[2] {};
        float truePeak = 0;
        int numPoints = 0;
    };

    /** What the clip core derives from the smoothed controls: fixed once they have settled. */
    struct CoreControls
    {
        double drive = 0, ceiling = 0, threshold1 = 0, drive2 = 0, knee1 = 0, knee2 = 0, character = 0, w1 = 0, w2 = 0;
        float e1 = 0, e2 = 0, g1 = 0, g2 = 0;
        bool runStage1 = false, runStage2 = false, split = false;
        // The three curves as the controls shape them (the mode-4 soft clip last).
        clip_curves_detail::CurveShape shape1, shape2, softShape;
        bool characterOff = true;
        double linear1 = 0.0, linear2 = 0.0;
    };

    struct BlockSettings;
    /** A clip core: runClipCoreOnPath for one combination of the block's switches. */
    using ClipCore = void (ClipperEngine::*) (float* const*, int, int, const BlockSettings&, PieceAccumulators&) noexcept;

    struct BlockSettings
    {
        ParameterSnapshot p;
        Targets targets;
        int factorIndex = 0, factor = 1, pad = 0;
        const OversamplerBank::Entry* entry = nullptr;
        float a = 1, aOS = 1;
        bool displayActive = false;
        bool slotActive[3] {};
        // The clip core for these settings, for one channel and for two (see chooseClipCore).
        ClipCore clipCores[2] {};
    };

    void configure (BlockSettings& settings) noexcept;
    /** The three trace slots' activity into settings. */
    void readDisplaySlots (BlockSettings& settings) const noexcept;
    Targets computeTargets (const ParameterSnapshot& p) const noexcept;
    void processBypassPiece (float* const* channels, int numChannels, int offset, int len, const BlockSettings& s) noexcept;
    /** A normal piece built for path: its own vector code is that path's (see vector_ops::On).
        It and its steps below are inlined into processNormalPieceOnAvx and ...OnSse2, each
        marked so here: GCC took no notice of the mark on this template's definition alone and
        left it out of line, built for SSE2, where the AVX path then ran it (0.102 -> 0.124 s
        at 2x IIR driven, block 64). */
    template <SimdPath path>
    [[gnu::always_inline]] void processNormalPiece (float* const* channels, int numChannels, int offset, int len, const BlockSettings& s) noexcept;
    /** processNormalPiece built for each instruction set. */
    QUOR_ORVO_AVX_TARGET void processNormalPieceOnAvx (float* const* channels, int numChannels, int offset, int len, const BlockSettings& s) noexcept;
    void processNormalPieceOnSse2 (float* const* channels, int numChannels, int offset, int len, const BlockSettings& s) noexcept;
    /** The normal piece's steps: the raw input into its line and the input gain into work (with
        the input peaks and trace); the clip path over work; the output gain, the pad, the
        limiter and the copy out to io (with the output's sample peaks). */
    template <SimdPath path>
    [[gnu::always_inline]] void takePieceInput (float* const* io, float* const* work, int len, const BlockSettings& s, PieceAccumulators& acc) noexcept;
    template <SimdPath path>
    [[gnu::always_inline]] void runClipPath (float* const* work, int len, bool twoChannels, const BlockSettings& s, PieceAccumulators& acc) noexcept;
    template <SimdPath path>
    [[gnu::always_inline]] void runOutputStage (float* const* io, float* const* work, int len, bool twoChannels, int rawStart, const BlockSettings& s,
                         PieceAccumulators& acc) noexcept;
    /** The pad to the constant latency, then the configuration fade from the raw input;
        returns throughPadLine's finding. */
    bool padAndFadeIn (float* const* work, int len, int rawStart, int pad) noexcept;
    /** Delays a piece (work, both channels) by pad samples through the pad line: take (from,
        to, n, at) gets each run of a channel's padded samples where they lie in the line (one
        or two a stretch, the line being a ring), their place in work and how far into the
        piece they start. A sample of work that is not finite goes into the line as 0; returns
        whether all of them were finite. */
    template <SimdPath path, typename Take>
    [[gnu::always_inline]] bool throughPadLine (float* const* work, int len, int pad, Take&& take) noexcept;
    /** throughPadLine with the padded samples taken as they are (a unity output gain, with
        every sample in the line finite): both channels go through the line together, each
        copy one loop for the two. */
    template <SimdPath path>
    [[gnu::always_inline]] bool throughPadLineAsItIs (float* const* work, int len, int pad) noexcept;
    /** The input, stage-1 and output traces for the piece's samples (the output in work). */
    void advanceDisplays (float* const* work, int len, int displayStart, int stage1DisplayDelay, bool stage1On, PieceAccumulators& acc) noexcept;
    void runClipCore (float* const* osChannels, int numOsSamples, int len, bool twoChannels, const BlockSettings& s, PieceAccumulators& acc) noexcept;

    // Oversampled, linked, dual stage, mode 4.
    static constexpr int numCoreSwitches = 4;

    /** The clip core for the switches: each combination has its own, whose per-sample loop
        carries no tests of them. configure chooses them once for the block's settings. */
    template <bool... chosen>
    static ClipCore chooseClipCore (const bool (&switches)[numCoreSwitches]) noexcept;

    /** runClipCoreFor on the instruction set of the hot loops. Built apart from this class's
        other code, in files of two or four combinations (ClipCoreBody.h), so that they
        compile in parallel. */
    template <bool oversampled, bool link, bool dual, bool mode4>
    void runClipCoreOnPath (float* const* osChannels, int numOsSamples, int len, const BlockSettings& s, PieceAccumulators& acc) noexcept;

    /** The core of a piece: runMovingClipCore until the controls have settled (unless they
        rest already), then runSettledClipCore for the rest. path is the instruction set it
        is built for (each of runClipCoreOnPath's builds passes its own). */
    template <SimdPath path, bool oversampled, bool link, bool dual, bool mode4>
    void runClipCoreFor (float* const* osChannels, int numOsSamples, int len, const BlockSettings& s, PieceAccumulators& acc) noexcept;

    /** The core one sample at a time, smoothing the controls, until they have settled at a
        point from which the settled core can take the rest; returns that sample (or
        numOsSamples). */
    template <bool oversampled, bool link, bool dual, bool mode4>
    int runMovingClipCore (float* const* osChannels, int numOsSamples, int len, const BlockSettings& s, PieceAccumulators& acc) noexcept;

    /** The core with settled controls, samples from..numOsSamples (an even count) in passes
        over stretches of coreChunk samples: the recursive filters (tilts, the 90 Hz
        low-pass, the DC blocker) sample by sample for both channels, everything else two
        samples at a time. The same samples as runClipCoreFor, bit for bit. The passes it
        calls as functions of their own run on path, the instruction set it is built for,
        and its vectors are that path's (see vector_ops::On). */
    template <SimdPath path, bool oversampled, bool link, bool dual, bool mode4>
    void runSettledClipCore (float* const* osChannels, int from, int numOsSamples, int len, const BlockSettings& s, const CoreControls& k, PieceAccumulators& acc) noexcept;

    void storeCoreHistories() noexcept;
    /** The rings' last coreHistory entries, oldest first, into coreScratch's histories. */
    void loadCoreHistories() noexcept;
    void addToStage1Display (int sample, int factor, float magnitude) noexcept;
    void storeDryRings (const float (&x)[2], const float (&gx)[2], const double (&out1)[2], bool keepMagnitude) noexcept;
    template <typename Taps>
    auto alignWetAndDry (const double (&final)[2], const Taps& compensation, int wetDelay, int D, float (&dryX)[2], float (&dryG)[2]) noexcept;
    template <typename Taps>
    void writeDelayedOutput (float* const* os, int n, const float (&o)[2], bool fractional, const Taps& fir) noexcept;
    const CoreControls& controlsFor (int mode1, int mode2, bool dual, bool mode4, float k1, float k2) noexcept;
    static CoreControls makeCoreControls (const Smoothed& sm, int mode1, int mode2, bool dual, bool mode4, float k1, float k2) noexcept;
    /** Whether the clip states are within what audio gives: finite, and the DC blocker's
        within its bound. */
    template <SimdPath path>
    [[gnu::always_inline]] bool areClipStatesSound() const noexcept;
    /** areClipStatesSound's tests state by state, for states its vector test does not pass. */
    bool areClipStatesSoundOneByOne() const noexcept;
    template <SimdPath path>
    [[gnu::always_inline]] static bool isPieceFinite (float* const* work, int len) noexcept;
    /** The host-rate meters in one pass over a piece's output: sample peaks (unless the
        caller took them into acc already), the 4-times true peak of both channels at once,
        K-weighting and loudness. */
    template <SimdPath path>
    [[gnu::always_inline]] void measureOutput (const float* left, const float* right, int len, bool twoChannels, bool samplePeaksTaken, PieceAccumulators& acc) noexcept;
    void advanceDisplayPoint (PieceAccumulators& acc) noexcept;
    void finishPiece (int len, bool bypassPath, const BlockSettings& s, const PieceAccumulators& acc) noexcept;
    void writeTelemetry() noexcept;
    bool isSlotActive (int slot) const noexcept { return displays[slot] != nullptr && displays[slot]->isActive(); }

    static constexpr int coreChunk = 128, coreHistory = 64;

    /** runSettledClipCore's stretches: each history keeps the coreHistory samples before the
        stretch (as many as the rings), each "1 +" array the one sample before. */
    struct CoreScratch
    {
        float x[coreHistory + coreChunk][2], gx[coreHistory + coreChunk][2];
        float stage1Magnitude[coreHistory + coreChunk];
        // tilt2: the second tilt's smoother after each sample (stage 1 runs the first's).
        double driven[1 + coreChunk][2], stage1Out[1 + coreChunk][2];
        double stage2In[coreChunk][2], tilt2[coreChunk][2], lowBand[1 + coreChunk][2], lastStage2In[2];
        double wet[coreHistory + coreChunk][2], compensated[coreHistory + coreChunk][2], output[coreHistory + coreChunk][2];
        // softInput: mode 4's soft-clip input, stage 2's high band clipped plus the low band;
        // softLinkGain: the factor the stereo link takes the soft clip's output by.
        double dcBlocked[coreChunk][2], softInput[coreChunk][2], softLinkGain[coreChunk][2];
    };

    // The instruction set of the hot loops, taken from chosenSimdPath() in prepare().
    SimdPath simdPath = SimdPath::sse2;
    // The curve maths of the clip core, taken from chosenCurveMaths() in prepare().
    CurveMaths curveMaths = CurveMaths::vector;
    ClipperParameters params;
    OversamplerBank bank;
    LimiterStage limiter;
    LoudnessMeter loudness;

    double sampleRate = 48000.0;
    int blockSize = 512;
    int maxBlockLength = 4096;
    int configurationKey = -1;
    int loudnessBlockLength = 4800, fadeLength = 192, displayDecimation = 47;

    juce::AudioBuffer<float> working;
    std::vector<float> displayPoints[3];
    std::vector<float> stage1Display;
    // Where the clip core writes the stage-1 trace of the part it runs: stage1Display from
    // the part's first sample in the piece on.
    float* stage1TraceOfPart = nullptr;

    // The limiter's input in the bypass path, and its threshold per sample.
    juce::AudioBuffer<float> limiterFeed;
    std::vector<double> limiterThresholds;
    // A smoothed gain's value per sample of a piece; the loudness powers of a piece.
    std::vector<float> gainRamp;

    // Raw host input (before the input gain): 130 samples back for the bypass path,
    // 82 back for the configuration fade; sized in prepare to a piece plus 256.
    std::vector<float> rawLine[2];
    int rawMask = 0, rawIndex = 0;

    // The pad to the constant latency: a ring per channel, taken in stretches short enough
    // that each is read before it is written over (throughPadLine).
    static constexpr int padLineLength = 256, padStretch = 128;
    float padLine[2][padLineLength] {};
    int padIndex = 0;
    // How many more samples the normal path writes into the pad line before every sample in
    // it is finite again: the bypass path writes its input times the input gain there, which
    // can overflow, and the normal path writes only finite samples.
    int padLineUnchecked = 0;

    bool bypassed = false;
    int fadeCounter = 0;

    Smoothed smoothed;
    ChannelClipState clip[2];
    CoreScratch coreScratch {};
    bool useBlockCore = true;
    // Whether coreScratch's histories are newer than the rings (the oversampled block core
    // ran last); the sample-by-sample core stores them back first.
    bool coreHistoriesCurrent = false;

    // Values a block or piece computes from settings that rarely change, kept with what they
    // were computed from (the rate is fixed between prepares).
    struct TargetInputs
    {
        float inputDb, driveDb, ceilingDb, stage1Db, stage2Db, outputDb;
        bool dualStage, bypass1, bypass2, bypass, autoGain;

        bool operator== (const TargetInputs& o) const noexcept
        {
            return inputDb == o.inputDb && driveDb == o.driveDb && ceilingDb == o.ceilingDb && stage1Db == o.stage1Db
                && stage2Db == o.stage2Db && outputDb == o.outputDb && dualStage == o.dualStage && bypass1 == o.bypass1
                && bypass2 == o.bypass2 && bypass == o.bypass && autoGain == o.autoGain;
        }
    };

    // The parameters as last read, with the change count read just before them.
    struct
    {
        bool valid = false;
        unsigned changeCount = 0;
        ParameterSnapshot snapshot;
    } parameterCache;

    // The settings configure made from parameterCache's snapshot; settingsCurrent is false
    // once a new snapshot is taken, until configure has run on it.
    BlockSettings blockSettings;
    bool settingsCurrent = false;

    // generation counts the recomputations, so a later block can tell its targets apart.
    struct
    {
        bool valid = false;
        TargetInputs inputs {};
        Targets targets;
        unsigned generation = 0;
    } targetsCache;

    struct
    {
        int factor = -1;
        float a = 1, aOS = 1;
    } smoothingCache;

    struct
    {
        int length = -1;
        float decay = 0, truePeakDecay = 0, activityCoefficient = 0;
    } pieceCache;

    struct
    {
        bool valid = false;
        Smoothed smoothed;
        int mode1 = 0, mode2 = 0;
        bool dual = false, mode4 = false;
        CoreControls controls;
        unsigned generation = 0; // counts the controls made
    } controlsCache;

    // The controls (controlsCache's generation) whose curves the clip states' antiderivatives
    // were taken with: when the core's curves change, each memory's antiderivative is taken
    // again at its input with the new curve before the next step.
    unsigned anchoredControls = 0;

    // What the smoothed controls last came to rest at (a smoothing step changed none of
    // them) and controlsCache made the core's controls for: while a block has the same
    // targets, smoothing coefficient, knee, character and mix parameters and curve modes, no
    // step can move them, and the core starts in its settled form without smoothing.
    struct
    {
        bool valid = false;
        unsigned targetsGeneration = 0;
        float aOS = 0, knee1 = 0, knee2 = 0, character = 0, mix = 0;
        int mode1 = 0, mode2 = 0;
        bool dual = false, mode4 = false;
    } restingControls;
    // areControlsResting's finding for the block settings in force, kept from the piece that
    // made it: only configure (new settings) and the moving core change what it compares.
    bool restingFound = false;

    bool areControlsResting (const BlockSettings& s, int mode1, int mode2, bool dual, bool mode4) const noexcept
    {
        const auto& r = restingControls;
        return r.valid && r.targetsGeneration == targetsCache.generation && r.aOS == s.aOS && r.knee1 == s.p.knee1
            && r.knee2 == s.p.knee && r.character == s.p.character && r.mix == s.p.mix && r.mode1 == mode1 && r.mode2 == mode2
            && r.dual == dual && r.mode4 == mode4;
    }

    // The wet, compensated and final rings of both channels, interleaved so the filters run
    // over the pair at once; 64 entries stored twice over (at i and i + 64), so a filter's
    // window is always contiguous.
    alignas (16) double wetRing[128][2] {};
    alignas (16) double compensatedRing[128][2] {};
    alignas (16) double finalRing[128][2] {};
    float stage1MagnitudeRing[64] {};
    int dryIndex = 0, wetIndex = 0, finalIndex = 0;
    double tiltCoefficient = 0.0;

    // The K-weighting filters' coefficients (the same for both channels), and as the four
    // lanes the meter runs them in (high-pass left and right, shelf left and right): b0, b1,
    // b2, a1, a2 a row each, made at prepare; the lanes' states z1, z2 a row each.
    Biquad kShelf, kHighPass;
    double kWeightingTaps[5][4] {};
    double kWeightingStates[2][4] {};

    TruePeakMeter outputTruePeak;

    float inputDisplayRing[8192] {}, stage1DisplayRing[8192] {};
    int inputDisplayIndex = 0;
    int displaySampleCounter = 0, pointCounter = 0;
    float inputHold = 0, stage1Hold = 0, outputHold = 0;

    Readings readings;
    // Host samples since the last telemetry record; one is written every telemetryInterval.
    static constexpr int telemetryInterval = 256;
    int telemetryCounter = 0;
    std::array<float, telemetrySize> telemetry {};

    ClipDisplayBuffer* displays[numDisplaySlots] {};
};

} // namespace project::orvo_clip
