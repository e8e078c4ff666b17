#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** Build-time assembly of a project's external-files tree (the quor_embed_frame tool's
    "external_files" kind) from the files it names.

    The tree: root "ExternalFiles" with, in this order, "ExternalScripts" (one "Script"
    per included script: "FileName", "Content"), "CustomFonts" (one "Font" per font:
    "Name" = "{PROJECT_FOLDER}" + the file name, "Data" = the file's bytes as binary
    data, "Size" = their count, "FontId"), "MarkdownDocs", "Networks" (the network trees
    read from XML files), "WebViewResources" and "DefaultPreset". Documents, web-view
    resources and a default preset are not part of the product, so those stay empty.

    Runs on the build tool's one thread.
*/
struct ExternalFilesTreeBuilder
{
    struct Font
    {
        juce::String fontId;
        juce::File file;
    };

    juce::Array<juce::File> includedScripts;
    juce::Array<Font> fonts;
    juce::Array<juce::File> networks;

    /** Reads every named file; fails with a message naming the first file that is
        missing, empty (a font), or no "Network" XML document (a network). */
    juce::Result build (juce::ValueTree& externalFiles) const;

    /** Parses "<font id>=<file>" as the tool receives it. */
    static bool parseFont (const juce::String& argument, Font& font);
};

} // namespace quor
