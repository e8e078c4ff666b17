// The code editors on a minified script, in the same run (median of paired rounds, thread CPU
// time): opening a 1 MB one-line script, painting it, taking the caret to its end (Ctrl+End,
// then End and Home on the line) and painting again, against the same for a 1 MB file of
// 10,000 lines (target: at most 2), in the script editor and in the text document under the
// style-sheet editor.
//
// Then, in an open script editor whose caret sits at the end of the text, the keys a user
// presses there (twenty caret steps left and right, five letters typed and taken back, each
// key painted) at the end of the 1 MB line against the same at the end of the 10,000-line
// file's last line.
//
// Usage: bench_long_line_editors [rounds, default 5]

#include "bench/BenchArguments.h"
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
/** A script editor open on the text, painted once, its caret at the end of the text. */
struct OpenScriptEditor
{
    explicit OpenScriptEditor (const juce::String& text)
    {
        doc.replaceAllContent (text);
        editor.setBounds (0, 0, 1000, 700);
        editor.moveCaretToEnd (false);
        paint();
    }

    void paint() { (void) editor.createComponentSnapshot (editor.getLocalBounds()); }

    void press (const juce::KeyPress& k)
    {
        editor.keyPressed (k);
        paint();
    }

    /** Twenty steps left and right, each painted; the caret ends where it began. */
    void caretSteps()
    {
        for (auto key : { juce::KeyPress::leftKey, juce::KeyPress::rightKey })
            for (int i = 0; i < 20; ++i)
                press (juce::KeyPress (key));
    }

    /** Five letters typed and five backspaces, each painted; the text ends as it began. */
    void typing()
    {
        for (auto c : juce::String ("hello"))
            press (juce::KeyPress (c, {}, c));

        for (int i = 0; i < 5; ++i)
            press (juce::KeyPress (juce::KeyPress::backspaceKey));
    }

    juce::CodeDocument doc;
    quor::JavascriptTokeniser tokeniser;
    quor::JavascriptCodeEditor editor { doc, &tokeniser, nullptr, juce::Identifier ("onInit") };
};
} // namespace

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;
    const int rounds = arguments.wholeNumber (1, 5, 1);
    const auto oneLine = quor::test::megabyteScript (true), manyLines = quor::test::megabyteScript (false);

    const auto scriptRatio = quor::bench::medianPairedRatio (rounds, [&] { openScriptEditor (manyLines); },
                                                             [&] { openScriptEditor (oneLine); });
    std::printf ("%-60s %.3f (target <= 2)\n", "script editor: 1 MB line / 10,000 lines, open + caret to end", scriptRatio);

    const auto textRatio = quor::bench::medianPairedRatio (rounds, [&] { openTextDocument (manyLines); },
                                                           [&] { openTextDocument (oneLine); });
    std::printf ("%-60s %.3f (target <= 2)\n", "text document: 1 MB line / 10,000 lines, open + caret to end", textRatio);

    OpenScriptEditor shortLine (manyLines), longLine (oneLine);
    const auto stepRatio = quor::bench::medianPairedRatio (rounds, [&] { shortLine.caretSteps(); }, [&] { longLine.caretSteps(); });
    std::printf ("%-60s %.3f\n", "script editor: 40 caret steps at the end, 1 MB line / short line", stepRatio);

    const auto typingRatio = quor::bench::medianPairedRatio (rounds, [&] { shortLine.typing(); }, [&] { longLine.typing(); });
    std::printf ("%-60s %.3f\n", "script editor: 5 letters typed and deleted, 1 MB line / short line", typingRatio);

    const auto seconds = [] (auto&& f) { return quor::test::threadSecondsFor (f); };
    std::printf ("%-60s %.2f ms / %.2f ms\n", "  per caret step (1 MB line / short line)", seconds ([&] { longLine.caretSteps(); }) * 1000.0 / 40.0,
                 seconds ([&] { shortLine.caretSteps(); }) * 1000.0 / 40.0);
    std::printf ("%-60s %.2f ms / %.2f ms\n", "  per typed or deleted letter (1 MB line / short line)", seconds ([&] { longLine.typing(); }) * 1000.0 / 10.0,
                 seconds ([&] { shortLine.typing(); }) * 1000.0 / 10.0);
    return 0;
}
