#include "modules/modulators/ControlModulator.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "modules/modulators/ModulatorTables.h"

namespace quor
{

ControlModulator::ControlModulator (MainController* mc, const juce::String& id, Mode m)
    : TimeVariantModulator (mc, id, m),
      LookupTableProcessor (mc, 1)
{
    for (auto* name : { "Inverted", "UseTable", "ControllerNumber", "SmoothTime", "DefaultValue" })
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

ControlModulator::~ControlModulator()
{
    if (auto* mpe = getMPEData())
        mpe->removeListener (this);
}

MPEData* ControlModulator::getMPEData() const
{
    auto* mc = getMainController();
    return mc != nullptr ? &mc->getMacroManager().getMidiControlAutomationHandler().getMPEData() : nullptr;
}

void ControlModulator::onLinkCreated (int, int)
{
    table = modulator_tables::asLookup (getTable (0));

    if (table != nullptr)
        table->setXTextConverter (modulator_tables::midiValueText);
}

float ControlModulator::getAttribute (int index) const
{
    switch (index)
    {
        case Inverted:         return inverted.load() ? 1.0f : 0.0f;
        case UseTable:         return useTable.load() ? 1.0f : 0.0f;
        case ControllerNumber: return (float) controllerNumber.load();
        case SmoothTime:       return smoothTime;
        case DefaultValue:     return defaultValue;
        default:               return -1.0f;
    }
}

void ControlModulator::setAttributeDirect (int index, float v)
{
    v = modulator_tables::finiteOrZero (v);

    switch (index)
    {
        case Inverted: inverted = v != 0.0f; break;
        case UseTable: useTable = v != 0.0f; break;

        case ControllerNumber:
            if (v >= 0.0f && v < (float) (pitchWheelNumber + 1))
                controllerNumber.store ((int) v);
            break;

        case SmoothTime:
            smoothTime = v;
            value.setSmoothingTime (v);
            break;

        case DefaultValue:
        {
            defaultValue = juce::jlimit (0.0f, 127.0f, v);
            QuorEvent e (QuorEvent::Type::Controller, (uint8_t) 0, (uint8_t) (int) defaultValue, (uint8_t) 1);
            e.setNumberByte (controllerNumber.load());
            handleQuorEvent (e);
            break;
        }

        default: break;
    }
}

void ControlModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);
    value.prepare (sampleRate);

    if (sampleRate != -1.0)
        setAttributeDirect (SmoothTime, smoothTime);
}

void ControlModulator::applyInput (float input) noexcept
{
    float v = input;

    if (useTable.load (std::memory_order_relaxed) && table != nullptr)
        v = table->getInterpolatedValue ((double) input, juce::sendNotificationAsync);

    value.setTarget (inverted.load (std::memory_order_relaxed) ? 1.0f - v : v);
}

void ControlModulator::handleQuorEvent (const QuorEvent& e)
{
    if (mpeEnabled.load (std::memory_order_relaxed) && e.getChannel() != 1)
        return;

    float input = -1.0f;
    const auto type = e.getType();
    const int controllerNumber = this->controllerNumber.load (std::memory_order_relaxed);

    if (type == QuorEvent::Type::Controller && controllerNumber < aftertouchNumber && e.getControllerNumber() == controllerNumber)
        input = (float) e.getControllerValue() / 127.0f;
    else if (controllerNumber == aftertouchNumber && type == QuorEvent::Type::Aftertouch)
        input = (float) e.getControllerValue() / 127.0f;
    else if (controllerNumber == pitchWheelNumber && type == QuorEvent::Type::PitchBend)
        input = (float) e.getPitchWheelValue() / 16383.0f;
    else
        return;

    input = juce::jlimit (0.0f, 1.0f, input);
    lastInput.store (input, std::memory_order_relaxed);
    applyInput (input);
}

void ControlModulator::calculateBlock (int startSample, int numSamples)
{
    value.render (internalBuffer.getWritePointer (0, startSample), numSamples);
}

juce::ValueTree ControlModulator::saveToValueTree() const
{
    auto v = TimeVariantModulator::saveToValueTree();

    for (int i : { (int) UseTable, (int) Inverted, (int) ControllerNumber, (int) SmoothTime, (int) DefaultValue })
        v.setProperty (getAttributeId (i), (double) getAttribute (i), nullptr);

    if (useTable.load() && table != nullptr)
        v.setProperty ("ControllerTableData", table->exportData(), nullptr);

    return v;
}

void ControlModulator::loadFromValueTree (const juce::ValueTree& v)
{
    TimeVariantModulator::loadFromValueTree (v);

    for (int i : { (int) UseTable, (int) Inverted, (int) ControllerNumber, (int) SmoothTime, (int) DefaultValue })
        setAttributeDirect (i, modulator_tables::readNumber (v, getAttributeId (i), 0.0f));

    if (useTable.load() && table != nullptr)
        modulator_tables::restoreOrReset (*table, v.getProperty ("ControllerTableData").toString(), getMainController(), getId(), "ControllerTableData");
}

} // namespace quor
