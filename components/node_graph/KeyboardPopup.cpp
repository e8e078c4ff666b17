#include "KeyboardPopup.h"

#include "nodeflow/factory/NodeFactory.h"
#include "nodeflow/network/core/NetworkIds.h"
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
    const auto pasted = readClipboardText (juce::SystemClipboard::getTextFromClipboard(), n, clipboardError);

    if (pasted.isValid())
        all.add ({ pasted[ids::FactoryPath].toString(), pasted });

    for (auto* f : n.getFactories())
        for (const auto& path : f->getModuleList())
            all.add ({ path, {} });

    field.setTextToShowWhenEmpty ("Type to search", juce::Colours::white.withAlpha (0.4f));
    field.addListener (this);
    field.addKeyListener (this);
    addAndMakeVisible (field);
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff2a2a2a));
    addAndMakeVisible (list);
    rebuildShown();
    setSize (360, 32 + getListHeight (10));
}

KeyboardPopup::~KeyboardPopup()
{
    field.removeKeyListener (this);
    field.removeListener (this);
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

    repaint();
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
    else
    {
        tree = juce::ValueTree (ids::Node);
        tree.setProperty (ids::FactoryPath, entry.path, nullptr);
        tree.setProperty (ids::ID, network->makeUniqueNodeId (entry.path.fromFirstOccurrenceOf (".", false, false)), nullptr);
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
    if (k == juce::KeyPress::upKey)
    {
        setSelectedIndex (juce::jmax (0, selected - 1));
        return true;
    }

    if (k == juce::KeyPress::downKey)
    {
        setSelectedIndex (juce::jmin (shown.size() - 1, selected + 1));
        return true;
    }

    if (k == juce::KeyPress::returnKey)
    {
        insertSelected();
        return true;
    }

    if (k == juce::KeyPress::escapeKey)
    {
        close();
        return true;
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
}

void KeyboardPopup::resized()
{
    auto b = getLocalBounds().reduced (1);
    field.setBounds (b.removeFromTop (30).reduced (3));
    list.setBounds (b);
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
    g.drawText (e.isClipboard() ? "Paste " + e.path : e.path, 8, 0, width - 16, height, juce::Justification::centredLeft, true);
}

void KeyboardPopup::selectedRowsChanged (int lastRowSelected)
{
    selected = lastRowSelected;
}

void KeyboardPopup::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    setSelectedIndex (row);
    insertSelected();
}

} // namespace nodeflow
