#pragma once

#include "tools/code_editor/GutterBreakpoint.h"
#include "tools/code_editor/TextDocument.h"

namespace mcl
{

/** The strip at the left edge of the code editor: the line numbers of the shown rows, the
    current and selected rows, the fold column with the fold boxes of the document's
    foldable ranges (a click in the column folds or unfolds the range starting on that row),
    the breakpoints of the document (a click left of the fold column adds or removes one, the
    right button opens their menu), the halted line and fading blink marks on lines.

    The editor owns one (TextEditor::setGutter replaces it, e.g. by a gutter that also holds
    breakpoints: its width, painting and clicks are virtual) and hands it the view transform;
    it covers the editor but answers the mouse only within getGutterWidth.

    Message thread only.
*/
class GutterComponent : public juce::Component,
                        public FoldableLineRange::Listener,
                        public juce::Value::Listener
{
public:
    using Breakpoint = GutterBreakpoint;

    /** Told when the breakpoints changed, while "Recompile when breakpoints change" is ticked.
        Held weakly. */
    struct BreakpointListener
    {
        virtual ~BreakpointListener() = default;
        virtual void breakpointsChanged (GutterComponent& g) { juce::ignoreUnused (g); }

        JUCE_DECLARE_WEAK_REFERENCEABLE (BreakpointListener)
    };

    /** Fading marks on lines: every tick multiplies each mark's alpha by 0.8 and drops marks
        below 0.001 (a mark of alpha 1 lasts 30 ticks). */
    struct BlinkHandler : public juce::Timer
    {
        explicit BlinkHandler (GutterComponent& g) : gutter (g) {}

        struct Entry
        {
            int line = 0; // one-based
            float alpha = 0.0f;
        };

        /** Adds a mark of alpha 1 on a one-based line and starts the ticks. */
        void addBlink (int oneBasedLine);

        /** The last mark of a one-based line, or null. */
        const Entry* getEntry (int oneBasedLine) const;

        void timerCallback() override;

        static constexpr int tickMs = 50;

        juce::Array<Entry> entries;
        GutterComponent& gutter;
    };

    /** Menu entries of a breakpoint's menu. */
    enum MenuItem
    {
        toggleEnabled = 1,
        editBreakpoint = 2,
        deleteAllBreakpoints = 3,
        toggleRecompileOnChange = 4,
        showInjectedCode = 5
    };

    explicit GutterComponent (TextDocument& doc);
    ~GutterComponent() override;

    /** (digits + 4) character widths, scaled by the view's zoom; digits is the integer part
        of log10 of the number of lines (0 without lines); 0.6 character heights more while
        there are breakpoints. */
    virtual float getGutterWidth() const;

    /** The first breakpoint on a zero-based line, or null. */
    Breakpoint* getBreakpoint (int line) const;
    const Breakpoint::List& getBreakpoints() const noexcept { return breakpoints; }

    /** A new breakpoint on a line (the gutter hears its values), then sendBreakpointChange. */
    Breakpoint* addBreakpoint (int line);

    /** Removes every breakpoint on a line / all of them, then sendBreakpointChange. */
    void removeBreakpointsOnLine (int line);
    void clearBreakpoints();

    /** Tells the listeners (while recompileOnChange) and repaints. */
    void sendBreakpointChange();

    void addBreakpointListener (BreakpointListener* l);
    void removeBreakpointListener (BreakpointListener* l);

    /** A breakpoint value changed. */
    void valueChanged (juce::Value&) override { sendBreakpointChange(); }

    /** The action of a menu entry for the breakpoint b (0: the menu was dismissed). */
    void performMenuItem (int result, Breakpoint& b);

    /** The menu of a breakpoint, with its entries and ticks. */
    juce::PopupMenu createBreakpointMenu (const Breakpoint& b) const;

    /** Called with the menu that a right click on a breakpoint opens (tests look at it and
        answer it); empty: the menu is shown asynchronously. */
    std::function<void (juce::PopupMenu&, Breakpoint&)> menuHook;

    /** Where a breakpoint's call-outs point: the square at the start of its row, in the
        top-level component (empty while the line is not shown). */
    juce::Rectangle<int> getCallOutArea (const Breakpoint& b) const;

    /** Shows content in a call-out box at the breakpoint (asynchronously; "Edit breakpoint"
        and "Show injected code"). */
    void launchCallOut (std::unique_ptr<juce::Component> content, const Breakpoint& b);

    /** The one-based line where execution is halted (0: none). */
    void setHaltedLine (int oneBasedLine);

    void setBreakpointsActive (bool shouldBeActive);

    /** Stores the editor's view transform and its scale, and repaints. */
    void setTransform (const juce::AffineTransform& t);
    const juce::AffineTransform& getTransform() const noexcept { return transform; }

    /** A row's area in gutter coordinates: full gutter width, the row's height under the
        view transform (a single-row line loses 2.6 units of height, so rows keep a gap). */
    juce::Rectangle<float> getRowBounds (const TextDocument::LineInfo& row) const;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }

    void foldingChanged (FoldableLineRange::WeakPtr) override { repaint(); }
    void rangesRebuilt (FoldableLineRange::WeakPtr) override { repaint(); }

    /** Width of the fold column, in unscaled pixels from the gutter's right edge. */
    static constexpr float foldColumnWidth = 18.0f;

    /** A line whose row gets the current-line fill as selected rows do (-1: none). */
    int highlightedLine = -1;

    /** The row under the mouse, recorded while painting; clicks act on it. */
    TextDocument::LineInfo hoverRow;

    float scaleFactor = 1.0f;

    bool breakpointsActive = true;
    bool recompileOnChange = false;
    BlinkHandler blinkHandler { *this };

protected:
    void paintBreakpoints (juce::Graphics& g, const juce::Array<TextDocument::LineInfo>& rows);

    /** The rows that meet a clip given in gutter coordinates. */
    juce::Array<TextDocument::LineInfo> getRowsIn (juce::Rectangle<float> clip) const;

    /** Paints the fold marker of one row into its strip (the fold column). */
    void paintFoldMarker (juce::Graphics& g, const TextDocument::LineInfo& row, juce::Rectangle<float> r, int lineType);

    TextDocument& document;
    juce::AffineTransform transform;

    Breakpoint::List breakpoints;
    juce::Array<juce::WeakReference<BreakpointListener>> breakpointListeners;
    int haltedLine = 0;

    JUCE_DECLARE_NON_COPYABLE (GutterComponent)
};

} // namespace mcl
