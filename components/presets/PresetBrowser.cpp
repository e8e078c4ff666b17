/*
 * Drives a preset browser whose folder columns (banks, categories, presets) show one root folder,
 * optionally beside a column of expansions that swaps that root. A selection in one column sets
 * the root of the next, and a selection in the preset column loads the file and shows its notes.
 * Search text, tags and the favourite button feed one filter flag, and resized() reads it to show
 * either the columns or a single result list. The flat list of presets and the index of the loaded
 * one tie these paths together, so whatever changes files or the root rescans before it looks up
 * that index. Renaming, deleting and saving go through file helpers and a modal window that asks
 * before something is replaced.
 */
#include "components/presets/PresetBrowser.h"

#include "components/look_and_feel/AlertWindowLookAndFeel.h"
#include "components/look_and_feel/PopupLookAndFeel.h"
#include "components/presets/PresetBrowserFiles.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "core/main_controller/presets/PresetNotesAndTags.h"
#include "expansions/FullInstrumentExpansion.h"
#include "core/main_controller/presets/PresetFileReader.h"
#include "tools/platform/RegularFile.h"
#include "tools/text/Utf8.h"
#include "tools/helpers/QuorDeviceSimulator.h"

namespace quor
{

namespace preset_browser_detail
{
// Layout options come as arrays of x, y, width and height. Any other size, an empty array
// included, means that the default position is used.
bool hasFourElements (const juce::Array<juce::var>& bounds)
{
    return bounds.size() == 4;
}

// Callers check hasFourElements first. Negative sizes become 0 while positions may stay negative:
// [10, 5, -20, 30] gives x 10, y 5, width 0, height 30.
juce::Rectangle<int> toRectangle (const juce::Array<juce::var>& b)
{
    return { PresetBrowser::toLayoutInt (b[0]), PresetBrowser::toLayoutInt (b[1]), juce::jmax (0, PresetBrowser::toLayoutInt (b[2])),
             juce::jmax (0, PresetBrowser::toLayoutInt (b[3])) };
}

/** The framework's accent colour for editing outlines. */
const juce::Colour accentColour (0xff90ffb1);
} // namespace preset_browser_detail

// The order matters: the root folder is settled before the columns are built on it, the child
// components exist before setSize() lays them out, and the presets are scanned before the loaded
// one is revealed.
PresetBrowser::PresetBrowser (MainController* mc, int width, int height) : ControlledObject (mc)
{
    using namespace preset_browser_detail;
    setName ("Preset Browser");

    // Null when there is no expansion handler, so each later use checks it first.
    expansionHandler = ExpansionHandler::getFrom (mc);
    rootFolder = FrontendHandler::getUserPresetsFolder();

    // A full-instrument expansion brings its own presets.
    if (auto* current = expansionHandler != nullptr && FullInstrumentExpansion::isEnabled (mc) ? expansionHandler->getCurrentExpansion() : nullptr)
        rootFolder = current->getSubDirectory (FileHandlerBase::UserPresets);

    auto& handler = mc->getUserPresetHandler();
    // The tag database is shared through the preset handler, so it has to be pointed at the folder
    // this browser shows.
    handler.getTagDataBase().setRootFolder (rootFolder);

    PresetBrowserFiles::removeStaleTemporaryFiles (rootFolder);
    favorites.load (rootFolder);
    handler.addPresetListener (this);

    bankColumn = std::make_unique<PresetBrowserColumn> (mc, this, 0, rootFolder, this);
    categoryColumn = std::make_unique<PresetBrowserColumn> (mc, this, 1, rootFolder, this);
    presetColumn = std::make_unique<PresetBrowserColumn> (mc, this, 2, rootFolder, this);

    for (auto* c : { bankColumn.get(), categoryColumn.get(), presetColumn.get() })
        addAndMakeVisible (c);

    searchBar = std::make_unique<PresetBrowserSearchBar> (this);
    addAndMakeVisible (*searchBar);

    closeButton = std::make_unique<juce::ShapeButton> ("Close", juce::Colours::white.withAlpha ((juce::uint8) 128),
                                                       juce::Colours::white.withAlpha ((juce::uint8) 204), juce::Colours::white);
    // Added without being shown. Its visibility picks the layout in resized(), so the browser
    // starts with the panel's top row until setShowCloseButton (true) is called.
    addChildComponent (*closeButton);

    noteLabel = std::make_unique<BetterLabel> (this);
    addAndMakeVisible (*noteLabel);
    noteLabel->addListener (this);
    noteLabel->setEditable (true, true);
    noteLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    noteLabel->setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    noteLabel->setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    noteLabel->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    noteLabel->setColour (juce::Label::outlineWhenEditingColourId, accentColour);
    noteLabel->setColour (juce::TextEditor::focusedOutlineColourId, accentColour);
    noteLabel->setJustificationType (juce::Justification::centred);

    tagList = std::make_unique<TagList> (mc, this);
    addAndMakeVisible (*tagList);

    favoriteButton = std::make_unique<juce::ShapeButton> ("Show Favorites", juce::Colours::white, juce::Colours::white,
                                                          juce::Colours::white);
    addAndMakeVisible (*favoriteButton);
    favoriteButton->addListener (this);

    modalWindow = std::make_unique<ModalWindow> (this);
    addAndMakeVisible (*modalWindow);
    modalWindow->setVisible (false);

    getProperties().set ("class", ".preset-browser");
    bankColumn->getListBox().getProperties().set ("id", "#bank");
    categoryColumn->getListBox().getProperties().set ("id", "#category");
    presetColumn->getListBox().getProperties().set ("id", "#preset");

    for (auto* c : { bankColumn.get(), categoryColumn.get(), presetColumn.get() })
        c->getListBox().getProperties().set ("class", ".column");

    noteLabel->getProperties().set ("class", ".notes");

    closeButton->addListener (this);
    closeButton->setShape (PresetBrowserLookAndFeelMethods::createDeleteIcon(), true, true, true);
    closeButton->setComponentEffect (&PresetBrowserLookAndFeelMethods::getIconShadow());

    // Both the browser and the preset column listen to the search text and the tags: the browser
    // to switch between columns and result list, the column for its own contents.
    searchBar->getLabel().addListener (this);
    searchBar->getLabel().addListener (presetColumn.get());
    tagList->addListener (presetColumn.get());
    tagList->addListener (this);
    presetColumn->tagCacheNeedsRebuilding();
    presetColumn->getModel().recursive = true;
    presetColumn->updateList();

    saveButton = std::make_unique<juce::TextButton> ("Save Preset");
    addAndMakeVisible (*saveButton);
    saveButton->addListener (this);

    manageButton = std::make_unique<juce::TextButton> (QuorDeviceSimulator::isMobileDevice() ? "Sync" : "More");
    addAndMakeVisible (*manageButton);
    manageButton->addListener (this);

    // Calls resized(), which does nothing until the modal window and the manage button exist. Both
    // have been created by now.
    setSize (width, height);
    // Kept before a current expansion replaces the root below. selectExpansionFolder() returns to
    // this folder when no expansion is selected.
    defaultRoot = rootFolder;

    if (auto* current = expansionHandler != nullptr ? expansionHandler->getCurrentExpansion() : nullptr)
    {
        rootFolder = current->getSubDirectory (FileHandlerBase::UserPresets);
        selectedExpansion = current;
    }

    bankColumn->setNewRootDirectory (rootFolder);
    // Fills the preset list and finds the loaded preset's index in it, which revealLoadedPreset()
    // needs: with an index of -1 it does nothing.
    rescanPresets();
    revealLoadedPreset();

    setOpaque (false);
    setLookAndFeel (&ownLookAndFeel);
    updateFavoriteButton();

    // Registered once the columns exist, because a change of expansion rebuilds their models. A
    // disabled expansion system is not listened to.
    if (expansionHandler != nullptr && expansionHandler->isEnabled())
        expansionHandler->addListener (this);

    for (auto* c : { bankColumn.get(), categoryColumn.get(), presetColumn.get() })
        c->update();

    searchBar->update();
    noteLabel->update();
    resized();
}

// The preset handler and the expansion handler are not owned here, so the browser must leave their
// listener lists before it goes. The labels, the tag list and the buttons are detached while they
// still exist.
PresetBrowser::~PresetBrowser()
{
    if (expansionHandler != nullptr)
        expansionHandler->removeListener (this);

    getMainController()->getUserPresetHandler().removePresetListener (this);
    searchBar->getLabel().removeListener (this);
    searchBar->getLabel().removeListener (presetColumn.get());
    tagList->removeListener (this);
    tagList->removeListener (presetColumn.get());
    noteLabel->removeListener (this);

    for (auto* b : { (juce::Button*) closeButton.get(), (juce::Button*) favoriteButton.get(), (juce::Button*) saveButton.get(),
                     (juce::Button*) manageButton.get() })
        b->removeListener (this);

    modalWindow.reset();
    // The look and feel is a member of this object, and JUCE requires that no component still
    // refers to it when it is destroyed.
    setLookAndFeel (nullptr);
}

// Layout values can be of any type, so only numbers and booleans count: a string or a missing
// value gives the fallback, as do NaN and infinity. The rest is limited to +/-100000, so 250000
// becomes 100000 and true becomes 1.
double PresetBrowser::toLayoutDouble (const juce::var& v, double fallback)
{
    if (! (v.isInt() || v.isInt64() || v.isDouble() || v.isBool()))
        return fallback;

    const auto d = (double) v;
    return std::isfinite (d) ? juce::jlimit (-100000.0, 100000.0, d) : fallback;
}

// The limit in toLayoutDouble() keeps the value well inside the range of int, so the cast is
// defined. It cuts towards zero: 12.7 becomes 12 and -12.7 becomes -12.
int PresetBrowser::toLayoutInt (const juce::var& v, int fallback)
{
    return (int) toLayoutDouble (v, (double) fallback);
}

PresetTagDataBase& PresetBrowser::getTagDataBase()
{
    return getMainController()->getUserPresetHandler().getTagDataBase();
}

// Index -1 is the expansion column if there is one. Indices other than -1, 0 and 1 give the preset
// column, and so does -1 without an expansion column, so the result is a valid reference for any
// index.
PresetBrowserColumn& PresetBrowser::getColumn (int index)
{
    if (index == -1 && expansionColumn != nullptr)
        return *expansionColumn;

    return index == 0 ? *bankColumn : index == 1 ? *categoryColumn : *presetColumn;
}

// Listed from left to right as on screen, with the expansion column first if it exists. The loops
// that skip it name the three other columns themselves.
juce::Array<PresetBrowserColumn*> PresetBrowser::getAllColumns() const
{
    juce::Array<PresetBrowserColumn*> columns;

    if (expansionColumn != nullptr)
        columns.add (expansionColumn.get());

    columns.addArray ({ bankColumn.get(), categoryColumn.get(), presetColumn.get() });
    return columns;
}

// A look and feel set from outside is used if it implements the browser's drawing methods.
// Otherwise the browser's own one steps in, so callers need no null check.
PresetBrowserLookAndFeelMethods& PresetBrowser::getPresetBrowserLookAndFeel()
{
    if (auto* methods = dynamic_cast<PresetBrowserLookAndFeelMethods*> (&getLookAndFeel()))
        return *methods;

    return ownLookAndFeel;
}

//==============================================================================
void PresetBrowser::applyOptions (const Options& o)
{
    // The expansion column is created or removed first, because getAllColumns() and the column
    // count in the layout below depend on it.
    if (o.showExpansions)
    {
        const auto folder = expansionHandler != nullptr ? expansionHandler->getExpansionFolder() : juce::File();
        // A second call with expansions shown replaces the column, so pointers to the old one must
        // not be kept.
        expansionColumn = std::make_unique<PresetBrowserColumn> (getMainController(), this, -1, folder, this);
        addAndMakeVisible (*expansionColumn);
        expansionColumn->getListBox().getProperties().set ("id", "#expansion");
        expansionColumn->getListBox().getProperties().set ("class", ".column");
        // Replaces the model the column was created with by one that lists expansions.
        expansionColumn->setModel (std::make_unique<PresetBrowserColumn::ExpansionColumnModel> (getMainController(), this), folder);
        expansionColumn->setNewRootDirectory (folder);
        revealLoadedPreset();
    }
    else
    {
        expansionColumn.reset();
    }

    auto& laf = getPresetBrowserLookAndFeel();
    laf.backgroundColour = o.backgroundColour;
    laf.font = o.font;
    laf.highlightColour = o.highlightColour;
    favoriteButton->setColours (o.highlightColour.withAlpha ((juce::uint8) 0xb2), o.highlightColour.withAlpha ((juce::uint8) 0x80),
                                o.highlightColour.withAlpha ((juce::uint8) 0x99));
    // An opaque component must fill its whole area, since JUCE does not draw what lies behind it.
    // A background with any transparency therefore makes the browser non-opaque.
    setOpaque (o.backgroundColour.getAlpha() == 0xff);
    laf.textColour = o.textColour;

    // May lay out at once with the old widths and bounds; the resized() at the end applies the
    // ones stored below.
    setNumColumns (o.numColumns);

    columnWidthRatios = o.columnWidthRatios;
    searchBarBounds = o.searchBarBounds;
    favoriteButtonBounds = o.favoriteButtonBounds;
    moreButtonBounds = o.moreButtonBounds;
    saveButtonBounds = o.saveButtonBounds;

    setShowButton (0, o.showFolderButton);
    setShowButton (1, o.showSaveButton);

    for (auto* c : getAllColumns())
    {
        c->showEditButtons = o.showEditButtons;
        c->showAddButton = o.showAddButton;
        c->showRenameButton = o.showRenameButton;
        c->showDeleteButton = o.showDeleteButton;
        c->buttonsInsideBorder = o.buttonsInsideBorder;
        c->editButtonOffset = o.editButtonOffset;
        c->listAreaOffset = o.listAreaOffset;
        // Element 0 belongs to the expansion column.
        c->rowPadding = toLayoutDouble (o.columnRowPadding[c->getColumnIndex() + 1]);
        c->resized();
    }

    // The tag list has something to edit only while it has a current file.
    tagList->getEditButton().setVisible (o.showEditButtons && tagList->getCurrentFile() != juce::File());

    setShowSearchBar (o.showSearchBar);
    setShowNotesLabel (o.showNotesLabel);
    showFavoriteIcons = o.showFavoriteIcons;
    fullPathFavorites = o.fullPathFavorites;

    searchBar->update();

    for (auto* c : getAllColumns())
        c->update();

    noteLabel->update();
    tagList->update();
    modalWindow->update();
    resized();
    repaint();
}

// Values are limited to 1 to 3, so 0 gives one column and 7 gives three. The expansion column is
// not counted.
void PresetBrowser::setNumColumns (int n)
{
    n = juce::jlimit (1, 3, n);

    if (n == numColumns)
        return;

    numColumns = n;
    resized();

    // A single column lists presets straight from the root folder, and rescanPresets() is what
    // points it there.
    if (numColumns == 1)
        rescanPresets();
}

// 0 is the manage button and 1 the save button. Other values change no button and only repeat the
// layout.
void PresetBrowser::setShowButton (int which, bool shouldBeShown)
{
    if (which == 0)
        manageButton->setVisible (shouldBeShown);
    else if (which == 1)
        saveButton->setVisible (shouldBeShown);

    resized();
}

// Reaches the bank, category and preset columns; the expansion column keeps its buttons as they
// are.
void PresetBrowser::setShowEditButtons (int which, bool shouldBeShown)
{
    for (auto* c : { bankColumn.get(), categoryColumn.get(), presetColumn.get() })
        c->setShowButton (which, shouldBeShown);
}

void PresetBrowser::setButtonsInsideBorder (bool inside)
{
    for (auto* c : getAllColumns())
    {
        c->buttonsInsideBorder = inside;
        c->repaint();
    }
}

void PresetBrowser::setEditButtonOffset (int offset)
{
    for (auto* c : getAllColumns())
    {
        c->editButtonOffset = offset;
        c->resized();
    }
}

void PresetBrowser::setListAreaOffset (juce::Array<juce::var> offset)
{
    for (auto* c : getAllColumns())
    {
        c->listAreaOffset = offset;
        c->resized();
    }
}

// The array starts with the expansion column, whose index is -1, so the bank column reads element
// 1. An element beyond the end reads as a void value, for which toLayoutDouble() returns its
// default.
void PresetBrowser::setColumnRowPadding (juce::Array<juce::var> padding)
{
    for (auto* c : getAllColumns())
    {
        c->rowPadding = toLayoutDouble (padding[c->getColumnIndex() + 1]);
        c->update();
    }
}

// The layout is repeated only on a real change, because the note label's row is given to the lists
// when it is hidden.
void PresetBrowser::setShowNotesLabel (bool shouldBeShown)
{
    if (noteLabel->isVisible() != shouldBeShown)
    {
        noteLabel->setVisible (shouldBeShown);
        resized();
    }
}

void PresetBrowser::setShowSearchBar (bool shouldBeShown)
{
    if (searchBar->isVisible() != shouldBeShown)
    {
        searchBar->setVisible (shouldBeShown);
        resized();
    }
}

// The button itself is shown or hidden by layoutPanelTopRow(), which is why the layout must run
// again.
void PresetBrowser::setShowFavoriteIcons (bool shouldBeShown)
{
    showFavoriteIcons = shouldBeShown;
    presetColumn->updateList();
    resized();
}

void PresetBrowser::setHighlightColourAndFont (juce::Colour highlight, juce::Colour background, juce::Font f)
{
    auto& laf = getPresetBrowserLookAndFeel();
    laf.highlightColour = highlight;
    laf.backgroundColour = background;
    laf.font = f;
    setOpaque (background.getAlpha() == 0xff);
    repaint();
}

void PresetBrowser::setShowCloseButton (bool shouldBeShown)
{
    closeButton->setVisible (shouldBeShown);
    resized();
}

//==============================================================================
void PresetBrowser::paint (juce::Graphics& g)
{
    getPresetBrowserLookAndFeel().drawPresetBrowserBackground (g, *this);
}

// Works from top to bottom: the top row returns the y where the rest begins, the note and tag rows
// take their share, and what is left goes to the result list or the columns.
void PresetBrowser::resized()
{
    using namespace preset_browser_detail;

    // These two are tested because the constructor creates the manage button last and the layout
    // touches all the others.
    if (modalWindow == nullptr || manageButton == nullptr)
        return;

    modalWindow->setBounds (getLocalBounds());

    const bool searchHasBounds = hasFourElements (searchBarBounds);

    // A search bar with its own bounds is placed here, and the top row methods then leave it
    // alone.
    if (searchBar->isVisible() && searchHasBounds)
        searchBar->setBounds (toRectangle (searchBarBounds));

    const int top = closeButton->isVisible() ? layoutWindowTopRow (searchHasBounds) : layoutPanelTopRow (searchHasBounds);

    // While a filter is active the preset column alone shows the results, so the bank and category
    // columns are hidden whatever the column count.
    bankColumn->setVisible (! filterActive && numColumns > 1);
    categoryColumn->setVisible (! filterActive && numColumns > 2);
    presetColumn->isResultBar = filterActive;
    presetColumn->updateButtonVisibility (false);

    const auto listArea = layoutNoteAndTagRows (top);

    if (filterActive)
        layoutResultList (listArea);
    else
        layoutColumns (listArea);
}

// The row with a close button, which sits above the others. At width 300 the save button covers x
// 197 to 297, the manage button 3 to 103, and the search bar gets the 94 pixels between them. When
// space is short the save button is served first, then the manage button, then the search bar.
int PresetBrowser::layoutWindowTopRow (bool searchHasBounds)
{
    const int width = getWidth();
    closeButton->setBounds (width - 35, 5, 20, 20);
    const int w = juce::jmin (width - 6, 100);
    saveButton->setBounds (width - 3 - w, 35, w, 30);
    const int rest = width - 6 - w;
    const int w2 = juce::jmin (rest, 100);
    manageButton->setBounds (3, 35, w2, 30);

    if (searchBar->isVisible() && ! searchHasBounds)
        searchBar->setBounds (w2 + 3, 35, rest - w2, 30);

    // The buttons start at 35 and are 30 high, which leaves a gap of 5 before the lists.
    return 70;
}

// The row without a close button. Here x is the next free position from the left and rest the
// width still free. At width 500 with favourites shown, save takes 397 to 497, manage 3 to 103,
// the favourite button 103 to 133, and after a gap of 10 the search bar fills 143 to 397. A button
// with its own bounds takes nothing from the row, while a hidden save or manage button without
// them still keeps its space.
int PresetBrowser::layoutPanelTopRow (bool searchHasBounds)
{
    using namespace preset_browser_detail;

    int rest = getWidth() - 6, x = 3;

    if (hasFourElements (saveButtonBounds))
        saveButton->setBounds (toRectangle (saveButtonBounds));
    else
    {
        const int w = juce::jmin (rest, 100);
        saveButton->setBounds (rest - w + 3, 6, w, 30);
        rest -= w;
    }

    if (hasFourElements (moreButtonBounds))
        manageButton->setBounds (toRectangle (moreButtonBounds));
    else
    {
        const int w = juce::jmin (rest, 100);
        manageButton->setBounds (3, 6, w, 30);
        x = w + 3;
        rest -= w;
    }

    favoriteButton->setVisible (showFavoriteIcons);

    if (showFavoriteIcons)
    {
        if (hasFourElements (favoriteButtonBounds))
            favoriteButton->setBounds (toRectangle (favoriteButtonBounds));
        else
        {
            const int w = juce::jmin (rest, 30);
            favoriteButton->setBounds (x, 6, w, 30);
            x += w;
            rest -= w;
        }
    }

    const int gap = juce::jmin (rest, 10);
    x += gap;
    rest -= gap;

    if (searchBar->isVisible() && ! searchHasBounds)
        searchBar->setBounds (x, 6, rest, 30);

    // With nothing to show, the row collapses and the lists start at the top. A search bar of
    // height 0 counts as not shown.
    const bool anyTopRow = manageButton->isVisible() || saveButton->isVisible() || showFavoriteIcons
                           || (searchBar->isVisible() && searchBar->getHeight() > 0);
    return anyTopRow ? 40 : 0;
}

// Takes rows from the top and returns what is left for the lists, with margins of 3 at the sides
// and the bottom. At height 300 with top 40, notes use 40 and tags 30, so the lists get y 110 and
// height 187, ending at 297.
juce::Rectangle<int> PresetBrowser::layoutNoteAndTagRows (int top)
{
    const int width = getWidth();
    int h = getHeight() - top - 3;
    int y = top;

    if (noteLabel->isVisible())
    {
        // A row never takes more than the height that is left, so in a low window the notes shrink
        // before the tags get any space.
        const int n = juce::jmin (h, 40);
        noteLabel->setBounds (6, top + 5, juce::jmax (width - 12, 0), juce::jmax (n - 10, 0));
        y += n;
        h -= n;
    }

    // The tag list has no show option of its own here: it appears as soon as it has tags.
    tagList->setVisible (tagList->hasTags());

    if (tagList->hasTags())
    {
        const int t = juce::jmin (h, 30);
        tagList->setBounds (3, y, width - 6, t);
        y += t;
        h -= t;
    }

    return { 3, y, width - 6, h };
}

void PresetBrowser::layoutResultList (juce::Rectangle<int> listArea)
{
    int x = 3, f = listArea.getWidth();

    // The expansion column keeps its place beside the results.
    if (expansionColumn != nullptr)
    {
        // layoutColumns() makes the column 4 pixels narrower than its share, so adding 4 gives the
        // share back: a column 96 wide stands for a share of 100, and the results start at x 105.
        const int e = juce::jmin (f, expansionColumn->getWidth() + 4);
        x = e + 3;
        f -= e;
    }

    presetColumn->setBounds (x + 2, listArea.getY() + 2, juce::jmax (f - 4, 0), juce::jmax (listArea.getHeight() - 4, 0));
    presetColumn->repaint();
}

// The ratios apply only if there is exactly one for each column shown, the expansion column
// included; otherwise all columns are equally wide. Ratios are limited to 0 to 1 and refer to the
// full width of the browser: 600 with 0.25, 0.25 and 0.5 gives 150, 150 and 300.
juce::Array<int> PresetBrowser::getColumnWidths (int numShown) const
{
    const int width = getWidth();
    juce::Array<int> widths;

    for (int i = 0; i < numShown; ++i)
    {
        if (columnWidthRatios.size() == numShown)
            widths.add (juce::roundToInt (juce::jlimit (0.0, 1.0, toLayoutDouble (columnWidthRatios[i])) * width));
        else
            widths.add (juce::roundToInt ((double) width / numShown));
    }

    return widths;
}

void PresetBrowser::layoutColumns (juce::Rectangle<int> listArea)
{
    // The expansion column, when present, takes the first width and moves the others up by one.
    // With four columns the bank reads width 1, the category 2 (n - 2) and the presets 3 (n - 1).
    const int n = juce::jlimit (1, 4, expansionColumn != nullptr ? numColumns + 1 : numColumns);
    const auto widths = getColumnWidths (n);
    const int y = listArea.getY(), listHeight = juce::jmax (listArea.getHeight() - 4, 0);
    int x = 3, f = listArea.getWidth();

    // Gives a column its share, but no more than is left, and moves on to the right. The widths
    // add up to the full width while the area is 6 pixels narrower, so with three equal columns at
    // width 600 the last gets 194 instead of 200.
    auto place = [&] (PresetBrowserColumn& c, int w)
    {
        const int cw = juce::jmin (f, w);
        c.setBounds (x + 2, y + 2, juce::jmax (cw - 4, 0), listHeight);
        x += cw;
        f -= cw;
    };

    if (expansionColumn != nullptr)
    {
        const int e = juce::jmin (f, widths[0]);
        expansionColumn->setBounds (5, y + 2, juce::jmax (e - 4, 0), listHeight);
        x = e + 3;
        f -= e;
    }

    if (numColumns > 1)
        place (*bankColumn, widths[expansionColumn != nullptr ? 1 : 0]);

    if (numColumns > 2)
        place (*categoryColumn, widths[n - 2]);

    place (*presetColumn, widths[n - 1]);
}

// The favourite icon is drawn by the look and feel, so a new one needs a new shape. The check
// covers changes that arrive before the constructor has made the button.
void PresetBrowser::lookAndFeelChanged()
{
    if (favoriteButton != nullptr)
        updateFavoriteButton();
}

//==============================================================================
void PresetBrowser::rescanPresets()
{
    allPresets = PresetBrowserFiles::findAllPresets (rootFolder);
    currentPresetIndex = allPresets.indexOf (getMainController()->getUserPresetHandler().getCurrentlyLoadedFile());

    if (numColumns == 1)
    {
        presetColumn->setNewRootDirectory (rootFolder);
        presetColumn->clearHighlight();
        // With index -1 the array returns an empty file, so no check is needed before the lookup.
        // Other lookups with this index rely on the same behaviour.
        presetColumn->setSelectedFile (allPresets[currentPresetIndex], juce::dontSendNotification);
        bankColumn->clearHighlight();
        presetColumn->updateButtonVisibility (false);
    }

    // The tags were collected for the old set of files, so the database has to build them again.
    getTagDataBase().setNeedsRebuild();
}

// Derives the folders from the path of the loaded preset. For root/A/B/P, three columns select
// bank A and category B; with two columns the folder that holds the preset is itself the bank. The
// selections are silent, so showing the preset does not load it again.
void PresetBrowser::revealLoadedPreset()
{
    if (currentPresetIndex == -1)
        return;

    const auto preset = allPresets[currentPresetIndex];
    const auto category = preset.getParentDirectory();
    const auto bank = numColumns == 2 ? category : category.getParentDirectory();

    if (numColumns > 1)
    {
        currentBankFolder = bank;
        bankColumn->setSelectedFile (bank, juce::dontSendNotification);
    }

    if (numColumns > 2)
    {
        currentCategoryFolder = category;
        categoryColumn->setNewRootDirectory (bank);
        categoryColumn->setSelectedFile (category, juce::dontSendNotification);
    }

    presetColumn->setNewRootDirectory (numColumns == 1 ? rootFolder : category);
    presetColumn->setSelectedFile (preset, juce::dontSendNotification);
    saveButton->setEnabled (true);

    if (auto* current = expansionColumn != nullptr && expansionHandler != nullptr ? expansionHandler->getCurrentExpansion() : nullptr)
        expansionColumn->setSelectedFile (current->getRootFolder(), juce::dontSendNotification);

    for (auto* c : { bankColumn.get(), categoryColumn.get(), presetColumn.get() })
        c->updateButtonVisibility (false);
}

void PresetBrowser::refreshColumns()
{
    for (auto* c : { bankColumn.get(), categoryColumn.get(), presetColumn.get() })
        c->updateList();
}

// The folder whose presets the last column lists: the category with three columns, the bank with
// two and the root with one. It can be an empty file if nothing is selected.
juce::File PresetBrowser::getPresetColumnRootForColumns() const
{
    return numColumns == 3 ? currentCategoryFolder : numColumns == 2 ? currentBankFolder : rootFolder;
}

// Deleting asks a question about the file and uses neither the text nor the row.
void PresetBrowser::openDialog (DialogAction action, const juce::String& preEnteredText, const juce::File& file,
                                int columnIndex, int rowIndex)
{
    if (action == DialogAction::Delete)
        modalWindow->askToDelete (columnIndex, file);
    else
        modalWindow->pushAction (action, preEnteredText, columnIndex, rowIndex, file);
}

void PresetBrowser::askToReplace (const juce::File& source, const juce::File& target)
{
    modalWindow->askToReplace (source, target);
}

void PresetBrowser::showNotesOf (const juce::File& f)
{
    // A label lays out all of its text on every paint: notes of megabytes would hold the
    // browser for seconds. Long notes show their beginning, and cannot be edited there (the
    // edit would write the shortened text back over the whole notes).
    auto notes = PresetNotesAndTags::getNotes (f);
    const bool shortened = notes.length() > maxShownNoteCharacters;

    if (shortened)
        notes = notes.substring (0, maxShownNoteCharacters).trimEnd() + juce::String::fromUTF8 (" \xe2\x80\xa6");

    noteLabel->setEditable (! shortened, ! shortened);
    noteLabel->setTooltip (shortened ? "The notes are too long to show or edit here" : juce::String());
    // Set without notification, because labelTextChanged() would write the text straight back into
    // the preset as its notes.
    noteLabel->setText (notes, juce::dontSendNotification);
}

// A missing file is ignored. The preset list is not rescanned here, so a file that it lacks leaves
// the index at -1, and edited notes are then not written.
void PresetBrowser::loadPresetFile (const juce::File& f)
{
    if (! f.existsAsFile())
        return;

    getMainController()->getUserPresetHandler().loadPresetFileLogged (f);
    currentPresetIndex = allPresets.indexOf (f);
    showNotesOf (f);
    saveButton->setEnabled (true);
}

void PresetBrowser::reportIfFailed (const juce::String& title, const juce::Result& r)
{
    if (r.failed())
        PresetHandler::showMessageWindow (title, r.getErrorMessage(), 3);
}

// Accepts 0 to 2. The expansion column, index -1, is left out, as entries are added only to the
// bank, category and preset columns.
void PresetBrowser::addEntry (int columnIndex, const juce::String& name)
{
    if (juce::isPositiveAndBelow (columnIndex, 3))
        getColumn (columnIndex).addEntry (name);
}

// Returns column and row index. The row comes from the list box and is -1 over an empty part of
// the list; -9000 for both means that the mouse is over no column, since -1 already stands for the
// expansion column.
std::pair<int, int> PresetBrowser::getMouseHoverRow() const
{
    const auto screen = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();

    for (auto* c : getAllColumns())
    {
        if (c == nullptr || ! c->isVisible())
            continue;

        const auto local = c->getLocalPoint (nullptr, screen);

        if (! c->getLocalBounds().contains (local))
            continue;

        auto& list = const_cast<PresetBrowserColumn*> (c)->getListBox();
        const auto inList = list.getLocalPoint (nullptr, screen);
        return { c->getColumnIndex(), list.getRowContainingPosition (inList.x, inList.y) };
    }

    return { -9000, -9000 };
}

// Adds to an existing object, or replaces any other value with a new one. An event on neither a
// list nor one of the two buttons adds nothing.
void PresetBrowser::attachAdditionalMouseProperties (const juce::MouseEvent& e, juce::var& object)
{
    if (! object.isObject())
        object = juce::var (new juce::DynamicObject());

    auto* o = object.getDynamicObject();

    if (auto* list = e.eventComponent != nullptr ? e.eventComponent->findParentComponentOfClass<juce::ListBox>() : nullptr)
    {
        auto* column = list->findParentComponentOfClass<PresetBrowserColumn>();
        // The event usually comes from a component inside the list, so its position is converted
        // to the list's coordinates before the row is looked up.
        const auto inList = list->getLocalPoint (e.eventComponent, e.getPosition());
        const int row = list->getRowContainingPosition (inList.x, inList.y);
        o->setProperty ("target", "listItem");
        o->setProperty ("rowIndex", row);
        o->setProperty ("columnIndex", column != nullptr ? column->getColumnIndex() : -1);
        o->setProperty ("file", column != nullptr ? column->getModel().getFileForRow (row).getFullPathName() : juce::String());
    }
    else if (e.eventComponent == favoriteButton.get())
    {
        o->setProperty ("target", "favoriteButton");
        o->setProperty ("buttonState", favoriteButton->getToggleState());
    }
    else if (e.eventComponent == saveButton.get())
    {
        o->setProperty ("target", "saveButton");
    }
}

//==============================================================================
void PresetBrowser::newListItemSelected (int columnIndex, int, const juce::File& file, bool)
{
    auto& handler = getMainController()->getUserPresetHandler();

    if (columnIndex == -1)
    {
        selectExpansionFolder (file);
        return;
    }

    if (columnIndex == 0)
    {
        currentBankFolder = file;

        // With three columns a new bank empties the preset column until a category is chosen. With
        // fewer, the bank's presets are listed directly and the loaded one is selected if it is
        // among them.
        if (numColumns == 3)
        {
            categoryColumn->setNewRootDirectory (file);
            currentCategoryFolder = juce::File();
            presetColumn->setNewRootDirectory ({});
            categoryColumn->clearHighlight();
            presetColumn->clearHighlight();
            bankColumn->updateButtonVisibility (false);
        }
        else
        {
            presetColumn->setNewRootDirectory (file);
            presetColumn->clearHighlight();
            presetColumn->setSelectedFile (allPresets[currentPresetIndex], juce::dontSendNotification);
            bankColumn->clearHighlight();
            bankColumn->updateButtonVisibility (false);
            presetColumn->updateButtonVisibility (false);
        }

        noteLabel->setText ({}, juce::dontSendNotification);
    }
    else if (columnIndex == 1)
    {
        currentCategoryFolder = file;
        presetColumn->setNewRootDirectory (file);
        presetColumn->clearHighlight();
        presetColumn->setSelectedFile (allPresets[currentPresetIndex], juce::dontSendNotification);
        bankColumn->clearHighlight();
        categoryColumn->updateButtonVisibility (false);
        presetColumn->updateButtonVisibility (false);
        noteLabel->setText ({}, juce::dontSendNotification);
    }
    else if (columnIndex == 2)
    {
        // The expansion whose presets are shown becomes current (or none).
        if (expansionHandler != nullptr)
            expansionHandler->setCurrentExpansion (selectedExpansion.get(), juce::sendNotificationSync);

        if (file.existsAsFile())
        {
            handler.loadPresetFileLogged (file);

            // A file created since the last scan is not in the list yet; without the rescan its
            // index would be -1.
            if (allPresets.indexOf (file) < 0)
                rescanPresets();

            currentPresetIndex = allPresets.indexOf (file);
            showNotesOf (file);
            saveButton->setEnabled (true);
        }

        bankColumn->clearHighlight();
        categoryColumn->clearHighlight();
        presetColumn->updateButtonVisibility (false);
    }
}

// An empty folder means that no expansion is selected. When a preset is picked,
// newListItemSelected() makes its expansion current, which can lead back here through
// currentExpansionChanged(); the test for the folder already shown then keeps the columns from
// being rebuilt during the selection.
void PresetBrowser::selectExpansionFolder (const juce::File& folder)
{
    const auto presetsOf = [] (const juce::File& root) { return root.getChildFile (FileHandlerBase::getFolderName (FileHandlerBase::UserPresets)); };

    // The presets of that expansion are shown already.
    if (folder != juce::File() && rootFolder.isAChildOf (folder))
        return;

    currentBankFolder = juce::File();
    currentCategoryFolder = juce::File();
    currentPresetIndex = 0;

    if (folder == juce::File())
    {
        // In full-instrument mode presets belong to expansions, so without one there is no root
        // and the columns are empty.
        rootFolder = FullInstrumentExpansion::isEnabled (getMainController()) ? juce::File() : defaultRoot;
        selectedExpansion = nullptr;
    }
    else
    {
        rootFolder = presetsOf (folder);
        selectedExpansion = expansionHandler != nullptr ? expansionHandler->getExpansionForRootFolder (folder) : nullptr;
    }

    if (expansionColumn != nullptr)
        expansionColumn->repaint();

    // Fresh models for the new tree; the preset column keeps the browser's filter.
    const auto& oldPresets = presetColumn->getModel();
    // The settings are copied into the new model before setModel() below replaces the old one, to
    // which oldPresets is only a reference.
    auto presets = std::make_unique<PresetBrowserColumn::ColumnListModel> (this, 2, this);
    presets->displayDirectories = false;
    presets->recursive = true;
    presets->searchText = oldPresets.searchText;
    presets->activeTags = oldPresets.activeTags;
    presets->showFavoritesOnly = oldPresets.showFavoritesOnly;

    bankColumn->setModel (std::make_unique<PresetBrowserColumn::ColumnListModel> (this, 0, this), rootFolder);
    bankColumn->setNewRootDirectory (rootFolder);
    categoryColumn->setModel (std::make_unique<PresetBrowserColumn::ColumnListModel> (this, 1, this), rootFolder);
    // The bank was cleared above, so the category column stays empty until a bank is selected.
    categoryColumn->setNewRootDirectory (currentBankFolder);
    presetColumn->setModel (std::move (presets), rootFolder);
    presetColumn->setNewRootDirectory ({});

    // Favourites are loaded per root folder, so they have to follow the new root.
    favorites.load (rootFolder);
    rescanPresets();
}

void PresetBrowser::expansionListChanged (Expansion*)
{
    if (expansionColumn != nullptr)
        expansionColumn->updateList();
}

// The flag makes the next userPresetLoaded() select the whole path again, even if the index
// already points at that preset. Without an expansion column the folder is empty and the default
// root is shown.
void PresetBrowser::currentExpansionChanged (Expansion* e)
{
    expansionChangePending = true;
    newListItemSelected (-1, -1, expansionColumn != nullptr && e != nullptr ? e->getRootFolder() : juce::File(), false);
}

// True if the preset names no expansion that is absent. It also returns true for folders and when
// expansions are not in use, as nothing can be required then.
bool PresetBrowser::hasRequiredExpansions (MainController* mc, const juce::File& file)
{
    auto* handler = ExpansionHandler::getFrom (mc);

    if (handler == nullptr || ! handler->isEnabled() || file.isDirectory())
        return true;

    // The attribute is looked for in the text, without parsing the whole preset; a file that
    // cannot be read as a preset is left to the preset reader, which refuses it when loaded.
    juce::MemoryBlock bytes;

    juce::String text;

    if (RegularFile::read (file, PresetFileReader::maxFileBytes, bytes).failed() || utf8::toText (bytes.getData(), bytes.getSize(), text).failed())
        return true;

    const juce::String marker ("RequiredExpansions=\"");

    if (! text.contains (marker))
        return true;

    // For RequiredExpansions="A;B" this gives A and B. If only A is installed, B remains after the
    // loop below and the result is false. An empty attribute leaves no names and gives true.
    auto names = juce::StringArray::fromTokens (text.fromFirstOccurrenceOf (marker, false, false).upToFirstOccurrenceOf ("\"", false, false), ";", "");
    names.removeEmptyStrings();

    for (const auto& installed : handler->getExpansionNames())
        names.removeString (installed);

    return names.isEmpty();
}

// Column 2 lists presets in every arrangement. With two or one columns the last index of that
// arrangement, 1 or 0, is treated as the preset column as well.
bool PresetBrowser::listsPresets (int columnIndex) const
{
    return columnIndex == 2 || (columnIndex == 1 && numColumns == 2) || (columnIndex == 0 && numColumns == 1);
}

// Folders are renamed in place and the columns below them reloaded. For presets the new name is
// checked first, and an existing target leads to a question instead of a move.
void PresetBrowser::renameColumnEntry (int columnIndex, const juce::File& entry, const juce::String& newName)
{
    const bool isBank = columnIndex == 0 && numColumns > 1;
    const bool isCategory = columnIndex == 1 && numColumns == 3;
    const bool isPreset = listsPresets (columnIndex);

    if (newName.isEmpty())
    {
        rescanPresets();
        return;
    }

    if (isBank || isCategory)
    {
        juce::File renamed;
        const auto r = PresetBrowserFiles::renameFolder (entry, newName, renamed);

        if (r.failed())
        {
            reportIfFailed ("Folder not renamed", r);
            return;
        }

        if (isBank)
        {
            // Another bank than the selected one may be renamed; the selection then stays where it
            // is.
            if (currentBankFolder == entry)
                currentBankFolder = renamed;

            bankColumn->setNewRootDirectory (rootFolder);
            bankColumn->setSelectedFile (currentBankFolder, juce::dontSendNotification);
            categoryColumn->setNewRootDirectory ({});
            presetColumn->setNewRootDirectory ({});
            currentCategoryFolder = juce::File();
        }
        else
        {
            currentCategoryFolder = renamed;
            categoryColumn->setNewRootDirectory (currentBankFolder);
            categoryColumn->setSelectedFile (renamed, juce::dontSendNotification);
            presetColumn->setNewRootDirectory (renamed);
        }

        // The loaded preset may have moved with its folder.
        auto& handler = getMainController()->getUserPresetHandler();
        // A loaded file entry/C/P becomes renamed/C/P. This is done before the rescan, which looks
        // up the loaded file by its path and would otherwise not find it.
        const auto loaded = handler.getCurrentlyLoadedFile();

        if (loaded.isAChildOf (entry))
            handler.setCurrentlyLoadedFile (renamed.getChildFile (loaded.getRelativePathFrom (entry)));

        rescanPresets();
        return;
    }

    if (! isPreset || ! entry.existsAsFile())
        return;

    const auto target = PresetBrowserFiles::getRenameTarget (entry, newName);

    // An empty target means that the name cannot be used for a file, and the message says why.
    if (target == juce::File())
    {
        reportIfFailed ("Preset not renamed", juce::Result::fail (PresetBrowserFiles::describeBadName (newName)));
        return;
    }

    // An unchanged name ends here; otherwise the file itself would count as an existing target and
    // the user would be asked to replace it.
    if (target == entry)
        return;

    if (target.exists())
    {
        askToReplace (entry, target);
        return;
    }

    if (const auto r = PresetBrowserFiles::movePreset (entry, target); r.failed())
    {
        reportIfFailed ("Preset not renamed", r);
        return;
    }

    auto& handler = getMainController()->getUserPresetHandler();

    // The handler must know the new path before the rescan, so that the moved preset is found and
    // revealed again.
    if (handler.getCurrentlyLoadedFile() == entry)
        handler.setCurrentlyLoadedFile (target);

    presetColumn->setNewRootDirectory (getPresetColumnRootForColumns());
    rescanPresets();
    revealLoadedPreset();
}

// The columns are reloaded whether or not the deletion worked, so they show what is really on
// disk. Columns that depended on a deleted folder are emptied.
void PresetBrowser::deleteColumnEntry (int columnIndex, const juce::File& file)
{
    const bool isFolderColumn = (columnIndex == 0 && numColumns > 1) || (columnIndex == 1 && numColumns == 3);
    const bool isPreset = listsPresets (columnIndex);

    // Only entries of this browser's tree are deleted.
    if ((isFolderColumn || isPreset) && file.isAChildOf (rootFolder))
        reportIfFailed (isPreset ? "Preset not deleted" : "Folder not deleted", PresetBrowserFiles::deleteEntry (file));

    if (columnIndex == 0 && numColumns > 1)
    {
        bankColumn->setNewRootDirectory (rootFolder);
        categoryColumn->setNewRootDirectory ({});
        presetColumn->setNewRootDirectory ({});
    }
    else if (columnIndex == 1 && numColumns == 3)
    {
        categoryColumn->setNewRootDirectory (currentBankFolder);
        presetColumn->setNewRootDirectory ({});
    }
    else if (isPreset)
    {
        presetColumn->setNewRootDirectory (getPresetColumnRootForColumns());
    }

    rescanPresets();
}

//==============================================================================
void PresetBrowser::buttonClicked (juce::Button* b)
{
    if (b == closeButton.get())
    {
        closeQuasiModal();
        return;
    }

    if (b == saveButton.get())
    {
        auto& handler = getMainController()->getUserPresetHandler();
        const auto loaded = handler.getCurrentlyLoadedFile();

        if (! loaded.existsAsFile())
            return;

        // The preset is written to a temporary file beside the loaded one first. A failed write
        // therefore leaves the loaded preset as it was, and replacing it waits for the user's
        // answer.
        const auto temp = PresetBrowserFiles::getTemporarySaveFile (loaded.getParentDirectory());
        temp.deleteFile();
        const auto r = handler.writePresetFile (temp.getFullPathName(), false);

        if (r.failed())
        {
            temp.deleteFile();
            reportIfFailed ("Preset not saved", r);
            return;
        }

        askToReplace (temp, loaded);
        return;
    }

    if (b == favoriteButton.get())
    {
        // The state is changed silently, since a notification would count as another click and
        // come back to this method.
        favoriteButton->setToggleState (! favoriteButton->getToggleState(), juce::dontSendNotification);
        updateFavoriteButton();
        return;
    }

    if (b == manageButton.get())
    {
        auto menu = buildCollectionMenu();

        if (auto* laf = dynamic_cast<juce::LookAndFeel*> (&getPresetBrowserLookAndFeel()))
            menu.setLookAndFeel (laf);
        else if (auto* global = getMainController()->getGlobalLookAndFeel())
            menu.setLookAndFeel (global);

        performCollectionMenuItem (showPopupMenuAtComponent (menu, manageButton.get(), true));
    }
}

// A new layout is enough here, because resized() reads filterActive to choose between columns and
// result list.
void PresetBrowser::updateFilter()
{
    resized();
}

void PresetBrowser::labelTextChanged (juce::Label* l)
{
    if (l == noteLabel.get())
    {
        // An index of -1 gives an empty file, so notes typed while no listed preset is loaded are
        // not written anywhere.
        const auto f = allPresets[currentPresetIndex];

        if (f != juce::File())
        {
            reportIfFailed ("Notes not saved", PresetNotesAndTags::writeNotes (f, noteLabel->getText()));
        }

        return;
    }

    if (l == &searchBar->getLabel())
    {
        const auto text = l->getText();
        // Any one of tags, text or the favourite button turns the filter on, so clearing the
        // search text does not bring the columns back while a tag is still selected.
        filterActive = ! selectedTags.isEmpty() || text.isNotEmpty() || favoriteButton->getToggleState();
        // Kept as a member so that changes of tags or favourites can tell whether there is search
        // text: "*" stands for none.
        currentWildcard = PresetBrowserFiles::makeWildcard (text, filterActive);
        updateFilter();
    }
}

void PresetBrowser::tagSelectionChanged (const juce::StringArray& selection)
{
    selectedTags = selection;
    filterActive = ! selection.isEmpty() || currentWildcard != "*" || favoriteButton->getToggleState();
    updateFilter();
}

// Brings the icon, the filter flag, the preset column's model and the layout in line with the
// button's toggle state. Callers change the state first.
void PresetBrowser::updateFavoriteButton()
{
    const bool on = favoriteButton->getToggleState();
    filterActive = currentWildcard != "*" || on;

    auto icon = getPresetBrowserLookAndFeel().createPresetBrowserIcons (on ? "favorite_on" : "favorite_off");
    favoriteButton->setShape (icon, false, true, true);
    favoriteButton->setComponentEffect (&PresetBrowserLookAndFeelMethods::getIconShadow());

    presetColumn->getModel().showFavoritesOnly = on;
    presetColumn->updateList();
    resized();
}

void PresetBrowser::userPresetLoaded (const juce::File& f)
{
    // The preset may have been loaded from elsewhere, such as a file saved since the last scan.
    // The rescan also renews the index compared below.
    if (allPresets.indexOf (f) < 0)
        rescanPresets();

    // The columns already stand on this preset, so only its row is selected. The test of the index
    // keeps an empty file from matching the empty entry that index -1 returns.
    if (! expansionChangePending && allPresets[currentPresetIndex] == f && currentPresetIndex >= 0)
    {
        presetColumn->setSelectedFile (f, juce::dontSendNotification);
        return;
    }

    if (expansionColumn != nullptr)
        expansionColumn->setSelectedFile (selectedExpansion != nullptr ? selectedExpansion->getRootFolder() : juce::File(), juce::sendNotification);

    currentPresetIndex = allPresets.indexOf (f);

    if (numColumns > 1)
    {
        const auto category = f.getParentDirectory();
        // For A/B/P, three columns give bank A and category B, while two columns give bank B, the
        // folder that holds the preset.
        const auto bank = numColumns > 2 ? category.getParentDirectory() : category;
        bankColumn->setSelectedFile (bank, juce::sendNotification);

        if (numColumns > 2)
            categoryColumn->setSelectedFile (category, juce::sendNotification);
    }

    // Silent, unlike the folders above, because selecting a preset in this column is what loads
    // it, and it has just been loaded.
    presetColumn->setSelectedFile (f, juce::dontSendNotification);
    saveButton->setEnabled (true);
    showNotesOf (f);
    expansionChangePending = false;
}

} // namespace quor
