/*
 * Draws the small boxes that show a broadcaster's sources and targets in its map, and registers
 * the functions that make them. Each create function checks the var it is handed and returns null
 * when the shape does not fit, so a constructor reached that way gets a live component. After that
 * a box reaches its component through getScriptComponent(), tested for null at each use because
 * the script may drop the component while the box is open. The boxes poll: timerCallback()
 * compares the current state with the one last shown and asks for a repaint only on a difference,
 * and paint() draws from the stored state. The property box leaves polling to its rows.
 */
#include "components/script_debug/ComponentMapItems.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "scripting/content/ComponentLookup.h"

namespace quor::ScriptingObjects
{

ComponentValueDisplay::ComponentValueDisplay (ScriptComponent* c, PooledUIUpdater* updater)
    : MapItemWithScriptComponentConnection (c, updater, 170, 52)
{
}

ComponentWithPreferredSize* ComponentValueDisplay::create (const juce::var& value, PooledUIUpdater* updater)
{
    if (auto* c = dynamic_cast<ScriptComponent*> (value.getObject()))
        return new ComponentValueDisplay (c, updater);

    return nullptr;
}

// A component that is gone counts as value 0, so its bar drops to the minimum instead of keeping a
// stale value.
void ComponentValueDisplay::timerCallback()
{
    auto* c = getScriptComponent();
    const auto v = c != nullptr ? (float) c->getValueNormalized() : 0.0f;

    if (v != lastValue)
    {
        lastValue = v;
        changed = 1;
        repaintFlag = 1;
        flashLevel = 1.0f;
    }

    // The fade runs in the same tick as a change: a new value sets flashLevel to 1, this line
    // takes it to 0.95, and the difference triggers the repaint. A change therefore needs no
    // repaint call of its own, and the box stops repainting once the level reaches 0.
    const auto faded = juce::jmax (0.0f, flashLevel - 0.05f);

    if (faded != flashLevel)
    {
        flashLevel = faded;
        repaintFlag = 1;
        repaint();
    }
}

void ComponentValueDisplay::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // Below 17 pixels in either direction both inner sizes become 0, so the 8 pixel border never
    // yields a negative size.
    const auto iw = w < 17 || h < 17 ? 0 : w - 16;
    const auto ih = w < 17 || h < 17 ? 0 : h - 16;
    const auto m = juce::jmin (iw, 50);
    const auto hh = ih / 2;
    auto* c = getScriptComponent();

    if (c != nullptr)
    {
        g.setFont (juce::Font (14.0f));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
        g.drawText (c->getPropertyValue ("text").toString(), 8, 8, iw - m, hh, juce::Justification::centredLeft, true);
        g.setFont (FrameworkFonts::getSourceCodeProRegular (14.0f));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
        g.drawText (c->getObjectName().toString(), 8, hh + 8, iw - m, ih - hh, juce::Justification::centredLeft, true);
    }

    // The bar is centred in the rightmost m pixels. At 170 x 52, iw is 154, ih 36 and m 50, which
    // puts it at x = 2 + 154 - 50 + 8 = 114 and y = 11 + 8 = 19, with 104 pixels left for the
    // texts.
    const auto x = (float) ((m - 45) / 2 + iw - m + 8);
    const auto y = (float) ((ih - 14) / 2 + 8);
    g.setColour (juce::Colours::white.withAlpha (0.2f + 0.8f * flashLevel));
    g.drawRoundedRectangle (x, y, 45.0f, 14.0f, 7.0f, 1.0f);
    // 39 is the outline's 45 less 3 on both sides. The lower limit of 8 equals the bar's height,
    // so value 0 still shows a round dot; 0.5 gives a width of 19.5.
    g.fillRoundedRectangle (x + 3.0f, y + 3.0f, juce::jlimit (8.0f, 39.0f, lastValue * 39.0f), 8.0f, 4.0f);
}

//==============================================================================
ComponentPropertyMapItem::ComponentPropertyMapItem (ScriptComponent* c, const juce::StringArray& propertyIds, PooledUIUpdater* updater)
    : MapItemWithScriptComponentConnection (c, updater, 180, 24)
{
    layoutDirection = 1;
    stretchChildren = true;
    spacing = 0;
    marginTop = 24;
    marginBottom = marginLeft = marginRight = 5;

    // The rows' getters hold the component weakly, since they run on later ticks when it may be
    // gone; they then return an undefined value.
    juce::WeakReference<ScriptComponent> weak (c);

    for (const auto& id : propertyIds)
    {
        const juce::Identifier pid (id);
        rows.push_back (std::make_unique<LiveUpdateVarBody> (updater, pid, [weak, pid]() -> juce::var
        {
            if (auto* sc = weak.get())
                return sc->getPropertyValue (pid);

            return {};
        }));
        addChildWithPreferredSize (rows.back().get());
    }

    // Must follow the loop: the preferred size comes from the children once there are some.
    resetSize();
}

// A var that is not an object has no "component" and ends in null as well. An empty property list
// still makes a box, without rows and with the fallback size of 180 x 24.
ComponentWithPreferredSize* ComponentPropertyMapItem::create (const juce::var& child, PooledUIUpdater* updater)
{
    auto* c = dynamic_cast<ScriptComponent*> (child["component"].getObject());

    if (c == nullptr)
        return nullptr;

    juce::StringArray ids;

    for (const auto& id : getIdListFromVar (child["properties"]))
        ids.add (id.toString());

    return new ComponentPropertyMapItem (c, ids, updater);
}

void ComponentPropertyMapItem::paint (juce::Graphics& g)
{
    if (auto* c = getScriptComponent())
    {
        g.setFont (juce::Font (14.0f));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
        g.drawText (c->getName().toString(), getLocalBounds().removeFromTop (28), juce::Justification::centred);
    }
}

//==============================================================================
RefreshBlinkComponent::RefreshBlinkComponent (ScriptComponent* c, RefCountedTime* time, const juce::String& type, PooledUIUpdater* updater)
    : MapItemWithScriptComponentConnection (c, updater, juce::Font ("Consolas", 14.0f, juce::Font::plain).getStringWidth (type) + 50, 32),
      refreshTime (time),
      lastSeen (time != nullptr ? time->lastTime.load() : 0),
      refreshType (type)
{
}

ComponentWithPreferredSize* RefreshBlinkComponent::create (const juce::var& child, PooledUIUpdater* updater)
{
    const auto* parts = child.getArray();

    // The size is tested before the entries are read by reference; entries after the third are
    // ignored.
    if (parts == nullptr || parts->size() < 3)
        return nullptr;

    auto* c = dynamic_cast<ScriptComponent*> (parts->getReference (0).getObject());
    auto* time = dynamic_cast<RefCountedTime*> (parts->getReference (1).getObject());

    if (c == nullptr || time == nullptr)
        return nullptr;

    return new RefreshBlinkComponent (c, time, parts->getReference (2).toString(), updater);
}

// lastSeen starts at the time found on construction, so an older refresh does not light a new box.
// Several refreshes between two ticks light it once. The fade starts one tick after the flash: 1,
// 0.95, 0.9 and so on.
void RefreshBlinkComponent::timerCallback()
{
    const auto now = refreshTime != nullptr ? refreshTime->lastTime.load() : lastSeen;
    const auto before = alpha;

    if (now != lastSeen)
    {
        lastSeen = now;
        alpha = 1.0f;
    }
    else
    {
        alpha = juce::jmax (0.0f, alpha - 0.05f);
    }

    if (alpha != before)
        repaint();
}

void RefreshBlinkComponent::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    g.drawRoundedRectangle (area, 3.0f, 1.0f);

    // removeFromLeft also shrinks area, so the text drawn below starts right of the square. At a
    // height of 32 the cut is 30 x 30 and the square 12 x 12.
    const auto square = area.removeFromLeft (juce::jmin (area.getWidth(), area.getHeight())).reduced (9.0f);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.fillRect (square);
    // The green lies over the faint square, which stays visible as the unlit state when alpha is
    // 0.
    g.setColour (juce::Colour (0xff90ffb1).withAlpha (alpha));
    g.fillRect (square);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
    g.drawText (refreshType, area, juce::Justification::centredLeft, true);
}

//==============================================================================
RadioButtonItem::RadioButtonItem (ScriptComponent* button, PooledUIUpdater* updater)
    : MapItemWithScriptComponentConnection (button, updater, 100, 28)
{
    // Reading the state here lets the first paint be right before any tick has run.
    on = button != nullptr && (bool) button->getValue();
}

ComponentWithPreferredSize* RadioButtonItem::create (const juce::var& child, PooledUIUpdater* updater)
{
    if (auto* c = dynamic_cast<ScriptComponent*> (child.getObject()))
        return new RadioButtonItem (c, updater);

    return nullptr;
}

// Once the component is gone the button shows as off, and paint() then draws the empty ring
// without a text.
void RadioButtonItem::timerCallback()
{
    auto* c = getScriptComponent();
    const bool nowOn = c != nullptr && (bool) c->getValue();

    if (nowOn != on)
    {
        on = nowOn;
        repaint();
    }
}

void RadioButtonItem::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat().reduced (1.0f);
    // At a height of 28 the cut is 26 x 26, the ring 12 across and the filled dot 8.
    const auto dot = area.removeFromLeft (juce::jmin (area.getWidth(), area.getHeight())).reduced (7.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.drawEllipse (dot, 1.0f);

    if (on)
        g.fillEllipse (dot.reduced (2.0f));

    if (auto* c = getScriptComponent())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
        g.setFont (juce::Font (14.0f));
        g.drawText (c->getPropertyValue ("text").toString(), area, juce::Justification::centredLeft, true);
    }
}

//==============================================================================
void registerBroadcasterMapItems()
{
    using Kind = ScriptBroadcaster::MapItemKind;

    ScriptBroadcaster::setMapItemCreator (Kind::componentValue, [] (juce::Component*, const juce::var& v, PooledUIUpdater* u)
                                          { return ComponentValueDisplay::create (v, u); });
    ScriptBroadcaster::setMapItemCreator (Kind::componentProperty, [] (juce::Component*, const juce::var& v, PooledUIUpdater* u)
                                          { return ComponentPropertyMapItem::create (v, u); });
    // A visibility child is the component itself, not an object with "component" and "properties",
    // so the box is built here with the fixed property list. The return type is spelled out
    // because the two returns differ in type.
    ScriptBroadcaster::setMapItemCreator (Kind::componentVisibility, [] (juce::Component*, const juce::var& v, PooledUIUpdater* u) -> ComponentWithPreferredSize*
    {
        if (auto* c = dynamic_cast<ScriptComponent*> (v.getObject()))
            return new ComponentPropertyMapItem (c, { "visible" }, u);

        return nullptr;
    });
    // This kind needs no script component: the array itself is the value shown, and other values
    // are turned down before the display is built.
    ScriptBroadcaster::setMapItemCreator (Kind::primitiveArray, [] (juce::Component*, const juce::var& v, PooledUIUpdater* u) -> ComponentWithPreferredSize*
    {
        if (! PrimitiveArrayDisplay::isPrimitiveArray (v))
            return nullptr;

        return new PrimitiveArrayDisplay (u, v);
    });
    ScriptBroadcaster::setMapItemCreator (Kind::refreshBlink, [] (juce::Component*, const juce::var& v, PooledUIUpdater* u)
                                          { return RefreshBlinkComponent::create (v, u); });
    ScriptBroadcaster::setMapItemCreator (Kind::radioButton, [] (juce::Component*, const juce::var& v, PooledUIUpdater* u)
                                          { return RadioButtonItem::create (v, u); });
}

} // namespace quor::ScriptingObjects
