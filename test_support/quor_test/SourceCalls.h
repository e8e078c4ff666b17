#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace quor::test
{
/** The lines of the product's own sources (the .cpp, .h and .cc files of every area below
    root, not their tests/ and input_tests/ folders, nor fuzz/ folders unless asked, nor the
    paths given) that hold one of the calls, each as "path:line: text". For the tests that
    prove every caller of a platform call goes through the one door that may make it;
    filesRead says how many files the walk read, so a walk that found none fails. */
inline juce::StringArray findCallsInSources (const juce::File& root, std::initializer_list<const char*> calls,
                                            const juce::StringArray& skippedPaths, bool withFuzzFolders, int& filesRead)
{
    juce::StringArray found;
    filesRead = 0;

    for (auto* area : { "tools", "compression", "lossless_codec", "streaming", "nodeflow", "dsp_library", "core", "scripting_base",
                        "node_network", "scripting", "modules", "components", "frontend", "project", "plugin", "host", "studio", "expansions" })
    {
        for (const auto& entry : juce::RangedDirectoryIterator (root.getChildFile (area), true, "*.cpp;*.h;*.cc", juce::File::findFiles,
                                                                     juce::File::FollowSymlinks::no))
        {
            const auto path = entry.getFile().getRelativePathFrom (root).replaceCharacter ('\\', '/');

            if (path.contains ("/tests/") || path.contains ("/input_tests/") || (! withFuzzFolders && path.contains ("/fuzz/"))
                || skippedPaths.contains (path))
                continue;

            ++filesRead;
            juce::StringArray lines;
            lines.addLines (entry.getFile().loadFileAsString());

            for (int i = 0; i < lines.size(); ++i)
                for (auto* call : calls)
                    if (lines[i].contains (call))
                    {
                        found.add (path + ":" + juce::String (i + 1) + ": " + lines[i].trim());
                        break;
                    }
        }
    }

    return found;
}
} // namespace quor::test
