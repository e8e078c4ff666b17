#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{

/** A breakpoint of the code editor's gutter: not a stop point inside the script engine but a
    record of editable values from which the editor makes a piece of script text, injected in
    front of the breakpoint's line when the script is recompiled. The text calls the console's
    blink, print and stop functions, guarded by an optional condition.

    Its line follows edits of the document (a maintained position), so the document must
    outlive it. Message thread only; the values tell their listeners asynchronously.
*/
class GutterBreakpoint : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GutterBreakpoint>;
    using List = juce::ReferenceCountedArray<GutterBreakpoint>;

    /** A breakpoint at column 0 of line (zero-based); listener (may be null) hears every value. */
    GutterBreakpoint (juce::Value::Listener* listener, int line, juce::CodeDocument& doc);
    ~GutterBreakpoint() override;

    /** The condition's text when it is used, else "true". */
    juce::String getCondition() const;

    /** The condition's text (used or not) differs from "true". */
    bool isConditional() const;

    /** The script text this breakpoint injects, followed by code (code alone when disabled). */
    juce::String getInjectedCode (const juce::String& code) const;

    /** A diamond (conditional) or a circle in the unit square. */
    juce::Path createSymbolPath() const;

    /** The arrow drawn inside the symbol of a breakpoint on the halted line. */
    static juce::Path createHaltedArrowPath();

    int getLineNumber() const { return position.getLineNumber(); }
    bool isOnLine (int line) const { return getLineNumber() == line; }

    juce::Value condition, useCondition, enabled, logMessage, breakWhenHit, blinkWhenHit;
    juce::CodeDocument::Position position;

private:
    juce::Value::Listener* const valueListener;
};

} // namespace mcl
