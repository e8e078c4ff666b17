/*
 * Translates between the macro connections of the root chain and a list of script objects, and
 * reports connection changes to a script function. Writing runs in two passes: readConnection
 * turns every element into a checked Connection or a reason text, and only then are the existing
 * connections removed and the new ones added. Changes take the opposite path: a connection notice
 * triggers the async updater, which reads the whole state again and posts it to the callback.
 * While a list is applied, the id of the applying thread is kept in an atomic so that the handler
 * ignores the notices it causes itself.
 */
#include "scripting/api_objects/ScriptedMacroHandler.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/CustomAutomationSlots.h"
#include "core/main_controller/automation/MacroManager.h"
#include "core/main_controller/presets/UserPresetHandler.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/Processor.h"
#include "core/processors/ProcessorTree.h"
#include "nodeflow/core/InvertibleParameterRange.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>
#include <optional>

namespace quor::ScriptingObjects
{

namespace
{
using Range = nodeflow::InvertibleParameterRange;

const juce::Identifier macroIndexId ("MacroIndex"), processorId ("Processor"), attributeId ("Attribute"),
    customAutomationId ("CustomAutomation"), converterId ("converter");

/** The range key of the element that holds something that is not a finite number, if any. */
juce::String findBadRangeNumber (const juce::var& element)
{
    // Missing keys are fine, and the first bad one is returned. A value must have a number or bool
    // type, so the text "0.5" is refused although it could be parsed.
    for (auto* key : { "FullStart", "FullEnd", "Start", "End", "Interval", "Skew" })
    {
        if (! element.hasProperty (key))
            continue;

        const auto& v = element[key];

        if (! (v.isInt() || v.isInt64() || v.isDouble() || v.isBool()) || ! std::isfinite (parser_text::toDouble (v)))
            return key;
    }

    return {};
}

// Exact comparison on purpose: both ranges are read from the same element, so values that were
// given as equal compare equal without a tolerance.
bool rangesDiffer (const Range& a, const Range& b)
{
    return a.rng.start != b.rng.start || a.rng.end != b.rng.end || a.rng.interval != b.rng.interval
        || a.rng.skew != b.rng.skew || a.inverted != b.inverted;
}
} // namespace

/** One checked element of a macro data list. */
struct ScriptedMacroHandler::Connection
{
    int macroIndex = 0;
    // Not owned, and used only within the setMacroDataFromObject call that looked it up.
    Processor* processor = nullptr;
    // A slot index if customAutomation is set, otherwise an attribute index of the processor; -1
    // stands for not found.
    int attribute = -1;
    juce::String name;
    bool customAutomation = false;
    Range fullRange, parameterRange;
    ValueToTextConverter converter;
};

ScriptedMacroHandler::ScriptedMacroHandler (ScriptObjectOwner* owner, MainController* mc)
    : ConstScriptingObject (owner, 0),
      controller (mc),
      callback (owner, this, 1)
{
    using H = ScriptedMacroHandler;
    api_wrapper::add<&H::getMacroDataObject> (*this, "getMacroDataObject");
    api_wrapper::add<&H::setMacroDataFromObject> (*this, "setMacroDataFromObject");
    api_wrapper::add<&H::setUpdateCallback> (*this, "setUpdateCallback");
    api_wrapper::add<&H::setExclusiveMode> (*this, "setExclusiveMode");

    // The broadcaster is remembered, because the destructor has to deregister from this very
    // object, whatever getMacros returns by then.
    if (auto* macros = getMacros())
    {
        registeredWith = macros;
        macros->addMacroConnectionListener (this);
    }
}

ScriptedMacroHandler::~ScriptedMacroHandler()
{
    if (auto* macros = registeredWith.get())
        macros->removeMacroConnectionListener (this);

    // Comes after the deregistration: in the reverse order a notice arriving in between could
    // queue an update for an object that is being destroyed.
    cancelPendingUpdate();
}

// Null once the controller is gone, so callers check the result each time and don't keep it.
MacroControlBroadcaster* ScriptedMacroHandler::getMacros() const
{
    auto* mc = controller.get();
    return mc != nullptr ? mc->getMacroManager().getMacroChain() : nullptr;
}

//==============================================================================
juce::var ScriptedMacroHandler::getMacroDataObject()
{
    juce::Array<juce::var> list;
    auto* macros = getMacros();
    auto* mc = controller.get();

    if (macros == nullptr || mc == nullptr)
        return list;

    auto& slots = mc->getUserPresetHandler().getCustomAutomationSlots();

    // Connections are listed by macro and then by their position in it, the order in which
    // setMacroDataFromObject adds them again.
    for (int m = 0; m < MacroControlBroadcaster::numMacros; ++m)
    {
        auto* data = macros->getMacroControlData (m);

        for (int i = 0; data != nullptr && i < data->getNumParameters(); ++i)
        {
            auto* c = data->getParameter (i);

            if (c == nullptr)
                continue;

            juce::var o (new juce::DynamicObject());
            o.getDynamicObject()->setProperty (macroIndexId, m);

            // A connection whose processor no longer exists is still listed, but with "MacroIndex"
            // alone. Passed back to setMacroDataFromObject, such an element is skipped for its
            // missing "Attribute".
            if (auto* p = c->getProcessor())
            {
                o.getDynamicObject()->setProperty (processorId, p->getId());
                o.getDynamicObject()->setProperty (attributeId, p->getAttributeId (c->getParameter()).toString());

                if (c->isCustomAutomation())
                {
                    o.getDynamicObject()->setProperty (customAutomationId, true);

                    // Replaces the processor's attribute name with the slot's id, which is what
                    // readConnection looks up when "CustomAutomation" is true. Without a matching
                    // slot the attribute name stays.
                    if (auto slot = slots.getCustomAutomationSlot (c->getParameter()))
                        o.getDynamicObject()->setProperty (attributeId, slot->getId());
                }

                // A connection has a single inverted flag, so both ranges are built with the same
                // one.
                Range full (c->getFullRange().start, c->getFullRange().end, c->getFullRange().interval, c->getFullRange().skew, c->isInverted());
                Range parameter (c->getParameterRange().start, c->getParameterRange().end, c->getParameterRange().interval,
                                 c->getParameterRange().skew, c->isInverted());
                Range::storeInVar (full, o, Range::MidiAutomationFullIds);
                Range::storeInVar (parameter, o, Range::MidiAutomationIds);
            }

            list.add (o);
        }
    }

    return list;
}

// Checks run from cheap to specific and the first failure decides the reason. The texts hold no
// element position, so elements failing alike yield equal strings that the caller can count
// together.
std::variant<ScriptedMacroHandler::Connection, juce::String> ScriptedMacroHandler::readConnection (const juce::var& element) const
{
    for (const auto& key : { macroIndexId, attributeId, processorId })
        if (element.getDynamicObject() == nullptr || ! element.hasProperty (key))
            return "macro object needs property " + key.toString();

    // Has to precede the Range::fromVar calls below, so that they never see a NaN or infinite
    // number.
    if (const auto key = findBadRangeNumber (element); key.isNotEmpty())
        return key + " must be a finite number";

    Connection c;
    const double index = parser_text::toDouble (element[macroIndexId]);

    // Tested as a double, because casting a NaN or a value too large for int is undefined. The
    // fraction is cut off afterwards: 7.9 becomes macro 7, while -0.5 and 8 are refused.
    if (! std::isfinite (index) || index < 0.0 || index >= (double) MacroControlBroadcaster::numMacros)
        return juce::String ("macroIndex must be between 0 and " + juce::String (MacroControlBroadcaster::numMacros));

    c.macroIndex = (int) index;

    auto* mc = controller.get();
    const auto id = element[processorId].toString();
    c.processor = mc != nullptr ? findProcessorWithId (mc->getMainSynthChain(), id) : nullptr;

    if (c.processor == nullptr)
        return juce::String ("module with ID " + id + " does not exist");

    c.customAutomation = (bool) element.getProperty (customAutomationId, false);
    const auto& attribute = element[attributeId];
    auto& slots = mc->getUserPresetHandler().getCustomAutomationSlots();

    // The slot may be given by id or by index. The name always becomes the slot's id, so both
    // forms produce the same connection.
    if (c.customAutomation)
    {
        c.attribute = attribute.isString() ? slots.getCustomAutomationIndex (attribute.toString())
                                           : (juce::isPositiveAndBelow ((int) attribute, slots.getNumCustomAutomationSlots()) ? (int) attribute : -1);

        if (c.attribute < 0)
            return juce::String ("Can't find custom automation with ID " + attribute.toString());

        c.name = slots.getCustomAutomationSlot (c.attribute)->getId();
    }
    else if (attribute.isString())
    {
        // Empty text is rejected here without asking the processor for an attribute with an empty
        // name.
        c.attribute = attribute.toString().isEmpty() ? -1 : c.processor->getAttributeIndex (juce::Identifier (attribute.toString()));
        c.name = attribute.toString();
    }
    else
    {
        const double a = parser_text::toDouble (attribute);
        // The same check before the cast as for the macro index: with 10 attributes, 2.7 selects
        // attribute 2, while 10 and NaN give -1.
        c.attribute = std::isfinite (a) && a >= 0.0 && a < (double) c.processor->getNumAttributes() ? (int) a : -1;
        c.name = c.attribute >= 0 ? c.processor->getAttributeId (c.attribute).toString() : juce::String();
    }

    if (c.attribute < 0)
        return juce::String ("module with ID " + id + " has no attribute " + attribute.toString());

    c.fullRange = Range::fromVar (element, Range::MidiAutomationFullIds);
    c.parameterRange = Range::fromVar (element, Range::MidiAutomationIds);

    // A full range that runs backwards, such as 1 to 0, is replaced by the parameter range. The
    // two are then equal, and addConnection has no narrower range to set.
    if (c.fullRange.rng.start > c.fullRange.rng.end)
        c.fullRange = c.parameterRange;

    c.converter = ValueToTextConverter (element[converterId].toString());
    return c;
}

// Adds the connection with its full range first, then finds it again in the macro's list to narrow
// or invert it, since those setters take a position in that list.
void ScriptedMacroHandler::addConnection (MacroControlBroadcaster& macros, const Connection& c)
{
    auto* data = macros.getMacroControlData (c.macroIndex);

    if (data == nullptr)
        return;

    data->addParameter (c.processor, c.attribute, c.name, c.converter, c.fullRange.rng, false, c.customAutomation,
                        dispatch::DispatchType::sync);

    for (int i = 0; i < data->getNumParameters(); ++i)
    {
        auto* added = data->getParameter (i);

        if (added == nullptr || added->getProcessor() != c.processor || added->getParameter() != c.attribute)
            continue;

        // Only an ascending range is set. With a full range of 0 to 1, a parameter range of 0.2 to
        // 0.8 is applied, while 0.5 to 0.5 is ignored and the connection keeps what addParameter
        // gave it.
        if (rangesDiffer (c.parameterRange, c.fullRange) && c.parameterRange.rng.start < c.parameterRange.rng.end)
            data->setConnectionRange (i, c.parameterRange.rng.start, c.parameterRange.rng.end);

        if (c.parameterRange.inverted)
            data->setConnectionInverted (i, true);

        break;
    }
}

void ScriptedMacroHandler::setMacroDataFromObject (juce::var jsonData)
{
    auto* list = jsonData.getArray();

    // Anything but an array leaves the connections as they are, whereas an empty array removes
    // them all.
    if (list == nullptr)
        return;

    // Thrown before anything is read or removed, so an oversized list has no effect.
    if (list->size() > maxListSize)
        throw "setMacroDataFromObject: at most " + juce::String (maxListSize) + " connections";

    auto* macros = getMacros();

    if (macros == nullptr)
        return;

    // The whole list is read while the old connections still exist; removal starts only after the
    // last element was checked.
    std::vector<Connection> connections;
    connections.reserve ((size_t) list->size());
    juce::StringArray reasons;
    // Runs parallel to reasons: counts[i] belongs to reasons[i]. Three elements without
    // "Processor" give one reason with a count of 3, hence a single console line.
    juce::Array<int> counts;

    for (const auto& element : *list)
    {
        auto result = readConnection (element);

        if (auto* c = std::get_if<Connection> (&result))
        {
            connections.push_back (std::move (*c));
            continue;
        }

        const auto& why = std::get<juce::String> (result);
        const auto index = reasons.indexOf (why);

        if (index < 0)
        {
            reasons.add (why);
            counts.add (1);
        }
        else
        {
            counts.getReference (index)++;
        }
    }

    // One console line per reason, however many elements it skipped.
    for (int i = 0; i < reasons.size(); ++i)
        raiseScriptError ("setMacroDataFromObject: " + reasons[i]
                          + (counts[i] > 1 ? " (" + juce::String (counts[i]) + " elements skipped)" : juce::String (" (element skipped)")));

    // Holds a thread id instead of a flag, so that only notices raised on this thread are dropped.
    // A change made by another thread in the meantime still triggers an update.
    applyingListOnThread.store (juce::Thread::getCurrentThreadId());

    for (int m = 0; m < MacroControlBroadcaster::numMacros; ++m)
        if (auto* data = macros->getMacroControlData (m))
            while (data->getNumParameters() > 0)
                data->removeParameterAt (0, dispatch::DispatchType::sync);

    for (const auto& c : connections)
        addConnection (*macros, c);

    // Reset before the summary is requested, otherwise its notices could be dropped like those of
    // the list.
    applyingListOnThread.store (nullptr);

    // One notice of every connection that now exists (delivered later on the message thread);
    // without connections this handler's own update stands for it.
    macros->sendConnectionChangeForAll (true);

    if (connections.empty())
        triggerAsyncUpdate();
}

void ScriptedMacroHandler::setUpdateCallback (juce::var f)
{
    if (! callback.set (getOwner(), this, f, 1, "onMacroConnectionUpdate"))
        return;

    // The function is called once right away with the current connections, so a script needs no
    // separate first read.
    if (auto holder = callback.getLive (getOwner()))
    {
        const auto data = getMacroDataObject();
        holder->callSync (&data, 1);
    }
}

void ScriptedMacroHandler::setExclusiveMode (bool shouldBeExclusive)
{
    if (auto* mc = controller.get())
        mc->getMacroManager().setExclusiveMode (shouldBeExclusive);
}

// The arguments are ignored because the update reads the full state anyway. Notices that arrive
// before the update runs merge into one.
void ScriptedMacroHandler::onMacroConnectionChange (int, Processor*, int, bool)
{
    // The notices of a list being applied are left out; the list's own summary follows.
    if (applyingListOnThread.load() == juce::Thread::getCurrentThreadId())
        return;

    triggerAsyncUpdate();
}

// The data is collected here and not when the notice came in, so the script gets the state after
// the last change of a burst.
void ScriptedMacroHandler::handleAsyncUpdate()
{
    if (auto holder = callback.getLive (getOwner()))
        holder->call (getMacroDataObject());
}

} // namespace quor::ScriptingObjects
