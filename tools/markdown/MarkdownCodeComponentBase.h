#pragma once

#include "MarkdownLink.h"
#include "MarkdownParser.h"
#include "MarkdownPathProvider.h"

#include <atomic>
#include <juce_gui_extra/juce_gui_extra.h>

namespace quor
{

/** The component a fenced code block of a page shows its code in: a read-only
    juce::CodeEditorComponent with the colouring of the block's language. A block of more than
    20 lines starts collapsed: two lines high under a translucent overlay with an
    "Expand this code" button; a click on it expands the block for good and, inside a
    renderer, lays the page out again so the block grows to its whole height.

    Construction keeps the code in the component's own document; initialiseEditor and
    setupExpandButton build the editor and the button (the code block calls them, under the
    message-manager lock, so a block may build its component from another thread).
    Otherwise message thread only.
*/
class MarkdownCodeComponentBase : public juce::Component,
                                  public juce::Button::Listener
{
public:
    /** The code components' icons: one path, "copy". */
    struct Factory : public IconPathSource
    {
        juce::String getId() const override { return "Copy Icon"; }

        /** Records "copy" among the known names (once), then the copy icon for "copy" and an
            empty path for any other name. */
        juce::Path createPath (const juce::String& name) override;

        juce::StringArray ids;
    };

    /** The dark veil over a collapsed block (0xaa262626 over its whole area). */
    struct Overlay : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (overlayColour)); }
    };

    /** Makes the tokeniser of the script language. The script tokeniser lives above this
        library; the interface installs its factory at start-up (setScriptTokeniserFactory). */
    using TokeniserFactory = juce::CodeTokeniser* (*)();

    /** language: the code block's language (MarkdownParser::CodeBlock::Language); the
        parser owns the block (not owned; may be null). */
    MarkdownCodeComponentBase (int language, const juce::String& code, float fontSize, MarkdownParser* parser);
    ~MarkdownCodeComponentBase() override;

    /** Adds the component's picture links (none here). */
    virtual void addImageLinks (juce::Array<MarkdownLink>& links);

    /** The block's HTML for its language and code. */
    virtual juce::String generateHtml() const;

    /** Builds the editor on the document and tokeniser (replacing an earlier one), sets its
        colours and font and makes it read-only. Takes the message-manager lock. */
    virtual void initialiseEditor();

    /** Line height × 2 while collapsed, else × (lines + 2). */
    virtual int getPreferredHeight() const;

    /** True while not expanded and the code has more than 20 lines. */
    virtual bool isCollapsed() const;

    /** Adds the editor, the overlay and a new "Expand this code" button as visible children,
        in that order (the button on top), and listens to the button. */
    void setupExpandButton();

    void resized() override;
    void buttonClicked (juce::Button* b) override;

    /** The editor's line height (the font's height rounded); 0 before initialiseEditor. */
    int getLineHeight() const;
    float getCharacterWidth() const;

    /** The bounding box of the characters of each range of the code (line feeds counted;
        ranges sorted and not overlapping, as a search finds them), measured as the editor
        lays its characters out; one pass over the code. */
    juce::Array<juce::Rectangle<float>> getRangeBounds (const juce::Array<juce::Range<int>>& ranges) const;

    juce::CodeEditorComponent* getEditor() const noexcept { return editor.get(); }
    juce::TextButton* getExpandButton() const noexcept { return expandButton.get(); }
    const Overlay& getOverlay() const noexcept { return overlay; }
    juce::CodeDocument& getDocument() const noexcept { return *document; }
    juce::CodeTokeniser* getTokeniser() const noexcept { return tokeniser.get(); }
    bool isExpanded() const noexcept { return expanded; }
    MarkdownParser* getParser() const noexcept { return parser; }

    /** The tokeniser of a language, or null (Undefined; script languages while no factory
        is installed). */
    static std::unique_ptr<juce::CodeTokeniser> createTokeniser (int language);
    static void setScriptTokeniserFactory (TokeniserFactory f) noexcept { scriptTokeniserFactory = f; }

    /** The editor's gutter before the first column: the editor shows line numbers, and
        juce::CodeEditorComponent's gutter is then 35 wide (5 without them). */
    static constexpr int gutterWidth = 35;
    static constexpr int expandButtonWidth = 130;
    static constexpr int collapseLineLimit = 20;
    static constexpr juce::uint32 backgroundColour = 0xff262626;
    static constexpr juce::uint32 overlayColour = 0xaa262626;

    const int language;
    const float fontSize;

protected:
    Factory factory;
    Overlay overlay;
    std::unique_ptr<juce::CodeDocument> document;
    std::unique_ptr<juce::CodeTokeniser> tokeniser;
    std::unique_ptr<juce::CodeEditorComponent> editor;
    std::unique_ptr<juce::TextButton> expandButton;
    bool expanded = false;
    MarkdownParser* parser;

private:
    // Written once at start-up on the message thread before any page shows code; read when
    // components are built (on the message thread or under its lock).
    static std::atomic<TokeniserFactory> scriptTokeniserFactory;

    JUCE_DECLARE_NON_COPYABLE (MarkdownCodeComponentBase)
};

/** A code component that shows a picture instead of the code: for a floating-tile block the
    parser's image providers are asked for "/images/floating-tile_<Type>.png" (the block's JSON
    attached), at the first height query and again at every one while none delivered it.
    50 high without a picture, else at least 50. Message thread only (as its base). */
class SnapshotMarkdownCodeComponent : public MarkdownCodeComponentBase
{
public:
    SnapshotMarkdownCodeComponent (int language, const juce::String& code, MarkdownParser* parser);
    ~SnapshotMarkdownCodeComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void addImageLinks (juce::Array<MarkdownLink>& links) override;
    juce::String generateHtml() const override;
    int getPreferredHeight() const override;

    const MarkdownLink& getSnapshotLink() const noexcept { return snapshotLink; }
    const juce::Image& getSnapshot() const noexcept { return snapshot; }

    static constexpr int snapshotWidth = 800;
    static constexpr int minimumHeight = 50;

private:
    MarkdownLink snapshotLink;
    // Fetched by the height query (a const operation), kept once delivered.
    mutable juce::Image snapshot;
};

} // namespace quor
