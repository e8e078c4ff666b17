#include "compression/pools/FileHandlerBase.h"

namespace quor
{

juce::String FileHandlerBase::getFolderName (int kind)
{
    static const char* const names[] = { "AudioFiles/", "Images/", "SampleMaps/", "MidiFiles/", "UserPresets/",
                                         "Samples/", "Scripts/", "Binaries/", "Presets/", "XmlPresetBackups/",
                                         "AdditionalSourceCode/", "Documentation/", "DspNetworks" };

    return juce::isPositiveAndBelow (kind, (int) numSubDirectories) ? juce::String (names[kind]) : juce::String();
}

juce::String FileHandlerBase::getWildcardForFiles (int kind)
{
    switch (kind)
    {
        case AudioFiles: return "*.wav;*.aif;*.aiff;*.vorc;*.flac;*.WAV;*.AIF;*.AIFF;*.VORC;*.FLAC";
        case Images:     return "*.jpg;*.png;*.PNG;*.JPG";
        case SampleMaps: return "*.xml";
        case MidiFiles:  return "*.mid;*.MID";
        default:         return "*.*";
    }
}

juce::Array<juce::File> FileHandlerBase::getFileList (int kind) const
{
    juce::Array<juce::File> files;
    const auto folder = getSubDirectory (kind);

    if (! folder.isDirectory())
        return files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, getWildcardForFiles (kind), juce::File::findFiles))
        if (! entry.getFile().getFileName().startsWith ("."))
            files.add (entry.getFile());

    return files;
}

} // namespace quor
