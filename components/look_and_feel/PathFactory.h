#pragma once

#include "tools/markdown/MarkdownPathProvider.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** True when the path's bounds are sound numbers (normal or exactly zero: no denormal,
    infinity or NaN) and the area is either empty (width or height not above 0) or sound too.
    Every fit of a path into an area checks this first. */
bool isValidDrawingArea (const juce::Path& path, juce::Rectangle<float> area);

/** Base of every icon set: turns an icon id into a vector path. Toolbars, panel headers and
    editors own a subclass with their own icons; QuorShapeButton takes its shapes from one.

    Ids are compared after sanitiseId, so "Gain", "gain" and "gain.md" name the same icon.
    One thread at a time (the message thread): createPath records the ids it tests in `ids`.
    Every icon set is also an icon source the documentation's icon links can be drawn from
    (MarkdownParser::GlobalPathProvider::addSource).
*/
class PathFactory : public IconPathSource
{
public:
    struct Description
    {
        juce::String url;         ///< the icon id after sanitiseId
        juce::String description; ///< the text given
    };

    juce::String getId() const override { return {}; }
    ~PathFactory() override = default;

    /** The icon's path; an empty path for an unknown id. */
    juce::Path createPath (const juce::String& id) override = 0;

    virtual juce::Array<Description> getDescriptionList() const { return {}; }
    virtual juce::Array<Description> getKeyPressDescriptionList() const { return {}; }

    /** The id normalisation of icon names: removes ( ) : , ; ? ; keeps the part before the
        last "/" (empty when it is the first character); removes every ".md"; spaces become
        "-"; lower case. "Getting Started (Intro).md" -> "getting-started-intro". */
    static juce::String sanitiseId (const juce::String& id);

    /** Scales the path in place into the area, keeping proportions, centred; left unchanged
        when isValidDrawingArea fails. An empty area scales a sound path to nothing. */
    static void fitPathInto (juce::Path& path, juce::Rectangle<float> area);

    /** As fitPathInto, into the component's bounds (transformed bounds when it has a
        transform) reduced by the padding on each side, sizes clamped at 0. */
    static void fitPathIntoComponent (juce::Path& path, juce::Component* component, float padding);

    /** The ids createPath has tested so far, in the order it tests them. */
    juce::StringArray ids;
};

/** The processor-chain icons ("Processor Icons"): "midi", "gain", "pitch", "fx",
    "sample-start", "group-fade", "speaker", "fft", "stereo", "osc" (the same shape as
    "pitch"), "cpu", "master-effects", "script", "polyphonic-effects",
    "voice-start-modulator", "time-variant-modulator", "envelope". The shapes are drawn here
    from their descriptions. */
class ChainBarPathFactory : public PathFactory
{
public:
    juce::String getId() const override { return "Processor Icons"; }
    juce::Path createPath (const juce::String& id) override;

    /** The icon ids in the order createPath tests them. */
    static const juce::StringArray& getIconIds();
};

/** An icon button: on and off shapes from a PathFactory by id, coloured by toggle state
    (on: onColour at alpha 0xCC, hover and down onColour; off: offColour at half alpha,
    0.8 on hover, full when down). After addSelfAsListener a click toggles the state and
    swaps the shape. The raw modifier flags of the last click are kept in lastModifiers.
    Message thread only.
*/
class QuorShapeButton : public juce::ShapeButton,
                        public juce::Button::Listener
{
public:
    QuorShapeButton (const juce::String& name, juce::Button::Listener* listener, PathFactory& factory,
                     const juce::String& offShapeName = {});
    ~QuorShapeButton() override;

    /** Recolours by toggle state and repaints. */
    void refreshShape();

    /** Sets the toggle state without notification, recolours and swaps the shape; nothing
        when not forced and the state is already `on`. */
    void setToggleStateAndUpdateIcon (bool on, bool force = false);

    /** Replaces both shapes; the shown one changes with the next update. */
    void setShapes (const juce::Path& newOnShape, const juce::Path& newOffShape);

    /** Clicking toggles the state; the button listens to itself (once). */
    void addSelfAsListener();

    void clicked (const juce::ModifierKeys& modifiers) override;
    void buttonClicked (juce::Button*) override;

    juce::Colour onColour { 0xFF90FFB1 };
    juce::Colour offColour { juce::Colours::white };
    juce::Path onShape;
    juce::Path offShape;
    int lastModifiers = 0;

private:
    void showShapeForState();
    bool listeningToSelf = false;
};

} // namespace quor
