// Every reader of outside trees stops at the shared depth ceiling, whatever deeper limit its
// caller asks for, and does so on a thread with a small stack: JUCE's XML parser, the element's
// destructor, ValueTree::fromXml and a value tree's destructor all recurse once per level.

#include "tools/platform/OutsideData.h"
#include "tools/valuetree/BoundedValueTreeReader.h"
#include "tools/valuetree/BoundedXmlReader.h"
#include "tools/valuetree/OutsideTreeDepth.h"

#include "quor_test/NestedInputs.h"
#include "quor_test/SmallStackThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using namespace quor;

/** A host's worker thread may have no more than this. */
constexpr size_t smallStack = 256 * 1024 * test::sanitizerStackFactor;

using test::depthOf;
using test::nestedElement;
using test::nestedMarkup;
using test::nestedTreeBytes;

// Callers that ask for far more depth than the ceiling (as a settings reader whose depth was
// its tag count did) get the ceiling: 10,000 levels are refused before JUCE's parser runs and
// before any tree is built; the ceiling itself is read and freed on the small stack.
TEST (OutsideTreeDepth, EveryReaderRefusesTreesDeeperThanTheCeilingOnASmallStack)
{
    constexpr BoundedXmlReader::Limits generous { 64 * 1024 * 1024, 1000000, 1000000 };
    constexpr BoundedXmlReader::TreeLimits treeLimits { 1000000, 16, 1024 };
    const auto xmlRefusal = "its elements nest deeper than " + juce::String (maxOutsideTreeDepth) + " levels";
    const auto binaryRefusal = "the tree is nested deeper than " + juce::String (maxOutsideTreeDepth) + " levels";

    struct Case
    {
        const char* reader;
        std::function<juce::Result (int depth, juce::ValueTree& tree)> read;
        juce::String refusal;
    };

    // A parser of markup into an element, read on into a tree as its callers do.
    using Parse = juce::Result (*) (const juce::String&, const BoundedXmlReader::Limits&, std::unique_ptr<juce::XmlElement>&);
    auto parsedInto = [&] (Parse parse)
    {
        return [&, parse] (int depth, juce::ValueTree& tree) {
            std::unique_ptr<juce::XmlElement> xml;
            auto r = parse (nestedMarkup (depth), generous, xml);
            if (xml != nullptr)
                tree = juce::ValueTree::fromXml (*xml);
            return r;
        };
    };

    const Case cases[] = {
        { "BoundedXmlReader::parse", parsedInto (&BoundedXmlReader::parse), xmlRefusal },
        { "BoundedXmlReader::readTree", [&] (int depth, juce::ValueTree& tree) {
              const auto text = nestedMarkup (depth);
              return BoundedXmlReader::readTree (text.toRawUTF8(), text.getNumBytesAsUTF8(), generous, treeLimits, tree);
          }, xmlRefusal },
        { "outside_data::parseXml", parsedInto (&outside_data::parseXml), xmlRefusal },
        { "BoundedXmlReader::elementToTree", [&] (int depth, juce::ValueTree& tree) {
              // An element tree from elsewhere (not this reader's parse): built here only
              // for depths a small stack can free.
              return BoundedXmlReader::elementToTree (*nestedElement (juce::jmin (depth, 2 * maxOutsideTreeDepth)), treeLimits, tree);
          }, xmlRefusal },
        { "BoundedValueTreeReader::read", [&] (int depth, juce::ValueTree& tree) {
              const auto bytes = nestedTreeBytes (depth);
              return BoundedValueTreeReader::read (bytes.getData(), bytes.getSize(), tree, nullptr, 1000000);
          }, binaryRefusal },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reader);

        test::runOnThreadWithStack (smallStack, [&]
        {
            juce::ValueTree tree;
            const auto r = c.read (10000, tree);
            EXPECT_TRUE (r.failed());
            EXPECT_TRUE (r.getErrorMessage().contains (c.refusal)) << r.getErrorMessage();
            EXPECT_FALSE (tree.isValid()) << "a tree " << depthOf (tree) << " levels deep was built";

            juce::ValueTree atTheCeiling;
            const auto accepted = c.read (maxOutsideTreeDepth, atTheCeiling);
            EXPECT_TRUE (accepted.wasOk()) << accepted.getErrorMessage();
            EXPECT_EQ (depthOf (atTheCeiling), maxOutsideTreeDepth);
        });
    }
}

} // namespace
