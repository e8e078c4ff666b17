#pragma once

#include <juce_core/juce_core.h>

namespace quor::studio
{

/** The answers to "do you trust this folder?", one per project folder (by its resolved path),
    kept in "StudioTrust.json" of the framework's data folder. A folder from elsewhere may hold
    scripts that write or delete files the moment they run; the studio runs a folder's scripts
    and offers its dialogs only once the folder is trusted.

    Both answers are kept: a folder once refused is not asked about again (the window still
    offers to trust it). A damaged or foreign file counts as no answer for every folder.

    Thread contract: message thread only.
*/
struct StudioTrust
{
    enum class Answer
    {
        notAsked,
        trusted,
        refused
    };

    static constexpr int maxFolders = 4096;

    static juce::File getFile();

    static Answer lookUp (const juce::File& folder);

    /** Keeps the answer for the folder (replacing an earlier one); false when it can't be written. */
    static bool remember (const juce::File& folder, bool trusted);
};

} // namespace quor::studio
