// Parameter drag descriptions (created, read in both forms, resolved to the source parameter's
// tree) and the parameter list: the probed values as a script text that node.js reads to the
// same object, parsed back by the JavaScript engine (errors, endless loops and huge texts
// refused), applied as one undo step, and opened by the toolbar's probe button.
#include "NodeGraphTestNetwork.h"

#include "components/node_editors/ParameterListEditor.h"
#include "components/node_graph/GraphToolbar.h"
#include "quor_test/ExternalProgram.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
TEST (NodeEditorDescriptions, DescriptionsRoundTripInBothForms)
{
    const auto d = createParameterDragDescription ("split1", "Gain", false);
    ASSERT_NE (d.getDynamicObject(), nullptr);
    EXPECT_EQ (d.getDynamicObject()->getProperties().size(), 3);
    EXPECT_FALSE ((bool) d["Automated"]);
    EXPECT_TRUE ((bool) createParameterDragDescription ("pma", "", true)["Automated"]);

    // The string form splits at the first dot, so "a.b.c" gives the node "a" and the parameter
    // "b.c", while "abc" without a dot is all node id. An object without the expected fields reads
    // as two empty ids.
    struct Case { juce::var description; const char* node; const char* parameter; };
    for (const auto& c : { Case { d, "split1", "Gain" }, Case { juce::var ("a.b.c"), "a", "b.c" }, Case { juce::var ("abc"), "abc", "" },
                           Case { juce::var (".x"), "", "x" }, Case { juce::var (new juce::DynamicObject()), "", "" } })
    {
        EXPECT_EQ (getDragSourceNodeId (c.description), c.node) << juce::JSON::toString (c.description);
        EXPECT_EQ (getDragSourceParameterId (c.description), c.parameter) << juce::JSON::toString (c.description);
    }

    // Only a container's macro parameter (or a switch target) is a parameter source.
    auto tree = chainWithModulatorAndGains();
    // Depth goes into the tree before the network is built from it, and it has to end up as the
    // first child of the root's parameter list, because the expected tree below is fetched by
    // index 0.
    juce::ValueTree p (ids::Parameter);
    p.setProperty (ids::ID, "Depth", nullptr);
    tree.getChild (0).getOrCreateChildWithName (ids::Parameters, nullptr).appendChild (p, nullptr);
    TestNetwork t (tree);
    EXPECT_EQ (getDragSourceParameterTree (*t.network, createParameterDragDescription ("net", "Depth", false)),
               t.network->getRootNode()->getValueTree().getChildWithName (ids::Parameters).getChild (0));
    // g1 does have a "Gain", yet it gives an invalid tree because g1 is no container. The next two
    // lines cover a container without the named parameter and a node id that is not in the
    // network.
    EXPECT_FALSE (getDragSourceParameterTree (*t.network, createParameterDragDescription ("g1", "Gain", false)).isValid());
    EXPECT_FALSE (getDragSourceParameterTree (*t.network, createParameterDragDescription ("net", "Nothing", false)).isValid());
    EXPECT_FALSE (getDragSourceParameterTree (*t.network, juce::var ("nobody.Depth")).isValid());
}

struct ParameterList : public ::testing::Test
{
    void SetUp() override
    {
        t = std::make_unique<TestNetwork>();
        // The raw object is reference counted: the juce::var passed on below takes it over, so
        // `data` must not be used after that call.
        auto* data = new juce::DynamicObject();
        data->setProperty ("g1.Gain", 0.25);
        data->setProperty ("g2.Gain", 0.125);
        ASSERT_TRUE (t->network->setParameterDataFromJSON (juce::var (data)));
        // With an empty history, a single undo followed by canUndo() can tell how many steps a
        // test's own edit made.
        t->network->getUndoManager()->clearUndoHistory();
    }

    double gain (const char* id) const { return t->node (id)->getParameterFromIndex (0)->getValue(); }

    std::unique_ptr<TestNetwork> t;
};

TEST_F (ParameterList, TheTextNodeReadsIsAppliedBackAsOneUndoStep)
{
    const auto text = ParameterListEditor::createText (*t->network);
    EXPECT_TRUE (text.startsWith ("// Set the properties of this object to the parameter values\nvar data = {")) << text;
    EXPECT_TRUE (text.trimEnd().endsWith ("};"));

    // node.js reads the text in a sandbox to the same values.
    const juce::TemporaryFile script (".js");
    // process.argv[2] is the list file, as node puts itself and the script at 0 and 1. The text
    // only declares `data`, so a line is appended that hands it out through the sandbox object.
    // The key count shows that nothing but the two gains is listed.
    script.getFile().replaceWithText ("const vm = require('vm'); const fs = require('fs');\n"
                                      "const c = {}; vm.createContext(c); vm.runInContext(fs.readFileSync(process.argv[2], 'utf8') + '\\nthis.result = data;', c);\n"
                                      "console.log(c.result['g1.Gain'] + ' ' + c.result['g2.Gain'] + ' ' + Object.keys(c.result).length);\n");
    const juce::TemporaryFile listFile (".txt");
    listFile.getFile().replaceWithText (text);
    juce::String output;
    ASSERT_EQ (quor::test::runProgram ({ "node", script.getFile().getFullPathName(), listFile.getFile().getFullPathName() }, &output), 0) << output;
    EXPECT_EQ (output.trim(), "0.25 0.125 2");

    // Edited and applied: both values in one undo step, still probed.
    juce::var data;
    // Only g1 changes, since "0.125" does not contain "0.25". g2 is still in the object and is
    // applied with its old value.
    ASSERT_TRUE (ParameterListEditor::parseText (text.replace ("0.25", "0.75"), data).wasOk());
    ASSERT_TRUE (ParameterListEditor::apply (*t->network, data));
    EXPECT_DOUBLE_EQ (gain ("g1"), 0.75);
    EXPECT_TRUE (t->node ("g1")->getParameterFromIndex (0)->isChangedByData());
    // One undo has to bring back the whole object. If each value had its own transaction,
    // canUndo() would still be true afterwards.
    ASSERT_TRUE (t->network->getUndoManager()->undo());
    EXPECT_DOUBLE_EQ (gain ("g1"), 0.25);
    EXPECT_FALSE (t->network->getUndoManager()->canUndo()) << "one step";
}

TEST_F (ParameterList, ErrorsEndlessLoopsAndHugeTextsAreRefused)
{
    struct Case { juce::String text; const char* expected; };
    // The loop has to be ended by parseText itself, or this test would hang. The padding is 11
    // characters times 1048576, about 11.5 million, and consists of valid comments, so its length
    // is the reason for the refusal and not its syntax.
    for (const auto& c : { Case { "var data = { \"g1.Gain\": ;", "" }, Case { "while (true) {}", "" },
                           Case { juce::String::repeatedString ("// padding\n", 1024 * 1024), "longer than" } })
    {
        juce::var data;
        const auto result = ParameterListEditor::parseText (c.text, data);
        // Only the first 40 characters go into the failure message, which keeps the huge case out
        // of the log.
        EXPECT_TRUE (result.failed()) << c.text.substring (0, 40);
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
        EXPECT_TRUE (result.getErrorMessage().contains (c.expected)) << result.getErrorMessage();
    }

    // A number is no object of parameter values, so apply() reports false and leaves the network
    // as it was.
    EXPECT_FALSE (ParameterListEditor::apply (*t->network, juce::var (42)));
    EXPECT_DOUBLE_EQ (gain ("g1"), 0.25) << "nothing changed";
}

TEST_F (ParameterList, TheProbeButtonOpensTheListWhenSwitchedOff)
{
    auto* graph = new DspNetworkGraph (t->network.get());
    DspNetworkGraph::WrapperWithMenuBar wrapper (graph);
    wrapper.setSize (900, 600);
    auto* probe = wrapper.findButton ("probe");
    ASSERT_NE (probe, nullptr);

    // The first press only switches probe mode on and opens no window. The list comes with the
    // second press, after the user had the chance to pick parameters.
    EXPECT_TRUE (probe->press());
    EXPECT_TRUE (graph->probeMode);
    EXPECT_EQ (wrapper.getViewport().getCurrentModalWindow(), nullptr);
    EXPECT_TRUE (probe->press());
    auto* editor = wrapper.getViewport().getCurrentModalWindow();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Edit Parameter List");
    EXPECT_EQ (editor->getWidth(), 600);
}

} // namespace
} // namespace nodeflow::graphtest
