// The element dump of quor-markdown ("--dump") and the parse + layout of a page, each for a
// 1 MB page against a 64 kB page of the same mix (paragraphs with links and emphasis, bullet
// and numbered lists, headlines, a table), in the same run. A linear path grows by 16 (the
// size ratio); the targets are at most 20 for both.

#include "tools/markdown/MarkdownElementDump.h"
#include "tools/markdown/MarkdownRenderer.h"

#include <chrono>
#include <iostream>

namespace
{
juce::String pageOf (int bytes)
{
    // About 800 bytes for ten blocks and list items: a 1 MB page stays below the parser's
    // bound of blocks per page.
    const juce::String piece = "## A headline\n\nA paragraph with [a link](/page) and **bold** and *italic* words, "
                               "`code` too, and a long run of plain words after them that goes on and on as the "
                               "paragraphs of a manual do, explaining one thing after another in some detail, with "
                               "a second [link to a page](/second) and more words that wrap over several lines at "
                               "the width of the view, until the paragraph finally comes to its end.\n\n"
                               "- an item with a few words in it\n- another item with [its link](/other) and words\n"
                               "- a third item that closes the list\n\n1. one step to take\n2. two steps to take\n\n"
                               "| A | B |\n|---|---|\n| c | d |\n\n";
    juce::MemoryOutputStream out;

    while ((int) out.getDataSize() < bytes)
        out << piece;

    return out.toString();
}

template <typename Work>
double secondsOf (Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

struct Figures
{
    double dump = 0.0, layout = 0.0;
    size_t dumpBytes = 0;
};

Figures measure (const juce::String& page)
{
    Figures f;
    quor::MarkdownParser parser (page);
    parser.parse();
    f.dump = secondsOf ([&] { f.dumpBytes = (size_t) quor::dumpMarkdownElements (parser).getNumBytesAsUTF8(); });
    f.layout = secondsOf ([&] {
        quor::MarkdownRenderer renderer (page);
        renderer.parse();
        renderer.getHeightForWidth (800.0f);
    });
    return f;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto small = measure (pageOf (64 * 1024));
    const auto large = measure (pageOf (1024 * 1024));

    std::cout << "markdown --dump, 1 MB against 64 kB: " << large.dump / small.dump << " x (target <= 20; "
              << small.dumpBytes << " and " << large.dumpBytes << " bytes of dump)\n";
    std::cout << "markdown parse + layout, 1 MB against 64 kB: " << large.layout / small.layout << " x (target <= 20)\n";
    return 0;
}
