/*
 * Small bodies that display script values, from a plain text box to displays that poll a live
 * value. The polling ones compare the current value with a stored copy on each tick and repaint
 * when something visible changed, so an idle display costs a comparison but no drawing. Comparison
 * goes through ScriptValueGraph because script values can contain themselves. The
 * component-connected base at the end supplies only size, timer and a weak link, and leaves the
 * tick to its subclasses.
 */
#include "components/script_debug/ValuePopups.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/look_and_feel/FrameworkFonts.h"
#include "components/panels/JSONEditor.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "scripting_base/debug/DebugableObject.h"
#include "scripting_base/debug/DebugInformation.h"

namespace quor
{
namespace
{
/** The code face of the tools, standing for "Consolas". */
juce::Font codeFont()
{
    return FrameworkFonts::getSourceCodeProRegular (14.0f);
}

int textWidth (const juce::Font& f, const juce::String& t)
{
    // Rounded up, so that a fraction of a point does not make the text too wide for its area.
    return (int) std::ceil (f.getStringWidthFloat (t));
}
} // namespace

//==============================================================================
SimpleVarBody::SimpleVarBody (const juce::var& v) : value (v), text (getTextFor (v))
{
    // Virtual calls in a base constructor stay in this class, so a subclass also starts at 128 x
    // 32. One that needs another size must set it itself, as PrimitiveArrayDisplay does at the end
    // of its own constructor.
    setSize (getPreferredWidth(), getPreferredHeight());
}

juce::String SimpleVarBody::getTextFor (const juce::var& v)
{
    if (auto* o = getDebugableObject (v))
        return o->getDebugName();

    return cutValueForDisplay (v.toString());
}

void SimpleVarBody::paint (juce::Graphics& g)
{
    g.setFont (FrameworkFonts::getLatoBold (14.0f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

void SimpleVarBody::mouseDown (const juce::MouseEvent&)
{
    // Plain values such as numbers and strings have no structure to browse, so a click on them
    // does nothing.
    if (value.getDynamicObject() == nullptr && ! value.isArray())
        return;

    // Without an enclosing floating tile there is no root popup to show the viewer in, and the
    // click is ignored.
    if (auto* tile = findParentComponentOfClass<FloatingTile>())
    {
        // The displayable copy: a script value may hold itself, which JSON text never ends on.
        auto* viewer = new JSONEditor (convertToDisplayableJSON (value));
        viewer->setSize (600, 400);
        viewer->setName ("JSON Viewer");
        tile->showComponentInRootPopup (viewer, this, { getWidth() / 2, getHeight() });
    }
}

//==============================================================================
namespace
{
// Picks the display mode from the name alone; the value's type plays no part. The colour test
// comes first and matches a part of the name, so "bgColour" gets a circle in the value's colour.
// The boolean names must match whole and in case: "enabled" does, "isEnabled" falls through to
// text.
int displayModeFor (const juce::Identifier& name)
{
    static const juce::Array<juce::Identifier> booleanNames { "visible", "enabled", "on" };

    if (name.toString().containsIgnoreCase ("colour"))
        return LiveUpdateVarBody::colourMode;

    return booleanNames.contains (name) ? LiveUpdateVarBody::booleanMode : LiveUpdateVarBody::textMode;
}
} // namespace

LiveUpdateVarBody::LiveUpdateVarBody (PooledUIUpdater* updater, const juce::Identifier& n, const std::function<juce::var()>& f)
    : SimpleVarBody (f ? f() : juce::var()),
      PooledUIUpdater::SimpleTimer (updater, updater != nullptr),
      name (n),
      valueFunction (f),
      displayMode (displayModeFor (n))
{
}

juce::String LiveUpdateVarBody::getDisplayText() const
{
    juce::String s;

    if (name.isValid() && name.toString().isNotEmpty())
        s << name.toString() << ": ";

    // The circle modes show just the name here, because paint draws their value as a circle at the
    // right end.
    if (displayMode == textMode)
        s << text;

    return s;
}

int LiveUpdateVarBody::getPreferredWidth() const
{
    return textWidth (codeFont(), getDisplayText()) + 35;
}

void LiveUpdateVarBody::timerCallback()
{
    const auto now = valueFunction ? valueFunction() : juce::var();

    // A script's value: a double that was a text before reads it as toDouble does, and an
    // array set anew may hold itself or share its parts without end.
    if (! ScriptValueGraph::equalsForDisplay (now, value))
    {
        // Set before the fade below, which brings it to 0.95 in the same tick. The alpha therefore
        // differs from its earlier value, and a change is certain to be repainted.
        alpha = 1.0f;
        value = now;

        if (displayMode == colourMode)
            text = "colour";
        else if (displayMode == booleanMode)
            text = (bool) value ? "true" : "";
        else
            text = getTextFor (value);

        // The body grows for a longer text but does not shrink for a shorter one, which keeps a
        // fluctuating value from resizing the popup constantly.
        if (getWidth() < getPreferredWidth())
            resizeRecursive (this);
    }

    const auto before = alpha;
    alpha = juce::jmax (0.0f, alpha - 0.05f);

    // At rest alpha stays at 0 and no repaint is requested.
    if (alpha != before)
        repaint();
}

void LiveUpdateVarBody::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth(), H = (float) getHeight();
    // The background is a pill inset by 6 at the sides and 8 at top and bottom. At 128 x 32 it
    // measures 116 x 16 with a corner radius of 8; the limits keep a tiny component from giving
    // negative sizes.
    const auto w = juce::jmax (W - 12.0f, 0.0f), h = juce::jmax (H - 16.0f, 0.0f);
    const auto s = getStrength();

    g.setColour (juce::Colours::black.withAlpha (s * 0.7f));
    g.fillRoundedRectangle (6.0f, 8.0f, w, h, h / 2.0f);

    const auto white = juce::Colours::white.withAlpha (s);
    g.setColour (white);
    g.setFont (codeFont());
    g.drawText (getDisplayText(), juce::Rectangle<float> (18.0f, 12.0f, juce::jmax (w - 24.0f, 0.0f), juce::jmax (h - 8.0f, 0.0f)),
                juce::Justification::centredLeft, true);

    if (displayMode == textMode)
        return;

    // The circle sits at the pill's right end with a margin of one point. For a 116 x 16 pill d is
    // 16, so the circle starts at x = 107, is 14 wide and ends at 121, where the pill ends at 122.
    const auto d = juce::jmin (w, h);
    const juce::Rectangle<float> circle (w + 7.0f - d, 9.0f, juce::jmax (d - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));
    g.drawEllipse (circle, 1.0f);

    if (displayMode == booleanMode)
    {
        if (text == "true")
            g.fillEllipse (w + 9.0f - d, 11.0f, juce::jmax (circle.getWidth() - 4.0f, 0.0f), juce::jmax (circle.getHeight() - 4.0f, 0.0f));
    }
    else
    {
        g.setColour (getColourFromVar (value));
        g.fillEllipse (circle.reduced (1.0f));
    }
}

//==============================================================================
PrimitiveArrayDisplay::PrimitiveArrayDisplay (PooledUIUpdater* updater, const juce::var& arrayValue)
    : SimpleVarBody (arrayValue),
      PooledUIUpdater::SimpleTimer (updater, updater != nullptr)
{
    if (const auto* a = arrayValue.getArray())
    {
        numElements = a->size();
        // addArray stops at the end of the source, so an array shorter than the limit is copied
        // whole.
        cachedValues.addArray (*a, 0, maxShownElements);
    }

    const auto f = codeFont();
    const auto moreLine = getMoreLineText (numElements);
    const auto numLines = cachedValues.size() + (moreLine.isEmpty() ? 0 : 1);
    // Counts the closing line too: 130 elements make 128 value lines and "(2 more)", so 129 line
    // heights. The 16 points are the margins of 8 that paint leaves above and below.
    preferredHeight = juce::roundToInt ((float) numLines * f.getHeight()) + 16;

    int widest = textWidth (f, moreLine);

    for (const auto& v : cachedValues)
        widest = juce::jmax (widest, textWidth (f, v.toString()));

    // The label is measured once, and the fixed 80 points leave room for the index, the equals
    // sign and the side margins.
    preferredWidth = widest + textWidth (f, label) + 80;
    setSize (preferredWidth, preferredHeight);
}

juce::String PrimitiveArrayDisplay::getMoreLineText (int numElements)
{
    return numElements > maxShownElements ? "(" + juce::String (numElements - maxShownElements) + " more)" : juce::String();
}

bool PrimitiveArrayDisplay::isPrimitiveArray (const juce::var& v)
{
    const auto* a = v.getArray();

    if (a == nullptr)
        return false;

    // An empty array passes, since no element speaks against it. The search ends at the first
    // nested value.
    for (const auto& e : *a)
        if (e.isObject() || e.isArray())
            return false;

    return true;
}

void PrimitiveArrayDisplay::registerWith (ComponentWithPreferredSize::BodyFactory& factory,
                                          std::function<PooledUIUpdater* (juce::Component* parent)> updaterOfParent)
{
    // The updater function is captured by copy, because the creator runs long after this call has
    // returned.
    factory.registerFunction ([updaterOfParent] (juce::Component* parent, const juce::var& v) -> ComponentWithPreferredSize*
    {
        auto* updater = updaterOfParent ? updaterOfParent (parent) : nullptr;

        if (updater == nullptr || ! isPrimitiveArray (v))
            return nullptr;

        return new PrimitiveArrayDisplay (updater, v);
    });
}

void PrimitiveArrayDisplay::timerCallback()
{
    // The var shares the script's array by reference, so elements edited in place show up here. A
    // new array assigned to the script's variable does not; this display stays with the one it was
    // built for.
    const auto* live = value.getArray();

    if (live == nullptr)
        return;

    // A new size matters by itself only if the closing line is affected. From 200 to 201 its
    // number changes and from 129 to 128 it disappears, but from 10 to 9 nothing drawn changes.
    bool changed = live->size() != numElements && juce::jmax (live->size(), numElements) > maxShownElements;
    numElements = live->size();

    for (int i = 0; i < juce::jmin (numElements, maxShownElements); ++i)
    {
        const auto& element = live->getReference (i);

        if (i >= cachedValues.size())
        {
            // The loop runs upwards, so the first index beyond the cache equals its size and the
            // appended element lands at index i.
            cachedValues.add (element);
            changed = true;
        }
        else if (! ScriptValueGraph::equalsForDisplay (cachedValues.getReference (i), element))
        {
            cachedValues.set (i, element);
            changed = true;
        }
    }

    if (changed)
        repaint();
}

void PrimitiveArrayDisplay::paint (juce::Graphics& g)
{
    juce::AttributedString s;
    const auto f = codeFont();

    for (int i = 0; i < cachedValues.size(); ++i)
    {
        s.append (label + "[" + juce::String (i) + "] = ", f, juce::Colours::white.withAlpha ((juce::uint8) 0x66));
        // The line feed after each value also puts the closing line on a line of its own.
        s.append (cachedValues[i].toString() + "\n", f, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    }

    if (const auto moreLine = getMoreLineText (numElements); moreLine.isNotEmpty())
        s.append (moreLine, f, juce::Colours::white.withAlpha ((juce::uint8) 0x66));

    s.draw (g, juce::Rectangle<float> (8.0f, 8.0f, juce::jmax ((float) getWidth() - 16.0f, 0.0f), juce::jmax ((float) getHeight() - 16.0f, 0.0f)));
}

//==============================================================================
MapItemWithScriptComponentConnection::MapItemWithScriptComponentConnection (ScriptComponent* c, PooledUIUpdater* updater, int width, int height)
    : PooledUIUpdater::SimpleTimer (updater, updater != nullptr),
      preferredWidth (width),
      preferredHeight (height),
      component (c)
{
    // The size is applied once here. Changing preferredWidth or preferredHeight later does not
    // resize the component by itself.
    setSize (width, height);
}

MapItemWithScriptComponentConnection::~MapItemWithScriptComponentConnection() = default;

} // namespace quor
