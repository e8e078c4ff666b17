#pragma once

#include "components/look_and_feel/BlackTextButtonLookAndFeel.h"
#include "components/look_and_feel/QuPropertyPanelLookAndFeel.h"
#include "components/markdown/MarkdownHelpButton.h"
#include "core/main_controller/ModalBaseWindow.h"
#include "core/settings/SettingsData.h"
#include "tools/helpers/ScrollbarFader.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** The window in which the user edits the settings of a QuorSettings::Data: a column of tabs
    that choose groups of categories, a search field that hides the rows whose text lacks
    the typed text, a scrolling property panel with one section per category and one row
    (with a help button) per setting, and the buttons "Save" (return), "Cancel" (escape) and
    "Undo" (control + Z).

    Every edit is checked at once (checkInput); an accepted value is applied to the engine
    (settingWasChanged), a rejected one is reported in a "Wrong input" window that offers the
    default. All edits go through the window's undo manager. Save keeps them and writes each
    category of the build that has a file of its own (none in the product build) before the
    window closes, saying in a "Save failed" window a file it could not write; any other
    way of closing undoes them, and the restored values are applied to the engine again
    (the message-only reaction of UseOpenGL stays quiet), so tree and engine agree again.

    Thread contract: message thread only. The window listens to the data's tree synchronously
    and to the data's change messages, which arrive asynchronously and rebuild the panel.
*/
class SettingWindows : public juce::Component,
                       public juce::Button::Listener,
                       public QuasiModalComponent,
                       public juce::TextEditor::Listener,
                       public juce::ValueTree::Listener,
                       public SafeChangeListener
{
public:
    static constexpr int windowWidth = 800;
    static constexpr int windowHeight = 650;

    /** The scrolling property panel of one page of settings. */
    class Content : public juce::Component
    {
    public:
        Content();
        ~Content() override;
        void resized() override { panel.setBounds (getLocalBounds()); }

        ScrollbarFader fader;
        QuPropertyPanelLookAndFeel laf;
        juce::PropertyPanel panel;
    };

    /** The tabs: the active one joins the content's background. */
    class TabButtonLookAndFeel : public juce::LookAndFeel_V3
    {
    public:
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOver, bool isButtonDown) override;
    };

    /** An empty list means the product build's categories. */
    SettingWindows (QuorSettings::Data* data, juce::Array<juce::Identifier> categories = {});

    /** Keeps (after Save) or undoes every edit (see the class comment). */
    ~SettingWindows() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Rebuilds the panel with one section per listed category that has settings. */
    void setContent (juce::Array<juce::Identifier> categories);

    /** Adds the section of one category (nothing for an absent or empty category). */
    void fillPropertyPanel (const juce::Identifier& category, juce::PropertyPanel& panel);

    /** Appends the row of one setting node. */
    void createPropertyComponent (juce::ValueTree settingNode, juce::Array<juce::PropertyComponent*>& rows);

    /** Writes one category to its file through the checked writer (nothing for the device
        and general categories and for categories without a file). A write that fails keeps
        the old file and gives "Can't write <path>: <reason>". */
    juce::Result save (const juce::Identifier& category);

    /** What Save does before the window closes: saves every category of the product build
        and says the ones that could not be written in a "Save failed" window. */
    void saveAll();

    void buttonClicked (juce::Button* b) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void changeListenerCallback (SafeChangeBroadcaster*) override;

    // For tests and for whoever opens the window
    juce::Button* getTabButton (const juce::String& text);
    juce::TextButton& getSaveButton() noexcept { return applyButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextButton& getUndoButton() noexcept { return undoButton; }
    juce::TextEditor& getSearchBar() noexcept { return searchBar; }
    juce::PropertyPanel& getPanel() noexcept { return content->panel; }
    const juce::Array<juce::Identifier>& getCurrentList() const noexcept { return currentList; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    /** The help buttons of the rows shown (each in its row's section, deleted with its row). */
    juce::Array<MarkdownHelpButton*> getHelpButtons() const;

    /** The tabs shown, from the top: "All" first. */
    juce::Array<juce::ToggleButton*> getVisibleTabs();

private:
    void closeLater();
    void checkAndApply (juce::ValueTree& node);
    static juce::Path createSearchIcon();

    QuorSettings::Data* dataObject;
    juce::ValueTree settingsTree; // the handle this window listens through
    TabButtonLookAndFeel tlf;
    BlackTextButtonLookAndFeel blaf;
    std::unique_ptr<juce::LookAndFeel> alaf;

    juce::ToggleButton projectSettings { "Project" }, developmentSettings { "Development" }, docSettings { "Documentation" },
        sigexSettings { "SIGEX Workbench" }, audioSettings { "Audio & Midi" }, allSettings { "All" };

    juce::Array<juce::Identifier> fileIds;
    juce::TextButton applyButton { "Save" }, cancelButton { "Cancel" }, undoButton { "Undo" };
    std::unique_ptr<Content> content;
    juce::Array<juce::Identifier> currentList;
    juce::TextEditor searchBar;
    bool keepEditsOnDestroy = false; // set by Save; any other close undoes the edits
    juce::UndoManager undoManager;

    juce::Array<juce::Component::SafePointer<MarkdownHelpButton>> helpButtons; // attached to the rows; each deletes itself with its row
    bool restoringOnClose = false;

    JUCE_DECLARE_NON_COPYABLE (SettingWindows)
};

} // namespace quor
