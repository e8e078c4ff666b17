/*
 * Carries a controller input from the event handler of a derived class to the modulation buffer.
 * The derived class calls applyInput, which turns the input into a target, and calculateBlock lets
 * the output glide towards it, so events and rendering meet only in the smoothed value. The MPE
 * flag is a local copy, kept current by the listener callback, which spares the event path a look
 * at the shared MPE data.
 */
#include "modules/modulators/MidiControlModulatorBase.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "modules/modulators/ModulatorTables.h"

namespace quor
{

// The initial value goes into both the last input and the smoothed value, so the output has a
// defined level before the first event.
MidiControlModulatorBase::MidiControlModulatorBase (MainController* mc, const juce::String& id, Mode m, float initialValue, AxisText text)
    : TimeVariantModulator (mc, id, m),
      LookupTableProcessor (mc, 1),
      lastInput (initialValue),
      value (initialValue),
      axisText (text)
{
    onLinkCreated ((int) DataType::Table, 0);
    value.setSmoothingTime (smoothTime);

    if (auto* mpe = getMPEData())
    {
        // Registering comes before reading the state, so a change between the two steps still
        // reaches the callback.
        mpe->addListener (this);
        mpeEnabled.store (mpe->isEnabled());
    }
}

MidiControlModulatorBase::~MidiControlModulatorBase()
{
    if (auto* mpe = getMPEData())
        mpe->removeListener (this);
}

MPEData* MidiControlModulatorBase::getMPEData() const
{
    auto* mc = getMainController();
    return mc != nullptr ? &mc->getMacroManager().getMidiControlAutomationHandler().getMPEData() : nullptr;
}

void MidiControlModulatorBase::onLinkCreated (int, int)
{
    table = modulator_tables::asLookup (getTable (0));

    // The converter again whenever the table is exchanged.
    if (table != nullptr)
        table->setXTextConverter (axisText);
}

void MidiControlModulatorBase::setSmoothTime (float ms)
{
    smoothTime = ms;
    value.setSmoothingTime (ms);
}

void MidiControlModulatorBase::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);
    value.prepare (sampleRate);

    if (sampleRate != -1.0)
        setSmoothTime (smoothTime);
}

void MidiControlModulatorBase::applyInput (float input) noexcept
{
    input = juce::jlimit (0.0f, 1.0f, input);
    lastInput.store (input, std::memory_order_relaxed);
    float v = input;

    // The table comes before the inversion, so inverting flips the shaped curve and not the
    // table's input. With the table off, an input of 0.25 gives the target 0.25, or 0.75 when
    // inverted.
    if (useTable.load (std::memory_order_relaxed) && table != nullptr)
        v = table->getInterpolatedValue ((double) input, juce::sendNotificationAsync);

    value.setTarget (inverted.load (std::memory_order_relaxed) ? 1.0f - v : v);
}

void MidiControlModulatorBase::calculateBlock (int startSample, int numSamples)
{
    value.render (internalBuffer.getWritePointer (0, startSample), numSamples);
}

} // namespace quor
