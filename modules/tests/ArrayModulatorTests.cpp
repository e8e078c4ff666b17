// The array modulator: the value a voice starts at for each note, its slider pack's state,
// and its note-on's allocations.

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorFactoryTypes.h"
#include "modules/ModuleTypes.h"
#include "modules/modulators/ArrayModulator.h"
#include "modules/synths/SilentSynth.h"
#include "quor_test/AllocationCounter.h"
#include "tools/complex_data/SliderPackData.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quor;

namespace array_modulator_tests
{
// Only the note number varies between calls; the other two event arguments are fixed, so a
// difference between two results can come from the note alone.
QuorEvent noteOn (int note)
{
    return QuorEvent (QuorEvent::Type::NoteOn, (uint8_t) note, 100, 1);
}

// Goes through the module registration and the factory's type index instead of calling the
// constructor, so a missing registration shows up here too. Returns null if the product is not an
// ArrayModulator, which is why callers assert on the result before using it.
std::unique_ptr<ArrayModulator> makeFromFactory (MainController& mc, SilentSynth& owner, Modulation::Mode mode)
{
    registerModuleTypes();
    VoiceStartModulatorFactoryType factory (4, mode, &owner);
    std::unique_ptr<Processor> p (factory.createProcessor (factory.getProcessorTypeIndex ("ArrayModulator"), "array"));
    std::unique_ptr<ArrayModulator> m (dynamic_cast<ArrayModulator*> (p.get()));

    // Until the release, p and m both own the same object. If the cast failed, m is null and p
    // keeps ownership, so the product is deleted on return.
    if (m != nullptr)
        p.release();

    juce::ignoreUnused (mc);
    return m;
}
} // namespace array_modulator_tests

using namespace array_modulator_tests;

TEST (ArrayModulator, EachNoteStartsAtItsOwnValue)
{
    MainController mc;
    SilentSynth owner (&mc, "owner", 4);
    auto m = makeFromFactory (mc, owner, Modulation::GainMode);
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (m->getType().toString(), "ArrayModulator");
    EXPECT_EQ (m->getMode(), Modulation::GainMode);

    auto* pack = m->getValues();
    ASSERT_NE (pack, nullptr);
    EXPECT_EQ (pack->getNumSliders(), 128);

    // Both ends of the note range and two neighbours get values of their own. Notes 1 and 100 are
    // left alone and must read 1.0, the default of an untouched slider.
    pack->setValue (0, 0.0f);
    pack->setValue (60, 0.25f);
    pack->setValue (61, 0.75f);
    pack->setValue (127, 0.5f);

    struct Case { int note; float expected; };
    const Case cases[] = { { 0, 0.0f }, { 60, 0.25f }, { 61, 0.75f }, { 127, 0.5f }, { 1, 1.0f }, { 100, 1.0f } };

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (m->calculateVoiceStartValue (noteOn (c.note)), c.expected) << c.note;
        EXPECT_EQ (pack->getDisplayedIndex(), c.note) << "the started note goes to the display";
    }

    // A note handled by the modulator becomes the next voice's start value.
    m->handleQuorEvent (noteOn (61));
    EXPECT_FLOAT_EQ (m->startVoice (0), 0.75f);
}

TEST (ArrayModulator, ThePackSurvivesARoundTripAndAShorterPackGivesTheDefault)
{
    MainController mc;
    SilentSynth owner (&mc, "owner", 4);
    auto m = makeFromFactory (mc, owner, Modulation::PitchMode);
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (m->getMode(), Modulation::PitchMode);

    // The values run 0.0 to 0.9 and repeat, so none equals the default of 1.0: note 64 stores 0.4
    // and note 127 stores 0.7. A pack that was not restored could not pass.
    for (int i = 0; i < 128; ++i)
        m->getValues()->setValue (i, (float) (i % 10) / 10.0f);

    const auto saved = m->saveToValueTree();
    EXPECT_TRUE (saved.getProperty ("SliderPackData").toString().isNotEmpty());

    ArrayModulator restored (&mc, "array", 4, Modulation::PitchMode);
    restored.loadFromValueTree (saved);
    EXPECT_TRUE (restored.saveToValueTree().isEquivalentTo (saved)) << restored.saveToValueTree().toXmlString();

    for (int note : { 0, 9, 64, 127 })
        EXPECT_FLOAT_EQ (restored.calculateVoiceStartValue (noteOn (note)), (float) (note % 10) / 10.0f) << note;

    // A stored pack of 64 values: the notes above it start at the default.
    SliderPackData shorter;
    // Index 63 is the last stored value and 64 the first without one, so the two checks below sit
    // on either side of the edge.
    shorter.setNumSliders (64);

    for (int i = 0; i < 64; ++i)
        shorter.setValue (i, 0.5f);

    auto small = saved.createCopy();
    small.setProperty ("SliderPackData", shorter.toBase64String(), nullptr);
    restored.loadFromValueTree (small);
    EXPECT_FLOAT_EQ (restored.calculateVoiceStartValue (noteOn (63)), 0.5f);
    EXPECT_FLOAT_EQ (restored.calculateVoiceStartValue (noteOn (64)), 1.0f);

    // A text that is no pack changes nothing.
    auto broken = saved.createCopy();
    // The modulator still holds the short pack here. Note 63 must stay at 0.5; the saved tree's
    // own pattern would give 0.3 and a reset would give 1.0.
    broken.setProperty ("SliderPackData", "%%% not base64 %%%", nullptr);
    restored.loadFromValueTree (broken);
    EXPECT_FLOAT_EQ (restored.calculateVoiceStartValue (noteOn (63)), 0.5f);
}

TEST (ArrayModulator, ANoteOnNeverAllocates)
{
    MainController mc;
    ArrayModulator m (&mc, "array", 4, Modulation::GainMode);
    m.getValues()->setValue (60, 0.3f);
    float sum = 0.0f;

    // Starts after the construction and setValue, so that only the start value calls are counted.
    test::ScopedAllocationCounter counter;

    for (int note = 0; note < 128; ++note)
        sum += m.calculateVoiceStartValue (noteOn (note));

    EXPECT_EQ (counter.getNumAllocations(), 0);
    // 127 untouched notes at 1.0 plus note 60 at 0.3 make 127.3.
    EXPECT_FLOAT_EQ (sum, 127.3f);
}
