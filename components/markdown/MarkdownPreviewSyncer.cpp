/*
 * Couples an editor and a page preview in both directions. A text change ends in a timer callback
 * that renders the whole document, while a scrollbar move goes through the renderer's lookups
 * between source line and y position. Both paths set the same flag while they work and give up
 * when one side has been deleted.
 */
#include "components/markdown/MarkdownPreviewSyncer.h"

#include "components/code_editor/FullEditor.h"
#include "components/markdown/MarkdownPreview.h"

namespace mcl
{

namespace
{
/** Sets a flag for the lifetime of the object and restores its value afterwards. */
struct ScopedFlag
{
    explicit ScopedFlag (bool& f) : flag (f), before (f) { flag = true; }
    // Puts back the earlier value instead of false, so a flag that was already set by an outer
    // scope stays set when an inner one ends.
    ~ScopedFlag() { flag = before; }
    bool& flag;
    const bool before;
};
} // namespace

MarkdownPreviewSyncer::MarkdownPreviewSyncer (FullEditor& e, quor::MarkdownPreview& p)
    : preview (&p), editor (&e)
{
    CodeDocumentListeners::add (e.editor.getDocument().getCodeDocument(), this);
}

MarkdownPreviewSyncer::~MarkdownPreviewSyncer()
{
    stopTimer();

    if (bothAlive())
        setScrollSync (false);

    if (editor != nullptr)
        CodeDocumentListeners::remove (editor->editor.getDocument().getCodeDocument(), this);
}

juce::ScrollBar* MarkdownPreviewSyncer::previewScrollbar() const
{
    return preview != nullptr ? &preview->getViewport().getVerticalScrollBar() : nullptr;
}

juce::ScrollBar* MarkdownPreviewSyncer::editorScrollbar() const
{
    return editor != nullptr ? &editor->editor.getVerticalScrollbar() : nullptr;
}

bool MarkdownPreviewSyncer::bothVisible() const
{
    // Unlike isShowing, isVisible looks at the component's own flag and ignores hidden parents.
    return bothAlive() && preview->isVisible() && editor->isVisible();
}

void MarkdownPreviewSyncer::setScrollSync (bool on)
{
    if (! bothAlive())
        return;

    for (auto* bar : { previewScrollbar(), editorScrollbar() })
    {
        if (on)
            bar->addListener (this);
        else
            bar->removeListener (this);
    }
}

void MarkdownPreviewSyncer::timerCallback()
{
    if (! bothAlive())
    {
        stopTimer();
        return;
    }

    const bool wasSyncing = syncing;

    {
        ScopedFlag suppress (preview->getRenderer().suppressScrolling);
        ScopedFlag guard (syncing);

        if (preview->isShowing())
        {
            preview->setNewText (editor->editor.getDocument().getCodeDocument().getAllContent(), false);
            ++numRenders;
        }

        // A JUCE timer repeats until stopped, so this makes it fire once per pause. Each edit
        // restarts the countdown: changes at 0 and 300 ms give one render at about 800 ms.
        stopTimer();
    }

    if (! wasSyncing && bothVisible())
    {
        ScopedFlag guard (syncing);
        scrollPreviewToEditor();
    }
}

// Dereferences both sides unchecked, so callers must test bothVisible first.
void MarkdownPreviewSyncer::scrollPreviewToEditor()
{
    const auto line = editor->editor.firstVisibleLine();
    const auto y = (int) preview->getRenderer().getYForLineNumber (line);
    preview->getViewport().setViewPosition (0, y);
}

void MarkdownPreviewSyncer::scrollBarMoved (juce::ScrollBar* bar, double)
{
    if (bothAlive())
        synchronise (bar == editorScrollbar());
}

void MarkdownPreviewSyncer::synchronise (bool editorScrolled)
{
    if (syncing || ! bothVisible())
        return;

    ScopedFlag guard (syncing);

    if (editorScrolled)
    {
        scrollPreviewToEditor();
        return;
    }

    const auto y = preview->getViewport().getViewPositionY();
    editor->editor.showLineAtTop (preview->getRenderer().getLineNumberForY ((float) y));
}

} // namespace mcl
