#include "compression/embedding/ExternalFilesTreeBuilder.h"

#include "compression/embedding/EmbeddedFrameBuilder.h"
#include "tools/platform/KeptText.h"

namespace quor
{

bool ExternalFilesTreeBuilder::parseFont (const juce::String& argument, Font& font)
{
    const auto id = argument.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto path = argument.fromFirstOccurrenceOf ("=", false, false).trim();

    if (id.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    font = { id, juce::File (path) };
    return true;
}

juce::Result ExternalFilesTreeBuilder::build (juce::ValueTree& externalFiles) const
{
    juce::ValueTree root ("ExternalFiles");
    juce::ValueTree scripts ("ExternalScripts"), fontTree ("CustomFonts"), networkTree ("Networks");

    for (const auto& file : includedScripts)
    {
        if (! file.existsAsFile())
            return juce::Result::fail ("Can't read the script " + file.getFullPathName());

        juce::ValueTree script ("Script");
        script.setProperty ("FileName", file.getFileName(), nullptr);
        script.setProperty ("Content", outside_data::loadKeptText (file), nullptr);
        scripts.appendChild (script, nullptr);
    }

    for (const auto& font : fonts)
    {
        juce::MemoryBlock data;

        if (! font.file.loadFileAsData (data) || data.isEmpty() || data.getSize() > (size_t) std::numeric_limits<int>::max())
            return juce::Result::fail ("Can't read the font " + font.fontId + " from " + font.file.getFullPathName());

        juce::ValueTree entry ("Font");
        const auto size = (int) data.getSize();
        entry.setProperty ("Name", "{PROJECT_FOLDER}" + font.file.getFileName(), nullptr);
        entry.setProperty ("Data", juce::var (std::move (data)), nullptr);
        entry.setProperty ("Size", size, nullptr);
        entry.setProperty ("FontId", font.fontId, nullptr);
        fontTree.appendChild (entry, nullptr);
    }

    for (const auto& file : networks)
    {
        juce::ValueTree network;
        const auto result = EmbeddedFrameBuilder::readTree (file, network);

        if (result.failed())
            return result;

        if (! network.hasType ("Network"))
            return juce::Result::fail (file.getFullPathName() + " holds no \"Network\" tree");

        networkTree.appendChild (network, nullptr);
    }

    root.appendChild (scripts, nullptr);
    root.appendChild (fontTree, nullptr);
    root.appendChild (juce::ValueTree ("MarkdownDocs"), nullptr);
    root.appendChild (networkTree, nullptr);
    root.appendChild (juce::ValueTree ("WebViewResources"), nullptr);
    root.appendChild (juce::ValueTree ("DefaultPreset"), nullptr);

    externalFiles = root;
    return juce::Result::ok();
}

} // namespace quor
