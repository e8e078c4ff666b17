#pragma once

#include "tools/code_editor/GutterBreakpoint.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mcl
{

/** The call-out that edits one breakpoint: its condition (written on Return) with the "Use
    Condition" toggle, its log message (written on Return), "Break when hit" and "Blink when
    hit". The toggles are bound to the breakpoint's values, so they change it at once;
    closing the call-out without Return leaves the texts as they were. Message thread only.
*/
class BreakpointPopup : public juce::Component,
                        public juce::TextEditor::Listener,
                        public juce::Value::Listener
{
public:
    explicit BreakpointPopup (GutterBreakpoint::Ptr b);
    ~BreakpointPopup() override;

    /** "Use Condition" changed: the condition editor is greyed and disabled while it is off. */
    void valueChanged (juce::Value& v) override;

    /** Writes the editor's text into the condition or the message, then closes the call-out. */
    void textEditorReturnKeyPressed (juce::TextEditor& e) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The read-only view of the code a breakpoint injects (in front of an empty text). */
    static std::unique_ptr<juce::TextEditor> createInjectedCodeViewer (const GutterBreakpoint& b);

    juce::LookAndFeel_V4 laf;
    GutterBreakpoint::Ptr breakpoint;
    juce::TextEditor conditionEditor;
    juce::ToggleButton useConditionButton { "Use Condition" };
    juce::TextEditor messageEditor;
    juce::ToggleButton breakButton { "Break when hit" };
    juce::ToggleButton blinkButton { "Blink when hit" };

private:
    void prepare (juce::TextEditor& e, const juce::Value& v);
};

} // namespace mcl
