#pragma once

#include "tools/simple_css/Animator.h"
#include "tools/simple_css/StateWatcher.h"

namespace quor::simple_css
{

/** The colour or gradient of a colour property with the sheet's opacity applied. */
juce::FillType getFillFromProperty (StyleSheet::Ptr sheet, juce::Rectangle<float> area, const PropertyKey& key,
                                    juce::Colour defaultColour);

/** Sets the graphics' colour or gradient from a colour property with the sheet's opacity applied. */
void setFillFromProperty (juce::Graphics& g, StyleSheet::Ptr sheet, juce::Rectangle<float> area, const PropertyKey& key,
                          juce::Colour defaultColour);

/** Paints one styled element from its merged sheet: margin, transform, drop shadows,
    background, inset shadows and border, then its "::before" and "::after" boxes; and, as a
    second call, a text inside the box. Made on the stack inside a paint routine (message
    thread); while it lives the root's animator targets this element, so running transitions
    of the element are what the queries return. */
class Renderer
{
public:
    Renderer (juce::Component* c, StateWatcher& watcher, int elementIndex = -1);

    /** Paints for this state instead of the component's (when force is true, from now on). */
    void setPseudoClassState (int state, bool force = false);

    /** Hover, active, focus, checked, disabled, first and last child of a component right now,
        plus its "manualPseudoState" property. */
    static int getPseudoClassState (juce::Component* c);

    void drawBackground (juce::Graphics& g, juce::Rectangle<float> area, StyleSheet::Ptr sheet,
                         PseudoElementType element = PseudoElementType::None);

    void renderText (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, StyleSheet::Ptr sheet,
                     PseudoElementType element = PseudoElementType::None, int justification = 0, bool roomForPseudoElements = true);

    /** Draws an image fitted into the box ("object-fit" for content, "background-size" for a
        background) with the sheet's opacity, transform, rounded clip, shadows and border; a
        content image is followed by its "::before" and "::after" boxes. */
    void drawImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, StyleSheet::Ptr sheet, bool isContent);

    /** The target rectangle of an image of that size fitted into the box (fit 0 fill, 1 contain,
        2 cover, 3 none, 4 scale-down). */
    static juce::Rectangle<float> getImageTarget (int fit, juce::Rectangle<float> box, float imageWidth, float imageHeight);

    /** The state every drawing call uses. */
    int getDrawingState() const;

    Animator::ScopedComponentSetter setter;
    bool applyMargin = true;
    bool forceState = false;
    int pseudoClassState = 0;
    int currentElement = 0;
    juce::Component* component = nullptr;
    int elementIndex = -1;
    StateWatcher* watcher = nullptr;

    /** The visible box of the last content image drawn. */
    juce::Rectangle<float> lastImageBox;
};

} // namespace quor::simple_css
