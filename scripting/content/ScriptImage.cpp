/*
 * Holds the picture of an image component and works out which one the widget draws. A new file
 * name goes through setImageFile, which loads the pooled image, rebuilds the blended copy and then
 * stores the name. A new blend mode updates blendModeIndex and rebuilds the copy from the pooled
 * image already loaded. getImage picks between the two images by that index and falls back to a
 * placeholder drawn on the spot. The blended copy is swapped under imageLock, since the script's
 * thread writes it while the widget reads it.
 */
#include "scripting/content/ScriptImage.h"

#include "compression/pools/PoolCollection.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/MainControllerOf.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting/graphics/DrawActions.h"
#include "scripting/graphics/ImageBlend.h"
#include "scripting/graphics/LoadedImageList.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{

ScriptImage::ScriptImage (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                          const juce::Identifier& componentName, int newX, int newY)
    : NamedScriptComponent (owner, c, componentName, newX, newY)
{
    // The order must stay that of the Properties enum, through which the code below addresses
    // these ids.
    addPropertyId ("alpha", 1.0);
    addPropertyId ("fileName", "");
    addPropertyId ("offset", 0);
    addPropertyId ("scale", 1.0);
    addPropertyId ("blendMode", "Normal");
    addPropertyId ("allowCallbacks", false);
    addPropertyId ("popupMenuItems", "");
    addPropertyId ("popupOnRightClick", true);

    setDefaultValue (width, 50);
    setDefaultValue (height, 50);
    setDefaultValue (saveInPreset, false);

    hideUnusedProperties();
    addEarlyPropertyId (getIdFor (fileName));

    // An image restored from the interface data is loaded before any widget exists.
    initPropertyFromTreeOrDefault (fileName);

    // Takes two arguments, but the second has no effect.
    addFunction2 ("setImageFile", [] (ApiClass* o, juce::var name, juce::var) -> juce::var
    {
        static_cast<ScriptImage*> (o)->setImageFile (name.toString());
        return {};
    });
    // Goes through the property, so a script call and an edit of "alpha" end in the same stored
    // value.
    addFunction1 ("setAlpha", [] (ApiClass* o, juce::var a) -> juce::var
    {
        auto* image = static_cast<ScriptImage*> (o);
        image->setPropertyValue (alpha, a, juce::sendNotification);
        return {};
    });
}

ScriptImage::~ScriptImage()
{
    pooledImage.clear();
    const juce::SpinLock::ScopedLockType sl (imageLock);
    blendedImage = {};
}

const juce::StringArray& ScriptImage::getBlendModeNames()
{
    // Built once, at the first call, and never changed afterwards, so the returned reference stays
    // valid and may be read from several threads.
    static const juce::StringArray names = []
    {
        juce::StringArray s;

        for (auto& id : DrawActions::getBlendModeNames())
            s.add (id.toString());

        return s;
    }();

    return names;
}

void ScriptImage::hideUnusedProperties()
{
    ScriptComponent::hideUnusedProperties();

    for (auto index : { (int) bgColour, (int) itemColour, (int) itemColour2, (int) max, (int) min, (int) defaultValue,
                        (int) textColour, (int) macroControl, (int) automationID, (int) linkedTo })
        hidePropertyId (getIdFor (index));
}

juce::StringArray ScriptImage::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == getIdFor (fileName))
    {
        juce::StringArray options { "Load new File" };
        auto* holder = getOwnerProcessor();

        // Without an image pool the list holds just the entry for loading a file.
        if (auto* pool = LoadedImageList::getImagePool (holder != nullptr ? mainControllerOf (holder) : nullptr))
            options.addArray (pool->getReferenceTexts());

        return options;
    }

    if (id == getIdFor (blendMode))
        return getBlendModeNames();

    if (id == getIdFor (allowCallbacks))
        return ScriptPanel::getMouseCallbackLevels();

    return ScriptComponent::getPropertyOptions (id);
}

void ScriptImage::handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                                        juce::NotificationType notification)
{
    if (id == getIdFor (fileName))
    {
        // The base handler is not called for this id: setImageFile stores the name itself, and
        // with sendNotification whatever the caller asked for.
        setImageFile (newValue.toString());
        return;
    }

    if (id == getIdFor (blendMode))
    {
        // The index must be stored before the rebuild below, which reads it. A name not in the
        // list gives -1.
        blendModeIndex.store (getBlendModeNames().indexOf (newValue.toString()));
        ScriptComponent::handlePropertyChange (id, newValue, notification);
        rebuildBlendedImage();
        return;
    }

    ScriptComponent::handlePropertyChange (id, newValue, notification);
}

void ScriptImage::setImageFile (const juce::String& name)
{
    if (name.isEmpty())
        pooledImage.clear();
    else
        pooledImage.load (getOwnerProcessor(), name);

    // The images are complete before the property change goes out, so a listener that answers it
    // with getImage finds the new picture.
    rebuildBlendedImage();
    setPropertyValue (fileName, name, juce::sendNotification);
}

void ScriptImage::rebuildBlendedImage()
{
    const auto source = pooledImage.get();

    juce::Image blended;
    const auto index = blendModeIndex.load();

    // For "Normal" (index 0) or without a source, blended stays a null image, which also drops the
    // former blended copy.
    if (index != 0 && source.isValid())
    {
        // The image starts fully transparent. With an unknown mode (-1) the blend below is skipped
        // and this clear image is kept; it is valid, so getImage returns it and not the
        // placeholder.
        blended = juce::Image (juce::Image::ARGB, source.getWidth(), source.getHeight(), true);

        if (juce::isPositiveAndBelow (index, getBlendModeNames().size()))
            ImageEffects::applyBlend (blended, source, index, 1.0f, {});
    }

    // Taken after the pixel work, for the handover alone: a spin lock keeps the widget's thread
    // busy while it waits, so it must be held briefly.
    const juce::SpinLock::ScopedLockType sl (imageLock);
    blendedImage = blended;
}

juce::Image ScriptImage::getImage() const
{
    juce::Image image;

    if (blendModeIndex.load() == 0)
    {
        image = pooledImage.get();
    }
    else
    {
        const juce::SpinLock::ScopedLockType sl (imageLock);
        image = blendedImage;
    }

    if (image.isValid())
        return image;

    // A width of 0 becomes 1 and one of 100000 becomes 8192, which bounds the memory of the
    // placeholder. NaN passes through jlimit, because its comparisons are all false, so the next
    // step tests for it and uses 1.
    const auto w = juce::jlimit (1.0, 8192.0, parser_text::toDouble (getPropertyValueAt (width)));
    const auto h = juce::jlimit (1.0, 8192.0, parser_text::toDouble (getPropertyValueAt (height)));
    return createMissingImagePlaceholder (std::isfinite (w) ? (int) w : 1, std::isfinite (h) ? (int) h : 1);
}

juce::StringArray ScriptImage::getPopupMenuItems() const
{
    auto lines = juce::StringArray::fromLines (getPropertyValueAt (popupMenuItems).toString());
    // Lines of nothing but spaces go too: "A", an empty line and "B" give two items.
    lines.removeEmptyStrings();
    return lines;
}

juce::Image ScriptImage::createMissingImagePlaceholder (int w, int h)
{
    // The size is raised to at least 1 by 1, as an image needs a positive width and height.
    juce::Image img (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
    juce::Graphics g (img);
    g.fillAll (juce::Colour (0xFF808080));
    g.setColour (juce::Colour (0xFF000000));
    g.drawRect (img.getBounds(), 1);
    g.setFont (juce::Font (14.0f));
    g.drawText ("Missing", img.getBounds(), juce::Justification::centred);
    return img;
}

} // namespace quor
