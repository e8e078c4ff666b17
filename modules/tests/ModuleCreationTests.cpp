/*
 * Exercises a live module tree in two ways: which modules createModuleInChain builds or refuses
 * for a parent, type id and child index, and how a GlobalModulatorContainer hands modulation on to
 * cables. Each test builds its own controller through CreationFixture, so no tree carries over.
 * The second test pairs modulators with cable data, renders blocks by hand under the audio lock
 * and reads what reached the Recorder targets. Its expected values are counted from the first
 * block, so targets and cables have to be in place before that block is rendered.
 */
#include "ModulatorTestSupport.h"
#include "core/main_controller/MainController.h"
#include "core/processors/GlobalModulatorContainer.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthGroup.h"
#include "core/processors/ProcessorTree.h"
#include "modules/ModuleTypes.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/modulators/VelocityModulator.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quor;

namespace module_creation_tests
{
using Manager = nodeflow::routing::GlobalRoutingManager;

// Keeps the received values in order of arrival, so a test can check both their count and their
// sequence.
struct Recorder : public Manager::CableTargetBase
{
    void sendValue (double v) override { values.add (v); }
    juce::String getTargetId() const override { return "recorder"; }
    juce::Array<double> values;
};

// The second form target data can take: an object that hands out a cable instead of being one. It
// is reference counted so that a juce::var can own it.
struct CableHolder : public juce::ReferenceCountedObject,
                     public GlobalModulatorContainer::CableSource
{
    explicit CableHolder (Manager::Cable* c) : cable (c) {}
    Manager::Cable* getCableForModulationTarget() override { return cable.get(); }
    Manager::Cable::Ptr cable;
};

struct CreationFixture
{
    // Members initialise in declaration order, so the types are registered before the controller
    // builds its chains. The comma expression runs the call and yields true for the member.
    const bool typesRegistered = (registerModuleTypes(), true);
    MainController mc;
    ModulatorSynthChain* root = mc.getMainSynthChain();
};
} // namespace module_creation_tests

using namespace module_creation_tests;

TEST (ModuleCreation, ChainIndicesTypesAndDefaultEnvelopes)
{
    CreationFixture f;

    // Index -1 addresses the parent itself as the chain; an index from 0 on addresses one of its
    // child chains.
    auto* noise = createModuleInChain (f.root, "Noise", -1);
    ASSERT_NE (noise, nullptr);
    EXPECT_EQ (noise->getParentProcessor(), f.root);
    EXPECT_EQ (stripTrailingNumber (noise->getId()), "Noise") << "the type id is the first id";

    // A new synth outside a group gets its default envelope.
    auto* gainChain = dynamic_cast<ModulatorSynth*> (noise)->getGainChain();
    // Asserted rather than expected, because the next lines dereference child 0.
    ASSERT_EQ (gainChain->getHandler()->getNumProcessors(), 1);
    auto* envelope = gainChain->getHandler()->getProcessor (0);
    EXPECT_EQ (envelope->getType().toString(), SimpleEnvelope::typeId);
    EXPECT_EQ (stripTrailingNumber (envelope->getId()), "DefaultEnvelope");

    // Inside a synth group it does not.
    auto* group = dynamic_cast<ModulatorSynthGroup*> (createModuleInChain (f.root, "SynthGroup", -1));
    ASSERT_NE (group, nullptr);
    auto* inGroup = dynamic_cast<ModulatorSynth*> (createModuleInChain (group, "Noise", -1));
    ASSERT_NE (inGroup, nullptr);
    EXPECT_EQ (inGroup->getGainChain()->getHandler()->getNumProcessors(), 0);

    struct Case { Processor* parent; const char* type; int index; bool made; };
    for (auto c : { Case { noise, "Velocity", ModulatorSynth::GainModulation, true },
                    Case { noise, "LFO", ModulatorSynth::PitchModulation, true },
                    Case { gainChain, "LFO", 0, false },                  // child 0 is the envelope, no chain
                    Case { noise, "LFO", 17, false },                     // no such child
                    Case { noise, "LFO", -7, false },
                    Case { noise, "NoSuchType", ModulatorSynth::GainModulation, false },
                    Case { noise, "", ModulatorSynth::GainModulation, false },
                    Case { noise, "Velocity", ModulatorSynth::EffectChain, false }, // the effect factory does not list it
                    Case { gainChain, "Random", -1, true } })
    {
        // Each row's parent is the noise synth or its gain chain, so the root's direct child count
        // must stay the same whether the module is made or refused.
        const int before = f.root->getNumChildProcessors();
        auto* made = createModuleInChain (c.parent, c.type, c.index);
        EXPECT_EQ (made != nullptr, c.made) << c.type << " at " << c.index;
        EXPECT_EQ (f.root->getNumChildProcessors(), before);
    }

    // The LFO's chains refuse the envelope kind: nothing is made there.
    auto* lfo = createModuleInChain (noise, "LFO", ModulatorSynth::GainModulation);
    ASSERT_NE (lfo, nullptr);
    EXPECT_EQ (createModuleInChain (lfo, "GlobalEnvelopeModulator", 0), nullptr);
    // The same chain takes a time-variant type, so the null above comes from the envelope kind and
    // not from a wrong index.
    EXPECT_NE (createModuleInChain (lfo, "GlobalTimeVariantModulator", 0), nullptr);

    // Ids stay unique in the tree.
    auto* a = createModuleInChain (noise, "Velocity", ModulatorSynth::GainModulation);
    auto* b = createModuleInChain (noise, "Velocity", ModulatorSynth::GainModulation);
    EXPECT_NE (a->getId(), b->getId());
}

TEST (ModuleCreation, ModulationTargetsKeepOneEntryPerPairAndForwardVoiceStartAndLfoValues)
{
    CreationFixture f;
    auto* container = dynamic_cast<GlobalModulatorContainer*> (createModuleInChain (f.root, "GlobalModulatorContainer", -1));
    ASSERT_NE (container, nullptr);
    auto* velocity = dynamic_cast<Modulator*> (createModuleInChain (container, "Velocity", ModulatorSynth::GainModulation));
    auto* lfo = dynamic_cast<Modulator*> (createModuleInChain (container, "LFO", ModulatorSynth::GainModulation));
    ASSERT_TRUE (velocity != nullptr && lfo != nullptr);

    Manager::Cable::Ptr cableA (new Manager::Cable ("a")), cableB (new Manager::Cable ("b"));
    Recorder heardA, heardB;
    cableA->addTarget (&heardA);
    cableB->addTarget (&heardB);
    // Drops whatever arrived while the targets were attached, so the counts below start from zero.
    heardA.values.clear();
    heardB.values.clear();

    using List = GlobalModulatorContainer::TargetList;
    // Data A is the cable itself, data B an object that yields one. Both vars hold a reference, so
    // the cables outlive the entries made from them.
    const juce::var dataA (cableA.get()), dataB (new module_creation_tests::CableHolder (cableB.get()));

    EXPECT_FALSE (container->hasVoiceStartTargetCallback());
    container->setModulationTarget (velocity, dataA, true);
    container->setModulationTarget (velocity, dataA, true);
    EXPECT_EQ (container->getNumModulationTargets (List::VoiceStart), 1) << "equal targets once";
    container->setModulationTarget (velocity, dataB, true);
    EXPECT_EQ (container->getNumModulationTargets (List::VoiceStart), 2) << "other data: a second entry";
    // The list is chosen by the modulator's kind, not by the data: the same data A lands in the
    // time-variant list here.
    container->setModulationTarget (lfo, dataA, true);
    EXPECT_EQ (container->getNumModulationTargets (List::TimeVariant), 1);
    EXPECT_EQ (container->getNumModulationTargets (List::Envelope), 0);
    EXPECT_TRUE (container->hasVoiceStartTargetCallback());

    // A note-on sends the velocity to the first target that yields a cable.
    test::startEngineRunning (f.mc);
    f.mc.prepareToPlay (48000.0, 256);
    QuorEventBuffer events;
    events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));
    juce::AudioBuffer<float> out (2, 256);
    out.clear();

    {
        // The container is rendered directly, without the engine's callback, so the test takes the
        // audio lock itself.
        const juce::ScopedLock sl (f.mc.getAudioLockSection());
        container->renderNextBlock (out, events);
    }

    // Then the block's last LFO value follows on the LFO's cable (the same cable here).
    ASSERT_EQ (heardA.values.size(), 2);
    // The note-on carries velocity 100, so 100 / 127, about 0.787, arrives first.
    EXPECT_NEAR (heardA.values[0], 100.0 / 127.0, 1e-6);
    // The LFO's value depends on its phase, so only its range is checked.
    EXPECT_TRUE (heardA.values[1] >= 0.0 && heardA.values[1] <= 1.0) << heardA.values[1];
    EXPECT_TRUE (heardB.values.isEmpty()) << "only the first cable of the modulator";

    // Every further block sends the LFO once more, and no further note-on value.
    {
        const juce::ScopedLock sl (f.mc.getAudioLockSection());
        // Without events there is no voice start, so only the LFO adds a value: 2 + 1 = 3.
        container->renderNextBlock (out, QuorEventBuffer());
    }

    EXPECT_EQ (heardA.values.size(), 3);

    // Removing a pair takes it from every list; the last voice-start target clears the callback.
    container->setModulationTarget (velocity, dataA, false);
    EXPECT_EQ (container->getNumModulationTargets (List::VoiceStart), 1);
    EXPECT_TRUE (container->hasVoiceStartTargetCallback());
    container->setModulationTarget (velocity, dataB, false);
    EXPECT_FALSE (container->hasVoiceStartTargetCallback());
    // The LFO's entry uses the data A just removed for the velocity, so it survives only if both
    // halves of the pair are matched.
    EXPECT_EQ (container->getNumModulationTargets (List::TimeVariant), 1);

    // Neither a text nor an empty var holds an object, and both must give null.
    EXPECT_EQ (GlobalModulatorContainer::getCableForTarget (juce::var ("text")), nullptr);
    EXPECT_EQ (GlobalModulatorContainer::getCableForTarget (juce::var()), nullptr);

    // The recorders are declared after the cables and so are destroyed first; detaching them
    // leaves no cable with a pointer to a dead target.
    cableA->removeTarget (&heardA);
    cableB->removeTarget (&heardB);
}
