/*
 * Turns MIDI controller events into changes of processor attributes, custom slots or macros, and
 * keeps the assignments in a table with one list per controller number. A target waits in
 * unlearnedData until assignLearnedController copies it into the list of the given number. Edits
 * go through changeTable, which alters a copy and hands it to swapIn; clear and loadFromValueTree
 * build a fresh table and call swapIn themselves. The writer lock is taken first and the audio
 * lock inside it, so code that holds the audio lock must not wait for the writer lock.
 */
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/AutomationValue.h"
#include "core/main_controller/automation/CustomAutomationSlots.h"
#include "core/main_controller/automation/MacroManager.h"
#include "core/main_controller/automation/StoredRange.h"
#include "core/processors/Processor.h"
#include "core/processors/ProcessorTree.h"
#include "core/processors/TreeServices.h"

#include <cmath>

namespace quor
{

namespace midi_automation_detail
{
// These names are the stored format: with a changed key, trees saved earlier read as if the
// property were missing, and with a changed type name they are skipped.
const juce::Identifier rootType ("MidiAutomation");
const juce::Identifier entryType ("Controller");
const juce::Identifier controllerKey ("Controller");
const juce::Identifier processorKey ("Processor");
const juce::Identifier macroIndexKey ("MacroIndex");
const juce::Identifier startKey ("Start");
const juce::Identifier endKey ("End");
const juce::Identifier fullStartKey ("FullStart");
const juce::Identifier fullEndKey ("FullEnd");
const juce::Identifier skewKey ("Skew");
const juce::Identifier intervalKey ("Interval");
const juce::Identifier converterKey ("Converter");
const juce::Identifier attributeKey ("Attribute");
const juce::Identifier invertedKey ("Inverted");

// Tells a stored name from a stored index: "Gain2" has a letter and is looked up by name, "12" has
// none and is read as a number. Only ASCII letters count.
bool containsLetter (const juce::String& s)
{
    for (auto c : s)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return true;

    return false;
}
} // namespace midi_automation_detail

//==============================================================================
MidiControllerAutomationHandler::AutomationData::AutomationData() = default;

MidiControllerAutomationHandler::AutomationData::AutomationData (const AutomationData& other)
{
    *this = other;
}

// Written out because the atomic lastValue rules out a generated operator. A field left out here
// is lost at every edit, since changeTable copies all entries.
MidiControllerAutomationHandler::AutomationData& MidiControllerAutomationHandler::AutomationData::operator= (const AutomationData& other)
{
    mainController = other.mainController;
    processor = other.processor;
    attribute = other.attribute;
    parameterRange = other.parameterRange;
    fullRange = other.fullRange;
    lastValue.store (other.lastValue.load());
    macroIndex = other.macroIndex;
    ccNumber = other.ccNumber;
    inverted = other.inverted;
    used = other.used;
    converter = other.converter;
    return *this;
}

bool MidiControllerAutomationHandler::AutomationData::operator== (const AutomationData& other) const noexcept
{
    // Controller number, macro index and range do not count, so contains and removeAllInstancesOf
    // find a target whatever its other settings are.
    return processor == other.processor && attribute == other.attribute;
}

void MidiControllerAutomationHandler::AutomationData::clear()
{
    processor = nullptr;
    attribute = -1;
    // Start, end, interval, skew: a linear 0..1 range without steps. loadFromValueTree takes this
    // interval and skew as fallbacks, which is why entries are cleared before they are loaded.
    parameterRange = stored_range::makeOrderedRange (0.0, 1.0, 0.0, 1.0);
    fullRange = parameterRange;
    macroIndex = -1;
    ccNumber = -1;
    converter = {};
    inverted = false;
    used = false;
}

bool MidiControllerAutomationHandler::AutomationData::isRestorable() const noexcept
{
    // The number indexes the table directly, so this check has to come before the entry is placed;
    // -1 passes as macro index because it means no macro.
    return juce::isPositiveAndBelow (ccNumber, numControllers) && macroIndex >= -1 && macroIndex < MacroControlBroadcaster::numMacros;
}

juce::ValueTree MidiControllerAutomationHandler::AutomationData::saveToValueTree() const
{
    using namespace midi_automation_detail;

    juce::ValueTree v (entryType);
    v.setProperty (controllerKey, ccNumber, nullptr);
    v.setProperty (processorKey, processor != nullptr ? processor->getId() : juce::String(), nullptr);
    v.setProperty (macroIndexKey, macroIndex, nullptr);
    v.setProperty (startKey, parameterRange.start, nullptr);
    v.setProperty (endKey, parameterRange.end, nullptr);
    v.setProperty (fullStartKey, fullRange.start, nullptr);
    v.setProperty (fullEndKey, fullRange.end, nullptr);
    v.setProperty (skewKey, parameterRange.skew, nullptr);
    v.setProperty (intervalKey, parameterRange.interval, nullptr);
    v.setProperty (converterKey, converter.toString(), nullptr);

    juce::String attributeText;
    auto* slots = mainController != nullptr ? &mainController->getCustomAutomationSlots() : nullptr;

    // With a slot at this index the slot's id is stored, otherwise the processor's own name for
    // the attribute. Loading turns the name back into whatever index it has then.
    if (auto slot = slots != nullptr ? slots->getCustomAutomationSlot (attribute) : nullptr)
        attributeText = slot->getId();
    else if (processor != nullptr)
        attributeText = processor->getAttributeId (attribute).toString();

    v.setProperty (attributeKey, attributeText, nullptr);
    v.setProperty (invertedKey, inverted, nullptr);
    return v;
}

void MidiControllerAutomationHandler::AutomationData::loadFromValueTree (const juce::ValueTree& v)
{
    using namespace midi_automation_detail;

    ccNumber = (int) v.getProperty (controllerKey, 1);

    auto* root = mainController != nullptr ? tree_services::getRootProcessor (*mainController) : nullptr;
    processor = findProcessorWithId (root, v.getProperty (processorKey).toString());

    macroIndex = (int) v.getProperty (macroIndexKey, -1);

    const auto start = stored_range::readFinite (v, startKey, 0.0);
    const auto end = stored_range::readFinite (v, endKey, 1.0);
    const auto skew = stored_range::readFinite (v, skewKey, parameterRange.skew);
    const auto interval = stored_range::readFinite (v, intervalKey, parameterRange.interval);

    // Stored ends 0.8 and 0.2 become 0.2..0.8. The full range falls back on the stored ends where
    // its own are missing, and shares interval and skew.
    parameterRange = stored_range::makeOrderedRange (start, end, interval, skew);
    fullRange = stored_range::makeOrderedRange (stored_range::readFinite (v, fullStartKey, start), stored_range::readFinite (v, fullEndKey, end), interval, skew);

    converter = ValueToTextConverter (v.getProperty (converterKey, juce::String()).toString());

    if (v.hasProperty (attributeKey))
    {
        const auto text = v[attributeKey].toString();

        if (containsLetter (text) && processor != nullptr)
        {
            auto& slots = mainController->getCustomAutomationSlots();

            // One registered slot is enough to make the text a slot id; the processor's attribute
            // names are then not tried. An unknown name leaves attribute as it was, -1 after
            // clear().
            if (slots.getNumCustomAutomationSlots() > 0)
            {
                const auto slotIndex = slots.getCustomAutomationIndex (text);

                if (slotIndex != -1)
                    attribute = slotIndex;
            }
            else
            {
                const auto index = processor->getAttributeIndex (juce::Identifier (text));

                if (index != -1)
                    attribute = index;
            }
        }
        else
        {
            attribute = text.getIntValue();
        }
    }

    inverted = (bool) v.getProperty (invertedKey, false);
    // Set even when the processor was not found; handleControllerEvent passes over such an entry
    // and the handler's saveToValueTree leaves it out.
    used = true;
}

//==============================================================================
MidiControllerAutomationHandler::MidiControllerAutomationHandler (MainController& controller)
    : mc (controller), mpeData (&controller), table (std::make_unique<Table>())
{
    unlearnedData.clear();
}

MidiControllerAutomationHandler::~MidiControllerAutomationHandler() = default;

// The writer lock spans copy and swap, so two edits cannot start from the same table and lose one
// another's change. When the function returns false the copy is dropped and the audio lock is not
// touched.
template <typename Function>
bool MidiControllerAutomationHandler::changeTable (Function&& f)
{
    const juce::ScopedLock sl (writerLock);
    auto newTable = std::make_unique<Table> (*table);

    if (! f (*newTable))
        return false;

    anyUsed.store (tableHasUsedEntries (*newTable));
    swapIn (newTable);
    return true;
}

// The caller must hold the writer lock. Only two pointers are exchanged under the audio lock, so
// the time it is held does not grow with the number of entries.
void MidiControllerAutomationHandler::swapIn (std::unique_ptr<Table>& newTable)
{
    {
        const juce::ScopedLock audioLock (mc.getAudioLockSection());
        std::swap (table, newTable);
    }

    newTable.reset(); // the previous table, deleted after the audio lock was left
}

bool MidiControllerAutomationHandler::tableHasUsedEntries (const Table& t)
{
    for (const auto& entries : t)
        for (const auto& a : entries)
            if (a.used)
                return true;

    return false;
}

//==============================================================================
double MidiControllerAutomationHandler::getMappedValue (const AutomationData& a, int controllerValue)
{
    // Controller value 64 gives 64/127, about 0.504; inverted it is about 0.496. In a linear 0..1
    // range with interval 0.1 both snap to 0.5.
    auto v = (double) controllerValue / 127.0;

    if (a.inverted)
        v = 1.0 - v;

    v = juce::jlimit (0.0, 1.0, v);
    return a.parameterRange.snapToLegalValue (a.parameterRange.convertFrom0to1 (v));
}

bool MidiControllerAutomationHandler::handleControllerEvent (const QuorEvent& e)
{
    if (e.getType() != QuorEvent::Type::Controller)
        return false;

    return handleControllerEvent (e.getControllerNumber(), e.getControllerValue());
}

bool MidiControllerAutomationHandler::handleControllerEvent (int controllerNumber, int controllerValue)
{
    if (! juce::isPositiveAndBelow (controllerNumber, numControllers))
        return false;

    // Re-entrant for the engine block, which already holds the section; never waits.
    const juce::ScopedTryLock sl (mc.getAudioLockSection());

    // Another thread holds the section, for example during a swap: the event is neither applied
    // nor consumed.
    if (! sl.isLocked())
        return false;

    controllerValue = juce::jlimit (0, 127, controllerValue);
    bool consumed = false;

    for (auto& a : (*table)[(size_t) controllerNumber])
    {
        auto* p = a.processor.get();

        if (! a.used || p == nullptr)
            continue;

        // Decided before the value is compared, so an event counts as consumed even when it
        // changes nothing. Entries without a live processor do not consume.
        consumed = consumed || consumeControllers.load();

        if (a.macroIndex != -1)
        {
            if (auto* chain = mc.getMacroManager().getMacroChain())
            {
                if (auto* macro = chain->getMacroControlData (a.macroIndex))
                {
                    // Macros take the raw 0..127 value; the entry's range and inversion are not
                    // applied, and repeated values are passed on.
                    macro->setValue ((float) controllerValue);
                    chain->sendMacroChangeMessage();
                }
            }

            continue;
        }

        const auto value = sanitiseAutomationValue (getMappedValue (a, controllerValue));

        // A coarse interval maps several steps to one value: in a linear 0..1 range with interval
        // 0.5, controller values 40 and 60 both give 0.5, and the second sends nothing.
        if (value == a.lastValue.load())
            continue;

        auto& slots = mc.getCustomAutomationSlots();

        // The attribute field is a slot index under the custom data model and a processor
        // attribute index otherwise.
        if (slots.isUsingCustomDataModel())
        {
            if (auto* slot = slots.getCustomAutomationSlot (a.attribute).get())
                slot->call (value, dispatch::DispatchType::async);
        }
        else
        {
            p->setAttribute (a.attribute, value, dispatch::DispatchType::async);
        }

        a.lastValue.store (value);
    }

    return consumed;
}

//==============================================================================
void MidiControllerAutomationHandler::learnParameter (Processor* p, int attribute, const AutomationData::Range& range,
                                                      const ValueToTextConverter& converter, int macroIndex)
{
    const juce::ScopedLock sl (writerLock);
    unlearnedData.clear();
    unlearnedData.mainController = &mc;
    unlearnedData.processor = p;
    unlearnedData.attribute = attribute;
    unlearnedData.parameterRange = range;
    unlearnedData.fullRange = range;
    unlearnedData.macroIndex = juce::isPositiveAndBelow (macroIndex, MacroControlBroadcaster::numMacros) ? macroIndex : -1;
    unlearnedData.converter = converter;
    unlearnedData.used = true;
}

void MidiControllerAutomationHandler::assignLearnedController (int controllerNumber)
{
    // A refused number leaves the target waiting for the next one.
    if (! juce::isPositiveAndBelow (controllerNumber, numControllers) || ! isControllerAllowed (controllerNumber))
        return;

    const juce::ScopedLock sl (writerLock);

    if (! unlearnedData.used)
        return;

    unlearnedData.ccNumber = controllerNumber;

    const bool changed = changeTable ([&] (Table& t) {
        auto& entries = t[(size_t) controllerNumber];

        // Exclusive mode replaces whatever the number controlled. Otherwise a target already in
        // this list, or a full list, leaves the table unchanged.
        if (exclusive.load())
            entries.clearQuick();
        else if (entries.contains (unlearnedData) || entries.size() >= maxEntriesPerController)
            return false;

        entries.add (unlearnedData);
        return true;
    });

    // Learning ends even when the entry was not added.
    unlearnedData.clear();

    if (changed)
        sendChangeMessage();
}

void MidiControllerAutomationHandler::cancelLearning()
{
    const juce::ScopedLock sl (writerLock);
    unlearnedData.clear();
}

bool MidiControllerAutomationHandler::isLearning() const
{
    const juce::ScopedLock sl (writerLock);
    return unlearnedData.used;
}

void MidiControllerAutomationHandler::removeAssignments (Processor* p, int attribute, dispatch::DispatchType n)
{
    // Only the two fields that operator== compares are filled in.
    AutomationData target;
    target.processor = p;
    target.attribute = attribute;

    const bool changed = changeTable ([&] (Table& t) {
        bool found = false;

        for (auto& entries : t)
        {
            const auto before = entries.size();
            entries.removeAllInstancesOf (target);
            found = found || entries.size() != before;
        }

        return found;
    });

    if (changed && n != dispatch::DispatchType::dontDispatch)
        sendChangeMessage();
}

// Returns the lowest number when several control the target.
int MidiControllerAutomationHandler::findControllerNumber (const Processor* p, int attribute) const
{
    // The writer lock is enough for reading: the table is replaced only by code that holds it.
    const juce::ScopedLock sl (writerLock);

    for (int i = 0; i < numControllers; ++i)
        for (const auto& a : (*table)[(size_t) i])
            if (a.processor.get() == p && a.attribute == attribute)
                return i;

    return -1;
}

bool MidiControllerAutomationHandler::canAssignController (int controllerNumber) const
{
    if (! juce::isPositiveAndBelow (controllerNumber, numControllers))
        return false;

    if (! exclusive.load())
        return isControllerAllowed (controllerNumber);

    // Exclusive mode also asks for an empty list. assignLearnedController does not make this
    // check; it clears the list instead.
    const juce::ScopedLock sl (writerLock);
    return isControllerAllowed (controllerNumber) && (*table)[(size_t) controllerNumber].isEmpty();
}

bool MidiControllerAutomationHandler::isControllerAllowed (int controllerNumber) const
{
    // An empty set means no filter. With bits 1 and 7 set, 7 passes while 3 and 8 do not.
    if (allowedControllers.isZero())
        return true;

    return controllerNumber >= 0 && controllerNumber <= allowedControllers.getHighestBit() && allowedControllers[controllerNumber];
}

bool MidiControllerAutomationHandler::hasControllerFilter() const
{
    return ! allowedControllers.isZero();
}

juce::String MidiControllerAutomationHandler::getControllerDisplayName (int controllerNumber) const
{
    if (juce::isPositiveAndBelow (controllerNumber, controllerNames.size()))
        return controllerNames[controllerNumber];

    return "CC#" + juce::String (controllerNumber);
}

//==============================================================================
MidiControllerAutomationHandler::AutomationData* MidiControllerAutomationHandler::findEntry (Table& t, int flatIndex) const
{
    if (flatIndex < 0)
        return nullptr;

    // Walks the lists and subtracts their sizes. With two entries under number 1, three under 7
    // and none elsewhere, index 3 skips two and lands on position 1 of number 7. The pointer lasts
    // only as long as that table, so callers hold the writer lock.
    for (auto& entries : t)
    {
        if (flatIndex < entries.size())
            return &entries.getReference (flatIndex);

        flatIndex -= entries.size();
    }

    return nullptr;
}

// Gives a copy, since a pointer into the table would dangle after the next swap. An index out of
// range gives a cleared entry with used false and number -1.
MidiControllerAutomationHandler::AutomationData MidiControllerAutomationHandler::getEntryAt (int flatIndex) const
{
    const juce::ScopedLock sl (writerLock);

    if (auto* a = findEntry (*table, flatIndex))
        return *a;

    AutomationData cleared;
    cleared.clear();
    return cleared;
}

bool MidiControllerAutomationHandler::setInvertedAt (int flatIndex, bool shouldBeInverted)
{
    return changeTable ([&] (Table& t) {
        auto* a = findEntry (t, flatIndex);

        if (a != nullptr)
            a->inverted = shouldBeInverted;

        return a != nullptr;
    });
}

bool MidiControllerAutomationHandler::removeEntryAt (int flatIndex, dispatch::DispatchType n)
{
    const bool changed = changeTable ([&] (Table& t) {
        if (flatIndex < 0)
            return false;

        for (auto& entries : t)
        {
            if (flatIndex < entries.size())
            {
                // Later entries move down by one, so flat indices taken before the call no longer
                // fit.
                entries.remove (flatIndex);
                return true;
            }

            flatIndex -= entries.size();
        }

        return false;
    });

    if (changed && n != dispatch::DispatchType::dontDispatch)
        sendChangeMessage();

    return changed;
}

bool MidiControllerAutomationHandler::setParameterRangeAt (int flatIndex, const AutomationData::Range& range)
{
    return changeTable ([&] (Table& t) {
        auto* a = findEntry (t, flatIndex);

        // The range is stored as given, without ordering its ends, and fullRange stays as it was.
        if (a != nullptr)
            a->parameterRange = range;

        return a != nullptr;
    });
}

int MidiControllerAutomationHandler::getNumEntries() const
{
    const juce::ScopedLock sl (writerLock);
    int n = 0;

    // Counts unused and dead entries too, as findEntry does, so indices 0 to n - 1 are the valid
    // ones.
    for (const auto& entries : *table)
        n += entries.size();

    return n;
}

void MidiControllerAutomationHandler::clear()
{
    {
        const juce::ScopedLock sl (writerLock);
        auto empty = std::make_unique<Table>();
        anyUsed.store (false);
        swapIn (empty);
        unlearnedData.clear();
    }

    sendChangeMessage();
}

//==============================================================================
void MidiControllerAutomationHandler::setUnloadedData (const juce::ValueTree& v)
{
    const juce::ScopedLock sl (writerLock);
    unloadedData = v;
}

void MidiControllerAutomationHandler::applyUnloadedData()
{
    juce::ValueTree data;

    {
        const juce::ScopedLock sl (writerLock);
        // Taking the tree out makes a second call do nothing and lets the loading below start
        // without the lock. saveToValueTree would otherwise keep returning the held tree.
        std::swap (data, unloadedData);
    }

    if (data.isValid())
        loadFromValueTree (data);
}

juce::ValueTree MidiControllerAutomationHandler::saveToValueTree() const
{
    const juce::ScopedLock sl (writerLock);

    // Assignments that still wait for their targets are returned as they came, so saving at this
    // point does not lose them.
    if (unloadedData.isValid())
        return unloadedData;

    juce::ValueTree v (midi_automation_detail::rootType);

    for (const auto& entries : *table)
        for (const auto& a : entries)
            if (a.used && a.processor != nullptr)
                v.appendChild (a.saveToValueTree(), nullptr);

    return v;
}

void MidiControllerAutomationHandler::loadFromValueTree (const juce::ValueTree& v)
{
    if (! v.hasType (midi_automation_detail::rootType))
        return;

    // Built without a lock; the present assignments stay in force until the swap and are then
    // replaced, not merged.
    auto newTable = std::make_unique<Table>();
    int numDropped = 0;

    for (const auto& child : v)
    {
        if (! child.hasType (midi_automation_detail::entryType))
            continue;

        AutomationData a;
        // clear() sets the fallback values and mainController gives access to the processor tree,
        // so both come before loading.
        a.clear();
        a.mainController = &mc;
        a.loadFromValueTree (child);

        if (! a.isRestorable())
        {
            juce::Logger::writeToLog ("MIDI automation: dropped a stored entry with controller " + child["Controller"].toString()
                                      + " and macro index " + child["MacroIndex"].toString());
            continue;
        }

        auto& entries = (*newTable)[(size_t) a.ccNumber];

        if (entries.contains (a))
            continue;

        if (entries.size() >= maxEntriesPerController)
        {
            ++numDropped;
            continue;
        }

        entries.add (a);
    }

    if (numDropped > 0)
        juce::Logger::writeToLog ("MIDI automation: dropped " + juce::String (numDropped) + " entries beyond "
                                  + juce::String (maxEntriesPerController) + " per controller");

    {
        const juce::ScopedLock sl (writerLock);
        anyUsed.store (tableHasUsedEntries (*newTable));
        unlearnedData.clear();
        swapIn (newTable);
    }

    // Sent even when no entry was kept, since the old assignments are gone all the same.
    sendChangeMessage();
}

} // namespace quor
