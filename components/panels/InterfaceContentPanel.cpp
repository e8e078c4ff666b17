/*
 * Shows the interface of the first front-interface script processor, or draws a short message when
 * there is none to show. Construction, the refresh button and each preset load go through
 * connectToFrontInterface, which builds the content and remembers its processor weakly. Existing
 * content blocks a new connection, so a preset load drops the old content first. Connecting does
 * not size the new content; that happens in resized.
 */
#include "components/panels/InterfaceContentPanel.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/look_and_feel/FrameworkFonts.h"
#include "components/panels/ScriptContentComponent.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "expansions/FullInstrumentExpansion.h"
#include "scripting/processors/JavascriptMidiProcessor.h"

namespace quor
{

InterfaceContentPanel::InterfaceContentPanel (FloatingTile* parent) : FloatingTileContent (parent)
{
    // The order of the two tests matters, because the connection attempt is what sets refusedSelf.
    // A panel refused for sitting inside its own interface gets no button.
    if (! connectToFrontInterface() && ! refusedSelf)
    {
        refreshButton = std::make_unique<juce::TextButton> ("Refresh");
        refreshButton->setLookAndFeel (&buttonLookAndFeel);
        refreshButton->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        refreshButton->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        refreshButton->addListener (this);
        addAndMakeVisible (*refreshButton);
    }

    if (auto* mc = getMainController())
    {
        // Remembered so that the destructor unregisters from the same controller. As presetLoaded
        // runs during this constructor, content built above is dropped and built again, and the
        // button must already exist for a connection to hide it.
        registeredController = mc;
        mc->getScriptCompileBroadcaster().addScriptListener (this);
        mc->getLockFreeDispatcher().addPresetLoadListener (this); // calls presetLoaded at once
    }
}

InterfaceContentPanel::~InterfaceContentPanel()
{
    if (registeredController != nullptr)
    {
        registeredController->getScriptCompileBroadcaster().removeScriptListener (this);
        registeredController->getLockFreeDispatcher().removePresetLoadListener (this);
    }

    // The button only borrows buttonLookAndFeel, so it lets go of it before the members are
    // destroyed.
    if (refreshButton != nullptr)
        refreshButton->setLookAndFeel (nullptr);

    if (auto* p = connectedProcessor.get())
        p->removeDeleteListener (this);

    content.reset();
}

JavascriptMidiProcessor* InterfaceContentPanel::findFirstFrontInterface (MainController* mc)
{
    if (mc == nullptr || mc->getMainSynthChain() == nullptr)
        return nullptr;

    ProcessorTypeIterator<JavascriptMidiProcessor> it (mc->getMainSynthChain());

    while (auto* p = it.getNext())
        if (p->isFrontInterface())
            return p;

    return nullptr;
}

bool InterfaceContentPanel::connectToFrontInterface()
{
    // Existing content counts as success even if another processor has become the front interface
    // since; only a reset makes the search below run again.
    if (content != nullptr)
        return true;

    auto* jmp = findFirstFrontInterface (getMainController());

    if (jmp == nullptr)
        return false;

    // A panel inside the interface it would show (in a script floating tile, at any depth,
    // in any tab) would build that interface inside itself until the stack runs out.
    if (auto* tile = getParentTile(); tile != nullptr
        && tile->getHostInterfaceProcessor() == static_cast<const void*> (static_cast<Processor*> (jmp)))
    {
        // Later attempts are refused as well, but the console message is written once. The flag is
        // never cleared and also selects the text in paint.
        if (! refusedSelf)
        {
            refusedSelf = true;

            if (auto* mc = getMainController())
                mc->getConsoleHandler().writeToConsole ("InterfacePanel: the interface of " + jmp->getId()
                                                            + " can't be shown inside itself; the panel stays empty", 1);
        }

        return false;
    }

    // With full-instrument expansions the interface processor goes with the expansion: the
    // panel must drop its content before the processor is deleted.
    if (FullInstrumentExpansion::isEnabled (getMainController()))
        jmp->addDeleteListener (this);

    content = std::make_unique<ScriptContentComponent> (static_cast<ProcessorWithScriptingContent*> (jmp));
    addAndMakeVisible (*content);
    connectedProcessor = jmp;

    // Hidden, not deleted: the call may come from this button's own click, which is still running.
    if (refreshButton != nullptr)
        refreshButton->setVisible (false);

    repaint();
    return true;
}

void InterfaceContentPanel::paint (juce::Graphics& g)
{
    if (content != nullptr)
        return;

    g.setFont (FrameworkFonts::getLatoBold (14.0f));
    g.setColour (juce::Colours::white);
    g.drawText (refusedSelf ? getSelfReferenceMessage() : juce::String ("No interface found"),
                0, 0, getWidth(), juce::jmin (getHeight(), 40), juce::Justification::centred, true);
}

void InterfaceContentPanel::resized()
{
    if (content != nullptr)
        content->setBounds (getLocalBounds());
    else if (refreshButton != nullptr)
        refreshButton->setBounds (getLocalBounds().withSizeKeepingCentre (200, 30));
}

void InterfaceContentPanel::buttonClicked (juce::Button*)
{
    connectToFrontInterface();
    // New content has no bounds yet, and the panel's own size has not changed, so no layout would
    // follow by itself.
    resized();
}

void InterfaceContentPanel::processorDeleted (Processor*)
{
    if (! FullInstrumentExpansion::isEnabled (getMainController()))
        return;

    // The content goes while its processor is being deleted; connectedProcessor is weak and needs
    // no clearing.
    content.reset();
    repaint();
}

void InterfaceContentPanel::presetLoaded()
{
    // Only the processor shown is listened to: the deletion of one shown before must not
    // drop the interface that replaced it.
    if (auto* p = connectedProcessor.get())
        p->removeDeleteListener (this);

    // Without this reset connectToFrontInterface would return early and keep the old content. If
    // no interface is found afterwards, the panel stays without content and paint draws the
    // message.
    content.reset();
    connectToFrontInterface();
    resized();
}

} // namespace quor
