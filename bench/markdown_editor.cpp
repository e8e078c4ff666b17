// The "Markdown Editor" panel coupled to a documentation preview, each figure a ratio to a
// baseline measured in the same run (median of paired rounds, thread CPU time):
//   typing one character (with a paint of the panel) into a 1 MB page, against the same on a
//   1 KB page (target at most 3 per keystroke). The preview renders half a second after the
//   typing pauses, so a keystroke costs the editor's edit and the syncer's timer restart.
//   scrolling the editor three lines per frame with the coupled preview following (the
//   syncer's step) and both painted, on a 10,000-element page against a 10-element page
//   (target at most 3 per frame).

#include "bench/BenchReport.h"
#include "bench/MarkdownPages.h"
#include "bench/PairedRatio.h"
#include "components/markdown/MarkdownEditorPanel.h"
#include "tools/markdown/MarkdownDatabaseHolder.h"

#include <iostream>

namespace
{

struct EmptyHolder : public quor::FolderDatabaseHolder
{
    EmptyHolder() : FolderDatabaseHolder (juce::File(), juce::File()) {}
    void setupContentProcessor (quor::MarkdownContentProcessor*) override {}
};

juce::String pageOfSize (int bytes)
{
    juce::MemoryOutputStream out;

    for (int i = 0; out.getDataSize() < (size_t) bytes; ++i)
        out << "## Section " << i << "\n\nSome text of section " << i << " with a [link](/page" << i << ") and `code`.\n\n";

    return out.toString();
}

struct Panel
{
    explicit Panel (int bytes)
    {
        panel.setBounds (0, 0, 900, 700);
        panel.setPreview (&preview);
        panel.loadText (pageOfSize (bytes));
        auto& doc = panel.getEditor().editor.getDocument();
        doc.setSelections ({ mcl::Selection ({ doc.getNumLines() / 2, 3 }) }, false);
        panel.getEditor().editor.scrollToCaret();
    }

    void typeOne()
    {
        panel.getEditor().editor.insert ("x");
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
    }

    EmptyHolder holder;
    quor::MarkdownPreview preview { holder };
    quor::MarkdownEditorPanel panel { nullptr };
    juce::Image image { juce::Image::ARGB, 900, 700, true };
};

/** The panel beside its preview, both showing a page of paragraphs. */
struct ScrolledPanel
{
    explicit ScrolledPanel (int paragraphs)
    {
        const auto text = quor::bench::markdownPageOf (paragraphs);
        panel.setBounds (0, 0, 900, 700);
        preview.setBounds (0, 0, 900, 700);
        panel.setVisible (true);
        preview.setVisible (true); // the syncer follows only visible sides
        panel.setPreview (&preview);
        panel.loadText (text);
        preview.setNewText (text, true);
        panel.getSyncer()->setScrollSync (true);
        numLines = panel.getEditor().editor.getDocument().getNumLines();
    }

    /** One frame: the editor three lines further (from the top again at the end), the
        preview scrolled to it as the syncer does when the editor's scrollbar moves, then the
        editor panel and the preview's visible area painted. */
    void frame()
    {
        auto& editor = panel.getEditor().editor;
        line = (line + 3) % juce::jmax (1, numLines - 40);
        editor.showLineAtTop (line);
        panel.getSyncer()->synchronise (true);

        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);

        auto& viewport = preview.getViewport();
        const auto visible = viewport.getViewArea();
        juce::Graphics pg (image);
        pg.setOrigin (-visible.getPosition());
        pg.reduceClipRegion (visible);
        preview.getInternalComponent().paintEntireComponent (pg, false);
    }

    EmptyHolder holder;
    quor::MarkdownPreview preview { holder };
    quor::MarkdownEditorPanel panel { nullptr };
    juce::Image image { juce::Image::ARGB, 900, 700, true };
    int numLines = 0, line = 0;
};

} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    constexpr int rounds = 7, keystrokes = 200;
    Panel small (1024), large (1024 * 1024);

    const auto typeInto = [] (Panel& p)
    {
        return [&p]
        {
            for (int i = 0; i < keystrokes; ++i)
                p.typeOne();
        };
    };

    quor::bench::reportRatio ("typing a character into the editor panel on a 1 MB page, against a 1 KB page",
                              quor::bench::medianPairedRatio (rounds, typeInto (small), typeInto (large)), 3.0);

    {
        constexpr int frames = 30;
        ScrolledPanel few (10), many (10000);

        const auto scroll = [] (ScrolledPanel& p)
        {
            return [&p]
            {
                for (int i = 0; i < frames; ++i)
                    p.frame();
            };
        };

        scroll (many)();
        std::cout << "preview followed the editor to y " << many.preview.getViewport().getViewPositionY() << " at line " << many.line << "\n";
        quor::bench::reportRatio ("scrolling the editor panel and its preview on a 10,000-element page, against a 10-element page (per frame)",
                                  quor::bench::medianPairedRatio (rounds, scroll (few), scroll (many)), 3.0);
    }

    return 0;
}
