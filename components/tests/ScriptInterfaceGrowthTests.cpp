// Building and tearing down the widgets of a large script interface grows linearly with its
// components: every widget registers with the engine's timers, the dispatcher and the macro
// controls, and none of those registrations may walk what the other widgets registered.

#include "ScriptDisplayTestSupport.h"

#include "quor_test/ThreadCpuTime.h"

#include <cstdio>

namespace quor
{
namespace script_display_tests
{
namespace
{

/** Knobs, buttons, labels and combo boxes in turn, spread over the interface. */
juce::String interfaceOf (int numComponents)
{
    return "for (i = 0; i < " + juce::String (numComponents) + "; i++)\n"
           "{\n"
           "  var x = (i * 53) % 740; var y = (Math.floor(i / 14) * 37) % 560; var k = i % 4;\n"
           "  if (k == 0) Content.addKnob(\"C\" + i, x, y);\n"
           "  if (k == 1) Content.addButton(\"C\" + i, x, y);\n"
           "  if (k == 2) Content.addLabel(\"C\" + i, x, y);\n"
           "  if (k == 3) Content.addComboBox(\"C\" + i, x, y).set(\"items\", \"One\\nTwo\");\n"
           "}\n";
}

TEST (ScriptInterfaceGrowth, TheWidgetsOfTenThousandComponentsTakeAboutFiveTimesTheTimeOfTwoThousand)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    MainController mc;

    // Ten thousand components take longer than a product's compile limit on a loaded machine.
    mc.getScriptCompileBroadcaster().setSettingsSource ([] (const juce::Identifier& id)
    {
        return id == juce::Identifier ("CompileTimeout") ? juce::var (240.0) : juce::var();
    });

    // The message thread's time for the interface component to make every widget and to
    // delete them again, the best of a few builds.
    const auto widgetSeconds = [&mc] (int numComponents, int numBuilds)
    {
        InterfaceProcessor p (&mc);
        EXPECT_TRUE (p.parseSnippetsFromString (makeScript (interfaceOf (numComponents))));
        const auto r = compileAndWait (p, 240000);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        EXPECT_EQ (p.getScriptingContent()->getNumComponents(), numComponents);

        double best = 1.0e9;

        for (int i = 0; i < numBuilds; ++i)
        {
            best = juce::jmin (best, test::threadSecondsFor ([&]
            {
                ScriptContentComponent content (&p);
                content.setSize (800, 600);
                EXPECT_NE (content.getWidgetFor ("C" + juce::String (numComponents - 1)), nullptr);
            }));
        }

        return best;
    };

    // The best of several builds: on a loaded machine one build's thread time can grow by
    // half from cache contention alone (8.5 times seen with the best of three and two).
    const auto small = widgetSeconds (2000, 5);
    const auto large = widgetSeconds (10000, 4);
    std::printf ("widgets of 2,000 components: %.3f s, of 10,000: %.3f s (%.2f x)\n", small, large, large / small);

    // Linear growth gives 5; a walk over the other widgets' registrations per widget gave 25
    // and more.
    EXPECT_LT (large / small, 8.0) << small << " s for 2,000 components, " << large << " s for 10,000";
}

} // namespace
} // namespace script_display_tests
} // namespace quor
