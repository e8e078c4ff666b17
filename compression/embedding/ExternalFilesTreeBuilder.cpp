/*
 * Turns lists of script, font and network files into one value tree held in memory. parseFont
 * makes one font entry from an argument; build then reads scripts, fonts and networks in that
 * order and returns at the first failure. Network XML goes through EmbeddedFrameBuilder::readTree,
 * the other files through size-limited readers.
 */
#include "compression/embedding/ExternalFilesTreeBuilder.h"

#include "compression/embedding/EmbeddedFrameBuilder.h"
#include "tools/platform/KeptText.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/RegularFile.h"

namespace quor
{

bool ExternalFilesTreeBuilder::parseFont (const juce::String& argument, Font& font)
{
    // Both halves split at the first "=", so a path may hold more of them: "a=/x=y.ttf" gives "a"
    // and "/x=y.ttf". Without any "=" the path is empty and the check below refuses it.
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
        juce::String content;

        if (const auto r = outside_data::loadKeptText (file, outside_data::defaultMaxTextBytes, content); r.failed())
            return juce::Result::fail ("Can't read the script " + file.getFullPathName() + ": " + r.getErrorMessage());

        juce::ValueTree script ("Script");
        script.setProperty ("FileName", file.getFileName(), nullptr);
        script.setProperty ("Content", content, nullptr);
        scripts.appendChild (script, nullptr);
    }

    for (const auto& font : fonts)
    {
        juce::MemoryBlock data;

        // RegularFile: a FIFO never blocks the build, /dev/zero never fills its memory.
        if (const auto r = RegularFile::read (font.file, std::numeric_limits<int>::max(), data); r.failed() || data.isEmpty())
            return juce::Result::fail ("Can't read the font " + font.fontId + " from " + font.file.getFullPathName()
                                       + (r.failed() ? ": " + r.getErrorMessage() : juce::String (": the file is empty")));

        juce::ValueTree entry ("Font");
        // Taken before the move below empties the block; the read limit above keeps the count
        // within int.
        const auto size = (int) data.getSize();
        // The folder is dropped: "/a/b/Sans.ttf" is stored as "{PROJECT_FOLDER}Sans.ttf".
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

        // A readable XML file can still have another root type, so the type is checked here; the
        // comparison is case-sensitive.
        if (! network.hasType ("Network"))
            return juce::Result::fail (file.getFullPathName() + " holds no \"Network\" tree");

        networkTree.appendChild (network, nullptr);
    }

    root.appendChild (scripts, nullptr);
    root.appendChild (fontTree, nullptr);
    // Appended without children, so the node exists at its place in the order.
    root.appendChild (juce::ValueTree ("MarkdownDocs"), nullptr);
    root.appendChild (networkTree, nullptr);
    root.appendChild (juce::ValueTree ("WebViewResources"), nullptr);
    root.appendChild (juce::ValueTree ("DefaultPreset"), nullptr);

    // Assigned only after every read succeeded; on failure the caller's tree stays as it was.
    externalFiles = root;
    return juce::Result::ok();
}

} // namespace quor
