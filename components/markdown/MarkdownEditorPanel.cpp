/*
 * Edits one markdown page in a text editor under a strip of icon buttons, coupled to a preview.
 * Button clicks are the common entry: Ctrl+S triggers the save button, so it takes the same path
 * as the mouse. The current file decides how a save behaves: it is set after a page was read or a
 * save target was chosen, and cleared for plain text, which makes the next save ask for a file. A
 * syncer ties the editor to the preview and is rebuilt whenever the preview changes. The link,
 * image and table forms come from a replaceable function.
 */
#include "components/markdown/MarkdownEditorPanel.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/markdown/MarkdownEditorPopupComponents.h"
#include "components/markdown/MarkdownPreview.h"
#include "components/panels/MarkdownPreviewPanel.h"
#include "components/settings/SettingWindows.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "tools/markdown/MarkdownCodeTokeniser.h"
#include "tools/markdown/MarkdownFrontMatter.h"
#include "tools/platform/KeptText.h"
#include "tools/platform/SiblingFileWriter.h"

namespace quor
{

namespace
{
/** The link, image and table forms of the editing popups (same kinds, same order); a
    test may put another maker in their place. */
juce::Component* createEditingPopup (MarkdownEditorPanel& panel, MarkdownEditorPanel::PopupKind kind)
{
    // The kind is passed on as a plain number, which is why the assertion below pins the two enums
    // to each other. A new kind needs its own line there.
    return MarkdownEditorPopupComponents::create ((int) kind, panel.getPreview(), &panel.getEditor());
}

static_assert ((int) MarkdownEditorPanel::PopupKind::link == MarkdownEditorPopupComponents::link
               && (int) MarkdownEditorPanel::PopupKind::image == MarkdownEditorPopupComponents::image
               && (int) MarkdownEditorPanel::PopupKind::table == MarkdownEditorPopupComponents::table);

// One creator for all panels. A null value is allowed and turns the popups off, as showPopup
// checks for it.
MarkdownEditorPanel::PopupCreator popupCreator = createEditingPopup;

// Takes the path by value and returns the extended copy, so the caller has to assign the result
// before it adds its own lines.
juce::Path pageOutline (juce::Path p)
{
    // A page with a folded corner, the base of the file icons.
    p.startNewSubPath (20.0f, 10.0f);
    p.lineTo (60.0f, 10.0f);
    p.lineTo (80.0f, 30.0f);
    p.lineTo (80.0f, 90.0f);
    p.lineTo (20.0f, 90.0f);
    p.closeSubPath();
    p.startNewSubPath (60.0f, 10.0f);
    p.lineTo (60.0f, 30.0f);
    p.lineTo (80.0f, 30.0f);
    return p;
}

// Turns centre lines into an outline that can be filled. The stroke lies half on each side of the
// line: at the default 6 units, a line at x = 10 covers 7 to 13, so the drawings keep a few units
// away from the edge of their 100 by 100 area.
juce::Path stroked (const juce::Path& p, float thickness = 6.0f)
{
    juce::Path s;
    juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (s, p);
    return s;
}

// Draws in a square of about 100 by 100 units. The branches compare against the URL form of a
// button's name; a name without a branch gives an empty path.
juce::Path makeIcon (const juce::String& url)
{
    juce::Path p;

    if (url == "live-preview")
    {
        // An eye.
        p.startNewSubPath (5.0f, 50.0f);
        p.quadraticTo (50.0f, 5.0f, 95.0f, 50.0f);
        p.quadraticTo (50.0f, 95.0f, 5.0f, 50.0f);
        p.closeSubPath();
        p.addEllipse (38.0f, 38.0f, 24.0f, 24.0f);
        return stroked (p);
    }

    if (url == "new-file")
    {
        p = pageOutline (p);
        p.startNewSubPath (50.0f, 45.0f);
        p.lineTo (50.0f, 75.0f);
        p.startNewSubPath (35.0f, 60.0f);
        p.lineTo (65.0f, 60.0f);
        return stroked (p);
    }

    if (url == "open-file")
    {
        // An open folder.
        p.startNewSubPath (10.0f, 80.0f);
        p.lineTo (10.0f, 20.0f);
        p.lineTo (40.0f, 20.0f);
        p.lineTo (48.0f, 30.0f);
        p.lineTo (80.0f, 30.0f);
        p.lineTo (80.0f, 45.0f);
        p.startNewSubPath (10.0f, 80.0f);
        p.lineTo (25.0f, 45.0f);
        p.lineTo (95.0f, 45.0f);
        p.lineTo (80.0f, 80.0f);
        p.closeSubPath();
        return stroked (p);
    }

    if (url == "save-file")
    {
        // A disk.
        p.addRoundedRectangle (15.0f, 15.0f, 70.0f, 70.0f, 6.0f);
        p.addRectangle (30.0f, 15.0f, 40.0f, 22.0f);
        p.addRectangle (28.0f, 55.0f, 44.0f, 30.0f);
        return stroked (p);
    }

    if (url == "create-link")
    {
        // Two chain links.
        p.addRoundedRectangle (5.0f, 35.0f, 50.0f, 30.0f, 15.0f);
        p.addRoundedRectangle (45.0f, 35.0f, 50.0f, 30.0f, 15.0f);
        return stroked (p);
    }

    if (url == "create-image")
    {
        // A picture frame with a mountain and the sun.
        p.addRectangle (10.0f, 20.0f, 80.0f, 60.0f);
        p.startNewSubPath (15.0f, 75.0f);
        p.lineTo (40.0f, 45.0f);
        p.lineTo (55.0f, 62.0f);
        p.lineTo (65.0f, 52.0f);
        p.lineTo (85.0f, 75.0f);
        p.addEllipse (62.0f, 28.0f, 12.0f, 12.0f);
        return stroked (p);
    }

    if (url == "create-table")
    {
        p.addRectangle (10.0f, 20.0f, 80.0f, 60.0f);
        p.startNewSubPath (10.0f, 40.0f);
        p.lineTo (90.0f, 40.0f);
        p.startNewSubPath (10.0f, 60.0f);
        p.lineTo (90.0f, 60.0f);
        p.startNewSubPath (50.0f, 20.0f);
        p.lineTo (50.0f, 80.0f);
        return stroked (p);
    }

    if (url == "settings")
    {
        // A cog: a ring with eight teeth.
        for (int i = 0; i < 8; ++i)
        {
            // Each tooth starts at the top (x 44 to 56, y 5 to 25) and is turned about the centre
            // (50, 50) by i times 45 degrees. For i = 2 that is 90 degrees, which moves the tooth
            // to the right side.
            juce::Path tooth;
            tooth.addRectangle (44.0f, 5.0f, 12.0f, 20.0f);
            tooth.applyTransform (juce::AffineTransform::rotation ((float) i * juce::MathConstants<float>::pi / 4.0f, 50.0f, 50.0f));
            p.addPath (tooth);
        }

        // Stroked 12 units wide, the outer circle of radius 25 covers radii 19 to 31 and the inner
        // one of radius 10 covers 4 to 16. The teeth begin 25 units from the centre, so they
        // overlap the outer band and the cog looks like one piece.
        juce::Path ring;
        ring.addEllipse (25.0f, 25.0f, 50.0f, 50.0f);
        ring.addEllipse (40.0f, 40.0f, 20.0f, 20.0f);
        ring.setUsingNonZeroWinding (false);
        p.addPath (stroked (ring, 12.0f));
        return p;
    }

    return {};
}
/** Asks for a markdown page file; a save warns before it overwrites an existing file.
    The empty file when the chooser is cancelled. */
juce::File chooseMarkdownFile (const juce::String& title, const juce::File& initialFile, PresetHandler::ChooserRequest::Mode mode)
{
    PresetHandler::ChooserRequest r;
    r.title = title;
    r.initialFile = initialFile;
    r.pattern = "*.md";
    r.mode = mode;
    // Opening a file overwrites nothing, so only the save mode asks. Callers that save through
    // this chooser need no question of their own.
    r.warnAboutOverwriting = mode == PresetHandler::ChooserRequest::Mode::saveFile;
    return PresetHandler::chooseFile (r);
}

} // namespace

// ==== the icon factory =======================================================

const juce::StringArray& MarkdownEditorPanel::Factory::getNames()
{
    // These names must equal what makeUrl yields for the button titles and what makeIcon compares
    // against, or the button stays without an icon.
    static const juce::StringArray names { "live-preview", "new-file", "open-file", "save-file",
                                           "create-link", "create-image", "create-table" };
    return names;
}

juce::Path MarkdownEditorPanel::Factory::createPath (const juce::String& name)
{
    // The constructor passes titles such as "Live Preview", while the drawings are listed under
    // forms such as "live-preview".
    const auto url = MarkdownLink::makeUrl (name);

    // This runs for each icon requested, so the names are added only once however often the method
    // is called.
    for (const auto& n : getNames())
        knownNames.addIfNotAlreadyThere (n);

    // The settings icon can be drawn although it is not in the list of names, hence the separate
    // test.
    if (! getNames().contains (url) && url != "settings")
        return {};

    return makeIcon (url);
}

void MarkdownEditorPanel::setPopupCreator (PopupCreator f) { popupCreator = f; }

// ==== the panel ==============================================================

MarkdownEditorPanel::MarkdownEditorPanel (FloatingTile* parent)
    : FloatingTileContent (parent),
      previewButton ("Live Preview", this, factory),
      newButton ("New File", this, factory),
      loadButton ("Open File", this, factory),
      saveButton ("Save File", this, factory),
      linkButton ("Create Link", this, factory),
      imageButton ("Create Image", this, factory),
      tableButton ("Create Table", this, factory),
      settingsButton ("Settings", this, factory)
{
    setName (getPanelId().toString());
    setWantsKeyboardFocus (false);

    const std::pair<QuorShapeButton*, const char*> tips[] = {
        { &previewButton, "Scroll the preview along with the editor" },
        { &newButton, "Create a new page" },
        { &loadButton, "Open a page" },
        { &saveButton, "Save the page (Ctrl+S)" },
        { &linkButton, "Insert a link" },
        { &imageButton, "Insert an image" },
        { &tableButton, "Insert a table" },
        { &settingsButton, "Open the settings" },
    };

    // Only buttons in the table above become visible. A new button also needs a place in resized
    // and a branch in buttonClicked.
    for (auto& [b, tip] : tips)
    {
        b->setTooltip (tip);
        addAndMakeVisible (*b);
    }

    previewButton.addSelfAsListener();
    // Scroll coupling starts switched on. No syncer exists yet; setPreview reads this toggle state
    // when it builds one.
    previewButton.setToggleStateAndUpdateIcon (true, true);

    editor.setTokeniser (std::make_unique<MarkdownCodeTokeniser>());
    editor.setLanguageManager (std::make_unique<mcl::MarkdownLanguageManager>());
    addAndMakeVisible (editor);

    // Ctrl+S and F5 reach the panel while the text editor has the keyboard focus.
    editor.editor.keyPressFunctions.push_back ([this] (const juce::KeyPress& k) { return keyPressed (k); });

    // The callback holds a safe pointer and tests it, so a focus change that arrives when the
    // panel is already gone does nothing. The controller remembers the editor that gained the
    // focus last; losing the focus changes nothing.
    juce::Component::SafePointer<MarkdownEditorPanel> safe (this);
    editor.editor.focusChangeCallback = [safe] (bool gained, juce::Component::FocusChangeType)
    {
        if (gained && safe != nullptr)
            if (auto* mc = safe->getMainController())
                mc->setLastActiveEditor (&safe->editor);
    };

    setTitleAndRefresh ("Editor");
}

MarkdownEditorPanel::~MarkdownEditorPanel()
{
    // The syncer works on the editor, a member of this panel, so it is removed while the editor
    // still exists.
    syncer.reset();
}

void MarkdownEditorPanel::setTitleAndRefresh (const juce::String& title)
{
    setDisplayedTitle (title);

    // A panel without a tile has no container that shows its title, so there is nothing to
    // refresh.
    if (auto* t = getParentTile())
    {
        FloatingTile::refreshParentContainer (t);
        t->repaint();
    }
}

void MarkdownEditorPanel::loadFile (const juce::File& file)
{
    // Tested before anything is read, so a huge file gets its own message. A file of exactly
    // maxFileBytes still passes. JUCE reports size 0 for a missing file, which leaves that case to
    // the read below.
    if (file.getSize() > maxFileBytes)
    {
        PresetHandler::showMessageWindow ("File too large", "The file " + file.getFullPathName() + " is larger than "
                                              + juce::String (maxFileBytes / (1024 * 1024)) + " MB and is not loaded.", 3);
        return;
    }

    // Only a regular file loads: a FIFO would block the message thread, a link to /dev/zero
    // fill the memory.
    juce::String text;

    if (const auto r = outside_data::loadKeptText (file, maxFileBytes, text); r.failed())
    {
        PresetHandler::showMessageWindow ("Can't load the file", "The file " + file.getFullPathName() + " is not loaded: " + r.getErrorMessage(), 3);
        return;
    }

    // Reached only after the whole text was read. Every failure above returns with the old text
    // and the old file still paired, so a later save cannot write one page's text into another
    // page's file.
    currentFile = file;
    doc.replaceAllContent (text);
    setTitleAndRefresh ("Editor - " + file.getFullPathName().fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false));
}

void MarkdownEditorPanel::loadText (const juce::String& text)
{
    // The empty file never exists on disk, so the next save opens the chooser instead of
    // overwriting the page that was loaded before.
    currentFile = juce::File();
    doc.replaceAllContent (text);
    setTitleAndRefresh ("Editor");
}

void MarkdownEditorPanel::setPreview (MarkdownPreview* newPreview)
{
    // Null is ignored rather than taken as a request to detach: the present preview and its syncer
    // stay.
    if (newPreview == nullptr)
        return;

    preview = newPreview;
    // The old syncer is destroyed first. With the assignment alone, the new one would be
    // constructed while the old one was still coupled to the same editor.
    syncer.reset();
    syncer = std::make_unique<mcl::MarkdownPreviewSyncer> (editor, *newPreview);
    syncer->setScrollSync (previewButton.getToggleState());
}

// A preview that is already set wins. Otherwise the controller's current one is adopted, provided
// it really is a MarkdownPreview; true means that preview can be used afterwards.
bool MarkdownEditorPanel::findPreview()
{
    if (preview != nullptr)
        return true;

    auto* mc = getMainController();

    if (auto* p = mc != nullptr ? dynamic_cast<MarkdownPreview*> (mc->getCurrentMarkdownPreview()) : nullptr)
    {
        setPreview (p);
        return true;
    }

    return false;
}

juce::File MarkdownEditorPanel::getSourceFolder() const
{
    if (auto* mc = getMainController())
    {
        // The project holder is installed before the controller is asked for it. If the controller
        // still has none, the preview's holder is the next choice, and without a preview the
        // result is the empty file.
        ProjectDocDatabaseHolder::installAsProjectHolder();

        if (auto* h = mc->getProjectDocHolder())
            return h->getSourceFolder();
    }

    if (preview != nullptr)
        return preview->getHolder().getSourceFolder();

    return {};
}

bool MarkdownEditorPanel::isValidPageName (const juce::String& name)
{
    // A page name has to be its own URL already: "New File" would be changed by makeUrl and is
    // refused. Names that start with "http" skip this comparison.
    return name.startsWith ("http") || MarkdownLink::makeUrl (name) == name;
}

// ==== layout =================================================================

void MarkdownEditorPanel::resized()
{
    auto area = getParentContentBounds();

    // Outside a tile there are no content bounds to ask for, so the panel uses its whole area.
    if (getParentTile() == nullptr)
        area = getLocalBounds();

    // The strip's height is also the width of a button cell, so the cells are square and shrink
    // together when the panel is lower than the toolbar.
    auto strip = area.removeFromTop (juce::jmin (area.getHeight(), toolbarHeight));
    const auto cellSize = strip.getHeight();

    auto place = [] (juce::Button& b, juce::Rectangle<int> cell)
    {
        // Leaves 10 pixels free on each side: a 50 pixel cell holds a 30 pixel button. Cells under
        // 20 pixels give size 0 instead of a negative size.
        b.setBounds (cell.getX() + 10, cell.getY() + 10, juce::jmax (0, cell.getWidth() - 20), juce::jmax (0, cell.getHeight() - 20));
    };

    // Each call takes its width from the left of what remains, so the order of the calls below is
    // the order on screen, and cut (20) makes the gaps between the groups. In a narrow panel the
    // last buttons get what is left, down to nothing.
    auto cut = [&] (int width) { return strip.removeFromLeft (juce::jmin (width, strip.getWidth())); };

    place (previewButton, cut (cellSize));
    cut (20);
    place (newButton, cut (cellSize));
    place (loadButton, cut (cellSize));
    place (saveButton, cut (cellSize));
    cut (20);
    place (linkButton, cut (cellSize));
    place (imageButton, cut (cellSize));
    place (tableButton, cut (cellSize));
    place (settingsButton, strip.removeFromRight (juce::jmin (cellSize, strip.getWidth())));

    // Text lines stay readable in a wide panel: the editor stops growing at maxEditorWidth and is
    // centred. With 200 pixels to spare, 100 stay free on either side.
    const auto w = juce::jmin (area.getWidth(), maxEditorWidth);
    editor.setBounds (area.getX() + (area.getWidth() - w) / 2, area.getY(), w, area.getHeight());
}

void MarkdownEditorPanel::paint (juce::Graphics& g)
{
    // Uses the editor's own background colour, so the free margins beside the centred editor and
    // the toolbar blend in with it.
    g.fillAll (juce::Colour (mcl::FullEditor::backgroundColour));
}

// ==== keys and buttons =======================================================

bool MarkdownEditorPanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Only the bare F5 refreshes the preview. It restarts the syncer's timer, so the update
    // follows after the usual delay. The key counts as handled even when no preview is attached.
    if (key.getKeyCode() == juce::KeyPress::F5Key && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        if (syncer != nullptr)
            syncer->startTimer (mcl::MarkdownPreviewSyncer::delayMilliseconds);

        return true;
    }

    const auto c = key.getKeyCode();

    // The key code may arrive as either letter case, so both are accepted.
    if (mods.isCtrlDown() && (c == 's' || c == 'S'))
    {
        // The click is posted, so the file choosers and questions of a save open after the text
        // editor has finished with the key. The panel may be deleted before the message runs,
        // hence the safe pointer.
        juce::Component::SafePointer<MarkdownEditorPanel> safe (this);
        juce::MessageManager::callAsync ([safe] { if (safe != nullptr) safe->saveButton.triggerClick(); });
        return true;
    }

    return false;
}

void MarkdownEditorPanel::buttonClicked (juce::Button* b)
{
    if (b == &previewButton)
    {
        // The toggle switches the scroll coupling; the preview follows the text either way.
        if (syncer != nullptr)
            syncer->setScrollSync (previewButton.getToggleState());
    }
    else if (b == &newButton)
        createNewFile();
    else if (b == &loadButton)
        loadWithChooser();
    else if (b == &saveButton)
        save();
    else if (b == &linkButton)
        showPopup (PopupKind::link, linkButton);
    else if (b == &imageButton)
        showPopup (PopupKind::image, imageButton);
    else if (b == &tableButton)
        showPopup (PopupKind::table, tableButton);
    else if (b == &settingsButton)
        showSettings();
}

void MarkdownEditorPanel::createNewFile()
{
    // The comparison with the empty file below catches a cancelled chooser, which must not create
    // anything.
    const auto chosen = chooseMarkdownFile ("Create new file", getSourceFolder(), PresetHandler::ChooserRequest::Mode::saveFile);

    if (chosen == juce::File())
        return;

    // A refused name keeps the previous file, so a later "Overwrite file" cannot hit the
    // refused one.
    const auto name = chosen.getFileNameWithoutExtension();

    if (! isValidPageName (name))
    {
        PresetHandler::showMessageWindow ("No valid URL", getInvalidNameMessage(), 2);
        return;
    }

    // The name was checked above, so a refused one never gets this far and leaves no new page
    // behind.
    const auto file = MarkdownFrontMatter::createDocumentFile (chosen.getParentDirectory(), name, "New file");
    loadFile (file);

    // The holder behind the preview has to index its pages again, otherwise the new page would not
    // be in its database. Without a preview this step is left out.
    if (findPreview())
        preview->getHolder().rebuildDatabase();
}

void MarkdownEditorPanel::loadWithChooser()
{
    const auto chosen = chooseMarkdownFile ("Load file", getSourceFolder(), PresetHandler::ChooserRequest::Mode::openFile);

    // A cancelled chooser gives the empty file, which does not exist, so this one test also covers
    // cancelling.
    if (chosen.existsAsFile())
        loadFile (chosen);
}

void MarkdownEditorPanel::save()
{
    // True for text that never had a file and also for a page deleted since it was loaded. In that
    // second case the chooser starts at the old path.
    if (! currentFile.existsAsFile())
    {
        const auto chosen = chooseMarkdownFile ("Save file", currentFile, PresetHandler::ChooserRequest::Mode::saveFile);

        if (chosen == juce::File())
            return;

        currentFile = chosen;
        writeCurrentFile();
        setTitleAndRefresh ("Editor - " + currentFile.getFileName());
        return;
    }

    // The chooser was not involved here, so the question about overwriting is asked directly; a no
    // leaves the file as it is.
    if (PresetHandler::showYesNoWindow ("Overwrite file", "Do you want to overwrite " + currentFile.getFileName()))
        writeCurrentFile();
}

void MarkdownEditorPanel::writeCurrentFile()
{
    // A write that fails is reported: the file keeps its old content and the text stays here.
    // Through a sibling whose write is checked: JUCE's replaceWithText would put a page cut by
    // a full disk in place of the file and count it as written. No folder is made for it.
    const auto text = doc.getAllContent();

    if (const auto r = SiblingFileWriter::replaceText (currentFile, text, "\n"); r.failed())
        PresetHandler::showMessageWindow ("Save failed", "The file could not be written: " + SiblingFileWriter::describeFailure (currentFile, r.getErrorMessage()), 3);
}

void MarkdownEditorPanel::showPopup (PopupKind kind, juce::Button& anchor)
{
    auto* t = getParentTile();

    // The tile hosts the popup, so without one no form is created that nobody would own.
    if (popupCreator == nullptr || t == nullptr)
        return;

    if (auto* c = popupCreator (*this, kind))
    {
        // The button's bounds are relative to this panel, which is passed along for that reason.
        // The popup points 15 pixels below the button's centre: a button at (60, 10) of size 30 by
        // 30 has its centre at (75, 25) and gives (75, 40).
        t->showComponentInRootPopup (c, this, anchor.getBounds().getCentre().translated (0, 15));
        // Comes after the popup is shown, as JUCE gives the keyboard focus only to a component
        // that is on screen.
        c->grabKeyboardFocus();
    }
}

void MarkdownEditorPanel::showSettings()
{
    auto* mc = getMainController();
    auto* data = mc != nullptr ? mc->getSettingsData() : nullptr;

    if (data == nullptr)
        return;

    auto* w = new SettingWindows (data);

    // Compared first, so a window that already uses this look and feel is not made to restyle
    // itself again.
    if (&w->getLookAndFeel() != &laf)
        w->setLookAndFeel (&laf);

    w->showOnModalBaseWindow (this);

    // A window that found a base window has a parent by now. Without one it is still owned here
    // and would leak if it were not deleted.
    if (w->getParentComponent() == nullptr)
    {
        // No window to show it over (a panel outside the engine's windows).
        delete w;
        return;
    }

    w->grabKeyboardFocus();
}

} // namespace quor
