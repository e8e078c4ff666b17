// Feeds arbitrary bytes to the activity light's path reader as the "Base64MidiPath" text of a
// layout: it must return a path (empty for anything that is not a whole, finite path) and
// never crash or hang; a path it accepts has finite bounds and reads back the same when
// written out again.
#include "components/panels/StatusPanels.h"
#include "tools/platform/OutsideData.h"
#include "tools/fuzz/FuzzTimeout.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;

    // A layout's text is strict UTF-8 (the layout reader checks it); other bytes are no text.
    juce::String text;

    if (quor::outside_data::toText (data, size, text).failed())
        return 0;

    const auto path = quor::ActivityLedPanel::decodePath (text);
    const auto b = path.getBounds();

    if (! (std::isfinite (b.getX()) && std::isfinite (b.getY()) && std::isfinite (b.getWidth()) && std::isfinite (b.getHeight())))
        __builtin_trap();

    if (! path.isEmpty())
    {
        juce::MemoryOutputStream out;
        path.writePathToStream (out);

        if (quor::ActivityLedPanel::decodePath (out.getMemoryBlock().toBase64Encoding()).getBounds() != b)
            __builtin_trap();
    }

    return 0;
}
