// A library of compiled nodes, built as its own loadable module for the tests of
// the dynamic-library factory (and compiled to nothing inside the test program).
// It fills opaque nodes by writing their public fields only: it has its own copy
// of the framework, whose strings must never end up in the host's objects.

#ifdef QUOR_TEST_NODE_LIBRARY_VERSION

#include "nodeflow/core/OpaqueNode.h"

#include <cstring>

#define TEST_NODE_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace testnodelibrary
{
static nodeflow::Error lastError;

static void halve (void*, nodeflow::ProcessBlockData& d)
{
    for (int c = 0; c < d.numChannels; ++c)
        for (int i = 0; i < d.numSamples; ++i)
            d.data[c][i] *= 0.5f;
}

static const char* const ids[] = { "dll_gain", "dll_mod" };
} // namespace testnodelibrary

TEST_NODE_EXPORT int getDllVersionCounter() { return QUOR_TEST_NODE_LIBRARY_VERSION; }
TEST_NODE_EXPORT int getNumNodes() { return 2; }

TEST_NODE_EXPORT int getNodeId (int index, char* buffer)
{
    if (index < 0 || index > 1)
        return 0;

    const auto length = (int) std::strlen (testnodelibrary::ids[index]);
    std::memcpy (buffer, testnodelibrary::ids[index], (size_t) length);
    return length;
}

TEST_NODE_EXPORT void initOpaqueNode (nodeflow::OpaqueNode* node, int index, bool polyphonicIfPossible)
{
    namespace p = nodeflow::prototypes;

    if (index < 0 || index > 1)
    {
        testnodelibrary::lastError = { nodeflow::Error::InitialisationError, 0, index };
        return;
    }

    node->handleEventFunction = &p::noopEvent;
    node->prepareFunction = &p::noopPrepare;
    node->resetFunction = &p::noop;
    node->processFunction = index == 0 && ! polyphonicIfPossible ? &testnodelibrary::halve : &p::noopProcess;
    node->monoFrameFunction = &p::noopMonoFrame;
    node->stereoFrameFunction = &p::noopStereoFrame;
    node->initialiseFunction = &p::noopInitialise;
    node->externalDataFunction = &p::noopExternalData;
    node->modulationFunction = &p::noModulation;
    node->isPolyphonic = polyphonicIfPossible;
    node->hasPolyphonicVariant = index == 0;
    node->numChannels = 2;
}

TEST_NODE_EXPORT void deInitOpaqueNode (nodeflow::OpaqueNode* node) { node->numChannels = -1; }
TEST_NODE_EXPORT int getNumDataObjects (int index, int dataType) { return index == 0 && dataType == 4 ? 2 : 0; }
TEST_NODE_EXPORT int getWrapperType (int index) { return index == 1 ? 1 : 0; }
TEST_NODE_EXPORT int getHash (int index) { return 1000 + index; }
TEST_NODE_EXPORT nodeflow::Error getError() { return testnodelibrary::lastError; }
TEST_NODE_EXPORT void clearError() { testnodelibrary::lastError = {}; }
TEST_NODE_EXPORT bool isThirdPartyNode (int index) { return index == 1; }

#endif
