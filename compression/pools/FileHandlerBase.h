#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The folders of a project or of an expansion pack, by sub-folder kind.

    Only what the resource pools need lives here so far: the folder names and
    file wildcards of the kinds, the folder of a kind, and the file list that the
    pools' bulk loads read. The project handler of the main controller and each
    expansion derive from it and answer getSubDirectory.

    Thread contract: the folder table belongs to its owner's thread; the static
    helpers are pure functions.
*/
class FileHandlerBase
{
public:
    enum SubDirectories
    {
        AudioFiles = 0,
        Images,
        SampleMaps,
        MidiFiles,
        UserPresets,
        Samples,
        Scripts,
        Binaries,
        Presets,
        XmlPresetBackups,
        AdditionalSourceCode,
        Documentation,
        DspNetworks,
        numSubDirectories
    };

    virtual ~FileHandlerBase() = default;

    /** "AudioFiles/", "Images/", ... "DspNetworks" (no slash); empty for other kinds. */
    static juce::String getFolderName (int kind);

    /** The file pattern of a kind's files ("*.*" for kinds without one). */
    static juce::String getWildcardForFiles (int kind);

    /** The folder of a kind; an empty File when the handler has none. */
    virtual juce::File getSubDirectory (int kind) const = 0;

    /** Every file below the kind's folder, recursively, that matches the kind's
        wildcard, without files whose name starts with ".", as full paths. */
    juce::Array<juce::File> getFileList (int kind) const;
};

} // namespace quor
