/*
 * Checks how compiled nodes are listed, created and torn down through a factory, how a node family
 * finds an item by its path, and how the project family offers a compiled factory's nodes. The
 * factory tests share one small project factory and address its entries by index, so its
 * registration order matters. An opaque node is filled by the factory, must be prepared before it
 * processes, and can be filled again in place. The lookup tests use creators that record the
 * request and return null, so they need no network. The last test installs process-wide hooks and
 * has to remove them again.
 */
#include "nodeflow/factory/FrontendHostFactory.h"
#include "nodeflow/tests/TestDataOwner.h"
#include "nodeflow/tests/TestNodes.h"
#include "nodeflow/wrap/IllegalPoly.h"

#include <gtest/gtest.h>

namespace nodeflow
{
namespace compiledfactorytests
{
using namespace testnodes;

/** A project factory like the product's: a stereo node with a refusing
    polyphonic variant and four display buffers, a modulation node, and an entry
    that only offers a polyphonic creator. */
dll::FactoryBase* createTestProjectFactory()
{
    // Returned as a raw pointer that the receiver takes over. Entries get their index in the order
    // of registration: 0, 1 and 2.
    auto* f = new dll::StaticLibraryHostFactory();
    // The list gives the number of data objects per data type; position 4 is for display buffers.
    f->registerNodeType<GainNode, wrap::illegal_poly<GainNode>> ("test_gain", { 0, 0, 0, 0, 4 });
    // The last argument marks a modulation node, which is what makes its wrapper type 1 instead of
    // 0.
    f->registerNodeType<EmptyNode> ("test_mod", { 1, 0, 0, 0, 0 }, true);

    dll::StaticLibraryHostFactory::Entry polyOnly;
    polyOnly.id = "poly_only";
    // Only the polyphonic creator is set, so asking this entry for a monophonic node must fail.
    polyOnly.polyCreator = [] (OpaqueNode* n) { n->create<EmptyNode>(); };
    f->registerNode (polyOnly);
    return f;
}

// GoogleTest builds a new fixture for every test, so each one starts with an empty node. The
// factory is declared first and so outlives the node.
struct StaticFactoryFixture : public ::testing::Test
{
    std::unique_ptr<dll::FactoryBase> factory { createTestProjectFactory() };
    OpaqueNode node;
};

TEST_F (StaticFactoryFixture, AnswersPerEntryAndEmptyOutsideTheList)
{
    EXPECT_EQ (factory->getNumNodes(), 3);
    EXPECT_EQ (factory->getId (0), "test_gain");
    // Index 3 is one past the last entry; it and -1 must give an empty id, not an access outside
    // the list.
    EXPECT_EQ (factory->getId (3), "");
    EXPECT_EQ (factory->getId (-1), "");

    EXPECT_EQ (factory->getWrapperType (0), 0);
    EXPECT_EQ (factory->getWrapperType (1), 1);
    EXPECT_EQ (factory->getNumDataObjects (0, 4), 4);
    EXPECT_EQ (factory->getNumDataObjects (1, 0), 1);
    // The data types run from 0 to 4, so type 5 is out of range, and so is entry 9 in the next
    // line; both count as no objects.
    EXPECT_EQ (factory->getNumDataObjects (0, 5), 0);
    EXPECT_EQ (factory->getNumDataObjects (9, 4), 0);

    EXPECT_EQ (factory->getHash (0), -1);
    EXPECT_TRUE (factory->getError().isOk());
    EXPECT_FALSE (factory->isThirdPartyNode (0));
}

TEST_F (StaticFactoryFixture, MonophonicCreationFillsTheNodeAndItsCounts)
{
    ASSERT_TRUE (factory->initOpaqueNode (&node, 0, false));

    EXPECT_FALSE (node.isPolyphonic);
    // The flag tells what the entry offers, not what was created: it is true although this node is
    // monophonic.
    EXPECT_TRUE (node.hasPolyphonicVariant);
    EXPECT_EQ (node.numChannels, 2);
    const int expected[] = { 0, 0, 0, 0, 4 };
    EXPECT_TRUE (std::equal (std::begin (expected), std::end (expected), node.numDataObjects));

    ASSERT_TRUE (factory->initOpaqueNode (&node, 1, true)) << "no polyphonic creator: the monophonic one serves";
    EXPECT_FALSE (node.hasPolyphonicVariant) << "a reused node does not keep the flag of an earlier entry";
    // The counts are replaced as well: the 4 display buffers of the gain entry are gone and the
    // single object of the modulation entry is in place.
    EXPECT_EQ (node.numDataObjects[0], 1);
    EXPECT_EQ (node.numDataObjects[4], 0);
}

TEST_F (StaticFactoryFixture, PolyphonicCreationGivesTheRefusingWrapper)
{
    // Creation itself succeeds; the wrapper refuses only when it is prepared.
    ASSERT_TRUE (factory->initOpaqueNode (&node, 0, true));
    EXPECT_TRUE (node.isPolyphonic);
    EXPECT_TRUE (node.hasPolyphonicVariant);
    EXPECT_EQ (node.numDataObjects[4], 4);

    try
    {
        node.prepare ({ 44100.0, 512, 2, nullptr });
        // Reached only if prepare() did not throw, which would mean that the polyphonic variant
        // had been accepted.
        FAIL();
    }
    catch (const Error& e)
    {
        EXPECT_EQ (e.code, 15u);
    }
}

TEST_F (StaticFactoryFixture, FailedCreationLeavesNoFunctionToCrashOn)
{
    struct Case { int index; bool poly; };
    // Entry 2 has no monophonic creator, 3 lies past the end and -1 before the start.
    const Case failing[] = { { 2, false }, { 3, false }, { -1, true } };

    for (const auto& c : failing)
    {
        SCOPED_TRACE (c.index);
        // A working node is made first, so functions left over from it would be found by the calls
        // below.
        ASSERT_TRUE (factory->initOpaqueNode (&node, 0, false));
        EXPECT_FALSE (factory->initOpaqueNode (&node, c.index, c.poly));

        EXPECT_EQ (node.getObjectPtr(), nullptr) << "the previous object is gone";

        float sample = 1.0f;
        float* channels[] = { &sample };
        ProcessBlockData block { channels, nullptr, 1, 0, 1 };
        // The failed node must do nothing here: the sample stays 1 and no modulation value is
        // reported. Only prepare() answers with an error, so a host learns of the failure before
        // it plays.
        node.process (block);
        node.reset();
        double mod = 0.0;
        EXPECT_FALSE (node.handleModulation (mod));
        EXPECT_EQ (sample, 1.0f);
        EXPECT_THROW (node.prepare ({ 44100.0, 512, 1, nullptr }), Error);
    }
}

TEST_F (StaticFactoryFixture, HostsATestNodeEndToEnd)
{
    // The counters are shared between tests, so they start from zero for the comparison at the
    // end.
    LifeCount::clear();
    ASSERT_TRUE (factory->initOpaqueNode (&node, 0, false));

    node.prepare ({ 44100.0, 4, 2, nullptr });

    // A host sets parameters through the descriptions, by name.
    for (auto& p : node.parameters)
        if (p.getName() == "Gain")
            p.callback.call (p.getRange().convertFrom0to1 (0.25, true));

    // The gain is now 0.5, so the left ones become 0.5 and the right twos become 1.
    std::array<float, 4> left { 1, 1, 1, 1 }, right { 2, 2, 2, 2 };
    float* channels[] = { left.data(), right.data() };
    ProcessBlockData block { channels, nullptr, 4, 0, 2 };
    node.process (block);

    EXPECT_EQ (left[0], 0.5f) << "0.25 of the range 0..2";
    EXPECT_EQ (right[3], 1.0f);

    // The processor's complex data reaches the node's data slot as views.
    DataOwner owner;
    node.connectToDataHolder (owner);
    // The cast is valid because entry 0 was created monophonic, so the object is the gain node
    // itself and not its polyphonic wrapper.
    const auto& slot = static_cast<GainNode*> (node.getObjectPtr())->externalData;
    EXPECT_EQ (slot.obj, owner.rings[1].get());
    EXPECT_EQ (slot.dataType, (int) sigex::ExternalData::DataType::DisplayBuffer);

    factory->deInitOpaqueNode (&node);
    // Destroyed here and not by the fixture, because the slot points to buffers of the local
    // owner, and because the counters are compared in the next line.
    node.destroyObject();
    EXPECT_EQ (LifeCount::constructed, LifeCount::destroyed);
}

//==============================================================================
/** A family with three node types, two of them with a polyphonic variant. */
struct TestFamily : public NodeFactory
{
    TestFamily() : NodeFactory (nullptr)
    {
        // The polyphonic creator comes first, then the monophonic one.
        registerPolyNode ("fft", made ("poly fft"), made ("fft"));
        registerPolyNode ("oscilloscope", made ("poly oscilloscope"), made ("oscilloscope"));
        registerNode ("goniometer", made ("goniometer"));
        // The same id again, to show that a lookup stops at the first match.
        registerNode ("goniometer", made ("second goniometer"));
    }

    juce::Identifier getId() const override { return "analyse"; }

    // Builds a creator that only notes its name. It captures this object, so it must not be used
    // after the family is gone.
    CreateFunction made (juce::String what)
    {
        return [this, what] (DspNetwork*, juce::ValueTree) -> NodeBase* {
            lastMade = what;
            return nullptr; // nodes are not what this family is tested for
        };
    }

    juce::String ask (const juce::String& path, bool poly)
    {
        lastMade = "nothing";
        juce::ValueTree tree ("Node");

        if (path != "<none>")
            tree.setProperty ("FactoryPath", path, nullptr);

        createNode (tree, poly);
        return lastMade;
    }

    mutable juce::String lastMade;
};

TEST (NodeFactoryLookup, FindsItemsByFamilyAndIdPreferringPolyWhenAsked)
{
    TestFamily family;

    struct Case { const char* path; bool poly; const char* made; };
    const Case cases[] = {
        { "analyse.fft", false, "fft" },
        { "analyse.fft", true, "poly fft" },
        { "analyse.goniometer", true, "goniometer" },      // no polyphonic variant
        { "analyse.goniometer", false, "goniometer" },     // the first of two equal ids
        { "math.fft", false, "nothing" },                  // another family
        { "analyse", false, "nothing" },                   // no dot: node id ""
        { "analyse.unknown", false, "nothing" },
        { "<none>", false, "nothing" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (family.ask (c.path, c.poly), c.made) << c.path << (c.poly ? " poly" : "");

    // The list keeps both equal ids, although a lookup can reach only the first.
    EXPECT_EQ (family.getModuleList().joinIntoString (","),
               "analyse.fft,analyse.oscilloscope,analyse.goniometer,analyse.goniometer");

    // A weak reference to a family has to become null when the family is destroyed, which the
    // inner scope brings about.
    juce::WeakReference<NodeFactory> weak;
    {
        TestFamily temporary;
        weak = &temporary;
        EXPECT_NE (weak.get(), nullptr);
    }
    EXPECT_EQ (weak.get(), nullptr);
}

//==============================================================================
struct OtherFactory : public dll::FactoryBase
{
    // Reports one node, so an empty module list in the test below comes from the factory being
    // refused and not from it being empty.
    int getNumNodes() const override { return 1; }
    juce::String getId (int) const override { return "elsewhere"; }
    bool initOpaqueNode (OpaqueNode*, int, bool) override { return false; }
    int getNumDataObjects (int, int) const override { return 0; }
    int getWrapperType (int) const override { return 0; }
    int getHash (int) const override { return -1; }
    Error getError() const override { return {}; }
    void clearError() override {}
    bool isThirdPartyNode (int) const override { return false; }
};

dll::FactoryBase* createOtherFactory() { return new OtherFactory(); }

TEST (FrontendHostFactory, OffersTheProjectsCompiledNodesAsTypePaths)
{
    quor::FrontendHostFactory project (nullptr, &createTestProjectFactory);

    EXPECT_EQ (project.getId().toString(), "project");
    ASSERT_NE (project.getCompiledNodeFactory(), nullptr);
    // Each path is the family id, a dot and the entry's id, in order of registration. The
    // polyphonic-only entry is listed too.
    EXPECT_EQ (project.getModuleList().joinIntoString (","), "project.test_gain,project.test_mod,project.poly_only");

    quor::FrontendHostFactory notStatic (nullptr, &createOtherFactory);
    EXPECT_EQ (notStatic.getCompiledNodeFactory(), nullptr) << "only a factory compiled into the plug-in is kept";
    EXPECT_TRUE (notStatic.getModuleList().isEmpty());

    // With no creator there is no factory to ask, and the list must simply be empty.
    quor::FrontendHostFactory none (nullptr, nullptr);
    EXPECT_TRUE (none.getModuleList().isEmpty());
}

/** What the installed host builder was asked for. */
struct SeenByBuilder
{
    // Static members let a builder without captures store what it saw. The struct stands outside
    // the test because a local class cannot have static data members.
    static inline dll::FactoryBase* factory = nullptr;
    static inline int index = -1;
    static inline juce::String path;
};

TEST (FrontendHostFactory, UsesTheRegisteredProjectFactoryAndHostBuilder)
{
    using Seen = SeenByBuilder;

    // Both hooks must be in place before the family is constructed, since the constructor without
    // a creator argument falls back on the registered one.
    quor::FrontendHostFactory::setProjectFactoryCreator (&createTestProjectFactory);
    quor::FrontendHostFactory::setCompiledNodeHostBuilder ([] (DspNetwork*, juce::ValueTree tree, dll::FactoryBase& f, int index) -> NodeBase* {
        Seen::factory = &f;
        Seen::index = index;
        Seen::path = tree["FactoryPath"].toString();
        return nullptr;
    });

    {
        quor::FrontendHostFactory project (nullptr);
        juce::ValueTree tree ("Node");
        tree.setProperty ("FactoryPath", "project.test_mod", nullptr);
        project.createNode (tree, true);

        // Compared while the family is alive, because the recorded pointer refers to the factory
        // it holds.
        EXPECT_EQ (Seen::factory, project.getCompiledNodeFactory());
        EXPECT_EQ (Seen::index, 1);
        EXPECT_EQ (Seen::path, "project.test_mod");
    }

    // Removes the hooks, which would otherwise stay in effect for later tests in the same process.
    quor::FrontendHostFactory::setProjectFactoryCreator (nullptr);
    quor::FrontendHostFactory::setCompiledNodeHostBuilder (nullptr);
}

} // namespace compiledfactorytests
} // namespace nodeflow
