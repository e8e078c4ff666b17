#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace quor::expansion_ids
{

// The files of an expansion folder and of the expansion folder itself.
inline constexpr const char* expansionFolderName = "Expansions";
inline constexpr const char* infoFileName = "expansion_info.xml";
inline constexpr const char* intermediateFileName = "info.qxk";
inline constexpr const char* encryptedFileName = "info.qxq";

// The info tree ("ExpansionInfo") and its properties.
inline const juce::Identifier infoTreeType ("ExpansionInfo");
inline const juce::Identifier name ("Name");
inline const juce::Identifier projectName ("ProjectName");
inline const juce::Identifier version ("Version");
inline const juce::Identifier projectVersion ("ProjectVersion");
inline const juce::Identifier tags ("Tags");
inline const juce::Identifier quorVersion ("QuorVersion");
inline const juce::Identifier userPresets ("UserPresets");

inline constexpr const char* defaultVersion = "1.0.0";

// The project's expansion types (a build setting).
inline constexpr const char* typeDisabled = "Disabled";
inline constexpr const char* typeFilesOnly = "FilesOnly";
inline constexpr const char* typeEncrypted = "Encrypted";
inline constexpr const char* typeFull = "Full";

// Messages.
inline constexpr const char* encodedNotAvailable = "Encoded expansions are not available in this build";
inline constexpr const char* invalidLocationTitle = "Invalid location";
inline constexpr const char* invalidLocationText = "An expansion must be a child folder of the expansion folder";

/** "The expansion <name> was made with QUOR version <v> but the player was compiled with the
    QUOR version <player>. Please upgrade the player to ensure full compatibility." */
inline juce::String makeNewerVersionMessage (const juce::String& expansionName, const juce::String& expansionVersion,
                                             const juce::String& playerVersion)
{
    return "The expansion " + expansionName + " was made with QUOR version " + expansionVersion
           + " but the player was compiled with the QUOR version " + playerVersion
           + ". Please upgrade the player to ensure full compatibility.";
}

} // namespace quor::expansion_ids
