// The code editor over one 100,000-line document, each figure a ratio to a baseline measured
// in the same run (median of paired rounds, thread CPU time):
//   typing 1,000 characters at line 50,000 with a repaint each, against juce::CodeEditorComponent
//   doing the same (target at most 2);
//   painting the view at line 99,000 against line 0 (at most 1.5);
//   select-all and a paint, against the JUCE editor (at most 2);
//   finding a word with 10,000 hits, against a std::string::find loop over the text (at most 3);
//   replacing the hits (select all, type) and undoing, against CodeDocument::replaceAllContent
//   (at most 3);
//   folding and unfolding every range, as a ratio to one repaint;
//   a click far into a 1 MB unwrapped line, against a click on a short line (figure only).

#include "bench/BenchReport.h"
#include "bench/PairedRatio.h"
#include "components/code_editor/TextEditor.h"
#include "components/look_and_feel/FrameworkFonts.h"

#include <iostream>

namespace
{
constexpr int numLines = 100000;

juce::String documentText()
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < numLines; ++i)
    {
        if (i % 10 == 0)
            out << "void block" << i << "() {\n";
        else if (i % 10 == 9)
            out << "}\n";
        else
            out << "    int value" << i << " = " << i << "; // " << (i % 10 == 5 ? "needle" : "plain") << "\n";
    }

    return out.toString().trimEnd();
}

/** Ten-line brace blocks, as a language would report them. */
struct BlockLanguage : public mcl::LanguageManager
{
    mcl::FoldableLineRange::List createFoldRanges (juce::CodeDocument& doc) override
    {
        mcl::FoldableLineRange::List list;

        for (int i = 0; i + 9 < doc.getNumLines(); i += 10)
            list.add (new mcl::FoldableLineRange (doc, { i, i + 9 }));

        return list;
    }
};

struct Ours
{
    Ours()
    {
        code.replaceAllContent (documentText());
        // The load is no step to undo: the replace row's undo takes back its own insert only.
        code.clearUndoHistory();
        doc = std::make_unique<mcl::TextDocument> (code, &selectionUndo);
        doc->setFont (quor::FrameworkFonts::getSourceCodeProRegular (15.0f));
        editor = std::make_unique<mcl::TextEditor> (*doc);
        editor->setClock (&clock);
        editor->setBounds (0, 0, 800, 600);
    }

    void paint()
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }

    juce::CodeDocument code;
    juce::UndoManager selectionUndo;
    std::unique_ptr<mcl::TextDocument> doc;
    mcl::ManualClock clock;
    std::unique_ptr<mcl::TextEditor> editor;
    juce::Image image { juce::Image::ARGB, 800, 600, true };
};

struct Juce
{
    Juce()
    {
        code.replaceAllContent (documentText());
        editor.setFont (quor::FrameworkFonts::getSourceCodeProRegular (15.0f));
        editor.setBounds (0, 0, 800, 600);
    }

    void paint()
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }

    juce::CodeDocument code;
    juce::CPlusPlusCodeTokeniser tokeniser;
    juce::CodeEditorComponent editor { code, &tokeniser };
    juce::Image image { juce::Image::ARGB, 800, 600, true };
};

using quor::bench::reportRatio;
constexpr int rounds = 5;
void typingRow (Ours& ours, Juce& theirs)
{
    ours.doc->setSelections ({ mcl::Selection ({ 50000, 4 }) }, false);
    ours.editor->scrollToCaret();
    theirs.editor.moveCaretTo (juce::CodeDocument::Position (theirs.code, 50000, 4), false);

    const auto typeOurs = [&]
    {
        for (int i = 0; i < 1000; ++i)
        {
            ours.editor->insert ("x");
            ours.paint();
        }
    };

    const auto typeTheirs = [&]
    {
        for (int i = 0; i < 1000; ++i)
        {
            theirs.editor.insertTextAtCaret ("x");
            theirs.paint();
        }
    };

    reportRatio ("typing 1,000 characters at line 50,000 with a repaint each, against the JUCE editor",
                 quor::bench::medianPairedRatio (rounds, typeTheirs, typeOurs), 2.0);
}

void paintDepthRow (Ours& ours)
{
    const auto paintAt = [&] (int line)
    {
        return [&, line]
        {
            ours.editor->showLineAtTop (line);

            for (int i = 0; i < 20; ++i)
                ours.paint();
        };
    };

    reportRatio ("painting at line 99,000 against line 0", quor::bench::medianPairedRatio (rounds, paintAt (0), paintAt (99000)), 1.5);
}

void selectAllRow (Ours& ours, Juce& theirs)
{
    const auto selectAllOurs = [&]
    {
        ours.editor->selectEnclosing (mcl::TextDocument::StopAt::document);
        ours.paint();
        ours.doc->setSelections ({ mcl::Selection() }, false);
    };

    const auto selectAllTheirs = [&]
    {
        theirs.editor.selectAll();
        theirs.paint();
        theirs.editor.deselectAll();
    };

    reportRatio ("select-all and a paint, against the JUCE editor", quor::bench::medianPairedRatio (rounds, selectAllTheirs, selectAllOurs), 2.0);
}

bool searchAndReplaceRows (Ours& ours)
{
    mcl::SearchBoxComponent box (*ours.doc, 1.0f);
    const auto text = ours.code.getAllContent();
    const std::string plain (text.toRawUTF8());
    size_t hits = 0;

    const auto findLoop = [&]
    {
        hits = 0;

        for (auto p = plain.find ("needle"); p != std::string::npos; p = plain.find ("needle", p + 1))
            ++hits;
    };

    const auto findOurs = [&] { box.search ("needle"); };
    reportRatio ("finding a word with 10,000 hits, against a std::string::find loop", quor::bench::medianPairedRatio (rounds, findLoop, findOurs), 3.0);
    std::cout << "  (" << hits << " hits, " << ours.doc->getSearchResults().size() << " results)\n";

    juce::CodeDocument scratch;
    const auto replaced = text.replace ("needle", "pin");

    const auto replaceAllContent = [&]
    {
        scratch.replaceAllContent (replaced);
        scratch.replaceAllContent (text);
    };

    const auto replaceOurs = [&]
    {
        box.search ("needle");
        box.selectAllResults();
        // The insert is a step of its own (the editor starts one from its timer, which no
        // message loop runs here), so the undo takes back the insert and not the load too.
        ours.code.newTransaction();
        ours.editor->insert ("pin");
        ours.code.undo();
        ours.doc->setSelections ({ mcl::Selection() }, false);
    };

    reportRatio ("replacing the hits (select all, type) and undoing, against CodeDocument::replaceAllContent",
                 quor::bench::medianPairedRatio (rounds, replaceAllContent, replaceOurs), 3.0);
    // The rows measure a document of the loaded text's lines: an undo that took the load
    // back too would leave them measuring an empty one.
    const bool kept = ours.code.getNumLines() == scratch.getNumLines();
    std::cout << "  (" << ours.code.getNumLines() << " lines after the last undo, " << scratch.getNumLines() << " in the text loaded"
              << (kept ? ")\n" : "): LINES LOST, the rows after it measure another document\n");
    return kept;
}

void foldingRow (Ours& ours)
{
    ours.editor->setLanguageManager (std::make_unique<BlockLanguage>());
    auto& folds = ours.doc->getFoldableLineRangeTree();

    const auto onePaint = [&] { ours.paint(); };
    const auto foldAll = [&]
    {
        for (auto* r : folds.getAllRanges())
            r->setFolded (true);

        folds.refreshFoldedLines (nullptr);
        folds.notifyFoldingChanged (nullptr);

        for (auto* r : folds.getAllRanges())
            r->setFolded (false);

        folds.refreshFoldedLines (nullptr);
        folds.notifyFoldingChanged (nullptr);
    };

    reportRatio ("folding and unfolding all 10,000 ranges, against one repaint", quor::bench::medianPairedRatio (rounds, onePaint, foldAll), 0.0);
}

void longLineClickRow()
{
    juce::CodeDocument longCode;
    longCode.replaceAllContent ("short line of text\n" + juce::String::repeatedString ("abcd efgh ", 100000));
    mcl::TextDocument longDoc (longCode);
    longDoc.setFont (quor::FrameworkFonts::getSourceCodeProRegular (15.0f));

    const auto clickAt = [&] (int line, int column)
    {
        const auto cell = longDoc.getCellPosition ({ line, column });

        return [&longDoc, cell]
        {
            for (int i = 0; i < 20; ++i)
                (void) longDoc.getPositionAt (cell);
        };
    };

    reportRatio ("a click at column 900,000 of a 1 MB line, against a click on a short line",
                 quor::bench::medianPairedRatio (rounds, clickAt (0, 10), clickAt (1, 900000)), 0.0);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    Ours ours;
    Juce theirs;

    typingRow (ours, theirs);
    paintDepthRow (ours);
    selectAllRow (ours, theirs);
    const bool documentKept = searchAndReplaceRows (ours);
    foldingRow (ours);
    longLineClickRow();
    return documentKept ? 0 : 1;
}
