/*
 * Checks how a parameter description holds its name, range, default value and tree position, and
 * how its callback reaches a target. The tests build descriptions directly or from a value tree
 * and read them back through public members. Each test creates its own objects, so none depends on
 * another having run first.
 */
#include "nodeflow/core/ParameterDescription.h"

#include <gtest/gtest.h>

namespace nodeflow
{
namespace parameterdescriptiontests
{

TEST (ParameterDescriptionName, KeepsNamesBelow32BytesOnly)
{
    const juce::String umlaut (juce::CharPointer_UTF8 ("\xc3\xa4")); // two bytes in UTF-8

    struct Case { juce::String name; bool kept; };
    const Case cases[] = {
        { juce::String::repeatedString ("a", 31), true },
        { juce::String::repeatedString ("a", 32), false },
        { juce::String::repeatedString (umlaut, 15) + "a", true },  // 31 bytes
        { juce::String::repeatedString (umlaut, 16), false },       // 32 bytes, 16 characters
        { {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ParameterDescription fromName (c.name);
        EXPECT_EQ (fromName.getName(), c.kept ? c.name : juce::String());
        EXPECT_EQ (fromName.hasName, c.name.isNotEmpty()) << "a given name counts even when dropped";

        juce::ValueTree tree ("Parameter");
        tree.setProperty ("ID", c.name, nullptr);
        // The tree route differs from the constructor: a name of 32 bytes leaves hasName false
        // here, but true above.
        EXPECT_EQ (ParameterDescription (tree).hasName, c.kept);

        ParameterDescription renamed ("Old");
        EXPECT_EQ (renamed.setName (c.name), c.kept);
        EXPECT_EQ (renamed.getName(), c.kept ? c.name : juce::String ("Old"));
    }
}

TEST (ParameterDescriptionRange, ValueNamesMakeAStepRangeFromTwoNamesOn)
{
    ParameterDescription p ("Mode", InvertibleParameterRange (-5, 5, 0.5, 2.0, true));

    p.setValueNames ({ "Only" });
    EXPECT_EQ (p.getRange(), InvertibleParameterRange (-5, 5, 0.5, 2.0, true));
    EXPECT_EQ (p.valueNames.size(), 1);

    // Three names give the indices 0 to 2 in steps of 1; the skew of 2.0 and the inversion from
    // construction are dropped.
    p.setValueNames ({ "Sine", "Saw", "Square" });
    EXPECT_EQ (p.getRange(), InvertibleParameterRange (0, 2, 1, 1, false));
}

TEST (ParameterDescriptionRange, SkewForCentrePutsTheValueInTheMiddle)
{
    ParameterDescription p ("Frequency", { 20.0, 20000.0 });
    // Without a skew, the middle of 20 to 20000 would be 10010.
    p.setSkewForCentre (1000.0);

    // Float fields: the centre comes back within float precision.
    EXPECT_NEAR (p.getRange().convertFrom0to1 (0.5, false), 1000.0, 0.01);
    EXPECT_NEAR (p.getRange().convertTo0to1 (1000.0, false), 0.5, 1e-6);
}

TEST (ParameterDescriptionTree, ATreeRoundTripKeepsRangeDefaultAndPosition)
{
    ParameterDescription p ("Cutoff", InvertibleParameterRange (0.0, 10.0, 0.5, 1.0, true));
    p.defaultValue = 2.5f;

    const auto tree = p.createValueTree();
    EXPECT_EQ (tree.getType().toString(), "Parameter");
    EXPECT_EQ (tree["ID"].toString(), "Cutoff");
    EXPECT_EQ ((double) tree["MinValue"], 10.0) << "inverted: ends exchanged";
    EXPECT_EQ ((double) tree["Value"], 2.5);
    EXPECT_EQ ((double) tree["DefaultValue"], 2.5);

    juce::ValueTree parameters ("Parameters");
    // The index comes from the position in the parent, so the tree must be appended before it is
    // read back; the empty sibling ahead of it makes the expected index 1.
    parameters.appendChild (juce::ValueTree ("Parameter"), nullptr);
    parameters.appendChild (tree, nullptr);

    const ParameterDescription back (tree);
    EXPECT_EQ (back.index, 1);
    EXPECT_EQ (back.getName(), "Cutoff");
    // The ends were written exchanged, so reading has to exchange them again for the inverted
    // range to compare equal.
    EXPECT_EQ (back.getRange(), p.getRange());
    EXPECT_EQ (back.defaultValue, 2.5f);
    EXPECT_EQ (ParameterDescription (juce::ValueTree ("Parameter")).index, -1) << "no parent";
}

TEST (ParameterDescriptionCallback, CallsOnlyWhenObjectAndFunctionAreSet)
{
    struct Target
    {
        void set (double v) { value = v; ++calls; }
        double value = 0.0;
        int calls = 0;
    } target;

    ParameterDescription p ("Gain");
    p.callback.call (1.0); // nothing bound: nothing happens

    p.callback.bind<&Target::set> (target);
    p.callback.call (0.75);
    EXPECT_EQ (target.value, 0.75);

    auto copy = p; // records are copied freely, the binding with them
    // The copy calls the same target, which therefore has to outlive the description and its
    // copies.
    copy.callback.call (0.5);
    EXPECT_EQ (target.value, 0.5);

    p.callback.set (&target, nullptr);
    p.callback.call (0.1);
    p.callback.clear();
    p.callback.call (0.2);
    // The two calls are 0.75 and 0.5: 1.0 came before the binding, 0.1 had an object but no
    // function, and 0.2 followed clear().
    EXPECT_EQ (target.calls, 2);
}

} // namespace parameterdescriptiontests
} // namespace nodeflow
