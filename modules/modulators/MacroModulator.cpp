/*
 * Turns the position of one macro control into a smoothed modulation signal. Control arrives in
 * two ways: setMacroIndex moves the connection from one macro to another, and the connected macro
 * then drives setAttributeDirect with MacroValue, which sets the target of the smoothed value.
 * calculateBlock does nothing but render that value into the modulation buffer. macroIndex mirrors
 * the connection held by the broadcaster, so both setMacroIndex and onMacroConnectionChange write
 * it.
 */
#include "modules/modulators/MacroModulator.h"

#include "modules/AttributeState.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MacroManager.h"
#include "modules/modulators/ModulatorTables.h"

namespace quor
{

MacroModulator::MacroModulator (MainController* mc, const juce::String& id, Mode m)
    : TimeVariantModulator (mc, id, m),
      LookupTableProcessor (mc, 1)
{
    // The order of the names must follow the Parameters enum, because attributes are addressed by
    // index.
    for (auto* name : { "MacroIndex", "SmoothTime", "UseTable", "MacroValue" })
        parameterNames.add (name);

    updateParameterSlots();
    // A virtual call made while the base classes are being constructed can't reach this override,
    // so the table pointer is fetched here explicitly.
    onLinkCreated ((int) DataType::Table, 0);
    value.setSmoothingTime (smoothTime);

    if (auto* b = getBroadcaster())
        b->addMacroConnectionListener (this);
}

MacroModulator::~MacroModulator()
{
    // The listener goes first, so that the removals below no longer call back into an object being
    // destroyed. The macros were given this pointer by addParameter, so the modulator is then
    // taken off each of them.
    if (auto* b = getBroadcaster())
    {
        b->removeMacroConnectionListener (this);

        for (int i = 0; i < MacroControlBroadcaster::numMacros; ++i)
            if (auto* macro = b->getMacroControlData (i))
                macro->removeAllParametersOf (this);
    }
}

MacroControlBroadcaster* MacroModulator::getBroadcaster() const
{
    auto* mc = getMainController();
    return mc != nullptr ? mc->getMacroManager().getMacroChain() : nullptr;
}

void MacroModulator::onLinkCreated (int, int)
{
    table = modulator_tables::asLookup (getTable (0));
}

float MacroModulator::getAttribute (int index) const
{
    switch (index)
    {
        case MacroIndex: return (float) macroIndex;
        case SmoothTime: return smoothTime;
        case UseTable:   return useTable.load() ? 1.0f : 0.0f;
        case MacroValue: return 1.0f;
        default:         return -1.0f;
    }
}

void MacroModulator::setAttributeDirect (int index, float v)
{
    v = modulator_tables::finiteOrZero (v);

    switch (index)
    {
        case MacroIndex:
            // The range is checked on the float, before the cast cuts off the fraction: 2.7
            // selects macro 2, while 8 with eight macros leaves the choice as it was.
            if (v >= -1.0f && v < (float) MacroControlBroadcaster::numMacros)
                setMacroIndex ((int) v);
            break;

        case SmoothTime: smoothTime = v; value.setSmoothingTime (v); break;
        case UseTable:   useTable = v != 0.0f; break;

        case MacroValue:
        {
            const float input = juce::jlimit (0.0f, 1.0f, v);
            // The input is kept as it was before the table, so it is the macro's position and not
            // the shaped result.
            lastInput.store (input, std::memory_order_relaxed);

            if (useTable.load (std::memory_order_relaxed) && table != nullptr)
                value.setTarget (table->getInterpolatedValue ((double) input, juce::sendNotificationAsync));
            else
                value.setTarget (v);

            break;
        }

        default: break;
    }
}

void MacroModulator::setMacroIndex (int newIndex)
{
    if (newIndex == macroIndex)
        return;

    // The new index is stored before the connections change, because onMacroConnectionChange
    // compares late removals with it. Going from macro 2 to 5, the removal reported for 2 no
    // longer matches and can't clear the choice. Without a broadcaster the index is still
    // remembered, but nothing is connected.
    macroIndex = newIndex;
    auto* b = getBroadcaster();

    if (b == nullptr)
        return;

    // Clearing every macro, not just the previous one, also drops connections made elsewhere, so
    // that one macro at most drives the value.
    for (int i = 0; i < MacroControlBroadcaster::numMacros; ++i)
        if (auto* macro = b->getMacroControlData (i))
            macro->removeAllParametersOf (this);

    b->sendMacroChangeMessage();

    if (newIndex < 0)
        return;

    if (auto* macro = b->getMacroControlData (newIndex))
        macro->addParameter (this, MacroValue, "Macro Modulator", {}, MacroControlBroadcaster::MacroControlledParameterData::Range (0.0, 1.0),
                             true, false, dispatch::DispatchType::sync);
}

void MacroModulator::onMacroConnectionChange (int changedMacro, Processor* p, int parameterIndex, bool wasAdded)
{
    // Connections of other processors, and of this modulator's other attributes, say nothing about
    // MacroIndex.
    if (p != this || parameterIndex != MacroValue)
        return;

    if (wasAdded)
    {
        macroIndex = changedMacro;
        return;
    }

    auto* b = getBroadcaster();
    auto* macro = b != nullptr ? b->getMacroControlData (changedMacro) : nullptr;

    // Removals arrive late (asynchronously): only a macro that really lost the connection counts.
    if (changedMacro == macroIndex && (macro == nullptr || ! macro->hasParameter (this, MacroValue)))
        macroIndex = -1;
}

void MacroModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);
    value.prepare (sampleRate);

    // The smoothing time is in milliseconds, so it is applied again once the value has its new
    // sample rate; a rate of -1.0 skips this.
    if (sampleRate != -1.0)
        setAttributeDirect (SmoothTime, smoothTime);
}

void MacroModulator::calculateBlock (int startSample, int numSamples)
{
    value.render (internalBuffer.getWritePointer (0, startSample), numSamples);
}

juce::ValueTree MacroModulator::saveToValueTree() const
{
    auto v = TimeVariantModulator::saveToValueTree();

    attribute_state::save (*this, v, { (int) UseTable, (int) MacroIndex, (int) SmoothTime });

    // The curve is written even while UseTable is off, so switching the table off doesn't lose it
    // in a saved state.
    v.setProperty ("MacroTableData", table != nullptr ? table->exportData() : juce::String(), nullptr);
    return v;
}

void MacroModulator::loadFromValueTree (const juce::ValueTree& v)
{
    TimeVariantModulator::loadFromValueTree (v);

    attribute_state::loadOrZero (*this, v, { (int) UseTable, (int) MacroIndex, (int) SmoothTime });

    if (table != nullptr)
        modulator_tables::restoreOrReset (*table, v.getProperty ("MacroTableData").toString(), getMainController(), getId(), "MacroTableData");
}

} // namespace quor
