// The "Markdown Editor" panel coupled to a documentation preview, each figure a ratio to a
// baseline measured in the same run (median of paired rounds, thread CPU time):
//   typing one character (with a paint of the panel) into a 1 MB page, against the same on a
//   1 KB page (target at most 3 per keystroke). The preview renders half a second after the
//   typing pauses, so a keystroke costs the editor's edit and the syncer's timer restart.

#include "bench/BenchReport.h"
#include "bench/PairedRatio.h"
#include "components/markdown/MarkdownEditorPanel.h"
#include "tools/markdown/MarkdownDatabaseHolder.h"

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
    return 0;
}
