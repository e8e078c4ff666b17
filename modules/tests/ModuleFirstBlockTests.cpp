// Every module type built and prepared off the audio thread (a preset loaded while the host
// plays, or a module a script adds to the playing engine) renders its first blocks on the
// audio thread: a block with a note starting in it and one with that note ending, counted
// from the very first block (no warm-up note), also after a second prepare at another rate (a
// host changing its rate while it plays). Neither block allocates, frees or calls a blocking
// lock. Tables over every registered synth, effect, MIDI processor and modulator type, each
// modulator in every modulation chain of every synth and effect type that takes it.
#include "core/processors/GlobalModulator.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorChain.h"
#include "core/processors/ModulatorFactoryTypes.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthGroup.h"
#include "core/processors/TreeServices.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/ConvolutionEffect.h"
#include "modules/effects/SendEffect.h"
#include "modules/effects/SlotFX.h"
#include "modules/midi/ChokeGroupProcessor.h"
#include "modules/midi/MidiPlayer.h"
#include "modules/midi/Transposer.h"
#include "modules/sampler/ModulatorSampler.h"
#include "modules/synths/AudioLooper.h"
#include "modules/synths/WavetableSynth.h"
#include "modules/tests/SamplerTestSupport.h"
#include "modules/tests/SynthNoteRender.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"
#include "quor_test/MessagePump.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>

namespace module_first_block_tests
{
using namespace quor;

constexpr int blockSize = 256;

struct BlockCounts
{
    int allocations = 0, frees = 0, locks = 0;

    bool isClean() const { return allocations == 0 && frees == 0 && locks == 0; }
};

struct FirstBlocks
{
    BlockCounts noteStarts, noteEnds;
    bool rendered = false;
    float peak = 0.0f;

    bool isClean() const { return noteStarts.isClean() && noteEnds.isClean(); }

    juce::String describe() const
    {
        auto text = [] (const BlockCounts& c) {
            return juce::String (c.allocations) + "/" + juce::String (c.frees) + "/" + juce::String (c.locks);
        };

        return "allocations/frees/locks: note-on block " + text (noteStarts) + ", note-off block " + text (noteEnds);
    }
};

/** A synth chain does not render its child synths: each is rendered (a chain inside it the
    same way), then the chain itself (its master effects). */
void renderChainAndItsSynths (ModulatorSynthChain& chain, juce::AudioBuffer<float>& out, const QuorEventBuffer& events)
{
    for (int i = 0; i < chain.getNumChildSynths(); ++i)
    {
        auto* synth = dynamic_cast<ModulatorSynth*> (chain.getChildProcessor (ModulatorSynth::numInternalChains + i));

        if (auto* inner = dynamic_cast<ModulatorSynthChain*> (synth))
            renderChainAndItsSynths (*inner, out, events);
        else if (synth != nullptr)
            synth->renderNextBlock (out, events);
    }

    chain.renderNextBlock (out, events);
}

/** The next two blocks of the root's synths and of the root (its master effects), rendered as
    the engine's block renders them (inside the audio lock, taken with a try-lock and recorded
    as the audio thread's) on a thread of its own: a note starting at sample 16 of the first,
    ending at sample 200 of the second. */
FirstBlocks countFirstBlocks (MainController& mc, int numSamples = blockSize, int noteNumber = 60)
{
    test::startEngineRunning (mc);
    FirstBlocks r;

    std::thread audio ([&] {
        juce::AudioBuffer<float> out (2, numSamples);
        QuorEventBuffer events;
        QuorEvent on (QuorEvent::Type::NoteOn, (uint8_t) noteNumber, 100, 1);
        mc.getEventIdHandler().assignEventId (on);
        on.setTimestamp (16);
        QuorEvent off (QuorEvent::Type::NoteOff, (uint8_t) noteNumber, 0, 1);
        off.setEventId (on.getEventId());
        off.setTimestamp (200);

        const juce::ScopedTryLock sl (mc.getAudioLockSection());

        if (! sl.isLocked())
            return;

        auto& killState = mc.getKillStateHandler();
        killState.setLockState (LockHelpers::AudioLock, true);

        for (auto* block : { &r.noteStarts, &r.noteEnds })
        {
            out.clear();
            events.clear();
            events.addEvent (block == &r.noteStarts ? on : off);

            {
                const test::ScopedAllocationCounter allocationCounter;
                const test::ScopedLockCounter lockCounter;
                renderChainAndItsSynths (*mc.getMainSynthChain(), out, events);
                block->allocations = allocationCounter.getNumAllocations();
                block->frees = allocationCounter.getNumFrees();
                block->locks = test::ScopedLockCounter::isAvailable() ? lockCounter.getNumLocks() : 0;
            }

            r.peak = juce::jmax (r.peak, out.getMagnitude (0, numSamples));
        }

        killState.setLockState (LockHelpers::AudioLock, false);
        r.rendered = true;
    });

    audio.join();
    return r;
}

/** A controller whose root holds what a row builds; built and prepared on this thread (as the
    message or loading thread builds a preset), its first blocks counted. */
struct Engine
{
    // Before the controller: its chains copy the registered types when they are built.
    const bool typesRegistered = (registerModuleTypes(), true);
    MainController mc;
    ModulatorSynthChain* root = mc.getMainSynthChain();

    /** A sine synth in the root whose own envelope ends its voice shortly after the note-off. */
    ModulatorSynth* addSine()
    {
        return dynamic_cast<ModulatorSynth*> (createModuleInChain (root, "SineSynth", -1));
    }

    /** Whether a synth of the type, set up by setUpToPlay, makes a sound of its own. */
    static bool makesASound (const juce::String& type)
    {
        return juce::StringArray { "SynthChain", "SynthGroup", "StreamingSampler", "SineSynth", "WaveSynth", "Noise",
                                   "WavetableSynth", "AudioLooper" }.contains (type);
    }

    /** Gives a synth of any type what it needs to play note 60 (a sample longer than the
        preload, audio, a table, a child synth). */
    void setUpToPlay (Processor& synth)
    {
        if (auto* sampler = dynamic_cast<ModulatorSampler*> (&synth))
        {
            // Longer than the preload, so that its voices stream from their first block.
            sampler->getSampleMap()->loadUnsavedValueTree (sampler_tests::makeMap ({ longSineFile().getFullPathName() }));
        }

        if (auto* looper = dynamic_cast<AudioLooper*> (&synth))
        {
            looper->getAudioFileBuffer().loadFromBuffer (sampler_tests::sine (440.0, 48000), 48000.0);
        }

        if (auto* wavetable = dynamic_cast<WavetableSynth*> (&synth))
        {
            wavetable_bank::SoundData sound;
            sound.numTables = 2;
            sound.tableLength = 2048;

            for (int t = 0; t < sound.numTables; ++t)
                for (int i = 0; i < sound.tableLength; ++i)
                    sound.left.push_back ((float) std::sin (juce::MathConstants<double>::twoPi * (t + 1) * i / sound.tableLength));

            wavetable->setSounds ({ sound });
        }

        const auto type = synth.getType().toString();

        if (type == "SynthChain" || type == "SynthGroup")
            createModuleInChain (&synth, "SineSynth", -1);
    }

    /** Gives an effect or MIDI processor what it needs to do its work in the first block (an
        impulse, a hosted effect, a send container, a playing sequence, a choke group). */
    void setUpToWork (Processor& module)
    {
        if (auto* convolution = dynamic_cast<ConvolutionEffect*> (&module))
            convolution->getAudioFileBuffer().loadFromBuffer (sampler_tests::sine (100.0, 4000, 0.1f), 44100.0);
        else if (auto* slot = dynamic_cast<SlotFX*> (&module))
            slot->setEffect ("Delay", true);
        else if (auto* send = dynamic_cast<SendEffect*> (&module))
            send->connectTo (createModuleInChain (root, "SendContainer", -1)->getId());
        else if (auto* player = dynamic_cast<MidiPlayer*> (&module))
        {
            juce::MidiMessageSequence track;
            track.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0.0);
            track.addEvent (juce::MidiMessage::noteOff (1, 64), 240.0);
            juce::MidiFile file;
            file.setTicksPerQuarterNote (960);
            file.addTrack (track);
            QuorMidiSequence::Ptr sequence (new QuorMidiSequence());
            sequence->loadFrom (file);
            player->addSequence (sequence, true);
            player->record (0);
        }
        else if (module.getType().toString() == "ChokeGroupProcessor")
            module.setAttribute (ChokeGroupProcessor::ChokeGroup, 1.0f, dispatch::DispatchType::dontDispatch);
        else if (module.getType().toString() == "Transposer")
            module.setAttribute (Transposer::TransposeAmount, 5.0f, dispatch::DispatchType::dontDispatch);
    }

    /** A global modulator container (the root's first synth) with a source of each family in
        its gain chain: "Velocity", "LFO" and "AHDSR". */
    Processor* addGlobalSources()
    {
        auto* container = createModuleInChain (root, "GlobalModulatorContainer", -1);

        for (const char* source : { "Velocity", "LFO", "AHDSR" })
            createModuleInChain (container, source, ModulatorSynth::GainModulation);

        return container;
    }

    /** The connection text of the container's source of the global modulator type's family. */
    static juce::String globalSourceFor (Processor& container, const juce::String& globalType)
    {
        const int index = globalType == "GlobalVoiceStartModulator" ? 0 : globalType == "GlobalEnvelopeModulator" ? 2 : 1;
        auto* gain = dynamic_cast<Chain*> (container.getChildProcessor (ModulatorSynth::GainModulation));
        return container.getId() + ":" + gain->getHandler()->getProcessor (index)->getId();
    }

    ~Engine()
    {
        // Deletions the tree sent to the message thread end while the controller lives.
        test::pumpUntil ([] { return tree_services::getNumPendingDeletions() == 0; }, 5000);
    }

    /** A 4 second sine at 48 kHz, longer than a sampler's preload: its voices stream from their
        first block. Written once; its folder goes when the program ends. */
    static const juce::File& longSineFile()
    {
        static const juce::File file = sampler_tests::writeWav (test::createUniqueTemporaryFolder ("module_first_block").getChildFile ("sine.wav"),
                                                                sampler_tests::sine (440.0, 4 * 48000));
        return file;
    }
};

/** Whether a function deferred to the loading thread waits for the processor or one inside it. */
bool hasPendingFunction (MainController& mc, Processor* p)
{
    if (p == nullptr)
        return false;

    if (mc.getSampleManager().hasPendingFunction (p))
        return true;

    for (int i = 0; i < p->getNumChildProcessors(); ++i)
        if (hasPendingFunction (mc, p->getChildProcessor (i)))
            return true;

    return false;
}

/** Runs silent engine blocks (no notes) on an audio thread of its own until what a change to
    the live tree left to the loading thread is done and the audio runs again: the engine
    fades out for such work (the kill state) and back in after it, as it does in a host. */
void letTheEngineSettle (MainController& mc)
{
    std::atomic<bool> settled { false };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        while (! settled.load())
        {
            buffer.clear();
            mc.processEngineBlock (buffer, midi);
            std::this_thread::yield();
        }
    });

    auto& k = mc.getKillStateHandler();
    EXPECT_TRUE (test::pumpUntil ([&] {
        return k.isAudioRunning() && k.hasNoPendingTickets() && ! mc.getSampleManager().isPreloading()
               && ! hasPendingFunction (mc, mc.getMainSynthChain());
    }, 10000)) << "the engine runs again";

    settled.store (true);
    audio.join();
}

/** How a row's modules reach their first blocks. */
enum class Scenario
{
    firstPrepare,             ///< built, then the engine prepared (a preset loaded)
    addedWhilePlaying,        ///< the engine prepared and played, then the modules added to it
    otherRate,                ///< built, prepared and played, then prepared again at 48 kHz
    otherRateAndLargerBlocks  ///< the same, prepared again at 96 kHz for blocks of 512
};

const Scenario allScenarios[] = { Scenario::firstPrepare, Scenario::addedWhilePlaying, Scenario::otherRate,
                                  Scenario::otherRateAndLargerBlocks };

const char* nameOf (Scenario s)
{
    switch (s)
    {
        case Scenario::firstPrepare: return "first prepare";
        case Scenario::addedWhilePlaying: return "added while playing";
        case Scenario::otherRate: return "second prepare at 48 kHz";
        default: return "second prepare at 96 kHz, blocks of 512";
    }
}

/** Builds a row's modules into the engine; false when a chain refuses them (no row). */
using Build = std::function<bool (Engine&)>;

struct Outcome
{
    bool built = false;
    FirstBlocks blocks;
};

Outcome runScenario (Scenario s, const Build& build)
{
    Engine e;

    if (s == Scenario::addedWhilePlaying)
    {
        e.mc.prepareToPlay (44100.0, blockSize);
        countFirstBlocks (e.mc);

        if (! build (e))
            return {};

        letTheEngineSettle (e.mc);
        return { true, countFirstBlocks (e.mc) };
    }

    if (! build (e))
        return {};

    e.mc.prepareToPlay (44100.0, blockSize);

    if (s == Scenario::firstPrepare)
        return { true, countFirstBlocks (e.mc) };

    countFirstBlocks (e.mc);
    const bool larger = s == Scenario::otherRateAndLargerBlocks;
    e.mc.prepareToPlay (larger ? 96000.0 : 48000.0, larger ? 2 * blockSize : blockSize);
    return { true, countFirstBlocks (e.mc, larger ? 2 * blockSize : blockSize) };
}

/** Every registered type of the modulator families. */
juce::StringArray registeredModulatorTypes()
{
    using Family = ModulatorFamilyFactoryType::Family;
    juce::StringArray types;

    for (auto family : { Family::VoiceStart, Family::TimeVariant, Family::Envelope })
        for (const auto& entry : ModulatorFamilyFactoryType::getListedTypes (family))
            if (ModulatorFamilyFactoryType::isTypeRegistered (family, entry.type))
                types.add (entry.type.toString());

    return types;
}

/** One row in every scenario: the first blocks neither allocate, free nor lock (each line
    of counts goes to the test's output as well); a row whose modules make a sound of their
    own must be heard. Returns whether the row was built (a chain may refuse its type). */
bool expectCleanFirstBlocks (const juce::String& what, const Build& build, bool mustSound = false)
{
    bool built = false;

    for (auto s : allScenarios)
    {
        const auto o = runScenario (s, build);

        if (! o.built)
            continue;

        built = true;
        const auto& r = o.blocks;
        std::printf ("[first blocks] %s, %s: %s, peak %.3f\n", what.toRawUTF8(), nameOf (s), r.describe().toRawUTF8(), (double) r.peak);
        EXPECT_TRUE (r.rendered) << what << ", " << nameOf (s) << ": the audio lock was free";
        EXPECT_TRUE (r.isClean()) << what << ", " << nameOf (s) << ": " << r.describe();

        if (mustSound)
        {
            EXPECT_GT (r.peak, 0.01f) << what << ", " << nameOf (s) << ": the note played";
        }
    }

    return built;
}

/** The type ids the chain's factory lists (the ones nothing registered create nothing). */
juce::StringArray typesOfChain (Processor* owner, int chainIndex)
{
    juce::StringArray types;
    auto* chain = dynamic_cast<Chain*> (chainIndex == -1 ? owner : owner->getChildProcessor (chainIndex));

    if (chain != nullptr && chain->getFactoryType() != nullptr)
        for (const auto& entry : chain->getFactoryType()->getTypeNames())
            types.add (entry.type.toString());

    return types;
}

TEST (ModuleFirstBlock, EverySynthTypeInTheRoot)
{
    Engine lister;
    const auto types = typesOfChain (lister.root, -1);
    ASSERT_FALSE (types.isEmpty());

    for (const auto& type : types)
    {
        expectCleanFirstBlocks (type, [&type] (Engine& e) {
            auto* synth = createModuleInChain (e.root, type, -1);

            if (synth != nullptr)
                e.setUpToPlay (*synth);

            return synth != nullptr;
        }, Engine::makesASound (type));
    }
}

TEST (ModuleFirstBlock, ASynthGroupOfEveryChildKindAloneInUnisonAndWithFM)
{
    struct Row { const char* child; int unison; bool fm; };
    const Row rows[] = { { "SineSynth", 1, false }, { "WaveSynth", 3, false }, { "Noise", 2, false },
                         { "StreamingSampler", 2, false }, { "WavetableSynth", 3, false }, { "SineSynth", 1, true },
                         { "WaveSynth", 3, true },  { "WavetableSynth", 2, true } };

    for (const auto& r : rows)
    {
        const auto what = juce::String ("SynthGroup of ") + r.child + ", unison " + juce::String (r.unison) + (r.fm ? ", FM" : "");

        expectCleanFirstBlocks (what, [&r] (Engine& e) {
            auto* group = dynamic_cast<ModulatorSynthGroup*> (createModuleInChain (e.root, "SynthGroup", -1));

            if (group == nullptr)
                return false;

            for (const char* type : { r.child, "SineSynth" })
            {
                auto* child = createModuleInChain (group, type, -1);

                if (child == nullptr)
                    return false;

                e.setUpToPlay (*child);
            }

            group->setAttribute (ModulatorSynthGroup::UnisonoVoiceAmount, (float) r.unison, dispatch::DispatchType::dontDispatch);

            if (r.fm)
            {
                group->setAttribute (ModulatorSynthGroup::CarrierIndex, 1.0f, dispatch::DispatchType::dontDispatch);
                group->setAttribute (ModulatorSynthGroup::ModulatorIndex, 2.0f, dispatch::DispatchType::dontDispatch);
                group->setAttribute (ModulatorSynthGroup::EnableFM, 1.0f, dispatch::DispatchType::dontDispatch);
            }

            return true;
        }, true);
    }
}

TEST (ModuleFirstBlock, EveryEffectTypeInASynthsEffectChainAndInTheRoots)
{
    Engine lister;
    const auto types = typesOfChain (lister.addSine(), ModulatorSynth::EffectChain);
    ASSERT_FALSE (types.isEmpty());

    for (const auto& type : types)
        for (bool inRoot : { false, true })
            expectCleanFirstBlocks (type + (inRoot ? " in the root's effect chain" : " in a synth's effect chain"), [&] (Engine& e) {
                auto* sine = e.addSine();
                auto* effect = createModuleInChain (inRoot ? (Processor*) e.root : sine, type, ModulatorSynth::EffectChain);

                if (effect != nullptr)
                    e.setUpToWork (*effect);

                return effect != nullptr;
            });
}

TEST (ModuleFirstBlock, EveryMidiProcessorTypeInASynthsMidiChain)
{
    Engine lister;
    const auto types = typesOfChain (lister.addSine(), ModulatorSynth::MidiProcessor);
    ASSERT_FALSE (types.isEmpty());

    for (const auto& type : types)
        expectCleanFirstBlocks (type, [&type] (Engine& e) {
            auto* processor = createModuleInChain (e.addSine(), type, ModulatorSynth::MidiProcessor);

            if (processor != nullptr)
                e.setUpToWork (*processor);

            return processor != nullptr;
        }, true);
}

/** Builds the module whose modulation chains a survey fills (in e's tree), or null. */
using OwnerMaker = std::function<Processor* (Engine&)>;

/** Every registered modulator type in every modulation chain of the owner that takes it; a
    global modulator is connected to a source of its family in a container rendered before
    it. */
void surveyModulatorsIn (const juce::String& ownerName, const OwnerMaker& makeOwner)
{
    Engine probe;
    auto* probeOwner = makeOwner (probe);
    ASSERT_NE (probeOwner, nullptr) << ownerName;

    for (int chain = 0; chain < probeOwner->getNumChildProcessors(); ++chain)
    {
        if (dynamic_cast<ModulatorChain*> (probeOwner->getChildProcessor (chain)) == nullptr)
            continue;

        const auto chainName = probeOwner->getChildProcessor (chain)->getId();

        for (const auto& type : registeredModulatorTypes())
            expectCleanFirstBlocks (type + " in " + ownerName + "'s " + chainName, [&] (Engine& e) {
                auto* container = type.startsWith ("Global") ? e.addGlobalSources() : nullptr;
                auto* owner = makeOwner (e);
                auto* modulator = owner != nullptr ? createModuleInChain (owner, type, chain) : nullptr;

                if (auto* global = dynamic_cast<GlobalModulator*> (modulator))
                {
                    EXPECT_TRUE (global->connectToGlobalModulator (e.globalSourceFor (*container, type))) << type;
                }

                return modulator != nullptr;
            });
    }
}

TEST (ModuleFirstBlock, EveryModulatorTypeInEveryModulationChainOfEverySynthType)
{
    Engine lister;

    for (const auto& synthType : typesOfChain (lister.root, -1))
        surveyModulatorsIn (synthType, [synthType] (Engine& e) -> Processor* {
            auto* synth = createModuleInChain (e.root, synthType, -1);

            if (synth != nullptr)
                e.setUpToPlay (*synth);

            return synth;
        });
}

TEST (ModuleFirstBlock, EveryModulatorTypeInEveryModulationChainOfEveryEffectType)
{
    Engine lister;

    for (const auto& effectType : typesOfChain (lister.addSine(), ModulatorSynth::EffectChain))
    {
        Engine probe;

        if (createModuleInChain (probe.addSine(), effectType, ModulatorSynth::EffectChain) == nullptr)
            continue;

        surveyModulatorsIn (effectType, [effectType] (Engine& e) {
            return createModuleInChain (e.addSine(), effectType, ModulatorSynth::EffectChain);
        });
    }
}

TEST (ModuleFirstBlock, EveryModulatorTypeInTheModulationChainsOfEveryModulatorThatHasThem)
{
    registerModuleTypes();

    for (const auto& ownerType : registeredModulatorTypes())
    {
        Engine probe;
        auto* owner = createModuleInChain (probe.addSine(), ownerType, ModulatorSynth::GainModulation);

        if (owner == nullptr || owner->getNumChildProcessors() == 0 || ownerType.startsWith ("Global"))
            continue;

        surveyModulatorsIn (ownerType, [ownerType] (Engine& e) {
            return createModuleInChain (e.addSine(), ownerType, ModulatorSynth::GainModulation);
        });
    }
}

} // namespace module_first_block_tests
