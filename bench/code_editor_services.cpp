// The code editor's vocabulary and fold services against plain baselines in the same run
// (median of paired rounds, thread CPU time):
// - refiltering 10,000 tokens for one keystroke with the tokens' own matching rule, against a
//   plain case-insensitive contains loop over the same texts (target: at most 2);
// - building the brace fold ranges of a 100,000-line document, against a loop over the same
//   document that only counts its braces (target: at most 4);
// - rebuilding the code map of a 9,999-line document, as a ratio to one repaint of the editor
//   (no target: the figure shows what a burst of edits costs the map).

#include "bench/BenchReport.h"
#include "bench/PairedRatio.h"
#include "components/code_editor/CodeMap.h"
#include "components/code_editor/TextEditor.h"
#include "components/look_and_feel/FrameworkFonts.h"
#include "tools/code_editor/FoldRangeBuilders.h"
#include "tools/code_editor/TokenCollection.h"

#include <iostream>

namespace
{
using quor::bench::reportRatio;
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int rounds = 7;

    {
        mcl::TokenCollection::List tokens;
        juce::StringArray texts;
        juce::Random r (7);

        for (int i = 0; i < 10000; ++i)
        {
            juce::String t;

            for (int c = 0, n = 6 + r.nextInt (14); c < n; ++c)
                t << (juce::juce_wchar) ((r.nextBool() ? 'a' : 'A') + r.nextInt (26));

            tokens.add (new mcl::TokenCollection::Token (t));
            texts.add (t);
        }

        int matched = 0, counted = 0;
        const juce::StringArray inputs { "g", "ge", "get", "getv", "getva" };

        auto ours = [&]
        {
            for (const auto& in : inputs)
                for (auto* t : tokens)
                    matched += t->matchesInput (in, {}, 0);
        };

        auto baseline = [&]
        {
            for (const auto& in : inputs)
                for (const auto& t : texts)
                    counted += t.containsIgnoreCase (in);
        };

        reportRatio ("refiltering 10,000 tokens per keystroke, against a case-insensitive contains loop",
                     quor::bench::medianPairedRatio (rounds, baseline, ours), 2.0);
    }

    {
        juce::CodeDocument doc;
        juce::MemoryOutputStream out;

        for (int i = 0; i < 10000; ++i)
            out << "function f" << i << "(a, b)\n{\n    var s = \"text\"; // note {\n    if (a) {\n        b();\n    }\n"
                << "    /* a\n       b */\n    return a.x;\n}\n";

        doc.replaceAllContent (out.toString());
        int braces = 0, ranges = 0;

        auto countBraces = [&]
        {
            juce::CodeDocument::Iterator it (doc);

            while (! it.isEOF())
            {
                const auto c = it.nextChar();
                braces += (c == '{' || c == '}');
            }
        };

        auto build = [&]
        {
            ranges += mcl::FoldRangeBuilders::createDefaultFoldRanges (doc, false).size();
        };

        reportRatio ("building the fold ranges of a 100,000-line document, against a loop counting its braces",
                     quor::bench::medianPairedRatio (rounds, countBraces, build), 4.0);
        std::cout << "  (" << doc.getNumLines() << " lines)\n";
    }

    {
        juce::CodeDocument code;
        juce::MemoryOutputStream out;

        for (int i = 0; i < 9999; ++i)
            out << "    var value" << i << " = Math.max(a, " << i << ");" << (i + 1 < 9999 ? "\n" : "");

        code.replaceAllContent (out.toString());
        juce::UndoManager selectionUndo;
        mcl::TextDocument doc (code, &selectionUndo);
        doc.setFont (quor::FrameworkFonts::getSourceCodeProRegular (15.0f));
        mcl::ManualClock clock;
        mcl::TextEditor editor (doc);
        editor.setClock (&clock);
        editor.setBounds (0, 0, 800, 600);
        juce::Image image (juce::Image::ARGB, 800, 600, true);

        juce::CPlusPlusCodeTokeniser tokeniser;
        mcl::CodeMap map (doc, &tokeniser);
        map.rebuildWhenHidden = true;
        map.setBounds (0, 0, 150, 600);

        auto repaint = [&]
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        };

        auto rebuild = [&] { map.rebuild(); };

        reportRatio ("a code-map rebuild of 9,999 lines, against one editor repaint", quor::bench::medianPairedRatio (rounds, repaint, rebuild), 0.0);
        std::cout << "  (" << map.getCells().size() << " cells)\n";
    }

    return 0;
}
