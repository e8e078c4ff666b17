#pragma once

#include "components/code_editor/ParameterSelection.h"
#include "tools/code_editor/TokenCollection.h"
#include "tools/markdown/SimpleMarkdownDisplay.h"

namespace mcl
{
class TextEditor;

/** The list of suggestions the text editor shows under the caret while the user types: a
    copy of its language's tokens plus the words of the edited document, filtered and ranked
    for the word being typed, shown as rows of a fixed-height scrolling list (7 rows at most).
    The keys Up, Down, Page Up/Down move the selection, Return hands the selected token to the
    editor, Escape, Left and Right close it. The choice itself is carried out by the editor
    (TextEditor::dismissAutocomplete): the popup only hands over the text to insert and the
    ranges to select afterwards.

    Message thread only; the token copy at construction takes the collection's read lock.
*/
class Autocomplete : public juce::Component,
                     public juce::KeyListener,
                     public juce::ScrollBar::Listener
{
public:
    using ParameterSelection = mcl::ParameterSelection;

    static constexpr int maxRows = 8192;
    static constexpr int visibleRows = 7;

    /** One row. */
    struct Item : public juce::Component
    {
        Item (Autocomplete& owner, TokenCollection::Token::Ptr t, const juce::String& input);

        void paint (juce::Graphics& g) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }
        void mouseDown (const juce::MouseEvent&) override { repaint(); }

        Autocomplete& owner;
        TokenCollection::Token::Ptr token;
        juce::String input;
    };

    /** The selected token's markdown description beside the popup: a sibling of it, at its
        bottom-left corner, at least 300 wide and at most 250 high (its text's height + 20).
        Created only once a key has reached the popup; hidden for a token without description. */
    struct HelpPopup : public juce::Component,
                       public juce::ComponentListener
    {
        explicit HelpPopup (Autocomplete& owner);
        ~HelpPopup() override;

        void setText (const juce::String& markdown);
        void place();
        void paint (juce::Graphics& g) override;
        void resized() override;
        void componentMovedOrResized (juce::Component&, bool, bool) override { place(); }

        Autocomplete& owner;
        quor::SimpleMarkdownDisplay display;
    };

    Autocomplete (TokenCollection::Ptr collection, const juce::String& input, const juce::String& prefix, int lineNumber,
                  TextEditor* editor);
    ~Autocomplete() override;

    /** Refilters and rebuilds the rows (every keystroke while the popup is open). */
    void setInput (const juce::String& input, const juce::String& prefix, int lineNumber);

    using juce::Component::keyPressed; // the component's own key handler stays in view
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** Shrinks to nothing at once and asks the editor to close the popup (posted). */
    void dismiss();

    /** The selected row's insert text and parameter ranges (empty / none without a row). */
    juce::String getCurrentText() const;
    juce::Array<juce::Range<int>> getSelectedRange() const;

    juce::StringArray getRowTexts() const;
    int getNumRows() const noexcept { return items.size(); }
    int getSelectedIndex() const noexcept { return selectedIndex; }
    juce::Range<int> getDisplayedRange() const noexcept { return displayedRange; }
    juce::ScrollBar& getScrollbar() noexcept { return scrollbar; }
    int getRowHeight() const;
    float getZoom() const;

    HelpPopup* getHelpPopup() const noexcept { return helpPopup.get(); }

    /** Moves the selection by n rows (clamped) and updates the view. */
    void selectNextItem (int n);

private:
    void updateView();

    juce::OwnedArray<Item> items;
    int selectedIndex = 0;
    juce::Range<int> displayedRange;
    juce::String currentInput;
    TokenCollection::List allTokens;
    TokenCollection::Ptr collection;
    juce::ScrollBar scrollbar { true };
    bool helpAllowed = false;
    juce::WeakReference<TextEditor> editor;
    std::unique_ptr<HelpPopup> helpPopup;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Autocomplete)
};

} // namespace mcl
