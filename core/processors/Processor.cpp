/*
 * Keeps the state common to all processors and tells listeners when it changes. Attribute, bypass,
 * id and "other" changes go out through the dispatcher, while a changed child list sets a flag and
 * queues a message that ends at the delete listeners. Parent links lead up the tree and are used
 * to find ancestors and to merge queued messages; live and pending-delete flags are pushed down it
 * by recursion. Saving and loading are handed to module_tree.
 */
#include "core/processors/Processor.h"

#include "core/processors/Chain.h"
#include "core/processors/GlobalModulatorContainer.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/ProcessorTree.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "core/processors/ModuleTree.h"
#include "core/processors/TreeServices.h"

namespace quor
{

namespace processor_detail
{
bool isValidIdentifierText (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-:#@$%");
}

// An id such as "Osc 1" contains a space and gives a null Identifier, so idAsIdentifier can be
// invalid while the id text is fine. The test also keeps empty text from the Identifier
// constructor, which asserts on it.
juce::Identifier toIdentifierIfValid (const juce::String& text)
{
    return isValidIdentifierText (text) ? juce::Identifier (text) : juce::Identifier();
}

// The result holds a raw pointer into the string's storage, so the string must stay alive and
// unmodified while the pointer is in use.
dispatch::HashedCharPtr toHashed (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}
} // namespace processor_detail

//==============================================================================

Processor::BypassListener::BypassListener (dispatch::RootObject& root)
    : listener (root, *this, [this] (dispatch::library::Processor* p, bool state) {
          bypassStateChanged (p != nullptr ? p->getOwnerProcessor() : nullptr, state);
      })
{
}

Processor::BypassListener::~BypassListener()
{
    listener.disconnectAllSources();
}

Processor::AttributeListener::AttributeListener (Processor& p)
    : processor (&p),
      listener (p.getDispatcher().getManager().getRootObject(), *this, [this] (dispatch::library::Processor* source, uint16_t index) {
          // Attributes 3 and 5 share a block, so a listener registered for 3 alone can be called
          // for 5; this test drops that call.
          if (registeredIndices[index])
              attributeChanged (source != nullptr ? source->getOwnerProcessor() : nullptr, index);
      })
{
}

Processor::AttributeListener::~AttributeListener()
{
    // The weak reference is null once the processor is gone, and then there is no dispatcher left
    // to leave.
    if (auto* p = processor.get())
        p->getDispatcher().removeListener (listener);

    listener.disconnectAllSources();
}

bool Processor::AttributeListener::addToProcessor (const uint16_t* attributeIndices, int numIndices, dispatch::DispatchType type)
{
    auto* p = processor.get();

    if (p == nullptr || ! p->getDispatcher().addAttributeListener (listener, attributeIndices, numIndices, type))
        return false;

    // Bits are set only after the registration succeeded and are never cleared here, so several
    // calls add up.
    for (int i = 0; i < numIndices; ++i)
        registeredIndices.setBit (attributeIndices[i]);

    return true;
}

Processor::OtherListener::OtherListener (Processor& p, int slotIndex)
    : processor (&p),
      listener (p.getDispatcher().getManager().getRootObject(), *this, [this] (dispatch::library::Processor* source) {
          otherChange (source != nullptr ? source->getOwnerProcessor() : nullptr);
      }, slotIndex)
{
    // Attaches at once, whereas an AttributeListener hears nothing until addToProcessor is called.
    listener.attachTo (p.getDispatcher());
}

Processor::OtherListener::~OtherListener()
{
    if (auto* p = processor.get())
        p->getDispatcher().removeListener (listener);

    listener.disconnectAllSources();
}

//==============================================================================

Processor::Processor (MainController* mc, const juce::String& processorId, int numVoices)
    : ControlledObject (mc),
      dispatchIdText (processorId),
      dispatcher (tree_services::getProcessorHandler (*mc), *this, processor_detail::toHashed (dispatchIdText), this),
      oldBroadcaster (*this),
      voiceAmount (numVoices),
      id (processorId)
{
    // The order must match the EditorState enum, because the index overloads look the name up by
    // position.
    editorStateIdentifiers.add ("Folded");
    editorStateIdentifiers.add ("BodyShown");
    editorStateIdentifiers.add ("Visible");
    editorStateIdentifiers.add ("Solo");

    // "Folded" gets no entry: looking it up yields a void var, which reads as false.
    editorStateValues.set ("BodyShown", true);
    editorStateValues.set ("Visible", true);
    editorStateValues.set ("Solo", false);

    idAsIdentifier = processor_detail::toIdentifierIfValid (id);
    controllerRef = tree_services::makeControllerReference (mc);
    oldBroadcaster.setPooledUpdater (tree_services::getUIUpdater (*mc));
}

Processor::~Processor()
{
    // A macro connection must never outlive its target.
    tree_services::removeMacroControlsFor (controllerRef, this);

    oldBroadcaster.removeAllChangeListeners();
    // From here on weak references to this processor read as null, before its members are
    // destroyed.
    masterReference.clear();
}

void Processor::loadEditorStates (const juce::ValueTree& editorStates)
{
    for (int i = 0; i < editorStates.getNumProperties(); ++i)
    {
        const auto name = editorStates.getPropertyName (i);
        const auto value = editorStates[name];
        // Comparing as text means that an integer 1 or 0 also becomes a flag.
        const auto text = value.toString();

        // Flags are saved as "1"/"0"; values stored under their own id keep their kind.
        if (text == "1" || text == "0")
            editorStateValues.set (name, text == "1");
        else
            editorStateValues.set (name, value);
    }
}

void Processor::setBypassed (bool shouldBeBypassed, dispatch::DispatchType notify)
{
    if (bypassed == shouldBeBypassed)
        return;

    // The flag is stored before the dispatch, so a listener called synchronously already sees the
    // new state in isBypassed.
    bypassed = shouldBeBypassed;
    displayValues = {};
    dispatcher.setBypassed (shouldBeBypassed, notify);
}

void Processor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    // Relaxed order is enough for two independent numbers, but a reader on another thread may
    // briefly see the new rate with the old block size.
    sampleRate.store (newSampleRate, std::memory_order_relaxed);
    blockSize.store (samplesPerBlock, std::memory_order_relaxed);
}

juce::Identifier Processor::getAttributeId (int index) const
{
    return juce::isPositiveAndBelow (index, parameterNames.size()) ? parameterNames[index] : juce::Identifier();
}

int Processor::getAttributeIndex (const juce::Identifier& attributeId) const
{
    return parameterNames.indexOf (attributeId);
}

void Processor::setAttribute (int index, float newValue, dispatch::DispatchType notify)
{
    // The value is applied first and in every case, even when the index has no slot to notify.
    setAttributeDirect (index, newValue);

    if (notify == dispatch::DispatchType::dontDispatch)
        return;

    // Only indices that have a slot notify: wrapping the block number would alias
    // another attribute's slot.
    if (index < 0 || index >= dispatch::library::Processor::maxAttributes)
        return;

    // The range test above makes the narrowing cast lossless. Index 33, for example, notifies slot
    // 1 of block 1.
    dispatcher.sendAttributeChange (static_cast<uint16_t> (index), notify);
}

void Processor::setId (const juce::String& newId)
{
    // The order matters: the old text stays alive in dispatchIdText until the dispatcher has
    // switched to the new one. The assignment then shares the storage of newText, as juce::String
    // is reference counted, so the pointer stays valid when the local goes out of scope.
    const juce::String newText (newId);
    dispatcher.setId (processor_detail::toHashed (newText));
    dispatchIdText = newText;
    id = newId;
    idAsIdentifier = processor_detail::toIdentifierIfValid (id);
}

void Processor::setEditorState (int index, bool value)
{
    editorStateValues.set (getEditorStateIdentifier (index), value);
}

void Processor::setEditorState (const juce::Identifier& stateId, const juce::var& value)
{
    editorStateValues.set (stateId, value);
}

bool Processor::getEditorState (int index) const
{
    const auto stateId = getEditorStateIdentifier (index);
    // An index outside the list gives a null identifier and reads as false, as does a name without
    // a stored value.
    return stateId.isValid() && static_cast<bool> (editorStateValues[stateId]);
}

juce::Identifier Processor::getEditorStateIdentifier (int index) const
{
    return juce::isPositiveAndBelow (index, editorStateIdentifiers.size()) ? editorStateIdentifiers[index] : juce::Identifier();
}

void Processor::setParentProcessor (Processor* newParent)
{
    parent = newParent;

    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (auto* c = getChildProcessor (i))
            c->setParentProcessor (this);

    // Runs after the recursion, so the callbacks go from the leaves up and the subtree below is
    // already relinked. A null parent cuts only the top link; the children still point here.
    parentProcessorChanged();
}

Processor* Processor::findParentProcessor (bool getFirstSynth) const
{
    if (! getFirstSynth)
        return getParentProcessor();

    // The search begins at the parent, so a synth never finds itself.
    for (auto* p = getParentProcessor(); p != nullptr; p = p->getParentProcessor())
        if (dynamic_cast<ModulatorSynth*> (p) != nullptr)
            return p;

    return nullptr;
}

GlobalModulatorContainer* Processor::findGlobalModulatorContainer() const
{
    return findFirstProcessorOfType<GlobalModulatorContainer> (const_cast<Processor*> (this));
}

int Processor::getNumAttributes() const
{
    // A negative count means that the scripting layer has no answer and the parameter count
    // applies; zero is a valid answer.
    if (auto scriptedCount = getScriptedAttributeAccess().getNumAttributes)
        if (const int n = scriptedCount (*this); n >= 0)
            return n;

    return getNumParameters();
}

//==============================================================================

void Processor::addDeleteListener (DeleteListener* l)
{
    // Adding a listener twice has no effect, so it is told once per message.
    for (const auto& existing : deleteListeners)
        if (existing.get() == l)
            return;

    deleteListeners.add (l);
}

void Processor::removeDeleteListener (DeleteListener* l)
{
    for (int i = deleteListeners.size(); --i >= 0;)
        if (deleteListeners.getReference (i).get() == l)
            deleteListeners.remove (i);
}

void Processor::sendDeleteMessage()
{
    // Going backwards with operator[], which returns a null reference past the end, lets a
    // listener remove itself or others during the call.
    for (int i = deleteListeners.size(); --i >= 0;)
        if (auto* l = deleteListeners[i].get())
            l->processorDeleted (this);
}

bool Processor::postPendingChangeMessage()
{
    // The walk starts at this processor, so a second post before delivery is merged into the
    // first. Anything inside a subtree marked for deletion posts nothing.
    for (auto* p = this; p != nullptr; p = p->getParentProcessor())
        if (p->pendingChangeMessage || p->pendingDelete)
            return false;

    // Must be set before the message is queued: were the function run at once, setting it
    // afterwards would leave the flag on and block later posts.
    pendingChangeMessage = true;

    tree_services::runOnMessageThread (*getMainController(), this, [] (Dispatchable* d) {
        if (auto* p = dynamic_cast<Processor*> (d))
            p->deliverPendingChangeMessage();

        return Dispatchable::OK;
    });

    return true;
}

void Processor::deliverPendingChangeMessage()
{
    auto hasFlaggedAncestor = [] (Processor* p) {
        for (; p != nullptr; p = p->getParentProcessor())
            if (p->pendingChangeMessage)
                return true;

        return false;
    };

    auto* target = this;

    // Climbs to the topmost flagged ancestor, passing over unflagged ones. In a chain A > B > C >
    // D with B and D flagged, D's message moves the target to C, because B above is flagged, then
    // to B, and stops there as A is clear. The listeners of B are told.
    while (auto* up = target->getParentProcessor())
    {
        if (! hasFlaggedAncestor (up))
            break;

        target = up;
    }

    // A listener may remove itself (or others) while it is told.
    const auto listeners = target->deleteListeners;

    for (const auto& l : listeners)
        if (auto* live = l.get())
            live->updateChildEditorList (true);

    // In that chain only D is cleared, as the unflagged C ends the walk; B keeps its flag until
    // its own message runs.
    if (pendingChangeMessage)
        clearPendingChangeMessageUpwards();
}

void Processor::clearPendingChangeMessageUpwards()
{
    for (auto* p = this; p != nullptr && p->pendingChangeMessage; p = p->getParentProcessor())
        p->pendingChangeMessage = false;
}

bool Processor::addBypassListener (BypassListener* l, dispatch::DispatchType type)
{
    return l != nullptr && dispatcher.addBypassListener (l->listener, type);
}

void Processor::removeBypassListener (BypassListener* l)
{
    if (l != nullptr)
        dispatcher.removeListener (l->listener);
}

void Processor::sendOtherChangeMessage (int slot, dispatch::DispatchType notify)
{
    if (! juce::isPositiveAndNotGreaterThan (slot, 5) || notify == dispatch::DispatchType::dontDispatch)
        return;

    if (auto* sender = dispatcher.getSlotSender (dispatch::library::Processor::otherSender))
        sender->sendChangeMessage (slot, notify);
}

void Processor::updateParameterSlots (int numAttributes)
{
    const int n = numAttributes < 0 ? getNumParameters() : numAttributes;
    // The slot count is 16 bits wide: 70000 is limited to 65535, where a bare cast would wrap it
    // to 4464.
    dispatcher.ensureSlotBlocks (static_cast<uint16_t> (juce::jlimit (0, 0xffff, n)));
}

void Processor::setLiveFlagRecursive (bool shouldBeLive)
{
    liveFlag = shouldBeLive;

    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (auto* c = getChildProcessor (i))
            c->setLiveFlagRecursive (shouldBeLive);
}

void Processor::markPendingDeleteRecursive()
{
    // Only marks and deletes nothing. The whole subtree is marked because isPendingDelete looks at
    // a processor's own flag, not at its ancestors.
    pendingDelete = true;

    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (auto* c = getChildProcessor (i))
            c->markPendingDeleteRecursive();
}

//==============================================================================

juce::ValueTree Processor::saveToValueTree() const
{
    return module_tree::saveBase (*this);
}

void Processor::loadFromValueTree (const juce::ValueTree& v)
{
    module_tree::restoreBase (*this, v);
}

} // namespace quor
