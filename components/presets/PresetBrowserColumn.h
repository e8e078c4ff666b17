#pragma once

#include "components/presets/TagList.h"
#include "components/widgets/TouchAndHoldComponent.h"
#include "core/main_controller/ControlledObject.h"
#include "expansions/Expansion.h"

namespace quor
{

class MainController;

/** One column of the preset browser: index 0 lists bank folders, 1 category folders, 2 the
    presets of a folder, -1 (when the browser shows expansions) the installed expansions. Below its list sit "Add", "Rename" and "Delete"; each preset row
    carries a favourite star. The column never loads or saves a preset: clicks go to its
    listener (the browser), add, rename and delete requests to the browser's dialog.

    The rows are listed once and kept (ColumnListModel::refreshEntries) until the column's
    4-second timer, a filter change or a file operation lists them again, so painting and
    row queries never walk the disk.

    Message thread only.
*/
class PresetBrowserColumn : public juce::Component,
                            public PresetBrowserChildComponentBase,
                            public TouchAndHoldComponent,
                            public juce::Button::Listener,
                            public juce::Label::Listener,
                            public TagList::Listener,
                            public juce::Timer
{
public:
    static constexpr int refreshIntervalMs = 4000;

    class ColumnListModel : public juce::ListBoxModel,
                            public PresetBrowserChildComponentBase
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void newListItemSelected (int columnIndex, int rowIndex, const juce::File& file, bool doubleClick) = 0;
            virtual void deleteColumnEntry (int columnIndex, const juce::File& file) = 0;

            /** Renames the entry (a folder or a preset file of the row) to newName. */
            virtual void renameColumnEntry (int columnIndex, const juce::File& entry, const juce::String& newName) = 0;
        };

        /** The star over a preset row; clicks elsewhere on the row reach the row. */
        class FavoriteOverlay : public juce::Component,
                                public juce::Button::Listener
        {
        public:
            FavoriteOverlay (ColumnListModel& model, int rowIndex);
            ~FavoriteOverlay() override;

            void refreshShape();
            void resized() override;
            void buttonClicked (juce::Button*) override;
            bool hitTest (int x, int y) override;

            juce::ShapeButton& getButton() noexcept { return button; }
            int getRow() const noexcept { return row; }

        private:
            juce::ShapeButton button { "Favorite", juce::Colours::white, juce::Colours::white, juce::Colours::white };
            ColumnListModel& model;
            const int row;
        };

        ColumnListModel (PresetBrowser* browser, int columnIndex, Listener* listener);

        /** Lists the rows again (see the class comment of the column). */
        void refreshEntries();

        int getNumRows() override { return entries.size(); }
        void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        juce::Component* refreshComponentForRow (int rowNumber, bool isRowSelected, juce::Component* existing) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int lastRowSelected) override;

        void update() override {}

        /** Selects the presets that carry every tag (the tag database's shown flags). */
        void setActiveTags (const juce::StringArray& tags);

        bool isMouseHover (int row) const;

        /** The row's file; an empty File past the end. */
        juce::File getFileForRow (int row) const { return entries[row]; }
        int indexOf (const juce::File& f) const { return entries.indexOf (f); }
        const juce::Array<juce::File>& getEntries() const noexcept { return entries; }

        /** The text shown for the row. */
        virtual juce::String getTextForRow (int row) const;

        bool isFilterMode() const noexcept { return searchText.isNotEmpty() || ! activeTags.isEmpty(); }

        juce::String searchText;
        juce::StringArray activeTags;
        bool recursive = false;
        bool editMode = false;
        bool empty = false;
        bool showFavoritesOnly = false;
        bool highlight = false;
        bool displayDirectories = true;
        juce::File root, totalRoot;
        const int columnIndex;
        juce::ListBox* listBox = nullptr;

    protected:
        /** The rows as they are on disk now (see the column's class comment). */
        virtual juce::Array<juce::File> listEntries() const;

        Listener* listener;
        juce::Array<juce::File> entries;
    };

    /** The rows of the leftmost column: the root folders of the installed expansions, in the
        expansion handler's order, shown by their "Name" (nothing while expansions are off).
        A click selects an expansion, a click on the selected one deselects it; the browser
        hears of both with column -1 and the expansion's folder (an empty File for none). */
    class ExpansionColumnModel : public ColumnListModel,
                                 public ControlledObject
    {
    public:
        ExpansionColumnModel (MainController* mc, PresetBrowser* browser);

        juce::String getTextForRow (int row) const override;
        void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;

        /** The expansion of the row, or null. */
        Expansion* getExpansionForRow (int row) const;

        int selectedIndex = -1;

    protected:
        juce::Array<juce::File> listEntries() const override;
    };

    PresetBrowserColumn (MainController* mc, PresetBrowser* browser, int columnIndex, const juce::File& totalRoot,
                         ColumnListModel::Listener* listener);
    ~PresetBrowserColumn() override;

    void setNewRootDirectory (const juce::File& folder);
    const juce::File& getCurrentRoot() const noexcept { return currentRoot; }

    /** Selects the row of the file (none when it is not listed); with sendNotification the
        listener hears of it. */
    void setSelectedFile (const juce::File& file, juce::NotificationType n);
    const juce::File& getSelectedFile() const noexcept { return selectedFile; }

    void updateButtonVisibility (bool isReadOnly);

    /** Adds a folder, or (preset column) saves the current state as a preset of the name. */
    void addEntry (const juce::String& newName);

    /** which: 0 edit, 1 add, 2 rename, 3 delete. */
    void setShowButton (int which, bool shouldBeShown);

    void setModel (std::unique_ptr<ColumnListModel> newModel, const juce::File& totalRoot);
    void clearHighlight();

    /** Lists the rows again and repaints. */
    void updateList();

    void update() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button* b) override;
    void labelTextChanged (juce::Label* l) override;
    void tagSelectionChanged (const juce::StringArray& newSelection) override;
    void tagCacheNeedsRebuilding() override {}
    void onTouchAndHold (juce::Point<int>) override;
    void mouseMove (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override { abortTouch(); }

    /** The empty-state text the column shows now. */
    juce::String getEmptyText() const;

    ColumnListModel& getModel() noexcept { return *listModel; }
    juce::ListBox& getListBox() noexcept { return *listbox; }
    juce::TextButton& getAddButton() noexcept { return *addButton; }
    juce::TextButton& getRenameButton() noexcept { return *renameButton; }
    juce::TextButton& getDeleteButton() noexcept { return *deleteButton; }
    juce::TextButton& getEditButton() noexcept { return *editButton; }
    juce::Rectangle<int> getListArea() const noexcept { return listArea; }
    int getColumnIndex() const noexcept { return columnIndex; }

    bool showEditButtons = true;
    bool showAddButton = true;
    bool showRenameButton = true;
    bool showDeleteButton = true;
    bool buttonsInsideBorder = false;
    int editButtonOffset = 10;
    double rowPadding = 0.0;
    juce::Array<juce::var> listAreaOffset;
    bool isResultBar = false;

private:
    juce::Rectangle<int> listArea;
    const int columnIndex;
    juce::File currentRoot, selectedFile;
    std::unique_ptr<juce::TextButton> editButton, addButton, renameButton, deleteButton;
    std::unique_ptr<ColumnListModel> listModel;
    std::unique_ptr<juce::ListBox> listbox;
    MainController* mainController;
};

} // namespace quor
