/*
 * Turns one definition object into a ranged automation value and fans that value out to processor
 * attributes, cables and earlier slots. Construction reads the range, then builds the connections,
 * then creates the value source, and each step uses the result of the one before. At run time
 * call() fits and stores a value, then informs the value source, the connections and the
 * broadcaster, in that order. Cable values travel the other way: CableConnection::sendValue hands
 * them to the owning slot's call().
 */
#include "core/main_controller/automation/CustomAutomationData.h"
#include "tools/text/ParserTextCheck.h"

#include "core/main_controller/automation/AutomationValue.h"
#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"
#include "core/processors/ProcessorTree.h"
#include "core/processors/TreeServices.h"

#include <cmath>

namespace quor
{

namespace custom_automation_detail
{
const juce::Identifier idKey ("ID");
const juce::Identifier allowMidiKey ("allowMidiAutomation");
const juce::Identifier allowHostKey ("allowHostAutomation");
const juce::Identifier minKey ("min");
const juce::Identifier maxKey ("max");
const juce::Identifier middleKey ("middlePosition");
const juce::Identifier stepKey ("stepSize");
const juce::Identifier connectionsKey ("connections");
const juce::Identifier processorIdKey ("processorId");
const juce::Identifier parameterIdKey ("parameterId");
const juce::Identifier automationIdKey ("automationId");
const juce::Identifier cableIdKey ("cableId");

/** A number of the definition, or the fallback when it is missing or not finite as a float
    (the range is kept in single precision). */
double readFinite (const juce::var& object, const juce::Identifier& key, double fallback)
{
    if (! object.hasProperty (key))
        return fallback;

    const auto v = parser_text::toDouble (object[key]);
    // The test is made on the float: 1e300 is finite as a double but infinite once narrowed, so it
    // gives the fallback.
    return std::isfinite ((float) v) ? v : fallback;
}

bool readBool (const juce::var& object, const juce::Identifier& key, bool fallback)
{
    return object.hasProperty (key) ? (bool) object[key] : fallback;
}
} // namespace custom_automation_detail

//==============================================================================
float CustomAutomationData::convertFrom0to1 (const juce::NormalisableRange<float>& r, double normalised) noexcept
{
    // The negated comparison also catches a NaN bound, which a plain end <= start would let
    // through.
    if (! (r.end > r.start))
        return r.start;

    auto p = juce::jlimit (0.0, 1.0, std::isfinite (normalised) ? normalised : 0.0);

    // Computes p to the power 1 / skew. With 20..20000 and skew 0.23, p = 0.5 becomes about 0.049,
    // which is roughly 1000. Zero skips the logarithm and stays at the start of the range.
    if (r.skew != 1.0f && p > 0.0)
        p = std::exp (std::log (p) / (double) r.skew);

    return (float) (r.start + (r.end - r.start) * p);
}

double CustomAutomationData::convertTo0to1 (const juce::NormalisableRange<float>& r, float value) noexcept
{
    if (! (r.end > r.start) || ! std::isfinite (value))
        return 0.0;

    auto p = juce::jlimit (0.0, 1.0, ((double) value - r.start) / ((double) r.end - r.start));

    // The inverse of the curve in convertFrom0to1: with 20..20000 and skew 0.23, the value 1000 is
    // 0.049 of the way linearly and comes out near 0.5.
    if (r.skew != 1.0f && p > 0.0)
        p = std::pow (p, (double) r.skew);

    return p;
}

//==============================================================================
CustomAutomationData::CustomAutomationData (const List& previousSlots, MainController* mc, int slotIndex, const juce::var& definition)
    : ControlledObject (mc, mc != nullptr), index (slotIndex)
{
    // The skew set here stays in force unless the definition holds a usable middlePosition; the
    // other three are overwritten by readDefinition.
    range.start = 0.0f;
    range.end = 1.0f;
    range.interval = 0.0f;
    range.skew = 1.0f;

    // Values set on the audio thread reach listeners on the pooled updater's tick, without a
    // system message.
    if (mc != nullptr)
        valueBroadcaster.enableLockFreeUpdate (mc->getGlobalUIUpdater());

    // Must run before buildConnections: a cable connection takes a constant copy of the range when
    // it is built.
    readDefinition (definition);
    buildConnections (previousSlots, definition[custom_automation_detail::connectionsKey]);

    // Tested after the connections so that this message replaces an error of theirs.
    if (id.isEmpty())
        lastResult = juce::Result::fail ("No ID");

    if (lastResult.failed())
        juce::Logger::writeToLog ("Custom automation " + juce::String (index) + ": " + lastResult.getErrorMessage());

    // Created last because a processor connection may have set lastValue, and the source starts
    // from it. Without a controller it stays null, so every use tests it.
    if (mc != nullptr)
        valueSource = std::make_unique<dispatch::SingleValueSource<float>> (mc->getProcessorHandler(), *this, "custom automation", index, lastValue.load());
}

CustomAutomationData::~CustomAutomationData()
{
    // Cable connections must stop delivering to this slot before it is gone.
    masterReference.clear();
}

void CustomAutomationData::readDefinition (const juce::var& definition)
{
    using namespace custom_automation_detail;

    id = definition[idKey].toString();
    allowMidiAutomation = readBool (definition, allowMidiKey, true);
    allowHostAutomation = readBool (definition, allowHostKey, true);

    auto start = readFinite (definition, minKey, 0.0);
    auto end = readFinite (definition, maxKey, 1.0);

    // Swapped before the middle position is tested, since that test needs ordered bounds: min 10
    // and max 0 become 0..10.
    if (end < start)
        std::swap (start, end);

    range.start = (float) start;
    range.end = (float) end;
    // An interval of 0 switches snapping off in sanitiseAndSnap.
    range.interval = (float) juce::jmax (0.0, readFinite (definition, stepKey, 0.0));

    if (definition.hasProperty (middleKey))
    {
        // Falling back to the start makes an unusable number fail the strict test below, so it is
        // logged like a position outside the range.
        const auto middle = readFinite (definition, middleKey, start);

        // Picks the skew that puts the middle value at position 0.5. For 20..20000 with middle
        // 1000 the ratio is 980 / 19980 = 0.049, and log (0.5) / log (0.049) is about 0.23. The
        // strict test keeps the ratio between 0 and 1 and rules out a division by zero when both
        // bounds are equal.
        if (middle > start && middle < end)
            range.skew = (float) (std::log (0.5) / std::log ((middle - start) / (end - start)));
        else
            juce::Logger::writeToLog ("Custom automation " + id + ": middlePosition " + definition[middleKey].toString()
                                      + " is outside the range and is ignored");
    }
}

void CustomAutomationData::buildConnections (const List& previousSlots, const juce::var& connections)
{
    // Only a missing or non-array entry fails here; an empty array is accepted and leaves a slot
    // that stores values without forwarding them.
    if (! connections.isArray())
    {
        lastResult = juce::Result::fail ("No connections");
        return;
    }

    try
    {
        for (const auto& c : *connections.getArray())
            connectionList.add (createConnection (previousSlots, getMainController(), *this, c));
    }
    catch (const juce::String& error)
    {
        // The connections built so far stay; cables of a failed slot get no owner.
        lastResult = juce::Result::fail (error);
        return;
    }

    // Owners are set in a second pass because a cable connection registers with its cable as soon
    // as it is constructed. A cable value arriving earlier finds no owner and is dropped, instead
    // of running call() over a list that is still growing.
    for (auto* c : connectionList)
        if (auto* cc = dynamic_cast<CableConnection*> (c))
            cc->setOwner (this);
}

// The first complete kind of target wins: processor and parameter, then automation ID, then cable.
// An object with only one of processorId and parameterId falls through to the later kinds.
CustomAutomationData::ConnectionBase::Ptr CustomAutomationData::createConnection (const List& previousSlots, MainController* mc,
                                                                                  CustomAutomationData& owner, const juce::var& object)
{
    using namespace custom_automation_detail;

    const auto processorId = object[processorIdKey].toString();
    const auto parameterId = object[parameterIdKey].toString();

    if (processorId.isNotEmpty() && parameterId.isNotEmpty())
    {
        auto* root = mc != nullptr ? tree_services::getRootProcessor (*mc) : nullptr;
        auto* p = findProcessorWithId (root, processorId);
        const auto parameterIndex = p != nullptr ? p->getAttributeIndex (juce::Identifier (parameterId)) : -1;

        // An index of -1 stands for a missing processor as well as an unknown parameter, so p is
        // not null below this test.
        if (parameterIndex == -1)
            throw juce::String ("Can't find processor / parameter with ID " + processorId + "." + parameterId);

        // The slot starts from the target's present value. With several processor connections the
        // last one built decides.
        owner.lastValue.store (sanitiseAutomationValue (p->getAttribute (parameterIndex)));
        return new ProcessorConnection (p, parameterIndex);
    }

    const auto automationId = object[automationIdKey].toString();

    if (automationId.isNotEmpty())
    {
        // Only earlier slots are searched, so meta connections built here cannot form a loop: slot
        // 2 may name slot 0 or 1, but not itself or slot 3. With duplicate IDs the first match is
        // taken.
        for (auto* s : previousSlots)
            if (s->getId() == automationId)
                return new MetaConnection (s);

        throw juce::String ("Can't find automation ID for meta automation: " + automationId);
    }

    const auto cableId = object[cableIdKey].toString();

    if (cableId.isNotEmpty() && mc != nullptr)
    {
        using Manager = nodeflow::routing::GlobalRoutingManager;
        // The cast below relies on the manager handing back a slot of the type requested here.
        auto slot = Manager::getOrCreate (mc)->getOrCreateSlot (cableId, Manager::SlotType::Cable);
        return new CableConnection (static_cast<Manager::Cable*> (slot.get()), owner.range);
    }

    // A cable ID without a controller also ends up here.
    throw juce::String ("unknown target type: " + juce::JSON::toString (object, true, 15));
}

float CustomAutomationData::sanitiseAndSnap (float v) const noexcept
{
    // Sanitising comes before clamping, so NaN in a range of 20..20000 becomes 0 and then 20. The
    // jmax keeps the upper limit from dropping below the lower one, as jlimit requires.
    v = juce::jlimit (range.start, juce::jmax (range.start, range.end), sanitiseAutomationValue (v));

    // Rounds to the nearest step counted from the start of the range: with 0..1 and step 0.6, the
    // value 0.5 becomes 0.6.
    if (range.interval > 0.0f)
        v = range.start + range.interval * std::floor ((v - range.start) / range.interval + 0.5f);

    // Snapping can overshoot when the step does not divide the range: with 0..1 and step 0.6, the
    // value 1 snaps to 1.2 and is brought back to 1.
    return juce::jlimit (range.start, juce::jmax (range.start, range.end), v);
}

void CustomAutomationData::call (float newValue, dispatch::DispatchType n, const ConnectionFilter& filter)
{
    const auto v = sanitiseAndSnap (newValue);
    // Stored before anything is dispatched, so a listener or target that asks for getLastValue()
    // already sees the new value.
    lastValue.store (v);

    if (n == dispatch::DispatchType::dontDispatch)
        return;

    if (valueSource != nullptr)
        valueSource->setValue (v, n);

    // An empty filter is tested first because calling an empty std::function throws.
    for (auto* c : connectionList)
        if (! filter || filter (c))
            c->call (v, n);

    valueBroadcaster.sendMessage (n == dispatch::DispatchType::sync ? juce::sendNotificationSync : juce::sendNotificationAsync, index, v);
}

void CustomAutomationData::takeDefinitionFrom (CustomAutomationData& other)
{
    allowMidiAutomation = other.allowMidiAutomation;
    allowHostAutomation = other.allowHostAutomation;
    range = other.range;
    lastResult = other.lastResult;
    // Swapping hands the old connections to the other slot, so they are not destroyed here while
    // the caller holds the audio lock.
    connectionList.swapWith (other.connectionList);

    // The cable connections arrive with the other slot as owner, or with none, and must deliver
    // here from now on. After a failed definition they get no owner, so cable values are ignored.
    for (auto* c : connectionList)
        if (auto* cc = dynamic_cast<CableConnection*> (c))
            cc->setOwner (lastResult.wasOk() ? this : nullptr);

    // The old value is fitted to the new range without being dispatched: 0.8 becomes 0.5 when the
    // range shrinks to 0..0.5.
    lastValue.store (sanitiseAndSnap (lastValue.load()));
}

void CustomAutomationData::updateFromConnectionValue (int preferredIndex)
{
    if (connectionList.isEmpty())
        return;

    // With two connections, a preferred index of 5 reads connection 1 and a negative one reads
    // connection 0.
    const auto i = juce::jlimit (0, connectionList.size() - 1, preferredIndex);
    lastValue.store (sanitiseAutomationValue (connectionList[i]->getLastValue()));

    // A preset restored the value: the host and the other listeners hear of it later.
    if (valueSource != nullptr)
        valueSource->setValue (lastValue.load(), dispatch::DispatchType::async);
}

//==============================================================================
CustomAutomationData::ProcessorConnection::ProcessorConnection (Processor* p, int parameterIndexToUse)
    : processor (p), parameterIndex (parameterIndexToUse)
{
}

bool CustomAutomationData::ProcessorConnection::isValid() const
{
    return processor != nullptr && parameterIndex != -1;
}

void CustomAutomationData::ProcessorConnection::call (float value, dispatch::DispatchType n)
{
    // The weak reference turns null when the processor is deleted, and the value is then dropped
    // silently.
    if (auto* p = processor.get(); p != nullptr && parameterIndex != -1)
        p->setAttribute (parameterIndex, value, n);
}

juce::String CustomAutomationData::ProcessorConnection::getDisplayName() const
{
    if (auto* p = processor.get())
        return p->getId() + "::" + p->getAttributeId (parameterIndex).toString();

    return "Dangling connection";
}

float CustomAutomationData::ProcessorConnection::getLastValue() const
{
    return isValid() ? processor->getAttribute (parameterIndex) : 0.0f;
}

//==============================================================================
CustomAutomationData::CableConnection::CableConnection (Cable::Ptr c, const juce::NormalisableRange<float>& slotRange)
    : range (slotRange), cable (std::move (c))
{
    if (cable != nullptr)
        cable->addTarget (this);
}

CustomAutomationData::CableConnection::~CableConnection()
{
    if (cable != nullptr)
        cable->removeTarget (this);
}

void CustomAutomationData::CableConnection::call (float value, dispatch::DispatchType)
{
    // The dispatch type is not passed on. In a linear 20..20000 range, 10010 goes out as 0.5.
    if (cable != nullptr && ! isSending.load())
        cable->sendValue (this, convertTo0to1 (range, value));
}

juce::String CustomAutomationData::CableConnection::getDisplayName() const
{
    return cable != nullptr ? "Cable: " + cable->id.toString() : juce::String ("Unknown cable");
}

float CustomAutomationData::CableConnection::getLastValue() const
{
    return cable != nullptr ? convertFrom0to1 (range, cable->getValue()) : 0.0f;
}

void CustomAutomationData::CableConnection::sendValue (double normalisedValue)
{
    if (auto* o = owner.get())
    {
        // The owner's call() comes back to this connection before it returns; the flag makes that
        // inner call skip the cable while the slot's other connections still get the value.
        isSending.store (true);
        o->call (convertFrom0to1 (range, normalisedValue), dispatch::DispatchType::sync);
        isSending.store (false);
    }
}

//==============================================================================
void CustomAutomationData::MetaConnection::call (float value, dispatch::DispatchType n)
{
    // The earlier slot fits the value to its own range and forwards it to its own connections: 5
    // sent to a slot of 0..1 is stored there as 1. The caller's filter does not travel along.
    if (target != nullptr)
        target->call (value, n);
}

juce::String CustomAutomationData::MetaConnection::getDisplayName() const
{
    return "Automation: " + (target != nullptr ? target->getId() : juce::String());
}

float CustomAutomationData::MetaConnection::getLastValue() const
{
    return target != nullptr ? target->getLastValue() : 0.0f;
}

} // namespace quor
