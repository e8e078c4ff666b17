#include "KeyboardPopup.h"

#include "ContainerComponent.h"
#include "NodeComponentFactory.h"

#include "components/markdown/DocUpdater.h"

#include "nodeflow/factory/NodeFactory.h"
#include "node_network/core/NetworkIds.h"
#include "tools/valuetree/ValueConversions.h"

#include <functional>

namespace nodeflow
{
namespace ids = PropertyIds;

namespace
{
bool isKnownPath (const DspNetwork& network, const juce::String& path)
{
    for (auto* f : network.getFactories())
        if (f->getModuleList().contains (path))
            return true;

    return false;
}
} // namespace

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

    int count = 0;
    juce::String unknown;

    std::function<bool (const juce::ValueTree&)> check = [&] (const juce::ValueTree& t) {
        if (t.hasType (ids::Node))
        {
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

KeyboardPopup::KeyboardPopup (DspNetwork& n, NodeBase* c, int index)
    : network (&n), container (c), insertIndex (index), list ("Nodes", this)
{
    fillEntries();

    for (auto* f : n.getFactories())
    {
        auto* tag = tags.add (new Tag (*this, f->getId().toString(), tags.size(), n.getFactories().size()));
        addAndMakeVisible (tag);
    }

    documentationServer = juce::URL (quor::DocUpdater::getDefaultBaseUrl());
    openUrl = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };
    helpButton.addListener (this);
    helpButton.setTooltip ("Show the documentation of the selected node");
    addAndMakeVisible (helpButton);

    field.setTextToShowWhenEmpty ("Type to search", juce::Colours::white.withAlpha (0.4f));
    field.addListener (this);
    field.addKeyListener (this);
    addAndMakeVisible (field);
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff2a2a2a));
    addAndMakeVisible (list);
    rebuildShown();
    setSize (640, 324);
}

KeyboardPopup::~KeyboardPopup()
{
    helpButton.removeListener (this);
    field.removeKeyListener (this);
    field.removeListener (this);
}

void KeyboardPopup::fillEntries()
{
    all.clearQuick();
    const auto pasted = readClipboardText (juce::SystemClipboard::getTextFromClipboard(), *network, clipboardError);

    if (pasted.isValid())
        all.add ({ pasted[ids::FactoryPath].toString(), pasted });

    for (const auto& id : network->getUnusedNodeIds())
        all.add ({ id, {}, true });

    for (auto* f : network->getFactories())
        for (const auto& path : f->getModuleList())
            all.add ({ path, {} });
}

bool KeyboardPopup::deleteUnusedNode (const juce::String& id)
{
    if (network == nullptr || ! network->getUnusedNodeIds().contains (id) || ! network->deleteIfUnused (id))
        return false;

    // The row that asked goes with the rebuilt list.
    juce::WeakReference<KeyboardPopup> safeThis (this);

    juce::MessageManager::callAsync ([safeThis] {
        if (auto* p = safeThis.get(); p != nullptr && p->network != nullptr)
        {
            p->fillEntries();
            p->rebuildShown();
        }
    });

    return true;
}

juce::URL KeyboardPopup::getHelpUrl (const juce::URL& base, const juce::String& display)
{
    const auto family = display.containsChar ('.') ? display.upToFirstOccurrenceOf (".", false, false) : display;
    const auto name = display.fromFirstOccurrenceOf (".", false, false);
    return base.getChildURL ("nodeflow").getChildURL ("list").getChildURL (family).getChildURL (name + ".html");
}

void KeyboardPopup::showHelp()
{
    const auto display = juce::isPositiveAndBelow (selected, shown.size()) ? shown[selected].path : juce::String();

    if (openUrl)
        openUrl (getHelpUrl (documentationServer, display));
}

juce::Path KeyboardPopup::Factory::createPath (const juce::String& name)
{
    juce::Path p;

    if (sanitiseId (name) != "help")
        return p;

    // A question mark in a ring.
    p.addEllipse (0.0f, 0.0f, 24.0f, 24.0f);
    p.addEllipse (2.5f, 2.5f, 19.0f, 19.0f);
    juce::Path mark;
    mark.startNewSubPath (8.5f, 9.0f);
    mark.cubicTo (8.5f, 4.5f, 15.5f, 4.5f, 15.5f, 9.0f);
    mark.cubicTo (15.5f, 11.5f, 12.0f, 12.0f, 12.0f, 15.0f);
    juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (mark, mark);
    p.addPath (mark);
    p.addEllipse (10.8f, 17.0f, 2.4f, 2.4f);
    p.setUsingNonZeroWinding (false);
    return p;
}

namespace
{
/** The delete button over an unused node's row (the row's other clicks reach the list). */
struct UnusedNodeRow : public juce::Component
{
    UnusedNodeRow()
    {
        setInterceptsMouseClicks (false, true);
        deleteButton.setTooltip ("Delete the unused node");
        addAndMakeVisible (deleteButton);
    }

    void resized() override
    {
        const auto side = juce::jmin (getWidth(), getHeight());
        deleteButton.setBounds (getWidth() - side + 3, 3, juce::jmax (0, side - 6), juce::jmax (0, getHeight() - 6));
    }

    NodeComponentFactory factory;
    quor::QuorShapeButton deleteButton { "delete", nullptr, factory };
    juce::String id;
};
} // namespace

juce::Component* KeyboardPopup::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (! juce::isPositiveAndBelow (row, shown.size()) || ! shown.getReference (row).isUnusedNode())
    {
        delete existing;
        return nullptr;
    }

    auto* r = dynamic_cast<UnusedNodeRow*> (existing);

    if (r == nullptr)
    {
        delete existing;
        r = new UnusedNodeRow();
    }

    r->id = shown.getReference (row).path;
    juce::WeakReference<KeyboardPopup> safeThis (this);
    r->deleteButton.onClick = [safeThis, r] {
        if (safeThis != nullptr)
            safeThis->deleteUnusedNode (r->id);
    };
    return r;
}

void KeyboardPopup::rebuildShown()
{
    const auto text = field.getText().trim();
    shown.clearQuick();
    int exact = -1;

    for (const auto& e : all)
    {
        if (text.isEmpty() || e.path.containsIgnoreCase (text) || (e.isClipboard() && text.isEmpty()))
        {
            if (exact == -1 && ! e.isClipboard() && e.path.equalsIgnoreCase (text))
                exact = shown.size();

            shown.add (e);
        }
    }

    list.updateContent();

    // An exact match wins; else the first entry of a filtered list.
    setSelectedIndex (exact != -1 ? exact : (text.isNotEmpty() && ! shown.isEmpty() ? 0 : -1));
}

void KeyboardPopup::setSearchText (const juce::String& text)
{
    field.setText (text, true);
    rebuildShown();
}

void KeyboardPopup::setSelectedIndex (int newIndex)
{
    selected = juce::isPositiveAndBelow (newIndex, shown.size()) ? newIndex : -1;

    if (selected == -1)
        list.deselectAllRows();
    else
        list.selectRow (selected, false, true);

    updatePreview();
    repaint();
}

void KeyboardPopup::updatePreview()
{
    const auto path = juce::isPositiveAndBelow (selected, shown.size()) ? shown[selected].path : juce::String();

    if (path == previewPath)
        return;

    previewPath = path;
    previewImage = {};
    oneLiner = {};

    if (path.isEmpty() || network == nullptr || path.startsWith ("project"))
        return;

    // The node is made for the picture only: a holder of its own keeps it out of the network.
    struct PreviewHolder : public NodeBase::Holder {} holder;
    NodeBase* node = nullptr;
    {
        DspNetwork::ScopedNodeHolderTarget scope (*network, &holder);
        juce::ValueTree tree (ids::Node);
        tree.setProperty (ids::FactoryPath, path, nullptr);
        tree.setProperty (ids::ID, path.fromFirstOccurrenceOf (".", false, false), nullptr);
        node = network->createFromValueTree (false, tree, true);
    }

    if (node == nullptr)
        return;

    holder.addNodeToList (node);
    network->getErrorRegistry().removeError (node);
    oneLiner = node->getKindDescription();

    if (auto box = ContainerComponent::createComponentForNode (node))
    {
        const auto size = ContainerComponent::getBoxSize (*node);
        box->setSize (juce::jmax (1, size.x), juce::jmax (1, size.y));
        const auto family = path.upToFirstOccurrenceOf (".", false, false);

        for (auto* t : tags)
            if (t->getName() == family)
                box->getHeader().colour = t->getColour().withMultipliedBrightness (0.6f);

        const auto area = getPreviewArea();
        const auto ratio = juce::jmax (1.0f, (float) box->getHeight() / (float) juce::jmax (1, area.getHeight()),
                                       (float) box->getWidth() / (float) juce::jmax (1, area.getWidth()));
        previewImage = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f / ratio);
    }
}

juce::Rectangle<int> KeyboardPopup::getPreviewArea() const
{
    const auto top = list.getY() + 10;
    const auto h = juce::jmax (0, list.getHeight() - 20);
    return { getWidth() / 2 + 10, top, juce::jmax (0, list.getWidth() - 20), h - juce::jmin (h, 32) };
}

KeyboardPopup::Tag::Tag (KeyboardPopup& owner, const juce::String& family, int i, int n) : popup (owner), index (i), numTags (n)
{
    setName (family);
    setSize (juce::roundToInt (juce::Font (14.0f, juce::Font::bold).getStringWidthFloat (family)) + 25, 28);
}

juce::Colour KeyboardPopup::Tag::getColour() const
{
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
    if (getLocalBounds().contains (e.getPosition()))
        popup.toggleTag (getName());
}

void KeyboardPopup::toggleTag (const juce::String& family)
{
    currentTag = currentTag == family ? juce::String() : family;

    for (auto* t : tags)
        t->alpha = currentTag.isEmpty() ? 0.5f : (t->getName() == currentTag ? 1.0f : 0.2f);

    for (auto* t : tags)
        t->repaint();

    setSearchText (currentTag);
}

juce::ValueTree KeyboardPopup::insertSelected()
{
    if (! juce::isPositiveAndBelow (selected, shown.size()) || container == nullptr || network == nullptr)
        return {};

    const auto entry = shown[selected];
    auto* um = network->getUndoManager();
    juce::ValueTree tree;

    if (entry.isClipboard())
    {
        juce::Array<DspNetwork::IdChange> changes;
        tree = network->copyTreeWithUniqueIds (entry.pasteTree, changes, true);
    }
    else if (entry.isUnusedNode())
    {
        // The node itself goes back into the tree (its box and state with it).
        auto* unused = network->getNodeWithId (entry.path);

        if (unused == nullptr || unused->getValueTree().getParent().isValid())
            return {};

        tree = unused->getValueTree();
    }
    else
    {
        tree = juce::ValueTree (ids::Node);
        tree.setProperty (ids::FactoryPath, entry.path, nullptr);
        tree.setProperty (ids::ID, network->makeUniqueNodeId (entry.path.fromFirstOccurrenceOf (".", false, false)), nullptr);
    }

    // Asked before the tree is touched: a node added to the tree that the network then
    // refuses would be saved without ever being made.
    creationError = network->getCreationRefusal (tree);

    if (creationError.isNotEmpty())
    {
        repaint();
        return {};
    }

    if (um != nullptr)
        um->beginNewTransaction();

    container->getValueTree().getOrCreateChildWithName (ids::Nodes, um).addChild (tree, insertIndex, um);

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

bool KeyboardPopup::keyPressed (const juce::KeyPress& k)
{
    if (k == juce::KeyPress (juce::KeyPress::F1Key))
    {
        // As a click on the help button (posted).
        helpButton.triggerClick();
        return true;
    }

    const auto plain = ! k.getModifiers().isShiftDown() && ! k.getModifiers().isCtrlDown() && ! k.getModifiers().isAltDown();

    if ((k.getKeyCode() == juce::KeyPress::upKey || k.getKeyCode() == juce::KeyPress::downKey) && plain)
    {
        // Down past the last entry selects none, the next Down the first again. The field
        // shows the selected path without filtering the list anew.
        const auto index = k.getKeyCode() == juce::KeyPress::upKey ? juce::jmax (0, selected - 1)
                                                                   : juce::jmin (selected + 1, shown.size());
        setSelectedIndex (index);

        if (selected >= 0)
            list.scrollToEnsureRowIsOnscreen (selected);

        field.setText (selected >= 0 ? shown[selected].path : juce::String(), false);
        return true;
    }

    if (k.getKeyCode() == juce::KeyPress::returnKey && plain)
    {
        insertSelected();
        return true;
    }

    if (k == juce::KeyPress (juce::KeyPress::escapeKey))
    {
        // Nothing is inserted; the key goes on to the canvas as well.
        close();
        return false;
    }

    return false;
}

void KeyboardPopup::textEditorTextChanged (juce::TextEditor&)
{
    rebuildShown();
}

void KeyboardPopup::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff333333));
    g.setColour (juce::Colour (0xff90ffb1).withAlpha (0.5f));
    g.drawRect (getLocalBounds(), 1);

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
        const auto row = juce::Rectangle<int> (area.getX(), area.getBottom(), area.getWidth(), 32);
        g.setColour (juce::Colour (0xffff6666));
        g.setFont (14.0f);
        g.drawFittedText (creationError, row, juce::Justification::centredLeft, 2);
    }
    else if (oneLiner.isNotEmpty())
    {
        const auto row = juce::Rectangle<int> (area.getX(), area.getBottom(), area.getWidth(), 32);
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.setFont (14.0f);
        g.drawText (oneLiner, row, juce::Justification::centredLeft, true);
    }
}

void KeyboardPopup::resized()
{
    auto b = getLocalBounds();
    field.setBounds (37, 3, juce::jmax (0, getWidth() - 74), 26);
    helpButton.setBounds (getWidth() - 27, 5, 22, 22);
    b.removeFromTop (juce::jmin (b.getHeight(), 42));
    auto tagRow = b.removeFromTop (juce::jmin (b.getHeight(), 32));
    b.removeFromTop (juce::jmin (b.getHeight(), 10));
    int x = tagRow.getX() + 3;

    for (auto* t : tags)
    {
        t->setTopLeftPosition (x, tagRow.getY() + 2);
        x += t->getWidth() + 3;
    }

    list.setBounds (b.withWidth (getWidth() / 2));
}

void KeyboardPopup::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected)
{
    if (! juce::isPositiveAndBelow (row, shown.size()))
        return;

    if (isSelected)
        g.fillAll (juce::Colour (0x3390ffb1));

    const auto& e = shown.getReference (row);
    g.setColour (juce::Colours::white.withAlpha (0.85f));
    g.setFont (14.0f);
    if (e.isUnusedNode())
    {
        // Room for the delete button at the right end; a faint note that the node exists already.
        const auto textWidth = juce::jmax (0, width - height - 16);
        g.drawText (e.path, 8, 0, textWidth, height, juce::Justification::centredLeft, true);
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.drawText ("unused node", 8, 0, textWidth, height, juce::Justification::centredRight, true);
        return;
    }

    g.drawText (e.isClipboard() ? "Paste " + e.path : e.path, 8, 0, width - 16, height, juce::Justification::centredLeft, true);
}

void KeyboardPopup::selectedRowsChanged (int lastRowSelected)
{
    selected = lastRowSelected;
    updatePreview();
    repaint();
}

void KeyboardPopup::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    setSelectedIndex (row);
    insertSelected();
}

} // namespace nodeflow
