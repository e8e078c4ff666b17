#pragma once

#include "components/presets/PresetBrowserColumn.h"
#include "components/presets/PresetFavorites.h"
#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/ModalBaseWindow.h"
#include "expansions/ExpansionHandler.h"

#include <memory>

namespace quor
{

class AlertWindowLookAndFeel;

/** The user-preset browser: the preset folders and files below the user-preset root in up
    to three columns (bank, category, preset), optionally after a column of the installed
    expansions (choosing one shows its presets), loading by click, saving over the loaded
    preset, adding, renaming and deleting banks, categories and presets through its dialog
    overlay, notes, tags, a text search, a favourites filter, and the export and import of
    preset collections. A panel ("PresetBrowser") hosts it, or it stands alone as a
    quasi-modal window with its close button shown.

    The browser lists, moves, renames and deletes files; loading and saving preset content
    is the user-preset handler's work. Every question, name and file choice goes through
    PresetHandler's replaceable windows; menus through buildCollectionMenu and
    performCollectionMenuItem.

    Message thread only.
*/
class PresetBrowser : public juce::Component,
                      public ControlledObject,
                      public QuasiModalComponent,
                      public juce::Button::Listener,
                      public PresetBrowserColumn::ColumnListModel::Listener,
                      public juce::Label::Listener,
                      public UserPresetHandler::Listener,
                      public TagList::Listener,
                      public ExpansionHandler::Listener
{
public:
    enum class DialogAction
    {
        Idle = 0,
        Rename,
        Add,
        Delete,
        Replace
    };

    /** The options a panel hands over (see applyOptions). */
    struct Options
    {
        juce::Colour highlightColour, backgroundColour, textColour;
        juce::Font font;
        int numColumns = 3;
        juce::Array<juce::var> columnWidthRatios;
        bool showNotesLabel = true;
        bool showEditButtons = true;
        bool showAddButton = true;
        bool showRenameButton = true;
        bool showDeleteButton = true;
        bool showSearchBar = true;
        bool buttonsInsideBorder = false;
        int editButtonOffset = 10;
        juce::Array<juce::var> listAreaOffset;
        juce::Array<juce::var> columnRowPadding;
        juce::Array<juce::var> searchBarBounds;
        juce::Array<juce::var> favoriteButtonBounds;
        juce::Array<juce::var> moreButtonBounds;
        juce::Array<juce::var> saveButtonBounds;
        bool showSaveButton = true;
        bool showFolderButton = true;
        bool showFavoriteIcons = true;
        bool fullPathFavorites = false;
        bool showExpansions = false;
    };

    /** The dialog overlay over the whole browser: asks for a name (add, rename) or a
        confirmation (delete, replace). Requests pile up on a stack; the top one shows, and
        "OK" (Return) or "Cancel" (Escape) removes it, carries it out on "OK" and shows
        the next. */
    class ModalWindow : public juce::Component,
                        public PresetBrowserChildComponentBase,
                        public juce::Button::Listener
    {
    public:
        struct Action
        {
            DialogAction action = DialogAction::Idle;
            juce::File targetFile;  ///< Replace: the file replaced
            juce::File sourceFile;  ///< Replace: the file taking its place; Delete and Rename: the entry
            int columnIndex = -1;
            int rowIndex = -1;
        };

        explicit ModalWindow (PresetBrowser* browser);
        ~ModalWindow() override;

        void askToReplace (const juce::File& source, const juce::File& target);
        void askToDelete (int columnIndex, const juce::File& file);
        void pushAction (DialogAction action, const juce::String& preEnteredText, int columnIndex, int rowIndex,
                         const juce::File& entry = {});

        void refresh();

        juce::String getTitleText() const;
        juce::String getMessageText() const;

        Action getCurrentAction() const;
        int getNumPendingActions() const noexcept { return actionStack.size(); }

        BetterLabel& getInputLabel() noexcept { return inputLabel; }
        juce::TextButton& getOkButton() noexcept { return okButton; }
        juce::TextButton& getCancelButton() noexcept { return cancelButton; }

        void update() override {}
        void buttonClicked (juce::Button* b) override;
        void paint (juce::Graphics& g) override;
        void resized() override;
        bool keyPressed (const juce::KeyPress& key) override;

    private:
        /** The name field. Its editor takes the keys while a name is typed: Return and Escape
            there answer the dialog as the buttons do (the label alone would only end the edit
            and leave the dialog open). */
        class NameLabel : public BetterLabel
        {
        public:
            NameLabel (PresetBrowser* browser, juce::Button& ok, juce::Button& cancel);

        protected:
            void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
            void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;

        private:
            juce::Button &okButton, &cancelButton;
        };

        void perform (const Action& a);

        std::unique_ptr<AlertWindowLookAndFeel> alertLaf;
        juce::TextButton okButton { "OK" }, cancelButton { "Cancel" };
        juce::Array<Action> actionStack;
        NameLabel inputLabel;
    };

    explicit PresetBrowser (MainController* mc, int width = 810, int height = 500);
    ~PresetBrowser() override;

    //==============================================================================
    // Options

    void applyOptions (const Options& options);
    void setOptions (const Options& options) { applyOptions (options); }

    void setNumColumns (int numColumns);
    int getNumColumns() const noexcept { return numColumns; }

    /** which: 0 the manage button, 1 the save button. */
    void setShowButton (int which, bool shouldBeShown);
    void setShowEditButtons (int which, bool shouldBeShown);
    void setButtonsInsideBorder (bool inside);
    void setEditButtonOffset (int offset);
    void setListAreaOffset (juce::Array<juce::var> offset);
    void setColumnRowPadding (juce::Array<juce::var> padding);
    void setShowNotesLabel (bool shouldBeShown);
    void setShowSearchBar (bool shouldBeShown);
    void setShowFavoriteIcons (bool shouldBeShown);
    void setFullPathFavorites (bool shouldShowFullPath) { fullPathFavorites = shouldShowFullPath; }
    void setHighlightColourAndFont (juce::Colour highlight, juce::Colour background, juce::Font f);

    /** The close button of the window layout. */
    void setShowCloseButton (bool shouldBeShown);

    bool isShowingFavoriteIcons() const noexcept { return showFavoriteIcons; }
    bool isFullPathFavorites() const noexcept { return fullPathFavorites; }
    bool isFilterActive() const noexcept { return filterActive; }
    const juce::String& getCurrentWildcard() const noexcept { return currentWildcard; }

    //==============================================================================
    // Operations

    void rescanPresets();
    void revealLoadedPreset();

    void openDialog (DialogAction action, const juce::String& preEnteredText, const juce::File& file, int columnIndex,
                     int rowIndex);
    void askToReplace (const juce::File& source, const juce::File& target);

    void loadPresetFile (const juce::File& f);
    void addEntry (int columnIndex, const juce::String& name);

    bool isReadOnly (const juce::File&) const { return false; }

    /** Tells the user, in a message window of that title, why an add, rename, delete, save
        or replace failed; nothing for a result that is ok. */
    static void reportIfFailed (const juce::String& title, const juce::Result& r);

    /** Whether every expansion the preset file names in its "RequiredExpansions" is installed
        (true for a folder, and always while the controller's expansions are off). The folder
        listings leave the other presets out. */
    static bool hasRequiredExpansions (MainController* mc, const juce::File& file);
    bool hasRequiredExpansions (const juce::File& f) const { return hasRequiredExpansions (getMainController(), f); }

    PresetBrowserLookAndFeelMethods& getPresetBrowserLookAndFeel();

    /** (column, row) under the mouse; (-9000, -9000) for none. */
    std::pair<int, int> getMouseHoverRow() const;

    /** Adds "target", "rowIndex", "columnIndex", "file" or "buttonState" for the component
        the event happened on (for look-and-feels that receive mouse events). */
    void attachAdditionalMouseProperties (const juce::MouseEvent& e, juce::var& object);

    //==============================================================================
    // The collection menu

    /** The manage button's menu (see the item ids of performCollectionMenuItem). */
    juce::PopupMenu buildCollectionMenu() const;

    /** 1 show folder, 2 import clipboard, 3 import file, 4 export clipboard, 5 export file. */
    void performCollectionMenuItem (int itemId);

    /** Questions, reports and file choices of the collection operations (PresetHandler). */
    static void exportPresetCollectionToClipboard (const juce::File& root, const juce::File& category);
    static void exportPresetCollectionToFile (const juce::File& root, const juce::File& category);
    static void importPresetCollection (const juce::File& root, const juce::File& category);
    static void importPresetCollectionFromFile (const juce::File& root, const juce::File& category);
    static void importPresetsFromCollection (const juce::File& root, const juce::File& category, const juce::ValueTree& collection);

    /** Asks, then builds the collection; invalid when declined or a preset cannot be read. */
    static juce::ValueTree createPresetCollection (const juce::File& root, const juce::File& category);

    /** Where the clipboard text goes and comes from (the system clipboard unless replaced). */
    static std::function<void (const juce::String&)>& clipboardWriter();
    static std::function<juce::String()>& clipboardReader();

    //==============================================================================
    // Listener answers

    void buttonClicked (juce::Button* b) override;
    void newListItemSelected (int columnIndex, int rowIndex, const juce::File& file, bool doubleClick) override;
    void deleteColumnEntry (int columnIndex, const juce::File& file) override;
    void renameColumnEntry (int columnIndex, const juce::File& entry, const juce::String& newName) override;
    void labelTextChanged (juce::Label* l) override;
    void tagSelectionChanged (const juce::StringArray& selection) override;
    void tagCacheNeedsRebuilding() override {}
    void userPresetLoaded (const juce::File& f) override;
    void userPresetListRefreshed() override { rescanPresets(); }
    void expansionListChanged (Expansion*) override;
    void currentExpansionChanged (Expansion* e) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    //==============================================================================
    // Parts, for panels and tests

    /** Column -1 is the expansion column; it exists only while expansions are shown. */
    PresetBrowserColumn& getColumn (int index);
    PresetBrowserColumn* getExpansionColumn() noexcept { return expansionColumn.get(); }

    /** The expansion chosen in the expansion column (null for none). */
    Expansion* getSelectedExpansion() const { return selectedExpansion.get(); }
    PresetBrowserSearchBar& getSearchBar() noexcept { return *searchBar; }
    BetterLabel& getNoteLabel() noexcept { return *noteLabel; }

    /** The most characters of a preset's notes the note label shows (the rest is cut). */
    static constexpr int maxShownNoteCharacters = 2000;

    /** Shows the notes of the preset file in the note label, shortened past the bound. */
    void showNotesOf (const juce::File& f);
    TagList& getTagList() noexcept { return *tagList; }
    ModalWindow& getModalWindow() noexcept { return *modalWindow; }
    juce::ShapeButton& getFavoriteButton() noexcept { return *favoriteButton; }
    juce::ShapeButton& getCloseButton() noexcept { return *closeButton; }
    juce::TextButton& getSaveButton() noexcept { return *saveButton; }
    juce::TextButton& getManageButton() noexcept { return *manageButton; }

    PresetFavorites& getFavorites() noexcept { return favorites; }
    PresetTagDataBase& getTagDataBase();

    const juce::File& getRootFolder() const noexcept { return rootFolder; }
    const juce::File& getCurrentBankFolder() const noexcept { return currentBankFolder; }
    const juce::File& getCurrentCategoryFolder() const noexcept { return currentCategoryFolder; }
    const juce::Array<juce::File>& getAllPresets() const noexcept { return allPresets; }
    int getCurrentPresetIndex() const noexcept { return currentPresetIndex; }
    const juce::StringArray& getSelectedTags() const noexcept { return selectedTags; }
    const juce::Array<juce::var>& getColumnWidthRatios() const noexcept { return columnWidthRatios; }

    /** A number of the layout JSON as an int: non-numbers and non-finite values give the
        fallback, the rest is held to +-100000 (a cast of 1e308 to int is undefined). */
    static int toLayoutInt (const juce::var& v, int fallback = 0);

    /** A number as a double held to +-100000; non-finite values and non-numbers give the fallback. */
    static double toLayoutDouble (const juce::var& v, double fallback = 0.0);

    /** Lists every column again (after a file operation). */
    void refreshColumns();

    /** The files the notes and tags act on: the loaded preset of the list. */
    juce::File getCurrentPresetFile() const { return allPresets[currentPresetIndex]; }

private:
    /** The column that shows presets for the number of columns (the others show folders). */
    bool listsPresets (int columnIndex) const;

    void updateFavoriteButton();

    // The steps of resized, in order. The top row returns where the rows below it start; the
    // note and tag rows return the area left for the lists (3 in from the sides).
    int layoutWindowTopRow (bool searchHasBounds);
    int layoutPanelTopRow (bool searchHasBounds);
    juce::Rectangle<int> layoutNoteAndTagRows (int top);
    void layoutResultList (juce::Rectangle<int> listArea);
    void layoutColumns (juce::Rectangle<int> listArea);

    /** The columns' widths: the width ratios when there is one for each shown column, else equal shares. */
    juce::Array<int> getColumnWidths (int numShown) const;

    /** The columns that exist, the expansion column first when it is shown. */
    juce::Array<PresetBrowserColumn*> getAllColumns() const;

    /** Column -1: an expansion's folder (or none) becomes the root of the other columns. */
    void selectExpansionFolder (const juce::File& folder);
    void updateFilter();
    juce::File getPresetColumnRootForColumns() const;

    DefaultPresetBrowserLookAndFeel ownLookAndFeel;
    int numColumns = 3;
    juce::Array<juce::var> columnWidthRatios, searchBarBounds, favoriteButtonBounds, saveButtonBounds, moreButtonBounds;
    juce::File defaultRoot, rootFolder, currentBankFolder, currentCategoryFolder;

    std::unique_ptr<PresetBrowserSearchBar> searchBar;
    std::unique_ptr<PresetBrowserColumn> expansionColumn; // only while expansions are shown
    std::unique_ptr<PresetBrowserColumn> bankColumn, categoryColumn, presetColumn;
    std::unique_ptr<BetterLabel> noteLabel;
    std::unique_ptr<TagList> tagList;
    std::unique_ptr<juce::ShapeButton> closeButton, favoriteButton;
    std::unique_ptr<ModalWindow> modalWindow;
    std::unique_ptr<juce::TextButton> saveButton, manageButton;

    juce::Array<juce::File> allPresets;
    int currentPresetIndex = -1;
    bool showFavoriteIcons = true;
    bool fullPathFavorites = false;
    bool filterActive = false;
    juce::String currentWildcard { "*" };
    juce::StringArray selectedTags;
    PresetFavorites favorites;
    ExpansionHandler* expansionHandler = nullptr; // the controller's, null for one without
    bool expansionChangePending = false;
    juce::WeakReference<Expansion> selectedExpansion;
};

} // namespace quor
