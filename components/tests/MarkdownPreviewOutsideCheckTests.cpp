// The documentation browser's page against Debian's cmark-gfm: every link and image the page
// shows has the target cmark-gfm (with its table extension) gives for the same source, in the
// same order, and every link can be clicked where the page laid it out.

#include "components/tests/PreviewTestSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "tools/markdown/MarkdownElement.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{

const char* linksPage = "---\nkeywords: Links\n---\n# Links\n\n"
                        "Go to [the other page](/other), [the details](/guide#details) or [the web](https://example.com/page).\n\n"
                        "| Name | Target |\n| --- | --- |\n| Gain | [other](/other) |\n| Mix | [guide](/guide) |\n\n"
                        "- [First item](/guide)\n- Plain item with [a link](/other#other-details)\n\n"
                        "![Picture](/images/pic.png)\n\n"
                        "More [text](/) here.\n";

/** The "destination" of every link and image element of cmark-gfm's XML in document order
    (the page's elements carry their image as a link too), and of the images alone. */
void collectDestinations (const juce::XmlElement& e, juce::StringArray& links, juce::StringArray& images)
{
    if (e.hasTagName ("link") || e.hasTagName ("image"))
        links.add (e.getStringAttribute ("destination"));

    if (e.hasTagName ("image"))
        images.add (e.getStringAttribute ("destination"));

    for (auto* c : e.getChildIterator())
        collectDestinations (*c, links, images);
}

} // namespace

TEST (MarkdownPreviewOutsideCheck, EveryLinkAndImageHasTheTargetCmarkGfmGivesAndIsClickable)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    if (! test::isProgramAvailable ({ "cmark-gfm", "--version" }))
        GTEST_SKIP() << "needs cmark-gfm (scripts/setup.sh)";

    test::PreviewDocs docs;
    docs.write ("links.md", linksPage);
    docs.holder.rebuildDatabase();

    const auto source = docs.docs.getChildFile ("links.md");
    juce::String xmlText;
    ASSERT_EQ (test::runProgram ({ "cmark-gfm", "-e", "table", "--to", "xml", source.getFullPathName() }, &xmlText), 0);
    auto xml = juce::parseXML (xmlText);
    ASSERT_NE (xml, nullptr);

    juce::StringArray expectedLinks, expectedImages;
    collectDestinations (*xml, expectedLinks, expectedImages);
    ASSERT_EQ (expectedLinks.size(), 9) << "the fixture's links and image as cmark-gfm reads them";
    ASSERT_EQ (expectedImages.joinIntoString (","), "/images/pic.png");

    MarkdownPreview preview (docs.holder);
    preview.setBounds (0, 0, 1000, 1500);
    preview.gotoLink (MarkdownLink (docs.docs, "/links"));
    ASSERT_TRUE (test::pumpUntil ([&] { return test::currentPage (preview) == "/links" && preview.getInternalComponent().getHeight() > 0; }, 10000));

    juce::StringArray links, images;
    juce::Array<MarkdownLink> imageLinks;

    for (auto* e : preview.getRenderer().getElements())
    {
        for (const auto& l : e->getLinks())
            links.add (l.url.toString (MarkdownLink::UrlWithAnchor));

        e->collectImageLinks (imageLinks);
    }

    for (const auto& l : imageLinks)
        images.add (l.toString (MarkdownLink::UrlWithAnchor));

    EXPECT_EQ (links.joinIntoString (" "), expectedLinks.joinIntoString (" "));
    EXPECT_EQ (images.joinIntoString (" "), expectedImages.joinIntoString (" "));

    // Every page target is found on the laid-out page under the mouse.
    for (const auto& target : { "/other", "/guide", "/" })
        EXPECT_GE (test::findLinkOnPage (preview, target).x, 0) << target;
}

} // namespace quor
