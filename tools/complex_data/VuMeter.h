#pragma once

#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

class VuMeter;

/** The drawing operations of a VuMeter (see VuMeter::LookAndFeelMethods). */
struct VuMeterLookAndFeelMethods
{
    virtual ~VuMeterLookAndFeelMethods() = default;

    /** Types 0 and 1: the level (0 ... 1) as a horizontal or vertical bar. */
    virtual void drawMonoMeter (juce::Graphics& g, VuMeter& meter, int type, float value);

    /** Types 2 and 3: two channel strips of LED segments, levels 0 ... 1. */
    virtual void drawStereoMeter (juce::Graphics& g, VuMeter& meter, int type, float left, float right);
};

/** A level meter fed with peak values.

    Types: 0 horizontal mono, 1 vertical mono (the value 0 ... 1 as a bar), 2 horizontal
    stereo, 3 vertical stereo. The stereo types keep a level in dB per side (-100 ... 0) that
    rises at once and falls by at most 3 dB per setPeak call; with setLinear the values count
    as a percentage (v x 100 - 100) instead of dB.

    Non-finite peaks count as silence, so one bad value never freezes the meter.

    Colours by index (setColour): 0 outline (transparent), 1 LED (0x0090bbb8, transparent
    until set), 2 background (black). Drawing goes through the look-and-feel's
    VuMeterLookAndFeelMethods when it has them, else through the meter's own.

    Thread contract: the message thread.
*/
class VuMeter : public juce::Component,
                public juce::SettableTooltipClient,
                public VuMeterLookAndFeelMethods
{
public:
    using LookAndFeelMethods = VuMeterLookAndFeelMethods;

    enum Type
    {
        MonoHorizontal = 0,
        MonoVertical,
        StereoHorizontal,
        StereoVertical
    };

    enum ColourIndex
    {
        outlineColour = 0,
        ledColour,
        backgroundColour,
        numColours
    };

    static constexpr float silenceDb = -100.0f;
    static constexpr float maxFallPerCall = 3.0f;

    VuMeter (float leftValue = 0.0f, float rightValue = 0.0f, int type = StereoHorizontal);

    /** Mono types take left (at least 0); stereo types convert both to dB and let them fall
        by at most 3 dB per call. */
    void setPeak (float left, float right = 0.0f);

    /** Sets a meter colour by index (0 outline, 1 LED, 2 background); other indices are
        plain component colours. */
    void setColour (int index, juce::Colour c);
    juce::Colour getColour (int index) const;

    void setType (int newType);
    int getType() const noexcept { return type; }

    /** Stereo types: the values count as a percentage, not dB. */
    void setLinear (bool shouldBeLinear) noexcept { isLinear = shouldBeLinear; }
    void setGrowsFromRight (bool shouldGrowFromRight) { growsFromRight = shouldGrowFromRight; repaint(); }
    bool isGrowingFromRight() const noexcept { return growsFromRight; }

    /** The stored levels: the mono value, or the stereo sides in dB. */
    float getLeftValue() const noexcept { return leftValue; }
    float getRightValue() const noexcept { return rightValue; }

    void paint (juce::Graphics& g) override;

private:
    float fallTo (float value, float previous) const noexcept;

    float leftValue, rightValue;
    int type;
    bool isLinear = false;
    bool growsFromRight = false;
    std::array<juce::Colour, numColours> colours;
};

} // namespace quor
