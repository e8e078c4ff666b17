// A page of 10,000 links to pages that do not exist, in a documentation folder of 5,000 pages,
// against a page of 10,000 links to pages that do. A missing page makes each link look through
// its folder without regard to case; the parse lists each folder once, so the missing links
// should cost about what the existing ones do (target at most 2x), not a folder walk apiece.

#include "bench/PairedRatio.h"
#include "tools/markdown/MarkdownDatabaseHolder.h"
#include "tools/markdown/MarkdownParser.h"
#include "tools/platform/UniqueFolder.h"

#include <iostream>

namespace
{
juce::File makeFolder()
{
    const auto root = quor::claimUniqueFolderOrThrow ("quor-missing-links-bench");

    for (int p = 0; p < 5000; ++p)
        root.getChildFile ("page-" + juce::String (p) + ".md").replaceWithText ("# Page\n");

    return root;
}

juce::String pageOfLinks (const juce::String& prefix)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < 10000; ++i)
        out << "[link " << i << "](/" << prefix << (i % 5000) << ") ";

    return out.toString();
}

int parse (quor::MarkdownDatabaseHolder& holder, const juce::String& page)
{
    quor::MarkdownParser parser (page);
    parser.setDatabaseHolder (&holder);
    parser.parse();
    return parser.getElements().size();
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto root = makeFolder();
    quor::FolderDatabaseHolder holder (root);
    const auto existing = pageOfLinks ("page-");
    const auto missing = pageOfLinks ("no-such-page-");
    int sink = 0;

    const auto ratio = quor::bench::medianPairedRatio (3, [&] { sink += parse (holder, existing); },
                                                       [&] { sink += parse (holder, missing); });

    std::cout << "10000 links to missing pages in a folder of 5000 pages: " << ratio
              << " x 10000 links to existing pages (target at most 2)\n";
    std::cout << (sink != 0 ? "" : " ") << "\n";
    root.deleteRecursively();
    return 0;
}
