#pragma once

#include "scripting_base/debug/JavascriptTokeniser.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

namespace quor
{

class FloatingTileContent;

/** A small resizable code editor for JSON text, in four uses: a panel's layout JSON (editable;
    applying restores the panel from it), a text shown read-only with its own tokeniser, a value
    shown read-only as JSON, and any text a caller parses and applies with its own functions.

    Changes take effect only on F5 (without Shift, Ctrl or Alt) or "Apply"; text that does not
    parse opens the "JSON Parser Error" window and changes nothing. Edits in the first second
    after opening (the initial fill) leave the status bar as it is; later ones show "Press F5 or
    Apply to apply the changes" on a red tint.

    Message thread only.
*/
class JSONEditor : public juce::Component,
                   public juce::Button::Listener,
                   public juce::CodeDocument::Listener
{
public:
    /** Fills the var from the text; the default reads JSON (at most maxJsonDepth deep). */
    using ParseFunction = std::function<juce::Result (const juce::String& text, juce::var& result)>;
    using ApplyCallback = std::function<void (const juce::var& parsed)>;

    /** The panel's layout JSON, editable. */
    explicit JSONEditor (FloatingTileContent* panel);

    /** A text with its tokeniser, read-only. */
    JSONEditor (const juce::String& text, juce::CodeTokeniser* tokeniserToUse);

    /** A value as JSON, read-only. */
    explicit JSONEditor (const juce::var& value);

    ~JSONEditor() override;

    /** Replaces the parse function and clears the close-after-apply flag. */
    void setParseFunction (ParseFunction f);

    /** Replaces the apply callback and clears the close-after-apply flag. */
    void setApplyCallback (ApplyCallback f);

    /** After a successful apply through the callback, the popup holding the editor closes. */
    void setCloseAfterApply (bool shouldClose) noexcept { closeAfterApply = shouldClose; }

    void setEditable (bool shouldBeEditable) { editor->setReadOnly (! shouldBeEditable); }
    bool isEditable() const { return ! editor->isReadOnly(); }

    juce::String getText() const { return doc.getAllContent(); }
    juce::CodeDocument& getDocument() noexcept { return doc; }
    juce::CodeEditorComponent& getEditor() noexcept { return *editor; }
    juce::Label& getStatusLabel() noexcept { return *status; }
    juce::TextButton& getApplyButton() noexcept { return *applyButton; }

    /** Applies as F5 does; false when there is nothing to apply to. */
    bool apply();

    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button*) override { apply(); }

    void codeDocumentTextInserted (const juce::String&, int) override { markChanged(); }
    void codeDocumentTextDeleted (int, int) override { markChanged(); }

    /** The deepest nesting the default parse function reads (deeper text is refused with its
        place, as JUCE's reader would run out of stack). */
    static constexpr int maxJsonDepth = 256;

    /** The milliseconds after opening in which edits count as the initial fill. */
    static constexpr juce::uint32 initialFillMilliseconds = 1000;

    /** For tests: moves the opening time back, as if the editor had been open that long. */
    void setOpenedMillisecondsAgo (juce::uint32 ms) noexcept { createdAt = juce::Time::getMillisecondCounter() - ms; }

private:
    void setUp (const juce::String& text, bool editable);
    void markChanged();
    void applyWithCallbacks();
    void applyToObject();

    juce::uint32 createdAt = juce::Time::getMillisecondCounter();
    ParseFunction parseFunction;
    ApplyCallback applyCallback;
    bool closeAfterApply = false;
    juce::Component::SafePointer<juce::Component> editedPanelComponent;
    FloatingTileContent* editedPanel = nullptr; // valid while editedPanelComponent is

    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<juce::ResizableCornerComponent> resizer;
    juce::CodeDocument doc;
    std::unique_ptr<juce::CodeTokeniser> ownedTokeniser;
    juce::CodeTokeniser* tokeniser = nullptr;
    std::unique_ptr<juce::CodeEditorComponent> editor;
    std::unique_ptr<juce::Label> status;
    std::unique_ptr<juce::TextButton> applyButton;

    JUCE_DECLARE_NON_COPYABLE (JSONEditor)
};

} // namespace quor
