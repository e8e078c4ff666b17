// One full paint of a script interface of 200 components (knobs, buttons, labels and combo
// boxes in turn, spread over 800 x 600) against one full paint of the product's own editor,
// in thread CPU time, paired in turns; then the growth of that paint at 2,000 and 10,000
// components, as ratios to the 200-component paint (linear growth gives 10 and 50).

#include "bench/PairedRatio.h"
#include "components/panels/ScriptContentComponent.h"
#include "core/processors/ModulatorSynthChain.h"
#include "bench/ProductEditor.h"
#include "bench/ScriptInterfaceBench.h"
#include "scripting/processors/JavascriptMidiProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace
{
constexpr int numRounds = 15;

/** A script processor of the product's controller with that many components, compiled. */
quor::JavascriptMidiProcessor* addInterface (quor::FrontendProcessor& plugin, int numComponents)
{
    static int count = 0;
    auto* script = new quor::JavascriptMidiProcessor (&plugin, "Bench" + juce::String (++count));
    plugin.getMainSynthChain()->getMidiProcessorChain()->getHandler()->add (script, nullptr);

    if (! script->parseSnippetsFromString (quor::bench::interfaceScript (numComponents)))
        return nullptr;

    const bool ok = quor::bench::compileAndWait (*script, 6000, 10);

    return ok ? script : nullptr;
}

void paint (juce::Component& c, juce::Image& frame)
{
    juce::Graphics g (frame);
    c.paintEntireComponent (g, true);
}
} // namespace

int main()
{
    return quor::bench::runOnProductEditor ([] (auto& plugin, auto& editor)
    {        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        juce::Image productFrame (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);

        // Building 10,000 components takes longer than the product's 5 s compile limit: the bench
        // measures the paint, so its scripts get two minutes.
        plugin->getScriptCompileBroadcaster().setSettingsSource ([] (const juce::Identifier& id)
        {
            return id == juce::Identifier ("CompileTimeout") ? juce::var (120.0) : juce::var();
        });

        struct Row { int numComponents; double ratio; };
        std::vector<Row> rows;
        double twoHundredAgainstProduct = 0.0;

        for (int n : { 200, 2000, 10000 })
        {
            auto* script = addInterface (*plugin, n);

            if (script == nullptr)
            {
                std::printf ("the %d-component interface did not compile\n", n);
                return 1;
            }

            auto content = std::make_unique<quor::ScriptContentComponent> (script);
            content->setSize (800, 600);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            juce::Image frame (juce::Image::ARGB, 800, 600, true);

            if (n == 200)
            {
                twoHundredAgainstProduct = quor::bench::medianPairedRatio (numRounds, [&] { paint (*editor, productFrame); },
                                                                           [&] { paint (*content, frame); });
                rows.push_back ({ n, 1.0 });
                content.reset();
                // The 200-component interface stays the baseline of the growth rows.
                continue;
            }

            // Growth: this interface against a fresh 200-component one, paired in turns.
            auto* small = addInterface (*plugin, 200);
            auto baseline = std::make_unique<quor::ScriptContentComponent> (small);
            baseline->setSize (800, 600);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            juce::Image baseFrame (juce::Image::ARGB, 800, 600, true);
            const auto growth = quor::bench::medianPairedRatio (numRounds / 3 + 1, [&] { paint (*baseline, baseFrame); },
                                                                 [&] { paint (*content, frame); });
            rows.push_back ({ n, growth });
        }

        std::printf ("script interface paint, 200 components     %8.2f x one paint of the product's editor (%d x %d)\n",
                     twoHundredAgainstProduct, editor->getWidth(), editor->getHeight());

        for (const auto& r : rows)
            if (r.numComponents != 200)
                std::printf ("script interface paint, %5d components   %8.2f x the 200-component paint (linear: %.0f)\n",
                             r.numComponents, r.ratio, r.numComponents / 200.0);

        return 0;
    });
}
