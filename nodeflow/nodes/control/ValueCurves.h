#pragma once

#include <juce_core/juce_core.h>

/** The value curves of the converter and crossfader control nodes: pure functions of the
    mode index and the input, shared by the nodes and their editors. Any thread. */

namespace nodeflow::conversion_logic
{

/** The 14 conversions in mode-index order ("Ms2Freq" ... "db2Gain"). */
const juce::StringArray& getModeNames();

/** The conversion of mode `mode` (an index into getModeNames; any other index passes x on
    unchanged). sampleRate is the rate of the last preparation, 0 before it. Divisions are
    guarded: 0 ms and 0 Hz give 0, frequencies of 0.001 Hz or less give 0 samples, times below
    1 ms count as 1 ms for "Ms2BPM", gains at or below 0 give -100 dB, pitch ratios at or below 0 (or NaN)
    give 0 semitones and cents. */
double convert (int mode, double x, double sampleRate) noexcept;

} // namespace nodeflow::conversion_logic

namespace nodeflow::faders
{

/** The nine fade curves in mode-index order ("Switch" ... "Threshold"). */
const juce::StringArray& getModeNames();

/** The linear fade gain of output i of n for the fader value x (0..1): 1 - x for a single
    output, else 1 - |x (n - 1) - i| limited to 0..1, so output i peaks at x = i / (n - 1). */
double getLinearGain (int i, int n, double x) noexcept;

/** The value of output i of n in mode `mode` (an index into getModeNames; any other index
    gives 0). "Overlap" has its own curve for two and three outputs; for any other count it
    gives the "Linear" curve. */
double getFadeValue (int mode, int i, int n, double x) noexcept;

} // namespace nodeflow::faders
