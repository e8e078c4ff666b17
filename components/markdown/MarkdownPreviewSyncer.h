#pragma once

#include "components/code_editor/FullEditor.h"
#include "components/markdown/MarkdownPreview.h"

namespace mcl
{

/** Keeps a documentation preview in step with a full editor that edits its markdown: the
    preview shows the editor's whole text half a second after the last change (one render per
    pause in typing), and scrolling either side scrolls the other to the matching source line.
    Both scrollbars tell of a move made from here while `syncing` is set, so it goes nowhere.

    Both sides are held through safe pointers: when either is deleted the syncer does nothing
    any more, and its destructor leaves alone what is gone. The `syncing` flag is a re-entrancy
    guard: moving one side's scrollbar from here must not scroll the first side back.

    The creator registers the syncer with both vertical scrollbars (setScrollSync); the
    constructor adds it to the editor's code document. Message thread only.
*/
class MarkdownPreviewSyncer : public juce::Timer,
                              public juce::CodeDocument::Listener,
                              public juce::ScrollBar::Listener
{
public:
    static constexpr int delayMilliseconds = 500;

    MarkdownPreviewSyncer (FullEditor& editor, quor::MarkdownPreview& preview);
    ~MarkdownPreviewSyncer() override;

    /** Adds (on) or removes (off) the syncer at both vertical scrollbars while both live. */
    void setScrollSync (bool on);

    void codeDocumentTextInserted (const juce::String&, int) override { startTimer (delayMilliseconds); }
    void codeDocumentTextDeleted (int, int) override { startTimer (delayMilliseconds); }

    /** Renders the editor's text in the preview, then scrolls the preview to the editor. */
    void timerCallback() override;

    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    /** Scrolls the other side to the side that moved (nothing while syncing or while either
        side is gone or hidden). */
    void synchronise (bool editorScrolled);

    /** How many times the preview was given the editor's text (tests and diagnostics). */
    int getNumRenders() const noexcept { return numRenders; }

private:
    bool bothAlive() const { return preview != nullptr && editor != nullptr; }
    bool bothVisible() const;
    void scrollPreviewToEditor();
    juce::ScrollBar* previewScrollbar() const;
    juce::ScrollBar* editorScrollbar() const;

    bool syncing = false;
    int numRenders = 0;

    juce::Component::SafePointer<quor::MarkdownPreview> preview;
    juce::Component::SafePointer<FullEditor> editor;
};

} // namespace mcl
