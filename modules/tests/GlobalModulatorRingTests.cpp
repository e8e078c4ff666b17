// A global modulator whose connection would lead back to itself (mirroring itself, or two that
// mirror each other across two containers), made by a connection or by a restored preset, of
// each of the four kinds: the closing connection is refused and said in the console, the rest
// keep theirs, and the engine renders. The envelope kind asks its source whether a voice
// plays, so a ring asked itself for ever and the audio thread hung in its first block.
#include "core/processors/GlobalModulator.h"
#include "core/processors/GlobalModulatorContainer.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/ModuleTypes.h"
#include "modules/tests/SynthNoteRender.h"

#include <gtest/gtest.h>


namespace global_modulator_ring_tests
{
using namespace quor;

struct Kind
{
    const char* global;
    const char* plainSource; // a modulator of the family the kind mirrors
};

const Kind kinds[] = {
    { "GlobalVoiceStartModulator", "Velocity" },
    { "GlobalTimeVariantModulator", "LFO" },
    { "GlobalStaticTimeVariantModulator", "LFO" },
    { "GlobalEnvelopeModulator", "AHDSR" },
};

/** Two containers, each with a global modulator of the kind in its gain chain (and the second
    also a plain source of the family), and a sine whose gain the kind modulates from the
    first container. */
struct Engine
{
    explicit Engine (const Kind& kind)
    {
        auto* root = mc.getMainSynthChain();
        a = dynamic_cast<GlobalModulatorContainer*> (createModuleInChain (root, "GlobalModulatorContainer", -1));
        b = dynamic_cast<GlobalModulatorContainer*> (createModuleInChain (root, "GlobalModulatorContainer", -1));
        sine = dynamic_cast<ModulatorSynth*> (createModuleInChain (root, "SineSynth", -1));

        if (a == nullptr || b == nullptr || sine == nullptr)
            return;

        inA = createModuleInChain (a, kind.global, ModulatorSynth::GainModulation);
        inB = createModuleInChain (b, kind.global, ModulatorSynth::GainModulation);
        plain = createModuleInChain (b, kind.plainSource, ModulatorSynth::GainModulation);
        inSine = createModuleInChain (sine, kind.global, ModulatorSynth::GainModulation);
    }

    /** The console's lines since the last call. */
    juce::String drainConsole()
    {
        juce::StringArray lines;
        mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
        return lines.joinIntoString (" | ");
    }

    bool isComplete() const { return inA != nullptr && inB != nullptr && plain != nullptr && inSine != nullptr; }

    static GlobalModulator& global (Processor* p) { return *dynamic_cast<GlobalModulator*> (p); }

    juce::String textOf (GlobalModulatorContainer* c, Processor* p) const { return c->getId() + ":" + p->getId(); }

    // Before the controller: its chains copy the registered types when they are built.
    const bool typesRegistered = (registerModuleTypes(), true);
    MainController mc;
    GlobalModulatorContainer* a = nullptr;
    GlobalModulatorContainer* b = nullptr;
    ModulatorSynth* sine = nullptr;
    Processor *inA = nullptr, *inB = nullptr, *plain = nullptr, *inSine = nullptr;
};

TEST (GlobalModulatorRings, AConnectionThatLeadsBackIsRefusedForEveryKindAndTheEngineRenders)
{
    for (const auto& kind : kinds)
    {
        for (const auto* shape : { "itself", "a ring of two", "a restored ring of two" })
        {
            SCOPED_TRACE (juce::String (kind.global) + ", " + shape);
            Engine e (kind);
            ASSERT_TRUE (e.isComplete());
            auto& ga = Engine::global (e.inA);
            auto& gb = Engine::global (e.inB);

            // A chain without a ring stays: the sine mirrors A's, A's mirrors B's plain source.
            ASSERT_TRUE (Engine::global (e.inSine).connectToGlobalModulator (e.textOf (e.a, e.inA)));
            ASSERT_TRUE (gb.connectToGlobalModulator (e.textOf (e.b, e.plain)));

            e.drainConsole();
            const auto closing = e.textOf (e.a, e.inA);

            if (juce::String (shape) == "itself")
            {
                EXPECT_FALSE (ga.connectToGlobalModulator (closing)) << "the closing connection";
            }
            else
            {
                ASSERT_TRUE (ga.connectToGlobalModulator (e.textOf (e.b, e.inB)));
                ASSERT_TRUE (gb.connectToGlobalModulator (e.textOf (e.b, e.plain)));

                if (juce::String (shape) == "a ring of two")
                {
                    EXPECT_FALSE (gb.connectToGlobalModulator (closing)) << "the closing connection";
                }
                else
                {
                    auto state = e.inB->saveToValueTree();
                    state.setProperty ("Connection", closing, nullptr);
                    e.inB->loadFromValueTree (state);
                    gb.connectIfPending();
                }

                EXPECT_EQ (ga.getOriginalModulator(), e.inB) << "the connection before the ring stays";
            }

            auto* closer = juce::String (shape) == "itself" ? &ga : &gb;
            EXPECT_FALSE (closer->isConnected());
            const auto console = e.drainConsole();
            EXPECT_TRUE (console.contains ("leads back")) << console;
            EXPECT_TRUE (Engine::global (e.inSine).isConnected()) << "the sine's connection stays";

            if (closer->isConnected())
                continue; // the ring would hang the render

            EXPECT_TRUE (test::renderNotes (e.mc, { e.a, e.b, e.sine }, { 60, 64 }, 16).finite);
        }
    }
}

} // namespace global_modulator_ring_tests
