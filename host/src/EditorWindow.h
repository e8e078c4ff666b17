#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

struct _XDisplay;

namespace quor::host
{

/** The window the host shows a plug-in's editor in, at the screen's top left without a title
    bar, and pictures of what it shows of the editor.

    Where the X server has the Composite extension, the window is redirected to a picture of
    its own before it is first shown, and pictures are read from that: they hold the window's
    own pixels only. Another program's window over the editor is not in them, nor one that has
    just gone from over it, whose pixels the display goes on showing until the editor has
    repainted (late, on a loaded machine). Without the extension, what the display shows is
    read, with the other windows over it raised past (grabUncoveredArea). Message thread. */
class EditorWindow
{
public:
    EditorWindow (const juce::String& name, juce::Component& content);
    ~EditorWindow();

    juce::DocumentWindow& getWindow() noexcept { return window; }

    /** What the window shows of its content, the size of the content, once it is painted:
        while the picture is one flat colour (not painted yet) it is taken again, for at most
        half a minute, and then until two in a row agree, for at most two seconds. Runs the
        message loop meanwhile. */
    juce::Image grabContent();

    /** Has the window and every window inside it (the plug-in's own) exposed whole, as when it
        is first shown, and then grabs as grabContent() does: the picture of a paint of the
        whole content in one piece from its top left. JUCE flattens curves in the pixels of the
        part it repaints, from that part's corner, so a window painted in pieces (a resize whose
        new strip is exposed apart from the rest, on a loaded machine) shows a few edge pixels a
        few of 255 away from one painted whole; this picture is the same whatever pieces the
        window was painted in before: it is exposed again until two of its whole paints in a row
        agree (a part the content repaints on its own after an exposure is painted in a piece
        again). `area`, in the content's pixels, exposes only that part, once (the pieces of a
        paint, to show the difference). */
    juce::Image grabWholePaint (std::optional<juce::Rectangle<int>> area = std::nullopt);

    /** Whether pictures come from the window's own picture (the display redirects it). */
    bool isRedirected() const noexcept { return redirection != nullptr; }

private:
    void redirect();
    juce::Image grabRedirected (juce::Rectangle<int> area);

    /** Exposes the part given of the window and the windows inside (all of them where empty),
        and grabs once none of it shows the colour it was cleared to. */
    juce::Image exposeAndGrab (juce::Rectangle<int> area);

    juce::DocumentWindow window;
    juce::Component& content;

    // The connection that asked for the redirection: the server keeps it while it is open.
    _XDisplay* redirection = nullptr;

    JUCE_DECLARE_NON_COPYABLE (EditorWindow)
};

} // namespace quor::host
