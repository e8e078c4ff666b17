// Outside XML becomes a value tree only through the bounded reader and the element checks
// (outside_data::parseXmlTree, readXmlTree): a hostile document is refused with its reason
// within bounded memory, and a sound one becomes the tree JUCE's own conversion makes of it.

#include "tools/platform/OutsideData.h"

#include "quor_test/HostileXmlDocuments.h"
#include "quor_test/MemoryLimit.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace outside_xml_tree_tests
{
using namespace quor;

/** A folder of this test's own, gone when the test ends. */
struct Folder
{
    // Created when a Folder is constructed and deleted by its destructor, so the local declared
    // first in a test outlives the readers that write into it. A copied Folder would delete the
    // same path early; pass the juce::File instead.
    const juce::File file = quor::test::createUniqueTemporaryFolder ("outside_xml_tree");
    ~Folder() { file.deleteRecursively(); }
};

struct Reader
{
    const char* name;
    std::function<juce::Result (const juce::String&, juce::ValueTree&)> read;
};

// Lets one test body run the same text from memory and from disk. The lambda captures the
// juce::File by value, so it stays usable after this call returns, but only while the folder
// itself still exists.
std::vector<Reader> readers (const juce::File& folder)
{
    return {
        { "parseXmlTree", [] (const juce::String& text, juce::ValueTree& tree) {
              return outside_data::parseXmlTree (text, outside_data::defaultXmlLimits, tree);
          } },
        { "readXmlTree", [folder] (const juce::String& text, juce::ValueTree& tree) {
              // The same file name serves every call. replaceWithText discards the previous
              // document, so calls must run one after another.
              const auto file = folder.getChildFile ("doc.xml");

              // A failed write comes back as an ordinary failure, which is why the hostile test
              // also checks the message and not just failed().
              if (! file.replaceWithText (text))
                  return juce::Result::fail ("the document could not be written");

              return outside_data::readXmlTree (file, outside_data::defaultXmlLimits, tree);
          } },
    };
}

TEST (OutsideXmlTree, HostileDocumentsAreRefusedWithTheirReasonWithinBoundedMemory)
{
    const Folder folder;

    for (const auto& reader : readers (folder.file))
    {
        for (const auto& c : test::hostileXmlDocuments ("Root"))
        {
            SCOPED_TRACE (juce::String (reader.name) + ": " + c.name);
            // This first read only measures memory, and its result is dropped. The text already
            // exists before the limit applies, so the budget covers the reading, not building the
            // document.
            EXPECT_TRUE (test::runsWithinMemory (256 * 1024 * 1024, [&] { juce::ValueTree t; reader.read (c.text, t); }));

            juce::ValueTree tree;
            const auto r = reader.read (c.text, tree);
            EXPECT_TRUE (r.failed());
            EXPECT_TRUE (r.getErrorMessage().contains (c.refusalPart)) << r.getErrorMessage();
            EXPECT_FALSE (tree.isValid());
        }
    }
}

TEST (OutsideXmlTree, SoundDocumentsBecomeTheTreeJuceMakesOfThem)
{
    const Folder folder;
    // 3000 rounds of 3 bytes give a 9000-byte block.
    juce::MemoryBlock bytes;

    for (int i = 0; i < 3000; ++i)
        bytes.append ("\x01\x7f\xff", 3);

    juce::String manyAttributes;

    for (int i = 0; i < 8000; ++i)
        manyAttributes << " a" << i << "=\"" << i << "\"";

    // JUCE's base64 text starts with the byte count and a dot, so "0." is an empty block. The last
    // two documents test size: 200 nested levels under Root make 201, and 100000 siblings plus
    // Root make 100001 elements.
    const juce::String documents[] = {
        "<Root gain=\"0.5\" name=\"a &amp; &lt;b&gt;\"><Child id=\"3\"/><Child id=\"4\"><Leaf/></Child></Root>",
        "<Root base64:data=\"" + bytes.toBase64Encoding() + "\" base64:empty=\"0.\"/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n  <Child" + manyAttributes + "/>\n</Root>\n",
        "<Root>" + test::nestedMarkup (200) + "</Root>",
        "<Root>" + juce::String::repeatedString ("<e x=\"1\"/>", 100000) + "</Root>",
    };

    for (const auto& reader : readers (folder.file))
    {
        for (const auto& text : documents)
        {
            // Some documents are very long, so only the first 60 characters label a failure.
            SCOPED_TRACE (juce::String (reader.name) + ": " + text.substring (0, 60));
            juce::ValueTree tree;
            const auto r = reader.read (text, tree);
            ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
            EXPECT_TRUE (tree.isEquivalentTo (juce::ValueTree::fromXml (*juce::parseXML (text))));
        }
    }

    // Equivalence alone would not show that the attribute became binary data. JUCE drops the
    // "base64:" prefix, so the property is named "data". The index 1 depends on the order of the
    // documents above.
    juce::ValueTree binary;
    ASSERT_TRUE (outside_data::parseXmlTree (documents[1], outside_data::defaultXmlLimits, binary).wasOk());
    ASSERT_NE (binary["data"].getBinaryData(), nullptr);
    EXPECT_EQ (*binary["data"].getBinaryData(), bytes);
}

// A reader of any XML a user has leaves text out, as JUCE's conversion leaves it out, and
// reads the rest; text left out is counted by no limit, and the default still refuses it.
TEST (OutsideXmlTree, TextLeftOutGivesTheTreeJuceMakesOfTheDocument)
{
    const Folder folder;
    const auto file = folder.file.getChildFile ("doc.xml");
    // Starts from the tree limits derived from the default XML limits and changes only the text
    // rule, so the other bounds still apply.
    auto leftOut = outside_data::treeLimitsFor (outside_data::defaultXmlLimits);
    leftOut.textElements = BoundedXmlReader::TextElements::leftOut;

    struct Case
    {
        const char* name;
        juce::String text;
    };

    const Case cases[] = {
        { "text in a child", "<root a=\"1\"><item>hello</item></root>" },
        { "text around and in children", "<root a=\"1\">before<item>hello</item>after<b x=\"2\"><c>deep</c>more</b></root>" },
        { "text of character data and references", "<root><![CDATA[<not/> markup]]>&amp;<item/></root>" },
        { "as many text elements as elements", "<root>" + juce::String::repeatedString ("<e>t</e>", 1000) + "</root>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithText (c.text));
        const auto xml = juce::parseXML (c.text);
        ASSERT_NE (xml, nullptr);
        const auto expected = juce::ValueTree::fromXml (*xml);

        juce::ValueTree tree;
        const auto r = outside_data::readXmlTree (file, outside_data::defaultXmlLimits, leftOut, tree);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        EXPECT_TRUE (tree.isEquivalentTo (expected));

        // Converts the element JUCE parsed, so the text rule is tested in the conversion without
        // the bounded parse before it.
        juce::ValueTree fromElement;
        ASSERT_TRUE (BoundedXmlReader::elementToTree (*xml, leftOut, fromElement).wasOk());
        EXPECT_TRUE (fromElement.isEquivalentTo (expected));

        // The element count sees only the elements that become the tree.
        auto fewElements = leftOut;
        // The largest case has 1000 "e" elements plus the root, exactly 1001. Counting its 1000
        // text elements too would give 2001 and a refusal.
        fewElements.maxElements = 1001;
        EXPECT_TRUE (BoundedXmlReader::elementToTree (*xml, fewElements, fromElement).wasOk());

        // Same file, without the changed tree limits: the refusal must mention text and leave the
        // tree invalid.
        juce::ValueTree refused;
        const auto byDefault = outside_data::readXmlTree (file, outside_data::defaultXmlLimits, refused);
        EXPECT_TRUE (byDefault.failed());
        EXPECT_TRUE (byDefault.getErrorMessage().contains ("text")) << byDefault.getErrorMessage();
        EXPECT_FALSE (refused.isValid());
    }

    // Text left out never lets a hostile document through.
    for (const auto& c : test::hostileXmlDocuments ("Root"))
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithText (c.text));
        juce::ValueTree tree;
        const auto r = outside_data::readXmlTree (file, outside_data::defaultXmlLimits, leftOut, tree);
        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains (c.refusalPart)) << r.getErrorMessage();
        EXPECT_FALSE (tree.isValid());
    }
}

} // namespace outside_xml_tree_tests
