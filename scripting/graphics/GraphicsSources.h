#pragma once

#include "scripting/graphics/DrawActions.h"

namespace quor::ScriptingObjects
{

/** What the graphics object needs of the script objects it draws whose own types live
    elsewhere (the SVG object, the markdown renderer object, the FFT object). A script
    object that implements one of these is accepted by the matching Graphics method;
    everything else is refused with the method's message.

    Threads: the recording thread asks for the values; the replay (message thread) reads
    only what a record copied or holds by reference.
*/

/** The owner of a graphics object whose routine may draw loaded images by their pretty
    names (script panels and script look-and-feel objects). */
class LoadedImageSource
{
public:
    virtual ~LoadedImageSource() = default;

    /** The image loaded under the name, or a null image. The recording thread. */
    virtual juce::Image getLoadedImage (const juce::String& prettyName) const = 0;
};

/** A script value holding a parsed SVG drawing (Graphics.drawSVG). */
class SvgSource
{
public:
    virtual ~SvgSource() = default;

    /** The drawing, null when there is none. Message thread, while a replay draws it. */
    virtual juce::Drawable* getDrawable() = 0;

    /** The bounds the drawing was last fitted to (the record refits only on a change). */
    juce::Rectangle<float> lastFittedBounds;
};

/** A script value owning a markdown draw action (Graphics.drawMarkdownText). */
class MarkdownSource
{
public:
    virtual ~MarkdownSource() = default;

    /** The shared action the renderer draws through. */
    virtual DrawActions::MarkdownAction* getMarkdownAction() = 0;

    /** The area set with setTextBounds. */
    virtual juce::Rectangle<float> getTextBounds() const = 0;
};

/** A script value producing a spectrum image (Graphics.drawFFTSpectrum). */
class SpectrumSource
{
public:
    virtual ~SpectrumSource() = default;

    /** The current spectrum image (may be null). */
    virtual juce::Image getSpectrumImage() const = 0;

    /** 0 low, 1 medium, 2 high. */
    virtual int getSpectrumResamplingQuality() const = 0;
};

} // namespace quor::ScriptingObjects
