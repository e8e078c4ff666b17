// Paint cost of the visible part of a long markdown page: a 10,000-element page and a
// 10-element page, both laid out at 600 pixels, painted into an 800-pixel high view at its
// top and (for the long page) in its middle. The figure to watch is the ratio: painting only
// the elements that meet the clip keeps it near 1; painting the whole page would show as ~1000.

#include "tools/markdown/MarkdownRenderer.h"
#include "bench/MarkdownPages.h"

#include <chrono>
#include <iostream>

namespace
{
using quor::bench::markdownPageOf;

double secondsToPaint (quor::MarkdownRenderer& r, float scrollY, int repeats)
{
    juce::Image image (juce::Image::ARGB, 600, 800, true);
    const auto total = r.getHeightForWidth (600.0f);
    const juce::Rectangle<int> clip (0, (int) scrollY, 600, 800);

    {
        juce::Graphics warm (image);   // the first paint after a layout draws everything
        r.draw (warm, { 0.0f, 0.0f, 600.0f, total }, clip);
    }

    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < repeats; ++i)
    {
        juce::Graphics g (image);
        g.setOrigin (0, -(int) scrollY);
        g.reduceClipRegion (clip);
        r.draw (g, { 0.0f, 0.0f, 600.0f, total }, clip);
    }

    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    constexpr int repeats = 50;

    quor::MarkdownRenderer small (markdownPageOf (10));
    small.parse();
    quor::MarkdownRenderer large (markdownPageOf (10000));
    large.parse();

    const auto baseline = secondsToPaint (small, 0.0f, repeats);
    std::cout << "10-element page, visible part: baseline 1.0\n";

    const auto top = secondsToPaint (large, 0.0f, repeats);
    std::cout << "10,000-element page, top:    " << top / baseline << " x\n";

    const auto middle = secondsToPaint (large, large.cachedHeight * 0.5f, repeats);
    std::cout << "10,000-element page, middle: " << middle / baseline << " x\n";
    return 0;
}
