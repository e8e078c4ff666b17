#include "core/main_controller/automation/MacroControlBroadcaster.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/AutomationValue.h"
#include "core/main_controller/automation/CustomAutomationSlots.h"
#include "core/main_controller/automation/MacroManager.h"
#include "core/main_controller/automation/StoredRange.h"
#include "core/processors/Processor.h"
#include "core/processors/ProcessorTree.h"

#include <cmath>
#include <vector>

namespace quor
{

namespace macro_detail
{
const juce::Identifier macroControlsType ("macro_controls");
const juce::Identifier macroType ("macro");
const juce::Identifier parameterType ("controlled_parameter");
const juce::Identifier nameKey ("name");
const juce::Identifier valueKey ("value");
const juce::Identifier midiCcKey ("midi_cc");
const juce::Identifier idKey ("id");
const juce::Identifier parameterKey ("parameter");
const juce::Identifier parameterNameKey ("parameter_name");
const juce::Identifier minKey ("min");
const juce::Identifier maxKey ("max");
const juce::Identifier lowKey ("low");
const juce::Identifier highKey ("high");
const juce::Identifier skewKey ("skew");
const juce::Identifier stepKey ("step");
const juce::Identifier invertedKey ("inverted");
const juce::Identifier readOnlyKey ("readonly");
const juce::Identifier converterKey ("converter");

juce::String getDefaultMacroName (int index)
{
    return "Macro " + juce::String (index + 1);
}

CustomAutomationSlots* getSlots (MainController* mc)
{
    return mc != nullptr ? &mc->getCustomAutomationSlots() : nullptr;
}
} // namespace macro_detail

//==============================================================================
MacroControlBroadcaster::MacroControlledParameterData::MacroControlledParameterData (MainController* mc)
    : ControlledObject (mc)
{
}

MacroControlBroadcaster::MacroControlledParameterData::MacroControlledParameterData (Processor* p, int index, const juce::String& name,
                                                                                     const ValueToTextConverter& c, const Range& range,
                                                                                     bool isReadOnly)
    : ControlledObject (p != nullptr ? p->getMainController() : nullptr),
      processorId (p != nullptr ? p->getId() : juce::String()),
      parameterIndex (index),
      parameterName (name),
      converter (c),
      processor (p),
      fullRange (range),
      parameterRange (range),
      readOnly (isReadOnly)
{
}

void MacroControlBroadcaster::MacroControlledParameterData::setLookupRoot (Processor* root)
{
    lookupRoot = root;
}

float MacroControlBroadcaster::MacroControlledParameterData::getParameterValueFor (double normalisedValue) const
{
    const auto p = inverted ? 1.0 - normalisedValue : normalisedValue;
    return sanitiseAutomationValue (parameterRange.convertFrom0to1 (juce::jlimit (0.0, 1.0, std::isfinite (p) ? p : 0.0)));
}

void MacroControlBroadcaster::MacroControlledParameterData::setParameterValue (double normalisedValue)
{
    auto* p = processor.get();

    if (p == nullptr)
        return;

    const auto target = getParameterValueFor (normalisedValue);

    // Asynchronous notification: a macro moved by a MIDI controller runs on the audio thread,
    // where no listener may be called.
    if (customAutomation)
    {
        if (auto* slots = macro_detail::getSlots (getMainController()))
            if (auto slot = slots->getCustomAutomationSlot (parameterIndex))
                slot->call (target, dispatch::DispatchType::async);

        return;
    }

    p->setAttribute (parameterIndex, target, readOnly ? dispatch::DispatchType::async : dispatch::DispatchType::dontDispatch);
}

bool MacroControlBroadcaster::MacroControlledParameterData::matchesCustomAutomation (const juce::String& slotId) const
{
    if (! customAutomation || processor == nullptr)
        return false;

    auto* slots = macro_detail::getSlots (getMainController());

    if (slots == nullptr || ! juce::isPositiveAndBelow (parameterIndex, slots->getNumCustomAutomationSlots()))
        return false;

    return slots->getCustomAutomationSlot (parameterIndex)->getId() == slotId;
}

juce::ValueTree MacroControlBroadcaster::MacroControlledParameterData::saveToValueTree() const
{
    using namespace macro_detail;

    juce::ValueTree v (parameterType);
    v.setProperty (idKey, processor != nullptr ? processor->getId() : processorId, nullptr);
    v.setProperty (parameterKey, parameterIndex, nullptr);
    v.setProperty (parameterNameKey, parameterName, nullptr);
    v.setProperty (minKey, fullRange.start, nullptr);
    v.setProperty (maxKey, fullRange.end, nullptr);
    v.setProperty (lowKey, parameterRange.start, nullptr);
    v.setProperty (highKey, parameterRange.end, nullptr);
    v.setProperty (skewKey, parameterRange.skew, nullptr);
    v.setProperty (stepKey, parameterRange.interval, nullptr);
    v.setProperty (invertedKey, inverted, nullptr);
    v.setProperty (readOnlyKey, readOnly, nullptr);
    v.setProperty (converterKey, converter.toString(), nullptr);
    return v;
}

void MacroControlBroadcaster::MacroControlledParameterData::loadFromValueTree (const juce::ValueTree& v)
{
    using namespace macro_detail;

    processorId = v.getProperty (idKey, processorId).toString();
    parameterIndex = (int) v.getProperty (parameterKey, -1);
    parameterName = v.getProperty (parameterNameKey, juce::String()).toString();

    const auto skew = stored_range::readFinite (v, skewKey, 1.0);
    const auto step = stored_range::readFinite (v, stepKey, 0.0);
    fullRange = stored_range::makeOrderedRange (stored_range::readFinite (v, minKey, 0.0), stored_range::readFinite (v, maxKey, 1.0), 0.0, skew);
    parameterRange = stored_range::makeOrderedRange (stored_range::readFinite (v, lowKey, 0.0), stored_range::readFinite (v, highKey, 1.0), step, skew);

    inverted = (bool) v.getProperty (invertedKey, false);
    readOnly = (bool) v.getProperty (readOnlyKey, true);
    converter = ValueToTextConverter (v.getProperty (converterKey, juce::String()).toString());

    processor = findProcessorWithId (lookupRoot.get(), processorId);
    auto* p = processor.get();

    if (p == nullptr || p->getAttributeId (parameterIndex).toString() == parameterName)
        return;

    // The stored index names another attribute (or slot) now: follow the name.
    auto* slots = getSlots (getMainController());

    if (slots != nullptr && slots->isUsingCustomDataModel())
    {
        const auto slotIndex = slots->getCustomAutomationIndex (parameterName);

        if (slotIndex != -1)
        {
            parameterIndex = slotIndex;
            customAutomation = true;
        }

        return;
    }

    for (int i = 0; i < p->getNumAttributes(); ++i)
    {
        if (p->getAttributeId (i).toString() == parameterName)
        {
            parameterIndex = i;
            return;
        }
    }
}

//==============================================================================
MacroControlBroadcaster::MacroControlData::MacroControlData (MacroControlBroadcaster& p, int index)
    : ControlledObject (p.owner->getMainController()),
      parent (p),
      macroIndex (index),
      name (macro_detail::getDefaultMacroName (index))
{
}

MacroControlBroadcaster::MacroControlData::~MacroControlData()
{
    masterReference.clear();
}

void MacroControlBroadcaster::MacroControlData::setValue (float newValue)
{
    if (! std::isfinite (newValue))
        newValue = 0.0f;

    value.store (newValue);

    const ReadWriteSpinLock::ScopedReadLock sl (lock);
    const auto normalised = (double) (newValue / 127.0f);

    for (auto* c : connections)
        c->setParameterValue (normalised);
}

void MacroControlBroadcaster::MacroControlData::addParameter (Processor* p, int parameterIndex, const juce::String& parameterName,
                                                              const ValueToTextConverter& converter,
                                                              const MacroControlledParameterData::Range& range, bool readOnly,
                                                              bool isCustomAutomation, dispatch::DispatchType n)
{
    auto* mc = getMainController();

    if (mc != nullptr && mc->getMacroManager().isExclusive())
    {
        juce::Array<int> allButFirst;

        {
            const ReadWriteSpinLock::ScopedReadLock sl (lock);

            for (int i = 1; i < connections.size(); ++i)
                allButFirst.add (i);
        }

        removeParametersAt (allButFirst, dispatch::DispatchType::async);
    }

    auto newConnection = std::make_unique<MacroControlledParameterData> (p, parameterIndex, parameterName, converter, range, readOnly);
    newConnection->setIsCustomAutomation (isCustomAutomation);
    appendConnection (std::move (newConnection), n);
}

void MacroControlBroadcaster::MacroControlData::appendConnection (std::unique_ptr<MacroControlledParameterData> c, dispatch::DispatchType n)
{
    c->setLookupRoot (parent.owner);
    auto* p = c->getProcessor();
    const int parameterIndex = c->getParameter();

    {
        const ReadWriteSpinLock::ScopedWriteLock sl (lock);
        connections.add (c.release());
    }

    parent.sendConnectionChange (macroIndex, p, parameterIndex, true, n);
}

MacroControlBroadcaster::MacroControlledParameterData*
MacroControlBroadcaster::MacroControlData::restoreConnection (const juce::ValueTree& savedConnection, dispatch::DispatchType n)
{
    if (! savedConnection.hasType (macro_detail::parameterType))
        return nullptr;

    auto c = std::make_unique<MacroControlledParameterData> (getMainController());
    c->setLookupRoot (parent.owner);
    c->loadFromValueTree (savedConnection);
    auto* restored = c.get();
    appendConnection (std::move (c), n);
    return restored;
}

void MacroControlBroadcaster::MacroControlData::removeParameter (const juce::String& parameterName, const Processor* p, dispatch::DispatchType n)
{
    auto* slots = macro_detail::getSlots (getMainController());
    const auto slotIndex = slots != nullptr ? slots->getCustomAutomationIndex (parameterName) : -1;

    for (int i = 0; i < connections.size(); ++i)
    {
        auto* c = connections.getUnchecked (i);

        const bool matches = c->isCustomAutomation()
                                 ? slotIndex == c->getParameter()
                                 : c->getParameterName() == parameterName && (p == nullptr || c->getProcessor() == p);

        if (matches)
        {
            removeParameterAt (i, n);
            return;
        }
    }
}

bool MacroControlBroadcaster::MacroControlData::setConnectionRange (int index, double start, double end)
{
    const ReadWriteSpinLock::ScopedWriteLock sl (lock);
    auto* c = connections[index];

    if (c == nullptr)
        return false;

    c->setRangeStart (juce::jmin (start, end));
    c->setRangeEnd (juce::jmax (start, end));
    return true;
}

bool MacroControlBroadcaster::MacroControlData::setConnectionInverted (int index, bool shouldBeInverted)
{
    const ReadWriteSpinLock::ScopedWriteLock sl (lock);
    auto* c = connections[index];

    if (c == nullptr)
        return false;

    c->setInverted (shouldBeInverted);
    return true;
}

void MacroControlBroadcaster::MacroControlData::removeParameterAt (int index, dispatch::DispatchType n)
{
    removeParametersAt ({ index }, n);
}

void MacroControlBroadcaster::MacroControlData::removeParametersAt (juce::Array<int> indexes, dispatch::DispatchType n)
{
    // Each place once, in order: a repeated index must not remove (or announce) a neighbour.
    indexes.sort();

    for (int k = indexes.size(); --k > 0;)
        if (indexes.getUnchecked (k) == indexes.getUnchecked (k - 1))
            indexes.remove (k);

    {
        const ReadWriteSpinLock::ScopedReadLock sl (lock);

        for (auto i : indexes)
        {
            if (auto* c = connections[i]; c != nullptr && c->getProcessor() != nullptr)
            {
                c->getProcessor()->sendOtherChangeMessage (1, dispatch::DispatchType::async);
                parent.sendConnectionChange (macroIndex, c->getProcessor(), c->getParameter(), false, n);
            }
        }
    }

    // Highest index first, so the earlier places stay where they are.
    juce::OwnedArray<MacroControlledParameterData> removed;

    {
        const ReadWriteSpinLock::ScopedWriteLock sl (lock);

        for (int k = indexes.size(); --k >= 0;)
        {
            const auto i = indexes.getUnchecked (k);

            if (juce::isPositiveAndBelow (i, connections.size()))
                removed.add (connections.removeAndReturn (i));
        }
    }

    // removed is deleted here, after the write side was released.
}

void MacroControlBroadcaster::MacroControlData::removeAllParametersOf (const Processor* p)
{
    juce::Array<int> indexes;

    {
        const ReadWriteSpinLock::ScopedReadLock sl (lock);

        for (int i = 0; i < connections.size(); ++i)
            if (connections.getUnchecked (i)->getProcessor() == p)
                indexes.add (i);
    }

    if (! indexes.isEmpty())
        removeParametersAt (indexes, dispatch::DispatchType::async);
}

MacroControlBroadcaster::MacroControlledParameterData* MacroControlBroadcaster::MacroControlData::findConnectedParameter (const Processor* p,
                                                                                                                          int parameterIndex) const
{
    for (auto* c : connections)
        if (c->getProcessor() != nullptr && c->getProcessor() == p && c->getParameter() == parameterIndex)
            return c;

    return nullptr;
}

MacroControlBroadcaster::MacroControlledParameterData* MacroControlBroadcaster::MacroControlData::getParameter (int index) const
{
    return connections[index];
}

int MacroControlBroadcaster::MacroControlData::getNumParameters() const
{
    return connections.size();
}

bool MacroControlBroadcaster::MacroControlData::hasDeadConnection (int index) const
{
    const ReadWriteSpinLock::ScopedReadLock sl (lock);
    auto* c = connections[index];
    return c == nullptr || c->getProcessor() == nullptr;
}

juce::ValueTree MacroControlBroadcaster::MacroControlData::saveToValueTree() const
{
    using namespace macro_detail;

    juce::ValueTree v (macroType);
    v.setProperty (nameKey, name, nullptr);
    v.setProperty (valueKey, (double) value.load(), nullptr);
    v.setProperty (midiCcKey, midiController.load(), nullptr);

    const ReadWriteSpinLock::ScopedReadLock sl (lock);

    for (auto* c : connections)
        if (c->getProcessor() != nullptr)
            v.appendChild (c->saveToValueTree(), nullptr);

    return v;
}

void MacroControlBroadcaster::MacroControlData::loadFromValueTree (const juce::ValueTree& v)
{
    using namespace macro_detail;

    value.store (0.0f);

    if (auto* mc = getMainController(); mc == nullptr || ! mc->getMacroManager().isMacroEnabledOnFrontend())
        name = v.getProperty (nameKey, getDefaultMacroName (macroIndex)).toString();

    const auto storedValue = (float) stored_range::readFinite (v, valueKey, 0.0);
    const auto cc = (int) v.getProperty (midiCcKey, -1);
    midiController.store (juce::isPositiveAndBelow (cc, 128) ? cc : -1);

    juce::OwnedArray<MacroControlledParameterData> newConnections;

    for (const auto& child : v)
    {
        if (! child.hasType (parameterType))
            continue;

        if (newConnections.size() >= maxRestoredConnections)
        {
            juce::Logger::writeToLog ("Macro " + juce::String (macroIndex + 1) + ": stored connections beyond "
                                      + juce::String (maxRestoredConnections) + " were dropped");
            break;
        }

        auto* c = newConnections.add (new MacroControlledParameterData (getMainController()));
        c->setLookupRoot (parent.owner);
        c->loadFromValueTree (child);
    }

    {
        const ReadWriteSpinLock::ScopedWriteLock sl (lock);
        connections.swapWith (newConnections);
    }

    newConnections.clear(); // the previous connections, deleted outside the write side

    // Only now: the stored value belongs to the restored connections, not to the old ones.
    setValue (storedValue);
}

//==============================================================================
MacroControlBroadcaster::MacroControlBroadcaster (Processor* ownerProcessor) : owner (ownerProcessor)
{
    jassert (owner != nullptr);

    for (int i = 0; i < numMacros; ++i)
        macros.add (new MacroControlData (*this, i));
}

MacroControlBroadcaster::~MacroControlBroadcaster()
{
    masterReference.clear();
    macros.clear();
}

MacroControlBroadcaster::MacroControlData* MacroControlBroadcaster::getMacroControlData (int index) const
{
    return macros[index];
}

int MacroControlBroadcaster::findMacroForAttribute (const Processor* p, int parameterIndex) const
{
    for (auto* m : macros)
    {
        const ReadWriteSpinLock::ScopedReadLock sl (m->lock);

        for (auto* c : m->connections)
            if (! c->isCustomAutomation() && c->getProcessor() == p && c->getParameter() == parameterIndex)
                return m->getMacroIndex();
    }

    return -1;
}

void MacroControlBroadcaster::setMacroControl (int macroIndex, float newValue, dispatch::DispatchType n)
{
    if (auto* m = macros[macroIndex])
    {
        m->setValue (newValue);

        if (n == dispatch::DispatchType::async || n == dispatch::DispatchType::allQueues)
            sendMacroChangeMessage();
    }
}

void MacroControlBroadcaster::resetMacro (int index)
{
    if (auto* m = macros[index])
    {
        MacroControlData fresh (*this, index);
        m->loadFromValueTree (fresh.saveToValueTree());
        sendMacroChangeMessage();
    }
}

void MacroControlBroadcaster::resetAllMacros()
{
    for (int i = 0; i < numMacros; ++i)
        resetMacro (i);
}

void MacroControlBroadcaster::addMacroConnectionListener (MacroConnectionListener* l)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.add (l);
}

void MacroControlBroadcaster::removeMacroConnectionListener (MacroConnectionListener* l)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.remove (l);
}

void MacroControlBroadcaster::deliverConnectionChange (int macroIndex, Processor* p, int parameterIndex, bool wasAdded)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.forEach ([&] (MacroConnectionListener& l) { l.onMacroConnectionChange (macroIndex, p, parameterIndex, wasAdded); });
}

void MacroControlBroadcaster::sendConnectionChange (int macroIndex, Processor* p, int parameterIndex, bool wasAdded, dispatch::DispatchType n)
{
    if (n == dispatch::DispatchType::dontDispatch)
        return;

    if (n != dispatch::DispatchType::async && n != dispatch::DispatchType::asyncHiPriority)
    {
        deliverConnectionChange (macroIndex, p, parameterIndex, wasAdded);
        return;
    }

    juce::WeakReference<MacroControlBroadcaster> self (this);
    juce::WeakReference<Processor> processor (p);

    juce::MessageManager::callAsync ([self, processor, macroIndex, parameterIndex, wasAdded] {
        if (self != nullptr && processor != nullptr)
            self->deliverConnectionChange (macroIndex, processor.get(), parameterIndex, wasAdded);
    });
}

void MacroControlBroadcaster::sendConnectionChangeForAll (bool wasAdded)
{
    std::vector<ConnectionChangeRecord> batch;

    for (auto* m : macros)
    {
        const ReadWriteSpinLock::ScopedReadLock sl (m->lock);

        for (auto* c : m->connections)
            batch.push_back ({ m->getMacroIndex(), c->getProcessor(), c->getParameter(), wasAdded });
    }

    if (batch.empty())
        return;

    juce::WeakReference<MacroControlBroadcaster> self (this);

    juce::MessageManager::callAsync ([self, batch = std::move (batch)] {
        if (self == nullptr)
            return;

        for (const auto& r : batch)
            if (auto* p = r.processor.get())
                self->deliverConnectionChange (r.macroIndex, p, r.parameterIndex, r.wasAdded);
    });
}

void MacroControlBroadcaster::saveMacrosToValueTree (juce::ValueTree& parent) const
{
    juce::ValueTree v (macro_detail::macroControlsType);

    for (auto* m : macros)
        v.appendChild (m->saveToValueTree(), nullptr);

    parent.appendChild (v, nullptr);
}

void MacroControlBroadcaster::loadMacrosFromValueTree (const juce::ValueTree& parent, bool loadValues)
{
    const auto v = parent.getChildWithName (macro_detail::macroControlsType);

    if (! v.isValid())
        return;

    sendConnectionChangeForAll (false);

    for (int i = 0; i < juce::jmin (v.getNumChildren(), numMacros); ++i)
        macros.getUnchecked (i)->loadFromValueTree (v.getChild (i));

    sendConnectionChangeForAll (true);

    for (auto* m : macros)
    {
        m->setValue (m->getValue());
        sendMacroChangeMessage();
    }

    if (loadValues)
        loadMacroValues (parent);
}

void MacroControlBroadcaster::loadMacroValues (const juce::ValueTree& parent)
{
    const auto v = parent.getChildWithName (macro_detail::macroControlsType);

    for (int i = 0; i < juce::jmin (v.getNumChildren(), numMacros); ++i)
    {
        macros.getUnchecked (i)->setValue ((float) stored_range::readFinite (v.getChild (i), macro_detail::valueKey, 0.0));
        sendMacroChangeMessage();
    }
}

bool MacroControlBroadcaster::MacroControlData::hasParameter (const Processor* p, int parameterIndex) const
{
    const ReadWriteSpinLock::ScopedReadLock sl (lock);

    for (auto* c : connections)
        if (c->getProcessor() == p && c->getParameter() == parameterIndex)
            return true;

    return false;
}

/** Moves one parameter onto a macro; undoing it puts back what the move replaced. */
class MacroControlBroadcaster::ConnectionChange : public juce::UndoableAction
{
public:
    ConnectionChange (MacroControlBroadcaster& b, int macro, const juce::String& id, int index, const juce::String& name,
                      const ValueToTextConverter& c, const MacroControlledParameterData::Range& r)
        : broadcaster (&b), macroIndex (macro), processorId (id), parameterIndex (index), parameterName (name), converter (c), range (r)
    {
    }

    bool perform() override { return apply (&ConnectionChange::moveOntoMacro); }
    bool undo() override { return apply (&ConnectionChange::moveBack); }

    int getSizeInUnits() override { return 1 + (int) replaced.size(); }

private:
    /** What one step works on, found again each time (the processor by its id). */
    struct Step
    {
        MacroControlBroadcaster& broadcaster;
        MacroControlData& target;
        Processor& processor;
        std::vector<ConnectionChangeRecord>& records;
    };

    /** Runs one direction of the change with a fresh list of records, then tells the
        processor and the owner; false when the macro or the processor is gone. */
    bool apply (void (ConnectionChange::*direction) (Step&))
    {
        auto* b = broadcaster.get();
        auto* target = b != nullptr ? b->getMacroControlData (macroIndex) : nullptr;
        auto* p = b != nullptr ? findProcessorWithId (b->owner, processorId) : nullptr;

        if (target == nullptr || p == nullptr)
            return false;

        b->lastConnectionChanges.clear();
        Step step { *b, *target, *p, b->lastConnectionChanges };
        (this->*direction) (step);

        p->sendOtherChangeMessage (1, dispatch::DispatchType::async);
        b->owner->sendOtherChangeMessage (1, dispatch::DispatchType::async);
        return true;
    }

    void moveOntoMacro (Step& s)
    {
        if (! captured)
            captureReplacedConnections (s.broadcaster, &s.processor);

        for (const auto& r : replaced)
        {
            s.broadcaster.macros.getUnchecked (r.macroIndex)->removeParameter (parameterName, nullptr, dispatch::DispatchType::async);
            s.records.push_back ({ r.macroIndex, r.processor, r.parameterIndex, false });
        }

        s.target.addParameter (&s.processor, parameterIndex, parameterName, converter, range, true, false, dispatch::DispatchType::sync);
        s.records.push_back ({ macroIndex, &s.processor, parameterIndex, true });
    }

    void moveBack (Step& s)
    {
        s.target.removeParameter (parameterName, &s.processor, dispatch::DispatchType::sync);
        s.records.push_back ({ macroIndex, &s.processor, parameterIndex, false });

        for (const auto& r : replaced)
            if (auto* c = s.broadcaster.macros.getUnchecked (r.macroIndex)->restoreConnection (r.savedConnection, dispatch::DispatchType::sync))
                s.records.push_back ({ r.macroIndex, c->getProcessor(), c->getParameter(), true });
    }

    struct Replaced
    {
        int macroIndex;
        juce::WeakReference<Processor> processor;
        int parameterIndex;
        juce::ValueTree savedConnection;
    };

    /** What the move removes: in every macro that drives the parameter, its first connection
        with the parameter's name (the removal rule of removeParameter without a processor). */
    void captureReplacedConnections (MacroControlBroadcaster& b, Processor* p)
    {
        captured = true;

        for (auto* m : b.macros)
        {
            if (! m->hasParameter (p, parameterIndex))
                continue;

            const ReadWriteSpinLock::ScopedReadLock sl (m->lock);

            for (auto* c : m->connections)
            {
                if (! c->isCustomAutomation() && c->getParameterName() == parameterName)
                {
                    replaced.push_back ({ m->getMacroIndex(), c->getProcessor(), c->getParameter(), c->saveToValueTree() });
                    break;
                }
            }
        }
    }

    juce::WeakReference<MacroControlBroadcaster> broadcaster;
    const int macroIndex;
    const juce::String processorId;
    const int parameterIndex;
    const juce::String parameterName;
    const ValueToTextConverter converter;
    const MacroControlledParameterData::Range range;
    bool captured = false;
    std::vector<Replaced> replaced;
};

void MacroControlBroadcaster::addControlledParameter (int macroIndex, const juce::String& processorId, int parameterIndex,
                                                      const juce::String& parameterName, const ValueToTextConverter& converter,
                                                      const MacroControlledParameterData::Range& range, juce::UndoManager* undoManager)
{
    auto change = std::make_unique<ConnectionChange> (*this, macroIndex, processorId, parameterIndex, parameterName, converter, range);

    if (undoManager != nullptr)
        undoManager->perform (change.release());
    else
        change->perform();
}

int MacroControlBroadcaster::getMacroIndexForCustomAutomation (const juce::String& slotId) const
{
    for (auto* m : macros)
    {
        const ReadWriteSpinLock::ScopedReadLock sl (m->lock);

        for (auto* c : m->connections)
            if (c->getProcessor() != nullptr && c->matchesCustomAutomation (slotId))
                return m->getMacroIndex();
    }

    return -1;
}

void MacroControlBroadcaster::sendMacroChangeMessage()
{
    owner->sendOtherChangeMessage (1, dispatch::DispatchType::async);
}

} // namespace quor
