// The scripts' globals live in their main controller, past every script processor: a global
// nested a million deep is freed level by level when the controller goes (a plug-in closed,
// the studio quit), on the 8 MB stack of the message thread.
#include "scripting/tests/ScriptProcessorTestSupport.h"
#include "quor_test/ThreadCpuTime.h"

namespace quor::controller_globals_release_tests
{
using script_processor_test::compileAndWait;
using script_processor_test::InterfaceProcessor;
using script_processor_test::makeScript;

TEST (ControllerGlobalsRelease, AMillionDeepGlobalIsFreedWithItsController)
{
    const juce::String makers ("function deepObject(n) { var d = {}; for (var k = 0; k < n; k++) d = {next: d}; return d; }\n"
                               "function deepArray(n) { var d = []; for (var k = 0; k < n; k++) d = [d]; return d; }\n");

    struct Case { const char* name; const char* code; };
    const Case cases[] = {
        { "a global object", "global deep = deepObject(1000000);" },
        { "a global array", "global deep = deepArray(1000000);" },
        { "a member of Globals", "Globals.deep = deepObject(1000000);" },
        { "a global's element", "global list = [1, deepObject(1000000)];" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto mc = std::make_unique<MainController>();

        {
            InterfaceProcessor p (mc.get());
            ASSERT_TRUE (p.parseSnippetsFromString (makeScript (makers + c.code + "\n"))) << p.getLastParseError();
            const auto r = compileAndWait (p, (int) (60000 * test::sanitizerTimeFactor));
            ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        }

        ASSERT_EQ (mc->getGlobalVariableObject()->getProperties().size(), 1) << "the global outlives its script";
        mc.reset();
    }
}

} // namespace quor::controller_globals_release_tests
