#pragma once

namespace nodeflow::file_analysers
{

/** The pitch mode of the file analyser: the median (the upper middle for an even count)
    of one estimate per half-overlapping window of the first channel, in Hz at the given
    sample rate. The window is the power of two that holds three periods of 50 Hz at the
    nominal 44.1 kHz scaled to the rate (4096 at 44.1 and 48 kHz, 8192 at 96 kHz).

    0 without samples, for a signal shorter than one window, when nothing is found, and
    for a sample rate at which the window cannot be sized (0 or below, or above 2.2 MHz,
    where the window's divisor truncates to 0). Allocates: for analysis off the audio
    thread. */
double measurePitch (const float* samples, int numSamples, double sampleRate);

} // namespace nodeflow::file_analysers
