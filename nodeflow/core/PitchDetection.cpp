/*
 * Estimates the pitch of a block of samples from the distances between its peaks and between its
 * troughs. computeWaveletPitch measures one window at ever halved resolution until two successive
 * levels agree on the period, and trackPitch steadies the results from window to window through
 * the caller's TrackerState. detectPitch analyses one window, while detectPitchOverWindows takes
 * the median of overlapping ones. Frequencies inside are relative to 44100 Hz and are scaled to
 * the real rate at the end; 0 means no pitch.
 */
#include "nodeflow/core/PitchDetection.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quor
{
namespace pitch_detection
{

namespace
{
constexpr double nominalRate = 44100.0;
constexpr double maxFrequency = 3000.0;
constexpr int maxLevels = 6;
constexpr double amplitudeThresholdRatio = 0.75;
constexpr int distanceLevels = 2;
constexpr double tolerance = (double) 0.2f; // the single-precision value, used in double precision
constexpr int maxConfidence = 5;

int floorPowerOfTwo (int n)
{
    if (n <= 1)
        return n < 1 ? 0 : 1;

    int p = 1;

    while (p <= n / 2)
        p *= 2;

    return p;
}

int ceilPowerOfTwo (int n)
{
    if (n <= 0)
        return 0;

    // A window of one sample would make the half-window step in detectPitchOverWindows zero, and
    // its loop would not end.
    if (n == 1)
        return 2;

    int p = 1;

    while (p < n)
        p *= 2;

    return p;
}

// The difference is relative to value, so the order of arguments matters: (100, 125) gives 0.2 and
// passes, (125, 100) gives 0.25 and fails.
bool isNearRatio (double reference, double value) { return std::abs (reference - value) / value < tolerance; }

/** The local extremes of one level (steps 4 of the estimate), appended to mins and maxs. */
void findExtremes (const std::vector<float>& s, int length, double dc, double threshold, int delta,
                   std::vector<int>& mins, std::vector<int>& maxs)
{
    // Marks that no slope is known yet, so the first pass only records one.
    double previousDv = -1000.0;
    int lastMin = -1000000, lastMax = -1000000;
    bool findMax = false, findMin = false;

    for (int i = 2; i < length; ++i)
    {
        const double si = s[(size_t) i] - dc, si1 = s[(size_t) i - 1] - dc;

        // Crossing the mean upwards arms the search for one maximum, crossing downwards for one
        // minimum. A turn that fails the tests below leaves the search armed, so ripples add no
        // extra extremes.
        if (si1 <= 0.0 && si > 0.0)
            findMax = true;

        if (si1 >= 0.0 && si < 0.0)
            findMin = true;

        const double dv = si - si1;

        if (previousDv > -1000.0)
        {
            // The slope changes sign one sample after the turn, so i lies one past the extreme.
            // The shift is the same for each entry and cancels out in the distances.
            if (findMin && previousDv < 0.0 && dv >= 0.0 && std::abs (si) >= threshold && i > lastMin + delta)
            {
                mins.push_back (i);
                lastMin = i;
                findMin = false;
            }

            if (findMax && previousDv > 0.0 && dv <= 0.0 && std::abs (si) >= threshold && i > lastMax + delta)
            {
                maxs.push_back (i);
                lastMax = i;
                findMax = false;
            }
        }

        previousDv = dv;
    }
}

/** The histogram of distances between each extreme and its next distanceLevels ones. */
void addDistances (const std::vector<int>& extremes, std::vector<int>& histogram)
{
    // Extremes at 10, 110 and 210 count distance 100 twice and 200 once.
    for (size_t k = 0; k < extremes.size(); ++k)
        for (size_t j = 1; j <= (size_t) distanceLevels && k + j < extremes.size(); ++j)
            ++histogram[(size_t) std::abs (extremes[k] - extremes[k + j])];
}
} // namespace

double computeWaveletPitch (const float* samples, int start, int count)
{
    const int n = floorPowerOfTwo (count);

    if (samples == nullptr || n < 2 || start < 0)
        return 0.0;

    // A copy, because each level overwrites it with its halved version.
    std::vector<float> s (samples + start, samples + start + n);
    std::vector<int> histogram ((size_t) n), mins, maxs;
    mins.reserve ((size_t) n);
    maxs.reserve ((size_t) n);

    double sum = 0.0, minimum = 0.0, maximum = 0.0;

    for (const auto x : s)
    {
        sum += x;
        minimum = std::min (minimum, (double) x);
        maximum = std::max (maximum, (double) x);
    }

    const double dc = sum / n;
    const double threshold = amplitudeThresholdRatio * std::max (maximum - dc, dc - minimum);
    double previousPeriod = -1.0;
    int length = n;

    for (int level = 0;; ++level)
    {
        // The tolerance in samples, also the least spacing of extremes; it shrinks with the
        // resolution: 14, 7, 3, 1, 0, 0 for levels 0 to 5.
        const int delta = (int) (nominalRate / (std::pow (2.0, level) * maxFrequency));

        if (length < 2)
            return 0.0;

        mins.clear();
        maxs.clear();
        findExtremes (s, length, dc, threshold, delta, mins, maxs);

        if (mins.empty() && maxs.empty())
            return 0.0;

        std::fill (histogram.begin(), histogram.begin() + length, 0);
        addDistances (mins, histogram);
        addDistances (maxs, histogram);

        int bestSum = -1, bestIndex = -1;

        for (int i = 0; i < length; ++i)
        {
            int c = 0;

            for (int j = std::max (0, i - delta); j <= std::min (length - 1, i + delta); ++j)
                c += histogram[(size_t) j];

            // On a tie the longer distance wins only when it is exactly double the best one;
            // otherwise the shorter stays.
            if (c == bestSum && i == 2 * bestIndex)
                bestIndex = i;
            else if (c > bestSum)
            {
                bestSum = c;
                bestIndex = i;
            }
        }

        // The best index can sit at the edge of its cluster: with one filled bin at 100 and delta
        // 14, the first sum to include it is at 86. The weighted mean brings the period back to
        // 100.
        double weighted = 0.0, weights = 0.0;

        for (int j = -delta; j <= delta; ++j)
        {
            const int k = bestIndex + j;

            if (k >= 0 && k < length && histogram[(size_t) k] > 0)
            {
                weighted += (double) histogram[(size_t) k] * k;
                weights += histogram[(size_t) k];
            }
        }

        const double period = weights > 0.0 ? weighted / weights : 0.0;

        // Halving the resolution halves a true period, so 100 followed by 50 agrees. The finer,
        // previous level supplies the result: 44100 / (1 * 100) = 441.
        if (previousPeriod > 0.0 && std::abs (2.0 * period - previousPeriod) <= 2.0 * delta)
            return nominalRate / (std::pow (2.0, level - 1) * previousPeriod);

        previousPeriod = period;

        if (level + 1 >= maxLevels)
            return 0.0;

        length /= 2;

        // Works in place because the samples read are never behind the one written.
        for (int j = 0; j < length; ++j)
            s[(size_t) j] = (s[(size_t) (2 * j)] + s[(size_t) (2 * j + 1)]) * 0.5f;
    }
}

double trackPitch (TrackerState& state, double pitch)
{
    if (pitch == 0.0)
        pitch = -1.0;

    double result = -1.0;
    auto& previous = state.previousPitch;
    auto& confidence = state.confidence;

    if (pitch > 0.0)
    {
        if (previous < 0.0)
        {
            previous = result = pitch;
            confidence = 1;
        }
        else if (isNearRatio (previous, pitch))
        {
            previous = result = pitch;
            confidence = std::min (maxConfidence, confidence + 1);
        }
        else if (confidence >= 3 && isNearRatio (previous, 2.0 * pitch))
        {
            // An octave jump is folded back once confidence is 3 or more: holding 200, a reading
            // of 100 returns 200. Confidence stays as it was.
            previous = result = 2.0 * pitch;
        }
        else if (confidence >= 3 && isNearRatio (previous, 0.5 * pitch))
        {
            previous = result = 0.5 * pitch;
        }
        else if (confidence >= 1)
        {
            // An outlier repeats the held pitch at the cost of one confidence; at zero the next
            // reading that fits nothing replaces it.
            result = previous;
            confidence = std::max (0, confidence - 1);
        }
        else
        {
            previous = result = pitch;
            confidence = 1;
        }
    }
    else if (previous >= 0.0)
    {
        if (confidence >= 1)
        {
            // From confidence 5, a pitch survives four unpitched windows; the fifth returns 0.
            result = previous;
            confidence = std::max (0, confidence - 1);
        }
        else
        {
            previous = -1.0;
            confidence = 0;
        }
    }

    return confidence > 0 && result != -1.0 ? result : 0.0;
}

int getNumSamplesNeeded (int minFrequency)
{
    if (minFrequency <= 0)
        return 0;

    // For 50 this is 2646, rounded up to 4096.
    return ceilPowerOfTwo ((int) std::ceil (132300.0 / minFrequency));
}

double detectPitchOverWindows (const float* samples, int length, double sampleRate)
{
    // The lowest frequency of the window sizing, in samples of the nominal rate; it truncates
    // to 0 for rates above 2.2 MHz (and means nothing for rates of 0 or below).
    const double lowest = nominalRate / sampleRate * 50.0;

    // Written as a negated test so that a NaN rate is rejected too.
    if (samples == nullptr || ! (lowest >= 1.0 && lowest <= 132300.0))
        return 0.0;

    const int window = getNumSamplesNeeded ((int) lowest);

    if (window <= 0 || window >= length)
        return 0.0;

    TrackerState tracker;
    std::vector<double> estimates;

    // Windows overlap by half: length 10000 with window 4096 starts at 0, 2048 and 4096.
    for (int start = 0; start + window < length; start += window / 2)
        estimates.push_back (trackPitch (tracker, computeWaveletPitch (samples, start, window)) * sampleRate / nominalRate);

    if (estimates.empty())
        return 0.0;

    // Unpitched windows take part as zeros, so the median is 0 when they are the majority.
    std::sort (estimates.begin(), estimates.end());
    return estimates[estimates.size() / 2];
}

} // namespace pitch_detection

double detectPitch (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double sampleRate)
{
    if (numSamples <= 0 || startSample < 0 || buffer.getNumChannels() == 0
        || startSample + numSamples > buffer.getNumSamples() || ! (sampleRate > 0.0))
        return 0.0;

    std::vector<float> mono (buffer.getReadPointer (0, startSample), buffer.getReadPointer (0, startSample) + numSamples);

    // Just two channels are averaged; with any other count channel 0 alone is analysed.
    if (buffer.getNumChannels() == 2)
    {
        const auto* right = buffer.getReadPointer (1, startSample);

        for (int i = 0; i < numSamples; ++i)
            mono[(size_t) i] = (mono[(size_t) i] + right[i]) * 0.5f;
    }

    pitch_detection::TrackerState tracker;
    // Only the largest power of two within numSamples is used: of 5000 samples, the first 4096.
    const auto pitch = pitch_detection::trackPitch (tracker, pitch_detection::computeWaveletPitch (mono.data(), 0, numSamples));
    return pitch * sampleRate / 44100.0;
}

} // namespace quor
