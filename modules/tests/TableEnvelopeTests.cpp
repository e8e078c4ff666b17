/*
 * Drives two envelope modulators voice by voice, without a synth around them, and checks the raw
 * curve they render, sample by sample where a numeric model gives the reference. Each test makes
 * its own MainController and prepares the envelope before use, because the step sizes derive from
 * the sample rate. Voice state carries over from one render call to the next, so the order of
 * start, render and stop is part of what is tested. The data envelope takes its target from a
 * store reached through the controller, looked up by event id and slot.
 */
#include "ModulatorTestSupport.h"
#include "core/main_controller/MainController.h"
#include "modules/modulators/EventDataEnvelope.h"
#include "modules/modulators/TableEnvelope.h"
#include "modules/modulators/VelocityModulator.h"
#include "nodeflow/routing/GlobalRoutingManager.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace quor;

namespace table_envelope_tests
{
QuorEvent teNoteOn (int note, int velocity = 100) { return QuorEvent (QuorEvent::Type::NoteOn, (uint8_t) note, (uint8_t) velocity, 1); }
QuorEvent teNoteOff (int note) { return QuorEvent (QuorEvent::Type::NoteOff, (uint8_t) note, 0, 1); }
} // namespace table_envelope_tests

using namespace table_envelope_tests;

// Brings a voice to a known level of 0.5, stops it and compares the release curve with the model,
// which gets the same times, start level and release factor.
TEST (TableEnvelope, StepsAndAReleaseFromHalfMatchTheNumpyModel)
{
    MainController mc;
    TableEnvelope e (&mc, "table", 4, Modulation::GainMode, 10.0f, 25.0f);
    e.prepareToPlay (44100.0, 512);

    // 44.1 kHz, 10 ms: 512 / 441 points per sample.
    EXPECT_DOUBLE_EQ (e.getAttackStep(), 512.0 / 441.0);

    // A release begun at 0.5: the default table falls to 0 over the release time, halved by
    // a release chain value of 0.5 (velocity 64 of 127 is close to it: its exact factor is used).
    static_cast<ModulatorChain*> (e.getChildProcessor (TableEnvelope::ReleaseChain))
        ->getHandler()->add (new VelocityModulator (&mc, "vel", 4, Modulation::GainMode), nullptr);

    // With a flat table the level at the stop is 0.5 at whatever position the attack was read, so
    // the model's start value is exact.
    e.getAttackTable()->setGraphPoints (test::points ({ { 0.0f, 0.5f, 0.5f }, { 1.0f, 0.5f, 0.5f } }), -1, true); // a flat 0.5 attack
    // The note-on comes before startVoice so that the velocity modulator in the release chain has
    // velocity 64 to work with.
    e.handleQuorEvent (teNoteOn (60, 64));
    e.startVoice (0);
    // The 10 ms attack takes 441 samples, so 2000 are well past it.
    test::renderVoiceRaw (e, 0, 2000);
    ASSERT_NEAR (e.getState (0)->current_value, 0.5f, 1.0e-6);
    e.stopVoice (0);

    // 25 ms are 1102.5 samples, shortened by 64 / 127 to about 556, so 3000 samples hold the whole
    // release and the silence after it.
    const auto release = test::renderVoiceRaw (e, 0, 3000);
    const float factor = 1.0f / (64.0f / 127.0f);
    const auto model = test::runModulatorModel ("tablesteps", test::params ({ { "sr", "44100" }, { "attack", "10" }, { "release", "25" },
                                                                              { "start", "0.5" }, { "rfactor", juce::String (factor, 9) } }));
    // The model's first value is the attack step and the release samples follow it, hence the
    // offset of one below.
    ASSERT_GT (model.size(), 2u);
    EXPECT_DOUBLE_EQ (model[0], 512.0 / 441.0);

    const size_t releaseLength = model.size() - 1;
    // Strictly less, because the sample just after the release is read as well.
    ASSERT_LT (releaseLength, release.size());

    for (size_t i = 0; i < releaseLength; ++i)
        ASSERT_NEAR (release[i], model[i + 1], 1.0e-6) << i;

    EXPECT_EQ (release[releaseLength], 0.0f);
    EXPECT_FALSE (e.isPlaying (0));
}

// The stage is read from getState for a polyphonic voice and from getMonophonicState once
// Monophonic is set, as the voices then share one state.
TEST (TableEnvelope, ZeroAttackSelfReleaseAndRetrigger)
{
    MainController mc;

    // Attack 0 starts in sustain at 1.0 whatever the table holds.
    TableEnvelope zero (&mc, "zero", 4, Modulation::GainMode, 0.0f, 20.0f);
    zero.prepareToPlay (48000.0, 512);
    EXPECT_EQ (zero.startVoice (0), 1.0f);
    EXPECT_EQ (zero.getState (0)->stage, TableEnvelope::Stage::Sustain);

    // An attack table ending at 0.005 ends a polyphonic voice by itself, and holds in mono.
    for (bool mono : { false, true })
    {
        // Attack and release of 5 ms are 240 samples each at 48 kHz, so 2000 samples cover both
        // and a voice that releases itself has ended by then.
        TableEnvelope e (&mc, "self", 4, Modulation::GainMode, 5.0f, 5.0f);
        e.prepareToPlay (48000.0, 512);
        e.getAttackTable()->setGraphPoints (test::points ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 1.0f, 0.5f }, { 1.0f, 0.005f, 0.5f } }), -1, true);
        e.setAttributeDirect (EnvelopeModulator::Monophonic, mono ? 1.0f : 0.0f);
        e.handleQuorEvent (teNoteOn (60));
        e.startVoice (0);
        test::renderVoiceRaw (e, 0, 2000);

        if (mono)
            EXPECT_EQ (e.getMonophonicState().stage, TableEnvelope::Stage::Sustain);
        else
            EXPECT_FALSE (e.isPlaying (0)) << "released after the attack";
    }

    // Retrigger in mono: a second key travels by 0.005 per sample to the table's first value.
    TableEnvelope r (&mc, "retrigger", 4, Modulation::GainMode, 10.0f, 20.0f);
    r.prepareToPlay (48000.0, 512);
    // The table starts at 0.2 and not at 0, so the retrigger has a target that differs from
    // silence: from about 1.0 down to 0.2 is 0.8, or 160 steps of 0.005.
    r.getAttackTable()->setGraphPoints (test::points ({ { 0.0f, 0.2f, 0.5f }, { 1.0f, 1.0f, 0.5f } }), -1, true);
    r.setAttributeDirect (EnvelopeModulator::Monophonic, 1.0f);
    r.handleQuorEvent (teNoteOn (60));
    r.startVoice (0);
    test::renderVoiceRaw (r, 0, 2000);
    // The last attack read lies just before the table's end (interpolated, about 0.9999).
    const float held = r.getMonophonicState().current_value;
    ASSERT_NEAR (held, 1.0f, 1.0e-3);

    r.handleQuorEvent (teNoteOn (62));
    // startVoice already takes the first step, so the first rendered sample below is the second
    // one, at held - 0.01. Index 158 is therefore step 160.
    EXPECT_NEAR (r.startVoice (1), held - 0.005f, 1.0e-6);
    EXPECT_EQ (r.getMonophonicState().stage, TableEnvelope::Stage::Retrigger);
    // 200 samples go 41 past the arrival, far less than the 480 of the attack, so the stage is
    // still Attack at the end.
    const auto travel = test::renderVoiceRaw (r, 0, 200, { 200 });
    EXPECT_NEAR (travel[0], held - 0.01f, 1.0e-6);
    EXPECT_NEAR (travel[158], 0.2f, 1.0e-4) << "arrived after 160 steps of 0.005";
    EXPECT_EQ (r.getMonophonicState().stage, TableEnvelope::Stage::Attack);

    // A polyphonic restart keeps the current value until the first step reads position 0.
    TableEnvelope p (&mc, "poly", 4, Modulation::GainMode, 10.0f, 20.0f);
    p.prepareToPlay (48000.0, 512);
    p.startVoice (0);
    test::renderVoiceRaw (p, 0, 2000);
    EXPECT_EQ (p.startVoice (0), 0.0f) << "reads the default table at 0";

    // Texts: the axes show milliseconds of the envelope's times.
    EXPECT_EQ (p.getAttackTable()->getXValueText (0.5f), "5 ms");
    // The axis position is a fraction of the time: 0.5 of the 20 ms release, as 0.5 of the 10 ms
    // attack gives 5 ms above.
    EXPECT_EQ (p.getReleaseTable()->getXValueText (0.5f), "10 ms");
    EXPECT_EQ (p.getAttribute (4), -1.0f);
    EXPECT_EQ (p.getDisplayInterval(), 3);
}

// Compares a glide over changing targets with the model first, then checks the jump without
// smoothing, the fallbacks to DefaultValue, the attribute limits and the allocations.
TEST (EventDataEnvelope, TheGlideMatchesTheNumpyModelAndVoicesReadTheirEvents)
{
    MainController mc;
    EventDataEnvelope e (&mc, "data", 4, Modulation::GainMode);
    e.prepareToPlay (44100.0, 512);
    e.setAttributeDirect (EventDataEnvelope::SmoothingTime, 10.0f);
    e.setAttributeDirect (EventDataEnvelope::SlotIndex, 2.0f);
    EXPECT_EQ (e.getNumSmoothingSteps(), 441) << "10 ms at 44.1 kHz";

    auto& store = mc.getGlobalRoutingManager()->eventData;
    auto& state = *e.getState (0);
    // The id is put straight into the voice's state in place of a note-on; it is the key under
    // which the values are written below.
    state.event.setEventId (77);

    const std::vector<int> lengths { 511, 37, 256, 1, 129, 500, 77, 300 };
    // 0.3 stays for 804 samples, longer than a glide of 441 steps. 1.7 stays for 1 + 129 = 130
    // samples, so the change to 0.6 arrives in the middle of a glide, and the remaining 877
    // samples let that one finish.
    const double stored[] = { 0.3, 0.3, 0.3, 1.7, 1.7, 0.6, 0.6, 0.6 };
    std::vector<float> rendered, pairs;

    for (size_t b = 0; b < lengths.size(); ++b)
    {
        // Written before the block is rendered, so that the block already glides towards the new
        // value.
        store.write (77, 2, stored[b]);
        const auto block = test::renderVoiceRaw (e, 0, lengths[b], { lengths[b] });
        rendered.insert (rendered.end(), block.begin(), block.end());
        pairs.push_back ((float) lengths[b]);
        pairs.push_back ((float) stored[b]);
    }

    const auto model = test::runModulatorModel ("glide", test::params ({ { "sr", "44100" }, { "smooth", "10" } }), pairs);
    ASSERT_FALSE (model.empty());
    EXPECT_EQ (model[0], 441.0);
    // The offset of 1 skips the step count at the front of the model's output.
    EXPECT_LT (test::maxDifference (rendered, model, 1), 1.0e-6);

    // Without steps the value jumps: 1.7 reaches the voice unclamped; event id 0 and a
    // foreign entry read DefaultValue.
    e.setAttributeDirect (EventDataEnvelope::SmoothingTime, 0.0f);
    store.write (77, 2, 1.7);
    EXPECT_FLOAT_EQ (test::renderVoiceRaw (e, 0, 10, { 10 })[0], 1.7f);
    e.setAttributeDirect (EventDataEnvelope::DefaultValue, 0.25f);
    state.event.setEventId (0);
    EXPECT_EQ (test::renderVoiceRaw (e, 0, 10, { 10 })[0], 0.25f) << "without steps the value jumps";
    // Id 1101 lies 1024 above 77, and the 1.7 stored for 77 must not be read for it.
    state.event.setEventId (77 + 1024);
    EXPECT_EQ (test::renderVoiceRaw (e, 0, 10, { 10 })[0], 0.25f);

    EXPECT_TRUE (e.isPlaying (0));
    EXPECT_EQ (e.getAttribute (EnvelopeModulator::Monophonic), 0.0f);
    e.setAttributeDirect (EnvelopeModulator::Monophonic, 1.0f);
    EXPECT_FALSE (e.isInMonophonicMode()) << "ignored";

    // An index too high and a negative one both end at 16, while NaN ends at 0.
    for (auto [set, stored] : { std::pair (20.0f, 16.0f), std::pair (-1.0f, 16.0f), std::pair (std::numeric_limits<float>::quiet_NaN(), 0.0f) })
    {
        e.setAttributeDirect (EventDataEnvelope::SlotIndex, set);
        EXPECT_EQ (e.getAttribute (EventDataEnvelope::SlotIndex), stored);
    }

    store.write (78, 0, std::numeric_limits<double>::quiet_NaN());
    state.event.setEventId (78);
    e.setAttributeDirect (EventDataEnvelope::SlotIndex, 16.0f);
    EXPECT_EQ (test::renderVoiceRaw (e, 0, 10, { 10 })[0], 0.25f) << "a non-finite stored value reads as the default";

    // The buffers are made before the counter, so that their own allocations are not counted.
    std::vector<float> values (512, 1.0f), scratch (512);
    const test::ScopedAllocationCounter counter;
    e.startVoice (1);
    e.render (1, values.data(), scratch.data(), 0, 512);
    e.render (0, values.data(), scratch.data(), 0, 512);
    EXPECT_EQ (counter.getNumAllocations(), 0);
}
