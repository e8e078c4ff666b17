// A synth's MIDI processor chain rebuilds its interface script processor from a saved
// module tree, and the loader's compile-all step compiles it with its saved control values.

#include "ScriptProcessorTestSupport.h"
#include "core/tests/SynthTestProcessors.h"
#include "scripting/content/ScriptingApiContent.h"

namespace
{
using namespace quor;
using namespace quor::script_processor_test;

// Round trip in two halves: a source synth is compiled, given a control value and saved, then a
// second synth loads that tree and must stay uncompiled until the loader is asked to compile.
TEST (ScriptProcessorTree, MidiChainRestoresTheScriptProcessorAndTheLoaderCompilesIt)
{
    MainController mc;
    test::DeferredDeletionWaiter waiter;
    // Declared outside the block so that the tree outlives the source synth, which is gone before
    // the target with the same ID is made.
    juce::ValueTree saved;

    {
        test::TestSineSynth source (&mc, "Synth");
        auto* script = new JavascriptMidiProcessor (&mc, "Interface");
        source.getMidiProcessorChain()->getHandler()->add (script, nullptr);
        ASSERT_TRUE (script->parseSnippetsFromString (makeScript ("const var Knob1 = Content.addKnob(\"Knob1\", 0, 0);\n")));
        ASSERT_TRUE (compileAndWait (*script).r.wasOk());
        // Set after the compile, since running the script is what creates Knob1, the component at
        // index 0.
        script->setControlValue (0, 0.75f);
        saved = source.saveToValueTree();
    }

    const auto midiChain = saved.getChildWithName ("ChildProcessors").getChildWithProperty ("ID", "Midi Processor");
    ASSERT_TRUE (midiChain.isValid()) << saved.toXmlString();

    test::TestSineSynth target (&mc, "Synth");
    // The flag spans just the load and is cleared before compileAllScripts runs.
    mc.setBuildingModules (true);
    target.loadFromValueTree (saved);
    mc.setBuildingModules (false);

    auto* handler = target.getMidiProcessorChain()->getHandler();
    ASSERT_EQ (handler->getNumProcessors(), 1);
    auto* restored = dynamic_cast<JavascriptMidiProcessor*> (handler->getProcessor (0));
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getId(), "Interface");
    EXPECT_EQ (restored->getNumCompilations(), 0) << "nothing compiles while the tree is built";

    mc.getModuleTreeLoader().compileAllScripts (target);
    // The count shows that a compilation ended, not that it succeeded, so the result is checked
    // separately.
    ASSERT_TRUE (test::pumpUntil ([&] { return restored->getNumCompilations() > 0; }, 5000));
    ASSERT_TRUE (restored->wasLastCompileOK()) << restored->getLastErrorMessage().getErrorMessage();
    ASSERT_EQ (restored->getScriptingContent()->getNumComponents(), 1);
    // The script text never mentions 0.75, so the value must have come through the saved tree.
    EXPECT_FLOAT_EQ (restored->getAttribute (0), 0.75f);
}

} // namespace
