// Cost of the filter sub-types, the polyphonic filter effect and the equaliser against
// JUCE's own filters doing the same job on the same signal: biquad vs dsp::IIR::Filter,
// svf vs StateVariableTPTFilter, one_pole vs FirstOrderTPTFilter, linkwitzriley vs
// LinkwitzRileyFilter, ladder and moog vs LadderFilter (reported), the filter effect with
// 64 filtered voices vs 64 TPT filters, the equaliser with 8 bands vs 8 IIR filters. Each
// pair runs interleaved in one process; the median of our time / JUCE's time is printed.

#include "bench/BenchReport.h"
#include "bench/BenchRatio.h"
#include "bench/JuceBaselines.h"
#include "core/main_controller/MainController.h"
#include "dsp_library/filters/LadderSubType.h"
#include "dsp_library/filters/LinkwitzRiley.h"
#include "dsp_library/filters/MoogFilterSubType.h"
#include "dsp_library/filters/MultiChannelFilter.h"
#include "dsp_library/filters/SimpleOnePoleSubType.h"
#include "dsp_library/filters/StateVariableFilterSubType.h"
#include "dsp_library/filters/StaticBiquadSubType.h"
#include "modules/effects/CurveEq.h"
#include "modules/effects/PolyFilterEffect.h"
#include "modules/modulators/SimpleEnvelope.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
// One count sizes the effect, its envelope, the voices that are started and JUCE's row of filters,
// so both sides of the voice comparison carry the same load.
constexpr int numVoices = 64;

using namespace quor::bench::standard_blocks; // sampleRate, blockSize, numBlocks, rounds, medianRatio
using quor::bench::BlockFunction;

constexpr quor::bench::RatioRows report { 48 };

// Sets the filter up once, when the function is built, so the timed block holds only the
// rendering. The mode number belongs to the sub-type T and must come from that sub-type. The
// result keeps a reference to f, so f has to outlive it.
template <class T>
BlockFunction renderWith (quor::MultiChannelFilter<T>& f, int mode, double frequency, double q)
{
    f.setSampleRate (sampleRate);
    f.setType (mode);
    f.setFrequency (frequency);
    f.setQ (q);

    return [&f] (juce::AudioBuffer<float>& b)
    {
        // The render data is built anew for each block around the buffer passed in, so making it
        // counts towards our time.
        quor::FilterRenderData r (b);
        r.numSamples = b.getNumSamples();
        f.render (r);
    };
}

// JUCE's side of a pair, given the same sample rate and block size as renderWith. Cutoff and
// resonance are set by the caller.
template <class Processor>
BlockFunction juceWith (Processor& p)
{
    return quor::bench::juceProcessorBlock (p, sampleRate, blockSize);
}

using quor::bench::StereoIIR;
} // namespace

// Each pair lives in a scope of its own: its filters outlast the functions that refer to them and
// are gone before the next pair starts.
int main()
{
    using namespace quor;

    {
        MultiChannelFilter<StaticBiquadSubType> ours;
        StereoIIR theirs (juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, 1000.0, 2.0));
        // Our function comes first and JUCE's second, so a ratio of 1.20 means that ours took 20 %
        // more time and one below 1.00 that it took less.
        report ("biquad / dsp::IIR::Filter", medianRatio (renderWith (ours, StaticBiquadSubType::ResoLow, 1000.0, 2.0),
                                                          [&] (juce::AudioBuffer<float>& b) { theirs.process (b); }), 1.3);
    }

    {
        MultiChannelFilter<StateVariableFilterSubType> ours;
        juce::dsp::StateVariableTPTFilter<float> theirs;
        theirs.setCutoffFrequency (1000.0f);
        theirs.setResonance (2.0f);
        report ("svf / StateVariableTPTFilter", medianRatio (renderWith (ours, StateVariableFilterSubType::LP, 1000.0, 2.0), juceWith (theirs)), 1.3);
    }

    {
        MultiChannelFilter<SimpleOnePoleSubType> ours;
        juce::dsp::FirstOrderTPTFilter<float> theirs;
        theirs.setCutoffFrequency (1000.0f);
        // A first-order filter has no resonance: the 1.0 merely fills renderWith's q parameter,
        // and JUCE's side has no matching call.
        report ("one_pole / FirstOrderTPTFilter", medianRatio (renderWith (ours, SimpleOnePoleSubType::LP, 1000.0, 1.0), juceWith (theirs)), 1.3);
    }

    {
        MultiChannelFilter<LinkwitzRiley> ours;
        juce::dsp::LinkwitzRileyFilter<float> theirs;
        theirs.setCutoffFrequency (1000.0f);
        report ("linkwitzriley / LinkwitzRileyFilter", medianRatio (renderWith (ours, LinkwitzRiley::LP, 1000.0, 1.0), juceWith (theirs)), 1.5);
    }

    {
        MultiChannelFilter<LadderSubType> ladder;
        MultiChannelFilter<MoogFilterSubType> moog;
        juce::dsp::LadderFilter<float> theirs;
        theirs.setMode (juce::dsp::LadderFilterMode::LPF24);
        theirs.setCutoffFrequencyHz (1000.0f);
        // JUCE's ladder takes its resonance on a scale from 0 to 1, while ours are given a q of
        // 2.0, so the numbers are not equivalents and the responses need not match.
        theirs.setResonance (0.5f);
        // Built once and used as the baseline of both rows below.
        auto juceLadder = juceWith (theirs);
        report ("ladder / LadderFilter", medianRatio (renderWith (ladder, 0, 1000.0, 2.0), juceLadder), 0.0);
        report ("moog / LadderFilter", medianRatio (renderWith (moog, 2, 1000.0, 2.0), juceLadder), 0.0);
    }

    // The filter effect with an envelope on its frequency chain: 64 voices, each filtered.
    {
        MainController mc;
        PolyFilterEffect fx (&mc, "filter", numVoices);
        auto* envelope = new SimpleEnvelope (&mc, "env", numVoices, Modulation::GainMode);
        envelope->setAttributeDirect (SimpleEnvelope::Attack, 0.0f);
        auto* chain = fx.getModulationChain (PolyFilterEffect::FrequencyChain)->getChain();
        chain->getHandler()->add (envelope, nullptr);
        fx.setAttributeDirect (PolyFilterEffect::Frequency, 1000.0f);
        fx.setAttributeDirect (PolyFilterEffect::Q, 2.0f);
        fx.prepareToPlay (sampleRate, blockSize);

        // No voice is stopped later, so all 64 stay started throughout the measurement.
        for (int v = 0; v < numVoices; ++v)
        {
            chain->startVoice (v);
            fx.startVoice (v, QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));
        }

        std::vector<juce::dsp::StateVariableTPTFilter<float>> theirs ((size_t) numVoices);

        for (auto& f : theirs)
        {
            f.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
            f.setCutoffFrequency (1000.0f);
            f.setResonance (2.0f);
        }

        // Scratch buffer shared by both sides and allocated before the timing. It has the block's
        // size already, so the copies into it need no new memory.
        juce::AudioBuffer<float> voice (2, blockSize);

        report ("filter effect, 64 voices / 64 TPT filters", medianRatio ([&] (juce::AudioBuffer<float>& b)
        {
            fx.preRenderCallback (0, blockSize);

            for (int v = 0; v < numVoices; ++v)
            {
                // Every voice starts from the unfiltered block; without the fresh copy, voice 1
                // would filter the output of voice 0. The baseline makes the same 64 copies, so
                // their cost falls on both sides.
                voice.makeCopyOf (b, true);
                fx.renderVoice (v, voice, 0, blockSize);
            }

            fx.renderNextBlock (b, 0, blockSize);
        }, [&] (juce::AudioBuffer<float>& b)
        {
            for (auto& f : theirs)
            {
                voice.makeCopyOf (b, true);
                juce::dsp::AudioBlock<float> block (voice);
                f.process (juce::dsp::ProcessContextReplacing<float> (block));
            }
        }), 1.5);
    }

    // The equaliser with 8 peak bands against 8 stereo IIR filters.
    {
        MainController mc;
        CurveEq eq (&mc, "eq");
        eq.prepareToPlay (sampleRate, blockSize);
        std::vector<std::unique_ptr<StereoIIR>> theirs;

        for (int i = 0; i < 8; ++i)
        {
            // The bands lie an octave apart: i = 0 gives 100 Hz, i = 3 gives 800 Hz and i = 7
            // gives 12800 Hz.
            const double f = 100.0 * std::pow (2.0, i);
            eq.addFilterBand (f, 2.0);
            // JUCE's peak takes a Q of 1 and a linear gain factor of 2, about +6 dB.
            theirs.push_back (std::make_unique<StereoIIR> (juce::dsp::IIR::Coefficients<float>::makePeakFilter (sampleRate, (float) f, 1.0f, 2.0f)));
        }

        report ("equaliser, 8 bands / 8 IIR filters", medianRatio ([&] (juce::AudioBuffer<float>& b) { eq.applyEffect (b, 0, blockSize); },
                                                                    [&] (juce::AudioBuffer<float>& b)
                                                                    {
                                                                        // The filters run in series on the same buffer, each
                                                                        // taking the previous one's output, unlike the
                                                                        // voices above, which each work on a copy.
                                                                        for (auto& f : theirs)
                                                                            f->process (b);
                                                                    }), 1.3);
    }

    // No ratio feeds into this exit status; the figures have to be read from the printed rows.
    return 0;
}
