#pragma once

#include "dsp_library/dynamics/SimpleComp.h"
#include "dsp_library/dynamics/SimpleGate.h"
#include "dsp_library/dynamics/SimpleLimit.h"
#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/data/DisplayBufferBase.h"
#include "nodeflow/nodes/NodeParameters.h"

#include <algorithm>
#include <atomic>
#include <type_traits>

namespace nodeflow::dynamics
{

namespace pimpl
{
template <typename T> struct detector_traits;

template <> struct detector_traits<chunkware_simple::SimpleGate>
{
    static const char* getId() { return "gate"; }
    static const char* getDescription() { return "A gate effect with the ducking amount as modulation signal"; }
};

template <> struct detector_traits<chunkware_simple::SimpleComp>
{
    static const char* getId() { return "comp"; }
    static const char* getDescription() { return "A compressor with the ducking amount as modulation signal"; }
};

template <> struct detector_traits<chunkware_simple::SimpleLimit>
{
    static const char* getId() { return "limiter"; }
    static const char* getDescription() { return "A limiter with the ducking amount as modulation signal"; }
};
} // namespace pimpl

/** The "gate", "comp" and "limiter" nodes: one of the dynamics kit's detectors (Detector:
    chunkware_simple::SimpleGate, SimpleComp or SimpleLimit) processing the audio in place,
    with its ducking amount (1 - gain, 0 without reduction) as modulation output and
    display.

    Parameters: "Threshhold" (dB, so spelled in stored networks), "Attack" and "Release"
    (ms), "Ratio" (r : 1, the compressor's), "Sidechain":
    - "Disabled": the detector hears the processed channels;
    - "Original": it hears them, but the audio passes unchanged (a modulation source);
    - "Sidechain": the second half of the channels is the key; the first half is
      processed, the key channels pass unchanged.
    Blocks of 1, 2 or 4 channels are processed frame by frame; without the sidechain only
    channels 0 and 1 are processed. Other counts pass unchanged.

    Thread contract: the settings arrive as atomics from the thread that sets them and are
    applied by the audio thread at its next block or frame; processing, the display writes
    and the modulation query run on the audio thread and never lock or allocate.
*/
template <typename Detector>
struct dynamics_wrapper : public data::display_buffer_base<1>
{
    enum Parameters { Threshhold = 0, Attack, Release, Ratio, Sidechain };
    enum class SidechainMode { Disabled = 0, Original, Sidechain };

    static juce::Identifier getStaticId() { return pimpl::detector_traits<Detector>::getId(); }
    static const char* getDescription() { return pimpl::detector_traits<Detector>::getDescription(); }
    static constexpr bool isPolyphonic() { return false; }
    static constexpr bool isNormalisedModulation() { return true; }

    void prepare (PlaybackSpecs specs) override
    {
        display_buffer_base::prepare (specs);

        if (rb != nullptr && specs.numChannels > 0)
            rb->setRingBufferSize (specs.numChannels, rb->getLength());

        if (specs.sampleRate > 0.0)
            sampleRate = specs.sampleRate;

        settingsChanged.store (true);
        applySettings();
    }

    void reset()
    {
        applySettings();
        detector.reset();
        gain = 1.0;
    }

    void process (ProcessBlockData& d) noexcept
    {
        applySettings();

        if (d.numChannels != 1 && d.numChannels != 2 && d.numChannels != 4)
            return;

        // The modulation value is updated once per block, not per frame.
        const bool wasEnabled = modUpdateEnabled;
        modUpdateEnabled = false;

        for (int i = 0; i < d.numSamples; ++i)
            processSamples (d.data, d.numChannels, i);

        modUpdateEnabled = wasEnabled;

        if (modUpdateEnabled)
        {
            updateModValue();
            updateBuffer (modValue, d.numSamples);
        }
    }

    template <typename FrameType>
    void processFrame (FrameType& f) noexcept
    {
        applySettings();
        float* channels[2] = { &f[0], &f[f.size() - 1] };
        processSamples (channels, (int) f.size(), 0);

        if (modUpdateEnabled)
        {
            updateModValue();
            updateBuffer (modValue, 1);
        }
    }

    int handleModulation (double& value) noexcept { return takeModulationValue (modChanged, modValue, value); }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&dynamics_wrapper::setThreshold> (list, *this, Threshhold, "Threshhold", -100.0, 0.0, 0.1, 0.0, -12.0);
        addNodeParameter<&dynamics_wrapper::setAttack> (list, *this, Attack, "Attack", 0.0, 250.0, 0.1, 50.0, 50.0);
        addNodeParameter<&dynamics_wrapper::setRelease> (list, *this, Release, "Release", 0.0, 250.0, 0.1, 50.0, 50.0);
        addNodeParameter<&dynamics_wrapper::setRatio> (list, *this, Ratio, "Ratio", 1.0, 32.0, 0.1, 1.0, 8.0);
        addNodeParameter<&dynamics_wrapper::setSidechain> (list, *this, Sidechain, "Sidechain", 0.0, 2.0, 1.0, 0.0, std::nan (""),
                                                           { "Disabled", "Original", "Sidechain" });
    }

    // Non-finite values are ignored.
    void setThreshold (double dB) { store (threshold, dB); }
    void setAttack (double ms) { store (attack, ms); }
    void setRelease (double ms) { store (release, ms); }
    void setRatio (double r) { store (ratio, juce::jmax (1.0, r)); }

    void setSidechain (double v)
    {
        if (std::isfinite (v))
            sidechain.store (juce::jlimit (0, 2, (int) v));
    }

    double getGain() const noexcept { return gain; }
    Detector& getDetector() noexcept { return detector; }

    Detector detector;
    double gain = 1.0;
    bool modUpdateEnabled = true;
    int modChanged = 0;
    float modValue = 0.0f;

private:
    void store (std::atomic<double>& target, double value)
    {
        if (! std::isfinite (value))
            return;

        target.store (value);
        settingsChanged.store (true);
    }

    /** Hands changed settings to the detector (audio thread, or prepare). */
    void applySettings() noexcept
    {
        if (! settingsChanged.exchange (false))
            return;

        detector.setSampleRate (sampleRate);
        detector.setThresh (threshold.load());
        detector.setAttack (attack.load());
        detector.setRelease (release.load());

        if constexpr (std::is_same_v<Detector, chunkware_simple::SimpleComp>)
            detector.setRatio (1.0 / ratio.load());
    }

    void updateModValue() noexcept
    {
        const auto v = (float) juce::jlimit (0.0, 1.0, 1.0 - gain);

        if (v != modValue)
        {
            modValue = v;
            modChanged = 1;
        }
    }

    /** Frame i: channels 0 and 1 (a mono channel twice), keyed by themselves or, in
        sidechain mode, by the second half of the channels. */
    void processSamples (float* const* c, int numChannels, int i) noexcept
    {
        using chunkware_simple::finiteSample;

        const auto mode = (SidechainMode) sidechain.load();
        const bool keyed = mode == SidechainMode::Sidechain && numChannels >= 2;
        const int numSignal = keyed ? numChannels / 2 : juce::jmin (numChannels, 2);

        double l = c[0][i], r = c[numSignal - 1][i];
        double key = 0.0;

        if (keyed)
        {
            for (int k = numSignal; k < numChannels; ++k)
                key = std::max (key, std::abs (finiteSample (c[k][i])));
        }
        else
        {
            key = std::max (std::abs (finiteSample (l)), std::abs (finiteSample (r)));
        }

        gain = detector.process (l, r, key);

        if (mode == SidechainMode::Original)
            return;

        c[0][i] = (float) l;

        if (numSignal > 1)
            c[1][i] = (float) r;
    }

    double sampleRate = 44100.0;
    std::atomic<double> threshold { 0.0 }, attack { 50.0 }, release { 50.0 }, ratio { 1.0 };
    std::atomic<int> sidechain { 0 };
    std::atomic<bool> settingsChanged { true };
};

using gate = dynamics_wrapper<chunkware_simple::SimpleGate>;
using comp = dynamics_wrapper<chunkware_simple::SimpleComp>;
using limiter = dynamics_wrapper<chunkware_simple::SimpleLimit>;

} // namespace nodeflow::dynamics
