// Node properties: typed settings kept in a node's "Properties" tree, their cached values
// and change callbacks, and the combo box that edits a mode property.

#include "NetworkTestFixture.h"

#include "node_network/properties/NodeProperty.h"
#include "quor_test/MessagePump.h"

namespace nodeflow::testfamily
{

// The fixture's one addition looks into the tree itself, so that the tests can compare what is
// stored there with what a property has cached.
struct NodeProperties : public NetworkFixture
{
    // Walks from the node to its "Properties" child and on to the entry with the id. A missing
    // list or entry gives an invalid tree, whose properties read as void, so an expectation on it
    // fails instead of crashing. The node itself must exist, since its pointer is used unchecked.
    juce::ValueTree propertyTree (const juce::String& nodeId, const juce::String& id) const
    {
        return node (nodeId)->getValueTree().getChildWithName (ids::Properties).getChildWithProperty (ids::ID, id);
    }
};

TEST_F (NodeProperties, ANewNodeGetsTheDefaultsALoadedOneKeepsItsValues)
{
    // The entry with 50 has to be in the tree before the network is built, so that initialise
    // meets an existing value that differs from the default of 20.
    auto stored = makeGainTree ("loaded", 1.0);
    juce::ValueTree properties (ids::Properties);
    juce::ValueTree smoothing (ids::Property);
    smoothing.setProperty (ids::ID, "SmoothingTime", nullptr);
    smoothing.setProperty (ids::Value, 50, nullptr);
    properties.appendChild (smoothing, nullptr);
    stored.appendChild (properties, nullptr);

    build (makeNetworkTree ("net", { makeGainTree ("fresh", 1.0), stored }));

    NodePropertyT<int> freshTime ("SmoothingTime", 20), loadedTime ("SmoothingTime", 20);
    NodePropertyT<juce::String> mode ("Mode", "Linear Ramp");
    NodePropertyT<bool> flag ("Enabled", true);

    juce::Array<juce::var> calls;
    // Set before initialise, so that the value found while binding is recorded too.
    loadedTime.setAdditionalCallback ([&] (juce::Identifier id, juce::var v) {
        EXPECT_EQ (id, ids::Value);
        calls.add (v);
    });

    // The name given to the constructor is not reported as the id until the property is bound to a
    // node.
    EXPECT_EQ (freshTime.getId(), "") << "unbound";
    EXPECT_TRUE (freshTime.initialise (node ("fresh")));
    mode.initialise (node ("fresh"));
    flag.initialise (node ("fresh"));
    loadedTime.initialise (node ("loaded"));

    EXPECT_EQ (freshTime.getId(), "SmoothingTime");
    EXPECT_EQ ((int) propertyTree ("fresh", "SmoothingTime")[ids::Value], 20);
    EXPECT_EQ (propertyTree ("fresh", "Mode")[ids::Value].toString(), "Linear Ramp");
    EXPECT_TRUE ((bool) propertyTree ("fresh", "Enabled")[ids::Value]);
    EXPECT_EQ (freshTime.getValue(), 20);

    EXPECT_EQ (loadedTime.getValue(), 50);
    // Binding to a stored value calls back once, with the loaded 50. A call for the default of 20
    // first would make this two.
    ASSERT_EQ (calls.size(), 1);
    EXPECT_EQ ((int) calls[0], 50);
    EXPECT_EQ (propertyTree ("loaded", "SmoothingTime").getParent().getNumChildren(), 1) << "one child per id";

    // A widget edits the tree through the value.
    auto value = freshTime.asJuceValue();
    // Assigning to the juce::Value writes through to the tree, and the cache has followed by the
    // next line, without messages being pumped.
    value = 35;
    EXPECT_EQ (freshTime.getValue(), 35);
}

TEST_F (NodeProperties, StoreValueUpdatesTreeAndCacheWithoutItsOwnCallback)
{
    build (makeNetworkTree ("net", { makeGainTree ("g", 1.0) }));

    NodePropertyT<int> time ("SmoothingTime", 20);
    int numCalls = 0;
    time.setAdditionalCallback ([&] (juce::Identifier, juce::var) { ++numCalls; });

    time.storeValue (7, nullptr);
    EXPECT_EQ (time.getValue(), 7) << "unbound: the cache alone";

    time.initialise (node ("g"));
    // Binding can call the callback, as the loaded property in the test above shows, so the count
    // restarts here and covers storeValue alone.
    numCalls = 0;
    time.storeValue (30, nullptr);
    EXPECT_EQ ((int) propertyTree ("g", "SmoothingTime")[ids::Value], 30);
    EXPECT_EQ (time.getValue(), 30);
    EXPECT_EQ (numCalls, 0);

    // Another path (a script editing the tree) does call it.
    propertyTree ("g", "SmoothingTime").setProperty (ids::Value, 31, nullptr);
    // The cache and the callback are both up to date as soon as setProperty returns.
    EXPECT_EQ (time.getValue(), 31);
    EXPECT_EQ (numCalls, 1);
}

TEST_F (NodeProperties, TheCacheEqualsTheTreeAfterUndoRedoAndAChangeBackToAnEarlierValue)
{
    build (makeNetworkTree ("net", { makeGainTree ("g", 1.0) }));

    NodePropertyT<juce::String> mode ("Mode", "Linear Ramp");
    mode.initialise (node ("g"));
    auto& um = enableUndo();
    // A ValueTree is a handle to shared data, so this one copy sees each later store, undo and
    // redo.
    auto tree = propertyTree ("g", "Mode");

    // Undo and redo of a stored value.
    mode.storeValue ("Peak", &um);
    // Closes the transaction that holds the store. The undo manager starts a new one only with its
    // next action, so undo reverts "Peak" and not an empty step.
    um.beginNewTransaction();
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (tree[ids::Value].toString(), "Linear Ramp");
    EXPECT_EQ (mode.getValue(), "Linear Ramp");
    ASSERT_TRUE (um.redo());
    EXPECT_EQ (tree[ids::Value].toString(), "Peak");
    EXPECT_EQ (mode.getValue(), "Peak");

    // Another path sets a value, the property stores another, the other path sets the
    // first value again.
    tree.setProperty (ids::Value, "A", nullptr);
    // Tree and cache go A, B, A. A property that remembered the last outside value and skipped an
    // equal one would take the second "A" for old news and keep "B" in its cache.
    mode.storeValue ("B", nullptr);
    tree.setProperty (ids::Value, "A", nullptr);
    EXPECT_EQ (mode.getValue(), "A");
}

TEST_F (NodeProperties, ValuesOfAnotherTypeAreConverted)
{
    build (makeNetworkTree ("net", { makeGainTree ("g", 1.0) }));

    NodePropertyT<int> number ("BlockSize", 64);
    number.initialise (node ("g"));
    auto tree = propertyTree ("g", "BlockSize");

    // Text is parsed, with 0 for text that is no number. 3.9 is cut to 3, 1e12 is held at the
    // largest int and NaN becomes 0. Each expected number differs from the one before it, starting
    // from 64, so a cache that missed a change fails its row.
    const struct { juce::var stored; int expected; } cases[] = {
        { "12", 12 }, { "abc", 0 }, { "-5", -5 }, { 3.9, 3 }, { "1e12", std::numeric_limits<int>::max() },
        { std::numeric_limits<double>::quiet_NaN(), 0 }, { true, 1 },
    };

    for (const auto& c : cases)
    {
        tree.setProperty (ids::Value, c.stored, nullptr);
        EXPECT_EQ (number.getValue(), c.expected) << c.stored.toString();
    }
}

TEST_F (NodeProperties, TheComboBoxShowsAndStoresTheMode)
{
    build (makeNetworkTree ("net", { makeGainTree ("g", 1.0) }));
    auto& um = enableUndo();

    // Held by pointer because the test destroys the box while one of its updates is still waiting.
    auto box = std::make_unique<ComboBoxWithModeProperty> ("Linear Ramp", "Mode");
    box->initModes ({ "Linear Ramp", "Peak", "Hold" }, node ("g"));
    box->initModes ({ "Other" }, node ("g"));

    EXPECT_EQ (box->getNumItems(), 3) << "the first list stays";
    EXPECT_EQ (box->getItemText (1), "Peak");
    // The text is set by a message, so it must be waited for, unlike the tree and the cache.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return box->getText() == "Linear Ramp"; }));

    // Keeps the selection in a transaction of its own, so that the undo below takes back nothing
    // recorded earlier.
    um.beginNewTransaction();
    // Item ids count from 1, so id 2 is the item at index 1, "Peak". The synchronous notification
    // lets the tree be read on the next line.
    box->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (propertyTree ("g", "Mode")[ids::Value].toString(), "Peak");
    EXPECT_EQ (box->getModeProperty().getValue(), "Peak");

    ASSERT_TRUE (um.undo());
    EXPECT_EQ (box->getModeProperty().getValue(), "Linear Ramp");
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return box->getText() == "Linear Ramp"; }));

    // A pending text update of a box that is gone is dropped (messages are delivered in
    // order: once the later one arrived, the earlier one has run).
    propertyTree ("g", "Mode").setProperty (ids::Value, "Hold", nullptr);
    box.reset();
    bool later = false;
    // The lambda refers to a local variable, so the test has to wait until it has run before
    // returning.
    juce::MessageManager::callAsync ([&later] { later = true; });
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return later; }));
}

} // namespace nodeflow::testfamily
