/*
 * Links one modulator to another inside a container by a text of two ids, and shapes the mirrored
 * values through a table and an inversion. Restoring a state sets the flags and the table, then
 * tries the connection; a text that finds nothing is kept and retried by connectIfPending. Both
 * ends of a connection are weak references that are replaced together in setConnection, and the
 * getters return null once an end is gone. At construction the modulator also registers as a
 * listener on the containers then in the tree, and its destructor unregisters from those still
 * alive.
 */
#include "core/processors/GlobalModulator.h"

#include "core/main_controller/DelayedFunctionCaller.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/ScopedTypeLock.h"
#include "core/processors/GlobalModulatorContainer.h"
#include "core/processors/ProcessorTree.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "core/processors/TreeServices.h"

namespace quor
{

namespace
{
const juce::Identifier useTableId ("UseTable"), invertedId ("Inverted"), tableDataId ("TableData"), connectionId ("Connection");

/** The source shows its own value texts again once it is left alone (message thread, later). */
void scheduleValueTextRefresh (Processor* source)
{
    auto* tables = dynamic_cast<LookupTableProcessor*> (source);

    if (tables == nullptr || source->getMainController() == nullptr || source->getMainController()->isBeingDeleted())
        return;

    // The source can be deleted before the delay is over, so the lambda holds a weak reference and
    // does nothing when it reads null.
    juce::WeakReference<Processor> weakSource (source);

    new DelayedFunctionCaller ([weakSource]
    {
        if (auto* t = dynamic_cast<LookupTableProcessor*> (weakSource.get()))
            t->removeDeadValueConverters();
    }, 300);
}

/** Whether following the connections of global modulators from source reaches target: a
    modulator that mirrors itself, or a ring of them, follows itself for ever (the envelope
    kind asks its source whether a voice plays, and the audio thread never came back). Every
    connection is checked as it is made, so none of them forms a ring; the bound keeps the
    walk finite all the same, and a walk that reaches it counts as a ring. */
bool leadsTo (const Processor* source, const Processor* target)
{
    // The comparison comes before the step, so a modulator asked to mirror itself is caught at
    // step 0. If A mirrors B and B is asked to mirror A, the walk starts at A, moves on to B,
    // finds the target and returns true.
    constexpr int maxSteps = 1024;

    for (int step = 0; source != nullptr; ++step)
    {
        if (source == target || step == maxSteps)
            return true;

        // A modulator of another kind, or a global one without a connection, has nothing to
        // follow: source becomes null and the walk ends with false.
        const auto* global = dynamic_cast<const GlobalModulator*> (source);
        source = global != nullptr ? global->getOriginalModulator() : nullptr;
    }

    return false;
}
} // namespace

GlobalModulator::GlobalModulator (MainController* mc, Modulator& thisModulator)
    : LookupTableProcessor (mc, 1), self (thisModulator)
{
    // Called directly because a virtual call made while the base class is being constructed does
    // not reach this override; without it the table pointer could stay null.
    onLinkCreated ((int) DataType::Table, 0);
    addValueConverter (getTableValueText, &self);
    watchContainers();
}

GlobalModulator::~GlobalModulator()
{
    // Containers deleted earlier read as null here and are skipped.
    for (auto& c : watchedContainers)
        if (auto* container = dynamic_cast<GlobalModulatorContainer*> (c.get()))
            container->getModulatorChain()->getHandler()->removeListener (this);

    table = nullptr;
    disconnect();
}

void GlobalModulator::onLinkCreated (int, int)
{
    table = dynamic_cast<SampleLookupTable*> (getTable (0));
}

void GlobalModulator::watchContainers()
{
    auto* mc = self.getMainController();
    auto* root = mc != nullptr ? tree_services::getRootProcessor (*mc) : nullptr;

    if (root == nullptr)
        return;

    ProcessorTypeIterator<GlobalModulatorContainer> it (root);

    while (auto* c = it.getNext())
    {
        c->getModulatorChain()->getHandler()->addListener (this);
        watchedContainers.add (c);
    }
}

juce::String GlobalModulator::getTableValueText (float value)
{
    // For example, 0.256 becomes 25.6, is rounded to 26 and shown as "26%".
    return juce::String (juce::roundToInt (value * 100.0f)) + "%";
}

void GlobalModulator::processorChanged (Chain::Handler::EventType, Processor*)
{
    self.sendOtherChangeMessage (4, dispatch::DispatchType::async);
}

//==============================================================================
// Connection

bool GlobalModulator::connectToGlobalModulator (const juce::String& text)
{
    if (text.isEmpty())
        return true;

    // "Globals:LFO:x" gives the container id "Globals" and the modulator id "LFO"; anything after
    // a second colon is ignored. A text without a colon is taken whole as the container id and
    // leaves the modulator id empty, so no source is found.
    const auto containerId = text.upToFirstOccurrenceOf (":", false, false);
    const auto modulatorId = text.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf (":", false, false);

    auto* mc = self.getMainController();
    auto* root = mc != nullptr ? tree_services::getRootProcessor (*mc) : nullptr;

    if (root == nullptr)
        return false;

    Processor* foundContainer = nullptr;
    Processor* foundSource = nullptr;
    ProcessorTypeIterator<GlobalModulatorContainer> it (root);

    while (auto* c = it.getNext())
    {
        if (c->getId() != containerId)
            continue;

        // The loop goes on after a match, so a later container with the same id replaces both
        // results, even when it lacks the modulator and sets the source back to null.
        foundContainer = c;
        auto* candidate = modulatorId.isNotEmpty() ? findProcessorWithId (c, modulatorId) : nullptr;
        foundSource = dynamic_cast<Modulator*> (candidate);

        if (foundSource != nullptr && leadsTo (foundSource, &self))
        {
            mc->getConsoleHandler().writeToConsole (self.getId() + ": the connection to " + text + " is refused: it leads back to " + self.getId(), 1);
            foundSource = nullptr;
        }

        // A missing or refused source is null here, and the cast of null gives null, so no
        // converter is added for it.
        if (auto* tables = dynamic_cast<LookupTableProcessor*> (foundSource))
            tables->addValueConverter (getTableValueText, &self);
    }

    // Read before setConnection overwrites it. The new result is stored even when the lookup
    // failed, so a text that finds nothing also drops the earlier connection; reconnecting to the
    // same source schedules no refresh.
    auto* previousSource = originalModulator.get();
    setConnection (foundContainer, foundSource);

    if (previousSource != nullptr && previousSource != foundSource)
        scheduleValueTextRefresh (previousSource);

    return isConnected();
}

void GlobalModulator::setConnection (Processor* container, Processor* source)
{
    auto* mc = self.getMainController();
    const LockHelpers::ScopedTypeLock sl (mc, LockHelpers::AudioLock, mc != nullptr);
    connectedContainer = container;
    originalModulator = source;
}

void GlobalModulator::disconnect()
{
    if (auto* source = originalModulator.get())
        scheduleValueTextRefresh (source);

    setConnection (nullptr, nullptr);
}

bool GlobalModulator::connectIfPending()
{
    // The text is cleared only after a successful attempt, so a failed one can be repeated later.
    if (pendingConnection.isEmpty() || ! connectToGlobalModulator (pendingConnection))
        return false;

    pendingConnection = {};
    return true;
}

bool GlobalModulator::isConnected() const noexcept
{
    return connectedContainer.get() != nullptr && originalModulator.get() != nullptr;
}

GlobalModulatorContainer* GlobalModulator::getConnectedContainer() const noexcept
{
    return dynamic_cast<GlobalModulatorContainer*> (connectedContainer.get());
}

Modulator* GlobalModulator::getOriginalModulator() const noexcept
{
    return dynamic_cast<Modulator*> (originalModulator.get());
}

juce::String GlobalModulator::getConnectionText() const
{
    auto* container = connectedContainer.get();
    auto* source = originalModulator.get();

    if (container == nullptr || source == nullptr)
        return {};

    // Built from the ids at the time of the call, so a saved state follows a renamed container or
    // source.
    return container->getId() + ":" + source->getId();
}

//==============================================================================
// State

void GlobalModulator::saveGlobalState (juce::ValueTree& v) const
{
    v.setProperty (useTableId, isUsingTable(), nullptr);
    v.setProperty (invertedId, isInverted(), nullptr);
    v.setProperty (tableDataId, table != nullptr ? table->exportData() : juce::String(), nullptr);
    v.setProperty (connectionId, getConnectionText(), nullptr);
}

void GlobalModulator::loadGlobalState (const juce::ValueTree& v)
{
    setUseTable ((bool) v.getProperty (useTableId, false));
    setInverted ((bool) v.getProperty (invertedId, false));

    // A state without table data leaves the table's present content as it is.
    if (table != nullptr && v.hasProperty (tableDataId))
        table->restoreData (v.getProperty (tableDataId).toString());

    const auto text = v.getProperty (connectionId).toString();

    // A missing or empty connection text counts as success: it clears the pending text and leaves
    // an existing connection alone.
    if (connectToGlobalModulator (text))
        pendingConnection = {};
    else
        pendingConnection = text;
}

//==============================================================================
// Output helpers (audio thread)

float GlobalModulator::lookUp (float value) noexcept
{
    // The useTable flag is not tested here, so the caller has to decide whether to look up;
    // without a table the value passes unchanged.
    if (table == nullptr)
        return value;

    return table->getInterpolatedValue ((double) value, juce::sendNotificationAsync);
}

void GlobalModulator::lookUpBlock (float* values, int numSamples) noexcept
{
    if (table == nullptr || numSamples <= 0)
        return;

    // Only the first sample notifies, so a block of 512 values causes one display notification
    // instead of 512.
    values[0] = table->getInterpolatedValue ((double) values[0], juce::sendNotificationAsync);

    for (int i = 1; i < numSamples; ++i)
        values[i] = table->getInterpolatedValue ((double) values[i], juce::dontSendNotification);
}

void GlobalModulator::invertBlockIfNeeded (float* values, int numSamples) const noexcept
{
    // The flag is read once per call, so a switch during the loop cannot leave a block half
    // inverted.
    if (! inverted.load())
        return;

    for (int i = 0; i < numSamples; ++i)
        values[i] = 1.0f - values[i];
}

} // namespace quor
