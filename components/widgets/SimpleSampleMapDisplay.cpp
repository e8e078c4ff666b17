/*
 * Keeps a slot's sample zones as one ready-made path. New data, slot events and resizing all lead
 * to rebuildMap, while paint just fills the stored path. The display listens to the updater of the
 * slot it currently holds, and the weak reference lets that slot disappear first.
 */
#include "components/widgets/SimpleSampleMapDisplay.h"

#include "tools/events/CallOnMessageThreadSafe.h"

namespace quor
{

SimpleSampleMapDisplay::SimpleSampleMapDisplay() = default;

SimpleSampleMapDisplay::~SimpleSampleMapDisplay()
{
    if (auto* s = slot.get())
        s->getUpdater().removeEventListener (this);
}

void SimpleSampleMapDisplay::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    // The listener must leave the old updater before slot is overwritten, since the old data can't
    // be reached from here afterwards.
    if (auto* old = slot.get())
        old->getUpdater().removeEventListener (this);

    slot = newData;

    if (auto* s = slot.get())
        s->getUpdater().addEventListener (this);

    rebuildMap();
}

void SimpleSampleMapDisplay::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    if (type == ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        return;

    callOnMessageThreadSafe (this, [] (SimpleSampleMapDisplay& d) { d.rebuildMap(); });
}

void SimpleSampleMapDisplay::rebuildMap()
{
    zones.clear();

    // A slot of another type gives null here, just like an empty one: the map is then blank.
    if (auto* s = getSlot())
    {
        const float kx = area.getWidth() / 128.0f;
        const float vy = area.getHeight() / 128.0f;

        for (const auto& item : s->getXYZItems())
        {
            // Each zone is drawn 1 pixel in from its edges, leaving 2 pixels between neighbours.
            // With an area of 256 x 128, kx is 2 and vy is 1: a key range from 60 to 64 starts 121
            // pixels into the area and is 6 wide. A velocity range from 64 to 128 starts 1 pixel
            // below the top and is 62 high. Zones narrower than the gap get size 0, not a negative
            // one.
            const auto keys = item.keyRange, velocities = item.veloRange;
            const float x = (float) keys.getStart() * kx + area.getX() + 1.0f;
            const float y = area.getY() + area.getHeight() - (float) velocities.getEnd() * vy + 1.0f;
            const float w = juce::jmax (0.0f, (float) keys.getLength() * kx - 2.0f);
            const float h = juce::jmax (0.0f, (float) velocities.getLength() * vy - 2.0f);
            zones.addRoundedRectangle (x, y, w, h, 0.3f * kx, 0.3f * kx);
        }
    }

    repaint();
}

void SimpleSampleMapDisplay::paint (juce::Graphics& g)
{
    // Undoes the inset made in resized, so the field reaches the component's edges.
    const auto field = area.expanded (3.0f);
    g.setColour (juce::Colour (0x80000000));
    g.fillRect (field);
    g.drawRect (field, 1.0f);
    g.setColour (juce::Colour (0x80ffffff));
    g.fillPath (zones);
}

void SimpleSampleMapDisplay::resized()
{
    const auto b = getLocalBounds().toFloat();
    area = { b.getX() + 3.0f, b.getY() + 3.0f, juce::jmax (0.0f, b.getWidth() - 6.0f), juce::jmax (0.0f, b.getHeight() - 6.0f) };
    rebuildMap();
}

void SimpleSampleMapDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    if (auto* s = getSlot())
        s->fromBase64String ({});
}

} // namespace quor
