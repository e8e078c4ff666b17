// What registerScriptingTypes (run before main, see ScriptingTypesRegistration.cpp) adds to
// the engine below: every main controller's script side and the script MIDI processor type;
// unregisterScriptingTypes takes all of it back.

#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/MidiProcessorChainFactoryType.h"
#include "core/processors/ModulatorFactoryTypes.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "core/processors/ProcessorTree.h"
#include "node_network/core/NetworkLibraryLoader.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ScriptComponentEditNotifier.h"
#include "scripting/processors/ScriptingTypes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace quor;

TEST (ScriptingTypes, EveryControllerHasItsOwnRunningScriptSide)
{
    // Both controllers are alive at the same time, so the address comparisons at the end can tell
    // separate services from shared ones.
    MainController a, b;

    for (auto* mc : { &a, &b })
    {
        // An ASSERT ends the test here if the script side is absent, before the getters below are
        // used.
        ASSERT_TRUE (mc->hasScriptServices());
        EXPECT_TRUE (mc->getJavascriptThreadPool().isThreadRunning());
        EXPECT_EQ (mc->getJavascriptThreadPool().getThreadName(), "Javascript Thread");
        EXPECT_EQ (mc->getScriptComponentEditNotifier().getNumListeners(), 0);
        EXPECT_TRUE (mc->getModuleTreeLoader().compileAllScripts != nullptr);
    }

    EXPECT_NE (&a.getJavascriptThreadPool(), &b.getJavascriptThreadPool());
    EXPECT_NE (&a.getScriptComponentEditNotifier(), &b.getScriptComponentEditNotifier());
}

TEST (ScriptingTypes, MidiChainsCreateTheScriptProcessor)
{
    MainController mc;
    auto* factory = mc.getMainSynthChain()->getMidiProcessorChain()->getFactoryType();
    ASSERT_NE (factory, nullptr);

    EXPECT_TRUE (MidiProcessorChainFactoryType::isTypeRegistered (JavascriptMidiProcessor::getClassType()));
    const int index = factory->getProcessorTypeIndex ("ScriptProcessor");
    // The index is used as a subscript and for creation below, so a negative one has to stop the
    // test.
    ASSERT_GE (index, 0);
    // "ScriptProcessor" is the type used for the lookup, while the name in the factory's list is
    // written with a space.
    EXPECT_EQ (factory->getTypeNames()[index].name, "Script Processor");

    // The test takes ownership of the created processor. Since p is declared after mc, it is
    // destroyed first, while its controller still exists.
    std::unique_ptr<Processor> p (factory->createProcessor (index, "Interface"));
    ASSERT_NE (dynamic_cast<JavascriptMidiProcessor*> (p.get()), nullptr);
    EXPECT_EQ (p->getId(), "Interface");
    EXPECT_EQ (p->getMainController(), &mc);
}

namespace scripting_types_tests
{
/** One thing registerScriptingTypes adds, and how to see whether it is in place now. */
struct Registration
{
    // Starts the failure message; each loop in the test below adds the ending, such as " is taken
    // back".
    const char* what;
    // Must look at the current state on every call and cache nothing, because the test below asks
    // the same question five times with different answers.
    std::function<bool()> isInPlace;
};

/** Every registration of the script side, seen through the engine below it. */
std::vector<Registration> everyRegistration()
{
    using Family = ModulatorFamilyFactoryType::Family;

    // Asks the question of a controller built for this one call, so the answer reflects what is
    // registered now and not when some older controller was built. The controller is gone on
    // return, so f may hand back a bool but nothing that points into it. The lambdas below capture
    // this helper by value because they run after everyRegistration has returned.
    const auto freshController = [] (const std::function<bool (MainController&)>& f)
    {
        MainController mc;
        return f (mc);
    };

    return {
        { "the script MIDI processor", [] { return MidiProcessorChainFactoryType::isTypeRegistered ("ScriptProcessor"); } },
        { "the built-in MIDI processors", [freshController] {
              // This entry counts types where the others look for one by name: up to four count as
              // not in place. If chains come to offer a fifth type without the script side, the
              // check stays true after unregistering and the limit has to move.
              return freshController ([] (MainController& mc) {
                  return mc.getMainSynthChain()->getMidiProcessorChain()->getFactoryType()->getTypeNames().size() > 4; }); } },
        { "the script effect", [] { return EffectProcessorChainFactoryType::isTypeRegistered ("ScriptFX"); } },
        { "the polyphonic script effect", [] { return EffectProcessorChainFactoryType::isTypeRegistered ("PolyScriptFX"); } },
        { "the script synthesiser", [] { return ModulatorSynthChainFactoryType::isTypeRegistered ("ScriptSynth"); } },
        { "the script voice-start modulator", [] { return ModulatorFamilyFactoryType::isTypeRegistered (Family::VoiceStart, "ScriptVoiceStartModulator"); } },
        { "the script time-variant modulator", [] { return ModulatorFamilyFactoryType::isTypeRegistered (Family::TimeVariant, "ScriptTimeVariantModulator"); } },
        { "the script envelope", [] { return ModulatorFamilyFactoryType::isTypeRegistered (Family::Envelope, "ScriptEnvelopeModulator"); } },
        { "the network voice killer", [] { return ModulatorFamilyFactoryType::isTypeRegistered (Family::Envelope, "NodeflowVoiceKiller"); } },
        { "a time-variant factory's script modulator", [freshController] {
              // Goes as far as creating the modulator, beyond looking up its type: without the
              // registration, the lookup and creation together must end in a null pointer.
              return freshController ([] (MainController& mc) {
                  TimeVariantModulatorFactoryType f (Modulation::GainMode, mc.getMainSynthChain());
                  std::unique_ptr<Processor> p (f.createProcessor (f.getProcessorTypeIndex ("ScriptTimeVariantModulator"), "m"));
                  return p != nullptr; }); } },
        { "the controllers' script side", [freshController] { return freshController ([] (MainController& mc) { return mc.hasScriptServices(); }); } },
        { "the controllers' expansion handler", [freshController] {
              return freshController ([] (MainController& mc) { return mc.getExpansionServices() != nullptr; }); } },
        { "the networks' library loader", [] { return nodeflow::NetworkLibraryLoader::create (nullptr) != nullptr; } },
        { "the interface check", [freshController] {
              // Only an error text with "not available" counts as missing. Any other outcome of
              // the check, even a different error, means the registration is in place.
              return freshController ([] (MainController& mc) {
                  return ! PresetHandler::checkInterface (*mc.getMainSynthChain()).getErrorMessage().contains ("not available"); }); } },
        { "the script modules' attribute access", [] { return getScriptedAttributeAccess().getNumAttributes != nullptr; } },
    };
}
} // namespace scripting_types_tests

// A process that registered the script side for a while (a test's scope) and took it back
// is as one that never registered it, and a new registration brings every part back: tests
// that build engines without the script side may run after ones that had it.
TEST (ScriptingTypes, UnregisteringTakesBackEveryRegistrationAndRegisteringBringsItBack)
{
    using namespace scripting_types_tests;
    // One list serves all five passes, since each entry looks again whenever it is called.
    const auto registrations = everyRegistration();

    // Relies on the types being registered when the test starts, so a test that unregisters them
    // must put them back before it ends.
    for (const auto& r : registrations)
        EXPECT_TRUE (r.isInPlace()) << r.what << " is registered before main";

    unregisterScriptingTypes();

    // These loops use EXPECT on purpose: an ASSERT would leave the test early, with the script
    // side still unregistered for every test that runs later in the process.
    for (const auto& r : registrations)
        EXPECT_FALSE (r.isInPlace()) << r.what << " is taken back";

    {
        // The scope starts with nothing registered. Its constructor adds the registrations and its
        // destructor removes them at the closing brace, before the next loop looks.
        const ScopedScriptingTypes scope;

        for (const auto& r : registrations)
            EXPECT_TRUE (r.isInPlace()) << r.what << " is in place for the scope";
    }

    for (const auto& r : registrations)
        EXPECT_FALSE (r.isInPlace()) << r.what << " is taken back at the scope's end";

    // The rest of this process has the script side, as registered before main.
    registerScriptingTypes();

    // Shows that a full cycle of removal and registration can be repeated: this is the second time
    // the entries come back.
    for (const auto& r : registrations)
        EXPECT_TRUE (r.isInPlace()) << r.what << " is registered again";
}
