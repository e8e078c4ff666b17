/*
 * Lets the user search for a node, look at a preview of it and insert it into a container of the
 * network. The candidates are gathered into `all`, filtered by the field's text into `shown`, and
 * turned into one row per shown entry, so a row's index is also the entry's index in `shown`.
 * Selecting a row replaces the preview: a creator makes or finds the node and takes its picture
 * later from a timer. Inserting reads the selected entry back from `shown`, builds or fetches its
 * tree, asks the network for a refusal and only then touches the container's tree. Work that could
 * destroy the object whose handler is still running is posted to the message loop behind a weak
 * reference.
 */
#include "KeyboardPopup.h"

#include "ContainerComponent.h"
#include "NodeComponentFactory.h"

#include "components/floating_tiles/ZoomableViewport.h"
#include "components/markdown/DocUpdater.h"

#include "nodeflow/factory/NodeFactory.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/core/Parameter.h"
#include "nodeflow/core/InvertibleParameterRange.h"
#include "tools/valuetree/ValueConversions.h"
#include "tools/platform/ClipboardText.h"

#include <cmath>
#include <functional>

namespace nodeflow
{
namespace ids = PropertyIds;

namespace
{
bool isKnownPath (const DspNetwork& network, const juce::String& path)
{
    // A path counts as known when at least one factory lists it in exactly this spelling.
    for (auto* f : network.getFactories())
        if (f->getModuleList().contains (path))
            return true;

    return false;
}
} // namespace

// Turns clipboard text into a node tree, or an invalid tree when a check fails. The checks run
// from cheap to costly: prefix, decoding, root type, then every node inside. Text without the
// prefix is ordinary clipboard content, so it is turned down without writing an error.
juce::ValueTree KeyboardPopup::readClipboardText (const juce::String& text, const DspNetwork& network, juce::String& error)
{
    static const juce::String prefix ("NodeFlow");

    if (! text.startsWith (prefix))
        return {};

    // The bounded reader refuses texts, expansions and trees past its limits.
    const auto tree = quor::valueTreeFromBase64 (text.substring (prefix.length()));

    if (! tree.isValid())
    {
        error = "The clipboard holds no readable node";
        return {};
    }

    if (! tree.hasType (ids::Node))
    {
        error = "The clipboard holds a " + tree.getType().toString() + ", not a node";
        return {};
    }

    // Shared by all levels of the recursion below, so the limit applies to the whole pasted tree
    // and not to each container in it.
    int count = 0;
    juce::String unknown;

    // Walks depth first through children of every type but counts and checks only the node trees,
    // because nodes lie inside list children and not directly under each other. The first false
    // ends the whole walk.
    std::function<bool (const juce::ValueTree&)> check = [&] (const juce::ValueTree& t) {
        if (t.hasType (ids::Node))
        {
            // The count rises before the comparison, so exactly maxPastedNodes nodes still pass
            // and the next one stops the walk.
            if (++count > maxPastedNodes)
                return false;

            if (! isKnownPath (network, t[ids::FactoryPath].toString()))
            {
                unknown = t[ids::FactoryPath].toString();
                return false;
            }
        }

        for (const auto& c : t)
            if (! check (c))
                return false;

        return true;
    };

    if (! check (tree))
    {
        error = unknown.isNotEmpty() ? "Unknown node type " + unknown.quoted() : "The clipboard holds more than " + juce::String (maxPastedNodes) + " nodes";
        return {};
    }

    return tree;
}

// The order matters: the tags must exist before the size is set, as the height depends on how many
// rows they need, and the size must be set before the list is built, as the rows take their width
// from it. The popup opens with nothing selected.
KeyboardPopup::KeyboardPopup (DspNetwork& n, NodeBase* c, int index)
    : network (&n), container (c), insertIndex (index)
{
    fillEntries();

    for (auto* f : n.getFactories())
    {
        // The tag's index is the number of tags made before it. Together with the number of
        // factories it fixes the tag's colour.
        auto* tag = tags.add (new Tag (*this, f->getId().toString(), tags.size(), n.getFactories().size()));
        addAndMakeVisible (tag);
    }

    documentationServer = juce::URL (quor::DocUpdater::getDefaultBaseUrl());
    // Kept as a replaceable function. An empty one turns the help button into a no-op, as the
    // caller tests it first.
    openUrl = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };
    helpButton.addListener (this);
    helpButton.setTooltip ("Show the documentation of the selected node");
    addAndMakeVisible (helpButton);

    field.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
    field.setTextToShowWhenEmpty ("Type to search", juce::Colours::white.withAlpha (0.4f));
    field.addListener (this);
    field.addKeyListener (this);
    addAndMakeVisible (field);
    // The false keeps ownership of the list with the popup; the viewport must not delete a member.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    setSize (defaultWidth, getHeightForWidth (defaultWidth));
    rebuildShown (false);
}

KeyboardPopup::~KeyboardPopup()
{
    helpButton.removeListener (this);
    field.removeKeyListener (this);
    field.removeListener (this);
}

// Collects the candidates in the order they are listed: the pasted node, the network's unused
// nodes, then all the types of each factory. The order has an effect: with an emptied field the
// first entry is selected, which is the pasted node when there is one. `shown` holds its own
// copies and stays as it was until the next rebuild.
void KeyboardPopup::fillEntries()
{
    all.clearQuick();
    const auto pasted = readClipboardText (quor::outside_data::readClipboardText(), *network, clipboardError);

    if (pasted.isValid())
        all.add ({ pasted[ids::FactoryPath].toString(), pasted });

    for (const auto& id : network->getUnusedNodeIds())
        all.add ({ id, {}, true });

    for (auto* f : network->getFactories())
        for (const auto& path : f->getModuleList())
            all.add ({ path, {} });
}

// Returns whether the node was deleted, not whether the list already shows it. The id is checked
// against the current unused nodes because the row may be older than the network's present state.
bool KeyboardPopup::deleteUnusedNode (const juce::String& id)
{
    if (network == nullptr || ! network->getUnusedNodeIds().contains (id) || ! network->deleteIfUnused (id))
        return false;

    // The row that asked goes with the rebuilt list.
    juce::WeakReference<KeyboardPopup> safeThis (this);

    // Posted because the rebuild destroys the row and its delete button while the button's click
    // is still being handled. The popup may be gone by then, hence the weak reference.
    juce::MessageManager::callAsync ([safeThis] {
        if (auto* p = safeThis.get(); p != nullptr && p->network != nullptr)
        {
            p->fillEntries();
            p->rebuildShown (true);
        }
    });

    return true;
}

// The path is split at its first dot: "core.gain" gives nodeflow/list/core/gain.html below the
// base, and in "a.b.c" the family is "a" and the page "b.c.html".
juce::URL KeyboardPopup::getHelpUrl (const juce::URL& base, const juce::String& display)
{
    const auto family = display.containsChar ('.') ? display.upToFirstOccurrenceOf (".", false, false) : display;
    const auto name = display.fromFirstOccurrenceOf (".", false, false);
    return base.getChildURL ("nodeflow").getChildURL ("list").getChildURL (family).getChildURL (name + ".html");
}

void KeyboardPopup::showHelp()
{
    const auto selected = getSelectedIndex();
    const auto display = juce::isPositiveAndBelow (selected, shown.size()) ? shown[selected].path : juce::String();

    if (openUrl)
        openUrl (getHelpUrl (documentationServer, display));
}

// Names are compared in their sanitised form. A name with no shape here gives an empty path, which
// a row takes as having no icon to draw.
juce::Path KeyboardPopup::Factory::createPath (const juce::String& name)
{
    juce::Path p;

    if (sanitiseId (name) == "title")
    {
        // An arrow: a shaft and its head.
        p.addRectangle (40.0f, 30.0f, 60.0f, 40.0f);
        // The head's tip lies at x = 0, so the arrow points left; the popup's paint turns it
        // round.
        p.addTriangle (0.0f, 50.0f, 45.0f, 0.0f, 45.0f, 100.0f);
        return p;
    }

    if (sanitiseId (name) != "help")
        return p;

    // A question mark in a ring.
    p.addEllipse (0.0f, 0.0f, 24.0f, 24.0f);
    // With the even-odd filling set below, this smaller circle cuts a hole into the first and
    // leaves a ring 2.5 units wide.
    p.addEllipse (2.5f, 2.5f, 19.0f, 19.0f);
    juce::Path mark;
    mark.startNewSubPath (8.5f, 9.0f);
    mark.cubicTo (8.5f, 4.5f, 15.5f, 4.5f, 15.5f, 9.0f);
    mark.cubicTo (15.5f, 11.5f, 12.0f, 12.0f, 12.0f, 15.0f);
    // Source and destination may be the same path here, so the open curve is replaced by the
    // outline of its stroke.
    juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (mark, mark);
    p.addPath (mark);
    p.addEllipse (10.8f, 17.0f, 2.4f, 2.4f);
    // Even-odd filling: a point inside both circles is covered twice and stays empty, while the
    // mark and its dot add a third cover and are filled again.
    p.setUsingNonZeroWinding (false);
    return p;
}

// The text that is both shown and searched. For an unused node the path already is its id; a
// pasted node keeps its factory path in `path` and shows its own id instead.
juce::String KeyboardPopup::Entry::getDisplay() const
{
    return isClipboard() ? pasteTree[ids::ID].toString() : path;
}

void KeyboardPopup::rebuildShown (bool selectAnEntry)
{
    // The term is the field's text without the spaces around it. An entry is shown when its
    // display text (the pasted node's id, the unused node's id, the node type's path) holds
    // the term in any case: an id with capitals is found by its own name as typed.
    const auto term = field.getText().trim();
    shown.clearQuick();
    int exact = -1;

    for (const auto& e : all)
    {
        const auto display = e.getDisplay();

        if (term.isEmpty() || display.containsIgnoreCase (term))
        {
            // The size before the add is the index this entry is about to get. Only the first
            // exact match counts, so a pasted node wins over a node type of the same name further
            // down.
            if (exact == -1 && term.isNotEmpty() && display.equalsIgnoreCase (term))
                exact = shown.size();

            shown.add (e);
        }
    }

    // Must come before the selection, which looks up its row in the rebuilt list.
    list.rebuild (juce::jmax (0, getWidth() / 2 - scrollBarThickness));

    // An opened popup has nothing selected. After a change of the text the exact match is
    // selected (with its preview: the picture and the line under it show what Return
    // inserts), else the first shown entry, an emptied field included.
    const auto index = ! selectAnEntry ? -1 : (exact != -1 ? exact : (shown.isEmpty() ? -1 : 0));
    // Forced, because after filtering the same index can stand for another entry and the preview
    // would otherwise stay on the old one.
    list.setSelected (list.getItem (index), true);
}

// Setting the text only posts the field's change message, so the list is also rebuilt directly:
// the caller finds the filtered list and its selection ready on return.
void KeyboardPopup::setSearchText (const juce::String& text)
{
    field.setText (text, true);
    rebuildShown (true);
}

void KeyboardPopup::setSelectedIndex (int newIndex)
{
    list.setSelected (list.getItem (newIndex), false);
}

// Drops the old picture, node and description, then starts a new preview. An empty path only
// clears, which is how "nothing selected" reaches the right half of the popup.
void KeyboardPopup::showPreviewFor (const juce::String& path)
{
    previewPath = path;
    previewImage = {};
    previewCreator.reset();
    oneLiner.reset();

    if (path.isNotEmpty())
    {
        // The old creator (and the node it made) goes before the new one makes its own.
        previewCreator = std::make_unique<ImagePreviewCreator> (*this, path);
        auto* node = previewCreator->getPreviewNode();
        // The description comes from the preview node itself; when no node could be made the line
        // stays empty.
        oneLiner = std::make_unique<OneLiner> (node != nullptr ? node->getKindDescription() : juce::String());
        addAndMakeVisible (*oneLiner);
        // The new line has no bounds yet, and they are given out by the popup's layout.
        resized();

        juce::MessageManager::callAsync ([safeThis = juce::WeakReference<KeyboardPopup> (this)] {
            if (auto* p = safeThis.get())
                p->list.layout (juce::jmax (0, p->getWidth() / 2 - scrollBarThickness));
        });
    }

    repaint();
}

// Moves the view only as far as needed. With rows of 24 pixels and a view 200 high at 0, row 10
// ends at 264 and the view goes to 64; from there row 2 starts at 48 and the view goes back to 48.
// A negative index, meaning no selection, leaves the view alone.
void KeyboardPopup::scrollToIndex (int index)
{
    if (index < 0)
        return;

    // The row at index * 24 fully inside the viewport.
    const auto top = index * rowHeight;
    auto y = viewport.getViewPositionY();

    if (top < y)
        y = top;
    else if (top + rowHeight > y + viewport.getViewHeight())
        y = top + rowHeight - viewport.getViewHeight();

    viewport.setViewPosition (viewport.getViewPositionX(), y);
}

//==============================================================================
KeyboardPopup::PopupList::PopupList (KeyboardPopup& owner) : popup (owner)
{
}

// Brings the rows in line with `shown`, one item per entry in the same order; insertion and help
// rely on that shared index. An item holds only what it draws, so kind, path and display text are
// enough to tell whether it can stay.
void KeyboardPopup::PopupList::rebuild (int width)
{
    // The same entries keep their items (and the buttons on them): the field's change message
    // that follows a filter set from code rebuilds the same list once more.
    bool same = items.size() == popup.shown.size();

    for (int i = 0; same && i < items.size(); ++i)
    {
        const auto& e = popup.shown.getReference (i);
        same = items[i]->kind == e.getKind() && items[i]->path == e.path && items[i]->display == e.getDisplay();
    }

    if (! same)
    {
        items.clear();

        for (int i = 0; i < popup.shown.size(); ++i)
            addAndMakeVisible (items.add (new Item (*this, popup.shown.getReference (i), i == selectedIndex)));
    }

    layout (width);
}

// All rows get the same width: the given one, or the longest text plus 20 pixels if that is more.
// With 192 given and a text of 230 pixels every row is 250 wide.
void KeyboardPopup::PopupList::layout (int width)
{
    const juce::Font font ("Consolas", 14.0f, juce::Font::plain);
    auto w = width;

    for (auto* item : items)
        w = juce::jmax (w, juce::roundToInt (font.getStringWidthFloat (item->display)) + 20);

    for (int i = 0; i < items.size(); ++i)
        items[i]->setBounds (0, i * rowHeight, w, rowHeight);

    setSize (w, items.size() * rowHeight);
}

// The one place where the selection changes. A null item gives index -1 and clears the preview.
// Without force, choosing the selected row again returns early and saves making the preview node a
// second time.
void KeyboardPopup::PopupList::setSelected (Item* item, bool force)
{
    const auto index = items.indexOf (item);

    if (index == selectedIndex && ! force)
        return;

    selectedIndex = index;
    popup.showPreviewFor (index >= 0 ? item->path : juce::String());

    // Every row is written, so the old selection goes out together with the new one lighting up.
    for (int i = 0; i < items.size(); ++i)
    {
        items[i]->selected = i == selectedIndex;
        items[i]->repaint();
    }
}

juce::String KeyboardPopup::PopupList::getSelectedPath() const
{
    // An index outside the array, such as -1 for no selection, gives null here and so an empty
    // path.
    auto* item = items[selectedIndex];
    return item != nullptr ? item->path : juce::String();
}

// The index an arrow key leads to. With three rows, down goes 0, 1, 2, -1 and then 0 again, while
// up stops at 0 and also reaches 0 from no selection.
int KeyboardPopup::PopupList::getNeighbourIndex (bool down) const noexcept
{
    if (items.isEmpty())
        return -1;

    if (! down)
        return juce::jmax (0, selectedIndex - 1);

    // Down past the last entry selects none; from none the first again.
    return selectedIndex + 1 < items.size() ? selectedIndex + 1 : -1;
}

//==============================================================================
KeyboardPopup::PopupList::Item::Item (PopupList& owner, const Entry& entry, bool isSelected)
    : kind (entry.getKind()), path (entry.path), display (entry.getDisplay()), selected (isSelected), list (owner)
{
    setName (display);
    // A clicked row can take the keyboard focus from the field, which is why rows handle keys of
    // their own.
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);

    // Indexed by the entry's kind, so the order of the names must follow the order of the kind
    // values.
    static const char* iconNames[] = { "clipboard", "oldnode", "newnode" };

    if (juce::isPositiveAndBelow (kind, 3))
        icon = factory.createPath (iconNames[kind]);

    // Only these rows own a button; the layout, the painting and the destructor all test the
    // pointer for null.
    if (kind == Entry::unused)
    {
        deleteButton = std::make_unique<quor::QuorShapeButton> ("delete", nullptr, factory);
        deleteButton->setTooltip ("Delete the unused node");
        deleteButton->addListener (this);
        addAndMakeVisible (*deleteButton);
    }
}

KeyboardPopup::PopupList::Item::~Item()
{
    if (deleteButton != nullptr)
        deleteButton->removeListener (this);
}

void KeyboardPopup::PopupList::Item::buttonClicked (juce::Button*)
{
    list.popup.deleteUnusedNode (path);
}

void KeyboardPopup::PopupList::Item::resized()
{
    if (deleteButton != nullptr)
    {
        const auto side = juce::jmin (getWidth(), getHeight());
        // A square at the right edge, inset by 3 pixels: a row of 200 by 24 puts it at x = 179
        // with 18 pixels a side.
        deleteButton->setBounds (getWidth() - side + 3, 3, juce::jmax (0, side - 6), juce::jmax (0, getHeight() - 6));
    }
}

void KeyboardPopup::PopupList::Item::mouseDown (const juce::MouseEvent&)
{
    list.setSelected (this, false);
}

void KeyboardPopup::PopupList::Item::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A pointer that moved between press and release chose nothing.
    if (e.getOffsetFromDragStart() != juce::Point<int>())
        return;

    // Insertion works on the list's selection and not on the row that was clicked, so this row has
    // to be the selected one first.
    list.setSelected (this, false);
    list.popup.insertSelected();
}

// Handles the keys while a row has the focus. What it does not take, such as Escape, returns false
// and climbs through the parents to the popup's own handler.
bool KeyboardPopup::PopupList::Item::keyPressed (const juce::KeyPress& k)
{
    const auto mods = k.getModifiers();
    const auto plain = ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();

    if (! plain)
        return false;

    if (k.getKeyCode() == juce::KeyPress::F1Key)
        return list.popup.keyPressed (k);

    if (k.getKeyCode() == juce::KeyPress::upKey || k.getKeyCode() == juce::KeyPress::downKey)
    {
        // The neighbour, without scrolling or writing the field.
        auto& l = list;
        l.setSelected (l.getItem (l.getNeighbourIndex (k.getKeyCode() == juce::KeyPress::downKey)), false);
        return true;
    }

    if (k.getKeyCode() == juce::KeyPress::returnKey)
    {
        list.popup.insertSelected();
        return true;
    }

    return false;
}

void KeyboardPopup::PopupList::Item::paint (juce::Graphics& g)
{
    // The highlights add up: 0.02 for the mouse over the row, 0.05 for a pressed button and 0.06
    // for the selection, 0.13 at most.
    const auto w = getWidth(), h = getHeight(), m = juce::jmin (w, h);
    auto a = isMouseOver() ? 0.02f : 0.0f;

    if (isMouseButtonDown())
        a += 0.05f;

    if (selected)
        a += 0.06f;

    if (a != 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha (a));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) h / 2.0f);
    }

    if (! icon.isEmpty())
    {
        auto shape = icon;
        const auto box = juce::Rectangle<int> (6, 6, juce::jmax (0, m - 12), juce::jmax (0, h - 12)).toFloat();
        shape.applyTransform (shape.getTransformToScaleToFit (box, true));
        g.setColour (juce::Colours::white.withAlpha (selected ? 0.6f : 0.3f));
        g.fillPath (shape);
    }

    // The text starts after a square for the icon and a gap of up to 10 pixels, less in a very
    // narrow row. For a row of 200 by 24 it starts at 37 and is 160 wide, or 136 when the delete
    // button takes its square on the right.
    const auto gap = juce::jmin (w - m, 10);
    g.setColour (juce::Colours::white.withAlpha (selected ? (juce::uint8) 0xff : (juce::uint8) 0xb2));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (kind == Entry::clipboard ? "Paste " + display : display, m + gap + 3, 3,
                juce::jmax (0, w - m - gap - 6 - (deleteButton != nullptr ? m : 0)), juce::jmax (0, h - 6),
                juce::Justification::centredLeft, true);
}

//==============================================================================
KeyboardPopup::OneLiner::OneLiner (const juce::String& description) : text (description)
{
    // Clicks on the description fall through to whatever lies below it.
    setInterceptsMouseClicks (false, false);
}

void KeyboardPopup::OneLiner::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.setFont (14.0f);
    g.drawText (text, getLocalBounds(), juce::Justification::centredLeft, true);
}

//==============================================================================
KeyboardPopup::ImagePreviewCreator::ImagePreviewCreator (KeyboardPopup& owner, const juce::String& pathToShow)
    : path (pathToShow), popup (owner), network (owner.network)
{
    // Leaves the node null, so such an entry gets neither a picture nor a description.
    if (network == nullptr || path.isEmpty() || path.startsWith ("project"))
        return;

    NodeBase* made = nullptr;

    // The dot tells the two meanings of a path apart: node types read "family.name", unused nodes
    // have a plain id. A pasted entry carries its factory path, so its preview is a fresh node of
    // that type and not the pasted one with its settings.
    if (! path.containsChar ('.'))
    {
        // An unused node of the network shows itself.
        made = network->getNodeWithId (path);
    }
    else
    {
        // A node made for the picture only: the creator's holder keeps it out of the network.
        {
            // The inner block ends the redirection as soon as the node is made, so nodes created
            // later go to the network again.
            DspNetwork::ScopedNodeHolderTarget scope (*network, &holder);
            juce::ValueTree tree (ids::Node);
            tree.setProperty (ids::FactoryPath, path, nullptr);
            tree.setProperty (ids::ID, path.fromFirstOccurrenceOf (".", false, false), nullptr);
            made = network->createFromValueTree (false, tree, true);
        }

        if (made != nullptr)
        {
            holder.addNodeToList (made);
            // An error raised by a node that exists only for its picture must not stay listed in
            // the network.
            network->getErrorRegistry().removeError (made);

            // Random values through each parameter's range, so the picture shows a set knob.
            auto& random = juce::Random::getSystemRandom();

            for (int i = 0; i < made->getNumParameters(); ++i)
            {
                auto* parameter = made->getParameterFromIndex (i);

                if (parameter == nullptr)
                    continue;

                const auto range = InvertibleParameterRange::fromTree (parameter->getTreeWithValue());
                const auto lo = range.rng.start, span = range.rng.end - range.rng.start;
                // Between 0 and 1, the position within the range before skew or interval are
                // applied.
                const auto u = random.nextDouble();
                auto value = lo + span * u;

                // Computes u to the power of 1 / skew: in a range of 0 to 100 with skew 0.5, u =
                // 0.5 gives 0.25 and the value 25. The lower bound on u keeps the logarithm finite
                // when the random number is 0.
                if (range.rng.skew != 1.0)
                    value = lo + span * std::exp (std::log (juce::jmax (u, 1.0e-12)) / range.rng.skew);
                else if (range.rng.interval != 0.0)
                    value -= std::fmod (value, range.rng.interval);

                parameter->setValueInTree (value);
            }
        }
    }

    // Kept even if no component can be made below, as the description is read from it.
    node = made;

    if (made == nullptr)
        return;

    component = ContainerComponent::createComponentForNode (made);

    if (component != nullptr)
    {
        const auto size = ContainerComponent::getBoxSize (*made);
        // At least one pixel each way, so that there is always something to take a snapshot of.
        component->setSize (juce::jmax (1, size.x), juce::jmax (1, size.y));
        // The picture is taken later and not in the constructor. Moving quickly through the list
        // replaces this creator before its timer fires, and the snapshot of a skipped entry is
        // never made.
        startTimer (60);
    }
}

KeyboardPopup::ImagePreviewCreator::~ImagePreviewCreator()
{
    stopTimer();
    // The component draws the node, so it goes before the holder and its node are released.
    component.reset();
}

void KeyboardPopup::ImagePreviewCreator::timerCallback()
{
    // Runs once per creator; the component is dropped at the end, as only its image is needed from
    // then on.
    stopTimer();

    if (component == nullptr)
        return;

    // The area as the user sees it: in the zoomed viewport's space when there is one.
    auto area = popup.getPreviewArea();

    // In a view zoomed to 2, an area 200 pixels wide counts as 400. The snapshot gets that many
    // pixels and stays sharp when it is drawn back into the popup's area.
    if (auto* zoomed = popup.findParentComponentOfClass<quor::ZoomableViewport>())
        area = zoomed->getLocalArea (&popup, area);

    // The larger of the two ratios decides, so the picture fits both ways. A box of 400 by 100 in
    // an area of 200 by 150 has the ratios 2 and 0.67 and is drawn at half size; a box smaller
    // than the area is enlarged.
    const auto ratio = juce::jmax ((float) component->getHeight() / (float) juce::jmax (1, area.getHeight()),
                                   (float) component->getWidth() / (float) juce::jmax (1, area.getWidth()));

    if (path.containsChar ('.'))
    {
        const auto family = path.upToFirstOccurrenceOf (".", false, false);

        // Gives the header a darker shade of its family's tag colour. Without a tag of that name
        // the header keeps its own colour.
        for (auto* t : popup.tags)
            if (t->getName() == family)
                component->getHeader().colour = t->getColour().withMultipliedBrightness (0.6f).withAlpha (1.0f);
    }

    popup.previewImage = component->createComponentSnapshot (component->getLocalBounds(), true, 1.0f / juce::jmax (ratio, 0.001f));
    popup.repaint();
    component.reset();
}

// The right half beside the list, inset by 10 pixels, minus up to 32 pixels at the bottom for the
// description. A viewport 300 high leaves 280, split into 248 for the picture and 32 for the line.
// It is derived from the viewport's bounds, so those must be set first.
juce::Rectangle<int> KeyboardPopup::getPreviewArea() const
{
    const auto top = viewport.getY() + 10;
    const auto h = juce::jmax (0, viewport.getHeight() - 20);
    return { getWidth() / 2 + 10, top, juce::jmax (0, viewport.getWidth() - 20), h - juce::jmin (h, 32) };
}

// The natural width is stored apart from the component's width, because the row layout may cut the
// tag and needs the full width again when the popup gets wider.
KeyboardPopup::Tag::Tag (KeyboardPopup& owner, const juce::String& family, int i, int n)
    : popup (owner), index (i), numTags (n),
      naturalWidth (juce::roundToInt (juce::Font (14.0f, juce::Font::bold).getStringWidthFloat (family)) + 25)
{
    setName (family);
    setSize (naturalWidth, 28);
}

juce::Colour KeyboardPopup::Tag::getColour() const
{
    // Spreads the hues evenly from 0.2 to below 0.8: with four families they are 0.2, 0.35, 0.5
    // and 0.65.
    return juce::Colour::fromHSV ((float) index / (float) juce::jmax (1, numTags) * 0.6f + 0.2f, 0.3f, 1.0f, 1.0f);
}

void KeyboardPopup::Tag::paint (juce::Graphics& g)
{
    const auto box = getLocalBounds().reduced (2).toFloat();
    const auto corner = box.getHeight() / 2.0f;
    auto c = getColour();

    if (isActive())
    {
        g.setColour (c);
        g.fillRoundedRectangle (box, corner);
        c = juce::Colours::black;
    }
    else
    {
        c = c.withAlpha ((juce::uint8) 0xb2);
        g.setColour (c);
        g.drawRoundedRectangle (box, corner, 1.5f);
    }

    g.setColour (c);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (getName(), box, juce::Justification::centred, true);
}

void KeyboardPopup::Tag::mouseUp (const juce::MouseEvent& e)
{
    // Dragging off the tag before letting go cancels the click.
    if (getLocalBounds().contains (e.getPosition()))
        popup.toggleTag (getName());
}

// A click on the current tag switches it off and empties the search. The family's name is used as
// ordinary search text, so "core" also finds an unused node called "score1".
void KeyboardPopup::toggleTag (const juce::String& family)
{
    currentTag = currentTag == family ? juce::String() : family;

    for (auto* t : tags)
        t->alpha = currentTag.isEmpty() ? 0.5f : (t->getName() == currentTag ? 1.0f : 0.2f);

    for (auto* t : tags)
        t->repaint();

    setSearchText (currentTag);
}

// Inserts the selected entry into the container and returns its tree. With nothing to insert or a
// refusal the result is an invalid tree and the popup stays open, so the user can choose again.
juce::ValueTree KeyboardPopup::insertSelected()
{
    const auto selected = getSelectedIndex();

    if (! juce::isPositiveAndBelow (selected, shown.size()) || container == nullptr || network == nullptr)
        return {};

    // A copy, so the entry stays intact whatever happens to the list during the insertion.
    const auto entry = shown[selected];
    auto* um = network->getUndoManager();
    juce::ValueTree tree;

    if (entry.isClipboard())
    {
        juce::Array<DspNetwork::IdChange> changes;
        // The entry keeps its own tree and a copy goes in, with ids that do not clash with nodes
        // already in the network.
        tree = network->copyTreeWithUniqueIds (entry.pasteTree, changes, true);
    }
    else if (entry.isUnusedNode())
    {
        // The node itself goes back into the tree (its box and state with it).
        auto* unused = network->getNodeWithId (entry.path);

        // A node that has a parent is already back in use, and a tree can have only one parent.
        if (unused == nullptr || unused->getValueTree().getParent().isValid())
            return {};

        tree = unused->getValueTree();
    }
    else
    {
        tree = juce::ValueTree (ids::Node);
        // Written without the undo manager, since the tree is not part of the network yet; only
        // adding it has to be undoable.
        tree.setProperty (ids::FactoryPath, entry.path, nullptr);
        tree.setProperty (ids::ID, network->makeUniqueNodeId (entry.path.fromFirstOccurrenceOf (".", false, false)), nullptr);
    }

    // Asked before the tree is touched: a node added to the tree that the network then
    // refuses would be saved without ever being made.
    creationError = network->getCreationRefusal (tree);

    if (creationError.isNotEmpty())
    {
        // The reason takes the one-line row's place.
        if (oneLiner != nullptr)
            oneLiner->setVisible (false);

        repaint();
        return {};
    }

    if (um != nullptr)
        um->beginNewTransaction();

    // A container without a node list gets one in the same undo step. A negative index, or one
    // past the end, appends the node.
    container->getValueTree().getOrCreateChildWithName (ids::Nodes, um).addChild (tree, insertIndex, um);

    // Adding to the tree hands back no node, so it is looked up by its id and selected only when
    // it exists.
    if (auto* made = network->getNodeWithId (tree[ids::ID].toString()))
        network->addToSelection (made, 0);

    close();
    return tree;
}

void KeyboardPopup::close()
{
    // The owner deletes the popup: that runs after the key handler that asked.
    juce::WeakReference<KeyboardPopup> safeThis (this);

    juce::MessageManager::callAsync ([safeThis] {
        // A copy: the callback deletes the popup and with it onClose.
        if (auto callback = safeThis != nullptr ? safeThis->onClose : nullptr)
            callback();
    });
}

// Also sees the keys typed into the field, before the editor does, since the popup is its key
// listener. Returning true keeps a key from the editor; letters and keys with modifiers return
// false and edit the text as usual.
bool KeyboardPopup::keyPressed (const juce::KeyPress& k)
{
    const auto mods = k.getModifiers();
    const auto plain = ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();

    if (! plain)
        return false;

    if (k.getKeyCode() == juce::KeyPress::F1Key)
    {
        // As a click on the help button (posted).
        helpButton.triggerClick();
        return true;
    }

    if (k.getKeyCode() == juce::KeyPress::upKey || k.getKeyCode() == juce::KeyPress::downKey)
    {
        // The field shows the selected path without filtering the list anew.
        const auto index = list.getNeighbourIndex (k.getKeyCode() == juce::KeyPress::downKey);
        list.setSelected (list.getItem (index), false);
        scrollToIndex (index);
        // No change message is sent, so the list keeps its filter while the user steps through it.
        // Stepping past the last row empties the field.
        field.setText (list.getSelectedPath(), false);
        return true;
    }

    if (k.getKeyCode() == juce::KeyPress::returnKey)
    {
        insertSelected();
        return true;
    }

    if (k.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // Nothing is inserted; the key goes on to the canvas as well.
        close();
        return false;
    }

    return false;
}

void KeyboardPopup::textEditorTextChanged (juce::TextEditor&)
{
    rebuildShown (true);
}

void KeyboardPopup::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff333333));
    g.setColour (juce::Colour (0xff90ffb1).withAlpha (0.5f));
    g.drawRect (getLocalBounds(), 1);

    // The title's arrow, pointing into the field.
    {
        auto arrow = factory.createPath ("title");
        // The turn about the origin moves the arrow to negative coordinates; the fit that follows
        // brings it into its box, so the two steps cannot be swapped.
        arrow.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi));
        arrow.applyTransform (arrow.getTransformToScaleToFit (juce::Rectangle<float> (6.0f, 6.0f, 20.0f, 20.0f), true));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
        g.fillPath (arrow);
    }

    const auto area = getPreviewArea();

    if (previewImage.isValid())
    {
        g.drawImageWithin (previewImage, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::RectanglePlacement::centred);
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x0d));
        g.fillRoundedRectangle (area.reduced (3).toFloat(), 10.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
        g.setFont (14.0f);
        g.drawText ("Nothing selected", area, juce::Justification::centred, true);
    }

    if (creationError.isNotEmpty())
    {
        g.setColour (juce::Colour (0xffff6666));
        g.setFont (14.0f);
        // Shares the area of the description line, which insertSelected hides when the network
        // refuses a node.
        g.drawFittedText (creationError, getOneLinerArea(), juce::Justification::centredLeft, 2);
    }
}

// Takes what the picture leaves of the same height, so the two areas meet without gap or overlap.
// When there are less than 32 pixels the line gets all of them.
juce::Rectangle<int> KeyboardPopup::getOneLinerArea() const
{
    const auto area = getPreviewArea();
    const auto h = juce::jmax (0, viewport.getHeight() - 20);
    return { area.getX(), area.getBottom(), area.getWidth(), juce::jmin (h, 32) };
}

namespace
{
/** Lays the tags out left to right in rows for the popup's width and hands each its bounds;
    the number of rows (at least one). 3 pixels around and between the tags; a tag that would
    reach past the right edge opens the next row, and one wider than a whole row is cut to it
    (its text ends in "..."). */
template <typename PlaceFunction>
int layOutTagRows (const juce::OwnedArray<KeyboardPopup::Tag>& tags, int width, PlaceFunction&& place)
{
    constexpr int gap = 3;
    const auto room = juce::jmax (1, width - 2 * gap);
    int x = gap, rows = 1;

    for (auto* t : tags)
    {
        const auto w = juce::jmin (t->getNaturalWidth(), room);

        // The first tag of a row is always placed, so a tag as wide as the row does not leave an
        // empty row above it. At width 200 the limit is 197: tags of 90 and 80 end at 93 and 176,
        // and a third of 60 would end at 239 and starts the second row.
        if (x > gap && x + w > width - gap)
        {
            x = gap;
            ++rows;
        }

        place (*t, juce::Rectangle<int> (x, KeyboardPopup::fieldRowHeight + (rows - 1) * KeyboardPopup::tagRowHeight + 2,
                                         w, KeyboardPopup::tagRowHeight - 4));
        x += w + gap;
    }

    return rows;
}
} // namespace

// Runs the same layout as resized() with a function that places nothing, so the height asked for
// and the rows really laid out agree.
int KeyboardPopup::getHeightForWidth (int width) const
{
    const auto rows = layOutTagRows (tags, width, [] (Tag&, juce::Rectangle<int>) {});
    return fieldRowHeight + rows * tagRowHeight + tagGap + listAreaHeight;
}

void KeyboardPopup::resized()
{
    // Every tag lies inside the popup: a popup too low for its rows of tags grows to them
    // (the call lays it out again).
    if (const auto needed = getHeightForWidth (getWidth()); getHeight() < needed)
    {
        setSize (getWidth(), needed);
        return;
    }

    auto b = getLocalBounds();
    // The 37 pixels on each side leave room for the arrow on the left and the help button on the
    // right.
    field.setBounds (37, 3, juce::jmax (0, getWidth() - 74), 26);
    helpButton.setBounds (getWidth() - 27, 5, 22, 22);
    b.removeFromTop (juce::jmin (b.getHeight(), fieldRowHeight));
    const auto rows = layOutTagRows (tags, getWidth(), [] (Tag& t, juce::Rectangle<int> r) { t.setBounds (r); });
    b.removeFromTop (juce::jmin (b.getHeight(), rows * tagRowHeight));
    b.removeFromTop (juce::jmin (b.getHeight(), tagGap));

    // Must come before the description line is placed, as its area is computed from the viewport's
    // bounds.
    viewport.setBounds (b.withWidth (getWidth() / 2));
    list.layout (juce::jmax (0, getWidth() / 2 - scrollBarThickness));

    if (oneLiner != nullptr)
        oneLiner->setBounds (getOneLinerArea());
}

} // namespace nodeflow
