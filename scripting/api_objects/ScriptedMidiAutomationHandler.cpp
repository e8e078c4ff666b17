/*
 * Gives scripts access to the MIDI controller automation: its entries as a list of plain objects,
 * its popup numbers and names, and its modes. The state stays in the controller's automation
 * handler, which getHandler looks up for each call; without a controller, reads give an empty list
 * and writes do nothing. Lists pass through checkedList and are converted completely before the
 * handler is touched, so a thrown error leaves it unchanged. Change notices from the handler send
 * the full list to the script callback.
 */
#include "scripting/api_objects/ScriptedMidiAutomationHandler.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor::ScriptingObjects
{

namespace
{
/** One plain object per child, with the child's properties in their stored order. */
juce::var childrenAsObjects (const juce::ValueTree& tree)
{
    juce::Array<juce::var> list;

    for (const auto& child : tree)
    {
        auto* o = new juce::DynamicObject();

        for (int i = 0; i < child.getNumProperties(); ++i)
        {
            const auto id = child.getPropertyName (i);
            o->setProperty (id, child[id]);
        }

        // The var takes shared ownership of the object, which is reference counted, so nothing has
        // to be deleted here.
        list.add (juce::var (o));
    }

    return list;
}

// Null for anything but an array, which callers treat like an empty list. The pointer refers to
// the array inside v and is valid only as long as v holds it.
const juce::Array<juce::var>* checkedList (const juce::var& v, const char* method, int maxSize)
{
    auto* a = v.getArray();

    if (a != nullptr && a->size() > maxSize)
        throw juce::String (method) + ": at most " + juce::String (maxSize) + " elements";

    return a;
}
} // namespace

ScriptedMidiAutomationHandler::ScriptedMidiAutomationHandler (ScriptObjectOwner* owner, MainController* mc)
    : ConstScriptingObject (owner, 0),
      controller (mc),
      callback (owner, this, 1)
{
    using H = ScriptedMidiAutomationHandler;
    api_wrapper::add<&H::getAutomationDataObject> (*this, "getAutomationDataObject");
    api_wrapper::add<&H::setAutomationDataFromObject> (*this, "setAutomationDataFromObject");
    api_wrapper::add<&H::setControllerNumbersInPopup> (*this, "setControllerNumbersInPopup");
    api_wrapper::add<&H::setExclusiveMode> (*this, "setExclusiveMode");
    api_wrapper::add<&H::setUpdateCallback> (*this, "setUpdateCallback");
    api_wrapper::add<&H::setConsumeAutomatedControllers> (*this, "setConsumeAutomatedControllers");
    api_wrapper::add<&H::setControllerNumberNames> (*this, "setControllerNumberNames");

    // The destructor undoes this through the same lookup, which gives null if the controller has
    // gone first.
    if (auto* h = getHandler())
        h->addChangeListener (this);
}

ScriptedMidiAutomationHandler::~ScriptedMidiAutomationHandler()
{
    if (auto* h = getHandler())
        h->removeChangeListener (this);
}

MidiControllerAutomationHandler* ScriptedMidiAutomationHandler::getHandler() const
{
    auto* mc = controller.get();
    return mc != nullptr ? &mc->getMacroManager().getMidiControlAutomationHandler() : nullptr;
}

juce::var ScriptedMidiAutomationHandler::getAutomationDataObject()
{
    auto* h = getHandler();
    return h != nullptr ? childrenAsObjects (h->saveToValueTree()) : juce::var (juce::Array<juce::var>());
}

void ScriptedMidiAutomationHandler::setAutomationDataFromObject (juce::var automationData)
{
    // Starts empty and is loaded in any case, so a value that is no array acts like an empty list,
    // unlike in the macro handler, where it changes nothing.
    juce::ValueTree tree ("MidiAutomation");

    if (auto* list = checkedList (automationData, "setAutomationDataFromObject", maxListSize))
    {
        for (const auto& element : *list)
        {
            juce::ValueTree entry ("Controller");

            if (auto* o = element.getDynamicObject())
                for (const auto& p : o->getProperties())
                    if (! p.value.isObject() && ! p.value.isArray() && ! p.value.isMethod())
                        entry.setProperty (p.name, p.value, nullptr);

            // Appended even if the element was no object, so the tree has exactly one child per
            // list element, some possibly without properties.
            tree.appendChild (entry, nullptr);
        }
    }

    if (auto* h = getHandler())
        h->loadFromValueTree (tree);
}

void ScriptedMidiAutomationHandler::setControllerNumbersInPopup (juce::var numberArray)
{
    // One bit per allowed controller number, so duplicates and order in the list make no
    // difference.
    juce::BigInteger numbers;

    if (auto* list = checkedList (numberArray, "setControllerNumbersInPopup", maxListSize))
    {
        for (const auto& n : *list)
        {
            const double d = parser_text::toDouble (n);

            // One value that is not a finite number rejects the whole call, while a finite number
            // outside the range is just left out below.
            if (! std::isfinite (d))
                throw juce::String ("setControllerNumbersInPopup: controller numbers must be numbers");

            // The range is tested before the cast, and fractions are cut off: 64.9 sets bit 64, -1
            // sets nothing.
            if (d >= 0.0 && d < (double) MidiControllerAutomationHandler::numControllers)
                numbers.setBit ((int) d);
        }
    }

    if (auto* h = getHandler())
        h->setAllowedControllers (numbers);
}

void ScriptedMidiAutomationHandler::setExclusiveMode (bool shouldBeExclusive)
{
    if (auto* h = getHandler())
        h->setExclusive (shouldBeExclusive);
}

void ScriptedMidiAutomationHandler::setConsumeAutomatedControllers (bool shouldBeConsumed)
{
    if (auto* h = getHandler())
        h->setConsumeControllers (shouldBeConsumed);
}

void ScriptedMidiAutomationHandler::setControllerNumberNames (juce::String ccName, juce::var nameArray)
{
    // The position in the list is kept, and elements that are not text are converted to it.
    // Without an array the names are set to an empty list.
    juce::StringArray names;

    if (auto* list = checkedList (nameArray, "setControllerNumberNames", maxListSize))
        for (const auto& n : *list)
            names.add (n.toString());

    if (auto* h = getHandler())
    {
        h->setMenuPrefix (ccName);
        h->setControllerNames (names);
    }
}

void ScriptedMidiAutomationHandler::setUpdateCallback (juce::var f)
{
    if (! callback.set (getOwner(), this, f, 1, "onMidiAutomationUpdate"))
        return;

    if (auto holder = callback.getLive (getOwner()))
    {
        // Delivers the current entries synchronously as soon as the function is set; later changes
        // arrive through changeListenerCallback.
        const auto data = getAutomationDataObject();
        holder->callSync (&data, 1);
    }
}

// Reads the entries at the time of the notice and makes one call per notice; there is no async
// updater in between to merge them.
void ScriptedMidiAutomationHandler::changeListenerCallback (SafeChangeBroadcaster*)
{
    if (auto holder = callback.getLive (getOwner()))
        holder->call (getAutomationDataObject());
}

} // namespace quor::ScriptingObjects
