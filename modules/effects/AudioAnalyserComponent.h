#pragma once

#include "core/processors/Processor.h"
#include "tools/complex_data/RingBufferComponentBase.h"

namespace quor
{

class AnalyserEffect;

/** The part the analyser components share: a component tied to an analyser effect (held
    weakly: when the effect goes, the component keeps repainting without data) that
    repaints itself every 30 ms.

    Colours for the display bases: inside a Panel (the first one up the parents), 12 is
    the panel's background, 13 and 14 its two item colours; outside a panel 12 is the
    component's own colour 12 (the default analyser colour until set), 13 and 14 are
    opaque grey 0xff555555; any other id gives the default colour.

    Thread contract: the message thread only.
*/
class AudioAnalyserComponent : public juce::Component,
                               public juce::Timer
{
public:
    /** What an enclosing analyser panel supplies. The floating-tile panel ("AudioAnalyser")
        implements it where the tiles can see the effect modules. */
    struct Panel
    {
        virtual ~Panel() = default;
        virtual juce::Colour getAnalyserBackgroundColour() const = 0;
        virtual juce::Colour getAnalyserItemColour1() const = 0;
        virtual juce::Colour getAnalyserItemColour2() const = 0;
    };

    static constexpr juce::uint32 defaultColour = 0xff333333;
    static constexpr juce::uint32 greyWithoutPanel = 0xff555555;
    static constexpr int refreshIntervalMs = 30;

    explicit AudioAnalyserComponent (Processor* analyser);
    ~AudioAnalyserComponent() override;

    /** Repaints; once the effect is gone, the display lets go of its buffer first. */
    void timerCallback() override;

    /** The colour of an analyser colour id by the rules above. */
    juce::Colour getAnalyserColour (int colourId) const;

    Processor* getProcessor() const noexcept { return processor.get(); }

protected:
    /** Connects the display to the effect's buffer (giving the buffer the property object
        of the display's kind when it has another). */
    static void connect (RingBufferComponentBase& display, Processor* analyser, int propertyTypeCode);

private:
    juce::WeakReference<Processor> processor;
};

/** The spectrum of an analyser effect. */
class FFTDisplay : public FFTDisplayBase,
                   public AudioAnalyserComponent
{
public:
    explicit FFTDisplay (Processor* analyser);
    ~FFTDisplay() override;

    void paint (juce::Graphics& g) override { drawSpectrum (g); }
    juce::Colour getColourForAnalyserBase (int colourId) override { return getAnalyserColour (colourId); }

    /** The connected effect's sample rate (0 when it is gone). */
    double getSampleRate() const;
};

/** The waveform of an analyser effect. */
class Oscilloscope : public AudioAnalyserComponent,
                     public OscilloscopeBase
{
public:
    explicit Oscilloscope (Processor* analyser);
    ~Oscilloscope() override;

    void paint (juce::Graphics& g) override { drawOscilloscope (g); }
    juce::Colour getColourForAnalyserBase (int colourId) override { return getAnalyserColour (colourId); }
};

/** The stereo image of an analyser effect. */
class Goniometer : public AudioAnalyserComponent,
                   public GoniometerBase
{
public:
    explicit Goniometer (Processor* analyser);
    ~Goniometer() override;

    void paint (juce::Graphics& g) override { paintGoniometer (g); }
    juce::Colour getColourForAnalyserBase (int colourId) override { return getAnalyserColour (colourId); }
};

} // namespace quor
