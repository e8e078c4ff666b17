#include "components/floating_tiles/PanelWithProcessorConnection.h"

#include "components/floating_tiles/FloatingTile.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTree.h"

#include <cmath>

namespace quor
{

namespace
{
constexpr int disconnectItemId = 1;
constexpr int firstListItemId = 2;

const juce::Identifier& specialPropertyId (int index)
{
    static const juce::Identifier ids[] = { "ProcessorId", "Index", "FollowWorkspace" };
    return ids[index - PanelWithProcessorConnection::ProcessorId];
}
} // namespace

PanelWithProcessorConnection::PanelWithProcessorConnection (FloatingTile* parent) : FloatingTileContent (parent)
{
    moduleSelector.setTextWhenNothingSelected ("Disconnected");
    indexSelector.setTextWhenNothingSelected ("Disconnected");
    indexSelector.setUseGroupedPopup (true);
    moduleSelector.addListener (this);
    indexSelector.addListener (this);
    addAndMakeVisible (moduleSelector);
    addChildComponent (indexSelector);
}

PanelWithProcessorConnection::~PanelWithProcessorConnection()
{
    if (auto* p = currentProcessor.get())
        p->removeDeleteListener (this);

    content = nullptr;
}

juce::var PanelWithProcessorConnection::getDefaultProperty (int index) const
{
    switch (index)
    {
        case ProcessorId:     return juce::String();
        case Index:           return -1;
        case FollowWorkspace: return false;
        default:              return FloatingTileContent::getDefaultProperty (index);
    }
}

juce::Identifier PanelWithProcessorConnection::getDefaultablePropertyId (int index) const
{
    if (index >= ProcessorId && index < numSpecialPanelIds)
        return specialPropertyId (index);

    return FloatingTileContent::getDefaultablePropertyId (index);
}

juce::var PanelWithProcessorConnection::toDynamicObject() const
{
    auto o = FloatingTileContent::toDynamicObject();
    auto* p = currentProcessor.get();
    setDefaultValue (o, ProcessorId, p != nullptr ? p->getId() : juce::String(), {});
    setDefaultValue (o, Index, currentIndex, {});
    setDefaultValue (o, FollowWorkspace, followWorkspace, {});
    return o;
}

int PanelWithProcessorConnection::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);

    followWorkspace = (bool) getDefaultValue (object, FollowWorkspace);
    const auto id = getDefaultValue (object, ProcessorId).toString();
    const auto indexValue = getDefaultValue (object, Index);

    // A stored index that is no finite number in the int range stands for none.
    const auto d = (double) indexValue;
    const int index = (indexValue.isInt() || indexValue.isInt64() || indexValue.isDouble()) && std::isfinite (d)
                          && std::abs (d) < 1.0e9 ? (int) d : -1;

    auto* root = getRootProcessor();
    auto* p = id.isNotEmpty() && root != nullptr ? findProcessorWithId (root, id) : nullptr;
    setContentForProcessor (p, index);
    return numSpecialPanelIds;
}

Processor* PanelWithProcessorConnection::getRootProcessor() const
{
    auto* mc = getMainController();
    return mc != nullptr ? mc->getMainSynthChain() : nullptr;
}

void PanelWithProcessorConnection::setContentForProcessor (Processor* p, int newIndex)
{
    if (auto* old = currentProcessor.get(); old != nullptr && old != p)
        old->removeDeleteListener (this);

    currentProcessor = p;
    currentIndex = newIndex;
    content = nullptr;

    if (p != nullptr && ! (hasSubIndex() && newIndex == -1))
    {
        p->addDeleteListener (this);
        content.reset (createContentComponent (newIndex));

        if (content != nullptr)
            addAndMakeVisible (*content);
    }

    if (getCustomTitle().isEmpty())
        setDisplayedTitle (p != nullptr ? FloatingTileContent::getTitle() + ": " + p->getId() : juce::String());

    refreshSelectors();
    resized();
    contentChanged();
}

void PanelWithProcessorConnection::processorDeleted (Processor* deletedProcessor)
{
    if (deletedProcessor == currentProcessor.get())
    {
        deletedProcessor->removeDeleteListener (this);
        setContentForProcessor (nullptr, -1);
    }
}

void PanelWithProcessorConnection::resized()
{
    auto area = getLocalBounds();
    auto bar = area.removeFromTop (connectionBarHeight);

    if (hasSubIndex())
    {
        indexSelector.setVisible (true);
        indexSelector.setBounds (bar.removeFromRight (bar.getWidth() / 2));
    }

    moduleSelector.setBounds (bar);

    if (content != nullptr)
        content->setBounds (area);
}

void PanelWithProcessorConnection::refreshSelectors()
{
    juce::StringArray modules, indexes;
    fillModuleList (modules);
    fillIndexList (indexes);

    auto fill = [] (juce::ComboBox& box, const juce::StringArray& items, int selectedItem)
    {
        box.clear (juce::dontSendNotification);
        box.addItem ("Disconnect", disconnectItemId);

        for (int i = 0; i < items.size(); ++i)
            box.addItem (items[i], firstListItemId + i);

        box.setSelectedId (selectedItem >= 0 ? firstListItemId + selectedItem : 0, juce::dontSendNotification);
    };

    auto* p = currentProcessor.get();
    fill (moduleSelector, modules, p != nullptr ? modules.indexOf (p->getId()) : -1);
    fill (indexSelector, indexes, p != nullptr && currentIndex < indexes.size() ? currentIndex : -1);
    indexSelector.rebuildPopupMenu();
}

void PanelWithProcessorConnection::comboBoxChanged (juce::ComboBox* box)
{
    const int id = box->getSelectedId();

    if (box == &moduleSelector)
    {
        auto* root = getRootProcessor();
        auto* p = id >= firstListItemId && root != nullptr ? findProcessorWithId (root, box->getText()) : nullptr;
        setContentForProcessor (p, p != nullptr && currentIndex < 0 && ! hasSubIndex() ? 0 : currentIndex);
    }
    else if (box == &indexSelector)
    {
        setContentForProcessor (id >= firstListItemId ? currentProcessor.get() : nullptr, id - firstListItemId);
    }
}

} // namespace quor
