/*
 * Builds small icons as juce::Path shapes in code, on a grid of roughly 20 by 20 units. Helpers in
 * the unnamed namespace each draw one shape; the two createPath() methods pass the requested name
 * through sanitiseId(), note the names they know in `ids` and return the matching shape, or an
 * empty path for any other name. Both factories share the cross and the cable.
 */
#include "NodeEditorIcons.h"

namespace nodeflow
{
namespace
{
// Turns lines into the outline of a stroke, because a bare line has no area to fill. The thickness
// becomes part of the shape and scales with it.
juce::Path strokeOf (const juce::Path& lines, float thickness)
{
    juce::Path p;
    juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (p, lines);
    return p;
}

juce::Path cross()
{
    juce::Path l;
    l.startNewSubPath (2, 2);
    l.lineTo (18, 18);
    l.startNewSubPath (18, 2);
    l.lineTo (2, 18);
    return strokeOf (l, 3.0f);
}

juce::Path plus()
{
    juce::Path l;
    l.startNewSubPath (10, 2);
    l.lineTo (10, 18);
    l.startNewSubPath (2, 10);
    l.lineTo (18, 10);
    return strokeOf (l, 3.0f);
}

juce::Path gotoArrow()
{
    juce::Path l;
    l.addRoundedRectangle (2.0f, 6.0f, 12.0f, 12.0f, 2.0f);
    auto p = strokeOf (l, 2.0f);
    juce::Path a;
    // The shaft starts at (8, 12), the centre of the box, which spans 2 to 14 across and 6 to 18
    // down.
    a.startNewSubPath (8, 12);
    a.lineTo (18, 2);
    a.startNewSubPath (11, 2);
    a.lineTo (18, 2);
    a.lineTo (18, 9);
    p.addPath (strokeOf (a, 2.0f));
    return p;
}

juce::Path cablePlugs()
{
    juce::Path p;
    p.addEllipse (1.0f, 13.0f, 6.0f, 6.0f);
    p.addEllipse (13.0f, 1.0f, 6.0f, 6.0f);
    juce::Path l;
    // The cable joins the centres of the plugs: the first ellipse starts at (1, 13) and is 6 wide
    // and high, which gives (4, 16).
    l.startNewSubPath (4, 16);
    l.cubicTo (4, 4, 16, 16, 16, 4);
    p.addPath (strokeOf (l, 2.0f));
    return p;
}

juce::Path magnifier()
{
    juce::Path l;
    l.addEllipse (2.0f, 2.0f, 11.0f, 11.0f);
    l.startNewSubPath (11.5f, 11.5f);
    l.lineTo (18, 18);
    return strokeOf (l, 2.5f);
}

juce::Path dragHandle()
{
    juce::Path p;
    p.addEllipse (6.0f, 6.0f, 8.0f, 8.0f);
    juce::Path l;
    l.addEllipse (2.0f, 2.0f, 16.0f, 16.0f);
    p.addPath (strokeOf (l, 1.5f));
    return p;
}

juce::Path pencil()
{
    juce::Path l;
    l.startNewSubPath (3, 17);
    l.lineTo (4, 12);
    l.lineTo (14, 2);
    l.lineTo (18, 6);
    l.lineTo (8, 16);
    l.closeSubPath();
    return strokeOf (l, 2.0f);
}
} // namespace

juce::Path ConnectionIcons::createPath (const juce::String& name)
{
    const auto id = sanitiseId (name);
    for (auto* known : { "delete", "goto", "local", "search" })
        ids.addIfNotAlreadyThere (known);

    if (id == "delete")
        return cross();
    if (id == "goto")
        return gotoArrow();
    if (id == "local")
        return cablePlugs();
    if (id == "search")
        return magnifier();
    return {};
}

namespace parameter::ui
{
const juce::StringArray& Factory::getIconIds()
{
    static const juce::StringArray names { "add", "delete", "local", "drag", "edit" };
    return names;
}

juce::Path Factory::createPath (const juce::String& name)
{
    const auto id = sanitiseId (name);
    ids.addArray (getIconIds());

    if (id == "add")
        return plus();
    if (id == "delete")
        return cross();
    if (id == "local")
        return cablePlugs();
    if (id == "drag")
        return dragHandle();
    if (id == "edit")
        return pencil();
    return {};
}
} // namespace parameter::ui

} // namespace nodeflow
