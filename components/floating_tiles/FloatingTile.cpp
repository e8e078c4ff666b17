/*
 * Builds one node of the tile tree: a tile owns a single content component, which is an empty
 * placeholder, a panel or a container of further tiles, plus four small buttons over it. Layout
 * data enters through the constructor, setContent or loadFromJSON, is checked at the root, and
 * ends in loadContentInternal, which creates the panel and lets it restore itself. The size, fold,
 * title and visibility state sits in a property object that the rule methods read afresh, so
 * buttons, title and bounds follow it on the next resized and paint. Layout mode, popups and
 * shortcuts are handled by the root tile, which other tiles reach through their parent containers.
 */
#include "components/floating_tiles/FloatingTile.h"

#include "components/floating_tiles/FloatingTabComponent.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/floating_tiles/FloatingTilePopup.h"
#include "components/floating_tiles/LayoutJsonCheck.h"
#include "components/floating_tiles/ResizableViewport.h"
#include "components/panels/EmptyComponent.h"
#include "components/panels/JSONEditor.h"
#include "components/panels/ScriptContentComponent.h"
#include "tools/containers/PropertySetBuilder.h"
#include "tools/helpers/TopLevelWindowWithKeyMappings.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/platform/WindowScreen.h"

#include <algorithm>
#include <cmath>

namespace quor
{

// ==== dialogs ==================================================================

TileDialogs& TileDialogs::get()
{
    static TileDialogs d;
    return d;
}

void TileDialogs::message (const juce::String& title, const juce::String& text, int icon)
{
    // A showMessage function, when set, replaces the message box completely: the call ends after
    // it and no window opens.
    if (auto& f = get().showMessage)
    {
        f (title, text, icon);
        return;
    }

    // Icon 3 selects the warning sign and any other number the information sign.
    const auto kind = icon == 3 ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon;
    WindowScreen::showMessageBoxAsync (kind, title, text);
}

// ==== layout data ==============================================================

static const juce::Identifier& layoutKey (int index)
{
    // A name's position is its property index, so this order must match the ids that read and
    // write pass in. Moving a name would make stored layouts load into the wrong properties.
    static const juce::Identifier keys[] = { "ID", "Size", "Folded", "Visible", "ForceFoldButton",
                                             "ForceShowTitle", "MinSize", "FocusKeyPress", "FoldKeyPress" };
    static const juce::Identifier none;
    // An index outside the nine names gives a null identifier and does not read past the array.
    return juce::isPositiveAndBelow (index, 9) ? keys[index] : none;
}

juce::var FloatingTile::LayoutData::getDefaultProperty (int index) const
{
    switch (index)
    {
        case ID:              return juce::String ("anonymous");
        // A negative size is a share relative to the other tiles, a positive one a fixed extent in
        // pixels; toggleAbsoluteSize converts between the two.
        case Size:            return -0.5;
        // The fold state has three meanings: above zero is folded, zero is open and foldable,
        // below zero is open and not foldable.
        case Folded:          return 0;
        case Visible:         return true;
        case ForceFoldButton: return 0;
        case ForceShowTitle:  return 0;
        case MinSize:         return -1;
        case FocusKeyPress:   return juce::String();
        case FoldKeyPress:    return juce::String();
        default:              return {};
    }
}

juce::Identifier FloatingTile::LayoutData::getDefaultablePropertyId (int index) const
{
    return layoutKey (index);
}

juce::var FloatingTile::LayoutData::toDynamicObject() const
{
    // Hands out the object itself, as a var shares its DynamicObject by reference: a change made
    // through the result shows up in this tile's layout.
    return layoutDataObject;
}

int FloatingTile::LayoutData::fromDynamicObject (const juce::var& object)
{
    // The tile writes its layout (a fixed size, a fold, a drag) into this object, so it takes
    // an object of its own: the given one belongs to whoever built the tile, such as a
    // script's popup data, which the script thread goes on using. The properties are copied
    // in one pass (their values are plain numbers and texts the tile only replaces).
    if (auto* o = object.getDynamicObject())
        layoutDataObject = juce::var (new juce::DynamicObject (*o));
    else
        layoutDataObject = juce::var();

    return numLayoutDataIds;
}

void FloatingTile::LayoutData::resetToDefaults()
{
    // A fresh object replaces the old one, so anyone still holding the earlier object keeps its
    // values unchanged.
    auto* o = new juce::DynamicObject();

    for (int i = 0; i < numLayoutDataIds; ++i)
        o->setProperty (layoutKey (i), getDefaultProperty (i));

    layoutDataObject = juce::var (o);
    swapMode = false;
}

juce::var& FloatingTile::LayoutData::getOrCreateDataObject()
{
    if (layoutDataObject.getDynamicObject() == nullptr)
    {
        // The swap mode is not a stored property and resetToDefaults clears it. Saving it here
        // keeps a running swap alive when the object is created late.
        const auto keepSwap = swapMode;
        resetToDefaults();
        swapMode = keepSwap;
    }

    return layoutDataObject;
}

juce::var FloatingTile::LayoutData::read (int index) const
{
    return getDefaultValue (layoutDataObject, index);
}

void FloatingTile::LayoutData::write (int index, const juce::var& value)
{
    // The first write to a layout without an object fills in all the defaults, then replaces the
    // one value, so the object is complete from then on.
    getOrCreateDataObject().getDynamicObject()->setProperty (layoutKey (index), value);
}

juce::Identifier FloatingTile::LayoutData::getID() const
{
    const auto s = read (ID).toString();
    // JUCE does not allow an Identifier made from an empty text, hence the fallback to the default
    // name.
    return s.isEmpty() ? juce::Identifier ("anonymous") : juce::Identifier (s);
}

void FloatingTile::LayoutData::setId (const juce::String& id) { write (ID, id); }

double FloatingTile::LayoutData::getCurrentSize() const
{
    const auto d = parser_text::toDouble (read (Size));
    // NaN and the infinities read as the default share of -0.5; finite values are held within the
    // bounds, so the layout arithmetic gets a usable number.
    return std::isfinite (d) ? juce::jlimit (-maxNumber, maxNumber, d) : -0.5;
}

int FloatingTile::LayoutData::readInt (int index) const
{
    // A double or a 64-bit number beyond an int has no int value of its own (the cast
    // would be undefined): it reads as the nearest bound.
    const auto v = read (index);

    if (v.isDouble() || v.isInt64())
    {
        const auto d = (double) v;
        // NaN needs its own case because it passes through jlimit unchanged, and casting it to int
        // is undefined.
        return std::isnan (d) ? 0 : (int) juce::jlimit (-maxNumber, maxNumber, d);
    }

    return (int) v;
}

void FloatingTile::LayoutData::setCurrentSize (double newSize) { write (Size, newSize); }
// A state of -1 is neither folded nor foldable, so the two tests are not opposites: a tile can
// fail both.
bool FloatingTile::LayoutData::isFolded() const { return readInt (Folded) > 0; }
bool FloatingTile::LayoutData::canBeFolded() const { return readInt (Folded) >= 0; }
// Writes the state without asking canBeFolded. A caller that must respect a forbidden fold goes
// through setFoldedIfAllowed or tests first.
void FloatingTile::LayoutData::setFoldState (int state) { write (Folded, state); }
bool FloatingTile::LayoutData::isVisible() const { return (bool) read (Visible); }
void FloatingTile::LayoutData::setVisible (bool shouldBeVisible) { write (Visible, shouldBeVisible); }
bool FloatingTile::LayoutData::mustShowFoldButton() const { return readInt (ForceFoldButton) != 0; }
// Zero leaves the choice to the rules in showTitle, 2 forces the title on and any other value
// forces it off.
int FloatingTile::LayoutData::getForceTitleState() const { return readInt (ForceShowTitle); }
int FloatingTile::LayoutData::getMinSize() const { return readInt (MinSize); }
void FloatingTile::LayoutData::setMinSize (int s) { write (MinSize, s); }
void FloatingTile::LayoutData::setForceShowTitle (int s) { write (ForceShowTitle, s); }
void FloatingTile::LayoutData::setForceFoldButton (bool b) { write (ForceFoldButton, b ? 1 : 0); }

juce::KeyPress FloatingTile::LayoutData::getFocusKeyPress (const juce::Component* context) const
{
    return TopLevelWindowWithKeyMappings::keyPressFromText (context, read (FocusKeyPress).toString());
}

juce::KeyPress FloatingTile::LayoutData::getFoldKeyPress (const juce::Component* context) const
{
    return TopLevelWindowWithKeyMappings::keyPressFromText (context, read (FoldKeyPress).toString());
}

// ==== buttons ==================================================================

struct FloatingTile::TileButton : public juce::ShapeButton
{
    TileButton (const juce::String& name, juce::Colour normal, juce::Colour over, juce::Colour down)
        : juce::ShapeButton (name, normal, over, down)
    {
    }

    void setIcon (const juce::Path& p)
    {
        // The first flag keeps the button's bounds as resized set them, and the second keeps the
        // icon's proportions. The icon is scaled to the button, so the paths can be drawn in a
        // unit square.
        setShape (p, false, true, true);
    }

    void mouseEnter (const juce::MouseEvent& e) override
    {
        // The base class runs first so that the button's own over state is up to date before the
        // callback repaints the tile.
        juce::ShapeButton::mouseEnter (e);

        if (onHoverChange)
            onHoverChange (true);
    }

    void mouseExit (const juce::MouseEvent& e) override
    {
        juce::ShapeButton::mouseExit (e);

        if (onHoverChange)
            onHoverChange (false);
    }

    // Set for the close button alone; the other buttons leave it empty, which is why both callers
    // test it.
    std::function<void (bool)> onHoverChange;
};

// ==== menu look ================================================================

void FloatingTile::TilePopupLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                                     const juce::String& name)
{
    g.setColour (juce::Colour (0x1affffff));
    g.fillRect (area);
    g.setFont (getPopupMenuFont());
    g.setColour (juce::Colours::white);
    // The text sits at the bottom of the upper 80 percent of the header: a header 26 high gives a
    // text box of 20, leaving a gap below the words.
    g.drawFittedText (name, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

void FloatingTile::TilePopupLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                                    int standardMenuItemHeight, int& idealWidth,
                                                                    int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    auto font = getPopupMenuFont();

    // Limits the font so a line fits the standard item height: a height of 20 allows a font of
    // about 15.4. The width below is measured with the reduced font.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    // Text items are 26 high whatever the standard height is; that height affects the font limit
    // and the separators.
    idealHeight = 26;
    idealWidth = font.getStringWidth (text) + 52;
}

juce::Path FloatingTile::createCloseIcon()
{
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    p.lineTo (1.0f, 1.0f);
    p.startNewSubPath (0.0f, 1.0f);
    p.lineTo (1.0f, 0.0f);
    juce::Path s;
    // ShapeButton fills its path, and two bare lines enclose no area to fill. Stroking them first
    // turns the cross into an outline with a thickness of 0.15 of the unit square.
    juce::PathStrokeType (0.15f).createStrokedPath (s, p);
    return s;
}

static juce::Path moveArrowsPath()
{
    juce::Path p;
    p.addArrow ({ 0.5f, 0.5f, 0.0f, 0.5f }, 0.12f, 0.35f, 0.25f);
    p.addArrow ({ 0.5f, 0.5f, 1.0f, 0.5f }, 0.12f, 0.35f, 0.25f);
    p.addArrow ({ 0.5f, 0.5f, 0.5f, 0.0f }, 0.12f, 0.35f, 0.25f);
    p.addArrow ({ 0.5f, 0.5f, 0.5f, 1.0f }, 0.12f, 0.35f, 0.25f);
    return p;
}

static juce::Path foldPath (bool pointDown)
{
    juce::Path p;
    // The triangle points right. The quarter turn around the centre moves its tip from (1, 0.5) to
    // (0.5, 1), which is down on screen.
    p.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);

    if (pointDown)
        p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi, 0.5f, 0.5f));

    return p;
}

static juce::Path sizePath (bool absolute)
{
    juce::Path p;

    if (absolute) // a pin
    {
        p.addEllipse (0.25f, 0.0f, 0.5f, 0.5f);
        p.addTriangle (0.4f, 0.45f, 0.6f, 0.45f, 0.5f, 1.0f);
    }
    else // two diagonal arrows pointing apart
    {
        p.addArrow ({ 0.5f, 0.5f, 0.0f, 0.0f }, 0.12f, 0.35f, 0.25f);
        p.addArrow ({ 0.5f, 0.5f, 1.0f, 1.0f }, 0.12f, 0.35f, 0.25f);
    }

    return p;
}

// ==== construction =============================================================

namespace
{
// Tiles built while a container restores its children take data the root already checked.
thread_local int restoringChildren = 0;
}

FloatingTile::FloatingTile (MainController* mc, FloatingTileContainer* parent, const juce::var& data)
    : juce::Component ("Empty"),
      mainController (mc),
      parentContainer (parent)
{
    // The constructor's order matters: the defaults and the panel types must be in place before
    // any content is created, and the buttons must exist before loadContentInternal, because
    // contentChanged updates their icons and tooltips without testing all of them for null.
    layoutData.resetToDefaults();
    setOpaque (true);
    panelFactory.registerAllPanelTypes();
    panelFactory.registerDevelopmentPanelTypes();

    auto make = [this] (const juce::String& name, juce::uint32 down)
    {
        auto b = std::make_unique<TileButton> (name, juce::Colour (0x33ffffff), juce::Colour (0xccffffff), juce::Colour (down));
        b->addListener (this);
        addAndMakeVisible (*b);
        return b;
    };

    closeButton = make ("Close", 0xffffffff);
    static_cast<TileButton*> (closeButton.get())->onHoverChange = [this] (bool over) { setCloseButtonHovered (over); };
    moveButton = make ("Move", 0xffffffff);
    foldButton = make ("Fold", 0xccffffff);
    foldButton->setWantsKeyboardFocus (false);
    resizeButton = make ("Move", 0xffffffff);

    static_cast<TileButton*> (closeButton.get())->setIcon (createCloseIcon());
    static_cast<TileButton*> (moveButton.get())->setIcon (moveArrowsPath());
    updateFoldIcon();
    updateSizeIcon();

    juce::var checked = data;

    // A constructor has no result to return, so data that fails the check is logged and replaced
    // by a void value, and the tile starts empty.
    if (restoringChildren == 0 && LayoutJsonCheck::check (data).failed())
    {
        juce::Logger::writeToLog (LayoutJsonCheck::check (data).getErrorMessage());
        checked = juce::var();
    }

    loadContentInternal (checked);
}

FloatingTile::~FloatingTile()
{
    // The popup owner may live inside the content or the popup, so its flag is reset before those
    // are destroyed, while there is still an owner to update.
    clearPopupOwner();
    currentPopup.reset();
    content.reset();
    foldButton.reset();
    moveButton.reset();
    resizeButton.reset();
    closeButton.reset();
    detachedPopups.clear();
}

// ==== content ==================================================================

juce::Result FloatingTile::setContent (const juce::var& data)
{
    // On a failed check the present content stays as it was, and the caller gets the reason.
    if (restoringChildren == 0)
        if (auto r = LayoutJsonCheck::check (data); r.failed())
            return r;

    loadContentInternal (data);
    return juce::Result::ok();
}

void FloatingTile::loadContentInternal (const juce::var& data)
{
    // No data means an empty tile: the placeholder keeps content non-null and lets isEmpty
    // recognise the state.
    if (data.isVoid() || data.isUndefined())
    {
        setNewContent (new EmptyComponent (this));
        return;
    }

    auto* panel = panelFactory.createContent (data, this);
    // The new panel is created before reset deletes the old one, and it becomes this tile's child
    // before it restores itself, so its restore code can already find its place in the tree.
    content.reset (panel->asComponent());
    addAndMakeVisible (*content);

    {
        // A counter is used since containers nest: a root container raises it to 1 and a container
        // inside it to 2, and when the inner one is done it falls to 1, still restoring. The
        // destructor lowers it on any way out of the block.
        struct Restoring
        {
            Restoring() { ++restoringChildren; }
            ~Restoring() { --restoringChildren; }
        } restoring;

        panel->fromDynamicObject (data);
    }

    // Runs after the counter has dropped again. At the outermost tile it is then zero and the full
    // layout happens, while nested tiles still see it above zero and leave the layout to the
    // containers above.
    contentChanged();
}

void FloatingTile::setContentByType (const juce::Identifier& type)
{
    setNewContent (panelFactory.createContentForType (type, this)->asComponent());
}

void FloatingTile::setNewContent (juce::Component* newContent)
{
    // Takes ownership of the component and deletes the previous content. A null pointer is
    // accepted and leaves the tile without content.
    content.reset (newContent);

    if (content != nullptr)
        addAndMakeVisible (*content);

    // A tile that is given a new container becomes unfoldable, since -1 makes canBeFolded false.
    if (dynamic_cast<FloatingTileContainer*> (newContent) != nullptr)
        layoutData.setFoldState (-1);

    contentChanged();
}

bool FloatingTile::isRestoringLayout() noexcept
{
    return restoringChildren > 0;
}

void FloatingTile::contentChanged()
{
    // The fixed size comes first because the size icon shows whether the layout is absolute, which
    // this call can change.
    applyFixedSize();
    updateFoldIcon();
    updateSizeIcon();

    // While a container restores its children, it lays out once when all are there.
    if (isRestoringLayout())
    {
        updateTooltips();
        updateMouseHandling();
        return;
    }

    if (parentContainer != nullptr)
    {
        // The siblings hear of the change before the parent lays out, so the layout sees what they
        // altered in response.
        parentContainer->notifyChildrenOfChange();
        parentContainer->refreshContainer();
    }

    // Refreshes the container of the root, not the direct parent. For a root tile holding a
    // container, that is its own content.
    refreshParentContainer (this);
    updateTooltips();
    updateMouseHandling();
    resized();
    repaint();
}

std::unique_ptr<juce::Component> FloatingTile::releaseContent()
{
    if (content != nullptr)
        removeChildComponent (content.get());

    // Leaves content null until the caller fills it again. The methods resized and
    // updateMouseHandling accept that state, and swapWith relies on this gap.
    return std::move (content);
}

FloatingTileContent* FloatingTile::getCurrentFloatingPanel() const
{
    return dynamic_cast<FloatingTileContent*> (content.get());
}

namespace
{
// A copy of the tree with every number rounded to at most 8 decimals (JUCE's writer prints
// doubles in full), leaving the shared layout objects untouched.
juce::var roundedForExport (const juce::var& v)
{
    if (v.isDouble())
    {
        const auto d = (double) v;

        // From 1e15 on, neighbouring doubles lie at least 0.125 apart, so there are no digits
        // beyond the eighth decimal to remove. Infinities and NaN also pass through as they are.
        if (! std::isfinite (d) || std::abs (d) >= 1.0e15)
            return v;

        // For example 0.1234567891 becomes 12345678.91, is rounded to 12345679 and comes back as
        // 0.12345679.
        return std::round (d * 1.0e8) / 1.0e8;
    }

    if (auto* a = v.getArray())
    {
        juce::Array<juce::var> copy;

        for (const auto& e : *a)
            copy.add (roundedForExport (e));

        return copy;
    }

    if (auto* o = v.getDynamicObject())
    {
        // The source's names are distinct: set in one pass, not each compared with every one before it.
        juce::var copy (new juce::DynamicObject());

        {
            ObjectPropertyWriter properties (*copy.getDynamicObject());

            for (const auto& p : o->getProperties())
                properties.set (p.name, roundedForExport (p.value));
        }

        return copy;
    }

    return v;
}
} // namespace

juce::String FloatingTile::exportAsJSON() const
{
    if (auto* p = getCurrentFloatingPanel())
        return juce::JSON::toString (roundedForExport (p->toDynamicObject()), false, 8);

    // Content that is not a panel, or no content, exports as an empty text.
    return {};
}

juce::Result FloatingTile::loadFromJSON (const juce::String& text)
{
    juce::var parsed;

    if (auto r = LayoutJsonCheck::checkText (text, parsed); r.failed())
        return r;

    // Goes straight to the loader, since setContent would check the same data a second time. A
    // text that fails above leaves the tile untouched.
    loadContentInternal (parsed);
    return juce::Result::ok();
}

// ==== tree =====================================================================

FloatingTile* FloatingTile::getParentTile() const
{
    if (parentContainer != nullptr)
        return parentContainer->getParentTile();

    return nullptr;
}

FloatingTile* FloatingTile::getRootFloatingTile()
{
    auto* t = this;

    // Climbs until a tile has no parent container. The tile in a widget popup is built without
    // one, so it is the root of its own tree and does not reach the tile that opened it.
    while (auto* p = t->getParentTile())
        t = p;

    return t;
}

FloatingTile::TilePosition FloatingTile::getParentType() const
{
    // The two directions fold differently: in InHorizontalTile a folded tile keeps its title bar,
    // in InVerticalTile it becomes a narrow strip with an icon. Many of the rules below depend on
    // this.
    if (parentContainer == nullptr)
        return Root;

    // Asked while a container's constructor adds its first tile, before the derived
    // container exists: the resizable base knows its axis by then.
    if (auto* r = dynamic_cast<ResizableFloatingTileContainer*> (parentContainer))
        return r->hasRowLayout() ? InHorizontalTile : InVerticalTile;

    if (parentContainer->getPanelTypeId() == juce::Identifier ("Tabs"))
        return InTabs;

    return InOtherContainer;
}

bool FloatingTile::isEmpty() const
{
    // The state is read from the type of the content, so no flag can drift from it. A tile whose
    // content was released is neither empty nor a container.
    return dynamic_cast<EmptyComponent*> (content.get()) != nullptr;
}

bool FloatingTile::hasChildren() const
{
    return dynamic_cast<FloatingTileContainer*> (content.get()) != nullptr;
}

bool FloatingTile::isParentOf (const FloatingTile* other) const
{
    // The search starts at the parent of the other tile, so a tile is not its own parent;
    // ancestors at any distance count. Null gives false.
    for (auto* t = other != nullptr ? other->getParentTile() : nullptr; t != nullptr; t = t->getParentTile())
        if (t == this)
            return true;

    return false;
}

juce::Path FloatingTile::getTileIcon() const
{
    // An index of -1 means no icon of its own. A container then borrows the icon of its first
    // child, which may itself be a container, and other tiles use the icon of their panel type.
    if (iconIndex != -1)
        return FloatingTileContent::Factory::getPath (iconIndex);

    if (auto* c = dynamic_cast<FloatingTileContainer*> (content.get()); c != nullptr && c->getNumTiles() > 0)
        return c->getTile (0)->getTileIcon();

    return FloatingTileContent::Factory::getPath (panelFactory.getMenuIdForTile (*this));
}

void FloatingTile::setCloseButtonHovered (bool isHovered)
{
    closeButtonHovered = isHovered;
    repaint();
}

void FloatingTile::refreshParentContainer (FloatingTile* tile)
{
    if (tile == nullptr)
        return;

    // A root that holds a plain panel has no container to refresh, and nothing happens.
    if (auto* c = dynamic_cast<FloatingTileContainer*> (tile->getRootFloatingTile()->content.get()))
        c->refreshContainer();
}

// ==== rules ====================================================================

bool FloatingTile::isLayoutModeOn() const
{
    // The root answers with its own flag. A tile below also needs to be unlocked and to sit in a
    // dynamic container, so a single lock takes one tile out of layout mode without touching the
    // rest.
    if (parentContainer == nullptr)
        return layoutModeOn;

    // The const_cast is there because getRootFloatingTile is not const; the root is merely read.
    auto* root = const_cast<FloatingTile*> (this)->getRootFloatingTile();
    return ! locked && parentContainer->isDynamic() && root->layoutModeOn;
}

bool FloatingTile::getSettingsWindowFlag() const
{
    // The value kept at the root decides; one stored in a tile further down has no effect here.
    return const_cast<FloatingTile*> (this)->getRootFloatingTile()->settingsWindowFlag;
}

const void* FloatingTile::getHostInterfaceProcessor() const
{
    return const_cast<FloatingTile*> (this)->getRootFloatingTile()->hostInterfaceProcessor;
}

bool FloatingTile::isInScriptInterface() const
{
    // The root knows it from the start, before the tile is placed in the interface.
    return getHostInterfaceProcessor() != nullptr || findParentComponentOfClass<ScriptContentComponent>() != nullptr;
}

bool FloatingTile::canEditInLayout() const
{
    // Says whether the tile may be edited at all, not whether layout mode is on. Callers that need
    // both ask isLayoutModeOn as well.
    if (parentContainer == nullptr || locked)
        return false;

    return parentContainer->isDynamic();
}

bool FloatingTile::showTitle() const
{
    const auto force = layoutData.getForceTitleState();

    if (force != 0)
        return force == 2;

    auto* container = dynamic_cast<FloatingTileContainer*> (content.get());
    const auto type = getParentType();

    // A root shows a title only for a dynamic container, and then by the container rule: in
    // layout mode or with a custom title (a container's tile is never folded).
    if (type == Root)
        return container != nullptr && container->isDynamic() && (isLayoutModeOn() || container->getCustomTitle().isNotEmpty());

    // A tab's tile has no title of its own (its tab names it); layout mode lets it show one
    // only as far as the rules below allow.
    if (type == InTabs && ! isLayoutModeOn())
        return false;

    // A forced fold button on an open tile takes the place of the title bar.
    if (layoutData.mustShowFoldButton() && ! isFolded())
        return false;

    // Folded in InHorizontalTile, the title bar is all that remains of the tile. Elsewhere a
    // folded tile has no room for it.
    if (isFolded())
        return type == InHorizontalTile;

    if (container != nullptr)
    {
        // With no custom title and folding forbidden, a container shows its bar in layout mode
        // alone, and not even then if it is static. A foldable container keeps the bar, since the
        // fold button sits on it.
        if ((! container->isDynamic() || ! isLayoutModeOn()) && container->getCustomTitle().isEmpty() && ! canBeFolded())
            return false;

        return true;
    }

    if (auto* p = getCurrentFloatingPanel())
        return p->wantsTitleBar();

    return false;
}

bool FloatingTile::isFoldButtonShown() const
{
    if (layoutData.mustShowFoldButton())
        return true;

    // A title forced off takes the fold button with it while the tile is open. Once folded the
    // button may show again, as it would otherwise be impossible to open the tile with the mouse.
    if ((layoutData.getForceTitleState() == 1 && ! isFolded()) || ! canBeFolded() || getParentType() == InTabs)
        return false;

    if (getParentType() == InVerticalTile)
        return true;

    // Outside InVerticalTile the button needs a title bar to sit on, so it follows the title.
    return showTitle();
}

bool FloatingTile::isCloseButtonShown() const
{
    if (isInScriptInterface())
        return false;

    // Comes before the lock and container tests: closing here toggles visibility and deletes
    // nothing, so those limits do not apply.
    if (closeHidesTile)
        return true;

    if (hasChildren() && ! isLayoutModeOn())
        return false;

    // The last empty tile offers no close button, as closing an empty tile removes it and would
    // leave its container without children.
    if (isEmpty() && parentContainer != nullptr && parentContainer->getNumTiles() == 1)
        return false;

    if (locked || parentContainer == nullptr || ! parentContainer->isDynamic())
        return false;

    switch (getParentType())
    {
        case InVerticalTile:   return ! isFolded() && canEditInLayout();
        case InHorizontalTile: return canEditInLayout();
        default:               return false;
    }
}

bool FloatingTile::canMoveOrResize() const
{
    if (parentContainer == nullptr || locked || ! parentContainer->isDynamic() || getParentType() == InTabs || ! isLayoutModeOn())
        return false;

    // A folded tile in InHorizontalTile still has a title bar to hold the buttons; other folded
    // tiles do not.
    return getParentType() == InHorizontalTile || ! isFolded();
}

bool FloatingTile::isMoveButtonShown() const
{
    auto* container = dynamic_cast<FloatingTileContainer*> (content.get());
    // A dynamic container shows the button in layout mode even at the root, where canMoveOrResize
    // is false, because its menu also offers the change of container type.
    return (container != nullptr && container->isDynamic() && isLayoutModeOn()) || canMoveOrResize();
}

juce::Rectangle<int> FloatingTile::getContentBounds() const
{
    if (isFolded())
        return {};

    // The title takes the top 18 pixels: a tile of 300 by 200 leaves an area of 300 by 182
    // starting at y 18. A tile lower than the title gives height zero, not a negative one.
    if (showTitle())
        return { 0, 18, getWidth(), juce::jmax (0, getHeight() - 18) };

    return getLocalBounds();
}

// ==== actions ==================================================================

void FloatingTile::setFoldedIfAllowed (bool shouldBeFolded)
{
    if (canBeFolded())
    {
        // Changes the state and the icon and lays nothing out, so the container must be refreshed
        // for the new size to show.
        layoutData.setFoldState (shouldBeFolded ? 1 : 0);
        updateFoldIcon();
    }
}

void FloatingTile::forbidFolding()
{
    // Also opens a folded tile, because -1 counts as open.
    layoutData.setFoldState (-1);
    resized();
}

FloatingTile* FloatingTile::toggleFold()
{
    auto* target = this;

    // Folding the one visible tile would leave its container blank, so the request passes to the
    // nearest foldable ancestor, which applies the same rule to itself. Without such an ancestor
    // nothing changes and the result is null.
    if (parentContainer != nullptr && parentContainer->getNumVisibleTiles() == 1)
    {
        target = getParentTile();

        while (target != nullptr && ! target->canBeFolded())
            target = target->getParentTile();

        if (target == nullptr)
            return nullptr;

        if (target != this)
            return target->toggleFold();
    }

    if (! canBeFolded())
        return nullptr;

    layoutData.setFoldState (isFolded() ? 0 : 1);
    updateFoldIcon();

    auto* container = dynamic_cast<ResizableFloatingTileContainer*> (parentContainer);

    if (container == nullptr)
        return this;

    FloatingTile* result = this;

    // Relative tiles share the space that is left, so at least one should stay open to fill it.
    // Take A open and B folded, both relative: folding A finds no other open relative tile, opens
    // B and returns B, and the shortcut code then focuses B.
    if (isFolded() && ! layoutData.isAbsolute())
    {
        bool anotherOpenRelative = false;

        for (int i = 0; i < container->getNumTiles(); ++i)
        {
            auto* t = container->getTile (i);

            // Tiles of fixed size are not counted, since they do not grow into freed space.
            if (t != this && t->layoutData.isVisible() && ! t->isFolded() && ! t->layoutData.isAbsolute())
                anotherOpenRelative = true;
        }

        if (! anotherOpenRelative)
        {
            for (int i = 0; i < container->getNumTiles(); ++i)
            {
                auto* t = container->getTile (i);

                if (t != this && ! t->layoutData.isAbsolute() && t->isFolded())
                {
                    t->layoutData.setFoldState (0);
                    t->updateFoldIcon();
                    result = t;
                    break;
                }
            }
        }
    }

    // Set before the refresh, because the refresh performs the layout this flag is meant for.
    container->animateNextLayout = true;
    container->refreshContainer();
    return result;
}

void FloatingTile::toggleAbsoluteSize()
{
    auto* container = dynamic_cast<ResizableFloatingTileContainer*> (parentContainer);

    if (container == nullptr)
        return;

    const bool row = container->isRowLayout();

    if (layoutData.isAbsolute())
    {
        const auto area = container->getTileArea();
        const auto extent = (double) (row ? area.getHeight() : area.getWidth());

        // A tile of 150 pixels in an extent of 600 becomes -0.25, the negative sign marking it as
        // relative. With no extent yet the size stays, avoiding a division by zero.
        if (extent > 0.0)
            layoutData.setCurrentSize (-(layoutData.getCurrentSize() / extent));
    }
    else
    {
        // Going the other way, the tile's present extent becomes its fixed size, so it starts from
        // what is on screen.
        layoutData.setCurrentSize ((double) (row ? getHeight() : getWidth()));
    }

    updateSizeIcon();
    container->refreshContainer();
}

void FloatingTile::applyFixedSize()
{
    if (auto* p = getCurrentFloatingPanel())
        if (const auto s = p->getFixedSizeForParent(); s != 0)
            layoutData.setCurrentSize ((double) s);
}

void FloatingTile::restoreDefaultLayout()
{
    // The reset also ends swap mode for this tile and makes it foldable again.
    layoutData.resetToDefaults();
    updateFoldIcon();
    updateSizeIcon();
    updateMouseHandling();
    refreshParentContainer (this);

    if (parentContainer != nullptr)
    {
        parentContainer->notifyChildrenOfChange();
        parentContainer->refreshContainer();
    }

    resized();
}

bool FloatingTile::swapWith (FloatingTile* other)
{
    if (other == nullptr || other == this)
        return false;

    // Swapping a tile with its own ancestor would put a container inside itself.
    if (isParentOf (other) || other->isParentOf (this))
    {
        TileDialogs::message ("Error", "Can't swap parents with their children", 3);
        return false;
    }

    // Only the contents change places. The layout data stays with each tile, so sizes, folds and
    // shortcuts belong to the position. Both contents are released before either is assigned, as
    // assigning over a held content would delete it.
    auto mine = releaseContent();
    auto theirs = other->releaseContent();

    content = std::move (theirs);
    other->content = std::move (mine);

    for (auto* t : { this, other })
    {
        if (t->content != nullptr)
            t->addAndMakeVisible (*t->content);

        // The panel still refers to its former tile and must be pointed at the new one.
        if (auto* p = t->getCurrentFloatingPanel())
            p->setParentTile (t);

        t->resized();
        t->repaint();
        t->updateTooltips();
    }

    return true;
}

void FloatingTile::setSwapMode (bool on, FloatingTile* source)
{
    swapSource = source;
    layoutData.swapMode = on;

    // Hands the mode down through nested containers, which is why the menu and mouseDown call this
    // on the root. Switching it off also clears the source in the tiles below.
    if (auto* c = dynamic_cast<FloatingTileContainer*> (content.get()))
        c->setSwapModeForChildren (on, on ? source : nullptr);

    repaint();
}

void FloatingTile::changeContainerType (const juce::Identifier& newType)
{
    auto* panel = getCurrentFloatingPanel();

    if (panel == nullptr || ! hasChildren())
        return;

    // The container is not converted in place: its state is written out, given the new type name
    // and loaded again as a new container.
    auto data = panel->toDynamicObject();
    data.getDynamicObject()->setProperty ("Type", newType.toString());

    if (auto* children = data.getDynamicObject()->getProperty ("Content").getArray())
    {
        std::reverse (children->begin(), children->end());

        // The sizes go back to the default share, because a pixel size or share along the old
        // direction has no meaning along the new one.
        for (auto& child : *children)
            if (auto* layout = child.getProperty ("LayoutData", {}).getDynamicObject())
                layout->setProperty ("Size", -0.5);
    }

    // The old container is deleted in this call, so panel must not be used after it.
    loadContentInternal (data);
}

void FloatingTile::closeTile()
{
    if (closeHidesTile)
    {
        // Toggles, so a second call shows the tile again.
        layoutData.setVisible (! layoutData.isVisible());

        if (parentContainer != nullptr)
        {
            parentContainer->refreshContainer();
            parentContainer->notifyChildrenOfChange();
        }

        return;
    }

    if (isEmpty() && parentContainer != nullptr)
    {
        parentContainer->removeTile (this); // deletes this tile
        // The return is required: this object no longer exists and no member may be touched.
        return;
    }

    if (auto* c = dynamic_cast<FloatingTileContainer*> (content.get()))
        c->removeAllTiles();

    // Closing a filled tile leaves an empty one in its place with default layout. Closing that
    // empty tile then takes the branch above and removes it.
    content.reset (new EmptyComponent (this));
    addAndMakeVisible (*content);
    restoreDefaultLayout();
    updateTooltips();
}

void FloatingTile::updateFoldIcon()
{
    if (foldButton == nullptr)
        return;

    // In InHorizontalTile an open tile points down and a folded one right; in other places it is
    // the reverse, open pointing right and folded down.
    const bool pointDown = isFolded() != (getParentType() == InHorizontalTile);
    static_cast<TileButton*> (foldButton.get())->setIcon (foldPath (pointDown));
    repaint();
}

void FloatingTile::updateSizeIcon()
{
    if (resizeButton == nullptr)
        return;

    static_cast<TileButton*> (resizeButton.get())->setIcon (sizePath (layoutData.isAbsolute()));
    repaint();
}

void FloatingTile::updateTooltips()
{
    const auto title = getCurrentFloatingPanel() != nullptr ? getCurrentFloatingPanel()->getDisplayTitle() : juce::String();
    closeButton->setTooltip ("Delete " + title);
    resizeButton->setTooltip ("Toggle absolute size for " + title);

    // The content covers the whole tile and is added after the buttons, so it would lie over them.
    // They are raised again without taking the keyboard focus.
    for (auto* b : { moveButton.get(), foldButton.get(), closeButton.get(), resizeButton.get() })
        b->toFront (false);
}

void FloatingTile::updateMouseHandling()
{
    if (isEmpty())
    {
        setInterceptsMouseClicks (true, false);
        return;
    }

    // A container tile keeps its mouse settings, since the tiles inside it manage their own.
    if (hasChildren() || content == nullptr)
        return;

    const bool layoutMode = isLayoutModeOn();
    // In layout mode the tile receives the clicks in place of its panel, which is how mouseDown
    // gets the click that picks a swap target. Outside it the panel works normally.
    setInterceptsMouseClicks (layoutMode, true);
    content->setInterceptsMouseClicks (! layoutMode, ! layoutMode);
}

// ==== popups ===================================================================

FloatingTilePopup* FloatingTile::showComponentInRootPopup (juce::Component* newComponent, juce::Component* anchor, juce::Point<int> position)
{
    // A popup asked for from inside a popup opens as a call-out box over the top-level
    // component, pointing at the anchor's point; the enclosing popup stays.
    if (anchor != nullptr)
    {
        if (auto* enclosing = anchor->findParentComponentOfClass<FloatingTilePopup>())
        {
            // Owned at once, so the component is handed to the call-out box without a gap in
            // ownership. A null component opens nothing and leaves the enclosing popup showing.
            std::unique_ptr<juce::Component> owned (newComponent);

            if (owned != nullptr)
            {
                auto* top = anchor->getTopLevelComponent();
                const auto p = top->getLocalPoint (anchor, position);
                juce::CallOutBox::launchAsynchronously (std::move (owned), { p.x, p.y, 1, 1 }, top);
            }

            return enclosing;
        }
    }

    auto* root = getRootFloatingTile();

    // The root holds the popup for the entire tree, so opening one from any tile replaces the one
    // shown before.
    if (root != this)
        return root->showComponentInRootPopup (newComponent, anchor, position);

    if (currentPopup != nullptr)
    {
        juce::Desktop::getInstance().getAnimator().fadeOut (currentPopup.get(), 150);
        currentPopup->setVisible (false);
    }

    if (newComponent != nullptr)
    {
        // Takes over the new component. Assigning the pointer deletes the former popup, after the
        // new one has been built.
        currentPopup = std::make_unique<FloatingTilePopup> (newComponent, anchor, position);
        addAndMakeVisible (*currentPopup);
        currentPopup->placeNextToAnchor();

        if (currentPopup != nullptr)
        {
            currentPopup->setAlpha (0.0f);
            juce::Desktop::getInstance().getAnimator().fadeIn (currentPopup.get(), 150);

            // The focus is taken 100 ms later, when the popup may already have been replaced or
            // closed; the safe pointer is then null and nothing happens.
            juce::Component::SafePointer<juce::Component> p (currentPopup.get());
            juce::Timer::callAfterDelay (100, [p]
            {
                if (p != nullptr && p->isShowing())
                    p->grabKeyboardFocus();
            });
        }
    }
    else
    {
        currentPopup.reset();
    }

    popupListeners.removeIf ([] (const juce::WeakReference<PopupListener>& l) { return l == nullptr; });

    // Walks over a copy, so a listener may add or remove listeners while being told. The null test
    // covers one deleted by an earlier callback.
    for (auto& l : juce::Array<juce::WeakReference<PopupListener>> (popupListeners))
        if (l != nullptr)
            l->popupChanged (newComponent);

    return currentPopup.get();
}

void FloatingTile::addPopupListener (PopupListener* l)
{
    // Null and repeated listeners are refused, so each is told once per change.
    if (l != nullptr && ! popupListeners.contains (l))
        popupListeners.add (l);
}

void FloatingTile::removePopupListener (PopupListener* l)
{
    popupListeners.removeAllInstancesOf (l);
}

bool FloatingTile::setPopupOwner (juce::Component* owner, bool& ownerFlag)
{
    // Works as a toggle: a flag already set means the same owner asks again, so the popup closes
    // and false tells the caller not to open one. Otherwise the former owner is cleared, this one
    // is recorded and true is returned. The flag is kept by address and must live as long as its
    // owner.
    if (ownerFlag)
    {
        clearPopupOwner();
        showComponentInRootPopup (nullptr, nullptr, {});
        return false;
    }

    clearPopupOwner();
    ownerFlag = true;
    popupOwner = owner;
    popupOwnerFlag = &ownerFlag;
    return true;
}

void FloatingTile::clearPopupOwner()
{
    // The flag belongs to the owner: touched only while the owner still exists.
    if (auto* owner = popupOwner.getComponent(); owner != nullptr && popupOwnerFlag != nullptr)
    {
        *popupOwnerFlag = false;
        owner->repaint();
    }

    popupOwner = nullptr;
    popupOwnerFlag = nullptr;
}

juce::Component* FloatingTile::putIntoViewport (juce::Component* c, bool shouldBeMaximised)
{
    if (c == nullptr)
        return nullptr;

    // The search calls itself for every level of children, which a lambda can do only through a
    // named std::function captured by reference.
    std::function<bool (juce::Component&)> hasCorner = [&hasCorner] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr || hasCorner (*child))
                return true;

        return false;
    };

    // A component with a resize corner somewhere inside it already handles its own size and is
    // returned without a viewport.
    if (hasCorner (*c))
        return c;

    auto* viewport = new ResizableViewport (getTopLevelComponent()->getHeight(), shouldBeMaximised);
    viewport->setViewedContent (c);
    return viewport;
}

bool FloatingTile::rootShowsPopup() const
{
    return const_cast<FloatingTile*> (this)->getRootFloatingTile()->currentPopup != nullptr;
}

void FloatingTile::detachOrAttachPopup (FloatingTilePopup* p)
{
    if (p == nullptr)
        return;

    if (currentPopup.get() == p)
    {
        // Ownership moves to the detached list, so the popup lives on while currentPopup becomes
        // free for another. It must be called on the tile that holds the popup, the root.
        detachedPopups.add (currentPopup.release());
        return;
    }

    const auto index = detachedPopups.indexOf (p);

    if (index >= 0)
    {
        auto* reattached = detachedPopups.removeAndReturn (index);
        // Attaching a popup again deletes whichever popup is attached at that moment.
        currentPopup.reset (reattached);
    }
}

void FloatingTile::discardPopup (FloatingTilePopup* p)
{
    if (p == nullptr)
        return;

    if (currentPopup.get() == p)
    {
        // The attached popup closes through the normal path, which tells the listeners. A detached
        // one is deleted directly below, and they are not told.
        showComponentInRootPopup (nullptr, nullptr, {});
        return;
    }

    detachedPopups.removeObject (p, true);
}

void FloatingTile::toggleWidgetPopup (juce::Component& anchor, const juce::var& data, juce::Rectangle<int> area,
                                      juce::Component::SafePointer<juce::Component>& currentPopup)
{
    if (! data.isObject() || anchor.findParentComponentOfClass<FloatingTilePopup>() != nullptr)
        return;

    auto* tile = anchor.findParentComponentOfClass<FloatingTile>();

    if (tile == nullptr)
        return;

    // The caller's pointer doubles as the open state: while its popup exists a second call closes
    // it. It turns null by itself when the popup is deleted elsewhere.
    if (currentPopup != nullptr)
    {
        tile->showComponentInRootPopup (nullptr, &anchor, area.getPosition());
        currentPopup = nullptr;
        return;
    }

    // Checked here although the tile's constructor checks too: there, bad data would give an empty
    // tile, while here it opens no popup.
    if (auto r = LayoutJsonCheck::check (data); r.failed())
    {
        juce::Logger::writeToLog (r.getErrorMessage());
        return;
    }

    // The popup's tile belongs to the main controller of the nearest tile above the widget.
    auto* popupTile = new FloatingTile (tile->getMainController(), nullptr, data);
    // Sized before it is shown, so the popup is built around a tile that already has its
    // dimensions.
    popupTile->setSize (area.getWidth(), area.getHeight());
    currentPopup = tile->showComponentInRootPopup (popupTile, &anchor, area.getPosition());
}

// ==== component ================================================================

void FloatingTile::paint (juce::Graphics& g)
{
    if (isOpaque())
    {
        juce::Colour fill;

        if (findParentComponentOfClass<ScriptContentComponent>() != nullptr || findParentComponentOfClass<FloatingTilePopup>() != nullptr)
        {
            const auto bg = getCurrentFloatingPanel() != nullptr ? getCurrentFloatingPanel()->getColour (0) : juce::Colour();
            // An opaque component must fill its whole area, so a transparent or translucent panel
            // colour is replaced by a solid grey.
            fill = bg.isOpaque() ? bg : juce::Colour (0xff222222);
        }
        else
        {
            fill = parentContainer == nullptr ? juce::Colour (0xff666666) : juce::Colour (0xff414141);
        }

        g.fillAll (fill);
    }

    if (isFolded() && getParentType() == InVerticalTile)
    {
        if (isMouseOver (true))
            g.fillAll (juce::Colour (0x08ffffff));

        auto icon = getTileIcon();
        PathFactory::fitPathInto (icon, { 1.0f, 19.0f, 14.0f, 14.0f });
        g.setColour (juce::Colour (0x33ffffff));
        g.fillPath (icon);
    }

    if (showTitle())
    {
        const int h = juce::jmin (getHeight(), 18);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff222222), 0.0f, 0.0f, juce::Colour (0xff151515), 0.0f, 16.0f, false));
        g.fillRect (0, 0, getWidth(), h);
        g.setColour (juce::Colour (0x08ffffff));
        g.drawRect (2, 2, juce::jmax (0, getWidth() - 4), juce::jmax (0, h - 4), 1);

        // Uses the limits resized worked out. With a fold button and three others, a width of 200
        // leaves 16 to 146, enough for text; a width of 100 leaves 16 to 46, and the text is
        // dropped.
        if (titleRight - titleLeft > 40)
        {
            g.setColour (juce::Colour (0xccffffff));
            g.setFont (juce::Font (14.0f));
            const auto title = getCurrentFloatingPanel() != nullptr ? getCurrentFloatingPanel()->getDisplayTitle() : juce::String();
            g.drawText (title, titleLeft, 0, titleRight - titleLeft, 18, juce::Justification::centred, true);
        }
    }
}

void FloatingTile::paintOverChildren (juce::Graphics& g)
{
    // Containers are left out, as their shade would add to that of the tiles inside them.
    if (! hasChildren() && (parentContainer == nullptr || canEditInLayout()) && isLayoutModeOn())
        g.fillAll (juce::Colour (0x4c000000));

    if (closeButtonHovered)
    {
        g.fillAll (juce::Colour (0x1aff0000));
        g.setColour (juce::Colour (0x4cff0000));
        g.drawRect (getLocalBounds(), 1);
    }

    if (swapSource.getComponent() == this)
        g.fillAll (juce::Colour (0x1affffff));

    // Marks the tiles that can be picked as the swap target: green, turning white under the mouse.
    if (layoutData.swapMode && canEditInLayout() && ! hasChildren())
    {
        const bool over = isMouseOver (true);
        g.fillAll (juce::Colour (over ? 0x1affffffu : 0x1a008000u));
        g.setColour (juce::Colour (over ? 0x66ffffffu : 0x33008000u));
        g.drawRect (getLocalBounds(), 1);
    }
}

void FloatingTile::resized()
{
    if (content == nullptr)
        return;

    // The root alone takes the focus, since it passes the shortcuts on to the whole tree.
    setWantsKeyboardFocus (parentContainer == nullptr);

    content->setVisible (! isFolded());
    const auto t = content->getTransform();
    // The content's bounds are set before its transform applies, so they are divided by its
    // average scale: at 1.5, a tile 300 wide needs a content 200 wide to be filled exactly.
    const auto s = t.isIdentity() ? 1.0f : (std::hypot (t.mat00, t.mat10) + std::hypot (t.mat01, t.mat11)) * 0.5f;
    content->setBounds (0, 0, juce::roundToInt ((float) getWidth() / s), juce::roundToInt ((float) getHeight() / s));

    if (isFoldButtonShown())
    {
        titleLeft = 16;
        foldButton->setVisible (true);
        // The button spans the full title bar, so a click anywhere on it folds the tile, while the
        // border squeezes the icon to the left: at a width of 200 the right border is 182 and 17
        // pixels remain.
        foldButton->setBounds (0, 0, getWidth(), juce::jmin (getHeight(), 20));
        foldButton->setBorderSize ({ 1, 1, juce::jmax (0, juce::jmin (getHeight() - 18, 4)), juce::jmax (0, getWidth() - 18) });

        if (getParentType() == InVerticalTile && isFolded())
        {
            // For a folded strip the button covers the full height instead, with the icon held at
            // the top.
            foldButton->setBounds (0, 0, juce::jmin (getWidth(), 20), getHeight());
            foldButton->setBorderSize ({ 1, 1, juce::jmax (0, getHeight() - 18), 1 });
        }
    }
    else
    {
        foldButton->setVisible (false);
    }

    titleRight = getWidth();

    auto place = [this] (juce::Button& b, bool shown)
    {
        if (! shown)
        {
            b.setVisible (false);
            return;
        }

        // Places the buttons from right to left in steps of 18: at a width of 300 they start at
        // 282, 264 and 246. A button not shown uses no space, and one that would reach the fold
        // button is hidden.
        titleRight -= 18;
        b.setVisible (titleRight > 16);
        b.setBounds (titleRight, 0, 16, 16);
    };

    place (*closeButton, isCloseButtonShown());
    place (*moveButton, isMoveButtonShown());
    place (*resizeButton, canMoveOrResize());
}

void FloatingTile::parentHierarchyChanged()
{
    // Which buttons show depends on the tile's ancestors, such as a script interface, so a new
    // parent requires a new layout even at the same size.
    resized();
}

void FloatingTile::focusSoon (juce::Component* c)
{
    juce::Component::SafePointer<juce::Component> safe (c);

    juce::Timer::callAfterDelay (100, [safe]
    {
        if (safe != nullptr && safe->isShowing())
        {
            safe->grabKeyboardFocus();
            safe->repaint();
        }
    });
}

bool FloatingTile::handleKeyInTree (const juce::KeyPress& key)
{
    auto same = [] (const juce::KeyPress& a, const juce::KeyPress& b)
    {
        if (! a.isValid() || ! b.isValid() || a.getModifiers() != b.getModifiers())
            return false;

        const auto ca = a.getTextCharacter(), cb = b.getTextCharacter();

        // The characters are compared if both keys have one; a key without a character is judged
        // by its code.
        if (ca != 0 && cb != 0 && ca != cb)
            return false;

        const auto ka = a.getKeyCode(), kb = b.getKeyCode();
        // Codes below 256 match without regard to case, so 97 for a equals 65 for A. Higher codes
        // must be identical.
        return ka == kb || (ka < 256 && kb < 256 && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) ka) == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) kb));
    };

    // A tile that is not showing ignores its own shortcuts, but its children are still searched
    // below. The first match ends the search, in the order tab, focus, fold, then the children.
    if (isShowing())
    {
        if (auto* tabs = dynamic_cast<FloatingTabComponent*> (content.get());
            tabs != nullptr && ! tabs->getCycleKeyPress().isNull()
            && same (TopLevelWindowWithKeyMappings::firstKeyPressFor (this, tabs->getCycleKeyPress()), key))
        {
            tabs->selectTabStep (1);
            focusSoon (tabs);
            return true;
        }

        if (same (layoutData.getFocusKeyPress (this), key) && content != nullptr)
        {
            focusSoon (content.get());
            return true;
        }

        if (same (layoutData.getFoldKeyPress (this), key))
        {
            if (auto* changed = toggleFold())
                focusSoon (changed);

            // The key counts as handled even when nothing could be folded.
            return true;
        }
    }

    if (auto* container = dynamic_cast<FloatingTileContainer*> (content.get()))
        for (int i = 0; i < container->getNumTiles(); ++i)
            if (container->getTile (i)->handleKeyInTree (key))
                return true;

    return false;
}

bool FloatingTile::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets JUCE offer the key to the parent components, so it reaches the root,
    // which searches the tree once.
    if (parentContainer != nullptr)
        return false;

    return handleKeyInTree (key);
}

void FloatingTile::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    if (layoutData.swapMode && canEditInLayout())
    {
        auto* root = getRootFloatingTile();
        swapWith (swapSource.getComponent());
        // Any pick ends swap mode in the whole tree, including one that swapWith refused.
        root->setSwapMode (false, nullptr);
    }
}

void FloatingTile::mouseEnter (const juce::MouseEvent&)
{
    // Painting asks whether the mouse is over the tile, and in these two states the answer changes
    // the picture.
    if (isLayoutModeOn() || isFolded())
        repaint();
}

void FloatingTile::mouseExit (const juce::MouseEvent&)
{
    if (isLayoutModeOn() || isFolded())
        repaint();
}

void FloatingTile::buttonClicked (juce::Button* b)
{
    if (b == foldButton.get())
        toggleFold();
    else if (b == resizeButton.get())
        toggleAbsoluteSize();
    else if (b == closeButton.get())
        closeTile();
    else if (b == moveButton.get())
    {
        auto m = createMoveButtonMenu();
        // The menu runs its own message loop, during which the tile can be deleted, so it is
        // tested before the choice is carried out.
        juce::Component::SafePointer<FloatingTile> self (this);
        const auto result = m.showMenu (juce::PopupMenu::Options().withTargetComponent (moveButton.get()));

        if (self != nullptr)
            performMoveButtonMenuItem (result);
    }
}

juce::PopupMenu FloatingTile::createMoveButtonMenu()
{
    juce::PopupMenu m;
    m.setLookAndFeel (&popupLookAndFeel);
    // The item numbers must agree with the cases in performMoveButtonMenuItem; a dismissed menu
    // gives 0, which matches none of them.
    m.addItem (1, "Swap Position", ! locked, layoutData.swapMode);
    FloatingTileContent::Factory::addToPopupMenu (m, 2, "Edit JSON", ! locked);

    if (auto* c = dynamic_cast<FloatingTileContainer*> (content.get()))
    {
        const auto type = c->getPanelTypeId();
        const bool tabs = type == juce::Identifier ("Tabs");
        const bool horizontal = type == juce::Identifier ("HorizontalTile");
        const bool vertical = type == juce::Identifier ("VerticalTile");

        juce::PopupMenu kinds;
        kinds.setLookAndFeel (&popupLookAndFeel);
        // The container's current type is ticked and disabled, so a change always leads to a
        // different type.
        FloatingTileContent::Factory::addToPopupMenu (kinds, 7, "Tabs", ! tabs, tabs);
        FloatingTileContent::Factory::addToPopupMenu (kinds, 5, "Horizontal Tile", ! horizontal, horizontal);
        FloatingTileContent::Factory::addToPopupMenu (kinds, 6, "Vertical Tile", ! vertical, vertical);
        m.addSubMenu ("Swap Container Type", kinds, ! locked);
    }

    return m;
}

void FloatingTile::performMoveButtonMenuItem (int result)
{
    switch (result)
    {
        // Choosing the item again on a tile already in swap mode switches the mode off for the
        // tree.
        case 1: getRootFloatingTile()->setSwapMode (! layoutData.swapMode, this); break;
        case 2: openJSONEditor(); break;
        case 5: changeContainerType ("HorizontalTile"); break;
        case 6: changeContainerType ("VerticalTile"); break;
        case 7: changeContainerType ("Tabs"); break;
        default: break;
    }
}

void FloatingTile::openJSONEditor()
{
    auto* editor = new JSONEditor (getCurrentFloatingPanel());
    editor->setSize (300, 400);
    // The popup takes ownership of the editor, which is why it is created with a plain new.
    showComponentInRootPopup (editor, moveButton.get(), moveButton->getLocalBounds().getCentre());
}

} // namespace quor
