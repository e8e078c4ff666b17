// Markdown parsing of hostile pages: a 1 MB page of open '[', '![', '$[', unclosed fences,
// '|' lines and alternating inline markup, against a 1 MB plain page, parsed and written as
// HTML in the same run. The figure to watch is the ratio: a quadratic path in the parser
// would show as hundreds or thousands, a linear one stays near 1.

#include "tools/markdown/Markdown2HtmlConverter.h"

#include <chrono>
#include <iostream>

namespace
{
juce::String repeatToSize (const juce::String& piece, int bytes)
{
    juce::MemoryOutputStream out;

    while ((int) out.getDataSize() < bytes)
        out << piece;

    return out.toString();
}

double secondsToParse (const juce::String& page, int& elements)
{
    const auto start = std::chrono::steady_clock::now();
    quor::Markdown2HtmlConverter converter (nullptr, page);
    const auto html = converter.generateHtml();
    elements = converter.getElements().size();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main()
{
    constexpr int size = 1 << 20;

    const auto plain = repeatToSize ("A plain paragraph of words that goes on for a while.\n\n", size);

    const std::pair<const char*, juce::String> hostile[] = {
        { "open links '[' ", repeatToSize ("text [open link without end ", size) },
        { "open images '!['", "![" + repeatToSize ("name without end ", size) },
        { "image lines '!['", repeatToSize ("![a](b\n", size) },
        { "buttons '$['   ", repeatToSize ("$[a](b)\n", size) },
        { "open fence     ", "```\n" + repeatToSize ("code line\n", size) },
        { "fence pairs    ", repeatToSize ("```\nx\n```\n", size) },
        { "'|' lines      ", "| a | b |\n|---|---|\n" + repeatToSize ("| 1 | 2 | 3 |\n", size) },
        { "table rows no |", "| a | b |\n|---|---|\n" + repeatToSize ("| 1 ", size) },
        { "inline toggles ", repeatToSize ("`a`*b***c**", size) },
        { "headlines      ", repeatToSize ("#\n", size) },
    };

    int plainElements = 0;
    const auto baseline = secondsToParse (plain, plainElements);
    std::cout << "plain 1 MB page: " << plainElements << " elements (baseline 1.0)\n";

    for (const auto& [name, page] : hostile)
    {
        int elements = 0;
        const auto t = secondsToParse (page, elements);
        std::cout << name << ": " << (t / baseline) << " x plain (" << elements << " elements)\n";
    }

    return 0;
}
