#pragma once

#include "nodeflow/core/PolyBlamp.h"
#include "nodeflow/data/DisplayBufferBase.h"
#include "nodeflow/nodes/core/OscDisplay.h"
#include "nodeflow/nodes/core/OscillatorCore.h"

#include <atomic>

namespace quor
{

/** The waveforms of the tone oscillator and what its display draws from them.

    The provider keeps the display's own voice record (ratio, phase, gain and increment as the
    parameters set them), the waveform index shared by all voices of its node, and a random
    generator of its own for the noise. Connected to a display buffer it marks the buffer
    with its writer code 9000 and gives it an OscillatorDisplayObject, which fills the
    buffer's 256 read samples with one display period (see fillDisplay).

    Thread contract: the parameters write the display record and the mode from the thread
    that sets them; the display reads them on the message thread (plain values: a torn
    display frame is redrawn at the next change). The waveform functions hold no state and
    run on the audio thread.
*/
class OscillatorDisplayProvider : public nodeflow::data::display_buffer_base<1>
{
public:
    enum Mode { Sine = 0, Saw, Triangle, Square, Noise, numModes };

    /** The display component the node editors create through the property object. */
    using osc_display = quor::osc_display;

    static constexpr int writerTypeCode = 9000;
    static constexpr int numDisplaySamples = 256;

    OscillatorDisplayProvider() = default;
    ~OscillatorDisplayProvider() override = default;

    static const juce::StringArray& getModeNames();

    /** One sample of the waveform at table position x (0 <= x < 4096) for a voice whose
        increment at ratio 1 is uptimeDelta (the band-limiting window). Any other mode gives 0. */
    template <int WaveMode>
    static double getSample (double x, double uptimeDelta, const nodeflow::core::SineTable& table, juce::Random& random) noexcept
    {
        using nodeflow::core::fractionalPart;

        if constexpr (WaveMode == Sine)
            return table.lookup (x);
        else if constexpr (WaveMode == Noise)
            return 2.0 * (double) random.nextFloat() - 1.0;
        else if constexpr (WaveMode == Saw || WaveMode == Triangle || WaveMode == Square)
        {
            const auto t = fractionalPart (x / 2048.0);
            const auto dt = uptimeDelta / 2048.0;

            if constexpr (WaveMode == Saw)
                return (2.0 * t - 1.0) - nodeflow::polyBlepResidual (t, dt);
            else if constexpr (WaveMode == Square)
                return (t < 0.5 ? 1.0 : -1.0) + nodeflow::polyBlepResidual (t, dt)
                       - nodeflow::polyBlepResidual (fractionalPart (t + 0.5), dt);
            else
            {
                auto d = 4.0 * t;
                d = d >= 3.0 ? d - 4.0 : (d > 1.0 ? 2.0 - d : d);
                return d + 4.0 * dt * (nodeflow::polyBlampResidual (fractionalPart (t + 0.25), dt)
                                       - nodeflow::polyBlampResidual (fractionalPart (t + 0.75), dt));
            }
        }
        else
        {
            juce::ignoreUnused (x, uptimeDelta, table, random);
            return 0.0;
        }
    }

    /** The same with the mode chosen at run time. */
    static double getSample (int mode, double x, double uptimeDelta, const nodeflow::core::SineTable& table, juce::Random& random) noexcept;

    /** One display period: a copy of the display record's phase data with an increment of
        8 (256 samples of ratio 1 span one table period), the node's mode and its own
        generator (noise draws a new curve each time). The gain is not applied: the display
        scales the curve to its box. */
    void fillDisplay (float* samples, int numSamples);

    /** Tells a connected display to redraw (an event on the buffer's channel; audio-safe). */
    void postDisplayChange() noexcept;

    SimpleRingBuffer::PropertyObject* createPropertyObject() override;
    int getPropertyTypeCode() const override { return writerTypeCode; }

    int getMode() const noexcept { return currentMode.load (std::memory_order_relaxed); }

    nodeflow::core::osc_voice_state displayState;
    std::atomic<int> currentMode { 0 };

protected:
    nodeflow::core::SharedSineTable sineTable;
    juce::Random displayRandom;
};

/** The display-buffer property object of the oscillator (type code 9000): one channel of
    256 samples, filled with one period of the oscillator's waveform whenever the buffer
    hands a fresh read buffer to its displays, and drawn by osc_display. */
struct OscillatorDisplayObject : public SimpleRingBuffer::PropertyObject
{
    explicit OscillatorDisplayObject (SimpleRingBuffer::WriterBase* w);

    int getTypeCode() const override { return OscillatorDisplayProvider::writerTypeCode; }

    /** A new osc_display. */
    ComplexDataUIBase::EditorBase* createEditor() override { return new osc_display(); }

    /** "BufferLength" is 256 and "NumChannels" 1, whatever is asked. */
    bool checkIntProperty (const juce::Identifier& id, int& value) override;

    void transformReadBuffer (juce::AudioBuffer<float>& b) override;

    /** From (0, startValue) through (i, -sample[i]) of the 256 read samples to (255, 0),
        scaled to fill bounds exactly when the curve has a width and a height. */
    juce::Path createPath (juce::Range<int> sampleRange, juce::Range<float> valueRange, juce::Rectangle<float> bounds,
                           double startValue) const override;
};

} // namespace quor
