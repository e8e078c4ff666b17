// Feeds arbitrary bytes to the layout check as layout JSON text: it must return a result
// (never crash, hang or recurse without bound), and an accepted layout must pass the tree
// check again when written out and read back, unless the text written is longer than the
// check's text bound (it writes a line per value, indented by its depth, so values nested
// deep write out many times their input) and is refused for that alone. Every tile's layout data of an accepted layout
// is then read as a container reads it: each number stays within the bound its readers give
// (the sanitizers of the fuzz build catch a conversion that overflows).
#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/LayoutJsonCheck.h"
#include "tools/fuzz/FuzzTimeout.h"

#include <cmath>

namespace
{

// The check bounds the nesting (LayoutJsonCheck::maxDepth), so this recursion is bounded too.
void readLayoutData (const juce::var& panel)
{
    auto* o = panel.getDynamicObject();

    if (o == nullptr)
        return;

    using LayoutData = quor::FloatingTile::LayoutData;
    LayoutData l;
    l.fromDynamicObject (o->getProperty ("LayoutData"));

    const auto size = l.getCurrentSize();
    const auto inBound = [] (double v) { return std::isfinite (v) && std::abs (v) <= LayoutData::maxNumber; };

    if (! inBound (size) || ! inBound ((double) l.getMinSize()) || ! inBound ((double) l.getForceTitleState()))
        __builtin_trap();

    (void) l.isFolded();
    (void) l.canBeFolded();
    (void) l.mustShowFoldButton();
    (void) l.isVisible();

    if (auto* children = o->getProperty ("Content").getArray())
        for (const auto& child : *children)
            readLayoutData (child);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    juce::var parsed;

    if (quor::LayoutJsonCheck::checkText (text, parsed).wasOk())
    {
        juce::var again;
        const auto written = juce::JSON::toString (parsed, false, 8);
        const auto r = quor::LayoutJsonCheck::checkText (written, again);

        if (r.failed() && (written.getNumBytesAsUTF8() <= quor::LayoutJsonCheck::maxTextBytes || ! again.isVoid()))
            __builtin_trap();

        readLayoutData (parsed);
    }

    return 0;
}
