/*
 * Lets a widget paint through its own clip and swaps that hook with JUCE's image buffer. The
 * widget's cached-image slot is the only state: empty means untouched, a SelfClip means
 * self-clipped, and another image means buffered. The component owns the image it is given, so
 * setting a new one deletes the one before.
 */
#include "components/script_display/ClippedWidgetPaint.h"

namespace quor
{

namespace
{
    /** Paints its component clipped to the component's bounds; keeps no image. */
    struct SelfClip final : public juce::CachedComponentImage
    {
        explicit SelfClip (juce::Component& c) : owner (c) {}

        void paint (juce::Graphics& g) override
        {
            const juce::Graphics::ScopedSaveState ss (g);

            // An empty clip paints nothing. paintEntireComponent draws the widget and its children
            // without asking the cached image again, so the hook does not call itself.
            if (g.reduceClipRegion (owner.getLocalBounds()))
                owner.paintEntireComponent (g, false);
        }

        // True lets the repaint request travel on to the parent; false would stop it here.
        bool invalidateAll() override { return true; }
        bool invalidate (const juce::Rectangle<int>&) override { return true; }
        void releaseResources() override {}

        juce::Component& owner;
    };
}

void ClippedWidgetPaint::apply (juce::Component& widget)
{
    // An image already in the slot wins, so a widget that was buffered earlier stays buffered.
    if (isApplied (widget) || widget.getCachedComponentImage() != nullptr)
        return;

    widget.setCachedComponentImage (new SelfClip (widget));
    widget.setPaintingIsUnclipped (true);
}

void ClippedWidgetPaint::setBufferedToImage (juce::Component& widget, bool shouldBeBuffered)
{
    if (shouldBeBuffered == isBufferedToImage (widget))
        return;

    if (shouldBeBuffered)
    {
        // JUCE's buffer replaces only its own kind of cached image.
        widget.setCachedComponentImage (nullptr);
        widget.setBufferedToImage (true);
        widget.setPaintingIsUnclipped (true);
        return;
    }

    // This empties the slot, so the hook has to be set after it.
    widget.setBufferedToImage (false);
    widget.setCachedComponentImage (new SelfClip (widget));
    widget.setPaintingIsUnclipped (true);
}

bool ClippedWidgetPaint::isBufferedToImage (const juce::Component& widget)
{
    auto* cached = widget.getCachedComponentImage();
    return cached != nullptr && dynamic_cast<SelfClip*> (cached) == nullptr;
}

bool ClippedWidgetPaint::isApplied (const juce::Component& widget)
{
    return dynamic_cast<SelfClip*> (widget.getCachedComponentImage()) != nullptr;
}

} // namespace quor
