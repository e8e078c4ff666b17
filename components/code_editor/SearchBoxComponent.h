#pragma once

#include "components/look_and_feel/PathFactory.h"
#include "tools/code_editor/TextDocument.h"

namespace mcl
{

/** The find bar of the code editor, placed along the editor's bottom edge.

    As the user types, every occurrence of the text in the document becomes one of the
    document's search results (each from its start, the caret, to its end, the anchor), which
    the editor's highlight overlay draws; the bar shows their number and steps to the next or
    previous one (wrapping round), selects them all or closes (Escape, handed to the editor).

    Options: case-sensitive (on at first), whole word, regular expression. A regular
    expression is matched by the bounded matcher of quor::RegexFunctions: the case and word
    options do not apply to it, an invalid pattern finds nothing (the count says "0 matches"
    in red), and a pattern that needs more than regexStepBudget matcher steps (about 0.2 s) or
    finds more than maxResults occurrences stops there and keeps what it found (count in red).
    A plain search costs one pass over the text; occurrences may overlap.

    Listeners are held weakly and told after every change of the results. Message thread only.
*/
class SearchBoxComponent : public juce::Component,
                           public juce::KeyListener,
                           public juce::TextEditor::Listener,
                           public juce::Button::Listener,
                           public quor::PathFactory
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        /** The document's search results changed (or the selection moved to one of them). */
        virtual void searchResultsChanged() {}

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** Why the last search found less than a full answer. */
    enum class Problem
    {
        none,
        invalidPattern,
        stopped
    };

    /** A bar for the document; zoom scales the text field's font (the document's font). */
    SearchBoxComponent (TextDocument& doc, float zoom);
    ~SearchBoxComponent() override;

    /** Searches the document for text with the current options, stores the results in the
        document and tells the listeners. */
    void search (const juce::String& text);

    /** Makes the next (or previous) result the only selection, through the selection undo
        manager; without results the selection becomes a caret at (0, 0). */
    void step (bool forwards);

    /** Every result becomes a selection (one undo step); the results are cleared. */
    void selectAllResults();

    void addListener (Listener* l);
    void removeListener (Listener* l);

    /** The number of results followed by " matches". */
    juce::String getCountText() const;
    Problem getProblem() const noexcept { return problem; }

    juce::Path createPath (const juce::String& name) override;

    void textEditorTextChanged (juce::TextEditor&) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    using juce::Component::keyPressed;
    void buttonClicked (juce::Button* b) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The bar's font: the field's font, 0.8 times as high, bold. */
    juce::Font getBoxFont() const;

    static constexpr juce::int64 regexStepBudget = 20000000;
    static constexpr int maxResults = 1000000;

    juce::TextEditor editor;
    quor::QuorShapeButton caseButton, regexButton, wholeButton, nextButton, prevButton, selectAllButton, closeButton;

private:
    void sendChange();
    void postKeyToParent (const juce::KeyPress& key);
    juce::Array<Selection> findPlain (const juce::String& text);
    juce::Array<Selection> findRegex (const juce::String& pattern);

    TextDocument& document;
    juce::Array<juce::WeakReference<Listener>> listeners;
    Problem problem = Problem::none;

    JUCE_DECLARE_NON_COPYABLE (SearchBoxComponent)
};

} // namespace mcl
