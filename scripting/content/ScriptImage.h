#pragma once

#include "compression/pools/SharedPoolBase.h"
#include "scripting/content/PooledImageSlot.h"
#include "scripting/content/ScriptComponent.h"

#include <atomic>

namespace quor
{

/** The image component of a script interface ("ScriptImage", made by Content.addImage):
    shows one image of the project's image pool, optionally a vertical section of it (offset),
    scaled for high-density images (scale), with an opacity (alpha) and optionally recoloured
    by a blend mode. It takes no value of its own.

    getImage gives what the widget draws: the pooled image for blend mode "Normal", the
    blended image for the other modes (transparent for an unknown mode name), and a "Missing"
    placeholder of the component's size while no image is loaded.

    Threads: properties are set on the thread that runs the script; the widget reads getImage
    and the properties on the message thread (the images are swapped under a spin lock).
*/
class ScriptImage : public NamedScriptComponent<ScriptImage>
{
public:
    enum Properties
    {
        alpha = numBaseProperties, fileName, offset, scale, blendMode, allowCallbacks, popupMenuItems,
        popupOnRightClick, numImageProperties
    };

    ScriptImage (ProcessorWithScriptingContent* owner, ScriptingApi::Content* content,
                 const juce::Identifier& name, int x, int y);
    ~ScriptImage() override;

    static constexpr const char* typeName = "ScriptImage";

    void hideUnusedProperties() override;
    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    void handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                               juce::NotificationType notification) override;

    /** Loads the image of the pool reference (an empty name removes it) and stores the name. */
    void setImageFile (const juce::String& name);

    /** The image to show (see the class note). */
    juce::Image getImage() const;

    /** popupMenuItems split into lines, empty lines removed. */
    juce::StringArray getPopupMenuItems() const;

    /** The index of blendMode in getBlendModeNames, -1 for a text not in the list. */
    int getBlendModeIndex() const noexcept { return blendModeIndex.load(); }

    /** The 25 blend mode names, "Normal" first. */
    static const juce::StringArray& getBlendModeNames();

    /** A grey image of the size with a frame and the text "Missing". */
    static juce::Image createMissingImagePlaceholder (int width, int height);

private:
    void rebuildBlendedImage();

    PooledImageSlot pooledImage;

    // The blended image is rebuilt on the script's thread and read by the widget.
    mutable juce::SpinLock imageLock;
    juce::Image blendedImage;
    std::atomic<int> blendModeIndex { 0 };
};

} // namespace quor
