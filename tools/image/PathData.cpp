#include "tools/image/PathData.h"

#include "tools/text/BoundedBase64.h"

#include <cmath>

namespace quor::path_data
{

juce::Result keepIfBoundsFinite (juce::Path& path)
{
    // The bounds skip a NaN (its comparisons are all false), so every point is looked at too;
    // a coordinate near FLT_MAX gives finite bounds but lengths and areas that overflow.
    bool finite = true;

    for (juce::Path::Iterator i (path); finite && i.next();)
        finite = isUsableCoordinate (i.x1) && isUsableCoordinate (i.y1) && isUsableCoordinate (i.x2) && isUsableCoordinate (i.y2)
                 && isUsableCoordinate (i.x3) && isUsableCoordinate (i.y3);

    const auto b = path.getBounds();

    if (finite && std::isfinite (b.getX()) && std::isfinite (b.getY()) && std::isfinite (b.getWidth()) && std::isfinite (b.getHeight()))
        return juce::Result::ok();

    path.clear();
    return juce::Result::fail ("the path holds a coordinate or bounds that are not finite");
}

juce::Result read (const void* data, size_t numBytes, juce::Path& result)
{
    result.clear();

    if (data == nullptr || numBytes == 0)
        return juce::Result::fail ("no path data");

    result.loadPathFromData (data, numBytes);
    return keepIfBoundsFinite (result);
}

juce::Result readBase64 (const juce::String& text, size_t maxBytes, juce::Path& result)
{
    result.clear();
    juce::MemoryBlock bytes;

    if (auto r = BoundedBase64::decode (text, bytes, maxBytes); r.failed())
        return r;

    return read (bytes.getData(), bytes.getSize(), result);
}

} // namespace quor::path_data
