#pragma once

#include "tools/complex_data/Plotter.h"
#include "tools/dispatch/DispatchTypes.h"
#include "tools/events/LambdaBroadcaster.h"

#include <atomic>

#include <juce_audio_basics/juce_audio_basics.h>

namespace quor
{

class Processor;

/** The modulation state of every modulator and modulator chain: how its values are used
    (mode), how deep (intensity, with a per-sample ramp for the renderer) and whether raw
    values 0...1 count as -1...1 (bipolar).

    Modes: gain multiplies intensity * value + (1 - intensity); pitch adds values in octaves
    and uses 2^sum as the factor; pan adds values; global mode is gain mode, or the raw
    values unchanged when bipolar. The neutral value is 0 in pan mode, 1 otherwise.

    A modulation can feed a quor::Plotter: setPlotter connects it, and the renderer pushes the
    values of the displayed voice into the plotter's ring buffer (pushPlotterValues).

    Thread contract: setIntensity and setMode run on the message thread and write plain
    fields (the renderer reads them between blocks under the audio lock); the broadcasters
    deliver asynchronously on the message thread. setPlotter runs on the message thread,
    pushPlotterValues on the audio thread: the audio thread reads the plotter's ring buffer
    through an atomic pointer and marks itself busy while it writes; disconnecting clears the
    pointer and waits (on the message thread, for at most one block's write) until no write
    is under way, and the connection holds a counted reference to the ring buffer until then,
    so the audio thread never writes into a freed buffer, takes no lock and allocates nothing.
*/
class Modulation
{
public:
    enum Mode
    {
        GainMode = 0,
        PitchMode,
        PanMode,
        GlobalMode
    };

    explicit Modulation (Mode mode);
    virtual ~Modulation();

    /** Modulation is a virtual base: concrete modulators need not name it, the family
        classes give it its mode through initialiseMode. */
    Modulation() : Modulation (GainMode) {}

    /** The processor this modulation belongs to. */
    virtual Processor* getProcessor() = 0;

    /** Whether the values now being computed belong to the voice that displays follow. */
    virtual bool isDisplayVoice() const { return true; }

    virtual void setMode (Mode newMode, dispatch::DispatchType notify);

    Mode getMode() const noexcept { return mode; }

    /** Stores the depth; the renderer's smoother ramps to it when it has a ramp length,
        else jumps. */
    void setIntensity (float newIntensity);
    float getIntensity() const noexcept { return intensity; }

    /** Gain and global: the factor; pitch: semitones; pan: percent. */
    float getDisplayIntensity() const noexcept;
    void setDisplayIntensity (float displayValue);

    bool isBipolar() const noexcept { return bipolar; }
    void setBipolar (bool shouldBeBipolar) noexcept { bipolar = shouldBeBipolar; }

    /** The neutral value: 0 in pan mode, 1 otherwise. */
    float getInitialValue() const noexcept { return getNeutralValue (mode); }
    static float getNeutralValue (Mode m) noexcept { return m == PanMode ? 0.0f : 1.0f; }

    static float getPitchFactorFromSemitones (float semitones) noexcept { return std::pow (2.0f, semitones / 12.0f); }
    static float getPitchFactorFromOctaves (float octaves) noexcept { return std::pow (2.0f, octaves); }
    static float convertSemitonesToOctaves (float semitones) noexcept { return semitones / 12.0f; }

    /** Pan mode adds, every other mode multiplies. */
    static void combineWithValue (Mode m, float& value, float x) noexcept { value = m == PanMode ? value + x : value * x; }

    /** Converts n octave values in place to pitch factors: the first and last are exact,
        the rest a linear ramp between them (one mean value when they nearly agree). */
    static void convertOctavesToPitchFactors (float* values, int numValues) noexcept;

    /** Message thread. Shows this modulation in the plotter (null disconnects): the plotter
        takes the mode, a source-name function holding the processor weakly and, for a
        modulator chain or a modulator inside one, the chain's value text. A plotter being
        deleted disconnects itself. */
    void setPlotter (Plotter* newPlotter);
    Plotter* getPlotter() const noexcept { return attachedPlotter.getComponent(); }

    /** Audio thread. Writes numSamples values from values + startSample into the attached
        plotter, when there is one and isDisplayVoice() holds. Lock- and allocation-free. */
    void pushPlotterValues (const float* values, int startSample, int numSamples) noexcept;

    LambdaBroadcaster<int>& getModeBroadcaster() noexcept { return modeBroadcaster; }
    LambdaBroadcaster<float>& getIntensityBroadcaster() noexcept { return intensityBroadcaster; }

protected:
    /** The mode's defaults: intensity (0 for pitch, else 1) and bipolar (pitch and pan). */
    void initialiseMode (Mode m);

    /** Length of the intensity ramp in samples (0: changes jump). */
    void setIntensityRampLength (int numSamples);

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedIntensity { 0.0f };

private:
    Mode mode = GainMode;
    float intensity = 1.0f;
    bool bipolar = false;
    int intensityRampLength = 0;
    LambdaBroadcaster<int> modeBroadcaster;
    LambdaBroadcaster<float> intensityBroadcaster;

    /** Disconnects the modulation when its plotter is deleted first. */
    struct PlotterConnection : public Plotter::Connection
    {
        explicit PlotterConnection (Modulation& m) : owner (m) {}
        void plotterIsBeingDeleted (Plotter&) override { owner.setPlotter (nullptr); }
        Modulation& owner;
    };

    PlotterConnection plotterConnection { *this };
    juce::Component::SafePointer<Plotter> attachedPlotter;
    SimpleRingBuffer::Ptr plotterBuffer;                  // message thread: keeps the ring alive while connected
    std::atomic<SimpleRingBuffer*> plotterTarget { nullptr }; // what the audio thread writes into
    std::atomic<int> numPlotterWrites { 0 };              // audio-thread writes under way
};

} // namespace quor
