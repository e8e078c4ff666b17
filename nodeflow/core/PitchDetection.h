#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quor
{

/** Estimates the fundamental frequency of recorded audio with a wavelet pitch tracker: the
    signal is halved level by level (averaging neighbouring samples) and the distances
    between local extremes are collected per level; when two neighbouring levels agree on
    the dominant distance, that distance is the period. A small tracker smooths successive
    estimates and rejects octave jumps. The estimator works at the nominal rate of
    44100 Hz; the functions that take a sample rate scale the result to it.

    For analysis when audio is loaded: every estimate allocates its working arrays, so
    none of this runs on the audio thread. Any thread; no shared state.
*/
namespace pitch_detection
{

/** The tracker's state across windows: the last accepted pitch (-1 none) and the
    confidence in it (-1 at the start). */
struct TrackerState
{
    double previousPitch = -1.0;
    int confidence = -1;
};

/** One estimate over count samples from start (the floor power of two of count is
    used), in Hz at 44100 Hz; 0 when no period is found. */
double computeWaveletPitch (const float* samples, int start, int count);

/** The tracker step: smooths a new estimate (0 = none) and returns the accepted pitch,
    0 when there is none with confidence. */
double trackPitch (TrackerState& state, double pitch);

/** The smallest power of two not below 132300 / minFrequency (three periods at 44100 Hz);
    0 for a frequency of 0 or below. */
int getNumSamplesNeeded (int minFrequency);

/** The median of the tracked estimates over half-overlapping windows sized for 50 Hz,
    scaled to the sample rate; 0 when the signal is shorter than one window, when the rate
    is 0 or below or so high that the window cannot be sized, or when nothing was found. */
double detectPitchOverWindows (const float* samples, int length, double sampleRate);

} // namespace pitch_detection

/** One tracked estimate over a region (the mean of channels 0 and 1 of a two-channel
    buffer, else channel 0), scaled to the sample rate; 0 when none is found or the region
    is empty or outside the buffer. */
double detectPitch (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double sampleRate);

} // namespace quor
