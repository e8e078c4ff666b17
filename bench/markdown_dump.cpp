// The element dump of quor-markdown ("--dump") and the parse + layout of a page, each for a
// 1 MB page against a 64 kB page of the same kind, in the same run: a mix of paragraphs with
// links and emphasis, bullet and numbered lists, headlines and a table; and a page that is one
// long bullet list (a quarter of a million items at 1 MB), whose plain text holds a line feed
// per item. A linear path grows by 16 (the size ratio); the targets are at most 20 for all.
// Each figure is the fastest of a few runs.

#include "tools/markdown/MarkdownElementDump.h"
#include "tools/markdown/MarkdownRenderer.h"
#include "bench/WallClock.h"

#include <algorithm>
#include <chrono>
#include <iostream>

namespace
{
juce::String repeatedUpTo (const juce::String& piece, int bytes)
{
    juce::MemoryOutputStream out;

    while ((int) out.getDataSize() < bytes)
        out << piece;

    return out.toString();
}

juce::String mixedPageOf (int bytes)
{
    const juce::String piece = "## A headline\n\nA paragraph with [a link](/page) and **bold** and *italic* words, "
                               "`code` too, and a long run of plain words after them that goes on and on as the "
                               "paragraphs of a manual do, explaining one thing after another in some detail, with "
                               "a second [link to a page](/second) and more words that wrap over several lines at "
                               "the width of the view, until the paragraph finally comes to its end.\n\n"
                               "- an item with a few words in it\n- another item with [its link](/other) and words\n"
                               "- a third item that closes the list\n\n1. one step to take\n2. two steps to take\n\n"
                               "| A | B |\n|---|---|\n| c | d |\n\n";
    return repeatedUpTo (piece, bytes);
}

juce::String listPageOf (int bytes)
{
    return repeatedUpTo ("- x\n", bytes);
}

struct Figures
{
    double dump = 0.0, layout = 0.0;
    size_t dumpBytes = 0;
};

Figures measureOnce (const juce::String& page)
{
    Figures f;
    quor::MarkdownParser parser (page);
    parser.parse();
    f.dump = quor::bench::wallSecondsFor ([&] { f.dumpBytes = (size_t) quor::dumpMarkdownElements (parser).getNumBytesAsUTF8(); });
    f.layout = quor::bench::wallSecondsFor ([&] {
        quor::MarkdownRenderer renderer (page);
        renderer.parse();
        renderer.getHeightForWidth (800.0f);
    });
    return f;
}

Figures measure (const juce::String& page, int runs)
{
    auto best = measureOnce (page);

    for (int i = 1; i < runs; ++i)
    {
        const auto f = measureOnce (page);
        best.dump = std::min (best.dump, f.dump);
        best.layout = std::min (best.layout, f.layout);
    }

    return best;
}

void report (const char* name, juce::String (*pageOf) (int))
{
    const auto small = measure (pageOf (64 * 1024), 7);
    const auto large = measure (pageOf (1024 * 1024), 3);

    std::cout << "markdown --dump, " << name << ", 1 MB against 64 kB: " << large.dump / small.dump << " x (target <= 20; "
              << small.dumpBytes << " and " << large.dumpBytes << " bytes of dump)\n";
    std::cout << "markdown parse + layout, " << name << ", 1 MB against 64 kB: " << large.layout / small.layout
              << " x (target <= 20)\n";
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    report ("mixed page", mixedPageOf);
    report ("one long list", listPageOf);
    return 0;
}
