#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** A display object that writes screenshots of a script interface and draws its visual
    guides (the shown interface; a shader keeps a cached image for screenshots). The content
    keeps these weakly (Content::addScreenshotListener) and calls them on the thread of the
    script call (createScreenshot, addVisualGuide): an implementation moves every widget work
    to the message thread and never waits for it there (the message thread may be waiting for
    the script lock the caller holds). */
class ScreenshotListener
{
public:
    /** A rendering kept for screenshots (a shader's last drawn pixels). */
    struct CachedImageBuffer : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<CachedImageBuffer>;
        explicit CachedImageBuffer (juce::Image i) : data (std::move (i)) {}
        juce::Image data;
    };

    virtual ~ScreenshotListener() { masterReference.clear(); }

    /** Writes a PNG of the area (interface coordinates) to the file. */
    virtual void makeScreenshot (const juce::File& target, juce::Rectangle<float> area) = 0;

    /** Asks for what the screenshot will show to be painted. */
    virtual void prepareScreenshot() = 0;

    /** Called after every listener prepared; the default has nothing to wait for. */
    virtual void waitUntilReadyForScreenshot() {}

    /** The content's visual guides changed. */
    virtual void visualGuidesChanged() = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScreenshotListener)
};

} // namespace quor
