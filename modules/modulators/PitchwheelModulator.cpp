#include "modules/modulators/PitchwheelModulator.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "modules/modulators/ModulatorTables.h"

namespace quor
{

PitchwheelModulator::PitchwheelModulator (MainController* mc, const juce::String& id, Mode m)
    : TimeVariantModulator (mc, id, m),
      LookupTableProcessor (mc, 1)
{
    for (auto* name : { "Inverted", "UseTable", "SmoothTime" })
        parameterNames.add (name);

    updateParameterSlots();
    onLinkCreated ((int) DataType::Table, 0);
    value.setSmoothingTime (smoothTime);

    if (auto* mpe = getMPEData())
    {
        mpe->addListener (this);
        mpeEnabled.store (mpe->isEnabled());
    }
}

PitchwheelModulator::~PitchwheelModulator()
{
    if (auto* mpe = getMPEData())
        mpe->removeListener (this);
}

MPEData* PitchwheelModulator::getMPEData() const
{
    auto* mc = getMainController();
    return mc != nullptr ? &mc->getMacroManager().getMidiControlAutomationHandler().getMPEData() : nullptr;
}

void PitchwheelModulator::onLinkCreated (int, int)
{
    table = modulator_tables::asLookup (getTable (0));

    if (table != nullptr)
        table->setXTextConverter (modulator_tables::pitchWheelText);
}

float PitchwheelModulator::getAttribute (int index) const
{
    switch (index)
    {
        case Inverted:   return inverted.load() ? 1.0f : 0.0f;
        case UseTable:   return useTable.load() ? 1.0f : 0.0f;
        case SmoothTime: return smoothTime;
        default:         return -1.0f;
    }
}

void PitchwheelModulator::setAttributeDirect (int index, float v)
{
    v = modulator_tables::finiteOrZero (v);

    switch (index)
    {
        case Inverted:   inverted = v != 0.0f; break;
        case UseTable:   useTable = v != 0.0f; break;
        case SmoothTime: smoothTime = v; value.setSmoothingTime (v); break;
        default:         break;
    }
}

void PitchwheelModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);
    value.prepare (sampleRate);

    if (sampleRate != -1.0)
        setAttributeDirect (SmoothTime, smoothTime);
}

void PitchwheelModulator::handleQuorEvent (const QuorEvent& e)
{
    if (e.getType() != QuorEvent::Type::PitchBend)
        return;

    if (mpeEnabled.load (std::memory_order_relaxed) && e.getChannel() != 1)
        return;

    lastInput = juce::jlimit (0.0f, 1.0f, (float) e.getPitchWheelValue() / 16383.0f);
    float v = lastInput;

    if (useTable.load (std::memory_order_relaxed) && table != nullptr)
        v = table->getInterpolatedValue ((double) lastInput, juce::sendNotificationAsync);

    value.setTarget (inverted.load (std::memory_order_relaxed) ? 1.0f - v : v);
}

void PitchwheelModulator::calculateBlock (int startSample, int numSamples)
{
    value.render (internalBuffer.getWritePointer (0, startSample), numSamples);
}

juce::ValueTree PitchwheelModulator::saveToValueTree() const
{
    auto v = TimeVariantModulator::saveToValueTree();

    for (int i : { (int) UseTable, (int) Inverted, (int) SmoothTime })
        v.setProperty (getAttributeId (i), (double) getAttribute (i), nullptr);

    if (useTable.load() && table != nullptr)
        v.setProperty ("PitchwheelTableData", table->exportData(), nullptr);

    return v;
}

void PitchwheelModulator::loadFromValueTree (const juce::ValueTree& v)
{
    TimeVariantModulator::loadFromValueTree (v);

    for (int i : { (int) UseTable, (int) Inverted, (int) SmoothTime })
        setAttributeDirect (i, modulator_tables::readNumber (v, getAttributeId (i), 0.0f));

    if (useTable.load() && table != nullptr)
        modulator_tables::restoreOrReset (*table, v.getProperty ("PitchwheelTableData").toString(), getMainController(), getId(), "PitchwheelTableData");
}

} // namespace quor
