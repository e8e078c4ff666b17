// The documentation database over a generated folder of 5,000 pages (50 folders of 100, each
// page with front matter and three headlines), against a plain recursive walk that reads the
// same files and splits their lines: the build should stay within 3x of that walk. Then the
// search as it runs per keystroke (every item's match over the flat list) against a plain
// case-insensitive scan of the same titles and keywords: within 2x.

#include "bench/PairedRatio.h"
#include "tools/markdown/MarkdownDataBase.h"
#include "tools/platform/UniqueFolder.h"

#include <iostream>

namespace
{
juce::File makeFolder()
{
    const auto root = quor::claimUniqueFolderOrThrow ("quor-docs-bench");

    for (int f = 0; f < 50; ++f)
    {
        const auto folder = root.getChildFile ("folder-" + juce::String (f));
        folder.createDirectory();
        folder.getChildFile ("Readme.md").replaceWithText ("---\nkeywords: Folder " + juce::String (f) + "\nsummary: A folder\n---\n");

        for (int p = 0; p < 100; ++p)
        {
            juce::String text;
            text << "---\nkeywords: Page " << f << "-" << p << "\n- bench\nsummary: Page summary\n---\n"
                 << "# Page " << f << "-" << p << "\nSome text here.\n## Setup\nMore text.\n## Usage\nText.\n### Details\nEnd.\n";
            folder.getChildFile ("page-" + juce::String (p) + ".md").replaceWithText (text);
        }
    }

    return root;
}

int plainWalk (const juce::File& root)
{
    int lines = 0;

    for (const auto& f : root.findChildFiles (juce::File::findFiles, true, "*.md"))
        lines += juce::StringArray::fromLines (f.loadFileAsString()).size();

    return lines;
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto root = makeFolder();
    int sink = 0;
    std::unique_ptr<quor::MarkdownDataBase> db;

    const auto build = quor::bench::medianPairedRatio (3, [&] { sink += plainWalk (root); }, [&]
    {
        db = std::make_unique<quor::MarkdownDataBase>();
        db->setRootDirectory (root);
        db->addItemGenerator (new quor::MarkdownDataBase::DirectoryItemGenerator (root, juce::Colours::grey));
        db->build (false);
    });

    const auto& list = db->getFlatList();
    juce::StringArray titles, keywords;

    for (const auto& i : list)
    {
        titles.add (i.tocString);
        keywords.add (i.keywords.joinIntoString (" "));
    }

    const juce::StringArray keystrokes { "p", "pa", "pag", "page", "page 4", "page 42", "page 42-", "page 42-7" };

    const auto search = quor::bench::medianPairedRatio (5, [&]
    {
        for (const auto& k : keystrokes)
            for (int i = 0; i < titles.size(); ++i)
                sink += (titles[i].containsIgnoreCase (k) || keywords[i].containsIgnoreCase (k)) ? 1 : 0;
    }, [&]
    {
        for (const auto& k : keystrokes)
            for (const auto& item : list)
                sink += item.matches (k) ? 1 : 0;
    });

    std::cout << "documentation database of " << list.size() << " items from 5000 pages: build " << build
              << " x plain walk (target at most 3)\n";
    std::cout << "search per keystroke: " << search << " x plain scan (target at most 2)\n";
    std::cout << (sink != 0 ? "" : " ") << "\n";
    root.deleteRecursively();
    return 0;
}
