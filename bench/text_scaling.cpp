// How the text tools scale: each series doubles the size of one hostile dimension (a
// paragraph's length, its styled runs, its links; a style sheet's shadow and transform lists,
// its distinct rules, one long token for the highlighter; a selection over a long wrapped line
// of the code editor) and prints the ratio of the time at 2n to the time at n, measured in the
// same run. Linear work doubles (ratio near 2), quadratic work quadruples (ratio near 4); the
// selection repaint of a fixed view should stay flat (ratio near 1). Times are the calling
// thread's processor time, the best of five, so other work on the machine counts less.
//
//   build/bench/bench_text_scaling [quick]      (quick: two doublings per series)

#include "bench/BenchArguments.h"
#include "tools/code_editor/TextDocument.h"
#include "tools/markdown/Markdown2HtmlConverter.h"
#include "tools/markdown/MarkdownRenderer.h"
#include "tools/simple_css/LanguageManager.h"
#include "tools/simple_css/Parser.h"
#include "tools/simple_css/ShadowData.h"
#include "tools/simple_css/TransformParser.h"

#include <ctime>
#include <functional>
#include <iostream>

namespace
{
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** Best of five: prepare (untimed) gives the job its input, run is timed. */
double bestOf (const std::function<std::function<void()> (int)>& prepare, int size)
{
    double best = 1.0e30;

    for (int i = 0; i < 5; ++i)
    {
        auto job = prepare (size);
        const auto start = threadSeconds();
        job();
        best = std::min (best, threadSeconds() - start);
    }

    return best;
}

juce::String fill (const std::function<void (juce::MemoryOutputStream&, int)>& piece, int bytes)
{
    juce::MemoryOutputStream out;

    for (int i = 0; (int) out.getDataSize() < bytes; ++i)
        piece (out, i);

    return out.toString();
}

struct Series
{
    const char* name;
    int firstSize;
    const char* unit;
    std::function<std::function<void()> (int)> prepare;
};

double runSeries (const Series& s, int doublings)
{
    auto previous = bestOf (s.prepare, s.firstSize);
    std::cout << s.name << " (" << s.firstSize << " " << s.unit << ": " << juce::String (previous * 1000.0, 1) << " ms)\n";
    double worst = 0.0;

    for (int d = 1; d <= doublings; ++d)
    {
        const auto size = s.firstSize << d;
        const auto t = bestOf (s.prepare, size);
        const auto ratio = t / juce::jmax (previous, 1.0e-6);
        worst = juce::jmax (worst, ratio);
        std::cout << "  " << (size >> 1) << " -> " << size << " " << s.unit << ": x" << juce::String (ratio, 2)
                  << "  (" << juce::String (t * 1000.0, 1) << " ms)\n";
        previous = t;
    }

    std::cout << "  largest doubling ratio: " << juce::String (worst, 2) << "\n";
    return worst;
}

// ---- markdown: one paragraph, laid out at 600 pixels (and exported)

std::function<void()> layoutOf (const juce::String& page)
{
    auto renderer = std::make_shared<quor::MarkdownRenderer> (page);
    renderer->parse();
    return [renderer] { renderer->getHeightForWidth (600.0f); };
}

std::function<void()> exportOf (const juce::String& page)
{
    return [page] { quor::Markdown2HtmlConverter (nullptr, page).generateHtml(); };
}

juce::String words (int bytes)
{
    return fill ([] (juce::MemoryOutputStream& o, int i) { o << "word" << (i % 10) << " "; }, bytes);
}

juce::String styledRuns (int bytes)
{
    return fill ([] (juce::MemoryOutputStream& o, int i) { o << (i % 2 == 0 ? "*a* " : "**b**`c` "); }, bytes);
}

juce::String links (int bytes)
{
    return fill ([] (juce::MemoryOutputStream& o, int i) { o << "[link](https://example.com/" << i << ") "; }, bytes);
}

// ---- style sheets

quor::simple_css::StyleSheet::Collection parseSheet (const juce::String& code)
{
    quor::simple_css::Parser parser (code);
    parser.parse();
    return parser.createCollection();
}

std::function<void()> shadowList (int count)
{
    juce::MemoryOutputStream code;
    code << "p { box-shadow: ";

    for (int i = 0; i < count; ++i)
        code << (i > 0 ? ", " : "") << "1px 2px 3px red";

    code << "; }";
    const auto text = code.toString();

    return [text]
    {
        auto c = parseSheet (text);
        quor::simple_css::ShadowData::parseText (c.list[0]->getPropertyValueString ({ "box-shadow", 0 }), { 0, 0, 100, 100 });
    };
}

std::function<void()> transformList (int count)
{
    juce::MemoryOutputStream code;
    code << "p { transform: ";

    for (int i = 0; i < count; ++i)
        code << "rotate(1deg) ";

    code << "; }";
    const auto text = code.toString();

    return [text]
    {
        using quor::simple_css::TransformParser;
        auto c = parseSheet (text);
        const auto list = TransformParser (c.list[0]->getPropertyValueString ({ "transform", 0 })).parse ({ 0, 0, 100, 100 }, 16.0f);
        TransformParser::toString (TransformParser::interpolate (list, list, 0.5f));
    };
}

std::function<void()> distinctRules (int count)
{
    juce::MemoryOutputStream code;

    for (int i = 0; i < count; ++i)
        code << ".c" << i << " { width: " << i << "px; }\n";

    const auto text = code.toString();
    return [text] { parseSheet (text); };
}

std::function<void()> longToken (int length)
{
    auto doc = std::make_shared<juce::CodeDocument>();
    doc->replaceAllContent ("." + juce::String::repeatedString ("a", length) + " { width: 1px; }");

    return [doc]
    {
        juce::CodeDocument::Iterator it (*doc);
        quor::simple_css::LanguageManager::Tokeniser tokeniser;

        while (! it.isEOF())
            tokeniser.readNextToken (it);
    };
}

// ---- code editor: a repaint of a 900 pixel high view inside a selection of a wrapped line

struct SelectionFixture
{
    explicit SelectionFixture (int length)
    {
        code.replaceAllContent (words (length) + "\nend\n");
        doc = std::make_unique<mcl::TextDocument> (code, &undo);
        doc->setMaxLineWidth (800);
        doc->getCellRectangles (0, { 0, 1 }, 2);   // lays the line out before the timing
    }

    juce::UndoManager undo;
    juce::CodeDocument code;
    std::unique_ptr<mcl::TextDocument> doc;
};

std::function<void()> selectionRepaint (int length)
{
    auto f = std::make_shared<SelectionFixture> (length);

    return [f]
    {
        const auto middle = f->doc->getLineY (1, mcl::TextDocument::LinePoint::top) * 0.5f;
        f->doc->getSelectionArea (mcl::Selection ({ 0, 0 }, f->doc->getEnd()), { 0.0f, middle, 1000.0f, 900.0f });
    };
}
} // namespace

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;
    const bool quick = arguments.is (1, "quick");
    const int doublings = quick ? 2 : 4;

    const Series series[] = {
        { "markdown layout, paragraph length", 64 << 10, "bytes", [] (int n) { return layoutOf (words (n)); } },
        { "markdown layout, styled runs", 64 << 10, "bytes", [] (int n) { return layoutOf (styledRuns (n)); } },
        { "markdown layout, links", 64 << 10, "bytes", [] (int n) { return layoutOf (links (n)); } },
        { "markdown HTML export, links", 64 << 10, "bytes", [] (int n) { return exportOf (links (n)); } },
        { "markdown HTML export, styled runs", 64 << 10, "bytes", [] (int n) { return exportOf (styledRuns (n)); } },
        { "style sheet, shadow list", 2500, "shadows", shadowList },
        { "style sheet, transform list", 6250, "functions", transformList },
        { "style sheet, distinct rules", 3125, "rules", distinctRules },
        { "highlighter, one long token", 64 << 10, "characters", longToken },
        { "code editor, selection repaint in a wrapped line", 64 << 10, "characters", selectionRepaint },
    };

    for (const auto& s : series)
        runSeries (s, doublings);

    return 0;
}
