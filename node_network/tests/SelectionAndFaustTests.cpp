// The selection of a network's nodes and the hub of its Faust sources.

#include "NetworkTestFixture.h"

#include "core/main_controller/MainController.h"
#include "quor_test/MessagePump.h"

using namespace nodeflow;
using namespace nodeflow::testfamily;

// A network with the container "box" around "child", and the gain nodes "a" and "b" beside it, so
// that clicks on siblings and on a node inside a selected container can be compared.
struct NetworkSelectionTest : public NetworkFixture
{
    void SetUp() override
    {
        build (makeNetworkTree ("net", { makeNodeTree ("container.chain", "box", { makeGainTree ("child", 1.0) }),
                                         makeGainTree ("a", 1.0), makeGainTree ("b", 1.0) }));
    }

    juce::StringArray selected() const
    {
        juce::StringArray ids;

        // The selection holds weak references, so an entry may outlive its node; such entries are
        // skipped. The ids keep the order of the selection, which the comparisons in the tests
        // rely on.
        for (const auto& n : network->getSelection())
            if (auto* p = n.get())
                ids.add (p->getId());

        return ids;
    }

    void select (const juce::StringArray& ids)
    {
        // Clears first so that nothing is carried over between cases, then adds directly to the
        // selection, past the modifier logic under test.
        network->deselectAll();

        for (const auto& id : ids)
            network->getSelection().addToSelection (node (id));
    }
};

TEST_F (NetworkSelectionTest, ModifiersDecideHowAClickChangesTheSelection)
{
    // The raw flag values of juce::ModifierKeys. The value 2 is the ctrl key, which JUCE treats as
    // the command key except on macOS.
    constexpr int none = 0, shift = 1, command = 2, alt = 4;

    struct Case
    {
        const char* name;
        juce::StringArray before;
        const char* clicked;
        int modifiers;
        juce::StringArray after;
    };

    const Case cases[] = {
        { "plain click selects only the node", { "a", "b" }, "box", none, { "box" } },
        { "second plain click on the only selection clears it", { "a" }, "a", none, {} },
        { "shift adds", { "a" }, "b", shift, { "a", "b" } },
        { "command removes a selected node", { "a", "b" }, "a", command, { "b" } },
        { "command adds an unselected node", { "a" }, "b", command, { "a", "b" } },
        { "command on the only selection clears it", { "a" }, "a", command, {} },
        { "shift on a child of a selected container changes nothing", { "box" }, "child", shift, { "box" } },
        { "alt on a child of a selected container changes nothing", { "box", "a" }, "child", alt, { "box", "a" } },
        { "plain click on that child selects it alone", { "box" }, "child", none, { "child" } },
    };

    for (const auto& c : cases)
    {
        select (c.before);
        network->addToSelection (node (c.clicked), c.modifiers);
        // Array equality includes the order: shift-clicking "b" with "a" selected must append it
        // and give "a", "b".
        EXPECT_EQ (selected(), c.after) << c.name;
    }
}

TEST_F (NetworkSelectionTest, ListenersHearTheSelectionOnTheMessageThread)
{
    struct Listener : public NetworkSelectionListener
    {
        // Stores just the size of the selection at each call, which is enough to tell one selected
        // node from two.
        void selectionChanged (const juce::Array<juce::WeakReference<NodeBase>>& s) override { heard.add (s.size()); }
        juce::Array<int> heard;
    } listener, removed;

    // The updater registers itself on the message thread after construction.
    quor::test::pumpMessages (20);
    network->addSelectionListener (&listener);
    network->addSelectionListener (&listener);
    network->addSelectionListener (&removed);
    network->removeSelectionListener (&removed);

    // No modifier makes "a" the only selection, then the value 1, shift, adds "b", so the final
    // size is 2.
    network->addToSelection (node ("a"), 0);
    network->addToSelection (node ("b"), 1);
    // The calls arrive later through the message loop and their number is left open, so the test
    // waits for the last reported size and does not expect one call per click.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! listener.heard.isEmpty() && listener.heard.getLast() == 2; }));

    // Checked after the other listener has been told, since before that an empty list would prove
    // nothing.
    EXPECT_TRUE (removed.heard.isEmpty());
    EXPECT_TRUE (network->isSelected (node ("b")));
    network->deselect (node ("b"));
    EXPECT_FALSE (network->isSelected (node ("b")));
}

//==============================================================================
namespace faust_tests
{
// A listener with a fixed compile result. It records separately which files it was asked to
// compile and what it was told afterwards, because the manager can do the second without the
// first.
struct Compiler : public FaustManager::FaustListener
{
    explicit Compiler (juce::Result r) : result (r) {}

    juce::Result compileFaustCode (const juce::File& f) override
    {
        compiled.add (f.getFileName());
        return result;
    }

    void faustCodeCompiled (const juce::File& f, const juce::Result& r) override
    {
        told.add (f.getFileName() + (r.wasOk() ? " ok" : " " + r.getErrorMessage()));
    }

    juce::Result result;
    juce::StringArray compiled, told;
};
} // namespace faust_tests

using faust_tests::Compiler;

TEST (FaustManagerTest, TheStatusNamesTheFileWithoutFolderAndExtension)
{
    struct Case
    {
        const char* path;
        const char* name;
    };

    // Both slash styles are split on any platform, and only the last extension goes:
    // "my.filter.dsp" keeps "my.filter". The dot in "/dsp.d/file" belongs to the folder and must
    // not cut the name.
    const Case cases[] = {
        { "C:\\dsp\\my.filter.dsp", "my.filter" },
        { "/dsp/my.filter.dsp", "my.filter" },
        { "C:\\dsp\\noextension", "noextension" },
        { "plain.dsp", "plain" },
        { "plain", "plain" },
        { "/dsp.d/file", "file" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FaustManager::getFileNameForStatus (c.path), c.name) << c.path;
}

TEST (FaustManagerTest, ACompileJobStopsAtTheFirstFailureAndTellsEveryListenerLater)
{
    quor::MainController mc;
    FaustManager manager (&mc);
    manager.setFaustFile (juce::File ("/dsp/my.filter.dsp"));

    Compiler first (juce::Result::ok()), failing (juce::Result::fail ("syntax")), never (juce::Result::ok());
    // The order of registration matters: the job asks the listeners in this order, so "never"
    // stands behind the failing one.
    manager.addFaustListener (&first);
    manager.addFaustListener (&failing);
    manager.addFaustListener (&never);

    // The job itself reports OK although a listener failed; the failure is found in
    // getLastCompileResult.
    EXPECT_EQ (FaustManager::compileFaustFile (&manager), quor::Dispatchable::OK);
    EXPECT_EQ (mc.getSampleManager().getPreloadMessage(), "Compile Faust file my.filter");
    EXPECT_EQ (first.compiled.size(), 1);
    EXPECT_EQ (failing.compiled.size(), 1);
    EXPECT_TRUE (never.compiled.isEmpty());
    EXPECT_EQ (manager.getLastCompileResult().getErrorMessage(), "syntax");

    ASSERT_TRUE (quor::test::pumpUntil ([&] { return never.told.size() == 1; }));
    // The first listener compiled without error, yet it hears "syntax", because listeners are told
    // the result of the whole job and not their own.
    EXPECT_EQ (first.told, juce::StringArray ({ "my.filter.dsp syntax" }));

    // Without listeners a job reports success; a gone manager reports the gone status.
    FaustManager empty (&mc);
    EXPECT_EQ (FaustManager::compileFaustFile (&empty), quor::Dispatchable::OK);
    EXPECT_TRUE (empty.getLastCompileResult().wasOk());
    EXPECT_EQ (FaustManager::compileFaustFile (nullptr), quor::Dispatchable::Cancelled);
    EXPECT_EQ ((int) quor::Dispatchable::Cancelled, 3);
}
