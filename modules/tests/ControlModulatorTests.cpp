/*
 * Drives three modulators directly, fed by MIDI controllers, by the pitch wheel and by a macro. An
 * incoming value is turned into a target between 0 and 1, and rendering then moves the output
 * towards that target over the smoothing time. The smoothed blocks are compared with a reference
 * model that gets the same block lengths and targets, while the other tests read the target right
 * after an event. Further tests cover MPE channel filtering, the link between a macro and its
 * modulator, and rendering without allocation.
 */
#include "ModulatorTestSupport.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MacroControlBroadcaster.h"
#include "core/main_controller/automation/MacroManager.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/modulators/ControlModulator.h"
#include "modules/modulators/MacroModulator.h"
#include "modules/modulators/PitchwheelModulator.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace quor;

namespace control_tests
{
constexpr double controlRate = 48000.0;

QuorEvent controller (int number, int value, int channel = 1)
{
    QuorEvent e (QuorEvent::Type::Controller, (uint8_t) 0, (uint8_t) value, (uint8_t) channel);
    e.setNumberByte (number);
    return e;
}

// A bend has 14 bits, msb * 128 + lsb, so 64 and 0 give the centre 8192, and 127 and 127 give the
// maximum 16383. The low byte goes into the event first, as in a MIDI message.
QuorEvent pitchBend (int msb, int lsb, int channel = 1)
{
    return QuorEvent (QuorEvent::Type::PitchBend, (uint8_t) lsb, (uint8_t) msb, (uint8_t) channel);
}

/** Renders blocks, each after setting its target through f (block index): returns the
    values and the (length, target) pairs the model takes. */
template <class Modulator, class SetTarget>
std::pair<std::vector<float>, std::vector<float>> renderSteps (Modulator& m, const std::vector<int>& lengths, SetTarget&& setTarget)
{
    // The scratch buffer must hold the longest block passed in; the test below uses up to 511
    // samples.
    std::vector<float> out, pairs, scratch (1024);

    for (size_t b = 0; b < lengths.size(); ++b)
    {
        // The target is set before the block is calculated, so it holds for the whole block and
        // one pair per block describes the run to the model.
        setTarget ((int) b);
        m.referToScratch (scratch.data(), lengths[b]);
        m.calculateBlock (0, lengths[b]);
        out.insert (out.end(), scratch.begin(), scratch.begin() + lengths[b]);
        pairs.push_back ((float) lengths[b]);
        // Read back from the modulator, so the model checks the smoothing alone and not the
        // conversion of the input: controller value 100 is passed on as the modulator's own
        // target, not as 100.
        pairs.push_back (m.getTargetValue());
    }

    return { out, pairs };
}
} // namespace control_tests

using namespace control_tests;

TEST (ControlModulators, SmoothingAndTheSettledFillMatchTheNumpyModel)
{
    MainController mc;
    // Uneven lengths, down to a single sample, show that smoothing carries over block borders. The
    // input arrays below are indexed by block and need one entry for each of these 14 lengths.
    const std::vector<int> lengths { 511, 37, 256, 1, 129, 500, 77, 511, 511, 300, 200, 511, 13, 400 };

    // Controller 7: targets jump every few blocks (and once by less than 0.001).
    ControlModulator cc (&mc, "cc", Modulation::GainMode);
    cc.prepareToPlay (controlRate, 512);
    cc.setAttributeDirect (ControlModulator::ControllerNumber, 7.0f);
    cc.setAttributeDirect (ControlModulator::SmoothTime, 30.0f);
    const int ccValues[] = { 100, 100, 100, 20, 20, 20, 20, 127, 127, 127, 127, 127, 127, 127 };
    auto [ccOut, ccPairs] = renderSteps (cc, lengths, [&] (int b) { cc.handleQuorEvent (controller (7, ccValues[b])); });
    // The start of 1 is the value that a modulator has before its first controller event.
    auto ccModel = test::runModulatorModel ("control", test::params ({ { "sr", "48000" }, { "smooth", "30" }, { "start", "1" } }), ccPairs);
    EXPECT_LT (test::maxDifference (ccOut, ccModel), 1.0e-6);
    // Compared exactly, not within a tolerance. The last seven blocks share the target 127, which
    // makes 2446 samples or about 51 ms, longer than the smoothing time of 30 ms.
    EXPECT_EQ (ccOut.back(), 1.0f) << "settled: the block is the target itself";

    // Pitch wheel, starting at the centre.
    PitchwheelModulator wheel (&mc, "wheel", Modulation::GainMode);
    wheel.prepareToPlay (controlRate, 512);
    wheel.setAttributeDirect (PitchwheelModulator::SmoothTime, 50.0f);
    const int msb[] = { 64, 127, 127, 127, 0, 0, 0, 0, 64, 64, 64, 64, 64, 64 };
    // The low byte follows the high one only at the top: 127 with 127 reaches the full 16383,
    // while 64 and 0 go with a low byte of 0.
    auto [wOut, wPairs] = renderSteps (wheel, lengths, [&] (int b) { wheel.handleQuorEvent (pitchBend (msb[b], msb[b] == 127 ? 127 : 0)); });
    auto wModel = test::runModulatorModel ("control", test::params ({ { "sr", "48000" }, { "smooth", "50" }, { "start", "0.5" } }), wPairs);
    EXPECT_LT (test::maxDifference (wOut, wModel), 1.0e-6);

    // Macro value (set as the macro does), SmoothTime 0 follows sample-exactly.
    MacroModulator macro (&mc, "macro", Modulation::GainMode);
    macro.prepareToPlay (controlRate, 512);

    for (float smooth : { 100.0f, 0.0f })
    {
        macro.setAttributeDirect (MacroModulator::SmoothTime, smooth);
        const float inputs[] = { 0.3f, 0.3f, 0.9f, 0.9f, 0.9f, 0.1f, 0.1f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
        // The second pass goes on with the same modulator, wherever the first one ended, so the
        // start is read before rendering. It is passed with nine decimals to stay well below the
        // tolerance of 1.0e-6.
        const float start = macro.getCurrentValue();
        auto [mOut, mPairs] = renderSteps (macro, lengths, [&] (int b) { macro.setAttributeDirect (MacroModulator::MacroValue, inputs[b]); });
        auto mModel = test::runModulatorModel ("control", test::params ({ { "sr", "48000" }, { "smooth", juce::String (smooth) },
                                                                          { "start", juce::String (start, 9) } }), mPairs);
        EXPECT_LT (test::maxDifference (mOut, mModel), 1.0e-6) << smooth;
    }

    // The last value written was 0.5, so the attribute cannot be used to read the input back;
    // getTargetValue shows it.
    EXPECT_EQ (macro.getAttribute (MacroModulator::MacroValue), 1.0f) << "MacroValue always reads 1";
}

TEST (ControlModulators, ControllerEdgeCases)
{
    MainController mc;
    ControlModulator cc (&mc, "cc", Modulation::GainMode);

    struct Case { const char* what; int number; QuorEvent event; float target; };
    // The numbers 128 and 129 lie above the MIDI controllers and select aftertouch and the pitch
    // wheel. The rows share one modulator, so an ignored event must leave the target of the row
    // before: controller 1 keeps 33/127 while aftertouch is selected, and controller 2 keeps
    // 64/127.
    const Case cases[] = {
        { "wheel 0x7F/0x7F is 1", 129, pitchBend (0x7F, 0x7F), 1.0f },
        { "wheel centre", 129, pitchBend (0x40, 0x00), 8192.0f / 16383.0f },
        { "aftertouch (channel pressure)", 128, QuorEvent (juce::MidiMessage::channelPressureChange (1, 100)), 100.0f / 127.0f },
        { "aftertouch (key pressure)", 128, QuorEvent (juce::MidiMessage::aftertouchChange (1, 60, 33)), 33.0f / 127.0f },
        { "aftertouch ignores controllers", 128, controller (1, 90), 33.0f / 127.0f },
        { "controller 1", 1, controller (1, 64), 64.0f / 127.0f },
        { "another controller is ignored", 1, controller (2, 10), 64.0f / 127.0f },
    };

    for (const auto& c : cases)
    {
        // Set before the event, because the event is matched against the number selected when it
        // arrives.
        cc.setAttributeDirect (ControlModulator::ControllerNumber, (float) c.number);
        cc.handleQuorEvent (c.event);
        EXPECT_FLOAT_EQ (cc.getTargetValue(), c.target) << c.what;
    }

    // DefaultValue acts as a received value of the controller number, through table and inversion.
    ControlModulator d (&mc, "d", Modulation::GainMode);
    // Given in controller units from 0 to 127, not as a fraction: 64 becomes 64/127, about 0.504.
    d.setAttributeDirect (ControlModulator::DefaultValue, 64.0f);
    EXPECT_FLOAT_EQ (d.getTargetValue(), 64.0f / 127.0f);

    for (float number : { 128.0f, 129.0f })
    {
        // A new modulator for each number, so the expected 1 is its untouched initial target.
        ControlModulator e (&mc, "e", Modulation::GainMode);
        e.setAttributeDirect (ControlModulator::ControllerNumber, number);
        e.setAttributeDirect (ControlModulator::DefaultValue, 64.0f);
        EXPECT_EQ (e.getTargetValue(), 1.0f) << "no change with controller number " << number;
    }

    // Inverted with UseTable inverts the table's value.
    d.getControllerTable()->setGraphPoints (test::points ({ { 0.0f, 0.2f, 0.5f }, { 1.0f, 0.6f, 0.5f } }), -1, true);
    d.setAttributeDirect (ControlModulator::UseTable, 1.0f);
    d.setAttributeDirect (ControlModulator::Inverted, 1.0f);
    d.handleQuorEvent (controller (1, 127));
    // Value 127 is x = 1, where the table gives 0.6, and inverting that gives 0.4. Inverting the
    // input first would look up x = 0 and give 0.2.
    EXPECT_NEAR (d.getTargetValue(), 1.0f - 0.6f, 1.0e-6);

    // Numbers outside 0..129 and non-finite values are ignored.
    for (float bad : { -1.0f, 130.0f, 1.0e9f })
    {
        d.setAttributeDirect (ControlModulator::ControllerNumber, bad);
        EXPECT_EQ (d.getAttribute (ControlModulator::ControllerNumber), 1.0f) << bad;
    }

    // Unlike the controller number, which keeps its old value, a default that is too large is
    // limited to 127.
    d.setAttributeDirect (ControlModulator::DefaultValue, 1.0e9f);
    EXPECT_EQ (d.getAttribute (ControlModulator::DefaultValue), 127.0f);

    // Texts of the table's axis.
    EXPECT_EQ (d.getControllerTable()->getXValueText (0.5f), "64");
    PitchwheelModulator w (&mc, "w", Modulation::GainMode);
    // The wheel's axis is labelled around its centre, so the middle reads 0 where the controller
    // table reads 64.
    EXPECT_EQ (w.getPitchwheelTable()->getXValueText (0.5f), "0");
    EXPECT_EQ (w.getTargetValue(), 0.5f);
}

TEST (ControlModulators, InMpeModeOnlyChannelOneCounts)
{
    MainController mc;
    ControlModulator cc (&mc, "cc", Modulation::GainMode);
    PitchwheelModulator wheel (&mc, "wheel", Modulation::GainMode);
    auto& mpe = mc.getMacroManager().getMidiControlAutomationHandler().getMPEData();

    // In MPE the other channels carry the expression of single notes, so the events on channel 2
    // must leave both targets at their initial 1 and 0.5.
    mpe.setEnabled (true);
    cc.handleQuorEvent (controller (1, 10, 2));
    wheel.handleQuorEvent (pitchBend (0, 0, 2));
    EXPECT_EQ (cc.getTargetValue(), 1.0f);
    EXPECT_EQ (wheel.getTargetValue(), 0.5f);

    cc.handleQuorEvent (controller (1, 10, 1));
    wheel.handleQuorEvent (pitchBend (0, 0, 1));
    EXPECT_FLOAT_EQ (cc.getTargetValue(), 10.0f / 127.0f);
    EXPECT_EQ (wheel.getTargetValue(), 0.0f);

    // With the mode off again, channel 2 counts as before.
    mpe.setEnabled (false);
    cc.handleQuorEvent (controller (1, 20, 2));
    EXPECT_FLOAT_EQ (cc.getTargetValue(), 20.0f / 127.0f);
}

TEST (ControlModulators, TheMacroModulatorConnectsThroughTheMacroBroadcaster)
{
    MainController mc;
    // Handed over to the gain chain's handler, so the test does not delete it.
    auto* macro = new MacroModulator (&mc, "MacroMod", Modulation::GainMode);
    mc.getMainSynthChain()->getGainChain()->getHandler()->add (macro, nullptr);
    auto* broadcaster = mc.getMacroManager().getMacroChain();
    ASSERT_NE (broadcaster, nullptr);

    macro->setAttributeDirect (MacroModulator::MacroIndex, 2.0f);
    // Setting the index is what registers the modulator's MacroValue as a parameter of that macro.
    EXPECT_TRUE (broadcaster->getMacroControlData (2)->hasParameter (macro, MacroModulator::MacroValue));
    EXPECT_EQ (broadcaster->getMacroControlData (2)->getParameter (0)->getParameterName(), "Macro Modulator");

    // A macro's value runs from 0 to 127 and arrives scaled to 0..1, so 31.75 becomes 0.25.
    broadcaster->getMacroControlData (2)->setValue (127.0f * 0.25f);
    EXPECT_NEAR (macro->getTargetValue(), 0.25f, 1.0e-6) << "the macro drives attribute 3";

    // A move must also undo the old link, otherwise macros 2 and 5 would both drive the same
    // attribute.
    macro->setAttributeDirect (MacroModulator::MacroIndex, 5.0f);
    EXPECT_FALSE (broadcaster->getMacroControlData (2)->hasParameter (macro, MacroModulator::MacroValue));
    EXPECT_TRUE (broadcaster->getMacroControlData (5)->hasParameter (macro, MacroModulator::MacroValue));

    // -1 stands for no macro and removes the link.
    macro->setAttributeDirect (MacroModulator::MacroIndex, -1.0f);
    EXPECT_FALSE (broadcaster->getMacroControlData (5)->hasParameter (macro, MacroModulator::MacroValue));
    EXPECT_EQ (macro->getAttribute (MacroModulator::MacroIndex), -1.0f);

    // The index is not limited to 7, which would connect the last macro; the modulator stays
    // unconnected.
    macro->setAttributeDirect (MacroModulator::MacroIndex, 8.0f);
    EXPECT_EQ (macro->getAttribute (MacroModulator::MacroIndex), -1.0f) << "outside -1..7 is ignored";

    // Restoring MacroIndex connects.
    auto tree = macro->saveToValueTree();
    // The tree was saved while unconnected and holds -1. With 3 in its place, loading has to make
    // the link and not just store the number.
    tree.setProperty ("MacroIndex", 3.0, nullptr);
    macro->loadFromValueTree (tree);
    EXPECT_TRUE (broadcaster->getMacroControlData (3)->hasParameter (macro, MacroModulator::MacroValue));
}

TEST (ControlModulators, RenderingAllocatesNothing)
{
    MainController mc;
    ControlModulator cc (&mc, "cc", Modulation::GainMode);
    PitchwheelModulator wheel (&mc, "wheel", Modulation::GainMode);
    MacroModulator macro (&mc, "macro", Modulation::GainMode);
    // Allocated before the counter exists, as is whatever prepareToPlay below sets up, so the
    // count covers event handling and rendering alone.
    std::vector<float> values (512, 1.0f), scratch (512);

    for (TimeVariantModulator* m : { (TimeVariantModulator*) &cc, (TimeVariantModulator*) &wheel, (TimeVariantModulator*) &macro })
        m->prepareToPlay (controlRate, 512);

    const test::ScopedAllocationCounter counter;

    for (int i = 0; i < 10; ++i)
    {
        // New inputs in each round keep the targets moving, so the smoothing path runs and not
        // just the settled fill.
        cc.handleQuorEvent (controller (1, i * 10));
        wheel.handleQuorEvent (pitchBend (i * 10, 0));
        macro.setAttributeDirect (MacroModulator::MacroValue, (float) i * 0.1f);

        for (TimeVariantModulator* m : { (TimeVariantModulator*) &cc, (TimeVariantModulator*) &wheel, (TimeVariantModulator*) &macro })
            m->render (values.data(), scratch.data(), 0, 512);
    }

    EXPECT_EQ (counter.getNumAllocations(), 0);
}
