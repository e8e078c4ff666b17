/*
 * Draws the node box and turns mouse, key and menu input into edits of the node's value tree or
 * commands to the graph canvas. The tree holds the state: a click writes a property such as
 * Bypassed or Folded with the node's undo manager, and property listeners carry changes back into
 * the header, so undo and outside edits take the same way as clicks. Dragging starts in the header
 * and is then handed to the enclosing DspNetworkGraph. Layout and painting both derive from
 * getContentArea, which leaves the help text's area out. A change of the help text goes up to the
 * outermost box, because the size of a nested box affects the boxes around it.
 */
#include "NodeComponent.h"

#include "DspNetworkGraph.h"
#include "NodeBoxExtras.h"

#include "ContainerComponent.h"

#include "components/node_editors/NodeEditPopup.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "core/main_controller/PresetHandler.h"
#include "core/processors/Processor.h"
#include "node_network/core/NetworkHolder.h"
#include "node_network/core/NetworkIds.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/valuetree/ValueConversions.h"
#include "tools/valuetree/ValueTreeHelpers.h"
#include "tools/platform/WindowScreen.h"

namespace nodeflow
{
namespace ids = PropertyIds;
namespace
{
constexpr juce::uint32 bodyColour = 0xff353535;
constexpr juce::uint32 selectionColour = 0xff90ffb1;
constexpr juce::uint32 errorColour = 0xffff0000;

// Null comes back for a null node. JUCE's tree calls accept a null undo manager and then make the
// change without recording it.
juce::UndoManager* undoManagerOf (NodeBase* n)
{
    return n != nullptr ? n->getUndoManager() : nullptr;
}
} // namespace

//==============================================================================
NodeComponent::Header::Header (NodeComponent& owner)
    : parent (owner),
      powerButton ("on", this, f, "on"),
      deleteButton ("close", this, f)
{
    // Both buttons are built with the factory f, which works because f is declared before them in
    // the class. The loop gives a button its shape by its name when it has none yet.
    for (auto* b : { &powerButton, &deleteButton })
    {
        if (b->onShape.isEmpty())
            b->setShapes (f.createButtonShape (b->getName()), f.createButtonShape (b->getName()));

        addAndMakeVisible (b);
    }

    powerButton.addSelfAsListener();
    // The node's last known bypass source; the graph refreshes it after every change.
    setBypassModulated (owner.getNode() != nullptr && owner.getNode()->getDynamicBypassSource (false).isNotEmpty());
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);

    // The header is a member of the box and is built before the box's network reference. Up to the
    // end of this constructor it may use the box's dataReference and node, which are declared
    // earlier, but nothing that reads network, such as isRoot.
    auto tree = parent.dataReference;
    bypassListener.setCallback (tree, { ids::Bypassed }, quor::valuetree::AsyncMode::Asynchronously,
                                [this] (juce::Identifier, juce::var) { refreshFromTree(); });
    // Unlike the bypass, colour and names are followed synchronously: header.colour is up to date
    // as soon as the property has been set, so a getOutlineColour call right after the change
    // already returns the new colour.
    colourListener.setCallback (tree, { ids::NodeColour, ids::Name, ids::ID }, quor::valuetree::AsyncMode::Synchronously,
                                [this] (juce::Identifier, juce::var) { refreshFromTree(); });
    refreshFromTree();
}

NodeComponent::Header::~Header() = default;

juce::String NodeComponent::Header::createTooltip (const juce::ValueTree& nodeTree)
{
    const auto id = nodeTree[ids::ID].toString();
    auto name = nodeTree[ids::Name].toString();

    // A node without a name goes by its id, which then also gives the short form: id "g2" with no
    // name reads "g2, Type: core.gain".
    if (name.isEmpty())
        name = id;

    const auto type = nodeTree[ids::FactoryPath].toString();

    if (id == name)
        return name + ", Type: " + type;

    return name + ", ID: " + id + ", Type: " + type;
}

void NodeComponent::Header::refreshFromTree()
{
    const auto tree = parent.dataReference;
    colour = parseNodeColour (tree[ids::NodeColour]);
    // The button shows the opposite of the property: lit means the node runs, so Bypassed = true
    // switches it off.
    powerButton.setToggleStateAndUpdateIcon (! (bool) tree[ids::Bypassed], true);
    setTooltip (createTooltip (tree));
    repaint();
    parent.repaint();
}

void NodeComponent::Header::buttonClicked (juce::Button* b)
{
    auto* n = parent.getNode();

    if (n == nullptr)
        return;

    // The toggle state at the time of the click is written inverted: a button that is now off
    // stores Bypassed = true. The tree stays the master, since the listener sets the button from
    // the property afterwards.
    if (b == &powerButton)
        n->getValueTree().setProperty (ids::Bypassed, ! powerButton.getToggleState(), undoManagerOf (n));

    if (b == &deleteButton)
    {
        auto tree = n->getValueTree();

        // A node that is already out of the network has no parent tree, so there is nothing to
        // remove. The root is excluded by its own test, since having a parent tree doesn't tell it
        // apart from other nodes.
        if (auto p = tree.getParent(); p.isValid() && ! parent.isRoot())
            p.removeChild (tree, undoManagerOf (n));
    }
}

void NodeComponent::Header::mouseDown (const juce::MouseEvent& e)
{
    auto* n = parent.getNode();

    if (n == nullptr || n->getRootNetwork() == nullptr)
        return;

    if (e.mods.isPopupMenu())
    {
        // Shown without a modal loop: the choice may rebuild the canvas and delete this box.
        juce::PopupMenu m;
        parent.fillContextMenu (m);
        juce::Component::SafePointer<NodeComponent> safe (&parent);
        m.showMenuAsync (juce::PopupMenu::Options(), [safe] (int result) {
            if (safe != nullptr && result != 0)
                safe->handlePopupMenuResult (result);
        });
        return;
    }

    n->getRootNetwork()->addToSelection (n, e.mods.getRawFlags());
    // Stores where in the box the press happened. dragComponent in mouseDrag relies on this
    // offset, so it has to be taken on the press, before the drag threshold is reached.
    boxDragger.startDraggingComponent (&parent, e);
}

void NodeComponent::Header::mouseDrag (const juce::MouseEvent& e)
{
    auto* graph = parent.findParentComponentOfClass<DspNetworkGraph>();

    if (graph == nullptr || parent.isRoot() || e.mods.isPopupMenu())
        return;

    if (! isDragging)
    {
        // At 25 pixels the press still counts as a click, at 26 the canvas is asked to take the
        // box. If it declines, the next mouse move asks again. Once isDragging is set the distance
        // is no longer checked, so moving back towards the start doesn't end the drag.
        if (juce::roundToInt (e.getDistanceFromDragStart()) < 26 || ! graph->startDraggingNode (parent))
            return;

        isDragging = true;
    }

    boxDragger.dragComponent (&parent, e, nullptr);
    // The canvas gets the position in its own coordinates, because the header moves along with the
    // mouse. Alt is read at each move, so pressing or releasing it during the drag still changes
    // what is passed on.
    graph->updateDragging (e.getEventRelativeTo (graph).getPosition(), e.mods.isAltDown());
}

void NodeComponent::Header::mouseUp (const juce::MouseEvent&)
{
    if (! isDragging)
        return;

    // Cleared before the canvas is called, so that anything painted from finishDragging on sees a
    // box at rest. Nothing of the header is used after that call.
    isDragging = false;

    if (auto* graph = parent.findParentComponentOfClass<DspNetworkGraph>())
        graph->finishDragging();
}

bool NodeComponent::Header::isInterestedInDragSource (const SourceDetails& details)
{
    // Other drags can cross the header too. A description that is plain text, or an object without
    // an ID property, is turned down here, and JUCE then sends none of the drag callbacks below
    // for it.
    const auto& d = details.description;
    return d.getDynamicObject() != nullptr && d.hasProperty (ids::ID);
}

void NodeComponent::Header::updateDropOnBypass (juce::Point<int> position)
{
    dropOnBypass = juce::Rectangle<int> (0, 0, powerButton.getWidth(), powerButton.getHeight()).contains (position);
    repaint();
}

void NodeComponent::Header::itemDragEnter (const SourceDetails& details)
{
    updateDropOnBypass (details.localPosition);
}

void NodeComponent::Header::itemDragMove (const SourceDetails& details)
{
    updateDropOnBypass (details.localPosition);
}

void NodeComponent::Header::itemDragExit (const SourceDetails&)
{
    dropOnBypass = false;
    repaint();
}

void NodeComponent::Header::itemDropped (const SourceDetails& details)
{
    if (dropOnBypass)
    {
        if (auto* n = parent.getNode())
        {
            if (auto* um = n->getUndoManager())
                um->beginNewTransaction();

            n->connectToBypass (details.description);
        }
    }

    // Reset whether or not a connection was made, so the green frame doesn't outlast the drag.
    dropOnBypass = false;
    repaint();
}

void NodeComponent::Header::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto* n = parent.getNode();

    if (n == nullptr)
        return;

    // The power button is hidden while a modulation source drives the bypass, so the header
    // gets the clicks on its place: there a double click cuts that source off. With nothing
    // driving the bypass the ring around the shown button is header like the rest and folds.
    if (bypassModulated && powerButton.getBounds().expanded (2).contains (e.getEventRelativeTo (this).getPosition()))
    {
        if (auto* um = undoManagerOf (n))
            um->beginNewTransaction();

        n->connectToBypass ({});

        if (auto* graph = parent.findParentComponentOfClass<DspNetworkGraph>())
            graph->repaint();

        return;
    }

    if (! parent.isRoot())
        n->getValueTree().setProperty (ids::Folded, ! parent.isFolded(), undoManagerOf (n));
}

void NodeComponent::Header::setBypassModulated (bool isModulated)
{
    // The graph calls this for every header after a change of connections, so an unchanged state
    // returns early and costs no repaint. The initial false matches a power button that starts out
    // visible.
    if (bypassModulated == isModulated)
        return;

    bypassModulated = isModulated;
    powerButton.setVisible (! isModulated);
    repaint();
}

bool NodeComponent::Header::keyPressed (const juce::KeyPress& k)
{
    // The header accepts the keyboard focus, so F2 can arrive here first. The box owns the
    // shortcut and the header just passes it on.
    return parent.keyPressed (k);
}

void NodeComponent::Header::setShowRenameLabel (bool shouldShow)
{
    if (! shouldShow)
    {
        renameEditor.reset();
        repaint();
        return;
    }

    renameEditor = std::make_unique<juce::TextEditor>();
    renameEditor->setFont (quor::FrameworkFonts::getLatoBold (14.0f));
    renameEditor->setText (parent.getNode() != nullptr ? parent.getNode()->getTitleText() : juce::String(), false);
    renameEditor->selectAll();
    renameEditor->onReturnKey = [this] { commitRename(); };
    // Escape and a lost focus keep the old name: only Return renames.
    renameEditor->onEscapeKey = [this] { juce::MessageManager::callAsync ([w = juce::Component::SafePointer<Header> (this)] { if (w != nullptr) w->setShowRenameLabel (false); }); };
    renameEditor->onFocusLost = renameEditor->onEscapeKey;
    addAndMakeVisible (*renameEditor);
    // Opening the field doesn't change the header's size, so JUCE sends no resized by itself.
    // Without this call the editor would stay at zero size.
    resized();
    renameEditor->grabKeyboardFocus();
}

void NodeComponent::Header::commitRename()
{
    // Spaces at the ends are dropped: "  Gain " becomes "Gain". A text of nothing but spaces ends
    // up empty and leaves the old name in place, though the field still closes.
    const auto newName = renameEditor != nullptr ? renameEditor->getText().trim() : juce::String();

    if (auto* n = parent.getNode(); n != nullptr && newName.isNotEmpty())
    {
        auto tree = n->getValueTree();
        quor::valuetree::Helpers::setProperty (tree, ids::Name, newName, undoManagerOf (n));
    }

    // This runs inside the editor's own Return callback. Closing the field deletes the editor, so
    // it is posted to run after the callback has returned, and the SafePointer covers a header
    // that is gone by then.
    juce::MessageManager::callAsync ([w = juce::Component::SafePointer<Header> (this)] {
        if (w != nullptr)
            w->setShowRenameLabel (false);
    });
}

void NodeComponent::Header::paint (juce::Graphics& g)
{
    // The title bar takes the outline's colour, so the root, an error and the node's own colour
    // show here as well as in the frame.
    g.fillAll (parent.getOutlineColour());

    auto* n = parent.getNode();
    const auto bypassed = n != nullptr && (bool) n->getValueTree()[ids::Bypassed];
    g.setColour (juce::Colours::white.withAlpha (bypassed ? 0.4f : 0.9f));
    g.setFont (quor::FrameworkFonts::getLatoBold (14.0f));
    // Keeps the title clear of the square buttons at both ends. In a header of 200 x 24 the text
    // runs from x = 28 to x = 172.
    const auto textArea = getLocalBounds().reduced (getHeight() + 4, 0);
    g.drawText (n != nullptr ? n->getTitleText() : juce::String(), textArea, juce::Justification::centredLeft, true);

    if (dropOnBypass)
    {
        g.setColour (juce::Colour (0xff90ffb1));
        g.drawRect (powerButton.getBounds().expanded (2), 1);
    }
}

void NodeComponent::Header::resized()
{
    auto b = getLocalBounds();
    // In a header of 200 x 24 each button gets a square of 24, which puts the power button at (4,
    // 4) with a size of 16 x 16. Half the width is the limit, so at 30 pixels wide each side gets
    // 15 and the two don't overlap.
    const auto side = juce::jmin (b.getHeight(), b.getWidth() / 2);
    powerButton.setBounds (b.removeFromLeft (side).reduced (4));
    deleteButton.setBounds (b.removeFromRight (side).reduced (5));
    // Decided at each layout rather than in the constructor, because isRoot needs the box's
    // network, which isn't set yet while the header is being built.
    deleteButton.setVisible (! parent.isRoot());

    if (renameEditor != nullptr)
        renameEditor->setBounds (b.reduced (2));
}

//==============================================================================
NodeComponent::NodeComponent (NodeBase* n)
    : dataReference (n->getValueTree()),
      node (n),
      header (*this),
      network (n->getRootNetwork())
{
    // The node passed in must not be null, since the initialisers above read through it. Its
    // network may be null. It is held weakly, so it also reads as null once the network has been
    // deleted, and each use tests it.
    if (network != nullptr)
        network->addSelectionListener (this);

    setName (dataReference[ids::ID].toString());
    addAndMakeVisible (header);

    templateFileChooser = [] (const juce::String& suggestedName)
    {
        // Where no window can be shown the empty File is returned, which handlePopupMenuResult
        // treats as a dismissed dialog.
        if (! quor::WindowScreen::isAvailableFor ("Export node as template"))
            return juce::File();

        juce::FileChooser fc ("Export node as template", juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (suggestedName + ".xml"),
                              "*.xml");
        return fc.browseForFileToSave (true) ? fc.getResult() : juce::File();
    };

    if (n->getEmbeddedNetwork() != nullptr)
    {
        embeddedBar = std::make_unique<EmbeddedNetworkBar>();
        addAndMakeVisible (*embeddedBar);
    }
    setOpaque (false);

    repaintListener.setCallback (dataReference, { ids::ID, ids::NodeColour }, quor::valuetree::AsyncMode::Asynchronously,
                                 [this] (juce::Identifier id, juce::var) {
                                     if (id == ids::ID)
                                         setName (dataReference[ids::ID].toString());

                                     // Repainting this box covers its own area alone. The parent
                                     // is repainted as well, so that what it draws outside the box
                                     // is renewed after a colour change.
                                     if (id == ids::NodeColour)
                                         if (auto* p = getParentComponent())
                                             p->repaint();

                                     repaint();
                                 });

    // The manager must exist before initCommentButton reads its text, and getHelpManager provides
    // it. Each registration made in this constructor has its counterpart in the destructor.
    n->getHelpManager().addHelpListener (this);
    initCommentButton();
}

NodeComponent::~NodeComponent()
{
    if (network != nullptr)
        network->removeSelectionListener (this);

    // Asks just for a manager that exists, so that closing a box doesn't create one.
    if (node != nullptr)
        if (auto* help = node->getHelpManagerIfCreated())
            help->removeHelpListener (this);

    // JUCE's weak references need this before the object goes: from here on they read null instead
    // of pointing at a box that is partly destroyed.
    masterReference.clear();
}

void NodeComponent::fillContextMenu (juce::PopupMenu& m)
{
    m.addItem (exportSnippetId, "Export as snippet");
    m.addItem (exportTemplateId, "Export as template");
    m.addItem (editPropertiesId, "Edit Properties");
    m.addSectionHeader ("Wrap into container");
    m.addItem (wrapChainId, "Chain");
    m.addItem (wrapSplitId, "Split");
    m.addItem (wrapMultiId, "Multi");
    m.addItem (wrapFrameId, "Frame");
    m.addItem (wrapOversampleId, "Oversample(4x)");
    m.addSectionHeader ("Surround with nodes");
    m.addItem (surroundFeedbackId, "send / receive");
    m.addItem (surroundMidSideId, "ms_encode / ms_decode");
}

bool NodeComponent::handlePopupMenuResult (int menuId)
{
    if (! dataReference.isValid())
        return false;

    if (menuId == exportSnippetId)
    {
        juce::SystemClipboard::copyTextToClipboard (createCopyText (dataReference));
        return true;
    }

    if (menuId == exportTemplateId)
    {
        const auto name = dataReference[ids::ID].toString();
        // An empty function counts as a dismissed dialog, the same as an empty File.
        const auto file = templateFileChooser ? templateFileChooser (name) : juce::File();

        if (file == juce::File())
            return false;

        // Through a sibling whose write is checked: JUCE's replaceWithText would put a template
        // cut by a full disk in place of the file and count it as written. No folder is made for
        // it; the lines end as they always did in these files. The writer refuses a folder in
        // the file's place, and a write that fails is shown with the file and the reason.
        const auto text = dataReference.toXmlString();

        if (const auto r = quor::SiblingFileWriter::replaceText (file, text, "\r\n"); r.failed())
        {
            quor::PresetHandler::showMessageWindow ("Export failed", "The template could not be exported: "
                                                                        + quor::SiblingFileWriter::describeFailure (file, r.getErrorMessage()), 3);
            return false;
        }

        return true;
    }

    const auto isWrap = menuId == wrapChainId || menuId == wrapSplitId || menuId == wrapMultiId || menuId == wrapFrameId
                        || menuId == wrapOversampleId;
    const auto isSurround = menuId == surroundFeedbackId || menuId == surroundMidSideId;

    // Unknown ids are turned away before the selection is touched. The actions below need a canvas
    // and replace the current selection, while the two exports above work on the tree alone.
    if (menuId != editPropertiesId && ! isWrap && ! isSurround)
        return false;

    auto* graph = findParentComponentOfClass<DspNetworkGraph>();

    if (graph == nullptr || node == nullptr || network == nullptr)
        return false;

    // The canvas's commands act on the selection: this node becomes the selection first.
    network->deselectAll();
    network->addToSelection (node.get(), 0);

    if (menuId == editPropertiesId)
        return editNodeProperties (*graph);

    return isWrap ? DspNetworkGraph::wrapSelection (*graph, menuId) : DspNetworkGraph::surroundSelection (*graph, menuId);
}

juce::String NodeComponent::createCopyText (const juce::ValueTree& nodeTree)
{
    return "NodeFlow" + quor::valueTreeToBase64 (nodeTree);
}

juce::Colour NodeComponent::getOutlineColour() const
{
    if (node != nullptr && network != nullptr)
    {
        // The root returns from this block in either case, so an error on it doesn't change its
        // outline. The message itself is still drawn by paintOverChildren.
        if (network->getRootNode() == node.get())
        {
            if (auto* holder = network->getParentHolder())
                if (auto* p = holder->getNetworkProcessor())
                    return p->getColour();

            return juce::Colour (0xff808080);
        }

        if (network->getErrorRegistry().getErrorMessage (node.get()).isNotEmpty())
            return juce::Colour (errorColour);
    }

    // Alpha 0 stands for no colour, so a value such as 0x00ff0000 falls through to the default
    // greys. The drag grey is likewise seen just on nodes without a colour of their own.
    if (header.colour.getAlpha() != 0)
        return header.colour;

    return header.isDragging ? juce::Colour (0x88444444) : juce::Colour (0xff555555);
}

juce::Colour NodeComponent::getDisplayColour() const
{
    return header.colour.getAlpha() != 0 ? header.colour : juce::Colours::white;
}

juce::String NodeComponent::getLink() const
{
    if (node == nullptr)
        return {};

    return "nodeflow/list/" + dataReference[ids::FactoryPath].toString().replace (".", "/") + "/";
}

bool NodeComponent::isRoot() const
{
    return network != nullptr && node != nullptr && network->getRootNode() == node.get();
}

bool NodeComponent::isSelected() const
{
    return network != nullptr && node != nullptr && network->isSelected (node.get());
}

bool NodeComponent::isFolded() const
{
    return (bool) dataReference[ids::Folded];
}

void NodeComponent::drawTopBodyGradient (juce::Graphics& g, juce::Rectangle<float> area, float alpha, float size)
{
    // The fade ends at the bottom of the cut area. With a size of 15 an area 10 pixels high still
    // reaches full transparency, only over 10 pixels instead of 15.
    area = area.withHeight (juce::jmin (area.getHeight(), size));
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (alpha), 0.0f, area.getY(),
                                             juce::Colour (0x00000000), 0.0f, area.getBottom(), false));
    g.fillRect (area);
}

juce::Colour NodeComponent::parseNodeColour (const juce::var& value)
{
    return NodeBase::parseNodeColour (value);
}

juce::Rectangle<int> NodeComponent::getBodyArea() const
{
    // Uses the header's real height, so resized must have run first. A content area of 200 x 100
    // gives a body from y = 24 that is 76 high, or from y = 48 and 52 high with the embedded bar.
    return getContentArea().withTrimmedTop (header.getHeight() + (embeddedBar != nullptr ? headerHeight : 0));
}

juce::Rectangle<int> NodeComponent::getContentArea() const
{
    if (node == nullptr)
        return getLocalBounds();

    // The intersection keeps the content inside the box even when the node reports bounds larger
    // than the box's present size.
    return node->getBoundsWithoutHelp (getLocalBounds()).getIntersection (getLocalBounds());
}

juce::Rectangle<int> NodeComponent::getHelpArea() const
{
    const auto content = getContentArea();
    auto* help = node != nullptr ? node->getHelpManagerIfCreated() : nullptr;

    if (help == nullptr || isFolded())
        return {};

    if (help->isHelpBelow())
        return getLocalBounds().withTrimmedTop (content.getHeight());

    // The help gets what the content leaves free: with content 200 wide in a box 500 wide it
    // starts at x = 200 and is 300 wide.
    return getLocalBounds().withTrimmedLeft (content.getWidth());
}

void NodeComponent::initCommentButton()
{
    if (node == nullptr)
        return;

    auto& help = node->getHelpManager();

    if (commentButton != nullptr)
        removeChildComponent (commentButton.get());

    if (help.getText().isEmpty())
    {
        commentButton.reset();
        return;
    }

    // A network without this property reads as false, which leaves the comments collapsed and the
    // button in view.
    const auto showComments = network != nullptr && (bool) network->getValueTree()[juce::Identifier ("ShowComments")];

    if (commentButton == nullptr)
        commentButton = std::make_unique<quor::QuorShapeButton> ("comment", this, commentIconFactory);

    commentButton->setTooltip (HelpManager::createTooltip (help.getText()));
    addChildComponent (*commentButton);
    // Has to come before isCollapsed is read in the next step, as it sets the state that decides
    // whether the button shows.
    help.setCommentsVisible (showComments);
    commentButton->setVisible (help.isCollapsed());
}

void NodeComponent::buttonClicked (juce::Button* b)
{
    if (b != commentButton.get() || node == nullptr)
        return;

    node->getHelpManager().expand();
    commentButton->setVisible (false);
    relayoutOutermostBox();
}

void NodeComponent::relayoutOutermostBox()
{
    // The walk goes on to the top of the component tree instead of stopping at the first match, so
    // the last box found is the outermost. Other components in between are stepped over, and a box
    // with none around it picks itself.
    NodeComponent* outermost = this;

    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* nc = dynamic_cast<NodeComponent*> (p))
            outermost = nc;

    outermost->relayout();
}

void NodeComponent::helpChanged (float, float)
{
    if (commentButton != nullptr && node != nullptr)
        commentButton->setTooltip (HelpManager::createTooltip (node->getHelpManager().getText()));

    // A node that had no comment when the box was built gets its button here, once text has been
    // entered.
    if (node != nullptr && node->getHelpManager().getText().isNotEmpty() && commentButton == nullptr)
        initCommentButton();

    relayoutOutermostBox();
}

void NodeComponent::repaintHelp()
{
    repaint();
}

void NodeComponent::paint (juce::Graphics& g)
{
    const auto content = getContentArea();
    g.setColour (juce::Colour (bodyColour));
    g.fillRect (content);
    const auto body = getBodyArea();
    drawTopBodyGradient (g, body.toFloat(), 0.15f, 15.0f);
    g.setColour (getOutlineColour());
    g.drawRect (content, 1);
    g.setColour (juce::Colour (0x69181818));
    // Leaves a gap of one pixel to the outline and the header. For content of 200 x 100 with a
    // 24-pixel header this is x = 2, y = 25, 196 wide and 73 high.
    g.drawRect (juce::Rectangle<int> (2, body.getY() + 1, content.getWidth() - 4, body.getHeight() - 3), 1);
    paintHelp (g);
}

void NodeComponent::paintHelp (juce::Graphics& g)
{
    if (auto* help = node != nullptr ? node->getHelpManagerIfCreated() : nullptr)
        help->render (g, getHelpArea().toFloat());
}

void NodeComponent::paintOverChildren (juce::Graphics& g)
{
    // What follows is drawn after the child components, since nested nodes and knobs would cover
    // it if it were part of paint.
    const auto content = getContentArea();

    if (isSelected())
    {
        g.setColour (juce::Colour (selectionColour));
        g.drawRect (content, 1);
    }

    if (header.isDragging)
    {
        auto icon = header.isDragging ? NodeComponentFactory().createPath ("newnode") : juce::Path();
        quor::PathFactory::fitPathInto (icon, juce::Rectangle<int> ((getWidth() - 32) / 2, (getHeight() - 32) / 2, 32, 32).toFloat());
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
        g.fillPath (icon);
    }

    if (network == nullptr || node == nullptr)
        return;

    const auto message = network->getErrorRegistry().getErrorMessage (node.get());

    if (message.isEmpty())
        return;

    g.setColour (juce::Colour (0xaa683333));
    g.drawRect (1, 1, getWidth() - 2, getHeight() - 2, 1);
    g.setColour (juce::Colours::white);
    g.setFont (quor::FrameworkFonts::getLatoRegular (13.0f));
    // The limits at 0 keep the text area from turning negative in small or folded boxes. A box of
    // 200 x 100 leaves 160 x 36 for the message.
    g.drawFittedText (node->getId() + " - " + message,
                      juce::Rectangle<int> (20, header.getHeight() + 20, juce::jmax (0, getWidth() - 40),
                                            juce::jmax (0, getHeight() - header.getHeight() - 40)),
                      juce::Justification::topLeft, 10);
}

bool NodeComponent::keyPressed (const juce::KeyPress& k)
{
    const auto mods = k.getModifiers();

    if (k.getKeyCode() == juce::KeyPress::F2Key && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        header.setShowRenameLabel (true);
        return true;
    }

    // False lets JUCE offer the key to the components around the box.
    return false;
}

void NodeComponent::resized()
{
    const auto content = getContentArea();
    header.setBounds (0, 0, content.getWidth(), juce::jmin (content.getHeight(), headerHeight));

    // The bar gets what is left below the header, up to 24 pixels: 6 in a content area 30 high,
    // and 0 when just the header fits.
    if (embeddedBar != nullptr)
        embeddedBar->setBounds (0, header.getBottom(), content.getWidth(), juce::jmax (0, juce::jmin (content.getHeight() - header.getBottom(), headerHeight)));

    if (commentButton != nullptr && node != nullptr && node->getHelpManager().isCollapsed())
    {
        const auto b = HelpManager::getCommentButtonBounds (getHelpArea().toFloat());

        if (b != commentButton->getBounds())
            commentButton->setBounds (b);
    }
}

void NodeComponent::relayout()
{
    // Just a box whose direct parent is not a node box sizes itself. The size of a nested one is
    // left to the box that holds it.
    if (dynamic_cast<NodeComponent*> (getParentComponent()) == nullptr && node != nullptr)
    {
        const auto size = ContainerComponent::getBoxSize (*node);

        // The local bounds start at (0, 0), so their bottom right corner is the width and height
        // as a point, which compares directly with the wanted size.
        if (size != getLocalBounds().getBottomRight())
        {
            setSize (size.x, size.y);
            return; // resized follows
        }
    }

    // JUCE sends no resized for an unchanged size, yet a new help text can need a fresh layout at
    // the same size, so both calls are made by hand.
    resized();
    repaint();
}

void NodeComponent::selectionChanged (const juce::Array<juce::WeakReference<NodeBase>>& selection)
{
    // The selected member just remembers the last answer, so that a box repaints when its own
    // state flips and not at every change of the selection. Painting asks the network through
    // isSelected.
    const auto nowSelected = selection.contains (juce::WeakReference<NodeBase> (node.get()));

    if (nowSelected != selected)
    {
        selected = nowSelected;
        repaint();
    }
}

} // namespace nodeflow
