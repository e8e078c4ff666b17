#pragma once

// The controller of the script restore fuzzers.

#include "core/main_controller/MainController.h"
#include "scripting/processors/ScriptingTypes.h"

#include <functional>

namespace quor::fuzz
{

/** The one controller of a script restore fuzzer, with the scripting types registered and
    "building modules" set, so a restored script is never compiled and no fuzzed script runs.
    Made (with JUCE's runtime) on the first call, after which setUp has its one chance to add
    what the restores should find; never destroyed, as the process ends in libFuzzer's exit
    handlers. */
inline MainController& scriptRestoreController (const std::function<void (MainController&)>& setUp = {})
{
    static auto* juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    static auto& mc = [&setUp] () -> MainController& {
        registerScriptingTypes();
        auto* m = new MainController();
        m->setBuildingModules (true);

        if (setUp)
            setUp (*m);

        return *m;
    }();
    juce::ignoreUnused (juceRuntime);
    return mc;
}

} // namespace quor::fuzz
