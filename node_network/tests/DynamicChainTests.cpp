// The run-time targets that connections build: which connections get a chain, and the
// values each target receives, checked against a model of the range conversions written
// in JavaScript and run by node.js.

#include "ConnectionTestHelpers.h"

#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"

namespace nodeflow::testfamily
{

namespace chaintable
{
// One connection's far end. A raw target gets the source value unconverted, whatever its range
// says: with a source of 0..100 at 70, a raw target receives 70, while a scaled 0..2 target beside
// it receives 1.4.
struct Target
{
    InvertibleParameterRange range;
    bool raw = false;
};

// One row serves both sides: it goes to the script as JSON and is built as a network here. The
// value is in the units of the source range, not 0..1, and with scaled false it must reach the
// targets as it stands.
struct Case
{
    const char* name;
    InvertibleParameterRange source;
    std::vector<Target> targets;
    bool scaled;
    double value;
};

// The property names are the ones the script reads. A name that differed would be undefined there,
// and arithmetic with it gives NaN instead of an error.
juce::var rangeToVar (const InvertibleParameterRange& r)
{
    // The returned var holds a reference to this counted object and so owns it; nothing has to
    // delete it.
    auto* o = new juce::DynamicObject();
    o->setProperty ("start", r.rng.start);
    o->setProperty ("end", r.rng.end);
    o->setProperty ("interval", r.rng.interval);
    o->setProperty ("skew", r.rng.skew);
    o->setProperty ("inverted", r.inverted);
    return juce::var (o);
}

// The conversions and the direct-connection rule, from their written rules, in node.js.
const char* modelScript = R"(
const fs = require('fs');
const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const identity = r => r.start === 0 && r.end === 1 && r.skew === 1 && !r.inverted;
function to01(r, v) {
  if (identity(r)) return v;
  const len = r.end - r.start;
  let p;
  if (r.skew !== 1) p = Math.pow((v - r.start) / len, r.skew);
  else if (r.interval !== 0) p = (v - (v % r.interval) - r.start) / len;
  else p = (v - r.start) / len;
  return r.inverted ? 1 - p : p;
}
function from01(r, p) {
  if (identity(r)) return p;
  if (r.inverted) p = 1 - p;
  if (r.skew !== 1) return Math.exp(Math.log(p) / r.skew) * (r.end - r.start) + r.start;
  let v = (r.end - r.start) * p + r.start;
  if (r.interval !== 0) v = v - (v % r.interval);
  return v;
}
function same(a, b) {
  if (a.start === b.start && a.end === b.end && a.interval === b.interval && a.skew === b.skew && a.inverted === b.inverted) return true;
  if (a.inverted !== b.inverted) return false;
  const d = Math.max(Math.abs(a.start - b.start), Math.abs(Math.max(a.start, a.end) - Math.max(b.start, b.end)),
                     Math.abs(a.skew - b.skew), Math.abs(a.interval - b.interval));
  return d < 0.001;
}
const out = cases.map(c => {
  const t = c.targets;
  if (t.length === 1 && (!c.scaled || t[0].raw || same(t[0].range, c.source)))
    return { chain: false, values: [c.value] };
  if (!c.scaled) return { chain: true, values: t.map(() => c.value) };
  const n = to01(c.source, c.value);
  return { chain: true, values: t.map(x => x.raw ? c.value : from01(x.range, n)) };
});
process.stdout.write(JSON.stringify(out));
)";
} // namespace chaintable

using namespace chaintable;

struct DynamicChains : public NetworkFixture
{
};

// One node.js process answers all the cases first. Then each case gets its own network, and both
// the kind of target object and the value in each probe are compared with the script's answer.
TEST_F (DynamicChains, TargetsReceiveWhatTheRangeModelInNodeComputes)
{
    if (! quor::test::isProgramAvailable ({ "node", "--version" }))
        GTEST_SKIP() << "node.js is needed";

    std::vector<Target> forty;

    // Every third target is skewed, so one chain has to convert differently per target. At 0.75,
    // target 0 (0..10, skew 0.5) gets 0.75 squared * 10 = 5.625 and target 1 (-1..11, linear) gets
    // 0.75 * 12 - 1 = 8.
    for (int i = 0; i < 40; ++i)
        forty.push_back ({ { -1.0 * i, 10.0 + i, 0.0, i % 3 == 0 ? 0.5 : 1.0 } });

    // Ends 0.0005 apart are within the 0.001 tolerance, so that target is connected directly and
    // gets 0.3 unconverted. The stepped rows pin the rounding: 0.55 in 0..10 is 5.5 and drops to
    // 5, while 0.33 in -10..10 is -3.4 and becomes -3, since the remainder keeps its sign and
    // steps go towards zero. A stepped source is cut before it is normalised: 5.5 becomes 5, then
    // 0.5, then 1.0 in 0..2.
    const std::vector<Case> cases {
        { "equal ranges", { 0.0, 1.0 }, { { { 0.0, 1.0 } } }, true, 0.3 },
        { "ends 0.0005 apart", { 0.0, 1.0 }, { { { 0.0, 1.0005 } } }, true, 0.3 },
        { "equal but 20..20000", { 20.0, 20000.0 }, { { { 20.0, 20000.0 } } }, true, 1234.5 },
        { "one inverted", { 0.0, 1.0 }, { { { 0.0, 1.0, 0.0, 1.0, true } } }, true, 0.25 },
        { "skewed target", { 0.0, 1.0 }, { { { 20.0, 20000.0, 0.0, 0.22990455846863825 } } }, true, 0.5 },
        { "wider source", { 0.0, 100.0 }, { { { 20.0, 20000.0 } } }, true, 50.0 },
        { "stepped target", { 0.0, 1.0 }, { { { 0.0, 10.0, 1.0 } } }, true, 0.55 },
        { "stepped negative target", { 0.0, 1.0 }, { { { -10.0, 10.0, 1.0 } } }, true, 0.33 },
        { "stepped source", { 0.0, 10.0, 1.0 }, { { { 0.0, 2.0 } } }, true, 5.5 },
        { "skewed source", { 0.0, 1.0, 0.0, 2.0 }, { { { 0.0, 4.0 } } }, true, 0.5 },
        { "inverted source", { 0.0, 1.0, 0.0, 1.0, true }, { { { 0.0, 1.0 } } }, true, 0.2 },
        { "raw target alone", { 0.0, 100.0 }, { { { 0.0, 1.0 }, true } }, true, 70.0 },
        { "raw and scaled", { 0.0, 100.0 }, { { { 0.0, 1.0 }, true }, { { 0.0, 2.0 } } }, true, 70.0 },
        { "scaling off, one", { 0.0, 100.0 }, { { { 0.0, 1.0 } } }, false, 70.0 },
        { "scaling off, two", { 0.0, 100.0 }, { { { 0.0, 1.0 } }, { { 5.0, 7.0 } } }, false, 70.0 },
        { "forty targets", { 0.0, 1.0 }, forty, true, 0.75 },
    };

    juce::Array<juce::var> input;

    // The rows must keep their order, since the answers carry no names and are matched by index
    // alone.
    for (const auto& c : cases)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("source", rangeToVar (c.source));
        juce::Array<juce::var> targets;

        for (const auto& t : c.targets)
        {
            auto* to = new juce::DynamicObject();
            to->setProperty ("range", rangeToVar (t.range));
            to->setProperty ("raw", t.raw);
            targets.add (juce::var (to));
        }

        o->setProperty ("targets", targets);
        o->setProperty ("scaled", c.scaled);
        o->setProperty ("value", c.value);
        input.add (juce::var (o));
    }

    const auto folder = quor::test::createUniqueTemporaryFolder ("quor-chains");
    // Stands before the first ASSERT that follows, because a failing ASSERT returns from the test
    // and the destructor then still removes the folder.
    struct Remover { juce::File f; ~Remover() { f.deleteRecursively(); } } remover { folder };
    const auto script = folder.getChildFile ("model.js");
    const auto data = folder.getChildFile ("cases.json");
    ASSERT_TRUE (script.replaceWithText (modelScript));
    ASSERT_TRUE (data.replaceWithText (juce::JSON::toString (juce::var (input), true)));

    juce::String output;
    // For the script, argv[0] is node and argv[1] the script itself, so the data file arrives as
    // the argv[2] it opens.
    ASSERT_EQ (quor::test::runProgram ({ "node", script.getFullPathName(), data.getFullPathName() }, &output), 0) << output;
    const auto expected = juce::JSON::parse (output);
    // Output that does not parse to an array has size 0 and ends the test here, before the loop
    // indexes into it.
    ASSERT_EQ (expected.size(), (int) cases.size()) << output;

    for (size_t ci = 0; ci < cases.size(); ++ci)
    {
        const auto& c = cases[ci];
        SCOPED_TRACE (c.name);

        Targets connections;
        juce::Array<juce::ValueTree> children;

        for (size_t i = 0; i < c.targets.size(); ++i)
        {
            // The index in the id ties the connection, its probe and the entry in the script's
            // values together.
            const auto id = "p" + juce::String ((int) i);
            connections.push_back ({ id, "Value" });
            children.add (makeProbeTree (id, c.targets[i].range, c.targets[i].raw ? "test.raw_probe" : "test.probe"));
        }

        // The macro is built with the start of its range as its value. No case uses that start as
        // its own value, so the later call is a real change.
        build (makeMacroNetwork (c.source, c.source.rng.start, connections, children));
        auto* macro = macroOf (node ("net"));
        ASSERT_NE (macro, nullptr);

        const auto e = expected[(int) ci];
        parameter::dynamic_base::Ptr result;

        // Scaled rows use the target that the macro's own holder received from the connections.
        // For the others the target is made by hand with scaling off and called directly, so the
        // holder takes no part.
        if (c.scaled)
        {
            result = macro->getHolder().getTarget();
            macro->setValueNow (c.value);
        }
        else
        {
            result = parameter::createChainFromConnections (node ("net"), macro->getConnectionsTree(), false);
            ASSERT_NE (result, nullptr);
            result->call (c.value);
        }

        // The two instantiations are separate types, so each needs its own cast. A lone target
        // that needs no conversion is connected without a chain, and then both casts give null.
        const bool isChain = dynamic_cast<parameter::dynamic_chain<1>*> (result.get()) != nullptr
                             || dynamic_cast<parameter::dynamic_chain<0>*> (result.get()) != nullptr;
        EXPECT_EQ (isChain, (bool) e["chain"]);

        if (! c.scaled && isChain)
        {
            EXPECT_NE (dynamic_cast<parameter::dynamic_chain<0>*> (result.get()), nullptr) << "scaling off makes a plain chain";
        }

        for (size_t i = 0; i < c.targets.size(); ++i)
        {
            const auto want = (double) e["values"][(int) i];
            const auto got = probeValue (node ("p" + juce::String ((int) i)));
            // The tolerance is absolute up to 1 and relative above it: the wider-source case
            // expects 10010 and may be off by about 0.00001.
            EXPECT_NEAR (got, want, 1e-9 * juce::jmax (1.0, std::abs (want))) << "target " << i;
        }
    }
}

// Takes one holder through connecting, wrapping, disconnecting and reconnecting. The steps build
// on the values left by the earlier ones, so their order matters.
TEST_F (DynamicChains, ANewTargetGetsTheHoldersCurrentValueAtOnce)
{
    build (makeMacroNetwork ({ 0.0, 1.0 }, 0.5, {}, { makeProbeTree ("a"), makeProbeTree ("b") }));

    parameter::dynamic_base_holder::Ptr holder = new parameter::dynamic_base_holder();
    // There is no target yet, so the holder can only keep the value until one is set.
    holder->call (0.375);

    holder->setParameter (node ("a"), node ("a")->getParameterFromIndex (0)->getDynamicParameter());
    EXPECT_DOUBLE_EQ (probeValue (node ("a")), 0.375);
    EXPECT_DOUBLE_EQ (holder->getDisplayValue(), 0.375);

    // A holder handed another (forwarding) holder takes that holder's target instead.
    parameter::dynamic_base_holder::Ptr outer = new parameter::dynamic_base_holder();
    // outer was never called and still holds 0.0, which is what replaces the 0.375 in probe a.
    outer->setParameter (nullptr, holder.get());
    EXPECT_EQ (outer->getTarget(), node ("a")->getParameterFromIndex (0)->getDynamicParameter());
    EXPECT_DOUBLE_EQ (probeValue (node ("a")), 0.0) << "the outer holder's own value reaches its new target";

    // Disconnected: the value stays with the holder, the range is 0..1.
    holder->setParameter (nullptr, nullptr);
    holder->call (0.125);
    EXPECT_DOUBLE_EQ (holder->getDisplayValue(), 0.125);
    // Probe a keeps the 0.0 it got from outer, so the 0.125 did not travel over the old
    // connection.
    EXPECT_DOUBLE_EQ (probeValue (node ("a")), 0.0);
    EXPECT_TRUE (holder->getRange().isIdentity());

    // updateRange reaches nothing while the forwarding mark is set.
    holder->setParameter (nullptr, node ("b")->getParameterFromIndex (0)->getDynamicParameter());
    juce::ValueTree wide ("Parameter");
    wide.setProperty (ids::MinValue, 0.0, nullptr);
    wide.setProperty (ids::MaxValue, 50.0, nullptr);
    // The same tree is passed again after the mark is cleared, so the mark alone explains why the
    // end first stays at 1.0 and then becomes 50.0.
    holder->updateRange (wide);
    EXPECT_DOUBLE_EQ (holder->getRange().rng.end, 1.0);
    holder->setForwarding (false);
    holder->updateRange (wide);
    EXPECT_DOUBLE_EQ (holder->getRange().rng.end, 50.0);
}

// An empty connection list, an invalid tree and a null node each give a null target, not an empty
// chain, so whoever uses the result has to expect null.
TEST_F (DynamicChains, WithoutConnectionsThereIsNoTarget)
{
    build (makeMacroNetwork ({ 0.0, 1.0 }, 0.5, {}, { makeProbeTree ("a") }));
    auto* macro = macroOf (node ("net"));

    EXPECT_EQ (parameter::createChainFromConnections (node ("net"), macro->getConnectionsTree(), true), nullptr);
    EXPECT_EQ (parameter::createChainFromConnections (node ("net"), {}, true), nullptr);
    EXPECT_EQ (parameter::createChainFromConnections (nullptr, macro->getConnectionsTree(), true), nullptr);
    EXPECT_EQ (macro->getHolder().getTarget(), nullptr);
}

} // namespace nodeflow::testfamily
