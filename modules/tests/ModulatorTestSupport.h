#pragma once

#include "PythonModelRunner.h"
#include "core/main_controller/MainController.h"
#include "core/processors/EnvelopeModulator.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/TimeVariantModulator.h"
#include "core/tests/SynthTestProcessors.h" // startEngineRunning
#include "tools/complex_data/Table.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <thread>
#include <utility>
#include <vector>

namespace quor::test
{

/** The odd block sizes the modulator tests render in (the largest fits a 512 preparation). */
inline const std::vector<int>& oddBlocks()
{
    static const std::vector<int> blocks { 511, 37, 256, 1, 129, 500, 77 };
    return blocks;
}

/** Raw values (before the chain's mode is applied) of a time-variant modulator, n samples in
    the given block sizes. */
inline std::vector<float> renderRaw (TimeVariantModulator& m, int n, const std::vector<int>& blocks = oddBlocks())
{
    std::vector<float> out, scratch (4096);
    out.reserve ((size_t) n);

    for (int pos = 0, b = 0; pos < n; ++b)
    {
        const int len = juce::jmin (blocks[(size_t) b % blocks.size()], n - pos);
        m.referToScratch (scratch.data(), len);
        m.calculateBlock (0, len);
        out.insert (out.end(), scratch.begin(), scratch.begin() + len);
        pos += len;
    }

    return out;
}

/** The same for one voice of an envelope. */
inline std::vector<float> renderVoiceRaw (EnvelopeModulator& m, int voice, int n, const std::vector<int>& blocks = oddBlocks())
{
    std::vector<float> out, scratch (4096);
    out.reserve ((size_t) n);

    for (int pos = 0, b = 0; pos < n; ++b)
    {
        const int len = juce::jmin (blocks[(size_t) b % blocks.size()], n - pos);
        std::vector<float> values ((size_t) len, 1.0f);
        m.referToScratch (scratch.data(), len);
        m.render (voice, values.data(), scratch.data(), 0, len);
        out.insert (out.end(), scratch.begin(), scratch.begin() + len);
        pos += len;
    }

    return out;
}

/** Renders the synths in order, block after block under the audio lock, with the events at
    their sample positions (each synth gets the same events); returns the left and right
    channel of the last synth (the others render into a scratch buffer). The allocations
    inside the renders add to *allocations when given. */
inline std::pair<std::vector<float>, std::vector<float>> renderSynths (MainController& mc, std::initializer_list<ModulatorSynth*> synths, int n,
                                                                       const std::vector<std::pair<int, QuorEvent>>& timed,
                                                                       const std::vector<int>& blocks, int* allocations = nullptr)
{
    std::vector<float> left, right;
    QuorEventBuffer events;

    for (int pos = 0, b = 0; pos < n; ++b)
    {
        const int len = juce::jmin (blocks[(size_t) b % blocks.size()], n - pos);
        events.clear();

        for (auto [at, e] : timed)
        {
            if (at >= pos && at < pos + len)
            {
                e.setTimestamp (at - pos);
                events.addEvent (e);
            }
        }

        juce::AudioBuffer<float> scratch (2, len), out (2, len);
        scratch.clear();
        out.clear();

        {
            const juce::ScopedLock sl (mc.getAudioLockSection());
            const ScopedAllocationCounter counter;

            for (auto* s : synths)
                s->renderNextBlock (s == *(synths.end() - 1) ? out : scratch, events);

            if (allocations != nullptr)
                *allocations += counter.getNumAllocations();
        }

        left.insert (left.end(), out.getReadPointer (0), out.getReadPointer (0) + len);
        right.insert (right.end(), out.getReadPointer (1), out.getReadPointer (1) + len);
        pos += len;
    }

    return { left, right };
}

/** Runs a model of modules/tests/modulator_models.py. */
inline std::vector<double> runModulatorModel (const juce::String& model, const juce::StringPairArray& params, const std::vector<float>& input = {})
{
    return runPythonModel ("modules/tests/modulator_models.py", model, input, params);
}

/** Runs a model of modules/tests/synth_models.py. */
inline std::vector<double> runSynthModel (const juce::String& model, const juce::StringPairArray& params, const std::vector<float>& input = {})
{
    return runPythonModel ("modules/tests/synth_models.py", model, input, params);
}

/** The largest difference between the rendered and the model's values (infinity when the
    lengths differ, so a short model fails the comparison). */
inline double maxDifference (const std::vector<float>& rendered, const std::vector<double>& model, size_t modelOffset = 0)
{
    if (model.size() < modelOffset || model.size() - modelOffset != rendered.size())
        return std::numeric_limits<double>::infinity();

    double worst = 0.0;

    for (size_t i = 0; i < rendered.size(); ++i)
        worst = std::max (worst, std::abs ((double) rendered[i] - model[i + modelOffset]));

    return worst;
}

/** Table points from a braced list. */
inline juce::Array<Table::GraphPoint> points (std::initializer_list<Table::GraphPoint> list)
{
    juce::Array<Table::GraphPoint> a;

    for (const auto& p : list)
        a.add (p);

    return a;
}

inline juce::StringPairArray params (std::initializer_list<std::pair<const char*, juce::String>> items)
{
    juce::StringPairArray p;

    for (const auto& kv : items)
        p.set (kv.first, kv.second);

    return p;
}

} // namespace quor::test
