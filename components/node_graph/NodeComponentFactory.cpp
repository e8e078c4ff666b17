/*
 * Draws the icons of the node boxes as filled juce::Path shapes. A name is cleaned to an id,
 * looked up in a static cache and, on a miss, matched against a chain of comparisons that picks a
 * drawing function. An id without a drawing gives an empty path, which the button shape then fills
 * with letters. Paths are returned by value, so a caller can change its copy and leave the cached
 * one as it was.
 */
#include "NodeComponentFactory.h"

#include <map>

namespace nodeflow
{
namespace
{
juce::Path powerIcon()
{
    juce::Path p;
    // JUCE measures arc angles clockwise from twelve o'clock, so running from 0.6 to 2 pi - 0.6
    // leaves a gap of 1.2 radians at the top, where the upright bar goes.
    p.addCentredArc (50.0f, 55.0f, 38.0f, 38.0f, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.6f, true);
    juce::Path out;
    // The arc is only a line; stroking turns it into an outline that can be filled. The bar is
    // added to the result afterwards, or it would be stroked as well.
    juce::PathStrokeType (10.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (out, p);
    out.addRoundedRectangle (45.0f, 0.0f, 10.0f, 50.0f, 5.0f);
    return out;
}

juce::Path crossIcon()
{
    juce::Path p;
    p.addLineSegment ({ 10.0f, 10.0f, 90.0f, 90.0f }, 14.0f);
    p.addLineSegment ({ 90.0f, 10.0f, 10.0f, 90.0f }, 14.0f);
    return p;
}

juce::Path parameterIcon()
{
    juce::Path p;
    for (int i = 0; i < 3; ++i)
    {
        // x takes 15, 50 and 85 while the circles step down from 20 to 45 to 70. Half the circle's
        // width is subtracted to centre it on its bar.
        const auto x = 15.0f + 35.0f * (float) i;
        p.addRectangle (x - 3.0f, 0.0f, 6.0f, 100.0f);
        p.addEllipse (x - 12.0f, 20.0f + 25.0f * (float) i, 24.0f, 24.0f);
    }
    return p;
}

juce::Path snowflakeIcon()
{
    juce::Path p;
    for (int i = 0; i < 3; ++i)
    {
        // Angles of 0, 60 and 120 degrees give six arms, because each segment runs through the
        // centre to both sides: for i = 0 from (50, 2) to (50, 98).
        const auto a = juce::MathConstants<float>::pi * (float) i / 3.0f;
        const juce::Point<float> d (std::sin (a) * 48.0f, std::cos (a) * 48.0f);
        p.addLineSegment ({ 50.0f - d.x, 50.0f - d.y, 50.0f + d.x, 50.0f + d.y }, 9.0f);
    }
    return p;
}

juce::Path newNodeIcon()
{
    juce::Path p;
    p.addRoundedRectangle (0.0f, 20.0f, 70.0f, 50.0f, 6.0f);
    // This bar and the next share the centre (87.5, 49) and form a plus sign.
    p.addRectangle (75.0f, 45.0f, 25.0f, 8.0f);
    p.addRectangle (83.5f, 36.5f, 8.0f, 25.0f);
    return p;
}
juce::Path clipboardIcon()
{
    // A board with its clip and two lines of text.
    juce::Path p;
    p.addRoundedRectangle (12.0f, 10.0f, 76.0f, 90.0f, 8.0f);
    p.addRoundedRectangle (32.0f, 0.0f, 36.0f, 18.0f, 5.0f);
    p.addRectangle (26.0f, 40.0f, 48.0f, 8.0f);
    p.addRectangle (26.0f, 60.0f, 34.0f, 8.0f);
    // With even-odd filling, overlaps become holes: the text lines are cut out of the board, and
    // so is the part of the clip from y = 10 to 18.
    p.setUsingNonZeroWinding (false);
    return p;
}
juce::Path oldNodeIcon()
{
    // A node box with a returning arrow over it: a node of the network that comes back.
    juce::Path p;
    p.addRoundedRectangle (0.0f, 45.0f, 70.0f, 50.0f, 6.0f);
    juce::Path arc;
    arc.addCentredArc (70.0f, 40.0f, 22.0f, 22.0f, 0.0f, -1.2f, 1.9f, true);
    juce::PathStrokeType (8.0f).createStrokedPath (arc, arc);
    p.addPath (arc);
    p.addTriangle (78.0f, 60.0f, 100.0f, 52.0f, 84.0f, 40.0f);
    return p;
}
juce::Path commentBubbleIcon()
{
    // A speech bubble with three lines of text.
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, 100.0f, 70.0f, 12.0f);
    p.addTriangle (20.0f, 65.0f, 45.0f, 65.0f, 18.0f, 95.0f);

    for (int i = 0; i < 3; ++i)
        p.addRectangle (18.0f, 16.0f + 15.0f * (float) i, i == 2 ? 40.0f : 64.0f, 7.0f);

    p.setUsingNonZeroWinding (false);
    return p;
}
juce::Path nextIcon()
{
    // A chevron pointing right.
    juce::Path p;
    p.startNewSubPath (30.0f, 10.0f);
    p.lineTo (70.0f, 50.0f);
    p.lineTo (30.0f, 90.0f);
    juce::Path out;
    juce::PathStrokeType (14.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (out, p);
    return out;
}

juce::Path serialIcon()
{
    // Three boxes one after the other, joined by a line.
    juce::Path p;
    // The boxes start at y = 0, 36 and 72 and are 24 high, so the two bars of 12 below fill the
    // gaps exactly.
    for (int i = 0; i < 3; ++i)
        p.addRoundedRectangle (25.0f, (float) i * 36.0f, 50.0f, 24.0f, 4.0f);
    p.addRectangle (47.0f, 24.0f, 6.0f, 12.0f);
    p.addRectangle (47.0f, 60.0f, 6.0f, 12.0f);
    return p;
}

juce::Path parallelIcon()
{
    // One line that splits into three boxes side by side and joins again.
    juce::Path p;
    p.addRectangle (47.0f, 0.0f, 6.0f, 15.0f);
    p.addRectangle (10.0f, 15.0f, 80.0f, 6.0f);
    for (int i = 0; i < 3; ++i)
        p.addRoundedRectangle (2.0f + (float) i * 34.0f, 30.0f, 28.0f, 40.0f, 4.0f);
    p.addRectangle (10.0f, 79.0f, 80.0f, 6.0f);
    p.addRectangle (47.0f, 85.0f, 6.0f, 15.0f);
    return p;
}
} // namespace

juce::Path NodeComponentFactory::createPath (const juce::String& name)
{
    // Every box asks for the same few icons; stroking them once is enough. The boxes are
    // made on the message thread only, so the cache needs no lock.
    static std::map<juce::String, juce::Path> cache;
    const auto id = sanitiseId (name);

    if (auto it = cache.find (id); it != cache.end())
        return it->second;

    // Empty results are stored too, so an unknown name runs through the comparisons only once.
    return cache[id] = createUncachedPath (id);
}

juce::Path NodeComponentFactory::createUncachedPath (const juce::String& id)
{

    if (id == "on" || id == "soft_bypass" || id == "branch")
        return powerIcon();
    if (id == "close" || id == "delete")
        return crossIcon();
    if (id == "parameter")
        return parameterIcon();
    if (id == "freeze")
        return snowflakeIcon();
    if (id == "newnode")
        return newNodeIcon();
    if (id == "comment")
        return commentBubbleIcon();
    if (id == "clipboard")
        return clipboardIcon();
    if (id == "oldnode")
        return oldNodeIcon();
    if (id == "next")
        return nextIcon();
    if (id == "chain" || id == "frame1_block" || id == "frame2_block" || id == "fix32_block" || id == "midichain"
        || id == "no_midi" || id == "oversample4x")
        return serialIcon();
    if (id == "split" || id == "multi" || id == "clone")
        return parallelIcon();

    return {};
}

juce::Path NodeComponentFactory::createButtonShape (const juce::String& name)
{
    auto p = createPath (name);

    if (! p.isEmpty())
        return p;

    juce::GlyphArrangement glyphs;
    // The letters come from the name as given, not from its cleaned id: "gain" becomes "GA".
    glyphs.addLineOfText (juce::Font (20.0f), name.substring (0, 2).toUpperCase(), 0.0f, 20.0f);
    glyphs.createPath (p);
    return p;
}

} // namespace nodeflow
