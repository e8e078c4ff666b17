// The documentation browser's two interactive costs, each as a ratio to a baseline of the
// same run (thread CPU time, median of paired rounds):
//  - search per keystroke: the search drop-down over a 5,000-page database (the page's places,
//    the database results with their rendered descriptions) against a plain case-insensitive
//    scan of the same 5,000 titles; target at most 2.
//  - scrolling: one frame of the browser's page scrolled 60 points through a 10,000-element
//    page against one frame of a 10-element page; target at most 3 per frame.

#include "bench/BenchReport.h"
#include "bench/MarkdownPages.h"
#include "bench/PairedRatio.h"
#include "tools/platform/UniqueFolder.h"
#include "components/markdown/MarkdownPreview.h"

#include <iostream>

namespace
{
using quor::bench::markdownPageOf;

/** A folder of pages "page-N.md" with a title keyword and a description each. */
void writePages (const juce::File& folder, int count)
{
    folder.createDirectory();
    const char* words[] = { "Filter", "Gain", "Envelope", "Clipper", "Stage", "Meter", "Preset", "Routing" };

    for (int i = 0; i < count; ++i)
    {
        const juce::String title = juce::String (words[i % 8]) + " " + juce::String (words[(i / 8) % 8]) + " " + juce::String (i);
        folder.getChildFile ("page-" + juce::String (i) + ".md")
            .replaceWithText ("---\nkeywords: " + title + "\nsummary: About " + title + ".\n---\n# " + title + "\n\nText of page "
                              + juce::String (i) + ".\n");
    }
}

/** One frame of the page viewed through the browser's viewport at y, painted as the screen
    would ask for it: only the visible area of the page component. */
void paintFrame (quor::MarkdownPreview& p, juce::Image& frame, int y)
{
    auto& viewport = p.getViewport();
    viewport.setViewPosition (0, y);
    auto& page = p.getInternalComponent();
    const auto visible = viewport.getViewArea();
    juce::Graphics g (frame);
    g.setOrigin (-visible.getPosition());
    g.reduceClipRegion (visible);
    page.paintEntireComponent (g, false);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    using namespace quor;
    std::cout << std::unitbuf;

    const auto folder = quor::claimUniqueFolderOrThrow ("quor-bench-docs");
    const auto docs = folder.getChildFile ("docs");
    writePages (docs, 5000);

    FolderDatabaseHolder holder (docs, folder.getChildFile ("cache"));
    holder.rebuildDatabase();

    {
        MarkdownPreview preview (holder);
        preview.setBounds (0, 0, 1200, 900);
        auto& bar = preview.getTopbar();
        bar.showSearchResults();
        auto* results = bar.getSearchResults();
        const auto& flat = bar.database->getFlatList();
        std::cout << "database pages: " << flat.size() << "\n";

        juce::StringArray titles;
        for (const auto& item : flat)
            titles.add (item.keywords.isEmpty() ? juce::String() : item.keywords[0]);

        // The typed text grows by one letter, as a keystroke does; "stag" matches an eighth of
        // the pages (the list stops at 50), "gain envelope 4" a few.
        for (const juce::String text : { "stag", "gain envelope 4" })
        {
            int round = 0;
            int found = 0;
            const auto keystroke = [&]
            {
                results->setSearchText (text.substring (0, text.length() - (round++ % 2)));
                results->timerCallback();
            };
            const auto scan = [&]
            {
                const auto t = text.substring (0, text.length() - (round % 2));

                for (const auto& title : titles)
                    found += title.containsIgnoreCase (t) ? 1 : 0;
            };

            const auto ratio = bench::medianPairedRatio (9, scan, keystroke);
            const juce::String what = "search per keystroke \"" + text + "\" (" + juce::String (results->items.size()) + " results) vs title scan";
            bench::reportRatio (what.toRawUTF8(), ratio, 2.0);
        }

        results->setSearchText ({});
    }

    {
        // The pages live below the 5,000-page root: their links name a missing page, looked up
        // without regard to case as the page is parsed (one listing of the root per parse).
        MarkdownPreview small (holder), large (holder);

        for (auto* p : { &small, &large })
            p->setBounds (0, 0, 1200, 900);

        small.setNewText (markdownPageOf (10), true);
        large.setNewText (markdownPageOf (10000), true);

        juce::Image frame (juce::Image::ARGB, 1200, 900, true);
        int y = 0;
        const auto maxY = juce::jmax (1, large.getInternalComponent().getHeight() - 1000);
        const auto scrollFrame = [&] { paintFrame (large, frame, y = (y + 60) % maxY); };
        const auto smallFrame = [&] { paintFrame (small, frame, 0); };

        const auto ratio = bench::medianPairedRatio (9, [&] { for (int i = 0; i < 10; ++i) smallFrame(); },
                                                     [&] { for (int i = 0; i < 10; ++i) scrollFrame(); });
        std::cout << "page heights: " << small.getInternalComponent().getHeight() << " / " << large.getInternalComponent().getHeight() << "\n";
        bench::reportRatio ("scrolled frame of a 10,000-element page vs a frame of a 10-element page", ratio, 3.0);
    }

    folder.deleteRecursively();
    return 0;
}
