#pragma once

#include "nodeflow/core/Error.h"
#include "nodeflow/core/ParameterDescription.h"
#include "nodeflow/core/PlaybackSpecs.h"
#include "nodeflow/core/RuntimeTargetConnection.h"
#include "nodeflow/data/ExternalData.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace nodeflow
{

class NodeBase;

/** Base of node objects whose address a host may report as the node's object. */
struct mothernode
{
    virtual ~mothernode() = default;
};

/** The type-erased holder of one compiled node object.

    The object lives in the opaque node's own storage (inline below 128 bytes, else
    in one zero-filled heap block; always 16-byte aligned) and is reached only
    through a row of plain function pointers that take the object address first.
    A creator (OpaqueNode::create, a compiled-node factory, a loaded library)
    fills the row; hosts call it without knowing the type. The fields are public
    because creators in other libraries write them directly: their order and the
    function signatures are shared with those libraries. A loaded library with its
    own copy of the framework must not write `description` or value names: each
    copy has its own empty-string object, which the host's copy cannot release.

    Thread contract: the object is created and destroyed on the message thread
    while no audio thread can reach the node (hosts swap or lock it). prepare runs
    under the host's lock; process, the frame calls, handleEvent, reset and
    handleModulation run on the audio thread and neither allocate nor lock.
    The opaque node itself has no lock.
*/
class OpaqueNode
{
public:
    using HandleEventFunction   = void (*) (void*, quor::QuorEvent&);
    using DestructFunction      = void (*) (void*);
    using PrepareFunction       = void (*) (void*, PlaybackSpecs*);
    using ResetFunction         = void (*) (void*);
    using ProcessFunction       = void (*) (void*, ProcessBlockData&);
    using MonoFrameFunction     = void (*) (void*, MonoFrame&);
    using StereoFrameFunction   = void (*) (void*, StereoFrame&);
    using InitialiseFunction    = void (*) (void*, NodeBase*);
    using ExternalDataFunction  = void (*) (void*, const sigex::ExternalData&, int);
    using RuntimeTargetFunction = void (*) (void*, bool, const RuntimeTargetConnection&);
    using ModulationFunction    = int (*) (void*, double&);

    /** Objects of this many bytes or more go into a heap block. */
    static constexpr int maxInlineSize = 128;
    static constexpr int alignment = 16;

    /** The object's memory: inline buffer or one heap block, 16-byte aligned. */
    struct ObjectStorage
    {
        ObjectStorage() = default;
        ObjectStorage (const ObjectStorage&) = delete;
        ObjectStorage& operator= (const ObjectStorage&) = delete;

        /** Sizes the storage for an object of n bytes; nothing when n is the
            current size. The memory is not cleared here. */
        void setSize (int numBytes);

        /** Size 0, inline buffer zeroed, no object address, heap block released. */
        void reset() noexcept;

        void* getObjectPtr() const noexcept { return object; }
        int getAllocatedSize() const noexcept { return allocatedSize; }
        bool isInline() const noexcept { return object != nullptr && heapBlock == nullptr; }
        int getHeapBlockSize() const noexcept { return heapBlockSize; }

    private:
        void* object = nullptr;
        int allocatedSize = 0;
        alignas (alignment) uint8_t inlineBuffer[maxInlineSize + alignment] = {};
        juce::HeapBlock<uint8_t> heapBlock;
        int heapBlockSize = 0;
    };

    OpaqueNode();
    virtual ~OpaqueNode();

    /** Sizes the object storage for an object of that many bytes. */
    void allocateObjectMemory (int numBytes);

    /** Destroys the held object (when there is one and a destruct function),
        releases its storage and parameter list. The other function slots then
        point at do-nothing functions, so a host that keeps calling does no harm. */
    void destroyObject();

    void* getObjectPtr() const noexcept { return objectStorage.getObjectPtr(); }

    /** Calls the prepare function and then reset; does nothing, not even the
        reset, when no prepare function is set. May throw a node Error. */
    void prepare (PlaybackSpecs specs);

    void reset() noexcept                              { resetFunction (getObjectPtr()); }
    void process (ProcessBlockData& d) noexcept        { processFunction (getObjectPtr(), d); }
    void processMonoFrame (MonoFrame& f) noexcept      { monoFrameFunction (getObjectPtr(), f); }
    void processStereoFrame (StereoFrame& f) noexcept  { stereoFrameFunction (getObjectPtr(), f); }
    void handleEvent (quor::QuorEvent& e) noexcept     { handleEventFunction (getObjectPtr(), e); }

    /** Lets the object bind to the node that hosts it (when the slot is set). */
    void initialise (NodeBase* hostNode);

    /** Hands one complex data view to the object (when the slot is set). */
    void setExternalData (const sigex::ExternalData& data, int index);

    /** Connects or disconnects one run-time target (when the slot is set). */
    void connectToRuntimeTarget (bool add, const RuntimeTargetConnection& connection);

    /** Writes the node's modulation output into value; true when it is new. */
    bool handleModulation (double& value) noexcept { return modulationFunction (getObjectPtr(), value) > 0; }

    /** Sorts a copy of the list by index (ties by name), stores the count in
        numParameters and replaces the parameter list with the copies. */
    void fillParameterList (const ParameterDataList& list);

    /** Hands every complex data object of the holder to the node, numbered across
        the types in the order tables, slider packs, audio files, filters, display
        buffers. Message thread. */
    void connectToDataHolder (sigex::ExternalDataHolder& holder);

    /** Appends copies of the parameter descriptions. */
    void getParameterList (ParameterDataList& list) const { list.addArray (parameters); }

    /** Replaces the held object by one of type T and fills every slot, the flags
        and the parameter list from T. What T may declare (all optional):

        - members `prepare (PlaybackSpecs)`, `reset()`, `process (ProcessBlockData&)`,
          `processFrame (MonoFrame&)`, `processFrame (StereoFrame&)`,
          `initialise (NodeBase*)`, `handleEvent (quor::QuorEvent&)`,
          `setExternalData (const sigex::ExternalData&, int)`,
          `handleModulation (double&)` returning int or bool,
          `connectToRuntimeTarget (bool, const RuntimeTargetConnection&)`,
          `createParameters (ParameterDataList&)`;
        - static members `getDescription()`, `isPolyphonic()`,
          `isProcessingQuorEvent()`, `isNormalisedModulation()`, `hasTail()`,
          `isSuspendedOnSilence()`, `static constexpr int NumChannels` and
          `static constexpr int NumDisplayBuffers` (the display buffers it takes as
          complex data; the other data counts stay 0).

        A missing operation gets a function that does nothing (the modulation
        query answers 0; the run-time target slot stays empty). Runs on the
        message thread while no audio thread can reach this node.
    */
    template <typename T>
    void create();

    /** Replaces whatever the node held by do-nothing functions whose prepare
        raises "Initialisation error": the state a failed creator leaves, so a
        host that ignores the failure neither crashes nor runs silently. */
    void setToFailedCreation();

    //==============================================================================
    juce::String description;
    void* exposedObject = nullptr;   // reported as the node's object when set
    ObjectStorage objectStorage;
    bool isPolyphonic = false;
    bool hasPolyphonicVariant = false;
    bool hasTail = true;
    bool suspendOnSilence = false;

    HandleEventFunction handleEventFunction = nullptr;
    DestructFunction destructFunction = nullptr;
    PrepareFunction prepareFunction = nullptr;
    ResetFunction resetFunction = nullptr;
    ProcessFunction processFunction = nullptr;
    MonoFrameFunction monoFrameFunction = nullptr;
    StereoFrameFunction stereoFrameFunction = nullptr;
    InitialiseFunction initialiseFunction = nullptr;
    ExternalDataFunction externalDataFunction = nullptr;
    RuntimeTargetFunction runtimeTargetFunction = nullptr;
    ModulationFunction modulationFunction = nullptr;

    ParameterDataList parameters;
    bool processesEvents = false;
    bool isNormalisedModulation = false;
    int numChannels = -1;
    int numParameters = 0;
    int numDataObjects[sigex::ExternalData::numDataTypes] = {};

private:
    void setSlotsToDoNothing() noexcept;

    JUCE_DECLARE_NON_COPYABLE (OpaqueNode)
};

//==============================================================================
/** The small functions that fill the slots of an opaque node. They hold no state;
    the do-nothing kinds are shared by every type. */
namespace prototypes
{
inline void noop (void*) noexcept {}
inline void noopEvent (void*, quor::QuorEvent&) noexcept {}
inline void noopPrepare (void*, PlaybackSpecs*) noexcept {}
inline void noopProcess (void*, ProcessBlockData&) noexcept {}
inline void noopMonoFrame (void*, MonoFrame&) noexcept {}
inline void noopStereoFrame (void*, StereoFrame&) noexcept {}
inline void noopInitialise (void*, NodeBase*) noexcept {}
inline void noopExternalData (void*, const sigex::ExternalData&, int) noexcept {}
inline int noModulation (void*, double&) noexcept { return 0; }

/** The prepare of nodes that refuse to run in a polyphonic network. */
[[noreturn]] inline void illegalPolyPrepare (void*, PlaybackSpecs*)
{
    Error::throwError (Error::IllegalPolyphonyNetwork);
}

[[noreturn]] inline void initialisationErrorPrepare (void*, PlaybackSpecs*)
{
    Error::throwError (Error::InitialisationError);
}

namespace detect
{
template <typename T, typename = void> struct prepare : std::false_type {};
template <typename T> struct prepare<T, std::void_t<decltype (std::declval<T&>().prepare (std::declval<PlaybackSpecs>()))>> : std::true_type {};

template <typename T, typename = void> struct reset : std::false_type {};
template <typename T> struct reset<T, std::void_t<decltype (std::declval<T&>().reset())>> : std::true_type {};

template <typename T, typename = void> struct process : std::false_type {};
template <typename T> struct process<T, std::void_t<decltype (std::declval<T&>().process (std::declval<ProcessBlockData&>()))>> : std::true_type {};

template <typename T, typename Frame, typename = void> struct frame : std::false_type {};
template <typename T, typename Frame> struct frame<T, Frame, std::void_t<decltype (std::declval<T&>().processFrame (std::declval<Frame&>()))>> : std::true_type {};

template <typename T, typename = void> struct initialise : std::false_type {};
template <typename T> struct initialise<T, std::void_t<decltype (std::declval<T&>().initialise (std::declval<NodeBase*>()))>> : std::true_type {};

template <typename T, typename = void> struct event : std::false_type {};
template <typename T> struct event<T, std::void_t<decltype (std::declval<T&>().handleEvent (std::declval<quor::QuorEvent&>()))>> : std::true_type {};

template <typename T, typename = void> struct externalData : std::false_type {};
template <typename T> struct externalData<T, std::void_t<decltype (std::declval<T&>().setExternalData (std::declval<const sigex::ExternalData&>(), 0))>> : std::true_type {};

template <typename T, typename = void> struct modulation : std::false_type {};
template <typename T> struct modulation<T, std::void_t<decltype (std::declval<T&>().handleModulation (std::declval<double&>()))>> : std::true_type {};

template <typename T, typename = void> struct runtimeTarget : std::false_type {};
template <typename T> struct runtimeTarget<T, std::void_t<decltype (std::declval<T&>().connectToRuntimeTarget (true, std::declval<const RuntimeTargetConnection&>()))>> : std::true_type {};

template <typename T, typename = void> struct parameters : std::false_type {};
template <typename T> struct parameters<T, std::void_t<decltype (std::declval<T&>().createParameters (std::declval<ParameterDataList&>()))>> : std::true_type {};

template <typename T, typename = void> struct description : std::false_type {};
template <typename T> struct description<T, std::void_t<decltype (juce::String (T::getDescription()))>> : std::true_type {};

template <typename T, typename = void> struct numChannels : std::false_type {};
template <typename T> struct numChannels<T, std::void_t<decltype (int (T::NumChannels))>> : std::true_type {};

template <typename T, typename = void> struct numDisplayBuffers : std::false_type {};
template <typename T> struct numDisplayBuffers<T, std::void_t<decltype (int (T::NumDisplayBuffers))>> : std::true_type {};

// Static flag queries: `static constexpr bool name()`.
#define NODEFLOW_DETECT_FLAG(name) \
    template <typename T, typename = void> struct name : std::false_type {}; \
    template <typename T> struct name<T, std::void_t<decltype (bool (T::name()))>> : std::true_type {};

NODEFLOW_DETECT_FLAG (isPolyphonic)
NODEFLOW_DETECT_FLAG (isProcessingQuorEvent)
NODEFLOW_DETECT_FLAG (isNormalisedModulation)
NODEFLOW_DETECT_FLAG (hasTail)
NODEFLOW_DETECT_FLAG (isSuspendedOnSilence)
#undef NODEFLOW_DETECT_FLAG
} // namespace detect

template <typename T> void destruct (void* obj) { static_cast<T*> (obj)->~T(); }
template <typename T> void prepare (void* obj, PlaybackSpecs* specs) { static_cast<T*> (obj)->prepare (*specs); }
template <typename T> void reset (void* obj) { static_cast<T*> (obj)->reset(); }
template <typename T> void process (void* obj, ProcessBlockData& d) { static_cast<T*> (obj)->process (d); }
template <typename T> void monoFrame (void* obj, MonoFrame& f) { static_cast<T*> (obj)->processFrame (f); }
template <typename T> void stereoFrame (void* obj, StereoFrame& f) { static_cast<T*> (obj)->processFrame (f); }
template <typename T> void initialise (void* obj, NodeBase* n) { static_cast<T*> (obj)->initialise (n); }
template <typename T> void handleEvent (void* obj, quor::QuorEvent& e) { static_cast<T*> (obj)->handleEvent (e); }
template <typename T> void setExternalData (void* obj, const sigex::ExternalData& d, int index) { static_cast<T*> (obj)->setExternalData (d, index); }
template <typename T> int handleModulation (void* obj, double& v) { return (int) static_cast<T*> (obj)->handleModulation (v); }
template <typename T> void connectToRuntimeTarget (void* obj, bool add, const RuntimeTargetConnection& c) { static_cast<T*> (obj)->connectToRuntimeTarget (add, c); }

// The function for each slot: the forwarder when T has the operation, else the
// do-nothing kind. (A forwarder of an operation T lacks must not even be named.)
#define NODEFLOW_SLOT(slotName, FunctionType, test, forwarder, fallback) \
    template <typename T> constexpr FunctionType slotName() noexcept \
    { \
        if constexpr (test) return &forwarder<T>; \
        else return fallback; \
    }

NODEFLOW_SLOT (prepareSlot,       OpaqueNode::PrepareFunction,       detect::prepare<T>::value,              prepare,                &noopPrepare)
NODEFLOW_SLOT (resetSlot,         OpaqueNode::ResetFunction,         detect::reset<T>::value,                reset,                  &noop)
NODEFLOW_SLOT (processSlot,       OpaqueNode::ProcessFunction,       detect::process<T>::value,              process,                &noopProcess)
NODEFLOW_SLOT (monoFrameSlot,     OpaqueNode::MonoFrameFunction,     (detect::frame<T, MonoFrame>::value),   monoFrame,              &noopMonoFrame)
NODEFLOW_SLOT (stereoFrameSlot,   OpaqueNode::StereoFrameFunction,   (detect::frame<T, StereoFrame>::value), stereoFrame,            &noopStereoFrame)
NODEFLOW_SLOT (initialiseSlot,    OpaqueNode::InitialiseFunction,    detect::initialise<T>::value,           initialise,             &noopInitialise)
NODEFLOW_SLOT (eventSlot,         OpaqueNode::HandleEventFunction,   detect::event<T>::value,                handleEvent,            &noopEvent)
NODEFLOW_SLOT (externalDataSlot,  OpaqueNode::ExternalDataFunction,  detect::externalData<T>::value,         setExternalData,        &noopExternalData)
NODEFLOW_SLOT (modulationSlot,    OpaqueNode::ModulationFunction,    detect::modulation<T>::value,           handleModulation,       &noModulation)
NODEFLOW_SLOT (runtimeTargetSlot, OpaqueNode::RuntimeTargetFunction, detect::runtimeTarget<T>::value,        connectToRuntimeTarget, nullptr)
#undef NODEFLOW_SLOT
} // namespace prototypes

//==============================================================================
template <typename T>
void OpaqueNode::create()
{
    namespace p = prototypes;
    namespace d = prototypes::detect;

    static_assert (alignof (T) <= alignment, "the object storage aligns to 16 bytes");
    static_assert (sizeof (T) <= (size_t) std::numeric_limits<int>::max());

    destroyObject();
    allocateObjectMemory ((int) sizeof (T));

    prepareFunction     = p::prepareSlot<T>();
    resetFunction       = p::resetSlot<T>();
    processFunction     = p::processSlot<T>();
    monoFrameFunction   = p::monoFrameSlot<T>();
    stereoFrameFunction = p::stereoFrameSlot<T>();
    initialiseFunction  = p::initialiseSlot<T>();
    handleEventFunction = p::eventSlot<T>();

    auto* memory = getObjectPtr();
    std::memset (memory, 0, sizeof (T));
    auto* object = new (memory) T();
    destructFunction = &p::destruct<T>; // only once the object exists

    if constexpr (d::isPolyphonic<T>::value)
        isPolyphonic = T::isPolyphonic();
    else
        isPolyphonic = false;

    if constexpr (d::description<T>::value)
        description = juce::String (T::getDescription());
    else
        description = {};

    if constexpr (std::is_base_of_v<mothernode, T>)
        exposedObject = static_cast<mothernode*> (object);
    else
        exposedObject = nullptr;

    externalDataFunction = p::externalDataSlot<T>();

    if constexpr (d::isProcessingQuorEvent<T>::value)   processesEvents = T::isProcessingQuorEvent();
    else                                                processesEvents = false;
    if constexpr (d::isNormalisedModulation<T>::value)  isNormalisedModulation = T::isNormalisedModulation();
    else                                                isNormalisedModulation = false;
    if constexpr (d::hasTail<T>::value)                 hasTail = T::hasTail();
    else                                                hasTail = true;
    if constexpr (d::isSuspendedOnSilence<T>::value)    suspendOnSilence = T::isSuspendedOnSilence();
    else                                                suspendOnSilence = false;

    if constexpr (d::numChannels<T>::value)
        numChannels = (int) T::NumChannels;
    else
        numChannels = -1;

    std::fill (std::begin (numDataObjects), std::end (numDataObjects), 0);

    if constexpr (d::numDisplayBuffers<T>::value)
        numDataObjects[(int) sigex::ExternalData::DataType::DisplayBuffer] = (int) T::NumDisplayBuffers;

    modulationFunction = p::modulationSlot<T>();
    runtimeTargetFunction = p::runtimeTargetSlot<T>();

    ParameterDataList list;

    if constexpr (d::parameters<T>::value)
        object->createParameters (list);

    fillParameterList (list);
}

} // namespace nodeflow
