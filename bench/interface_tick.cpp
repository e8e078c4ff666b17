// The product's interface at work while audio plays:
// - scripting time of one 40 ms meter tick (telemetry copy, readouts, repaint requests and
//   the panels' paint routines it sets off), against a script call that does nothing,
//   through the same thread pool;
// - paint time of one frame of the whole editor into an image, against filling an image of
//   the same size.
// Each figure is printed with its ratio to the baseline measured in the same run, and the
// tick also as a share of its 40 ms period.

#include "components/panels/InterfaceContentPanel.h"
#include "bench/ProductEditor.h"
#include "scripting/api_objects/TimerObject.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting_base/engine/RootObject.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "bench/PairedRatio.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int numRuns = 60;

using quor::bench::median;

template <typename F>
double medianMilliseconds (F&& f)
{
    std::vector<double> times;

    for (int i = 0; i < numRuns; ++i)
    {
        const auto start = Clock::now();
        f();
        times.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
    }

    return median (times);
}

void processSine (quor::FrontendProcessor& plugin, int numBlocks)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    static double phase = 0.0;

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int i = 0; i < 512; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.5f * (float) std::sin (phase));

        plugin.processBlock (buffer, midi);
    }
}
} // namespace

int main()
{
    return quor::bench::runOnProductEditor ([] (auto& plugin, auto& editor)
    {
        auto* script = quor::InterfaceContentPanel::findFirstFrontInterface (plugin.get());
        auto* engine = script->getScriptEngine();
        juce::var timerValue;

        {
            const juce::ScopedLock sl (script->getScriptLock());
            engine->execute ("var __timer = meterTimer; var __nothing = function() {};", false);
            timerValue = engine->getRootObject()->getProperty ("__timer");
        }

        auto* timer = dynamic_cast<quor::ScriptingObjects::TimerObject*> (timerValue.getObject());

        if (timer == nullptr)
        {
            std::printf ("the interface has no meter timer\n");
            return 1;
        }

        // Audio between ticks, as in a session: the telemetry and traces carry a signal.
        processSine (*plugin, 40);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        // The tick on the message thread runs its job at once (the pool is idle), paint routines included.
        const auto tickMs = medianMilliseconds ([&]
        {
            processSine (*plugin, 4);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            timer->tick();
        });

        const auto emptyCallMs = medianMilliseconds ([&]
        {
            processSine (*plugin, 4);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            plugin->getJavascriptThreadPool().addJob (quor::JavascriptThreadPool::Task::LowPriorityCallback, script,
                                                      [engine] (quor::JavascriptProcessor*)
            {
                juce::Result r = juce::Result::ok();
                engine->callExternalFunction (engine->getRootObject()->getProperty ("__nothing"), juce::var::NativeFunctionArgs ({}, nullptr, 0), &r);
                return r;
            });
        });

        juce::Image frame (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);

        const auto paintMs = medianMilliseconds ([&]
        {
            juce::Graphics g (frame);
            editor->paintEntireComponent (g, true);
        });

        const auto fillMs = medianMilliseconds ([&]
        {
            juce::Graphics g (frame);
            g.fillAll (juce::Colours::black);
        });

        std::printf ("interface tick (40 ms period)      %8.3f ms   %8.1f x an empty script call (%.4f ms), %5.2f %% of the period\n",
                     tickMs, tickMs / std::max (emptyCallMs, 1.0e-6), emptyCallMs, 100.0 * tickMs / 40.0);
        std::printf ("editor paint per frame              %8.3f ms   %8.1f x filling the frame (%.4f ms)\n",
                     paintMs, paintMs / std::max (fillMs, 1.0e-6), fillMs);

        return 0;
    });
}
