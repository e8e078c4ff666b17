#pragma once

#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/Dispatchable.h"
#include "core/processors/ProcessorDocumentation.h"
#include "tools/dispatch/library/ProcessorNotifications.h"
#include "tools/events/SafeChangeBroadcaster.h"
#include "tools/helpers/RestorableObject.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>

namespace quor
{

class MainController;
class GlobalModulatorContainer;

/** The base of every module of the engine: sound generators, effects, modulators, MIDI
    processors and the chains that hold them. A processor has an id and a fixed type id,
    float attributes addressed by index, a bypass flag, an ordered set of child processors
    (the fixed internal chains first, then the dynamic children), a weak link to its
    parent, editor-state flags, four display levels and a notification source of the
    dispatch library ("modules" manager of the main controller).

    Its state is the "Processor" module tree: saveToValueTree writes "Type", "ID",
    "Bypassed", "EditorStates" and "ChildProcessors"; each module type calls the base and
    adds its attributes and other keys. loadFromValueTree restores the bypass state and
    the children (chains re-create their dynamic children through their factory).

    Thread contract:
    - Built, restored, re-linked and deleted on the message thread (or the loading thread
      with the locks its caller holds). Deletion never happens on the thread that removes
      a processor from the tree: it is marked pending-delete and deleted on the message
      thread after its delete listeners were told.
    - setAttribute and setBypassed may be called from any thread, the audio thread
      included: with asynchronous dispatch types they set atomic bits only (no lock, no
      allocation). What setAttributeDirect does is each module's concern.
    - The display values are written by the audio thread and read by the interface
      without a lock (torn reads only affect a meter).
    - The live, pending-delete and pending-change flags are plain bools: live changes
      under the audio lock whenever the tree is live; the others change on the thread that
      changes the tree or on the message thread.
*/
class Processor : public ControlledObject,
                  public Dispatchable,
                  public dispatch::SourceOwner,
                  public RestorableObject
{
public:
    /** Levels for meters: input left, output left, input right, output right. */
    struct DisplayValues
    {
        float inL = 0.0f;
        float outL = 0.0f;
        float inR = 0.0f;
        float outR = 0.0f;
    };

    /** The base editor-state flags; modules append theirs after these. */
    enum EditorState
    {
        Folded = 0,
        BodyShown,
        Visible,
        Solo,
        numEditorStates
    };

    /** Told on the message thread before the processor is deleted and after its child
        list changed. */
    class DeleteListener
    {
    public:
        virtual ~DeleteListener() = default;
        virtual void processorDeleted (Processor* deletedProcessor) = 0;
        virtual void updateChildEditorList (bool forceUpdate) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (DeleteListener)
    };

    /** Hears the bypass state of processors it was added to (Processor::addBypassListener). */
    class BypassListener : public dispatch::ListenerOwner
    {
    public:
        explicit BypassListener (dispatch::RootObject& root);
        ~BypassListener() override;

        virtual void bypassStateChanged (Processor* p, bool bypassState) = 0;

    private:
        friend class Processor;
        dispatch::library::ProcessorHandler::BypassListener listener;

        JUCE_DECLARE_WEAK_REFERENCEABLE (BypassListener)
    };

    /** Hears attribute changes of one processor (message thread for asynchronous types). */
    class AttributeListener : public dispatch::ListenerOwner
    {
    public:
        explicit AttributeListener (Processor& p);
        ~AttributeListener() override;

        /** Registers for the attributes with the dispatch type; false when an index has no
            slot or the listener is full. */
        bool addToProcessor (const uint16_t* attributeIndices, int numIndices, dispatch::DispatchType type);

        virtual void attributeChanged (Processor* p, int attributeIndex) = 0;

    private:
        juce::WeakReference<Processor> processor;
        juce::BigInteger registeredIndices; // a slot set delivers every pending bit of its block
        dispatch::library::ProcessorHandler::AttributeListener listener;
    };

    /** Hears the "other" changes of one processor, every slot or (slot above 0) one slot,
        asynchronously on the message thread. */
    class OtherListener : public dispatch::ListenerOwner
    {
    public:
        OtherListener (Processor& p, int slotIndex = 0);
        ~OtherListener() override;

        virtual void otherChange (Processor* p) = 0;

    private:
        juce::WeakReference<Processor> processor;
        dispatch::library::ProcessorHandler::OtherChangeListener listener;
    };

    /** Coalesced change messages, delivered by the main controller's pooled updater. */
    class OldBroadcaster : public SafeChangeBroadcaster
    {
    public:
        explicit OldBroadcaster (Processor& p) : processor (p) {}
        Processor& getProcessor() const noexcept { return processor; }

    private:
        Processor& processor;
    };

    Processor (MainController* mc, const juce::String& id, int numVoices);
    ~Processor() override;

    //==============================================================================
    // What every module type provides

    /** The fixed type id that the module tree and the factories use ("SynthChain", ...). */
    virtual juce::Identifier getType() const = 0;

    /** A new description of the module type for documentation (owned by the caller), or null. */
    virtual ProcessorDocumentation* createDocumentation() { return nullptr; }

    virtual float getAttribute (int index) const = 0;
    virtual float getDefaultValue (int /*index*/) const { return 1.0f; }

    /** Internal chains first (indices below getNumInternalChains), then the dynamic children. */
    virtual Processor* getChildProcessor (int processorIndex) = 0;
    virtual const Processor* getChildProcessor (int processorIndex) const = 0;
    virtual int getNumChildProcessors() const = 0;

    virtual juce::String getDescription() const = 0;
    virtual int getNumInternalChains() const { return 0; }
    virtual juce::Colour getColour() const { return juce::Colour (0xff808080); }

    /** The display name; the base returns the type id. */
    virtual juce::String getName() const { return getType().toString(); }

    /** Stores the flag, clears the display values and notifies the bypass listeners, only
        when the flag changes. */
    virtual void setBypassed (bool shouldBeBypassed, dispatch::DispatchType notify);

    virtual void prepareToPlay (double newSampleRate, int samplesPerBlock);
    virtual void resetVoiceState (bool /*flag*/, int /*voiceIndex*/) {}

    /** The parameter name at the index, empty outside the list. */
    virtual juce::Identifier getAttributeId (int index) const;

    /** The position of the name among the parameter names, -1 when absent. */
    virtual int getAttributeIndex (const juce::Identifier& id) const;

    virtual int getNumParameters() const { return parameterNames.size(); }

    /** The number of attributes the module exposes: a script module's count (its controls,
        or its node network's parameters) as the scripting layer reports it, else the
        parameter names. */
    virtual int getNumAttributes() const;

    virtual juce::Path getSymbol() const { return {}; }

    /** Stores the value and applies it, without any notification. */
    virtual void setAttributeDirect (int index, float newValue) = 0;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    bool isWaitingForDeletion() const noexcept override { return pendingDelete; }

    //==============================================================================

    /** Applies the value and notifies slot index % 32 of attribute block index / 32. An
        index without a slot (negative, beyond the blocks made by updateParameterSlots)
        changes the value and sends nothing. Any thread; lock- and allocation-free. */
    void setAttribute (int index, float newValue, dispatch::DispatchType notify);

    const juce::String& getId() const noexcept { return id; }
    const juce::Identifier& getIdAsIdentifier() const noexcept { return idAsIdentifier; }

    /** Stores the id and its identifier form and sends the id slot synchronously; does
        not test uniqueness. */
    void setId (const juce::String& newId);

    int getVoiceAmount() const noexcept { return voiceAmount; }
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    int getLargestBlockSize() const noexcept { return blockSize.load (std::memory_order_relaxed); }
    bool isBypassed() const noexcept { return bypassed; }
    bool isLive() const noexcept { return liveFlag; }
    DisplayValues& getDisplayValues() noexcept { return displayValues; }

    /** Sets the flag named by the editor-state identifier at the index. */
    void setEditorState (int index, bool value);
    void setEditorState (const juce::Identifier& stateId, const juce::var& value);
    bool getEditorState (int index) const;
    juce::Identifier getEditorStateIdentifier (int index) const;
    const juce::NamedValueSet& getEditorStateValues() const noexcept { return editorStateValues; }

    /** Sets the editor-state values of a saved "EditorStates" node ("1"/"0" as flags). */
    void loadEditorStates (const juce::ValueTree& editorStates);

    Processor* getParentProcessor() const noexcept { return parent.get(); }

    /** Without the flag the parent; with it the nearest ancestor (the parent first) that is
        a synth. Null when there is none. Follows the parent links only. */
    Processor* findParentProcessor (bool getFirstSynth) const;

    /** The first global modulator container of this subtree (this processor first, then
        depth first), collected under the iterator lock; null when there is none. */
    GlobalModulatorContainer* findGlobalModulatorContainer() const;

    /** Stores the parent, then makes this processor the parent of every child, so one
        call relinks a whole subtree; each processor hears parentProcessorChanged after
        its own parent was stored. */
    void setParentProcessor (Processor* newParent);

    /** Called on the thread that inserts or relinks the processor (never the audio
        thread), once its new parent is stored. Modules that register with an ancestor
        (the network voice killer) do it here. */
    virtual void parentProcessorChanged() {}

    //==============================================================================
    // Listeners and change messages

    void addDeleteListener (DeleteListener* l);
    void removeDeleteListener (DeleteListener* l);

    /** Tells the live delete listeners, last added first (message thread). */
    void sendDeleteMessage();

    /** Queues one child-list change message for the message thread, unless this processor
        or an ancestor already has one queued; returns whether it queued. */
    bool postPendingChangeMessage();

    /** Clears the pending change flag here and up the parent chain, stopping at the first
        processor whose flag is clear. */
    void clearPendingChangeMessageUpwards();

    bool addBypassListener (BypassListener* l, dispatch::DispatchType type);
    void removeBypassListener (BypassListener* l);

    /** Sends slot 0 to 5 of the "other" sender; larger slots are ignored. */
    void sendOtherChangeMessage (int slot, dispatch::DispatchType notify);

    /** Makes attribute slots for that many indices (-1: the number of parameter names). */
    void updateParameterSlots (int numAttributes = -1);

    OldBroadcaster& getOldBroadcaster() noexcept { return oldBroadcaster; }
    dispatch::library::Processor& getDispatcher() noexcept { return dispatcher; }

    //==============================================================================
    // Tree flags

    void setLiveFlagRecursive (bool shouldBeLive);
    void markPendingDeleteRecursive();
    bool isPendingDelete() const noexcept { return pendingDelete; }
    bool hasPendingChangeMessage() const noexcept { return pendingChangeMessage; }

protected:
    /** Module constructors append their attribute names in index order, then call
        updateParameterSlots. */
    juce::Array<juce::Identifier> parameterNames;

    /** Module constructors append their editor-state names after the base ones. */
    juce::Array<juce::Identifier> editorStateIdentifiers;

private:
    void deliverPendingChangeMessage();

    DisplayValues displayValues;
    juce::String dispatchIdText; // holds the text the dispatch source points at
    dispatch::library::Processor dispatcher;
    OldBroadcaster oldBroadcaster;
    bool pendingChangeMessage = false;
    juce::Array<juce::WeakReference<DeleteListener>> deleteListeners;
    bool liveFlag = false;
    bool pendingDelete = false;
    juce::WeakReference<Processor> parent;
    juce::WeakReference<MainController> controllerRef; // a deferred deletion may outlive the controller
    juce::NamedValueSet editorStateValues;
    const int voiceAmount;
    std::atomic<bool> bypassed { false }; // set from any thread, read by the audio thread
    // Written by prepareToPlay, read on any thread (a hosted node prepares from a loading thread).
    std::atomic<double> sampleRate { -1.0 };
    std::atomic<int> blockSize { -1 };
    juce::String id;
    juce::Identifier idAsIdentifier;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Processor)
    JUCE_DECLARE_NON_COPYABLE (Processor)
};

} // namespace quor
