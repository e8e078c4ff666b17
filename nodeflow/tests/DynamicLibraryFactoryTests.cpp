/*
 * Checks what the host's library factory answers in three states: without a library, with one that
 * can't be used, and with one that loaded. ProjectDll opens the file and keeps its own error text.
 * The factory passes queries on to it by node index and lets it set up an OpaqueNode, which is
 * then prepared, processed and released again. Without a usable library the queries give empty
 * answers and creating a node returns false.
 */
#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/dll/DynamicLibraryHostFactory.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

namespace nodeflow
{
namespace dynamicfactorytests
{
using dll::DynamicLibraryHostFactory;
using dll::ProjectDll;

TEST (DynamicLibraryHostFactory, WithoutALibraryAnswersEmpty)
{
    DynamicLibraryHostFactory factory;
    OpaqueNode node;

    EXPECT_EQ (factory.getNumNodes(), 0);
    EXPECT_EQ (factory.getId (0), "");
    EXPECT_EQ (factory.getHash (0), -1);
    EXPECT_EQ (factory.getWrapperType (0), 0);
    EXPECT_EQ (factory.getNumDataObjects (0, 4), 0);
    EXPECT_TRUE (factory.getError().isOk());
    EXPECT_FALSE (factory.isThirdPartyNode (0));
    EXPECT_FALSE (factory.initOpaqueNode (&node, 0, false));
    EXPECT_THROW (node.prepare ({ 44100.0, 512, 2, nullptr }), Error) << "the failed creation is reported";
}

TEST (DynamicLibraryHostFactory, UnusableLibrariesCarryTheirErrorText)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("dll-errors");
    juce::TemporaryFile notALibrary (".so");
    ASSERT_TRUE (notALibrary.getFile().replaceWithText ("not a library"));

    struct Case { juce::File file; juce::String error; };
    // The three files fail at different stages: the first does not exist, the second exists but is
    // plain text that the system can't load, and the third is refused for its API version.
    const Case cases[] = {
        { folder.getChildFile ("no_such_nodes.so"), "Can't find DLL file" },
        { notALibrary.getFile(), "Can't load DLL file" },
        { juce::File (QUOR_TEST_NODE_LIBRARY_OUTDATED),
          "DLL Version mismatch. The DLL API has changed Reexport your nodes in order to use the dll." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        ProjectDll::Ptr library (new ProjectDll (c.file));
        EXPECT_EQ (library->getErrorText(), c.error);

        DynamicLibraryHostFactory factory (library);
        OpaqueNode node;
        EXPECT_EQ (factory.getNumNodes(), 0);
        EXPECT_EQ (factory.getId (0), "");
        EXPECT_EQ (factory.getHash (0), 0) << "a library with an error answers 0, not -1";
        EXPECT_TRUE (factory.getError().isOk()) << "the error text is the only record";
        EXPECT_FALSE (factory.initOpaqueNode (&node, 0, false));
    }

    folder.deleteRecursively();
}

TEST (DynamicLibraryHostFactory, ForwardsToALoadedLibrary)
{
    ProjectDll::Ptr library (new ProjectDll (juce::File (QUOR_TEST_NODE_LIBRARY_CURRENT)));
    ASSERT_TRUE (library->isUsable()) << library->getErrorText();

    DynamicLibraryHostFactory factory (library);
    EXPECT_EQ (factory.getNumNodes(), 2);
    EXPECT_EQ (factory.getId (0), "dll_gain");
    EXPECT_EQ (factory.getId (1), "dll_mod");
    EXPECT_EQ (factory.getId (2), "");
    EXPECT_EQ (factory.getHash (1), 1001);
    EXPECT_EQ (factory.getWrapperType (1), 1);
    EXPECT_EQ (factory.getNumDataObjects (0, 4), 2);

    EXPECT_TRUE (factory.isThirdPartyNode (1));
    EXPECT_FALSE (factory.isThirdPartyNode (2)) << "beyond the node count";
    EXPECT_FALSE (factory.isThirdPartyNode (-1)) << "negative indexes are refused";

    OpaqueNode node;
    ASSERT_TRUE (factory.initOpaqueNode (&node, 0, false));
    EXPECT_TRUE (node.hasPolyphonicVariant);
    EXPECT_EQ (node.numChannels, 2);
    EXPECT_EQ (node.numDataObjects[4], 2) << "counts are read from the library";
    EXPECT_EQ (node.numDataObjects[0], 0);

    // The node halves its input, and halving is exact in binary floating point, so the results can
    // be compared with EXPECT_EQ. One sample per channel matches the block size of 1 in prepare().
    float left = 1.0f, right = -4.0f;
    float* channels[] = { &left, &right };
    ProcessBlockData block { channels, nullptr, 1, 0, 2 };
    node.prepare ({ 48000.0, 1, 2, nullptr });
    node.process (block);
    EXPECT_EQ (left, 0.5f);
    EXPECT_EQ (right, -2.0f);

    // The library records its own errors; the factory passes them on.
    factory.initOpaqueNode (&node, 5, false);
    // Index 5 lies beyond the two nodes and comes back as the last field of the error. The error
    // stays until clearError() is called.
    EXPECT_EQ (factory.getError(), (Error { Error::InitialisationError, 0, 5 }));
    factory.clearError();
    EXPECT_TRUE (factory.getError().isOk());

    factory.deInitOpaqueNode (&node);
    // A released node is marked by a channel count of -1.
    EXPECT_EQ (node.numChannels, -1);
}

} // namespace dynamicfactorytests
} // namespace nodeflow
