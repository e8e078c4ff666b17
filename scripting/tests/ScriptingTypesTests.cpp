// What registerScriptingTypes (run before main, see ScriptingTypesRegistration.cpp) adds to
// the engine below: every main controller's script side and the script MIDI processor type.

#include "core/main_controller/MainController.h"
#include "core/processors/MidiProcessorChainFactoryType.h"
#include "core/processors/ModulatorSynthChain.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ScriptComponentEditNotifier.h"

#include <gtest/gtest.h>

using namespace quor;

TEST (ScriptingTypes, EveryControllerHasItsOwnRunningScriptSide)
{
    MainController a, b;

    for (auto* mc : { &a, &b })
    {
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
    ASSERT_GE (index, 0);
    EXPECT_EQ (factory->getTypeNames()[index].name, "Script Processor");

    std::unique_ptr<Processor> p (factory->createProcessor (index, "Interface"));
    ASSERT_NE (dynamic_cast<JavascriptMidiProcessor*> (p.get()), nullptr);
    EXPECT_EQ (p->getId(), "Interface");
    EXPECT_EQ (p->getMainController(), &mc);
}
