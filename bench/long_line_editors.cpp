// The code editors on a minified script, in the same run (median of paired rounds, thread CPU
// time): opening a 1 MB one-line script, painting it, taking the caret to its end (Ctrl+End,
// then End and Home on the line) and painting again, against the same for a 1 MB file of
// 10,000 lines (target: at most 2), in the script editor and in the text document under the
// style-sheet editor.
//
// Usage: bench_long_line_editors [rounds, default 5]

#include "components/script_debug/JavascriptCodeEditor.h"
#include "tools/code_editor/TextDocument.h"

#include "bench/PairedRatio.h"
#include "test_support/quor_test/MinifiedScript.h"

#include <cstdio>

namespace
{
void openScriptEditor (const juce::String& text)
{
    juce::CodeDocument doc;
    doc.replaceAllContent (text);
    quor::JavascriptTokeniser tokeniser;
    quor::JavascriptCodeEditor editor (doc, &tokeniser, nullptr, juce::Identifier ("onInit"));
    editor.setBounds (0, 0, 1000, 700);
    (void) editor.createComponentSnapshot (editor.getLocalBounds());
    editor.moveCaretToEnd (false);
    editor.moveCaretToStartOfLine (false);
    editor.moveCaretToEndOfLine (false);
    (void) editor.createComponentSnapshot (editor.getLocalBounds());
}

void openTextDocument (const juce::String& text)
{
    juce::CodeDocument code;
    code.replaceAllContent (text);
    mcl::TextDocument doc (code);
    auto p = doc.getEnd();
    doc.move (p, mcl::TextDocument::StopAt::document, mcl::TextDocument::Heading::forwards);
    doc.move (p, mcl::TextDocument::StopAt::lineIndent, mcl::TextDocument::Heading::backwards);
    doc.move (p, mcl::TextDocument::StopAt::lineEnd, mcl::TextDocument::Heading::forwards);
    (void) doc.getGlyphsInArea ({ 0.0f, doc.getLineY (p.x, mcl::TextDocument::LinePoint::top), 1000.0f, 700.0f }, -1);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const int rounds = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 5;
    const auto oneLine = quor::test::megabyteScript (true), manyLines = quor::test::megabyteScript (false);

    const auto scriptRatio = quor::bench::medianPairedRatio (rounds, [&] { openScriptEditor (manyLines); },
                                                             [&] { openScriptEditor (oneLine); });
    std::printf ("%-60s %.3f (target <= 2)\n", "script editor: 1 MB line / 10,000 lines, open + caret to end", scriptRatio);

    const auto textRatio = quor::bench::medianPairedRatio (rounds, [&] { openTextDocument (manyLines); },
                                                           [&] { openTextDocument (oneLine); });
    std::printf ("%-60s %.3f (target <= 2)\n", "text document: 1 MB line / 10,000 lines, open + caret to end", textRatio);
    return 0;
}
