/*
 * Turns folders, searches, tags and favourites into the rows of a preset browser column, and turns
 * clicks on those rows into calls on a listener or the browser. PresetBrowserColumn owns the list
 * box, the buttons and a ColumnListModel; the model caches its rows in entries, and painting,
 * clicks and selection all index that cache. A change of root, search text or tags therefore has
 * to be stored in the model first and followed by updateList, which refills the cache before the
 * list box counts its rows. ExpansionColumnModel replaces the listing and the click handling but
 * reuses the cache. Favourite stars are child components made by the model for single rows, and
 * they keep a reference to it.
 */
#include "components/presets/PresetBrowserColumn.h"

#include "components/presets/PresetBrowser.h"
#include "components/presets/PresetBrowserFiles.h"
#include "core/main_controller/MainController.h"
#include "expansions/ExpansionHandler.h"
#include "tools/helpers/QuorDeviceSimulator.h"

namespace quor
{

//==============================================================================
PresetBrowserColumn::ColumnListModel::FavoriteOverlay::FavoriteOverlay (ColumnListModel& m, int r) : model (m), row (r)
{
    addAndMakeVisible (button);
    auto& laf = model.getPresetBrowserLookAndFeel();
    button.setColours (juce::Colours::white.withAlpha ((juce::uint8) 0x33), laf.textColour.withAlpha ((juce::uint8) 0xcc),
                       laf.textColour);
    refreshShape();
    button.addListener (this);
    setWantsKeyboardFocus (false);
    button.setWantsKeyboardFocus (false);
    setInterceptsMouseClicks (true, true);
}

PresetBrowserColumn::ColumnListModel::FavoriteOverlay::~FavoriteOverlay()
{
    button.removeListener (this);
}

// Reads the favourite state afresh from the browser, so it can be called at any time to bring the
// star up to date. Without a browser the star shows as off.
void PresetBrowserColumn::ColumnListModel::FavoriteOverlay::refreshShape()
{
    auto* browser = model.getPresetBrowser();
    const bool fav = browser != nullptr && browser->getFavorites().isFavorite (model.getFileForRow (row));

    auto& laf = model.getPresetBrowserLookAndFeel();
    // The first flag is false so that the button keeps the bounds given by resized instead of
    // growing to fit the icon.
    button.setShape (laf.createPresetBrowserIcons (fav ? "favorite_on" : "favorite_off"), false, true, true);
    button.setColours (laf.textColour.withAlpha ((juce::uint8) (fav ? 0x80 : 0x33)), laf.textColour.withAlpha ((juce::uint8) 0xcc),
                       laf.textColour);
    // The toggle state records what the star shows now; buttonClicked negates it to get the new
    // state. Nothing is sent, as this only mirrors the stored favourite.
    button.setToggleState (fav, juce::dontSendNotification);
    // Has to follow setShape, which installs the button's own shadow effect and would replace this
    // one.
    button.setComponentEffect (&PresetBrowserLookAndFeelMethods::getIconShadow());
    repaint();
}

void PresetBrowserColumn::ColumnListModel::FavoriteOverlay::resized()
{
    refreshShape();
    const int f = 2 * (int) model.getPresetBrowserLookAndFeel().font.getHeight();
    // The star is a square 8 pixels smaller than two font heights, centred vertically. With a font
    // height of 16 and a row 32 high, f is 32, side is 24 and the button sits at (4, 4). Tiny
    // fonts give a side of 0, not a negative one.
    const int side = juce::jmax (0, f - 8);
    button.setBounds (4, getHeight() / 2 - f / 2 + 4, side, side);
}

// The overlay is laid over the row, so without this test it would swallow the clicks meant for
// selecting the preset.
bool PresetBrowserColumn::ColumnListModel::FavoriteOverlay::hitTest (int x, int y)
{
    return button.getBounds().contains (x, y);
}

// Flips the stored favourite, then redraws from the store, so a failed save leaves the star in its
// old state. The column update must stay the last step: it makes the list box call
// refreshComponentForRow, which deletes the existing overlay, and that can be this object.
void PresetBrowserColumn::ColumnListModel::FavoriteOverlay::buttonClicked (juce::Button*)
{
    auto* browser = model.getPresetBrowser();

    if (browser == nullptr)
        return;

    PresetBrowser::reportIfFailed ("Favourite not saved", browser->getFavorites().setFavorite (model.getFileForRow (row), ! button.getToggleState()));
    refreshShape();

    // The favourites filter may drop the row.
    if (auto* column = findParentComponentOfClass<PresetBrowserColumn>())
        column->updateList();
}

//==============================================================================
PresetBrowserColumn::ColumnListModel::ColumnListModel (PresetBrowser* b, int index, Listener* l)
    : PresetBrowserChildComponentBase (b), columnIndex (index), listener (l)
{
}

// Builds the rows in one of two ways. With a search text or tags it scans all presets below
// totalRoot and ignores the chosen folder; otherwise it lists a single folder. The favourites
// filter runs last in both, and only for column 2.
juce::Array<juce::File> PresetBrowserColumn::ColumnListModel::listEntries() const
{
    auto* browser = getPresetBrowser();
    const bool favouritesOnly = showFavoritesOnly && columnIndex == 2;

    auto dropNonFavourites = [&] (juce::Array<juce::File>& list)
    {
        if (favouritesOnly && browser != nullptr)
            list.removeIf ([&] (const juce::File& f) { return ! browser->getFavorites().isFavorite (f); });
    };

    juce::Array<juce::File> list;

    if (isFilterMode())
    {
        // Stays null without a browser; active tags then reject each file, while a plain text
        // search still works.
        const auto* db = browser != nullptr ? &browser->getTagDataBase() : nullptr;

        for (const auto& f : PresetBrowserFiles::findAllPresets (totalRoot))
        {
            if (! PresetBrowserFiles::matchesSearch (f, totalRoot, searchText))
                continue;

            // A file the tag database does not know is dropped while tags are active.
            if (! activeTags.isEmpty() && (db == nullptr || ! db->isShown (f)))
                continue;

            list.add (f);
        }

        dropNonFavourites (list);
        return list;
    }

    // Favourites are gathered from the whole tree, so a starred preset in another bank is listed
    // even though root points elsewhere.
    const auto folder = showFavoritesOnly ? totalRoot : root;

    // Covers a column whose parent has no selection yet: root is an empty File, which is no
    // directory, and the column gets no rows.
    if (! folder.isDirectory())
        return list;

    list = PresetBrowserFiles::listFolder (folder, displayDirectories, recursive || showFavoritesOnly);

    // Presets that need an expansion the browser cannot find are left out. Folders are kept
    // without being checked.
    if (browser != nullptr)
        list.removeIf ([browser] (const juce::File& f) { return ! f.isDirectory() && ! browser->hasRequiredExpansions (f); });

    dropNonFavourites (list);
    return list;
}

// The call is virtual, so the expansion column fills the same cache with its own folders. Row
// numbers obtained before this call may mean other files afterwards.
void PresetBrowserColumn::ColumnListModel::refreshEntries()
{
    entries = listEntries();
    empty = entries.isEmpty();
}

// Stores the tags here, where they switch on filter mode, and in the database, whose isShown
// answers listEntries reads. The database is built before it receives the tags. The rows do not
// change until the next refreshEntries, so callers follow up with updateList.
void PresetBrowserColumn::ColumnListModel::setActiveTags (const juce::StringArray& tags)
{
    activeTags = tags;

    if (auto* browser = getPresetBrowser())
    {
        auto& db = browser->getTagDataBase();
        db.buildIfNeeded();
        db.setActiveTags (tags);
    }
}

// The browser holds one (column, row) pair for all columns, so both parts must match; comparing
// the row alone would light up the same row in each column.
bool PresetBrowserColumn::ColumnListModel::isMouseHover (int row) const
{
    if (auto* browser = getPresetBrowser())
    {
        const auto hover = browser->getMouseHoverRow();
        return hover.first == columnIndex && hover.second == row;
    }

    return false;
}

// For a preset Bank/Lead/Soft below totalRoot, the full-path favourites view gives the relative
// path including the file extension, and the normal view just "Soft". A row outside the cache
// yields an empty File and so an empty text.
juce::String PresetBrowserColumn::ColumnListModel::getTextForRow (int row) const
{
    const auto f = entries[row];
    auto* browser = getPresetBrowser();

    if (showFavoritesOnly && browser != nullptr && browser->isFullPathFavorites() && f.isAChildOf (totalRoot))
        return f.getRelativePathFrom (totalRoot);

    return f.getFileNameWithoutExtension();
}

void PresetBrowserColumn::ColumnListModel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height,
                                                             bool rowIsSelected)
{
    // A list box may ask for rows past the last entry, and listBox stays null until a column
    // adopts the model.
    if (! juce::isPositiveAndBelow (rowNumber, entries.size()) || listBox == nullptr)
        return;

    // The item is drawn one pixel in from the top and bottom, which leaves a gap of two pixels
    // between neighbouring rows.
    getPresetBrowserLookAndFeel().drawPresetBrowserListItem (g, *listBox, columnIndex, rowNumber, getTextForRow (rowNumber),
                                                             { 0, 1, width, height - 2 }, rowIsSelected, editMode,
                                                             isMouseHover (rowNumber));
}

// The list box hands over ownership of the existing component, so it must be deleted or returned.
// It is always replaced, because an overlay's row is fixed at construction and the star may no
// longer be wanted for this row.
juce::Component* PresetBrowserColumn::ColumnListModel::refreshComponentForRow (int rowNumber, bool, juce::Component* existing)
{
    delete existing;
    auto* browser = getPresetBrowser();

    if (columnIndex == 2 && browser != nullptr && browser->isShowingFavoriteIcons() && juce::isPositiveAndBelow (rowNumber, entries.size()))
        return new FavoriteOverlay (*this, rowNumber);

    return nullptr;
}

// In edit mode a square at the right end of the row, as wide as the row is high, asks for deletion
// instead of selecting. With a visible width of 150 and a row height of 32, a press at x = 119 or
// beyond counts as delete. Presses further left select as usual.
void PresetBrowserColumn::ColumnListModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (editMode && listBox != nullptr)
    {
        const int rowWidth = listBox->getVisibleRowWidth();

        if (juce::roundToInt (e.getMouseDownX()) > rowWidth - listBox->getRowHeight())
        {
            if (auto* browser = getPresetBrowser())
                browser->getModalWindow().askToDelete (columnIndex, entries[row]);

            return;
        }
    }

    // The list scrolls when dragged, so a press that turned into a drag must not also select a
    // preset.
    if (listener != nullptr && ! e.mouseWasDraggedSinceMouseDown())
        listener->newListItemSelected (columnIndex, row, entries[row], false);
}

//==============================================================================
PresetBrowserColumn::ExpansionColumnModel::ExpansionColumnModel (MainController* mc, PresetBrowser* b)
    : ColumnListModel (b, -1, b),
      ControlledObject (mc)
{
}

// Search text, tags and favourites play no part here. Without an expansion handler the column is
// empty.
juce::Array<juce::File> PresetBrowserColumn::ExpansionColumnModel::listEntries() const
{
    juce::Array<juce::File> folders;

    if (auto* handler = ExpansionHandler::getFrom (getMainController()))
        for (int i = 0; i < handler->getNumExpansions(); ++i)
            if (auto* e = handler->getExpansion (i))
                folders.add (e->getRootFolder());

    return folders;
}

// Looks the expansion up by folder, not by row number: listEntries skips null expansions, so a row
// need not match the handler's index.
Expansion* PresetBrowserColumn::ExpansionColumnModel::getExpansionForRow (int row) const
{
    auto* handler = ExpansionHandler::getFrom (getMainController());
    return handler != nullptr ? handler->getExpansionForRootFolder (getFileForRow (row)) : nullptr;
}

juce::String PresetBrowserColumn::ExpansionColumnModel::getTextForRow (int row) const
{
    return ExpansionHandler::findPropertyValue (getExpansionForRow (row), "Name");
}

void PresetBrowserColumn::ExpansionColumnModel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height,
                                                                  bool rowIsSelected)
{
    // The list box keeps its own selection when the selected row is clicked again, while
    // selectedIndex drops to -1. Checking both makes the deselected row look deselected.
    ColumnListModel::paintListBoxItem (rowNumber, g, width, height, rowIsSelected && selectedIndex != -1);
}

void PresetBrowserColumn::ExpansionColumnModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (listener == nullptr || e.mouseWasDraggedSinceMouseDown())
        return;

    // With selectedIndex at 2, a click on row 2 gives -1 and a click on row 0 gives 0. For -1 the
    // lookup below falls outside the cache and returns an empty File, which tells the listener
    // that no expansion is chosen.
    selectedIndex = row == selectedIndex ? -1 : row;
    listener->newListItemSelected (-1, selectedIndex, getFileForRow (selectedIndex), false);
}

// Treated like a plain click on the row, except that it selects in edit mode too and has no delete
// area.
void PresetBrowserColumn::ColumnListModel::returnKeyPressed (int lastRowSelected)
{
    if (listener != nullptr)
        listener->newListItemSelected (columnIndex, lastRowSelected, entries[lastRowSelected], false);
}

//==============================================================================
PresetBrowserColumn::PresetBrowserColumn (MainController* mc, PresetBrowser* b, int index, const juce::File& totalRoot,
                                          ColumnListModel::Listener* listener)
    : PresetBrowserChildComponentBase (b), columnIndex (index), mainController (mc)
{
    editButton = std::make_unique<juce::TextButton> ("Edit");
    addButton = std::make_unique<juce::TextButton> ("Add");
    renameButton = std::make_unique<juce::TextButton> ("Rename");
    deleteButton = std::make_unique<juce::TextButton> ("Delete");

    for (auto* button : { editButton.get(), addButton.get(), renameButton.get(), deleteButton.get() })
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }

    // Stays hidden, since updateButtonVisibility hides it each time as well; on touch devices edit
    // mode is toggled by onTouchAndHold.
    editButton->setVisible (false);

    listModel = std::make_unique<ColumnListModel> (b, index, listener);
    listModel->displayDirectories = index != 2;
    listModel->totalRoot = totalRoot;

    listbox = std::make_unique<juce::ListBox> ();
    // The model needs this pointer to paint rows and to measure the delete area. It does not own
    // the list box.
    listModel->listBox = listbox.get();
    listbox->setModel (listModel.get());
    listbox->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listbox->setWantsKeyboardFocus (true);
    listbox->getViewport()->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    // On mobile devices the row is selected on release, so that a finger starting a scroll does
    // not select what it touches.
    listbox->setRowSelectedOnMouseDown (! QuorDeviceSimulator::isMobileDevice());
    // Passing true includes nested children. Presses and moves land on the row components, and
    // without this the column's mouse handlers would miss them, along with touch-and-hold.
    listbox->addMouseListener (this, true);
    addAndMakeVisible (*listbox);
    setWantsKeyboardFocus (true);

    startTimer (refreshIntervalMs);
    // Comes after the children exist, because setting the size runs resized, which uses the
    // buttons, the list box and the model.
    setSize (150, 300);
}

PresetBrowserColumn::~PresetBrowserColumn()
{
    stopTimer();

    for (auto* button : { editButton.get(), addButton.get(), renameButton.get(), deleteButton.get() })
        button->removeListener (this);

    listbox->removeMouseListener (this);
    // The list box holds a plain pointer to the model and its stars hold references to it, so it
    // is detached and destroyed before the model.
    listbox->setModel (nullptr);
    listbox.reset();
    listModel.reset();
}

// The cache is refilled before updateContent, which asks the model for the new row count. Stars
// exist just for rows on screen; other rows yield null and are skipped. The column itself is
// repainted too, as its background carries the empty-state text.
void PresetBrowserColumn::updateList()
{
    listModel->refreshEntries();
    listbox->updateContent();

    // Row components are made per row index: a changed listing needs fresh ones.
    for (int i = 0; i < listModel->getNumRows(); ++i)
        if (auto* c = dynamic_cast<ColumnListModel::FavoriteOverlay*> (listbox->getComponentForRowNumber (i)))
            c->refreshShape();

    listbox->repaint();
    repaint();
}

// Keeps the two copies of the folder in step: currentRoot decides whether entries can be added or
// edited, and the model's root decides what is listed. The selection is dropped because its row
// number belongs to the old listing. Passing the current folder again is a way to relist it, as
// addEntry does.
void PresetBrowserColumn::setNewRootDirectory (const juce::File& folder)
{
    currentRoot = folder;
    listModel->root = folder;
    listbox->deselectAllRows();
    updateList();
    updateButtonVisibility (false);
}

void PresetBrowserColumn::setSelectedFile (const juce::File& file, juce::NotificationType n)
{
    // Searches the cached rows, so a file created since the last listing is not found until
    // updateList has run. The index is -1 then, yet selectedFile still remembers the file.
    const int index = listModel->indexOf (file);
    selectedFile = file;

    if (auto* expansions = dynamic_cast<ExpansionColumnModel*> (listModel.get()))
        expansions->selectedIndex = index;

    if (index < 0)
    {
        listbox->deselectAllRows();
        repaint();
    }
    else
    {
        listbox->selectRow (index, false, true);
        listbox->scrollToEnsureRowIsOnscreen (index);
        repaint();
    }

    // Selecting a row in the list box does not reach the browser by itself, because the model
    // reacts to clicks and the return key only. An unlisted file is reported as row -1 with an
    // empty File.
    if (n != juce::dontSendNotification)
        if (auto* browser = getPresetBrowser())
            browser->newListItemSelected (columnIndex, index, index >= 0 ? listModel->getFileForRow (index) : juce::File(), false);
}

void PresetBrowserColumn::updateButtonVisibility (bool isReadOnly)
{
    editButton->setVisible (false);
    // Adding needs a real folder to write into, which a search result column does not offer.
    // Rename and Delete also need a selected row, so they vanish whenever the selection is cleared
    // before this runs.
    const bool canEdit = showEditButtons && ! isResultBar && currentRoot.isDirectory() && ! isReadOnly;
    const bool rowSelected = listbox->getNumSelectedRows() > 0;

    addButton->setVisible (canEdit && showAddButton);
    renameButton->setVisible (canEdit && rowSelected && showRenameButton);
    deleteButton->setVisible (canEdit && rowSelected && showDeleteButton);
}

void PresetBrowserColumn::addEntry (const juce::String& newName)
{
    if (! currentRoot.isDirectory())
        return;

    if (columnIndex == 2)
    {
        if (! PresetBrowserFiles::isValidPresetName (newName))
        {
            PresetBrowser::reportIfFailed ("Preset not saved", juce::Result::fail (PresetBrowserFiles::describeBadName (newName)));
            updateButtonVisibility (false);
            return;
        }

        // A free name is written straight to its final place. For a taken name the state goes to a
        // temporary file first, so the existing preset stays untouched while the browser asks
        // whether to replace it.
        auto& handler = mainController->getUserPresetHandler();
        const auto target = currentRoot.getChildFile (newName + PresetBrowserFiles::presetExtension);

        if (! target.existsAsFile())
        {
            PresetBrowser::reportIfFailed ("Preset not saved", handler.writePresetFile (target.getFullPathName(), true));
            setNewRootDirectory (currentRoot);

            if (auto* browser = getPresetBrowser())
            {
                browser->rescanPresets();
                browser->revealLoadedPreset();
            }
        }
        else
        {
            // Created in the target's own folder. A leftover from an earlier attempt is removed
            // before writing, and a failed write is removed again below.
            const auto temp = PresetBrowserFiles::getTemporarySaveFile (target.getParentDirectory());
            temp.deleteFile();
            const auto r = handler.writePresetFile (temp.getFullPathName(), false);

            if (r.failed())
            {
                temp.deleteFile();
                PresetBrowser::reportIfFailed ("Preset not saved", r);
            }
            else if (auto* browser = getPresetBrowser())
            {
                browser->askToReplace (temp, target);
            }
        }
    }
    else
    {
        PresetBrowser::reportIfFailed ("Folder not added", PresetBrowserFiles::createFolder (currentRoot, newName));
        // Relists the folder whether or not the creation succeeded, and clears the selection with
        // it.
        setNewRootDirectory (currentRoot);
    }

    updateButtonVisibility (false);
}

// Value 0 governs the whole button strip, not the Edit button: it decides whether resized reserves
// space for the strip and whether Add, Rename and Delete can appear. Other values outside 1 to 3
// change nothing and skip the layout.
void PresetBrowserColumn::setShowButton (int which, bool shouldBeShown)
{
    switch (which)
    {
        case 0: showEditButtons = shouldBeShown; break;
        case 1: showAddButton = shouldBeShown; break;
        case 2: showRenameButton = shouldBeShown; break;
        case 3: showDeleteButton = shouldBeShown; break;
        default: return;
    }

    resized();
}

// Takes ownership of newModel, which must not be null. The list box is switched over before the
// assignment destroys the old model, so it never points to a deleted one. The final updateList
// fills the new model's cache.
void PresetBrowserColumn::setModel (std::unique_ptr<ColumnListModel> newModel, const juce::File& totalRoot)
{
    newModel->listBox = listbox.get();
    newModel->totalRoot = totalRoot;
    listbox->setModel (newModel.get());
    listModel = std::move (newModel);
    updateList();
}

void PresetBrowserColumn::clearHighlight()
{
    listModel->highlight = false;
    listbox->repaint();
}

void PresetBrowserColumn::update()
{
    auto& laf = getPresetBrowserLookAndFeel();
    // A font height of 16.5 is cut to 16, doubled to 32, and a padding of 4 makes 36. Negative
    // padding cannot push the height below 1. Without padding this equals the height that
    // FavoriteOverlay::resized works with, so the star keeps 4 pixels of margin above and below.
    const int rowHeight = juce::jmax (1, (int) ((double) ((int) laf.font.getHeight() * 2) + rowPadding));
    listbox->setRowHeight (rowHeight);
    listbox->getViewport()->setSingleStepSizes (20, rowHeight);
    listbox->getViewport()->getVerticalScrollBar().setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
    listbox->getViewport()->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId,
                                                             laf.highlightColour.withAlpha ((juce::uint8) 0x1a));
    updateList();
}

// The prompt to select something comes first and applies only while no folder is set and no search
// or tag is active. After that the text depends on the last listing: an empty category column says
// "Add a Category", an empty result column "No results".
juce::String PresetBrowserColumn::getEmptyText() const
{
    if (columnIndex == -1)
        return {};

    const juce::String noun = isResultBar ? "Search results" : columnIndex == 0 ? "Bank" : columnIndex == 1 ? "Category" : "Preset";

    if (currentRoot == juce::File() && listModel->searchText.isEmpty() && listModel->activeTags.isEmpty())
    {
        static const char* words[] = { "Expansion", "Nothing", "Bank", "Column" };
        return juce::String ("Select a ") + words[juce::jlimit (0, 3, columnIndex + 1)];
    }

    if (listModel->empty)
        return isResultBar ? juce::String ("No results") : "Add a " + noun;

    return {};
}

void PresetBrowserColumn::paint (juce::Graphics& g)
{
    getPresetBrowserLookAndFeel().drawPresetBrowserColumnBackground (g, *this, columnIndex,
                                                                     buttonsInsideBorder ? getLocalBounds() : listArea,
                                                                     getEmptyText());
}

// Traced for 150 x 300 with an editButtonOffset of 10 and zero list offsets: the inner area is 148
// x 298, the strip takes 28 from the bottom, and the buttons become 48 x 20 at y = 263. The list
// area shrinks from 270 to 260 and then to 250, and the list box gets 142 x 244.
void PresetBrowserColumn::resized()
{
    listArea = getLocalBounds().reduced (1);
    updateButtonVisibility (false);

    if (showEditButtons)
    {
        auto strip = listArea.removeFromBottom (juce::jmin (28, listArea.getHeight()));
        strip = strip.reduced (2).translated (0, -editButtonOffset);
        const int w = strip.getWidth() / 3;
        const int h = juce::jmax (0, strip.getHeight() - 4);

        addButton->setBounds (strip.getX(), strip.getY(), w, h);
        renameButton->setBounds (strip.getX() + w, strip.getY(), w, h);
        deleteButton->setBounds (strip.getX() + 2 * w, strip.getY(), w, h);

        auto offset = [this] (int i) { return PresetBrowser::toLayoutDouble (listAreaOffset[i]); };

        listArea = { (int) (listArea.getX() + offset (0)), (int) (listArea.getY() + offset (1)),
                     (int) (listArea.getWidth() + offset (2)), (int) (listArea.getHeight() - editButtonOffset + offset (3)) };
        // Takes 10 more pixels off as a gap above the buttons, or whatever is left in a very low
        // column, so the height ends at 0 and not below.
        listArea.setHeight (juce::jmax (0, listArea.getHeight() - juce::jmin (10, listArea.getHeight())));
    }

    listbox->setBounds (listArea.reduced (3));
}

void PresetBrowserColumn::timerCallback()
{
    // Listing reads the disk, so hidden columns skip it and catch up at a later tick once they are
    // showing.
    if (isShowing())
        updateList();
}

void PresetBrowserColumn::buttonClicked (juce::Button* b)
{
    auto* browser = getPresetBrowser();

    if (browser == nullptr)
        return;

    if (b == editButton.get())
    {
        listModel->editMode = ! listModel->editMode;
        listbox->repaint();
        return;
    }

    if (b == addButton.get())
    {
        browser->openDialog (PresetBrowser::DialogAction::Add, columnIndex == 2 ? "New Preset" : "New Directory", {},
                             columnIndex, -1);
        return;
    }

    // Add needs no row and has returned by now; Rename and Delete act on the first selected row
    // and do nothing without one.
    const int row = listbox->getSelectedRow (0);

    if (row < 0)
        return;

    const auto file = listModel->getFileForRow (row);

    if (b == renameButton.get())
        browser->openDialog (PresetBrowser::DialogAction::Rename, file.getFileNameWithoutExtension(), file, columnIndex, row);
    else if (b == deleteButton.get())
        browser->getModalWindow().askToDelete (columnIndex, file);
}

// The selection is cleared because the same row number would point to a different file in the
// filtered list. Clearing the text leaves filter mode, unless tags are active, and brings the
// folder listing back.
void PresetBrowserColumn::labelTextChanged (juce::Label* l)
{
    listModel->searchText = l->getText();
    listbox->deselectAllRows();
    updateList();
}

void PresetBrowserColumn::tagSelectionChanged (const juce::StringArray& newSelection)
{
    // Must precede updateList, whose listing asks the database which files match the tags.
    listModel->setActiveTags (newSelection);
    listbox->deselectAllRows();
    updateList();
}

void PresetBrowserColumn::mouseDown (const juce::MouseEvent& e)
{
    // The event may come from a row inside the list box, so its position is converted to the
    // column's coordinates.
    if (QuorDeviceSimulator::isMobileDevice())
        startTouch (e.getEventRelativeTo (this).getPosition());
}

void PresetBrowserColumn::onTouchAndHold (juce::Point<int>)
{
    // A hold during a drag scroll is ignored. Columns that show the button strip have Delete
    // there, so the hold gesture toggles edit mode only where the strip is turned off.
    if (listbox->getViewport()->isCurrentlyScrollingOnDrag() || showEditButtons)
        return;

    listModel->editMode = ! listModel->editMode;
    listbox->repaint();
}

} // namespace quor
