#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/data/NodeDataBase.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "tools/complex_data/ComplexDataUIBase.h"

#include <cmath>

namespace nodeflow::math
{

/** "math.map": y = limit(x - InputStart, 0, |InputEnd - InputStart|) * scale + OutputStart
    with scale = (OutputEnd - OutputStart) / (InputEnd - InputStart), 0 for an empty input
    range. The defaults are the identity on 0..1, limiting values outside it.

    Threads: parameter callbacks on any thread store floats that the audio thread reads
    per block (the four values of a change may reach a block one by one).
*/
class map : public mothernode
{
public:
    static const char* getDescription() { return "A math operator that maps a signal from one range to another"; }

    void process (ProcessBlockData& d) noexcept
    {
        for (int c = 0; c < d.numChannels; ++c)
        {
            auto* x = d.data[c];
            juce::FloatVectorOperations::add (x, -inputStart, d.numSamples);
            juce::FloatVectorOperations::clip (x, x, 0.0f, inputRange, d.numSamples);
            juce::FloatVectorOperations::multiply (x, scale, d.numSamples);
            juce::FloatVectorOperations::add (x, outputStart, d.numSamples);
        }
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        for (auto& s : frame)
            s = juce::jlimit (0.0f, inputRange, s - inputStart) * scale + outputStart;
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&map::setInputStart> (list, *this, "InputStart", 0.0, 1.0, 0.0);
        addNodeParameter<&map::setInputEnd> (list, *this, "InputEnd", 0.0, 1.0, 1.0);
        addNodeParameter<&map::setOutputStart> (list, *this, "OutputStart", 0.0, 1.0, 0.0);
        addNodeParameter<&map::setOutputEnd> (list, *this, "OutputEnd", 0.0, 1.0, 1.0);
    }

    void setInputStart (double v) { store (inputStart, v); }
    void setInputEnd (double v) { store (inputEnd, v); }
    void setOutputStart (double v) { store (outputStart, v); }
    void setOutputEnd (double v) { store (outputEnd, v); }

private:
    void store (float& field, double v) noexcept
    {
        if (! isUsableParameterValue (v, 1.0e30))
            return;

        field = (float) v;
        inputRange = std::abs (inputEnd - inputStart);
        scale = inputEnd == inputStart ? 0.0f : (outputEnd - outputStart) / (inputEnd - inputStart);
    }

    float inputStart = 0.0f, inputEnd = 1.0f, outputStart = 0.0f, outputEnd = 1.0f;
    float inputRange = 1.0f, scale = 1.0f;
};

/** "math.table" (LookupSize 512, over a table slot) and "math.pack" (LookupSize 0: the
    slider count of a slider-pack slot): each sample is replaced by the lookup read
    linearly at x * n (n = 512 or the slider count; indices limited to 0 .. n - 1, so
    the first segment extends below 0). After each block or frame the data's display
    position is set from the first input sample.

    The data is read only while its read lock is granted at once; a block that meets a
    writer (a table being edited, a pack being resized) passes unchanged, as do blocks
    without data. Non-finite samples read as 0.

    Threads: processing on the audio thread; setExternalData from the slot (message
    thread, under the data's write lock).
*/
template <int LookupSize>
class complex_data_lut : public data::base
{
public:
    static const char* getDescription()
    {
        return LookupSize == 0 ? "Processes the signal with the slider pack as LUT function"
                               : "Processes the signal with the table as LUT function";
    }

    void setExternalData (const sigex::ExternalData& d, int index) override
    {
        data::base::setExternalData (d, index);
        values = d.getChannelBlock (0);
    }

    void process (ProcessBlockData& d) noexcept
    {
        if (d.numChannels <= 0 || d.numSamples <= 0)
            return;

        const auto first = d.data[0][0];
        processChannels (d.data, d.numChannels, d.numSamples, first);
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        float* channels[C];

        for (size_t c = 0; c < C; ++c)
            channels[c] = &frame[c];

        processChannels (channels, (int) C, 1, frame[0]);
    }

    /** The lookup of one value (the caller holds the read lock and n > 0). */
    static float lookup (const float* t, int n, float x) noexcept
    {
        const auto m = n < 2 ? 0 : n - 1;
        const auto h = juce::jlimit (-2.0f, (float) n + 2.0f, std::isfinite (x) ? x * (float) n : 0.0f);
        const auto i = (int) h; // toward zero, so -1 < h < 0 extrapolates the first segment
        const auto a = juce::jlimit (0, m, i);
        const auto b = juce::jlimit (0, m, i + 1);
        return t[a] + (t[b] - t[a]) * (h - (float) i);
    }

private:
    int getSize() const noexcept
    {
        if constexpr (LookupSize == 0)
            return values.size;
        else
            return values.size >= LookupSize ? LookupSize : 0;
    }

    void processChannels (float** channels, int numChannels, int numSamples, float first) noexcept
    {
        if (externalData.obj == nullptr || values.data == nullptr)
            return;

        const quor::ReadWriteSpinLock::ScopedTryReadLock sl (externalData.obj->getDataLock());

        if (! sl.ok())
            return;

        const auto n = getSize();

        if (n <= 0)
            return;

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                channels[c][i] = lookup (values.data, n, channels[c][i]);

        const auto x = std::isfinite (first) ? first : 0.0f;

        if constexpr (LookupSize == 0)
            externalData.setDisplayedValue (juce::jlimit (0.0, (double) (n - 1), (double) n * x));
        else
            externalData.setDisplayedValue (juce::jlimit (0.0, 1.0, (double) x));
    }

    sigex::ExternalData::Block values;
};

} // namespace nodeflow::math
