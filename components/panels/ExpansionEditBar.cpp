/*
 * Lets the user choose, create, inspect and unlock expansions from a bar with a selector and four
 * buttons. The bar turns clicks into calls on the expansion handler or into popups, and the
 * handler's callback brings a change of the current expansion back to the selector. A popup's
 * rebuildContent collects its data, sets the height of the control strip at its top and passes a
 * markdown text to showMarkdown, which parses it and sizes the popup. It therefore has to run
 * before the popup is shown. An open popup closes itself when the current expansion changes.
 */
#include "components/panels/ExpansionEditBar.h"
#include "tools/platform/FolderWalk.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTilePopup.h"
#include "components/look_and_feel/FrameworkFonts.h"
#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "expansions/ExpansionIds.h"
#include "tools/helpers/LinkIdSanitizer.h"
#include "tools/markdown/MarkdownDatabaseHolder.h"
#include "tools/markdown/MarkdownLink.h"

namespace quor
{

namespace expansion_bar_detail
{
/** The icons in a 100 x 100 box. */
juce::Path makeIcon (const juce::String& id)
{
    // Stays empty for an id without a branch below. Where non-zero winding is switched off, a
    // shape lying inside another becomes a hole in it.
    juce::Path p;

    if (id == "filebased")
    {
        // A page with a folded corner.
        p.startNewSubPath (20, 5);
        p.lineTo (62, 5);
        p.lineTo (80, 23);
        p.lineTo (80, 95);
        p.lineTo (20, 95);
        p.closeSubPath();
        p.addRectangle (32, 40, 36, 6);
        p.addRectangle (32, 56, 36, 6);
        p.addRectangle (32, 72, 24, 6);
        p.setUsingNonZeroWinding (false);
    }
    else if (id == "intermediate")
    {
        // A box whose lower half is filled.
        p.addRectangle (10, 10, 80, 80);
        // Cut out of the outer box: the part from y 18 to 50 is open and the part from 50 to 90
        // filled.
        p.addRectangle (18, 18, 64, 32);
        p.setUsingNonZeroWinding (false);
    }
    else if (id == "encrypted" || id == "encode")
    {
        // A padlock (encode: with a key slot).
        p.addRoundedRectangle (15, 45, 70, 50, 6.0f);
        // The shackle is an open line, so it is stroked into an outline 8 wide that can be filled
        // together with the body.
        juce::Path shackle;
        shackle.startNewSubPath (30, 45);
        shackle.lineTo (30, 28);
        shackle.quadraticTo (30, 8, 50, 8);
        shackle.quadraticTo (70, 8, 70, 28);
        shackle.lineTo (70, 45);
        juce::Path stroked;
        juce::PathStrokeType (8.0f).createStrokedPath (stroked, shackle);
        p.addPath (stroked);
        p.addEllipse (43, 58, 14, 14);
        p.setUsingNonZeroWinding (false);

        if (id == "encode")
            p.addRectangle (46, 70, 8, 16);
    }
    else if (id == "new")
    {
        p.addEllipse (5, 5, 90, 90);
        p.addRectangle (45, 22, 10, 56);
        p.addRectangle (22, 45, 56, 10);
        p.setUsingNonZeroWinding (false);
    }
    else if (id == "open")
    {
        // A folder.
        p.startNewSubPath (5, 20);
        p.lineTo (38, 20);
        p.lineTo (46, 30);
        p.lineTo (95, 30);
        p.lineTo (95, 85);
        p.lineTo (5, 85);
        p.closeSubPath();
    }
    else if (id == "rebuild" || id == "undo" || id == "redo")
    {
        // A circular arrow; undo and redo point either way.
        juce::Path arc;
        // Mirrors the angles: rebuild and redo sweep clockwise from 0.3 to about 5.38 radians,
        // undo runs the other way from -0.3 to about -5.38.
        const float direction = id == "undo" ? -1.0f : 1.0f;
        arc.addCentredArc (50, 50, 35, 35, 0.0f, 0.3f * direction, (juce::MathConstants<float>::twoPi - 0.9f) * direction, true);
        juce::PathStrokeType (10.0f).createStrokedPath (p, arc);
        // The arrow head is placed where the arc ends, with its tip 14 below that point.
        const auto end = arc.getCurrentPosition();
        juce::Path head;
        head.addTriangle (end.x - 12, end.y - 4, end.x + 12, end.y - 4, end.x, end.y + 14);
        p.addPath (head);
    }

    return p;
}
} // namespace expansion_bar_detail

//==============================================================================
const juce::StringArray& ExpansionPathFactory::getIconIds()
{
    static const juce::StringArray ids { "filebased", "intermediate", "encrypted", "new", "open", "rebuild", "undo", "redo", "encode" };
    return ids;
}

// Reduces a link or name to an icon id and builds the matching shape. A text starting with "http"
// is compared as it stands, and an unknown id gives an empty path.
juce::Path ExpansionPathFactory::createPath (const juce::String& url)
{
    const auto id = url.startsWith ("http") ? url : sanitiseLinkId (MarkdownLink::getSanitizedName (url));
    juce::Path result;

    // Goes on after a match, so that ids ends up holding every known icon whichever one was asked
    // for.
    for (const auto& icon : getIconIds())
    {
        ids.addIfNotAlreadyThere (icon);

        if (id == icon)
            result = expansion_bar_detail::makeIcon (icon);
    }

    return result;
}

//==============================================================================
ExpansionPopupBase::ExpansionPopupBase (MainController* mc) : ControlledObject (mc)
{
    setName ("Edit expansion");

    // There may be no handler, so both the registration and its removal in the destructor check
    // for one.
    if (auto* handler = ExpansionHandler::getFrom (mc))
        handler->addListener (this);
}

ExpansionPopupBase::~ExpansionPopupBase()
{
    if (auto* handler = ExpansionHandler::getFrom (getMainController()))
        handler->removeListener (this);

    // The renderer is a member and outlives this body, so it is detached from the popup that is
    // being destroyed.
    renderer.setTargetComponent (nullptr);
}

// Callers set topHeight first, because setSize runs resized, which reads it. The height of the
// text depends on its width, so the renderer is asked before the popup gets its size: width 350
// leaves 330 for the text, and the total height is top + text + 20.
void ExpansionPopupBase::showMarkdown (const juce::String& markdown, int width, int top)
{
    markdownText = markdown;
    // The cast gives null if the main controller is not a markdown database holder.
    renderer.setDatabaseHolder (dynamic_cast<MarkdownDatabaseHolder*> (getMainController()));
    renderer.setNewText (markdown);
    renderer.setTargetComponent (this);
    renderer.parse();

    const auto h = renderer.getHeightForWidth ((float) (width - 20));
    setSize (width, top + (int) h + 20);
}

juce::Rectangle<float> ExpansionPopupBase::getMarkdownArea() const
{
    // Clamped so that a popup lower than its strip gets an empty area, not a negative one: height
    // 60 with topHeight 80 gives y = 70 and height 0.
    const int t = juce::jmin (topHeight, getHeight());
    return { 10.0f, (float) t + 10.0f, (float) juce::jmax (0, getWidth() - 20), (float) juce::jmax (0, getHeight() - t - 20) };
}

void ExpansionPopupBase::paint (juce::Graphics& g)
{
    renderer.draw (g, getMarkdownArea());
}

// The renderer positions the components it created for the text, so it needs the same offset and
// width that paint draws with.
void ExpansionPopupBase::resized()
{
    const auto area = getMarkdownArea().toNearestInt();
    renderer.componentXOffset = area.getX();
    renderer.componentYOffset = (float) area.getY();
    renderer.componentWidth = area.getWidth();

    if (getWidth() > 0)
        renderer.updateCreatedComponents();
}

// Closing can delete this popup, whose destructor unregisters it from the handler that is calling
// right now. The closing is therefore posted to run after the callback has returned, and the safe
// pointer covers a popup that is gone by then.
void ExpansionPopupBase::currentExpansionChanged (Expansion*)
{
    juce::Component::SafePointer<ExpansionPopupBase> safeThis (this);

    juce::MessageManager::callAsync ([safeThis]
    {
        if (auto* popup = safeThis.getComponent())
            if (auto* holder = popup->findParentComponentOfClass<FloatingTilePopup>())
                holder->closePopup();
    });
}

//==============================================================================
ExpansionEditPopup::ExpansionEditPopup (MainController* mc) : ExpansionPopupBase (mc)
{
    // Added hidden. rebuildContent shows it for expansions that are not file based, and resized
    // tells the two layouts apart by its visibility.
    addChildComponent (unlockButton);
}

ExpansionEditPopup::~ExpansionEditPopup()
{
    unlockButton.setLookAndFeel (nullptr);
}

juce::String ExpansionEditPopup::getKindText (int k)
{
    switch (k)
    {
        case Expansion::FileBased:    return "File based";
        case Expansion::Intermediate: return "Intermediate";
        case Expansion::Encrypted:    return "Encrypted";
        default:                      return {};
    }
}

juce::String ExpansionEditPopup::makeContentRow (const juce::String& type, int items, juce::int64 bytes)
{
    // The size is in units of 1024 * 1024 bytes with one decimal: 1572864 bytes give 1.5 MB, 20000
    // bytes give 0.0 MB.
    return "| **" + type + "** | " + juce::String (items) + " | `" + juce::String ((double) bytes / 1024.0 / 1024.0, 1) + " MB` |\n";
}

// Adds rows to the panel without removing earlier ones, so it is called once, on a newly made
// popup. Without a current expansion it returns before anything is built.
void ExpansionEditPopup::rebuildContent()
{
    auto* handler = ExpansionHandler::getFrom (getMainController());
    auto* e = handler != nullptr ? handler->getCurrentExpansion() : nullptr;

    if (e == nullptr)
        return;

    // Kept for the unlock button, whose click comes later and has to act on the expansion shown
    // here.
    shownExpansion = e;
    setName ("Edit " + ExpansionHandler::findPropertyValue (e, expansion_ids::name));
    kind = e->getEncodingKind();

    if (kind != Expansion::FileBased)
    {
        unlockButton.setVisible (true);
        unlockButton.setLookAndFeel (&buttonLookAndFeel);
        unlockButton.onClick = [this] { revertToFileBased(); };
        topHeight = 80;
    }
    else
    {
        juce::Array<juce::PropertyComponent*> components;
        auto tree = e->getPropertyTree();
        int height = 0;

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto id = tree.getPropertyName (i);
            // The value is bound to the property tree, so an edit in the row goes straight into
            // the expansion's properties, by way of the control undo manager. A text is limited to
            // 100 characters on a single line.
            auto* row = new juce::TextPropertyComponent (tree.getPropertyAsValue (id, getMainController()->getControlUndoManager()),
                                                         id.toString(), 100, false);
            row->setLookAndFeel (&panelLookAndFeel);
            height += row->getPreferredHeight();
            rows.add (row);
            components.add (row);
        }

        // The property panel takes ownership of the components it is given.
        panel.addProperties (components);
        addAndMakeVisible (panel);
        // The strip is as tall as its rows together: five rows of 25 give 125.
        topHeight = height;
    }

    // fromFolder marks the types that are counted as files on disk while the expansion is file
    // based. The other types, and all types of an encoded expansion, are counted through the
    // pools.
    struct Row { int type; bool fromFolder; };
    const Row table[] = { { FileHandlerBase::AdditionalSourceCode, true }, { FileHandlerBase::AudioFiles, true },
                          { FileHandlerBase::SampleMaps, false }, { FileHandlerBase::Images, true },
                          { FileHandlerBase::MidiFiles, false } };

    juce::String content ("### Expansion Content\n| Type | Items | Size |\n| ===== | == | == |\n");

    for (const auto& r : table)
    {
        const auto typeText = FileHandlerBase::getFolderName (r.type).removeCharacters ("/");
        int items = 0;
        juce::int64 bytes = 0;

        if (r.fromFolder && kind == Expansion::FileBased)
        {
            const auto folder = e->getFolderForType (r.type);

            if (folder.isDirectory())
            {
                const auto walk = FolderWalk::list (folder, FileHandlerBase::getWildcardForFiles (r.type), true);

                // What is not counted is said in the expansion's console, with its reason.
                for (const auto& line : walk.passedOver())
                    e->logMessage (line);

                for (const auto& f : walk.files)
                {
                    ++items;
                    bytes += juce::jmax ((juce::int64) 0, f.getSize());
                }
            }
        }
        else if (auto* pool = e->getPoolCollection().getPoolBase (r.type))
        {
            const auto& provider = pool->getDataProvider();
            // The larger figure is taken, not the sum: 10 embedded references and 3 pool entries
            // give 10 items.
            items = juce::jmax (provider.getListOfAllEmbeddedReferences().size(), pool->getNumEntries());
            bytes = provider.getEmbeddedDataSize();
        }

        // A type without a folder or pool still gets its row, with 0 items.
        content << makeContentRow (typeText, items, bytes);
    }

    showMarkdown (content, 350, topHeight);
}

// Only an expansion that is not file based gets the icon and the kind's name; otherwise the
// property panel fills the strip.
void ExpansionEditPopup::paint (juce::Graphics& g)
{
    ExpansionPopupBase::paint (g);

    if (kind == Expansion::FileBased || topHeight == 0)
        return;

    const int t = juce::jmin (topHeight, getHeight());
    // Indexed by the encoding kind, so the order has to follow the values of those kinds. The
    // range check below keeps other values out.
    static const char* const iconIds[] = { "filebased", "intermediate", "encrypted" };
    const juce::Colour colour (0xCCFFFFFF);

    if (juce::isPositiveAndBelow (kind, 3))
    {
        auto icon = factory.createPath (iconIds[kind]);
        // A centred 30 x 30 square: a popup 350 wide with a strip of 80 puts it at 160, 25.
        const juce::Rectangle<float> square ((float) (getWidth() - 30) * 0.5f, (float) (t - 30) * 0.5f, 30.0f, 30.0f);

        if (isValidDrawingArea (icon, square))
            icon.applyTransform (icon.getTransformToScaleToFit (square, true));

        g.setColour (colour);
        g.fillPath (icon);
    }

    g.setColour (colour);
    g.setFont (FrameworkFonts::getLatoBold (14.0f));
    g.drawText (getKindText (kind), juce::Rectangle<int> (0, 0, getWidth(), t), juce::Justification::centredBottom, true);
}

void ExpansionEditPopup::resized()
{
    ExpansionPopupBase::resized();
    const int t = juce::jmin (topHeight, getHeight());

    if (unlockButton.isVisible())
    {
        auto area = juce::Rectangle<int> (0, 0, getWidth(), t).reduced (10);
        const auto strip = area.removeFromRight (80);
        // Right-aligned and centred in height: a strip of 80 gives y = 10 + (60 - 30) / 2 = 25. In
        // a lower popup the clamped strip moves the button up.
        unlockButton.setBounds (strip.getX() + (strip.getWidth() - 80) / 2, 10 + (juce::jmax (0, t - 20) - 30) / 2, 80, 30);
    }
    else
    {
        panel.setBounds (0, 0, getWidth(), t);
    }
}

// Deletes the encoded file and has the handler check its expansions again. The deletion cannot be
// undone from here, so the user is asked first; if the expansion is gone, the question is not
// shown.
void ExpansionEditPopup::revertToFileBased()
{
    auto* e = shownExpansion.get();

    if (e == nullptr || ! PresetHandler::showYesNoWindow ("Unlock this expansion",
                                                          "Do you want to delete the intermediate / encrypted file and revert to a file-based expansion for editing?"))
        return;

    // Uses the kind that rebuildContent stored. Any kind but the two encoded ones maps to the info
    // file, which the check below refuses to delete.
    const auto name = kind == Expansion::Encrypted ? expansion_ids::encryptedFileName
                    : kind == Expansion::Intermediate ? expansion_ids::intermediateFileName
                                                      : expansion_ids::infoFileName;
    const auto file = e->getFolder().getChildFile (name);

    // A file-based expansion's info file is never deleted.
    if (file.getFileName().endsWith (".xml"))
        return;

    file.deleteFile();

    if (auto* handler = ExpansionHandler::getFrom (getMainController()))
        handler->checkAllowedExpansions();
}

//==============================================================================
ExpansionHandlerPopup::ExpansionHandlerPopup (MainController* mc) : ExpansionPopupBase (mc)
{
    for (auto* b : { &resetButton, &refreshButton })
    {
        addAndMakeVisible (b);
        b->setLookAndFeel (&buttonLookAndFeel);
    }
}

ExpansionHandlerPopup::~ExpansionHandlerPopup()
{
    // The buttons must not keep pointing to buttonLookAndFeel while the members are destroyed.
    for (auto* b : { &resetButton, &refreshButton })
        b->setLookAndFeel (nullptr);
}

// Reads everything from the handler and touches nothing of the popup, so the text does not depend
// on a window being open.
juce::String ExpansionHandlerPopup::createReport (ExpansionHandler& handler)
{
    const auto kindName = [] (int kind) { return Expansion::getExpansionTypeName (kind); };
    // The texts carry the bar that closes the table row, which is why the row below adds only a
    // line break.
    const auto listKind = [] (int kind)
    {
        switch (kind)
        {
            case Expansion::FileBased:    return juce::String ("File-Based |");
            case Expansion::Intermediate: return juce::String ("Intermediate |");
            case Expansion::Encrypted:    return juce::String ("Encrypted |");
            default:                      return juce::String();
        }
    };

    juce::String s;
    s << "### Global Expansion Properties\n";
    // Two spaces before the line break are markdown's forced break, which keeps the next sentence
    // on a line of its own.
    s << "There are " << handler.getNumExpansions() << " expansions that have been initialised successfully.  \n";

    auto* current = handler.getCurrentExpansion();

    if (current != nullptr)
        s << "The current expansion is: " << ExpansionHandler::findPropertyValue (current, expansion_ids::name) << "\n";
    else
        s << "The current expansion has not been set\n";

    s << "#### Allowed expansion types\n";

    for (auto kind : handler.getAllowedExpansionTypes())
        s << "- **" << kindName (kind) << "**\n";

    s << "#### Expansion list\n| Expansion | Type |\n| ==== | === |\n";

    for (int i = 0; i < handler.getNumExpansions(); ++i)
    {
        auto* e = handler.getExpansion (i);
        // The same mark goes on both sides of the name: the current expansion appears in bold, the
        // others unchanged.
        const juce::String mark (e == current ? "**" : "");
        s << "| " << mark << ExpansionHandler::findPropertyValue (e, expansion_ids::name) << mark << " | " << listKind (e->getEncodingKind()) << "\n";
    }

    s << "\n";

    const auto errors = handler.getInitialisationErrors();

    if (! errors.isEmpty())
    {
        s << "##### Initialisation error details\n| Expansion | Error |\n| === | ======== |\n";

        for (const auto& e : errors)
        {
            // A failed expansion has no info tree: its folder's name stands for it.
            auto name = ExpansionHandler::findPropertyValue (e.expansion, expansion_ids::name);

            if (name.isEmpty() && e.expansion != nullptr)
                name = e.expansion->getFolder().getFileName();

            s << "| " << name << " | " << e.message << " |\n";
        }
    }

    // The key itself is never written into the report.
    s << "##### EncryptionKey\n`" << (handler.getEncryptionKey().isEmpty() ? "undefined" : "a key is set") << "`  \n";

    if (handler.getEncryptionKey().isEmpty())
        s << "> Use `EncryptionHandler.setEncryptionKey()` in order to set a key that will be used to encrypt the expansion.\n";

    return s;
}

void ExpansionHandlerPopup::rebuildContent()
{
    auto* handler = ExpansionHandler::getFrom (getMainController());

    if (handler == nullptr)
        return;

    // topHeight places the text and the 50 passed below adds to the popup's height, so the two
    // numbers have to agree.
    topHeight = 50;
    showMarkdown (createReport (*handler), 500, 50);
}

// Each button gets a strip of up to 180 pixels, the left one served first. At width 500 refresh
// sits at x 10 and reset at x 330, both 160 wide; at width 300 the right strip shrinks to 120,
// which puts reset at x 190 with a width of 100.
void ExpansionHandlerPopup::resized()
{
    ExpansionPopupBase::resized();
    const int w = getWidth();
    const int h = getHeight() >= 50 ? 30 : juce::jmax (0, getHeight() - 20);
    refreshButton.setBounds (10, 10, juce::jmax (0, juce::jmin (w, 180) - 20), h);
    const int strip = juce::jmin (w - juce::jmin (w, 180), 180);
    resetButton.setBounds (w - strip + 10, 10, juce::jmax (0, strip - 20), h);
}

//==============================================================================
ExpansionEditBar::ExpansionEditBar (FloatingTile* parent) : FloatingTileContent (parent)
{
    struct ButtonInfo { const char* name; const char* tooltip; };
    // The names are also the keys by which getButton and buttonClicked tell the buttons apart, so
    // a name changed here has to change there too.
    const ButtonInfo infos[] = { { "New", "Create a new expansion pack folder" }, { "Edit", "Edit the current expansion" },
                                 { "Rebuild", "Refresh the expansion pack data" }, { "Encode", "Encode this expansion pack" } };

    for (const auto& info : infos)
    {
        auto* b = buttons.add (new QuorShapeButton (info.name, this, factory, {}));
        b->setTooltip (info.tooltip);
    }

    // The icon set has no "edit" icon: the edit button shows the file-based page.
    const auto page = factory.createPath ("filebased");
    getButton ("Edit").setShapes (page, page);
    getButton ("Edit").setToggleStateAndUpdateIcon (false, true);

    selector = std::make_unique<juce::ComboBox> ("Expansion Selector");
    selector->setTextWhenNothingSelected ("Select Expansion");
    selector->setTextWhenNoChoicesAvailable ("No Expansions available");

    if (auto* mc = getMainController())
        selector->setLookAndFeel (&GlobalQuorLookAndFeel::getGlobalFor (*mc));

    GlobalQuorLookAndFeel::setDefaultColours (*selector);
    selector->addListener (this);
    addAndMakeVisible (*selector);

    refillExpansionSelector();

    if (auto* handler = getHandler())
        handler->addListener (this);

    for (auto* b : buttons)
        addAndMakeVisible (b);
}

ExpansionEditBar::~ExpansionEditBar()
{
    // The listeners are removed first, so that neither the handler nor the selector can call a bar
    // that is being destroyed.
    if (auto* handler = getHandler())
        handler->removeListener (this);

    selector->removeListener (this);
    selector->setLookAndFeel (nullptr);
    selector.reset();
    buttons.clear();
}

ExpansionHandler* ExpansionEditBar::getHandler() const
{
    return ExpansionHandler::getFrom (getMainController());
}

// An unknown name asserts in a debug build and otherwise gives the first button. That reference is
// valid because the constructor has filled the list.
QuorShapeButton& ExpansionEditBar::getButton (const juce::String& name)
{
    for (auto* b : buttons)
        if (b->getName() == name)
            return *b;

    jassertfalse;
    return *buttons.getFirst();
}

void ExpansionEditBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF333333));
}

// Takes fixed slices from both ends and leaves the rest to the selector. The right side is cut
// from the outside in, so Rebuild, Edit and Encode appear from left to right. Each button is as
// wide as the bar is high: a bar of 400 x 30 gives New x 3 to 33 and the selector x 47 with a
// width of 246.
void ExpansionEditBar::resized()
{
    const int h = getHeight();
    auto area = juce::Rectangle<int> (3, 3, juce::jmax (0, getWidth() - 6), juce::jmax (0, h - 6));

    getButton ("New").setBounds (area.removeFromLeft (h));
    area.removeFromLeft (15);
    getButton ("Encode").setBounds (area.removeFromRight (h));
    getButton ("Edit").setBounds (area.removeFromRight (h));
    getButton ("Rebuild").setBounds (area.removeFromRight (h));
    area.removeFromRight (15);

    selector->setBounds (area.getX() - 1, 2, juce::jmax (0, area.getWidth() + 2), juce::jmax (0, area.getHeight() + 2));
}

// A point 20 pixels below the button's centre, in the bar's coordinates: a button at 3, 3 of 30 x
// 24 gives 18, 35.
juce::Point<int> ExpansionEditBar::getPopupAnchorPoint (const juce::Component& button)
{
    const auto b = button.getBoundsInParent();
    return { b.getX() + b.getWidth() / 2, b.getY() + b.getHeight() / 2 + 20 };
}

// The root popup takes over the released component. Without a parent tile nothing is released, and
// the popup is deleted on return.
void ExpansionEditBar::showPopup (std::unique_ptr<ExpansionPopupBase> popup, juce::Button* anchorButton)
{
    if (auto* tile = getParentTile())
        tile->showComponentInRootPopup (popup.release(), this, getPopupAnchorPoint (*anchorButton));
}

void ExpansionEditBar::buttonClicked (juce::Button* b)
{
    auto* handler = getHandler();
    auto* mc = getMainController();

    if (handler == nullptr || mc == nullptr)
        return;

    const auto name = b->getName();

    if (name == "New")
    {
        PresetHandler::ChooserRequest request;
        request.title = "Create new Expansion";
        request.initialFile = handler->getExpansionFolder();
        request.pattern = "*";
        request.mode = PresetHandler::ChooserRequest::Mode::chooseFolder;
        const auto folder = PresetHandler::chooseFile (request);

        // An empty file means that no folder was chosen, so nothing is created.
        if (folder == juce::File())
            return;

        // The folder comes first, because the selector is refilled from the names the handler
        // reports.
        handler->createExpansionInFolder (folder);
        refillExpansionSelector();
    }
    else if (name == "Edit")
    {
        auto popup = std::make_unique<ExpansionEditPopup> (mc);
        popup->rebuildContent();
        showPopup (std::move (popup), b);
    }
    else if (name == "Rebuild")
    {
        auto popup = std::make_unique<ExpansionHandlerPopup> (mc);
        popup->rebuildContent();
        showPopup (std::move (popup), b);
    }
    else if (name == "Encode")
    {
        // The encoded format is not part of this build: nothing can be encoded.
        PresetHandler::showMessageWindow ("Encode Expansion", expansion_ids::encodedNotAvailable, 3);
    }
}

// Works on the text, not the item id: "No expansion" has to be spelt the same here, in
// refillExpansionSelector and in currentExpansionChanged. It is passed on as an empty name.
void ExpansionEditBar::comboBoxChanged (juce::ComboBox*)
{
    auto* handler = getHandler();

    if (handler == nullptr)
        return;

    const auto text = selector->getText();
    handler->setCurrentExpansion (text != "No expansion" ? text : juce::String());
}

void ExpansionEditBar::currentExpansionChanged (Expansion* e)
{
    const auto text = e != nullptr ? ExpansionHandler::findPropertyValue (e, expansion_ids::name) : juce::String ("No expansion");
    // Sent without notification, as comboBoxChanged would otherwise pass the change back to the
    // handler it came from.
    selector->setText (text, juce::dontSendNotification);
}

void ExpansionEditBar::refillExpansionSelector()
{
    // Cleared silently, so that refilling the list does not change the current expansion.
    selector->clear (juce::dontSendNotification);
    selector->addItem ("No expansion", noExpansionId);

    auto* handler = getHandler();
    const auto names = handler != nullptr ? handler->getExpansionNames() : juce::StringArray();

    // A combo box reserves id 0 for "nothing selected", so ids start at 1. An empty name is
    // skipped but keeps its number: "A", "", "C" get the ids 1 and 3. noExpansionId has to differ
    // from all of these.
    for (int k = 0; k < names.size(); ++k)
        if (names[k].isNotEmpty())
            selector->addItem (names[k], k + 1);
}

} // namespace quor
