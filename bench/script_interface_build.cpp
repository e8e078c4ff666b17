// Building a script interface before any paint: onInit making 200, 2,000 and 10,000
// components (knobs, buttons, labels and combo boxes in turn) and the interface component
// making their widgets, in the process's CPU time (onInit may run on the script thread),
// as ratios to building 200 components, the two paired in turns (linear growth gives 10
// and 50). Each step also gets its own ratio, so a step that grows faster shows itself.

#include "bench/PairedRatio.h"
#include "bench/ProductEditor.h"
#include "bench/ScriptInterfaceBench.h"
#include "components/panels/ScriptContentComponent.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tools/platform/HeadlessApplication.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>

namespace
{
double processSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

struct BuildTimes
{
    double onInit = 0.0, widgets = 0.0;
    bool ok = false;
};

/** One build of an interface of n components: onInit, then its interface component. */
BuildTimes build (quor::MainController& mc, int numComponents)
{
    static int count = 0;
    BuildTimes t;
    auto* chain = mc.getMainSynthChain()->getMidiProcessorChain();
    auto* script = new quor::JavascriptMidiProcessor (&mc, "Build" + juce::String (++count));
    chain->getHandler()->add (script, nullptr);

    if (! script->parseSnippetsFromString (quor::bench::interfaceScript (numComponents)))
        return t;

    const auto start = processSeconds();
    const bool ok = quor::bench::compileAndWait (*script, 60000, 2);

    t.onInit = processSeconds() - start;

    if (ok)
    {
        const auto widgetStart = processSeconds();

        {
            quor::ScriptContentComponent content (script);
            content.setSize (800, 600);
            t.widgets = processSeconds() - widgetStart;
        }

        t.ok = true;
    }

    return t;
}
} // namespace

int main()
{
    quor::installHeadlessApplicationFactory();
    juce::ScopedJuceInitialiser_GUI gui;

    {
        // The product's controller, as the paint bench uses it (a bare controller lacks the
        // engine the compile runs on).
        quor::bench::ProductEditor product;

        if (! product.open())
            return 1;

        quor::MainController& mc = *product.plugin;

        // Building 10,000 components may take longer than the 5 s compile limit.
        mc.getScriptCompileBroadcaster().setSettingsSource ([] (const juce::Identifier& id)
        {
            return id == juce::Identifier ("CompileTimeout") ? juce::var (120.0) : juce::var();
        });

        for (int n : { 2000, 10000 })
        {
            std::vector<double> total, onInit, widgets;
            const int rounds = n == 10000 ? 3 : 5;

            // Untimed: warms the caches and the engine.
            build (mc, 200);

            for (int round = 0; round < rounds; ++round)
            {
                BuildTimes small, large;

                if (round % 2 == 0)
                    small = build (mc, 200), large = build (mc, n);
                else
                    large = build (mc, n), small = build (mc, 200);

                if (! small.ok || ! large.ok)
                {
                    std::printf ("an interface did not build\n");
                    return 1;
                }

                total.push_back ((large.onInit + large.widgets) / (small.onInit + small.widgets));
                onInit.push_back (large.onInit / small.onInit);
                widgets.push_back (large.widgets / small.widgets);
            }

            std::printf ("script interface build, %5d components   %8.2f x building 200 (linear: %.0f; onInit %.2f x, widgets %.2f x)\n",
                         n, quor::bench::median (total), n / 200.0, quor::bench::median (onInit), quor::bench::median (widgets));
        }
    }

    return 0;
}
