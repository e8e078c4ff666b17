#pragma once

#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/core/ProcessorRate.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/nodes/fx/BitcrushQuantise.h"
#include "nodeflow/wrap/IllegalPoly.h"
#include "tools/audio/DelayLine.h"
#include "tools/helpers/FloatSanitizers.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The "fx" family: reverb, sample and hold, bit crusher, Haas delay and phase delay.

    Common rules: NV is the voice count (1 or 256); parameter changes reach every voice
    outside a voice's rendering and the rendering voice inside it (PerVoiceData); processing
    uses the current voice (voice 0 when none renders). Parameter values that are NaN,
    infinite or beyond ±1e9 are ignored. NaN and infinite samples enter every state (reverb
    buffers, held values, delay lines, all-pass states) as silence.

    Threads: processing on the audio thread; parameter callbacks on any thread, writing
    plain per-voice values without a lock (the Haas lines guard their delays with their own
    spin locks). Nothing allocates after construction.
*/
namespace nodeflow::fx
{

/** JUCE's reverb, wet only; mono blocks run it in mono, two or more channels in stereo
    over the first two. A rate outside ProcessorRate's range gives the rate error and
    silence; the reverb itself is never set to a rate below ProcessorRate::minReverbRate, where its
    shortest buffers would hold no sample. */
class reverb
{
public:
    static const char* getDescription() { return "The default JUCE reverb implementation"; }

    reverb()
    {
        auto p = r.getParameters();
        p.dryLevel = 0.0f;
        r.setParameters (p);
    }

    void prepare (PlaybackSpecs specs)
    {
        silent = ! ProcessorRate::isUsable (specs.sampleRate);
        r.setSampleRate (ProcessorRate::limitForReverb (specs.sampleRate));

        if (silent)
            throw ProcessorRate::makeError (specs.sampleRate);
    }

    void reset() { r.reset(); }

    void process (ProcessBlockData& d) noexcept
    {
        if (d.numChannels < 1)
            return;

        if (silent)
        {
            for (int c = 0; c < d.numChannels; ++c)
                juce::FloatVectorOperations::clear (d.data[c], d.numSamples);

            return;
        }

        for (int c = 0; c < juce::jmin (2, d.numChannels); ++c)
            quor::FloatSanitizers::sanitizeArray (d.data[c], d.numSamples);

        if (d.numChannels == 1)
            r.processMono (d.data[0], d.numSamples);
        else
            r.processStereo (d.data[0], d.data[1], d.numSamples);
    }

    void processFrame (MonoFrame& f) noexcept
    {
        quor::FloatSanitizers::sanitizeArray (f.data(), 1);

        if (silent)
            f.fill (0.0f);
        else
            r.processMono (f.data(), 1);
    }

    void processFrame (StereoFrame& f) noexcept
    {
        quor::FloatSanitizers::sanitizeArray (f.data(), 2);

        if (silent)
            f.fill (0.0f);
        else
            r.processStereo (&f[0], &f[1], 1);
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&reverb::setDamping> (list, *this, "Damping", 0.0, 1.0, 0.5);
        addNodeParameter<&reverb::setWidth> (list, *this, "Width", 0.0, 1.0, 0.5);
        addNodeParameter<&reverb::setSize> (list, *this, "Size", 0.0, 1.0, 0.5);
    }

    void setDamping (double v) { set (&juce::Reverb::Parameters::damping, v); }
    void setWidth (double v)   { set (&juce::Reverb::Parameters::width, v); }
    void setSize (double v)    { set (&juce::Reverb::Parameters::roomSize, v); }

    juce::Reverb& getReverb() noexcept { return r; }

private:
    void set (float juce::Reverb::Parameters::*field, double v)
    {
        if (! isUsableParameterValue (v))
            return;

        auto p = r.getParameters();
        p.*field = (float) juce::jlimit (0.0, 1.0, v);
        r.setParameters (p);
    }

    juce::Reverb r;
    bool silent = false; // prepared at a rate outside ProcessorRate's range
};

//==============================================================================
/** Holds every captured frame for "Counter" more samples (a held value lasts Counter + 1
    samples); the first 16 channels. */
template <int NV>
class sampleandhold : public polyphonic_base
{
public:
    static constexpr bool isPolyphonic() { return NV > 1; }
    static const char* getDescription() { return "A sample and hold effect node"; }
    static constexpr int maxChannels = 16;

    sampleandhold() : polyphonic_base (juce::Identifier ("sampleandhold")) {}

    struct Hold
    {
        int factor = 1;
        int counter = 0;
        float held[maxChannels] = {};
    };

    void prepare (PlaybackSpecs specs) { holds.prepare (specs); }

    void reset() noexcept
    {
        holds.forEachCurrent ([] (Hold& h) {
            std::fill (std::begin (h.held), std::end (h.held), 0.0f);
            h.counter = 0;
        });
    }

    void process (ProcessBlockData& d) noexcept
    {
        auto& h = holds.get();
        const int numChannels = juce::jlimit (0, maxChannels, d.numChannels);

        if (d.numSamples < h.counter)
        {
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::fill (d.data[c], h.held[c], d.numSamples);

            h.counter -= d.numSamples;
            return;
        }

        for (int i = 0; i < d.numSamples; ++i)
        {
            if (h.counter == 0)
            {
                for (int c = 0; c < numChannels; ++c)
                    h.held[c] = finite (d.data[c][i]);

                h.counter = h.factor;
            }
            else
            {
                for (int c = 0; c < numChannels; ++c)
                    d.data[c][i] = h.held[c];

                --h.counter;
            }
        }
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        auto& h = holds.get();

        if (h.counter == 0)
        {
            for (size_t c = 0; c < C; ++c)
                h.held[c] = finite (frame[c]);

            h.counter = h.factor;
        }
        else
        {
            for (size_t c = 0; c < C; ++c)
                frame[c] = h.held[c];

            --h.counter;
        }
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&sampleandhold::setCounter> (list, *this, "Counter", 1.0, 64.0, 1.0, 1.0);
    }

    /** The nearest whole number, 1 .. 44100. */
    void setCounter (double value)
    {
        if (! isUsableParameterValue (value))
            return;

        const auto f = juce::jlimit (1, 44100, juce::roundToInt (value));
        holds.forEachCurrent ([f] (Hold& h) { h.factor = f; });
    }

private:
    static float finite (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    PerVoiceData<Hold, NV> holds;
};

//==============================================================================
/** Quantises every channel onto a grid of 2^BitDepth steps per unit ("Mode": "DC" or
    "Bipolar", see bitcrushQuantise). */
template <int NV>
class bitcrush : public polyphonic_base
{
public:
    static constexpr bool isPolyphonic() { return NV > 1; }
    static const char* getDescription() { return "A bitcrusher effect node"; }

    bitcrush() : polyphonic_base (juce::Identifier ("bitcrush")) {}

    void prepare (PlaybackSpecs specs) { bitDepth.prepare (specs); }

    void process (ProcessBlockData& d) noexcept
    {
        const auto depth = bitDepth.get();

        for (int c = 0; c < d.numChannels; ++c)
            bitcrushQuantise (d.data[c], d.numSamples, depth, bipolar);
    }

    void processFrame (MonoFrame& f) noexcept { bitcrushQuantise (f[0], bitDepth.get(), bipolar); }
    void processFrame (StereoFrame& f) noexcept { bitcrushQuantise (f[0], f[1], bitDepth.get(), bipolar); }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&bitcrush::setBitDepth> (list, *this, "BitDepth", 4.0, 16.0, 16.0, 0.1);
        addNodeParameter<&bitcrush::setMode> (list, *this, "Mode", 0.0, 1.0, 0.0, 1.0).setValueNames ({ "DC", "Bipolar" });
    }

    /** Limited to 1 .. 16 bits. */
    void setBitDepth (double value)
    {
        if (! isUsableParameterValue (value))
            return;

        const auto depth = (float) juce::jlimit (1.0, 16.0, value);
        bitDepth.forEachCurrent ([depth] (float& d) { d = depth; });
    }

    void setMode (double value)
    {
        if (! std::isnan (value))
            bipolar = value > 0.5;
    }

private:
    PerVoiceData<float, NV> bitDepth { 16.0f };
    bool bipolar = false;
};

//==============================================================================
/** Delays one channel of a stereo pair by up to 20 ms ("Position" -1 .. 1: right of the
    centre delays channel 0, left of it channel 1); changes jump (no cross-fade). Only the
    channels a block has are touched. */
template <int NV>
class haas : public polyphonic_base
{
public:
    static constexpr bool isPolyphonic() { return NV > 1; }
    static const char* getDescription() { return "A Haas effect (simulate stereo position using delay)"; }

    using Line = quor::DelayLine<2048>;

    haas() : polyphonic_base (juce::Identifier ("haas")) {}

    struct Lines
    {
        Line line[2];
    };

    void prepare (PlaybackSpecs specs)
    {
        lines.prepare (specs);

        lines.forEachCurrent ([&] (Lines& l) {
            for (auto& line : l.line)
            {
                if (specs.sampleRate > 0.0 && std::isfinite (specs.sampleRate))
                    line.prepareToPlay (specs.sampleRate);

                line.setFadeTimeSamples (0);
            }
        });

        setPosition (position);
    }

    void reset()
    {
        lines.forEachCurrent ([] (Lines& l) {
            for (auto& line : l.line)
                line.clear();
        });
    }

    void process (ProcessBlockData& d) noexcept
    {
        auto& l = lines.get();

        for (int c = 0; c < juce::jmin (2, d.numChannels); ++c)
            l.line[c].processBlock (d.data[c], d.numSamples);
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        auto& l = lines.get();

        for (size_t c = 0; c < C; ++c)
            frame[c] = l.line[c].getDelayedValue (frame[c]);
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&haas::setPosition> (list, *this, "Position", -1.0, 1.0, 0.0, 0.1);
    }

    void setPosition (double p)
    {
        if (! isUsableParameterValue (p))
            return;

        position = p;
        const auto delay0 = p > 0.0 ? p * 0.02 : 0.0;
        const auto delay1 = p < 0.0 ? -p * 0.02 : 0.0;

        lines.forEachCurrent ([&] (Lines& l) {
            l.line[0].setDelayTimeSeconds (delay0);
            l.line[1].setDelayTimeSeconds (delay1);
        });
    }

    const Lines& getLines() noexcept { return lines.get(); }

private:
    double position = 0.0;
    PerVoiceData<Lines, NV> lines;
};

//==============================================================================
/** A first-order all-pass per channel of a stereo pair at "Frequency" (y = s - a x,
    s = a y + x with a = (1 - r) / (1 + r), r = f / (fs / 2)); a preparation at another
    rate recomputes a from the stored frequency. Channels past the second pass unchanged. */
template <int NV>
class phase_delay : public polyphonic_base
{
public:
    static constexpr bool isPolyphonic() { return NV > 1; }
    static const char* getDescription() { return "A phase delay for comb filtering"; }

    phase_delay() : polyphonic_base (juce::Identifier ("phase_delay")) {}

    struct AllPass
    {
        double frequency = -1.0; // not set yet: a stays 0 (a one-sample delay)
        float a[2] = {};
        float state[2] = {};
    };

    void prepare (PlaybackSpecs specs)
    {
        allpasses.prepare (specs);

        if (specs.sampleRate > 0.0 && std::isfinite (specs.sampleRate))
            halfRate = specs.sampleRate * 0.5;

        allpasses.forEachCurrent ([this] (AllPass& ap) { updateCoefficient (ap); });
    }

    void reset() noexcept
    {
        allpasses.forEachCurrent ([] (AllPass& ap) { ap.state[0] = ap.state[1] = 0.0f; });
    }

    void process (ProcessBlockData& d) noexcept
    {
        auto& ap = allpasses.get();

        for (int c = 0; c < juce::jmin (2, d.numChannels); ++c)
        {
            const auto a = ap.a[c];
            auto s = ap.state[c];
            auto* x = d.data[c];

            for (int i = 0; i < d.numSamples; ++i)
            {
                const auto in = std::isfinite (x[i]) ? x[i] : 0.0f;
                const auto y = s - a * in;
                s = y * a + in;
                x[i] = y;
            }

            ap.state[c] = s;
        }
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        auto& ap = allpasses.get();

        for (size_t c = 0; c < C; ++c)
        {
            const auto in = std::isfinite (frame[c]) ? frame[c] : 0.0f;
            const auto y = ap.state[c] - ap.a[c] * in;
            ap.state[c] = y * ap.a[c] + in;
            frame[c] = y;
        }
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&phase_delay::setFrequency> (list, *this, "Frequency", 20.0, 20000.0, 400.0, 0.1).setSkewForCentre (1000.0);
    }

    void setFrequency (double hz)
    {
        if (! isUsableParameterValue (hz))
            return;

        allpasses.forEachCurrent ([&] (AllPass& ap) {
            ap.frequency = hz;
            updateCoefficient (ap);
        });
    }

    const AllPass& getAllPass() noexcept { return allpasses.get(); }

private:
    void updateCoefficient (AllPass& ap) const noexcept
    {
        if (ap.frequency < 0.0)
            return;

        const auto r = ap.frequency / halfRate;
        ap.a[0] = ap.a[1] = (float) ((1.0 - r) / (1.0 + r));
    }

    double halfRate = 44100.0;
    PerVoiceData<AllPass, NV> allpasses;
};

} // namespace nodeflow::fx
