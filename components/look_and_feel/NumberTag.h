#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** A small badge that shows a positive number in the top-right corner of its bounds; the
    attribute-bound widgets hold one (offset 3, size 14, colour 0xFF90FFB1) to show the
    number of the macro that controls them. Mouse clicks pass through it.

    It draws through its look-and-feel when that implements NumberTag::LookAndFeelMethods
    (its own DefaultLookAndFeel unless the owner sets another), and draws nothing for 0.
    Message thread only.
*/
class NumberTag : public juce::Component
{
public:
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        /** The default: for a positive number, a size x size tag at the top-right of the area
            reduced by offset (smaller when the area is), with a soft shadow in the colour, a
            white rounded outline and the number in Lato Bold 14. */
        virtual void drawNumberTag (juce::Graphics& g, juce::Component& comp, juce::Colour colour,
                                    juce::Rectangle<int> area, int offset, int size, int number);
    };

    struct DefaultLookAndFeel : public juce::LookAndFeel_V3,
                                public LookAndFeelMethods
    {
    };

    NumberTag (float offset, float size, juce::Colour colour);
    ~NumberTag() override;

    /** Stores the number; repainting is the caller's business. */
    void setNumber (int newNumber) noexcept { number = newNumber; }
    int getNumber() const noexcept { return number; }

    /** The tag rectangle drawNumberTag uses for an area, offset and size. */
    static juce::Rectangle<int> getTagArea (juce::Rectangle<int> area, int offset, int size);

    void paint (juce::Graphics& g) override;

private:
    int number = 0;
    const float offset;
    const float size;
    const juce::Colour colour;
    DefaultLookAndFeel defaultLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberTag)
};

} // namespace quor
