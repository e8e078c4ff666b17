// Node parameters: how tree values, ranges and script calls reach the run-time target.

#include "NetworkTestFixture.h"

using namespace nodeflow;
using namespace nodeflow::testfamily;

namespace parameter_tests
{
/** A run-time target that records what reaches it and what it sees meanwhile. */
struct RecordingTarget : public parameter::dynamic_base
{
    // The network is kept as a plain pointer and is read again on each call, so it has to stay
    // alive for as long as values can reach this target.
    explicit RecordingTarget (DspNetwork* n) : network (n) {}

    // The locks and the voice handler are looked at inside the call, while the send is still going
    // on. Looked at after the send they would already show the restored state.
    void call (double v) noexcept override
    {
        // The base class gets the value first, so Parameter::getValue() can answer with what was
        // last sent and not only with what the tree stores.
        dynamic_base::call (v);
        values.add (v);

        auto* handler = network->getRootVoiceHandler();
        // True when the thread that makes this call is the very one the voice handler has noted as
        // served. The handler answers 0 while no thread is noted.
        servedThisThread.add (handler->getThreadServed() == quor::ReadWriteSpinLock::currentThreadId());

        auto* lock = network->getNetworkLock();
        writeLockedHere.add (lock->writeAccessIsLockedByCurrentThread());
        writePending.add (lock->isWritePending());
    }

    // The base class has to take the range over as well, since getRange() is read from it later.
    // The counter only tells how often that happened.
    void updateRange (const juce::ValueTree& t) override
    {
        dynamic_base::updateRange (t);
        ++numRangeUpdates;
    }

    DspNetwork* network;
    juce::Array<double> values;
    // These arrays and values grow by one entry per call, so equal indices belong to the same
    // call. That no longer holds once a test clears values alone.
    juce::Array<bool> servedThisThread, writeLockedHere, writePending;
    int numRangeUpdates = 0;
};
} // namespace parameter_tests

using parameter_tests::RecordingTarget;

// One gain node with a stored value of 0.5. Each test works on the node's first parameter, either
// through the parameter object or by writing to its tree directly.
struct ParameterTest : public NetworkFixture
{
    // The network has to be built before its node can be looked up. Calling this again builds a
    // new network and points parameter and tree at it, which the number text test relies on.
    void SetUp() override
    {
        build (makeNetworkTree ("net", { makeGainTree ("g", 0.5) }));
        parameter = node ("g")->getParameterFromIndex (0);
        tree = parameter->getTreeWithValue();
    }

    // Puts a recording target in place of the current one. The tests never delete the returned
    // pointer, and they read it only until the next target is installed or the target is removed.
    RecordingTarget* install()
    {
        auto* t = new RecordingTarget (network.get());
        parameter->setDynamicParameter (t);
        return t;
    }

    Parameter* parameter = nullptr;
    juce::ValueTree tree;
};

TEST_F (ParameterTest, InstallingATargetSendsTheStoredValueAtOnce)
{
    auto* t = install();
    // No value has been set here: the 0.5 is the one the tree was built with, passed on by the
    // installation itself, together with one range update.
    EXPECT_EQ (t->values, juce::Array<double> ({ 0.5 }));
    EXPECT_EQ (t->numRangeUpdates, 1);
    EXPECT_EQ (t->getRange().rng.end, 2.0);

    // A tree without "Value" sends nothing.
    tree.removeProperty ("Value", nullptr);
    auto* quiet = install();
    EXPECT_TRUE (quiet->values.isEmpty());
}

TEST_F (ParameterTest, AValueWrittenTwiceIsSentOnce)
{
    auto* t = install();
    // The installation has already sent 0.5. It is dropped here so that only the writes below are
    // counted.
    t->values.clear();

    tree.setProperty ("Value", 0.75, nullptr);
    // A ValueTree tells its listeners nothing when a property is set to the value it already has,
    // so this write ends in the tree. The setter in the next line has to be just as quiet.
    tree.setProperty ("Value", 0.75, nullptr);
    parameter->setValueInTree (0.75);
    EXPECT_EQ (t->values, juce::Array<double> ({ 0.75 }));

    parameter->setValueInTree (0.25);
    EXPECT_EQ (t->values, juce::Array<double> ({ 0.75, 0.25 }));
    EXPECT_EQ (node<GainNode> ("g")->getObject().gain.load(), 0.5f); // the test target replaced the node's
}

TEST_F (ParameterTest, SetValueAsyncReachesTheTargetButNotTheTree)
{
    auto* t = install();
    // This goes to the target alone. Afterwards the parameter answers 1.25 while the tree still
    // holds 0.5, so the two may differ until the tree is written.
    parameter->setValueNow (1.25);

    EXPECT_EQ (t->values.getLast(), 1.25);
    EXPECT_EQ (parameter->getValue(), 1.25);
    EXPECT_EQ ((double) tree["Value"], 0.5);

    // Without a target the tree answers.
    parameter->setDynamicParameter (nullptr);
    // The 1.25 was held by the target and is gone with it, so the answer falls back to the stored
    // 0.5.
    EXPECT_EQ (parameter->getValue(), 0.5);
    parameter->setValueNow (0.9); // nothing to send to, nothing happens
    EXPECT_EQ (parameter->getValue(), 0.5);
}

TEST_F (ParameterTest, RangeKeysReRangeTheTargetButInvertedAloneDoesNot)
{
    auto* t = install();

    struct Case
    {
        const char* key;
        juce::var value;
        bool reRanges;
    };

    // The values differ from the stored ones, because an equal write would notify nobody and a row
    // that expects an update would fail.
    const Case cases[] = {
        { "Inverted", true, false },
        { "MinValue", 0.1, true },
        { "MaxValue", 4.0, true },
        { "StepSize", 0.5, true },
        { "SkewFactor", 0.3, true },
        { "Value", 0.2, false },
        { "Comment", "x", false },
    };

    for (const auto& c : cases)
    {
        // The counter runs on through the table, so each row compares with its own start. It is 1
        // after the installation, stays 1 for "Inverted", climbs to 5 by "SkewFactor" and stays
        // there for the last two rows.
        const auto before = t->numRangeUpdates;
        tree.setProperty (c.key, c.value, nullptr);
        EXPECT_EQ (t->numRangeUpdates, before + (c.reRanges ? 1 : 0)) << c.key;
    }

    const auto r = t->getRange();
    EXPECT_EQ (r.rng.start, 0.1);
    EXPECT_EQ (r.rng.end, 4.0);
    EXPECT_EQ (r.rng.interval, 0.5);
    EXPECT_DOUBLE_EQ (r.rng.skew, 0.3);
}

TEST_F (ParameterTest, SetRangePropertyOnlyTakesTheFourRangeKeys)
{
    auto* t = install();

    // 1.9 would fit the range, which ends at 2.0, so it is the key that is turned down here and
    // not the size of the value.
    parameter->setRangeProperty ("Value", 1.9);
    parameter->setRangeProperty ("Automated", true);
    EXPECT_EQ ((double) tree["Value"], 0.5);
    // A refused key is not created in the tree either.
    EXPECT_FALSE (tree.hasProperty ("Automated"));

    parameter->setRangeProperty ("MaxValue", 8.0);
    EXPECT_EQ ((double) tree["MaxValue"], 8.0);
    EXPECT_EQ (t->getRange().rng.end, 8.0);
}

TEST_F (ParameterTest, RangeObjectsRoundTripWithTheirKeysInOrder)
{
    tree.setProperty ("MinValue", 20.0, nullptr);
    tree.setProperty ("MaxValue", 20000.0, nullptr);
    tree.setProperty ("SkewFactor", 0.25, nullptr);

    const auto object = parameter->getRangeObject();
    auto* o = object.getDynamicObject();
    ASSERT_NE (o, nullptr);

    juce::StringArray keys;

    for (const auto& p : o->getProperties())
        keys.add (p.name.toString());

    // StringArray compares element by element, so this checks the order of the keys too: the skew
    // comes before the step size.
    EXPECT_EQ (keys, juce::StringArray ({ "MinValue", "MaxValue", "SkewFactor", "StepSize", "Inverted" }));
    EXPECT_EQ ((double) object["MinValue"], 20.0);
    EXPECT_EQ ((double) object["MaxValue"], 20000.0);
    EXPECT_EQ ((double) object["SkewFactor"], 0.25);
    EXPECT_FALSE ((bool) object["Inverted"]);

    // An inverted range is stored with exchanged ends and reads back as inverted.
    auto* inverted = new juce::DynamicObject();
    inverted->setProperty ("MinValue", 1.0);
    inverted->setProperty ("MaxValue", 3.0);
    inverted->setProperty ("Inverted", true);
    // The var takes a counted reference to the object, which frees it later. The range 1..3 marked
    // as inverted is stored as MinValue 3 and MaxValue 1, and is given back as 1..3 with the mark
    // set.
    parameter->setRangeFromObject (juce::var (inverted));
    EXPECT_EQ ((double) tree["MinValue"], 3.0);
    EXPECT_EQ ((double) tree["MaxValue"], 1.0);
    EXPECT_TRUE ((bool) parameter->getRangeObject()["Inverted"]);
    EXPECT_EQ ((double) parameter->getRangeObject()["MinValue"], 1.0);

    // Anything but an object stores the default range.
    parameter->setRangeFromObject (42);
    EXPECT_EQ ((double) tree["MinValue"], 0.0);
    EXPECT_EQ ((double) tree["MaxValue"], 1.0);
    EXPECT_EQ ((double) tree["StepSize"], 0.0);
    EXPECT_EQ ((double) tree["SkewFactor"], 1.0);
}

// A network file read from XML holds every number as text, and scripts pass text too: a text
// whose exponent an int cannot hold reads as "0" reads (parser_text), where JUCE's reader wrapped
// the exponent and read 1e10.
TEST_F (ParameterTest, ANumberTextWithAnExponentBeyondAnIntReadsAsZero)
{
    // One way for a number to get in: read writes the given text by that way and returns what
    // arrives at the other end. The fixture is passed in, so the table's functions need not
    // capture it.
    struct Row
    {
        const char* name;
        std::function<double (ParameterTest& f, const juce::var& number)> read;
    };

    // Calls a method as a script does: the name is looked up for its slot, and the slot is then
    // called with one argument.
    auto callScript = [] (Parameter* p, const char* name, const juce::var& argument) {
        int slot = -1, numArgs = -1;
        EXPECT_TRUE (p->findFunction (name, slot, numArgs)) << name;
        juce::var args[] = { argument };
        p->callFunction (slot, args, 1);
    };

    // Makes a reader for one range key. The object holds that key alone, so the text under test is
    // the only number handed over.
    auto rangeFromObject = [] (const char* key) {
        return [key] (ParameterTest& f, const juce::var& number) {
            auto* o = new juce::DynamicObject();
            o->setProperty (key, number);
            f.parameter->setRangeFromObject (juce::var (o));
            return (double) f.parameter->getRangeObject()[key];
        };
    };

    const Row rows[] = {
        { "stored value read without a target", [] (ParameterTest& f, const juce::var& number) {
              f.tree.setProperty ("Value", number, nullptr);
              return f.parameter->getValue();
          } },
        { "stored default value", [] (ParameterTest& f, const juce::var& number) {
              f.tree.setProperty ("DefaultValue", number, nullptr);
              return f.parameter->getDefaultValue();
          } },
        { "stored value sent when a target is installed", [] (ParameterTest& f, const juce::var& number) {
              // The tree is written before the installation, so the text is read by the first
              // send. The next row installs first, so there the text arrives through the tree's
              // change message.
              f.tree.setProperty ("Value", number, nullptr);
              return f.install()->values.getLast();
          } },
        { "value written to the tree while a target listens", [] (ParameterTest& f, const juce::var& number) {
              auto* t = f.install();
              f.tree.setProperty ("Value", number, nullptr);
              return t->values.getLast();
          } },
        { "script setValueAsync", [callScript] (ParameterTest& f, const juce::var& number) {
              auto* t = f.install();
              callScript (f.parameter, "setValueAsync", number);
              return t->values.getLast();
          } },
        { "script setValueSync", [callScript] (ParameterTest& f, const juce::var& number) {
              callScript (f.parameter, "setValueSync", number);
              return (double) f.tree["Value"];
          } },
        { "range object MinValue", rangeFromObject ("MinValue") },
        { "range object MaxValue", rangeFromObject ("MaxValue") },
        { "range object SkewFactor", rangeFromObject ("SkewFactor") },
        { "range object StepSize", rangeFromObject ("StepSize") },
    };

    for (const auto& row : rows)
    {
        auto readFresh = [&] (const char* text) {
            // Without this a row would start with the value, range and target left by the reading
            // before it.
            SetUp(); // a network of its own for every reading
            return row.read (*this, text);
        };

        // 4294967306 is 2^32 + 10, so an exponent wrapped to 32 bits becomes 10 and the text reads
        // as 1e10. The result is compared with the reading of "0" and not with the number 0,
        // because a range may correct a zero, for example as a skew.
        EXPECT_EQ (readFresh ("1e4294967306"), readFresh ("0")) << row.name;
    }
}

TEST_F (ParameterTest, AValueIsSentWithTheSendingThreadMarkedAsServingAllVoices)
{
    auto* t = install();
    auto* handler = network->getRootVoiceHandler();

    parameter->setValueInTree (0.6);
    parameter->setValueNow (0.7);

    EXPECT_EQ (t->servedThisThread.getLast(), true);
    // The last entry comes from setValueNow and the one before it from setValueInTree, so both
    // ways of sending are checked. The installation's own entry lies before these two.
    EXPECT_EQ (t->servedThisThread[t->servedThisThread.size() - 2], true);
    EXPECT_EQ (handler->getThreadServed(), 0); // restored afterwards
}

TEST_F (ParameterTest, TargetsAreSwappedUnderTheWriteLockOnceTheNetworkIsLive)
{
    // Installing sends the stored value during the swap, so the recorded flags describe the swap
    // itself. Before prepare() the write is only announced as pending, without the lock being
    // held.
    auto* beforePreparation = install();
    EXPECT_FALSE (beforePreparation->writeLockedHere.getLast());
    EXPECT_TRUE (beforePreparation->writePending.getLast()); // raised for the swap
    EXPECT_FALSE (network->getNetworkLock()->isWritePending());

    prepare (44100.0, 64);
    auto* live = install();
    // After prepare() the same swap holds the write lock on the calling thread, and the next line
    // checks that it has been let go again.
    EXPECT_TRUE (live->writeLockedHere.getLast());
    EXPECT_FALSE (network->getNetworkLock()->writeAccessIsLocked());
}

TEST_F (ParameterTest, ScriptMethodsAndConstants)
{
    int slot = -1, numArgs = -1;

    for (const auto* name : { "getValue", "addConnectionFrom", "setValueAsync", "setValueSync", "setRangeProperty",
                              "getId", "setRangeFromObject", "getRangeObject" })
        EXPECT_TRUE (parameter->findFunction (name, slot, numArgs)) << name;

    for (const auto* name : { "MinValue", "MaxValue", "MidPoint", "StepSize" })
    {
        const auto index = parameter->findConstant (name);
        ASSERT_GE (index, 0) << name;
        // Each constant has its own name as its value, so a script can pass it on wherever a range
        // key is expected.
        EXPECT_EQ (parameter->getConstantValue (index).toString(), name);
    }

    ASSERT_TRUE (parameter->findFunction ("setValueSync", slot, numArgs));
    juce::var args[] = { 1.5 };
    parameter->callFunction (slot, args, 1);
    EXPECT_EQ ((double) tree["Value"], 1.5);
    // No recording target is installed in this test, so the node's own target is still connected
    // and the value written to the tree arrives in the gain. 1.5 is exact as a float, so a plain
    // comparison will do.
    EXPECT_EQ (node<GainNode> ("g")->getObject().gain.load(), 1.5f);
}
