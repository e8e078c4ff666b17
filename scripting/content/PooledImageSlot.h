#pragma once

#include "compression/pools/SharedPoolBase.h"

namespace quor
{

class ProcessorWithScriptingContent;

/** One image of the project's image pool that a script component shows (a script image, the
    filmstrip skin of a knob or button). The pool entry is held strongly while the slot holds
    it, so the pool never drops the image under a widget.

    Threads: load and clear on the thread that runs the script; get from the message thread.
    The entry is swapped under a spin lock (images are shared pixel data: a copy is cheap).
*/
class PooledImageSlot
{
public:
    /** Loads the reference (wildcards resolved by the controller's pool host) from the image
        pool of the processor's controller. An empty text, no pool or a reference the pool
        cannot find leave the slot empty. True when an image was loaded. */
    bool load (ProcessorWithScriptingContent* holder, const juce::String& reference);

    void clear();

    /** The image, or a null image when the slot is empty. */
    juce::Image get() const;

private:
    mutable juce::SpinLock lock;
    ImagePool::ManagedPtr image;
};

} // namespace quor
