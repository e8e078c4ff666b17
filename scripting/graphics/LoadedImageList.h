#pragma once

#include "compression/pools/SharedPoolBase.h"

namespace quor
{

class MainController;

/** Images a script object loaded from the project's image pool under pretty names (script
    panels and script look-and-feel objects), in loading order, names unique.

    load: an existing name keeps its place and takes the new reference's image only when the
    reference changed (compared by its 64-bit hash); a new name is appended only when the
    pool has the image. The entries keep their images alive (strong pool pointers).

    Threads: load and clear on the thread that runs the script, get from the recording
    thread of a paint routine; the list is guarded by a spin lock (images are shared pixel
    data, so a copy is cheap).
*/
class LoadedImageList
{
public:
    /** The image pool of the controller's resource pools, null when there is none. */
    static ImagePool* getImagePool (MainController* mc);

    /** Loads the reference strongly: an "{EXP::name}" reference through that expansion's image
        pool, anything else through the controller's pool (wildcards resolved by its pool
        host). An empty handle without a pool or without the file. */
    static ImagePool::ManagedPtr loadPooledImage (MainController* mc, const juce::String& reference);

    /** Loads the reference (wildcards resolved by the controller's pool host) under the name;
        false when no image was found (nothing is added then). */
    bool load (MainController* mc, const juce::String& reference, const juce::String& prettyName);

    void clear();
    bool isLoaded (const juce::String& prettyName) const;

    /** The image of the first entry with the name, or a null image. */
    juce::Image get (const juce::String& prettyName) const;

    int size() const;

private:
    struct Entry
    {
        ImagePool::ManagedPtr image;
        juce::String prettyName;
    };

    int indexOf (const juce::String& prettyName) const;

    mutable juce::SpinLock lock;
    juce::Array<Entry> entries;
};

} // namespace quor
