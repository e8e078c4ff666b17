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
    const juce::String piece = "## A headline\n\nA paragraph with [a link](/page) and **bold** and *italic* words, "
                               "`code` too.\n\n- an item\n- another item with [its link](/other)\n- a third item\n\n"
                               "1. one\n2. two\n\n| A | B |\n|---|---|\n| c | d |\n\n";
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
