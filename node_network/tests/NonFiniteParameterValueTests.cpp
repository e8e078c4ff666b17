// A "Value" in a network file that is no usable number (NaN, infinities, 1e308) stands for
// the parameter's default: the output is finite and equals the output at the default, and
// the console hears of it once per node and parameter.

#include "HostileNetworkFiles.h"

#include "quor_test/CapturedLog.h"

namespace nodeflow::testfamily
{
namespace
{

/** The lines of the log that contain the text. */
int countLines (const quor::test::CapturedLog& log, const juce::String& text)
{
    // Counts lines, not occurrences: a line that has the text twice adds one.
    int n = 0;

    for (const auto& l : log.getLines())
        n += l.contains (text) ? 1 : 0;

    return n;
}

// The value is passed on as text, so "nan" or "1e308" reaches the loader unparsed.
juce::ValueTree parameterTree (const juce::String& id, double min, double max, const juce::String& value)
{
    juce::ValueTree p (ids::Parameter);
    p.setProperty (ids::ID, id, nullptr);
    p.setProperty (ids::MinValue, min, nullptr);
    p.setProperty (ids::MaxValue, max, nullptr);
    p.setProperty (ids::Value, value, nullptr); // text, as a file gives it
    return p;
}

// Changes the given node and returns the same tree. It always appends a new list, so call it once
// per node and not on a node that already has one.
juce::ValueTree withParameters (juce::ValueTree node, const juce::Array<juce::ValueTree>& parameters)
{
    juce::ValueTree list (ids::Parameters);

    for (const auto& p : parameters)
        list.appendChild (p, nullptr);

    node.appendChild (list, nullptr);
    return node;
}

juce::ValueTree mulTree (const juce::String& id, const juce::String& value)
{
    return withParameters (makeNodeTree ("math.mul", id), { parameterTree ("Value", 0.0, 1.0, value) });
}

// One network with one parameter under test. The same function builds the reference from
// defaultText and the bad case from a bad text, so the two networks differ in that value alone.
struct Row
{
    const char* name;
    // The tests also split this at the first dot to find the node and its parameter.
    const char* parameter;         // "node.Parameter" as the console names it
    const char* defaultText;
    std::function<juce::ValueTree (const juce::String& value)> makeNetwork;
};

std::vector<Row> rows()
{
    return {
        { "math.mul", "op.Value", "1", [] (const juce::String& v) { return makeNetworkTree ("net", { mulTree ("op", v) }); } },
        { "math.add", "op.Value", "0", [] (const juce::String& v) {
              return makeNetworkTree ("net", { withParameters (makeNodeTree ("math.add", "op"), { parameterTree ("Value", 0.0, 1.0, v) }) });
          } },
        { "core.gain", "g.Gain", "0", [] (const juce::String& v) {
              return makeNetworkTree ("net", { withParameters (makeNodeTree ("core.gain", "g"), {
                  parameterTree ("Gain", -100.0, 0.0, v), parameterTree ("Smoothing", 0.0, 1000.0, "0"),
                  parameterTree ("ResetValue", -100.0, 0.0, "-6") }), mulTree ("after", "0.5") });
          } },
        { "container macro", "net.A", "0", [] (const juce::String& v) {
              // The macro belongs to the network's root node and is connected to the Value of m,
              // which stores 1 itself. The single report expected names net.A, so the connected
              // parameter must not add a second one.
              auto macro = parameterTree ("A", 0.0, 1.0, v);
              juce::ValueTree connections (ids::Connections), c (ids::Connection);
              c.setProperty (ids::NodeId, "m", nullptr);
              c.setProperty (ids::ParameterId, "Value", nullptr);
              connections.appendChild (c, nullptr);
              macro.appendChild (connections, nullptr);
              auto network = makeNetworkTree ("net", { mulTree ("m", "1") });
              // The root node may already have a parameter list, so this one is reused if present,
              // where withParameters would append another.
              auto parameters = network.getChild (0).getOrCreateChildWithName (ids::Parameters, nullptr);
              parameters.appendChild (macro, nullptr);
              return network;
          } },
        { "clone NumClones", "cl.NumClones", "1", [] (const juce::String& v) {
              // Two chains are present while the default count is 1, so a bad text has to give the
              // output of NumClones 1.
              auto clone = makeNodeTree ("container.clone", "cl", {
                  makeNodeTree ("container.chain", "c0", { mulTree ("m0", "0.5") }),
                  makeNodeTree ("container.chain", "c1", { mulTree ("m1", "0.5") }) });
              return makeNetworkTree ("net", { withParameters (clone, {
                  parameterTree ("NumClones", 1.0, 16.0, v), parameterTree ("SplitSignal", 0.0, 2.0, "2") }) });
          } },
    };
}

// The block size matches the 512 samples of the input. The network is dropped before returning, so
// the next run starts without the nodes of this one.
juce::AudioBuffer<float> runNetwork (NetworkFixture& f, const juce::ValueTree& tree, const juce::AudioBuffer<float>& input)
{
    f.build (tree);
    f.prepare (44100.0, 512);
    auto out = processCopy (*f.network, input);
    f.network = nullptr;
    return out;
}

struct NonFiniteParameterValues : public NetworkFixture
{
};

TEST_F (NonFiniteParameterValues, AValueThatIsNoUsableNumberActsAsTheDefaultAndIsReportedOnce)
{
    // Reference and bad runs get the same input, which is what makes an exact comparison of
    // samples possible.
    const auto input = makeNoise (2, 512, 3);

    for (const auto& row : rows())
    {
        const auto reference = runNetwork (*this, row.makeNetwork (row.defaultText), input);

        // 1e308 is finite as a double but becomes infinity as a float, so a check for finite
        // doubles alone would let it through.
        for (const char* bad : { "nan", "inf", "-inf", "1e308", "-1e308" })
        {
            // Made anew for each bad value and after the reference run, so both counts start from
            // zero.
            quor::test::CapturedLog log;
            const auto output = runNetwork (*this, row.makeNetwork (bad), input);

            // The first count finds lines that name this parameter, the second finds the report
            // text for any parameter. Both being 1 means that no other parameter was reported
            // along with it.
            EXPECT_EQ (countLines (log, row.parameter), 1) << row.name << " " << bad << "\n" << log.getLines().joinIntoString ("\n");
            EXPECT_EQ (countLines (log, "is not a usable number"), 1) << row.name << " " << bad;

            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < 512; ++i)
                {
                    // Needed besides the comparison below, because two infinities are equal and
                    // would pass it.
                    ASSERT_TRUE (std::isfinite (output.getSample (c, i))) << row.name << " " << bad;
                    ASSERT_EQ (output.getSample (c, i), reference.getSample (c, i)) << row.name << " " << bad << " " << c << " " << i;
                }
            }
        }
    }
}

TEST_F (NonFiniteParameterValues, ScriptsAndLaterTreeValuesGetTheDefaultToo)
{
    quor::test::CapturedLog log;
    build (makeNetworkTree ("net", { mulTree ("op", "0.5") }));
    prepare (44100.0, 64);
    auto* p = node ("op")->getParameterFromName ("Value");

    p->setValueNow (std::numeric_limits<double>::quiet_NaN()); // a script's setValueAsync
    // The value was 0.5 before, so 1.0 shows that a NaN brings the default and does not just leave
    // the last value standing.
    EXPECT_DOUBLE_EQ (p->getValue(), 1.0);
    p->setValueNow (0.25);
    EXPECT_DOUBLE_EQ (p->getValue(), 0.25);
    // The same by way of the tree: from 0.25 the infinity leads to 1.0.
    p->setValueInTree (std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ (p->getValue(), 1.0);
    // Two bad values came in with a good one between them, and still there is one line: a good
    // value does not make the parameter report again.
    EXPECT_EQ (countLines (log, "op.Value"), 1) << "once per parameter";

    // A value beyond its range that the node can use reaches it as it is.
    p->setValueNow (3.0);
    // The range is 0 to 1, so 3.0 shows that the check replaces unusable numbers and does not
    // clamp.
    EXPECT_DOUBLE_EQ (p->getValue(), 3.0);
}

} // namespace
} // namespace nodeflow::testfamily

namespace nodeflow::testfamily
{
namespace
{
struct NonFiniteTreeValues : public NetworkFixture
{
};

TEST_F (NonFiniteTreeValues, TheTreeHoldsTheDefaultBeforeAnEditorReadsIt)
{
    // An editor's knob shows the tree's "Value": a NaN there is never equal to itself, so the
    // knob would post it back for ever. Every way a value reaches the tree is covered.
    struct Writer { const char* name; std::function<void (Parameter&, double)> write; };
    // The first two write the number they are given. The third ignores it and writes text, which
    // has to be recognised as NaN once it is read as a number.
    const Writer writers[] = {
        { "setValueInTree (a script's setValueSync)", [] (Parameter& p, double v) { p.setValueInTree (v); } },
        { "a tree write (undo, a connection, a paste)", [] (Parameter& p, double v) { p.getTreeWithValue().setProperty (ids::Value, v, nullptr); } },
        { "a text in the tree", [] (Parameter& p, double) { p.getTreeWithValue().setProperty (ids::Value, "nan", nullptr); } },
    };

    for (const auto& row : rows())
    {
        for (const char* bad : { "nan", "inf", "-inf", "1e308" })
        {
            quor::test::CapturedLog log;
            // Nothing is prepared or processed in this test, so building alone must have put the
            // default into the tree.
            build (row.makeNetwork (bad));
            const auto parameterId = juce::String (row.parameter);
            // "op.Value" gives node "op" and parameter "Value". For the macro, "net.A" leads to
            // the root node.
            auto* n = node (parameterId.upToFirstOccurrenceOf (".", false, false));
            ASSERT_NE (n, nullptr) << row.name;
            auto* p = n->getParameterFromName (parameterId.fromFirstOccurrenceOf (".", false, false));
            ASSERT_NE (p, nullptr) << row.name;

            const auto stored = (double) p->getTreeWithValue()[ids::Value];
            EXPECT_TRUE (std::isfinite (stored)) << row.name << " " << bad;
            // The default is compared as a number, since the tree may hold it as text or as a
            // double.
            EXPECT_EQ (stored, juce::String (row.defaultText).getDoubleValue()) << row.name << " " << bad;
            EXPECT_EQ (countLines (log, "is not a usable number"), 1) << row.name << " " << bad;

            for (const auto& w : writers)
            {
                // Each writer starts from the default that the one before it left behind, and the
                // tree must hold the default again as soon as the write returns.
                w.write (*p, std::numeric_limits<double>::quiet_NaN());
                EXPECT_EQ ((double) p->getTreeWithValue()[ids::Value], p->getDefaultValue()) << row.name << " " << w.name;
            }

            // Ends this network before the next one is built. The node and parameter pointers must
            // not be used after this.
            network = nullptr;
        }
    }
}
} // namespace
} // namespace nodeflow::testfamily
