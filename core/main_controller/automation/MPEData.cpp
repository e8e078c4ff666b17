#include "core/main_controller/automation/MPEData.h"
#include "tools/text/ParserTextCheck.h"

#include "core/main_controller/MainController.h"
#include "core/processors/ProcessorTree.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "core/processors/TreeServices.h"

#include <cmath>

namespace quor
{

namespace mpe_detail
{
const juce::Identifier rootType ("MPEData");
const juce::Identifier enabledKey ("Enabled");
const juce::Identifier typeKey ("Type");
const juce::Identifier intensityKey ("Intensity");
const juce::Identifier idKey ("ID");
const juce::Identifier childProcessorsType ("ChildProcessors");
const juce::Identifier modulatorTypeName ("MPEModulator");
} // namespace mpe_detail

MPEData::MPEData (MainController* mc) : ControlledObject (mc)
{
}

MPEData::~MPEData()
{
    for (auto& m : data.modulators)
        if (auto* p = m.get())
            p->removeDeleteListener (&data);
}

Processor* MPEData::getRoot() const
{
    auto* mc = getMainController();
    return mc != nullptr ? tree_services::getRootProcessor (*mc) : nullptr;
}

void MPEData::setEnabled (bool shouldBeOn)
{
    // On every call, as keyboard input: timbre (controller 74) and pitch bend to their centres.
    if (auto* mc = getMainController())
    {
        const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
        auto& keyboard = mc->getKeyboardState();

        for (auto m : { juce::MidiMessage::controllerEvent (1, 74, 64), juce::MidiMessage::pitchWheel (1, 8192) })
        {
            m.setTimeStamp (now);

            if (! keyboard.addPendingInput (m))
                reportDroppedResetMessage();
        }
    }

    if (shouldBeOn == enabled.load())
        return;

    enabled.store (shouldBeOn);

    const juce::ScopedLock sl (listenerLock);

    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners.getReference (i).get())
            l->mpeEnabledChanged (shouldBeOn);
}

void MPEData::reportDroppedResetMessage()
{
    droppedResetMessages.fetch_add (1);
    const auto now = juce::Time::getMillisecondCounter();
    auto last = lastOverflowLogMs.load();
    const bool first = ! overflowLogged.exchange (true);

    // One thread wins each line; the drops of the others are counted into the next one.
    if (first)
        lastOverflowLogMs.store (now);
    else if (now - last < overflowLogIntervalMs || ! lastOverflowLogMs.compare_exchange_strong (last, now))
        return;

    const auto dropped = droppedResetMessages.exchange (0);

    if (dropped > 0)
        juce::Logger::writeToLog ("MPE: the keyboard's pending input is full; " + juce::String (dropped)
                                  + (dropped == 1 ? " reset message" : " reset messages") + " dropped");
}

void MPEData::connectModulator (Modulator* m, int notification)
{
    auto* p = m != nullptr ? m->getProcessor() : nullptr;

    if (p == nullptr || isConnected (m))
        return;

    p->addDeleteListener (&data);

    {
        const juce::ScopedLock sl (data.lock);
        data.modulators.add (p);
    }

    m->modulatorConnectionChanged (m, true);

    if (notification == ModulatorConnected)
        sendAsyncNotification (m, ModulatorConnected);
}

void MPEData::disconnectModulator (Modulator* m)
{
    auto* p = m != nullptr ? m->getProcessor() : nullptr;

    if (p == nullptr)
        return;

    if (isConnected (m))
    {
        p->removeDeleteListener (&data);

        {
            const juce::ScopedLock sl (data.lock);

            for (int i = data.modulators.size(); --i >= 0;)
                if (data.modulators.getReference (i).get() == p)
                    data.modulators.remove (i);
        }

        if (p->isLive())
            m->modulatorConnectionChanged (m, false);

        sendAsyncNotification (m, ModulatorDisconnected);
        return;
    }

    const juce::ScopedLock sl (listenerLock);

    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners.getReference (i).get())
            l->unconnectedModulatorRemoved();
}

bool MPEData::isConnected (const Modulator* m) const
{
    const auto* p = m != nullptr ? m->getProcessor() : nullptr;
    const juce::ScopedLock sl (data.lock);

    for (const auto& w : data.modulators)
        if (w.get() != nullptr && w.get() == p)
            return true;

    return false;
}

int MPEData::getNumConnected() const
{
    const juce::ScopedLock sl (data.lock);
    return data.modulators.size();
}

juce::Array<juce::WeakReference<Processor>> MPEData::getConnectedProcessors() const
{
    const juce::ScopedLock sl (data.lock);
    return data.modulators;
}

MPEData::Modulator* MPEData::getConnectedModulator (int index) const
{
    const juce::ScopedLock sl (data.lock);
    return juce::isPositiveAndBelow (index, data.modulators.size()) ? dynamic_cast<Modulator*> (data.modulators.getReference (index).get())
                                                                    : nullptr;
}

void MPEData::clearConnections()
{
    for (auto& w : getConnectedProcessors())
    {
        if (auto* p = w.get())
        {
            p->removeDeleteListener (&data);
            p->setBypassed (true, dispatch::DispatchType::dontDispatch);
            p->sendOtherChangeMessage (0, dispatch::DispatchType::async);
        }
    }

    {
        const juce::ScopedLock sl (data.lock);
        data.modulators.clear();
    }

    juce::Array<juce::WeakReference<Processor>> all;

    {
        auto* mc = getMainController();
        LockHelpers::ScopedTypeLock sl (mc, LockHelpers::IteratorLock, mc != nullptr);
        ProcessorTypeIterator<Modulator> it (getRoot());

        while (auto* m = it.getNext())
            all.add (m->getProcessor());
    }

    for (auto& w : all)
        if (auto* m = dynamic_cast<Modulator*> (w.get()))
            m->resetToDefaultSettings();
}

MPEData::Modulator* MPEData::findModulator (const juce::String& id) const
{
    return dynamic_cast<Modulator*> (findProcessorWithId (getRoot(), id));
}

juce::StringArray MPEData::getUnconnectedModulatorIds (bool pretty) const
{
    juce::StringArray ids;
    auto* mc = getMainController();
    LockHelpers::ScopedTypeLock sl (mc, LockHelpers::IteratorLock, mc != nullptr);
    ProcessorTypeIterator<Modulator> it (getRoot());

    while (auto* m = it.getNext())
        if (! isConnected (m))
            ids.add (pretty ? getPrettyName (m->getProcessor()->getId()) : m->getProcessor()->getId());

    return ids;
}

juce::String MPEData::getPrettyName (const juce::String& id)
{
    const auto stripped = id.replace ("MPE", "");
    juce::String result;
    juce::juce_wchar previous = 0;

    for (auto c : stripped)
    {
        if (result.isNotEmpty() && juce::CharacterFunctions::isUpperCase (c) && ! juce::CharacterFunctions::isUpperCase (previous))
            result << ' ';

        result << juce::String::charToString (c);
        previous = c;
    }

    return result;
}

void MPEData::addListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void MPEData::removeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

void MPEData::sendAsyncNotification (Modulator* m, NotificationType t)
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    juce::WeakReference<Processor> modulator (m != nullptr ? m->getProcessor() : nullptr);
    const bool needsModulator = t == ModulatorConnected || t == ModulatorDisconnected;

    mc->getLockFreeDispatcher().runOnMessageThread (this, [modulator, needsModulator, t] (Dispatchable* target) {
        auto* self = static_cast<MPEData*> (target);
        auto* m = dynamic_cast<Modulator*> (modulator.get());

        if (needsModulator && m == nullptr)
            return Dispatchable::OK;

        const juce::ScopedLock sl (self->listenerLock);

        for (int i = 0; i < self->listeners.size(); ++i)
        {
            auto* l = self->listeners.getReference (i).get();

            if (l == nullptr || (m != nullptr && l == static_cast<Listener*> (m)))
                continue;

            switch (t)
            {
                case EnabledChanged:        l->mpeEnabledChanged (self->isEnabled()); break;
                case ModulatorConnected:    l->modulatorConnectionChanged (m, true); break;
                case ModulatorDisconnected: l->modulatorConnectionChanged (m, false); break;
                case DataRestored:          l->mpeDataRestored(); break;
            }
        }

        return Dispatchable::OK;
    });
}

void MPEData::resetState()
{
    clearConnections();
    enabled.store (false);
    sendAsyncNotification (nullptr, EnabledChanged);
}

juce::ValueTree MPEData::saveToValueTree() const
{
    using namespace mpe_detail;

    juce::ValueTree v (rootType);
    v.setProperty (enabledKey, enabled.load(), nullptr);

    for (const auto& w : getConnectedProcessors())
    {
        auto* p = w.get();

        if (p == nullptr)
            continue;

        auto child = p->saveToValueTree();

        // The first two children (editor states, child processors) belong to every processor
        // tree and say nothing about MPE. The intensity stays: a restore gives it back.
        for (int i = 0; i < 2 && child.getNumChildren() > 0; ++i)
            child.removeChild (0, nullptr);

        child.removeProperty (typeKey, nullptr);
        v.appendChild (child, nullptr);
    }

    return v;
}

void MPEData::loadFromValueTree (const juce::ValueTree& v)
{
    pendingData = v.createCopy();

    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    mc->getKillStateHandler().runOnThreadWhenSilent (this, [] (Dispatchable* target) {
        static_cast<MPEData*> (target)->restorePendingData();
        return Dispatchable::OK;
    }, KillStateHandler::SampleLoadingThread);
}

void MPEData::restorePendingData()
{
    using namespace mpe_detail;

    clearConnections();
    setEnabled ((bool) pendingData.getProperty (enabledKey, false));

    for (auto child : pendingData)
    {
        auto stored = child.createCopy();
        const auto intensity = parser_text::toDouble (stored.getProperty (intensityKey, 1.0));

        stored.setProperty (typeKey, modulatorTypeName.toString(), nullptr);
        stored.setProperty (intensityKey, std::isfinite (intensity) ? intensity : 1.0, nullptr);
        stored.appendChild (juce::ValueTree (childProcessorsType), nullptr);

        if (auto* m = findModulator (stored[idKey].toString()))
        {
            m->getProcessor()->loadFromValueTree (stored);
            connectModulator (m, -1);
        }
    }

    sendAsyncNotification (nullptr, DataRestored);
}

void MPEData::Data::processorDeleted (Processor* deleted)
{
    if (auto* m = dynamic_cast<Modulator*> (deleted))
    {
        {
            const juce::ScopedLock sl (lock);

            for (int i = modulators.size(); --i >= 0;)
                if (modulators.getReference (i).get() == deleted)
                    modulators.remove (i);
        }

        parent.sendAsyncNotification (m, ModulatorDisconnected);
    }
}

} // namespace quor
