/*
 * Loads pool images for scripts and keeps them under pretty names. A load locks the list twice,
 * with the decoding between: first to look for an entry whose reference is unchanged, then to find
 * the name again and store the result. The static loader works without a list and prefers the
 * expansions' route to the controller's pool. Lookups copy the image out under the same spin lock.
 */
#include "scripting/graphics/LoadedImageList.h"

#include "compression/pools/PoolCollection.h"
#include "core/main_controller/MainController.h"
#include "expansions/ExpansionHandler.h"
#include "tools/image/ImageDecoder.h"

namespace quor
{

ImagePool* LoadedImageList::getImagePool (MainController* mc)
{
    auto* pools = mc != nullptr ? mc->getResourcePools() : nullptr;
    return pools != nullptr ? &pools->getImagePool() : nullptr;
}

ImagePool::ManagedPtr LoadedImageList::loadPooledImage (MainController* mc, const juce::String& reference)
{
    ImagePool::ManagedPtr loaded;

    // With an expansion handler present, it gets the reference; the pool is asked directly only
    // without one. A pool from getImagePool also proves that mc is not null.
    if (auto* expansions = ExpansionHandler::getFrom (mc))
        loaded = expansions->loadImageReference (reference, LoadStrong);
    else if (auto* pool = getImagePool (mc))
        loaded = pool->loadFromReference (PoolReference (mc->getResourcePoolHost(), reference, FileHandlerBase::Images), LoadStrong);

    // Every image of a script interface comes through here: a reference the pool cannot
    // give (missing, damaged, or an image larger than the decoder takes) says so once per load.
    if (mc != nullptr && reference.isNotEmpty() && (loaded.getData() == nullptr || ! loaded.getData()->isValid()))
        mc->getConsoleHandler().writeToConsole ("Image " + reference + " can't be loaded: it is missing, damaged, longer than "
                                                    + juce::String (ImageDecoder::maxSide) + " pixels a side or more than "
                                                    + juce::String (ImageDecoder::maxPixels) + " pixels", 1);

    return loaded;
}

// The caller must hold the lock: load and clear change the entries from another thread.
int LoadedImageList::indexOf (const juce::String& prettyName) const
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries.getReference (i).prettyName == prettyName)
            return i;

    return -1;
}

bool LoadedImageList::load (MainController* mc, const juce::String& reference, const juce::String& prettyName)
{
    auto* pool = getImagePool (mc);

    if (pool == nullptr)
        return false;

    const PoolReference ref (mc->getResourcePoolHost(), reference, FileHandlerBase::Images);

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        const auto index = indexOf (prettyName);

        if (index >= 0 && entries.getReference (index).image.getRef().getHashCode() == ref.getHashCode())
            return true;
    }

    // Loading decodes the file: done outside the lock.
    auto loaded = loadPooledImage (mc, reference);
    const bool found = loaded.getData() != nullptr && loaded.getData()->isValid();

    const juce::SpinLock::ScopedLockType sl (lock);
    // The lock was released during decoding, so the earlier index may be stale. Looking the name
    // up again also keeps names unique.
    const auto index = indexOf (prettyName);

    if (index >= 0)
    {
        // The image is replaced even when the load failed; the name then stays listed and get
        // returns a null image.
        entries.getReference (index).image = std::move (loaded);
        return found;
    }

    if (found)
        entries.add ({ std::move (loaded), prettyName });

    return found;
}

void LoadedImageList::clear()
{
    // Declared outside the locked block so that the old entries are destroyed after the lock is
    // released and no other thread spins meanwhile.
    juce::Array<Entry> old;

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        old.swapWith (entries);
    }
}

bool LoadedImageList::isLoaded (const juce::String& prettyName) const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return indexOf (prettyName) >= 0;
}

juce::Image LoadedImageList::get (const juce::String& prettyName) const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    const auto index = indexOf (prettyName);

    if (index < 0)
        return {};

    auto* data = entries.getReference (index).image.getData();
    return data != nullptr ? *data : juce::Image();
}

int LoadedImageList::size() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return entries.size();
}

} // namespace quor
