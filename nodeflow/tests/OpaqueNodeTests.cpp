/*
 * Checks how OpaqueNode hosts an object of any node type behind function pointers. Creating a node
 * picks inline or heap storage by the object's size and fills the function slots, flags and
 * parameter list; later calls go through those slots to the object. Destroying it, or marking the
 * creation as failed, must leave slots that can still be called without reaching the old object.
 * LifeCount is shared by the tests, so those that read it clear it first. The last test covers a
 * wrapper that refuses to be prepared but still passes on parameters and external data.
 */
#include "nodeflow/tests/TestNodes.h"
#include "nodeflow/wrap/IllegalPoly.h"

#include <gtest/gtest.h>

namespace nodeflow
{
namespace opaquenodetests
{
using namespace testnodes;

bool isAligned (const void* p) { return reinterpret_cast<uintptr_t> (p) % 16 == 0; }

// The range is half open: the first byte of the node counts as inside, the byte after its end does
// not. An object on the heap lies outside it, which is how the tests tell the two kinds of storage
// apart.
bool isInsideNode (const OpaqueNode& node, const void* p)
{
    auto* begin = reinterpret_cast<const uint8_t*> (&node);
    auto* q = reinterpret_cast<const uint8_t*> (p);
    return q >= begin && q < begin + sizeof (OpaqueNode);
}

TEST (OpaqueNodeStorage, ObjectsBelow128BytesStayInlineLargerOnesGetABlockOf16Extra)
{
    // 127 is the last size kept inline and 128 the first on the heap, with a block of 128 + 16 =
    // 144 bytes. A heapBlockSize of 0 means that no block exists.
    struct Case { int size; bool inlineStorage; int heapBlockSize; };
    const Case cases[] = { { 1, true, 0 }, { 16, true, 0 }, { 127, true, 0 }, { 128, false, 144 }, { 1000, false, 1016 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        OpaqueNode node;
        node.allocateObjectMemory (c.size);

        EXPECT_EQ (node.objectStorage.getAllocatedSize(), c.size);
        EXPECT_EQ (node.objectStorage.isInline(), c.inlineStorage);
        EXPECT_EQ (isInsideNode (node, node.getObjectPtr()), c.inlineStorage);
        EXPECT_EQ (node.objectStorage.getHeapBlockSize(), c.heapBlockSize);
        EXPECT_TRUE (isAligned (node.getObjectPtr()));
    }
}

TEST (OpaqueNodeStorage, SameSizeKeepsTheMemoryAndInlineReleasesTheHeapBlock)
{
    OpaqueNode node;
    node.allocateObjectMemory (300);
    auto* first = static_cast<uint8_t*> (node.getObjectPtr());
    EXPECT_EQ (first[299], 0) << "heap blocks are zero-filled";
    // A mark in the memory: if the second request for 300 bytes cleared or replaced the block, the
    // 42 would be gone.
    first[10] = 42;

    node.allocateObjectMemory (300);
    EXPECT_EQ (node.getObjectPtr(), first);
    EXPECT_EQ (first[10], 42);

    node.allocateObjectMemory (400);
    // The new address is not compared with the old one, because an allocator may reuse it. The
    // block size of 400 + 16 = 416 is what shows the change. The pointer kept in first belongs to
    // the 300-byte request and must not be used from here on.
    EXPECT_NE (node.getObjectPtr(), nullptr);
    EXPECT_EQ (node.objectStorage.getHeapBlockSize(), 416);

    node.allocateObjectMemory (64);
    EXPECT_TRUE (node.objectStorage.isInline());
    EXPECT_EQ (node.objectStorage.getHeapBlockSize(), 0);
}

TEST (OpaqueNodeCreate, PlacesEachTypeByItsSizeAndDestroysThePreviousObjectFirst)
{
    LifeCount::clear();
    OpaqueNode node;

    node.create<SizedNode<127>>();
    EXPECT_TRUE (node.objectStorage.isInline());

    node.create<SizedNode<128>>();
    EXPECT_EQ (LifeCount::destroyed, 1) << "the 127-byte object went before the new one was built";
    EXPECT_FALSE (node.objectStorage.isInline());
    EXPECT_EQ (node.objectStorage.getHeapBlockSize(), 144);
    EXPECT_TRUE (isAligned (node.getObjectPtr()));

    node.destroyObject();
    // Two creations and two destructions: every object built was destroyed exactly once.
    EXPECT_EQ (LifeCount::constructed, 2);
    EXPECT_EQ (LifeCount::destroyed, 2);
    EXPECT_EQ (node.getObjectPtr(), nullptr);
}

TEST (OpaqueNodeCreate, HostsATestNodeThroughEverySlot)
{
    LifeCount::clear();
    {
        // The inner scope ends the node's life before the final counts are read, so they include
        // its destructor.
        OpaqueNode node;
        node.create<GainNode>();
        // A typed view of the hosted object, used to see what arrived through the slots. It is
        // valid only until the node destroys or replaces the object.
        auto& obj = *static_cast<GainNode*> (node.getObjectPtr());

        EXPECT_EQ (node.description, "multiplies the signal");
        EXPECT_EQ (node.numChannels, 2);
        EXPECT_FALSE (node.hasTail);
        EXPECT_TRUE (node.suspendOnSilence);
        EXPECT_TRUE (node.processesEvents);
        EXPECT_TRUE (node.isNormalisedModulation);
        EXPECT_FALSE (node.isPolyphonic);
        EXPECT_EQ (node.runtimeTargetFunction, nullptr) << "only set for types with a run-time target";

        node.prepare ({ 48000.0, 64, 2, nullptr });
        EXPECT_EQ (obj.specs.sampleRate, 48000.0);
        EXPECT_EQ (obj.specs.blockSize, 64);
        EXPECT_EQ (obj.numPrepares, 1);
        EXPECT_EQ (obj.numResets, 1) << "prepare is followed by reset";

        // Parameters are reached through their descriptions, sorted by index.
        ASSERT_EQ (node.numParameters, 2);
        EXPECT_EQ (node.parameters[0].getName(), "Gain");
        EXPECT_EQ (node.parameters[1].getName(), "Mute");
        // Sets the gain to 0.5, on which the results below rest: left[3] goes from 4 to 2, and
        // right[0] from -1 to -0.5.
        node.parameters[0].callback.call (0.5);

        std::array<float, 4> left { 1, 2, 3, 4 }, right { -1, -2, -3, -4 };
        float* channels[] = { left.data(), right.data() };
        ProcessBlockData block { channels, nullptr, 4, 0, 2 };
        node.process (block);
        EXPECT_EQ (left[3], 2.0f);
        EXPECT_EQ (right[0], -0.5f);

        double modValue = 0.0;
        EXPECT_TRUE (node.handleModulation (modValue));
        EXPECT_EQ (modValue, 0.5);
        EXPECT_FALSE (node.handleModulation (modValue)) << "no new value until the next block";

        node.parameters[1].callback.call (1.0);
        // The block is processed in place, so this second pass starts from the 2.0 left by the
        // first; mute turns it into 0.
        node.process (block);
        EXPECT_EQ (left[3], 0.0f);

        // Mute is still on, yet the frame calls apply the gain alone: 8 * 0.5 = 4 and 3 * 0.5 =
        // 1.5.
        StereoFrame stereo { 4.0f, 8.0f };
        node.processStereoFrame (stereo);
        EXPECT_EQ (stereo[1], 4.0f);
        MonoFrame mono { 3.0f };
        node.processMonoFrame (mono);
        EXPECT_EQ (mono[0], 1.5f);

        // No NodeBase lives at this address. The pointer serves only as a recognisable value that
        // must reach the object unchanged.
        auto* host = reinterpret_cast<NodeBase*> (&node);
        node.initialise (host);
        EXPECT_EQ (obj.hostNode, host);

        sigex::ExternalData view;
        view.dataType = (int) sigex::ExternalData::DataType::DisplayBuffer;
        node.setExternalData (view, 3);
        EXPECT_EQ (obj.lastDataIndex, 3);
        EXPECT_EQ (obj.externalData.dataType, 4);

        EXPECT_EQ (LifeCount::destroyed, 0);
    }
    EXPECT_EQ (LifeCount::constructed, 1);
    EXPECT_EQ (LifeCount::destroyed, 1) << "the opaque node destroys its object";
}

TEST (OpaqueNodeCreate, ATypeWithoutOperationsGetsDoNothingSlots)
{
    OpaqueNode node;
    node.create<EmptyNode>();

    // Operations the type lacks get functions that do nothing instead of null, so the node can
    // call these slots without a check. The run-time target is the exception and stays null.
    EXPECT_EQ (node.processFunction, &prototypes::noopProcess);
    EXPECT_EQ (node.monoFrameFunction, &prototypes::noopMonoFrame);
    EXPECT_EQ (node.handleEventFunction, &prototypes::noopEvent);
    EXPECT_EQ (node.externalDataFunction, &prototypes::noopExternalData);
    EXPECT_EQ (node.runtimeTargetFunction, nullptr);
    EXPECT_EQ (node.numParameters, 0);
    EXPECT_EQ (node.numChannels, -1);
    EXPECT_TRUE (node.hasTail);
    EXPECT_TRUE (node.description.isEmpty());

    double v = 7.0;
    EXPECT_FALSE (node.handleModulation (v));
    // When there is no new value, the caller's variable is left untouched.
    EXPECT_EQ (v, 7.0);
}

TEST (OpaqueNodeCreate, ReplacingATypeResetsFlagsTheNewTypeDoesNotDeclare)
{
    OpaqueNode node;
    node.create<GainNode>();
    // GainNode had set 2 channels, no tail and event processing. Any of these surviving here would
    // describe an object that no longer exists.
    node.create<EmptyNode>();

    EXPECT_TRUE (node.description.isEmpty());
    EXPECT_EQ (node.numChannels, -1);
    EXPECT_TRUE (node.hasTail);
    EXPECT_FALSE (node.processesEvents);
    EXPECT_EQ (node.runtimeTargetFunction, nullptr);
    EXPECT_TRUE (node.parameters.isEmpty());
}

TEST (OpaqueNodeLifecycle, EmptyNodeIgnoresDestroyAndPrepareWithoutAPrepareFunction)
{
    OpaqueNode node;
    // Fills the list without creating an object, so the next call can show that destroyObject()
    // leaves early when there is nothing to destroy.
    node.fillParameterList ({ ParameterDescription ("Kept") });

    node.destroyObject();
    EXPECT_EQ (node.parameters.size(), 1) << "nothing to destroy: the list stays";

    node.resetFunction = [] (void*) { throw 1; }; // would escape if prepare called it
    EXPECT_NO_THROW (node.prepare ({ 44100.0, 512, 2, nullptr }));
}

TEST (OpaqueNodeLifecycle, SlotsOfADestroyedObjectDoNothing)
{
    OpaqueNode node;
    node.create<GainNode>();
    node.destroyObject();

    EXPECT_EQ (node.destructFunction, nullptr);
    EXPECT_TRUE (node.parameters.isEmpty());

    float sample = 1.0f;
    float* channels[] = { &sample };
    ProcessBlockData block { channels, nullptr, 1, 0, 1 };
    node.process (block); // must not reach the destroyed object
    node.reset();
    EXPECT_EQ (sample, 1.0f);
}

TEST (OpaqueNodeLifecycle, FailedCreationRaisesAnInitialisationErrorOnPrepare)
{
    LifeCount::clear();
    OpaqueNode node;
    node.create<GainNode>();
    // Destroys the object as well, and leaves a process slot that does nothing and a prepare slot
    // that throws. The failure thus surfaces on prepare, not while audio is processed.
    node.setToFailedCreation();
    EXPECT_EQ (LifeCount::destroyed, 1);

    float sample = 1.0f;
    float* channels[] = { &sample };
    ProcessBlockData block { channels, nullptr, 1, 0, 1 };
    node.process (block);
    EXPECT_EQ (sample, 1.0f);

    try
    {
        node.prepare ({ 44100.0, 512, 1, nullptr });
        // Reached only if prepare returns normally. FAIL records the failure and returns without
        // throwing, so the catch below does not swallow it.
        FAIL() << "prepare must report the failed creation";
    }
    catch (const Error& e)
    {
        EXPECT_EQ (e.code, (uint32_t) Error::InitialisationError);
        EXPECT_EQ (Error::getErrorMessage (e), "Initialisation error");
    }
}

TEST (OpaqueNodeParameters, FillSortsByIndexThenNameAndCopies)
{
    auto make = [] (int index, const char* name) {
        ParameterDescription p (name);
        p.index = index;
        return p;
    };

    // The index decides first and the name breaks ties: C has 2, A has 0, and b and a share 1,
    // which gives A, a, b, C.
    ParameterDataList list { make (2, "C"), make (0, "A"), make (1, "b"), make (1, "a") };
    OpaqueNode node;
    node.fillParameterList (list);

    ASSERT_EQ (node.numParameters, 4);
    const char* expected[] = { "A", "a", "b", "C" };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (node.parameters[i].getName(), expected[i]) << i;

    EXPECT_EQ (list[0].getName(), "C") << "the caller's list is not reordered";

    ParameterDataList out { make (9, "existing") };
    node.getParameterList (out);
    // The list is appended to, not replaced: one existing entry plus four makes five, and the
    // node's first parameter lands at index 1.
    EXPECT_EQ (out.size(), 5);
    EXPECT_EQ (out[1].getName(), "A");
}

TEST (IllegalPolyWrapper, RefusesToPrepareButKeepsParametersAndData)
{
    OpaqueNode node;
    node.create<wrap::illegal_poly<GainNode>>();
    // The hosted object is the wrapper, so the cast must name the wrapper type; the GainNode
    // inside it is reached through obj.
    auto& wrapper = *static_cast<wrap::illegal_poly<GainNode>*> (node.getObjectPtr());

    EXPECT_TRUE (node.isPolyphonic);
    EXPECT_EQ (node.description, "(not available in a poly network)");
    EXPECT_EQ (node.numChannels, -1);

    try
    {
        node.prepare ({ 44100.0, 512, 2, nullptr });
        FAIL() << "a polyphonic network must be refused";
    }
    catch (const Error& e)
    {
        EXPECT_EQ (e.code, 15u);
        EXPECT_EQ (Error::getErrorMessage (e), "Can't use this node in a polyphonic network");
    }

    ASSERT_EQ (node.numParameters, 2);
    node.parameters[0].callback.call (0.25);
    EXPECT_EQ (wrapper.obj.gain, 0.25f);

    float sample = 1.0f;
    float* channels[] = { &sample };
    ProcessBlockData block { channels, nullptr, 1, 0, 1 };
    node.process (block);
    EXPECT_EQ (sample, 1.0f) << "the wrapper processes nothing";

    node.setExternalData ({}, 2);
    EXPECT_EQ (wrapper.obj.lastDataIndex, 2);
}

} // namespace opaquenodetests
} // namespace nodeflow
