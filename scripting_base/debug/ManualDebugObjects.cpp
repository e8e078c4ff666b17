/*
 * Describes the mouse callback's event object from one constant table, without needing a live
 * event. Lookups by index, by name and the list of constants all read that table, so a new row
 * appears in each of them. Entries are built afresh on every request and belong to the caller.
 */
#include "scripting_base/debug/ManualDebugObjects.h"

namespace quor
{

namespace manual_debug_objects_detail
{
    struct EventProperty
    {
        const char* name;
        const char* type;
        const char* description;
    };

    // The row order is the child order and also the order of getAllConstants, so index 2 means "x"
    // in both.
    constexpr EventProperty eventProperties[] = {
        { "mouseDownX", "int", "The x - position of the mouse click" },
        { "mouseDownY", "int", "the y - position of the mouse click" },
        { "x", "int", "the current mouse x - position" },
        { "y", "int", "the current mouse y - position" },
        { "clicked", "bool", "true if the mouse is currently clicked" },
        { "doubleClick", "bool", "true if the mouse is currently double clicked" },
        { "rightClick", "bool", "true if the mouse is currently right clicked" },
        { "mouseUp", "bool", "true if the mouse was released" },
        { "drag", "bool", "true if the mouse is currently dragged or clicked" },
        { "isDragOnly", "bool", "true if the mouse is currently dragged only (false on clicked)" },
        { "dragX", "int", "the drag x - delta from the start" },
        { "dragY", "int", "the drag y - delta from the start" },
        { "insideDrag", "bool", "true if the mouse is being dragged inside the component" },
        { "hover", "bool", "true if the mouse is hovering the component" },
        { "result", "int", "the result of the popup menue" },
        { "itemText", "String", "the text of the popup menu" },
        { "shiftDown", "bool", "true if the shift modifier is pressed" },
        { "cmdDown", "bool", "true if the cmd modifier is pressed" },
        { "altDown", "bool", "true if the alt modifier is pressed" },
        { "ctrlDown", "bool", "true if the ctrl modifier is pressed" },
    };

    // Taken from the table itself, so adding a row needs no change here.
    constexpr int numEventProperties = (int) std::size (eventProperties);

    // Returns a new entry that nothing holds a reference to yet; the caller must take one.
    DebugInformationBase* makeEntry (const EventProperty& p)
    {
        auto* entry = new SettableDebugInfo();
        entry->type = DebugInformation::Constant;
        // Name and inserted code carry the object's prefix: the row "dragX" shows and inserts
        // "event.dragX".
        entry->name = juce::String ("event.") + p.name;
        entry->codeToInsert = entry->name;
        entry->category = "Event Callback property";
        entry->dataType = p.type;
        entry->typeName = p.type;
        entry->description.append (juce::String ("\n") + p.description, juce::Font (14.0f));
        return entry;
    }
}

int ManualEventObject::getNumChildElements() const
{
    return manual_debug_objects_detail::numEventProperties;
}

DebugInformationBase* ManualEventObject::getChildElement (int index)
{
    using namespace manual_debug_objects_detail;

    // A negative or too large index gives null, and the table is never read outside its rows.
    if (! juce::isPositiveAndBelow (index, numEventProperties))
        return nullptr;

    return makeEntry (eventProperties[index]);
}

DebugInformationBase* ManualEventObject::getChildElementByName (const juce::Identifier& id)
{
    using namespace manual_debug_objects_detail;

    // Matches the bare property name: "dragX" is found, while "event.dragX" gives null.
    for (const auto& p : eventProperties)
        if (id.toString() == p.name)
            return makeEntry (p);

    return nullptr;
}

void ManualEventObject::getAllConstants (juce::Array<juce::Identifier>& names) const
{
    // Adds to the caller's array without clearing it, and uses the bare names that
    // getChildElementByName accepts.
    for (const auto& p : manual_debug_objects_detail::eventProperties)
        names.add (p.name);
}

} // namespace quor
