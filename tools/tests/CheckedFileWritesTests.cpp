// The writers of this area that put a user's file in place: a write cut by a full disk is a
// failure and never takes the place of the file that was there.
#include "tools/code_editor/EditorSettingsFile.h"
#include "tools/markdown/Markdown2HtmlConverter.h"
#include "tools/markdown/MarkdownFrontMatter.h"
#include "quor_test/FullDisk.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace quor
{
namespace
{
const juce::String oldText = "the old file, whole";

juce::String longText()
{
    juce::String s;

    for (int i = 0; i < 200; ++i)
        s << "line " << i << " of a text much longer than the room on the disk\n";

    return s;
}

struct Writer
{
    const char* name;
    const char* fileName;
    bool hasOldFile; // false: the writer only makes a file that is not there yet
    std::function<bool (const juce::File&)> write;
};

TEST (CheckedFileWrites, EveryWriterThatRunsOutOfSpaceFailsAndKeepsTheOldFile)
{
    const Writer writers[] = {
        { "EditorSettingsFile::store", "settings.json", true,
          [] (const juce::File& f) { return mcl::EditorSettingsFile::store (f, "Key", longText()); } },
        { "Markdown2HtmlConverter::writeToFile", "page.html", true,
          [] (const juce::File& f) { return Markdown2HtmlConverter (nullptr, longText()).writeToFile (f).wasOk(); } },
        { "MarkdownFrontMatter::createDocumentFile", "page.md", false,
          [] (const juce::File& f) { return MarkdownFrontMatter::createDocumentFile (f.getParentDirectory(), "page", longText(), "A", juce::Time (2024, 0, 1, 0, 0)).existsAsFile(); } },
    };

    for (const auto& w : writers)
    {
        const auto folder = test::createUniqueTemporaryFolder ("checked-writes");
        const auto file = folder.getChildFile (w.fileName);

        if (w.hasOldFile)
        {
            ASSERT_TRUE (file.replaceWithText (oldText)) << w.name;
        }

        bool written = true;

        {
            const test::FullDisk full;
            written = w.write (file);
        }

        if (w.hasOldFile)
        {
            EXPECT_FALSE (written) << w.name << ": a cut write is no success";
            EXPECT_EQ (file.loadFileAsString(), oldText) << w.name << ": the old file is untouched";
        }
        else
        {
            EXPECT_FALSE (file.exists()) << w.name << ": no cut file is left to be taken for the whole one";
        }

        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), w.hasOldFile ? 1 : 0)
            << w.name << ": nothing is left beside it";

        EXPECT_TRUE (w.write (file)) << w.name << ": with room again it writes";
        EXPECT_GT (file.getSize(), 1000) << w.name;
        folder.deleteRecursively();
    }
}

} // namespace
} // namespace quor
