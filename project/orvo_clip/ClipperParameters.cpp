/*
 * Holds the plug-in's parameter values, converting each host value once on writing so that reading
 * is only a row of plain loads. set() limits a value by its table row, converts it by storage
 * kind, stores it and then raises changeCount. snapshot() gathers the stored values into one
 * struct without further scaling. The loudness reset bypasses this path: it is a pending flag, not
 * a value.
 */
#include "project/orvo_clip/ClipperParameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace project::orvo_clip
{

// Rows are looked up by parameter index, so their order must match the index constants. Ranges and
// defaults are in the units set() takes, before scaling: Mix defaults to 100 here and is stored as
// 1.0.
const std::array<ParameterInfo, numParameters> parameterInfos { {
    { "Input", -12.0f, 12.0f, 0.0f, 0.1f },
    { "Drive", 0.0f, 12.0f, 0.0f, 0.1f },
    { "Ceiling", -12.0f, 0.0f, 0.0f, 0.1f },
    { "Knee", 0.0f, 100.0f, 0.0f, 1.0f },
    { "Character", 0.0f, 100.0f, 0.0f, 1.0f },
    { "Mix", 0.0f, 100.0f, 100.0f, 1.0f },
    { "Output", -12.0f, 12.0f, 0.0f, 0.1f },
    { "Mode", 0.0f, 4.0f, 4.0f, 1.0f },
    { "Oversample", 0.0f, 4.0f, 2.0f, 1.0f },
    { "LinearPhase", 0.0f, 1.0f, 1.0f, 1.0f },
    { "DualStage", 0.0f, 1.0f, 1.0f, 1.0f },
    { "Stage1", -12.0f, 0.0f, 0.0f, 0.1f },
    { "AutoGain", 0.0f, 1.0f, 1.0f, 1.0f },
    { "Delta", 0.0f, 1.0f, 0.0f, 1.0f },
    { "StereoLink", 0.0f, 1.0f, 1.0f, 1.0f },
    { "Bypass", 0.0f, 1.0f, 0.0f, 1.0f },
    { "LufsReset", 0.0f, 1.0f, 0.0f, 1.0f },
    { "Stage2", 0.0f, 6.0f, 0.0f, 0.1f },
    { "Mode1", 0.0f, 4.0f, 0.0f, 1.0f },
    { "Knee1", 0.0f, 100.0f, 0.0f, 1.0f },
    { "Bypass1", 0.0f, 1.0f, 0.0f, 1.0f },
    { "Bypass2", 0.0f, 1.0f, 0.0f, 1.0f },
    { "CeilingGuard", 0.0f, 2.0f, 2.0f, 1.0f },
} };

// Ties go to the even neighbour: 1.5 and 2.5 both give 2. NaN gives 0, since the negated
// comparison lets it into the first branch.
int roundHalfToEven (double value) noexcept
{
    // Outside int's range (or NaN) the conversion below is undefined: saturate first.
    if (! (value > (double) std::numeric_limits<int>::min()))
        return std::isnan (value) ? 0 : std::numeric_limits<int>::min();

    if (! (value < (double) std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();

    auto r = std::floor (value + 0.5);

    // An exact tie was rounded up by the floor; if that landed on an odd number, step back: 2.5
    // gives 3, then 2, while 3.5 stays at 4.
    if (r - value == 0.5 && std::fmod (r, 2.0) != 0.0)
        r -= 1.0;

    return (int) r;
}

namespace clipper_parameters_detail
{
enum class Storage { decibels, percent, integer, flag, clampedGuard, trigger };

// An index not listed here counts as decibels, so its value is stored unscaled.
Storage storageOf (int index) noexcept
{
    switch (index)
    {
        case Knee: case Character: case Mix: case Knee1: return Storage::percent;
        case Mode: case Oversample: case Mode1: return Storage::integer;
        case CeilingGuard: return Storage::clampedGuard;
        case LufsReset: return Storage::trigger;
        case LinearPhase: case DualStage: case AutoGain: case Delta: case StereoLink: case Bypass: case Bypass1: case Bypass2:
            return Storage::flag;
        default: return Storage::decibels;
    }
}
} // namespace clipper_parameters_detail

ClipperParameters::ClipperParameters() noexcept
{
    // Defaults go through set() so that they are stored in converted form. The LufsReset slot
    // stays 0, as set() never writes to it.
    for (int i = 0; i < numParameters; ++i)
    {
        values[(size_t) i].store (0.0f);

        if (i != LufsReset)
            set (i, parameterInfos[(size_t) i].defaultValue);
    }
}

void ClipperParameters::set (int index, double value) noexcept
{
    using clipper_parameters_detail::Storage;

    if (index < 0 || index >= numParameters)
        return;

    // Values come from host states and automation unchecked: a non-finite one means the
    // default, any other is held to the range before it is scaled or rounded.
    const auto& info = parameterInfos[(size_t) index];
    // The finite test must come first, because std::clamp would pass NaN through. An infinity
    // gives the default, not the nearer limit.
    value = std::isfinite (value) ? std::clamp (value, (double) info.minimum, (double) info.maximum)
                                  : (double) info.defaultValue;

    auto& slot = values[(size_t) index];

    switch (clipper_parameters_detail::storageOf (index))
    {
        case Storage::decibels:     slot.store ((float) value, std::memory_order_relaxed); break;
        case Storage::percent:      slot.store ((float) value * 0.01f, std::memory_order_relaxed); break;
        case Storage::integer:      slot.store ((float) roundHalfToEven (value), std::memory_order_relaxed); break;
        // Exactly 0.5 counts as off.
        case Storage::flag:         slot.store (value > 0.5 ? 1.0f : 0.0f, std::memory_order_relaxed); break;
        case Storage::clampedGuard: slot.store ((float) std::clamp (roundHalfToEven (value), 0, 2), std::memory_order_relaxed); break;
        // A later 0 does not withdraw a pending reset, so a quick 1 then 0 is not lost.
        case Storage::trigger:
            if (value > 0.5)
                lufsResetPending.store (true, std::memory_order_release);
            break;
    }

    // Raised after the store, with release order, so a reader that acquires the new count also
    // sees the new value. It rises even when the value is unchanged.
    changeCount.fetch_add (1, std::memory_order_release);
}

// The loads are separate, so a concurrent set() can leave old and new values mixed. Reading the
// change count before the snapshot makes such a write show up as a newer count next time.
ParameterSnapshot ClipperParameters::snapshot() const noexcept
{
    const auto v = [this] (int i) { return values[(size_t) i].load (std::memory_order_relaxed); };
    const auto flag = [&v] (int i) { return v (i) > 0.5f; };
    // Truncation is exact, as set() stored whole numbers.
    const auto integer = [&v] (int i) { return (int) v (i); };

    ParameterSnapshot s;
    s.inputDb = v (Input);
    s.driveDb = v (Drive);
    s.ceilingDb = v (Ceiling);
    s.knee = v (Knee);
    s.character = v (Character);
    s.mix = v (Mix);
    s.outputDb = v (Output);
    s.mode = integer (Mode);
    s.oversample = integer (Oversample);
    s.linearPhase = flag (LinearPhase);
    s.dualStage = flag (DualStage);
    s.stage1Db = v (Stage1);
    s.autoGain = flag (AutoGain);
    s.delta = flag (Delta);
    s.stereoLink = flag (StereoLink);
    s.bypass = flag (Bypass);
    s.stage2Db = v (Stage2);
    s.mode1 = integer (Mode1);
    s.knee1 = v (Knee1);
    s.bypass1 = flag (Bypass1);
    s.bypass2 = flag (Bypass2);
    s.ceilingGuard = integer (CeilingGuard);
    return s;
}

} // namespace project::orvo_clip
