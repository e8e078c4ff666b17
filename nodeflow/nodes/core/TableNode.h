#pragma once

#include "nodeflow/core/PlaybackSpecs.h"
#include "nodeflow/data/NodeDataBase.h"
#include "nodeflow/nodes/core/LinearRamp.h"
#include "tools/complex_data/ComplexDataUIBase.h"

#include <cmath>

namespace nodeflow::core
{

/** "core.table": a symmetrical waveshaper over the 512-value lookup of its table slot:
    y = sign(x) T(|x|), T interpolating the lookup linearly at 512 |x| (the last value for
    |x| >= 511 / 512), so the default line from 0 to 1 is the identity. The frame path
    posts |x| T(|x|) of the frame's last sample as the table's display position, the block
    path 0. The modulation output reports 0 once after each reset.

    The table is read only while the table's read lock is granted at once; otherwise (and
    without a table) the signal passes unchanged. Non-finite samples are shaped as 0.

    The shaping fades back in over 20 ms after a block that could not read the table (an
    edit held its lock, or the table was missing), so the switch from the dry signal to the
    shaped one does not click: out = x + (shape(x) - x) k, k ramping from 0 to 1. A reset
    ends a running fade (current = target).

    Threads: processing and reset on the audio thread; setExternalData on the message
    thread while the host keeps the audio thread away.
*/
class table : public data::base
{
public:
    static const char* getDescription() { return "a (symmetrical) lookup table based waveshaper"; }
    static constexpr bool isNormalisedModulation() { return true; }

    static constexpr int tableSize = 512;

    void setExternalData (const sigex::ExternalData& d, int index) override
    {
        data::base::setExternalData (d, index);
        tableValues = d.getChannelBlock (0);
    }

    /** The fade's length: 20 ms at the rate (no fade before a rate is known). */
    void prepare (PlaybackSpecs specs) noexcept { fade.setLength (fadeMilliseconds, specs.sampleRate); }

    void reset() noexcept
    {
        fade.setValue (fade.target);
        modValue = 0.0f;
        changed = 1;
    }

    void process (ProcessBlockData& d) noexcept
    {
        shapeWithTableHeld ([&]
        {
            if (! fade.isRamping())
            {
                for (int c = 0; c < d.numChannels; ++c)
                    for (int i = 0; i < d.numSamples; ++i)
                        d.data[c][i] = shape (d.data[c][i]);
            }
            else
            {
                // One fade value per frame, for every channel alike.
                for (int i = 0; i < d.numSamples; ++i)
                {
                    const auto k = fade.next();

                    for (int c = 0; c < d.numChannels; ++c)
                        d.data[c][i] = blend (d.data[c][i], k);
                }
            }

            externalData.setDisplayedValue (0.0);
        });
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        shapeWithTableHeld ([&]
        {
            const auto k = fade.next();
            float a = 0.0f;

            for (auto& s : frame)
            {
                a = magnitude (s);
                s = blend (s, k);
            }

            externalData.setDisplayedValue ((double) (a * lookup (a)));
        });
    }

    /** The fade of the shaping (tests). */
    const LinearRamp& getFade() const noexcept { return fade; }

    int handleModulation (double& value) noexcept
    {
        if (changed == 0)
            return 0;

        changed = 0;
        value = modValue;
        return 1;
    }

    /** T(a) for a magnitude a >= 0 (the caller holds the read lock). */
    float lookup (float a) const noexcept
    {
        const auto p = juce::jmin (a, 1.0f) * (float) tableSize;
        const auto i = juce::jlimit (0, tableSize - 1, (int) p);
        const auto j = juce::jlimit (0, tableSize - 1, (int) p + 1);
        const auto* t = tableValues.data;
        return t[i] + (t[j] - t[i]) * (p - (float) (int) p);
    }

private:
    /** A lookup of at least 512 values (a shorter table of another kind is not read). */
    bool hasTable() const noexcept { return tableValues.data != nullptr && tableValues.size >= tableSize && externalData.obj != nullptr; }

    static float magnitude (float x) noexcept { return std::isfinite (x) ? std::abs (x) : 0.0f; }

    float shape (float x) const noexcept
    {
        const auto y = lookup (magnitude (x));
        return x < 0.0f ? -y : y;
    }

    /** Shaped at k = 1 exactly, dry at k = 0 (the dry sample is passed as it came). */
    float blend (float x, float k) const noexcept
    {
        if (k >= 1.0f)
            return shape (x);

        const auto dry = std::isfinite (x) ? x : 0.0f;
        return dry + (shape (x) - dry) * k;
    }

    /** A block without the table passes dry; the next one that reads it fades in. */
    void skipShaping() noexcept { fade.setValue (0.0f); }

    void resumeShaping() noexcept
    {
        if (fade.target != 1.0f)
            fade.rampTo (1.0f);
    }

    quor::ReadWriteSpinLock& getLock() const noexcept { return externalData.obj->getDataLock(); }

    /** Runs shapeSignal under the table's read lock, the shaping resumed; without a table, or
        while the lock is held for writing, the signal passes dry instead. */
    template <typename ShapeSignal>
    void shapeWithTableHeld (ShapeSignal&& shapeSignal) noexcept
    {
        if (! hasTable())
            return skipShaping();

        const quor::ReadWriteSpinLock::ScopedTryReadLock sl (getLock());

        if (! sl.ok())
            return skipShaping();

        resumeShaping();
        shapeSignal();
    }

    static constexpr double fadeMilliseconds = 20.0;

    sigex::ExternalData::Block tableValues;
    LinearRamp fade { 1.0f, 1.0f, 0.0f, 0.0f, 0, 0 };
    int changed = 0;
    float modValue = 0.0f;
};

} // namespace nodeflow::core
