#pragma once

#include "components/floating_tiles/FloatingTileContent.h"
#include "components/look_and_feel/BlackTextButtonLookAndFeel.h"
#include "components/look_and_feel/PathFactory.h"
#include "components/look_and_feel/QuPropertyPanelLookAndFeel.h"
#include "core/main_controller/ControlledObject.h"
#include "expansions/ExpansionHandler.h"
#include "tools/markdown/MarkdownRenderer.h"

namespace quor
{

/** The icons of the expansion bar and popups ("Expansion Pack"): "filebased", "intermediate",
    "encrypted", "new", "open", "rebuild", "undo", "redo", "encode", in the order createPath
    tests them. Ids are sanitised like markdown link names ("File based" -> "file-based",
    which matches none); a url that starts with "http" is taken as it is. The shapes are drawn
    here. */
class ExpansionPathFactory : public PathFactory
{
public:
    juce::String getId() const override { return "Expansion Pack"; }
    juce::Path createPath (const juce::String& url) override;

    static const juce::StringArray& getIconIds();
};

/** The base of the two expansion popups: a markdown text below a top area of topHeight
    pixels, drawn into the popup with a margin of 10. The popup closes itself (later, on the
    message thread) at the first notification of the expansion handler after it was built.
    Message thread only. */
class ExpansionPopupBase : public juce::Component,
                           public ControlledObject,
                           public ExpansionHandler::Listener
{
public:
    explicit ExpansionPopupBase (MainController* mc);
    ~ExpansionPopupBase() override;

    virtual void rebuildContent() = 0;

    /** Lays out the markdown at width - 20 and sizes the popup width x (top + height + 20). */
    void showMarkdown (const juce::String& markdown, int width, int top);

    void paint (juce::Graphics& g) override;
    void resized() override;

    void currentExpansionChanged (Expansion*) override;

    const juce::String& getMarkdownText() const noexcept { return markdownText; }
    int getTopHeight() const noexcept { return topHeight; }

protected:
    /** The markdown's area: (10, T + 10) and the rest less 10 on each side, T = min (topHeight, h). */
    juce::Rectangle<float> getMarkdownArea() const;

    int topHeight = 0;
    MarkdownRenderer renderer { {} };
    ExpansionPathFactory factory;
    BlackTextButtonLookAndFeel buttonLookAndFeel;
    juce::String markdownText;
};

/** The current expansion: its info tree as editable text rows (a file-based expansion) or its
    kind with an "Unlock" button (an encoded one), above a table of its content. */
class ExpansionEditPopup : public ExpansionPopupBase
{
public:
    explicit ExpansionEditPopup (MainController* mc);
    ~ExpansionEditPopup() override;

    void rebuildContent() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** "File based", "Intermediate", "Encrypted"; empty for other kinds. */
    static juce::String getKindText (int kind);

    /** One row of the content table: "| **AudioFiles** | 3 | `1.5 MB` |\n". */
    static juce::String makeContentRow (const juce::String& type, int items, juce::int64 bytes);

    juce::PropertyPanel& getPropertyPanel() noexcept { return panel; }

    /** The text rows of a file-based expansion, in the info tree's order (owned by the panel). */
    const juce::Array<juce::TextPropertyComponent*>& getRows() const noexcept { return rows; }
    juce::TextButton& getUnlockButton() noexcept { return unlockButton; }
    int getKind() const noexcept { return kind; }

private:
    /** Asks, then deletes the encoded info file and checks the expansions again. */
    void revertToFileBased();

    int kind = Expansion::FileBased;
    QuPropertyPanelLookAndFeel panelLookAndFeel;
    juce::PropertyPanel panel;
    juce::Array<juce::TextPropertyComponent*> rows;
    juce::TextButton unlockButton { "Unlock" };
    juce::WeakReference<Expansion> shownExpansion;
};

/** The state of the expansion handler as a report: how many expansions, the current one, the
    allowed kinds, the list with each kind, the initialisation errors and whether an
    encryption key is set (never the key). */
class ExpansionHandlerPopup : public ExpansionPopupBase
{
public:
    explicit ExpansionHandlerPopup (MainController* mc);
    ~ExpansionHandlerPopup() override;

    void rebuildContent() override;
    void resized() override;

    /** The report's markdown for the handler as it is now. */
    static juce::String createReport (ExpansionHandler& handler);

    juce::TextButton& getResetButton() noexcept { return resetButton; }
    juce::TextButton& getRefreshButton() noexcept { return refreshButton; }

private:
    juce::TextButton resetButton { "Reset encryption" }, refreshButton { "Refresh expansions" };
};

/** The floating-tile panel "ExpansionEditBar": a 28-pixel bar with a selector of the installed
    expansions ("No expansion" first, then the handler's names) and four icon buttons: "New"
    (make an expansion in a chosen folder), "Edit" (the edit popup), "Rebuild" (the handler
    report) and "Encode" (encoding is not part of this build: it says so).

    The selector follows the handler: a list change refills it, a change of the current
    expansion sets its text (without a change notification). Choosing an item makes that
    expansion current; "No expansion" clears it. Message thread only. */
class ExpansionEditBar : public FloatingTileContent,
                         public juce::Component,
                         public juce::Button::Listener,
                         public ExpansionHandler::Listener,
                         public juce::ComboBox::Listener
{
public:
    static constexpr int noExpansionId = 4096;

    explicit ExpansionEditBar (FloatingTile* parent);
    ~ExpansionEditBar() override;

    static juce::Identifier getPanelId() { return "ExpansionEditBar"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    int getFixedHeight() const override { return 28; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    void comboBoxChanged (juce::ComboBox* c) override;

    void expansionListChanged (Expansion*) override { refillExpansionSelector(); }
    void currentExpansionChanged (Expansion* e) override;

    /** "No expansion" (id 4096), then the handler's names with the ids 1, 2, ... (empty names
        skipped, their ids unused); nothing selected. */
    void refillExpansionSelector();

    juce::ComboBox& getSelector() noexcept { return *selector; }
    QuorShapeButton& getButton (const juce::String& name);

    /** Where a popup of the button points: its centre, 20 pixels lower. */
    static juce::Point<int> getPopupAnchorPoint (const juce::Component& button);

private:
    ExpansionHandler* getHandler() const;
    void showPopup (std::unique_ptr<ExpansionPopupBase> popup, juce::Button* anchorButton);

    ExpansionPathFactory factory;
    juce::OwnedArray<QuorShapeButton> buttons;
    std::unique_ptr<juce::ComboBox> selector;
};

} // namespace quor
