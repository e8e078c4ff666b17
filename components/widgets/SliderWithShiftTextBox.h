#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** The modifier-action table and the shift-click text box of the framework's sliders,
    mixed into a class that is also a juce::Slider (QuSlider, table value sliders).

    Modifier actions: four entries checked in the order TextInput, FineTune,
    ResetToDefault, ContextMenu, each with three masks tested against the event's flag word
    (shiftDown 1, ctrlDown / cmdDown 2, altDown 4, rightClick 0x20, doubleClick 0x200,
    noKeyModifier 0x400 when none of shift, ctrl and alt is held). An entry matches when
    the flags share a bit with its first mask and with each non-zero further mask; the
    first match decides:

    | action         | default masks                  | effect                                           |
    |----------------|--------------------------------|--------------------------------------------------|
    | TextInput      | shiftDown                      | opens the text box; consumed when it opened      |
    | FineTune       | ctrlDown or altDown            | not consumed: the slider's own drag runs         |
    | ResetToDefault | doubleClick or altDown, and    | with double-click return enabled: the slider     |
    |                | noKeyModifier                  | goes to its return value (sync); consumed        |
    | ContextMenu    | rightClick                     | onContextMenuAction(); consumed                  |

    The text box opens only on a slider at least 26 pixels wide while allowed: the slider's
    width, 20 high, centred, dark, Lato Bold 14, showing the value's text all selected.
    Return and focus loss commit, Escape cancels; a committed text is applied through
    onTextValueChange only when it names a value (isParsableText) and that value lies in
    the slider's range (the end included). A decimal comma in it reads as the point
    (withDecimalPoint): "6,5" names 6.5.

    Message thread only.
*/
class SliderWithShiftTextBox : public juce::TextEditor::Listener
{
public:
    enum ModifierAction
    {
        TextInput = 0,
        FineTune,
        ResetToDefault,
        ContextMenu,
        numModifierActions
    };

    enum ModifierFlags : juce::int64
    {
        disabled = 0,
        shiftDown = 1,
        cmdDown = 2,
        ctrlDown = 2,
        altDown = 4,
        rightClick = 0x20,
        doubleClick = 0x200,
        noKeyModifier = 0x400
    };

    static constexpr int minimumTextBoxWidth = 26;

    SliderWithShiftTextBox();
    ~SliderWithShiftTextBox() override;

    /** The script's names of the actions, in table order: "TextInput", "FineTune",
        "ResetToDefault", "ContextMenu". */
    static juce::String getActionName (ModifierAction a);

    /** The flag word of a mouse event. */
    static juce::int64 getFlags (const juce::ModifierKeys& mods, bool isDoubleClick);

    void setModifierMasks (ModifierAction a, juce::int64 first, juce::int64 second = 0, juce::int64 third = 0);

    /** Reads the masks from a script modifier object: per action name a single value (first
        mask) or an array [first, second, third]; a missing name keeps the default. */
    void loadModifierMasks (const juce::var& modifierObject);

    /** The first action whose masks match the flags, or -1. */
    int findMatchingAction (juce::int64 flags) const;

    /** Runs the matching action; returns whether the event was consumed. */
    bool performModifierAction (const juce::MouseEvent& e, bool isDoubleClick);

    /** Opens the text box (see the class description); false when it did not open. */
    bool showTextBox();

    /** Commits (value applied when in range) or cancels an open text box, then deletes it. */
    void finishTextEdit (bool commit);

    juce::TextEditor* getTextEditor() const noexcept { return textEditor.get(); }
    void setTextBoxAllowed (bool shouldBeAllowed) noexcept { textBoxAllowed = shouldBeAllowed; }

    /** What a committed text box calls; the default sets the slider value asynchronously. */
    virtual void onTextValueChange (double newValue);

    /** False for text that names no value (no digit in it): committing it changes nothing. */
    virtual bool isParsableText (const juce::String& text) const { return text.containsAnyOf ("0123456789"); }

    /** What the ContextMenu action calls (the learn menu hook of macro-controlled sliders). */
    virtual void onContextMenuAction() {}

    juce::Slider* asSlider() { return dynamic_cast<juce::Slider*> (this); }

    void textEditorTextChanged (juce::TextEditor&) override {}
    void textEditorReturnKeyPressed (juce::TextEditor&) override { finishTextEdit (true); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { finishTextEdit (false); }
    void textEditorFocusLost (juce::TextEditor&) override { finishTextEdit (true); }

private:
    struct Masks
    {
        juce::int64 first = 0, second = 0, third = 0;
    };

    Masks masks[numModifierActions];
    bool textBoxAllowed = true;
    std::unique_ptr<juce::TextEditor> textEditor;
};

} // namespace quor
