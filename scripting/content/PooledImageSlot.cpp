/*
 * Keeps one pooled image for a widget: load fetches a new entry before taking the lock and swaps
 * it in, clear swaps in an empty one, and get copies the image out under the same lock.
 */
#include "scripting/content/PooledImageSlot.h"

#include "compression/pools/PoolCollection.h"
#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/MainController.h"
#include "scripting/graphics/LoadedImageList.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{

bool PooledImageSlot::load (ProcessorWithScriptingContent* holder, const juce::String& reference)
{
    ImagePool::ManagedPtr loaded;

    if (reference.isNotEmpty())
    {
        auto* controlled = dynamic_cast<ControlledObject*> (holder);
        auto* mc = controlled != nullptr ? controlled->getMainController() : nullptr;

        loaded = LoadedImageList::loadPooledImage (mc, reference);
    }

    // Judged before the swap, since loaded holds the previous entry afterwards.
    const bool found = loaded.getData() != nullptr && loaded.getData()->isValid();

    // The old entry is released after the lock.
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        std::swap (image, loaded);
    }

    return found;
}

void PooledImageSlot::clear()
{
    // Declared before the lock, so it is destroyed after the unlock.
    ImagePool::ManagedPtr old;
    const juce::SpinLock::ScopedLockType sl (lock);
    std::swap (image, old);
}

juce::Image PooledImageSlot::get() const
{
    const juce::SpinLock::ScopedLockType sl (lock);

    if (auto* data = image.getData())
        return *data;

    return {};
}

} // namespace quor
