#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Where the engine keeps its per-user files.

    The root is the user's application-data folder (~/.config on Linux). Tests and
    tools point it elsewhere through one environment variable, read only here. */
struct ApplicationDataFolder
{
    /** Set this to a folder path to move every per-user file of the engine there. */
    static constexpr const char* environmentVariable = "QUOR_APPDATA_DIR";

    /** The root of all per-user folders. */
    static juce::File getRoot();

    /** The product's own folder: root / company / product. */
    static juce::File getProductFolder();

    /** The engine framework's folder (logs, range presets): root / "QUOR". */
    static juce::File getFrameworkFolder();
};

} // namespace quor
