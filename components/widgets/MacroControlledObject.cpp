/*
 * Binds a widget to one processor attribute and to the macro that may control it.
 * attachToProcessor sets up the weak processor reference, the attribute listener and the badge's
 * look-and-feel; without a processor, the reading and writing methods return early with a neutral
 * result. Attribute changes come in through onAttributeChange and end in the widget's
 * refreshFromAttribute, while user changes go out through setAttributeUndoable or driveMacro.
 * Connection changes arrive in onMacroConnectionChange, which switches the badge, and
 * shownMacroIndex records what the badge currently shows.
 */
#include "MacroControlledObject.h"

#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "components/look_and_feel/WidgetColourIds.h"
#include "core/main_controller/MainController.h"
#include "core/processors/GlobalModulatorContainer.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/Processor.h"
#include "core/processors/ProcessorTree.h"
#include "core/processors/ProcessorTypeIterator.h"

#include <cmath>

namespace quor
{
namespace
{
// The badge's look-and-feel until the scripted look-and-feel provides its own.
struct DefaultBadgeLookAndFeel : public GlobalQuorLookAndFeel,
                                 public NumberTag::LookAndFeelMethods
{
};

// The static is built on first use, so a factory can be installed even during static
// initialisation. Setter and reader share this one object, which is empty until set.
MacroControlledObject::BadgeLookAndFeelFactory& badgeFactory()
{
    static MacroControlledObject::BadgeLookAndFeelFactory f;
    return f;
}

std::unique_ptr<juce::LookAndFeel> createBadgeLookAndFeel (MainController* mc)
{
    // An unset factory and a factory that returns null both fall through to the default, so the
    // caller always gets an object.
    if (auto& f = badgeFactory())
        if (auto laf = f (mc))
            return laf;

    return std::make_unique<DefaultBadgeLookAndFeel>();
}

// Removes every connection of (p, index) from every macro, leaving other connections alone.
void removeAttributeFromAllMacros (MacroControlBroadcaster& chain, Processor* p, int index)
{
    for (int m = 0; m < MacroControlBroadcaster::numMacros; ++m)
    {
        auto* data = chain.getMacroControlData (m);

        // Counts down so that a removal cannot shift entries that are still to be visited.
        for (int i = data->getNumParameters(); --i >= 0;)
        {
            auto* c = data->getParameter (i);

            // Custom automation entries are left out because their parameter number is a slot
            // index, which can equal an attribute index by coincidence.
            if (c != nullptr && ! c->isCustomAutomation() && c->getProcessor() == p && c->getParameter() == index)
                data->removeParameterAt (i, dispatch::DispatchType::async);
        }
    }
}
} // namespace

// Takes effect at the next attachToProcessor of a widget; badges that already have a look-and-feel
// keep it until then.
void MacroControlledObject::setBadgeLookAndFeelFactory (BadgeLookAndFeelFactory f)
{
    badgeFactory() = std::move (f);
}

//==============================================================================
MacroControlledObject::MacroControlledObject()
    : numberTag (std::make_unique<NumberTag> (3.0f, 14.0f, juce::Colour (0xFF90FFB1)))
{
    numberTag->setVisible (false);
}

MacroControlledObject::~MacroControlledObject()
{
    // The badge refers to the look-and-feel without owning it, so the badge has to be destroyed
    // first.
    numberTag.reset();
    numberTagLookAndFeel.reset();

    if (processor.get() != nullptr)
    {
        removeAttributeListener();

        if (auto* chain = getMacroChain())
            chain->removeMacroConnectionListener (this);
    }

    // Still set here only when the processor was deleted before the widget; in that case there is
    // no dispatcher left to deregister from.
    attributeListener.reset();
}

MainController* MacroControlledObject::getMainController() const
{
    auto* p = processor.get();
    return p != nullptr ? p->getMainController() : nullptr;
}

MacroControlBroadcaster* MacroControlledObject::getMacroChain() const
{
    auto* mc = getMainController();
    return mc != nullptr ? mc->getMacroManager().getMacroChain() : nullptr;
}

void MacroControlledObject::removeAttributeListener()
{
    if (attributeListener == nullptr)
        return;

    // The listener has to leave the dispatcher before it is destroyed below.
    if (auto* p = processor.get())
        p->getDispatcher().removeListener (*attributeListener);

    attributeListener.reset();
}

void MacroControlledObject::addNumberTagTo (juce::Component& c)
{
    c.addChildComponent (*numberTag);
}

void MacroControlledObject::updateNumberTagBounds()
{
    if (auto* c = asComponent())
        numberTag->setBounds (c->getLocalBounds());
}

void MacroControlledObject::applyGlobalLookAndFeel (juce::Component& c)
{
    if (auto* mc = getMainController())
    {
        auto& global = GlobalQuorLookAndFeel::getGlobalFor (*mc);

        // getLookAndFeel also searches the parents, so a widget that already inherits the global
        // one is not given a pointer of its own.
        if (&c.getLookAndFeel() != &global)
            c.setLookAndFeel (&global);
    }

    GlobalQuorLookAndFeel::setDefaultColours (c);
}

void MacroControlledObject::attachToProcessor (Processor* p, int index, const juce::String& nameToUse)
{
    // Has to run before the processor is replaced, because it deregisters from the dispatcher of
    // the processor held so far.
    removeAttributeListener();

    processor = p;
    name = nameToUse;

    if (p == nullptr)
        return;

    if (index != -1)
    {
        auto* mc = p->getMainController();
        attributeListener = std::make_unique<dispatch::library::ProcessorHandler::AttributeListener> (
            mc->getRootDispatcher(), *this, [this] (dispatch::library::Processor* source, uint16_t i) { onAttributeChange (source, i); });

        attributeIndex = index;
        const auto slot = (uint16_t) index;
        p->getDispatcher().addAttributeListener (*attributeListener, &slot, 1, dispatch::DispatchType::async);
    }

    numberTag->setLookAndFeel (nullptr); // the previous look-and-feel goes now
    numberTagLookAndFeel = createBadgeLookAndFeel (p->getMainController());

    // The installation may run later from the message queue. The safe pointer turns null if the
    // badge is deleted in the meantime, and the step is then skipped.
    juce::Component::SafePointer<NumberTag> tag (numberTag.get());
    auto* laf = numberTagLookAndFeel.get();
    auto install = [tag, laf]
    {
        if (tag != nullptr && &tag->getLookAndFeel() != laf)
            tag->setLookAndFeel (laf);
    };

    // Component changes belong on the message thread, so an attachment made on another thread
    // posts this step instead.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        install();
    else
        juce::MessageManager::callAsync (install);

    if (auto* chain = getMacroChain())
        chain->addMacroConnectionListener (this);

    // Comes last because the refresh relies on the processor, index and name set above.
    refreshFromAttribute (juce::sendNotificationSync);
}

void MacroControlledObject::onAttributeChange (dispatch::library::Processor* source, uint16_t index)
{
    // Delivery is asynchronous, so the source and index are compared with the current binding
    // before the widget is refreshed.
    if (source != nullptr && source->getOwnerProcessor() == processor.get() && (int) index == attributeIndex)
        refreshFromAttribute (juce::sendNotificationSync);
}

void MacroControlledObject::setAttributeUndoable (float newValue, bool useGivenOldValue, float givenOldValue)
{
    auto* p = processor.get();

    if (p == nullptr)
        return;

    if (! useUndoManager)
    {
        p->setAttributeDirect (attributeIndex, newValue);
        return;
    }

    // A gesture that has already moved the attribute must pass its starting value. For a drag from
    // 0.2 to 0.8 that writes along the way, reading the attribute here would give a value near
    // 0.8, and undo would not return to 0.2.
    const auto oldValue = useGivenOldValue ? givenOldValue : p->getAttribute (attributeIndex);
    p->getMainController()->getControlUndoManager()->perform (new UndoableControlEvent (p, attributeIndex, newValue, oldValue));
}

bool MacroControlledObject::connectToLearningMacro()
{
    auto* p = processor.get();
    auto* chain = getMacroChain();

    if (p == nullptr || chain == nullptr)
        return false;

    const auto macroIndex = p->getMainController()->getMacroManager().getMacroLearnIndex();
    auto* macro = chain->getMacroControlData (macroIndex);

    if (macroIndex == -1 || macro == nullptr)
        return false;

    // The processor is looked up by its id in the tree, as a stored connection would be.
    auto* target = findProcessorWithId (p->getMainController()->getRootProcessor(), p->getId());

    if (target == nullptr)
        target = p;

    // Clearing first keeps the attribute on one macro at a time: learning it on macro index 2
    // while index 0 holds it moves the connection, and learning it again on the same macro
    // replaces the entry instead of doubling it.
    removeAttributeFromAllMacros (*chain, target, attributeIndex);
    macro->addParameter (target, attributeIndex, name, getTextConverter(), getAttributeRange(), false, false,
                         dispatch::DispatchType::async);

    target->sendOtherChangeMessage (1, dispatch::DispatchType::async);
    chain->sendMacroChangeMessage();
    return true;
}

int MacroControlledObject::getConnectedMacroIndex() const
{
    auto* p = processor.get();
    auto* chain = getMacroChain();

    if (p == nullptr || chain == nullptr)
        return -1;

    // With a custom automation id the connections are matched by that id, and the first macro
    // holding one wins; the attribute index plays no part.
    if (! customAutomationId.isNull())
    {
        for (int m = 0; m < MacroControlBroadcaster::numMacros; ++m)
        {
            auto* data = chain->getMacroControlData (m);

            for (int i = 0; i < data->getNumParameters(); ++i)
                if (auto* c = data->getParameter (i); c != nullptr && c->matchesCustomAutomation (customAutomationId.toString()))
                    return m;
        }

        return -1;
    }

    return chain->findMacroForAttribute (p, attributeIndex);
}

bool MacroControlledObject::isMacroConnectionReadOnly() const
{
    auto* p = processor.get();
    const auto macroIndex = getConnectedMacroIndex();

    if (p == nullptr || macroIndex == -1)
        return false;

    // An index other than -1 means that getConnectedMacroIndex found the chain, so the chain is
    // used here without another null test.
    auto* entry = getMacroChain()->getMacroControlData (macroIndex)->findConnectedParameter (p, getEffectiveAttributeIndex());
    return entry == nullptr || entry->isReadOnly();
}

int MacroControlledObject::getEffectiveAttributeIndex() const
{
    if (customAutomationId.isNull())
        return attributeIndex;

    auto* mc = getMainController();
    return mc != nullptr ? mc->getCustomAutomationSlots().getCustomAutomationIndex (customAutomationId.toString()) : -1;
}

bool MacroControlledObject::isLocked() const
{
    if (! enabled)
        return true;

    if (getConnectedMacroIndex() == -1)
        return false;

    return isMacroConnectionReadOnly();
}

bool MacroControlledObject::isDrivenByGlobalModulator() const
{
    auto* p = getProcessor();
    auto* mc = p != nullptr ? p->getMainController() : nullptr;

    if (mc == nullptr)
        return false;

    auto* container = findFirstProcessorOfType<GlobalModulatorContainer> (mc->getMainSynthChain());
    return container != nullptr && container->getSourceForParameter (p, attributeIndex) != nullptr;
}

void MacroControlledObject::showMacroNumber (int macroIndex)
{
    // A repeated call for the same macro ends here, so the badge colours are read again only when
    // the number changes.
    if (macroIndex == shownMacroIndex)
        return;

    // The badge counts from one, so macro index 0 shows 1. The number 0 is what hideMacroNumber
    // sets.
    numberTag->setNumber (macroIndex + 1);
    numberTag->setVisible (true);

    if (auto* c = asComponent())
        for (auto id : { itemColour3Id, itemColour1Id, itemColour2Id, textColourId })
            numberTag->setColour (id, c->findColour (id, true));

    shownMacroIndex = macroIndex;
}

void MacroControlledObject::hideMacroNumber()
{
    if (shownMacroIndex == -1)
        return;

    numberTag->setNumber (0);
    numberTag->setVisible (false);
    shownMacroIndex = -1;
}

void MacroControlledObject::onMacroConnectionChange (int macroIndex, Processor* p, int parameterIndex, bool wasAdded)
{
    if (p != processor.get() || parameterIndex != getEffectiveAttributeIndex())
        return;

    // Slot indices and attribute indices can be the same number, so an entry of the other kind
    // than this widget's is ignored. When no entry is found, for instance once it has been
    // removed, the change is accepted on the index match alone.
    if (auto* chain = getMacroChain())
        if (auto* data = chain->getMacroControlData (macroIndex))
            if (auto* entry = data->findConnectedParameter (p, attributeIndex))
                if (entry->isCustomAutomation() != ! customAutomationId.isNull())
                    return;

    if (wasAdded)
        showMacroNumber (macroIndex);
    else
        hideMacroNumber();

    if (auto* c = asComponent())
        c->repaint();

    // The refresh lets the widget update its enabled state through isLocked; the value itself has
    // not been changed by the user, so no notification is sent.
    refreshFromAttribute (juce::dontSendNotification);
}

void MacroControlledObject::driveMacro (double normalisedValue)
{
    auto* p = processor.get();
    auto* chain = getMacroChain();

    if (p == nullptr || chain == nullptr)
        return;

    const auto macroIndex = chain->findMacroForAttribute (p, attributeIndex);

    if (macroIndex == -1 || isMacroConnectionReadOnly())
        return;

    if (! std::isfinite (normalisedValue))
        normalisedValue = 0.0; // an empty range has no proportion

    // Scales 0..1 to the macro's 0..127 without rounding or clamping: 0.5 becomes 63.5, and 1.2
    // would become 152.4, so callers keep to the range.
    chain->getMacroControlData (macroIndex)->setValue ((float) (normalisedValue * 127.0));
    chain->sendMacroChangeMessage();
}

} // namespace quor
