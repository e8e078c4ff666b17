#pragma once

#include <array>
#include <atomic>

namespace project::orvo_clip
{

/** The clipper's 23 parameters: their descriptions and the members their callbacks write. */
enum ParameterIndex
{
    Input, Drive, Ceiling, Knee, Character, Mix, Output, Mode, Oversample, LinearPhase, DualStage, Stage1,
    AutoGain, Delta, StereoLink, Bypass, LufsReset, Stage2, Mode1, Knee1, Bypass1, Bypass2, CeilingGuard,
    numParameters
};

struct ParameterInfo
{
    const char* name;
    float minimum, maximum, defaultValue, step;
};

/** Names, ranges, defaults and steps in index order (every skew is 1, none is inverted). */
extern const std::array<ParameterInfo, numParameters> parameterInfos;

/** Rounds to the nearest integer, halves to the even neighbour; values beyond int's range
    saturate and NaN gives 0. */
int roundHalfToEven (double value) noexcept;

/** The values a block works with, read once from ClipperParameters at the start of a block. */
struct ParameterSnapshot
{
    float inputDb = 0, driveDb = 0, ceilingDb = 0, knee = 0, character = 0, mix = 1, outputDb = 0;
    int mode = 4, oversample = 2;
    bool linearPhase = true, dualStage = true;
    float stage1Db = 0;
    bool autoGain = true, delta = false, stereoLink = true, bypass = false;
    float stage2Db = 0;
    int mode1 = 0;
    float knee1 = 0;
    bool bypass1 = false, bypass2 = false;
    int ceilingGuard = 2;
};

/** The parameter members.

    Thread contract: set() is called from any thread (the host's parameter callbacks) while
    the audio thread may be processing; every member is a lock-free atomic written whole, so
    a reader sees either the old or the new value. The audio thread reads a snapshot once per
    block (a new one only when getChangeCount() moved) and consumes the loudness-reset request
    with takeLoudnessResetRequest().
*/
class ClipperParameters
{
public:
    ClipperParameters() noexcept;

    /** Stores a new value for the parameter at index, converted as the parameter table says;
        an index outside 0..22 is ignored. The value is first held to the parameter's range
        (a restored host state may hold anything); a NaN or infinite value sets the default.
        Computes nothing else. */
    void set (int index, double value) noexcept;

    ParameterSnapshot snapshot() const noexcept;

    /** How many times set() has run (wrapping). set() counts after it stores its value, so a
        reader that took this count before a snapshot and reads the same count later knows the
        snapshot still holds every value. */
    unsigned getChangeCount() const noexcept { return changeCount.load (std::memory_order_acquire); }

    /** True once after "LufsReset" was set above 0.5. */
    bool takeLoudnessResetRequest() noexcept
    {
        // A plain read first: the exchange, a locked instruction, only when there is a request.
        return lufsResetPending.load (std::memory_order_relaxed) && lufsResetPending.exchange (false, std::memory_order_acq_rel);
    }

private:
    std::array<std::atomic<float>, numParameters> values;
    std::atomic<bool> lufsResetPending { false };
    std::atomic<unsigned> changeCount { 0 };
};

} // namespace project::orvo_clip
