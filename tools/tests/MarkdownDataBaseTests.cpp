/*
 * Builds small documentation folders on disk and checks what becomes of them: front matter and
 * headlines turn into a tree of items, a database holds the tree, and a holder rebuilds and swaps
 * databases. The first tests work on single items, the next on one page, then on whole folders,
 * the JSON made from them, the holder with its threads, the page footer and the look-up of links.
 * Tests that need files keep them in a temporary folder of their own, so no state passes from one
 * test to the next. The holder tests depend on the message thread: a worker's finished tree
 * becomes the live one when messages are pumped.
 */
#include "tools/markdown/MarkdownContentFooter.h"
#include "tools/markdown/MarkdownDataBase.h"
#include "tools/markdown/MarkdownDatabaseHolder.h"
#include "tools/markdown/MarkdownTextElements.h"
#include "test_support/quor_test/ExternalProgram.h"
#include "test_support/quor_test/MessagePump.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <utility>

namespace quor
{
namespace
{
using Item = MarkdownDataBase::Item;

// A temporary folder of pages that lives as long as the object. Declare it before the databases,
// holders and parsers that read from it, so that they are destroyed first.
struct DocFolder
{
    DocFolder() : dir (test::createUniqueTemporaryFolder ("md-db")) {}
    // Symbolic links are not followed by default, so a folder holding a link to its own parent, or
    // to a file elsewhere, is removed without touching the link's target.
    ~DocFolder() { dir.deleteRecursively(); }

    juce::File write (const juce::String& path, const juce::String& text) const
    {
        auto f = dir.getChildFile (path);
        // Writing a file does not make its folders. Creating the parent first lets a test write
        // "guide/page.md" straight away.
        f.getParentDirectory().createDirectory();
        // JUCE writes "\r\n" line ends here by default, so the pages on disk have them although
        // the literals in the tests use "\n".
        f.replaceWithText (text);
        return f;
    }

    juce::File dir;
};

// An index of -1 stands for none given: such an item sorts by its title, behind those that have an
// index.
Item titled (const juce::String& title, int index = -1)
{
    Item i;
    i.tocString = title;
    i.index = index;
    return i;
}

// Direct children only, in their present order. An untitled child shows up as an empty string, so
// it still counts in a comparison.
juce::StringArray titlesOf (const Item& item)
{
    juce::StringArray s;

    for (const auto& c : item.children)
        s.add (c.tocString);

    return s;
}

// The titles are chosen to tell orderings apart: plain character order would put "Zeta" before
// "alpha" and "Page 10" before "Page 9".
TEST (MarkdownDataBaseItem, OrdersByIndexThenNaturalTitle)
{
    Item root;
    root.addChild (titled ("Zeta"));
    root.addChild (titled ("second", 2));
    root.addChild (titled ("alpha"));
    root.addChild (titled ("first", 1));
    root.addChild (titled ("Page 10"));
    root.addChild (titled ("Page 9"));
    root.sortChildren();

    EXPECT_EQ (titlesOf (root), juce::StringArray ({ "first", "second", "alpha", "Page 9", "Page 10", "Zeta" }));

    // The children are held by value, so growing and sorting the list moves them about. Their
    // parent pointers must still name the root afterwards.
    for (const auto& c : root.children)
        EXPECT_EQ (c.parent, &root);
}

// Inheritance happens at the moment an item is added to its parent, so the order in which a stored
// tree is put together shows in the result.
TEST (MarkdownDataBaseItem, WeightsAndLinkKindsAreInheritedWhenAdded)
{
    juce::ValueTree child ("Item");
    child.setProperty ("AbsoluteWeight", 50, nullptr);
    child.setProperty ("DeltaWeight", 5, nullptr);
    child.setProperty ("URL", "/child", nullptr);
    child.appendChild (juce::ValueTree ("Item"), nullptr);   // no "LinkType": FileOrFolder
    juce::ValueTree root ("Item");
    root.setProperty ("URL", "/", nullptr);
    root.setProperty ("LinkType", (int) MarkdownLink::Folder, nullptr);
    root.appendChild (child, nullptr);

    // Loading works from the inside out: the grandchild joins the child first, and the child joins
    // the root after that.
    Item item;
    item.loadFromValueTree (root);
    ASSERT_EQ (item.children.size(), 1u);
    const auto& c = item.children[0];

    EXPECT_EQ (item.getWeight(), 100);
    // The stored 50 plus the delta of 5. Without an absolute weight the child would start from its
    // parent's 100 less 10.
    EXPECT_EQ (c.getWeight(), 55);
    // Nothing is stored for the grandchild, so it takes its parent's weight less 10: 55 - 10 = 45.
    EXPECT_EQ (c.children[0].weight, 45);
    // Kind 2 (FileOrFolder, also the default of a missing "LinkType") takes the parent's kind.
    EXPECT_EQ (c.url.getKind(), (int) MarkdownLink::Folder);
    // The grandchild was added to its parent before that parent took a kind of its own.
    EXPECT_EQ (c.children[0].url.getKind(), (int) MarkdownLink::FileOrFolder);

    // A copy's children point at the copy, not at the original.
    Item copy (item);
    EXPECT_EQ (copy.children[0].parent, &copy);
    // The second level is checked as well: a copy that corrected only its direct children would
    // leave pointers into the original tree.
    EXPECT_EQ (copy.children[0].children[0].parent, &copy.children[0]);
}

// Case, blanks, brackets and backticks do not count on either side: "FOOBAR" finds the keyword
// "foo bar", and "`linked`" finds "[linked]" in the description. An empty search matches.
TEST (MarkdownDataBaseItem, SearchMatchNormalisesBothSides)
{
    Item i;
    i.keywords = { "foo bar" };
    i.description = "Some [linked] text";

    struct Case { const char* search; bool matches; };
    const Case cases[] = { { "", true }, { "(Foo)", true }, { "FOOBAR", true }, { "`linked`", true },
                           { "baz", false }, { "footext", false } };

    for (const auto& c : cases)
        EXPECT_EQ (i.matches (c.search), c.matches) << c.search;
}

// A number ending in "!" is an absolute weight, one starting with a sign is a delta, and any other
// text leaves both fields at their defaults.
TEST (MarkdownDataBaseItem, WeightRules)
{
    struct Case { const char* text; int absolute, delta; };
    // The defaults are -1 (no absolute weight) and 0. So "42" and "10+" change nothing, " 7!"
    // shows that leading blanks are skipped, and "x!" is an absolute weight of 0 because no digits
    // were read. Numbers too long for an int stop at maxWeight, with their sign kept.
    const Case cases[] = { { "30!", 30, 0 }, { "+15", -1, 15 }, { "-5", -1, -5 }, { "42", -1, 0 }, { "10+", -1, 0 },
                           { " 7!", 7, 0 }, { "x!", 0, 0 }, { "99999999999999999999999!", Item::maxWeight, 0 },
                           { "+2147483647", -1, Item::maxWeight }, { "-99999999999999999999", -1, -Item::maxWeight } };

    for (const auto& c : cases)
    {
        Item i;
        MarkdownItemRules::parseWeight (i, c.text);
        EXPECT_EQ (i.absoluteWeight, c.absolute) << c.text;
        EXPECT_EQ (i.deltaWeight, c.delta) << c.text;
    }
}

TEST (MarkdownDataBaseItem, WeightsAtTheLimitsOfAnIntNeitherOverflowNorWrap)
{
    // A stored tree may hold any ints; a page's rules any digits.
    for (const int delta : { std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 0 })
    {
        for (const int absolute : { std::numeric_limits<int>::max(), std::numeric_limits<int>::min() + 1, 100 })
        {
            SCOPED_TRACE (juce::String (absolute) + " " + juce::String (delta));
            juce::ValueTree v ("Item");
            v.setProperty ("AbsoluteWeight", absolute, nullptr);
            v.setProperty ("DeltaWeight", delta, nullptr);
            juce::ValueTree child ("Item");
            v.appendChild (child, nullptr);

            Item item;
            item.loadFromValueTree (v);
            // Each part is limited first, then the sum, in 64 bits so that the test itself cannot
            // overflow. With both at the largest int the sum is twice maxWeight and is cut back to
            // maxWeight; with the largest absolute weight and the smallest delta the two cancel to
            // 0.
            const auto expected = juce::jlimit ((juce::int64) -Item::maxWeight, (juce::int64) Item::maxWeight,
                                                (juce::int64) juce::jlimit (-Item::maxWeight, Item::maxWeight, absolute)
                                                    + juce::jlimit (-Item::maxWeight, Item::maxWeight, delta));
            EXPECT_EQ (item.getWeight(), (int) expected);
            ASSERT_EQ (item.children.size(), (size_t) 1);

            // The limits are copied to a fresh item so that addChild has to derive a child's
            // weight from them. At the lower end, taking 10 off must not wrap round to a large
            // positive number.
            Item top;
            top.absoluteWeight = item.absoluteWeight;
            top.deltaWeight = item.deltaWeight;
            top.addChild (Item());
            // Equality is allowed, since at the lowest weight there may be no room left below the
            // parent.
            EXPECT_LE (top.children[0].getWeight(), top.getWeight()) << "a child never weighs more than its parent";
        }
    }
}

// A transparent item counts as one without a colour. The colour handed down changes to an item's
// own colour as soon as it has one.
TEST (MarkdownDataBaseItem, ColourPassesDownOnlyToTransparentItems)
{
    Item top, own, below, plain;
    own.colour = juce::Colours::red;
    // Adding stores a copy, so "below" must go into "own" before "own" goes into "top". For the
    // same reason the checks read the tree under "top" and not the local items.
    own.addChild (below);
    top.addChild (own);
    top.addChild (plain);
    top.applyColourRecursive (juce::Colours::blue);

    EXPECT_EQ (top.colour, juce::Colours::blue);
    EXPECT_EQ (top.children[0].colour, juce::Colours::red);
    // The grandchild gets red from its parent, not the blue that the call started with.
    EXPECT_EQ (top.children[0].children[0].colour, juce::Colours::red);
    EXPECT_EQ (top.children[1].colour, juce::Colours::blue);
}

// The stored tree is the form in which items are cached, so a property that does not survive the
// way out and back would be lost when a page comes from the cache.
TEST (MarkdownDataBaseItem, ValueTreeRoundTripKeepsEveryCachedProperty)
{
    Item root;
    root.url = MarkdownLink ({}, "/");
    Item page;
    // The anchor holds a "%" and a colon to show that the URL is stored as it stands, neither
    // escaped nor decoded.
    page.url = MarkdownLink ({}, "/a/page#sec:50%");
    page.tocString = "Page";
    page.keywords = { "Page", "other" };
    page.description = "Summary";
    page.colour = juce::Colour (0xff123456);
    page.icon = "/images/icon_x";
    page.isAlwaysOpen = true;
    page.index = 3;
    page.deltaWeight = -4;
    page.absoluteWeight = 70;
    root.addChild (page);

    const auto v = root.createValueTree();
    // Colours are stored as hexadecimal text with alpha first and no leading zeros, so the root's
    // transparent colour becomes "0".
    EXPECT_EQ (v.getChild (0)["Colour"].toString(), "ff123456");
    EXPECT_EQ (v["Colour"].toString(), "0");
    EXPECT_EQ (v.getChild (0)["URL"].toString(), "/a/page#sec:50%");
    EXPECT_EQ (v.getChild (0)["Keywords"].toString(), "Page;other");
    // The resulting weight is not stored, only the two values it is worked out from.
    EXPECT_FALSE (v.getChild (0).hasProperty ("Weight"));

    Item back;
    back.loadFromValueTree (v);
    const auto& p = back.children[0];
    EXPECT_EQ (p.tocString, "Page");
    EXPECT_EQ (p.keywords, page.keywords);
    EXPECT_EQ (p.description, "Summary");
    EXPECT_EQ (p.colour, page.colour);
    EXPECT_EQ (p.icon, page.icon);
    EXPECT_TRUE (p.isAlwaysOpen);
    EXPECT_EQ (p.index, 3);
    // Worked out again after loading: the absolute 70 plus the delta of -4. The root's weight has
    // no part in it, because an absolute weight is given.
    EXPECT_EQ (p.getWeight(), 66);
    EXPECT_EQ (p.url.toString (MarkdownLink::UrlWithExtra), "/a/page#sec:50%");
    EXPECT_EQ (p.url.getKind(), page.url.getKind());
}

//==============================================================================
TEST (MarkdownItemFromFile, TitleSectionsAndIncomingLink)
{
    DocFolder d;
    // The "- second" line continues the list of the entry above it, so the page has two keywords.
    const auto f = d.write ("page.md", "---\nkeywords: My Page\n- second\nsummary: About it\nicon: /images/icon_star\n"
                                       "index: 4\nweight: +3\n---\n# My Page\nText\n## Setup\n### Details\n");
    Item item;
    createItemFromFile (d.dir, item, f, juce::Colours::green);

    // The title is the first keyword. The headline only happens to have the same text, which is
    // why it gets no child of its own.
    EXPECT_EQ (item.tocString, "My Page");
    EXPECT_EQ (item.keywords, juce::StringArray ({ "My Page", "second" }));
    EXPECT_EQ (item.description, "About it");
    EXPECT_EQ (item.icon, "/images/icon_star");
    EXPECT_EQ (item.index, 4);
    EXPECT_EQ (item.deltaWeight, 3);
    EXPECT_EQ (item.url.getKind(), (int) MarkdownLink::File);
    // The first headline repeats the title: no child for it; level 3 is searchable but untitled.
    ASSERT_EQ (item.children.size(), 2u);
    EXPECT_EQ (item.children[0].tocString, "Setup");
    // The anchor is put on the page's own URL, which leaves out the ".md" of the file name.
    EXPECT_EQ (item.children[0].url.toString (MarkdownLink::UrlWithAnchor), "/page#setup");
    EXPECT_EQ (item.children[0].colour, juce::Colours::green);
    // The empty title keeps a level 3 headline out of the titles, while its text goes to the
    // description, where a search can find it.
    EXPECT_EQ (item.children[1].tocString, "");
    EXPECT_EQ (item.children[1].description, "Details");

    // Without front matter every headline is a child; an incoming link is kept for the anchors.
    const auto plain = d.write ("plain.md", "# One\n## Two\n");
    Item withLink;
    // Set before the call: the sections then hang on "/elsewhere" instead of on a URL made from
    // the file's path.
    withLink.url = MarkdownLink (d.dir, "/elsewhere");
    createItemFromFile (d.dir, withLink, plain, {});
    EXPECT_EQ (withLink.tocString, "");
    EXPECT_EQ (withLink.icon, "");
    EXPECT_EQ (withLink.children.size(), 2u);
    EXPECT_EQ (withLink.children[0].url.toString (MarkdownLink::UrlWithAnchor), "/elsewhere#one");

    // A missing file: only the link and the colour.
    Item missing;
    createItemFromFile (d.dir, missing, d.dir.getChildFile ("nothing.md"), juce::Colours::red);
    EXPECT_TRUE (missing.children.empty());
    EXPECT_EQ (missing.colour, juce::Colours::red);
}

//==============================================================================
using Outline = std::vector<MarkdownParser::HeadlineSummary>;

/** What the full parse gives: the front matter entries and every Headline element. */
juce::String describe (const MarkdownFrontMatter& fm, const Outline& headlines)
{
    // One line for each entry, such as "keywords=Page;more", then one for each headline, such as
    // "2|Setup|#setup". Comparing a single string covers order and number too, and a failure
    // prints both sides in full.
    juce::String s;

    for (const auto& e : fm.getEntries())
        s << e.key << "=" << e.values.joinIntoString (";") << "\n";

    for (const auto& h : headlines)
        s << h.level << "|" << h.text << "|" << h.anchor << "\n";

    return s;
}

juce::String parsedOutline (const juce::String& text)
{
    MarkdownParser p (text);
    p.parse();
    Outline headlines;

    // Elements come in page order, so the headlines found here line up with those the scan
    // reports. Other kinds of element are passed over.
    for (auto* e : p.getElements())
        if (auto* h = dynamic_cast<MarkdownParser::Headline*> (e))
            headlines.push_back ({ h->getLevel(), h->getPlainText(), h->getAnchorURL() });

    return describe (p.getFrontMatter(), headlines);
}

// The full parse is the reference. The scan may answer false and leave a page to the parser, but
// when it answers true its front matter and headlines must be the same. Hence three groups of
// pages: some it must take, some it must decline, and random ones where either answer is allowed.
TEST (MarkdownHeadlineScan, AgreesWithTheFullParseOrDeclines)
{
    // Pages the scan must take (the common documentation page), with what it must find.
    const juce::StringArray plainPages {
        "---\nkeywords: Page\n- more\nsummary: Text\n---\n# Page\nSome text.\n## Setup\nMore.\n### Deep Down\n",
        "# Only\n",
        "No headline at all.\n",
        "",
        "Text\n#Tight\n##### Five Hashes\n#\tTabbed \n",
        "---\nkeywords: A\n\n---\nbody\n",                            // an empty line ends the block early
        "---\nkeywords: T\n---",                                         // closing line without a line feed
        "- item one\n- item two\n# After List\n1. first\n2. second\n## After Enumeration\n",
        "Text\n---\n___\n***\n> A comment\n# Another Headline\n",
        "Paragraph line\n# Ends It\nmore text with * and ` marks\n" };

    for (const auto& page : plainPages)
    {
        // Fresh results for each page, so that nothing left from the page before can hide a
        // headline that was missed.
        MarkdownFrontMatter fm;
        Outline headlines;
        ASSERT_TRUE (MarkdownParser::scanHeadlines (page, fm, headlines)) << page;
        EXPECT_EQ (describe (fm, headlines), parsedOutline (page)) << page;
    }

    // From here on both objects are used again for the declined and the random pages, so the scan
    // has to reset them itself: an entry left over from an earlier page would show up as a
    // difference.
    MarkdownFrontMatter fm;
    Outline headlines;
    ASSERT_TRUE (MarkdownParser::scanHeadlines (plainPages[0], fm, headlines));
    ASSERT_EQ (headlines.size(), 4u);
    EXPECT_EQ (headlines[3].level, 3);
    EXPECT_EQ (headlines[3].anchor, "#deep-down");

    // Pages where a headline depends on what only the full parse knows: the scan declines.
    const juce::StringArray declined {
        "```\n# not a headline\n```\n",
        "A [link that\n# spans] lines\n",
        "| a | b |\n|---|---|\n",
        "# **Bold** headline\n",
        "# `code` headline\n",
        "# two  spaces\n",
        "#\n# next\n",
        "# ![icon](/images/icon_x) Title\n",
        "![image](pic.png)\n",
        "$[Button](action)\n",
        "- #headline after an empty item\n",
        "1. # also one\n",
        "---\n- no entry yet\n---\n",
        "---x\n",
        "---\n\nText\n",
        "line\rwith a carriage return\n" };

    for (const auto& page : declined)
        EXPECT_FALSE (MarkdownParser::scanHeadlines (page, fm, headlines)) << page;

    // Pages built from random lines: whenever the scan takes one, it agrees with the parse.
    const juce::StringArray lines { "# Head", "## Sub Head ", "### Deeper", "#### Four", "text", "", "- item", "-",
                                    "- ", "1. one", "12 not a list", "> quote", "---", "***", "* star", "_x_",
                                    "`code` here", "```", "[link](x)", "| cell |", "!", "$", "#", "- # x", "1.#y",
                                    "  # indented", "\t# tab", "keywords: K", "- value", "a ` b", "* # x" };
    // The fixed seed gives the same pages on each run, so a failure can be repeated.
    juce::Random random (120);
    int scanned = 0;

    for (int n = 0; n < 3000; ++n)
    {
        // About half the pages start with front matter, and the others go straight to the random
        // lines.
        juce::String page = random.nextBool() ? "---\nkeywords: Random\n---\n" : "";

        // From 0 to 7 lines. About one line in ten gets no line feed and runs into the next, which
        // makes forms the list does not hold: "-" followed by "# Head" becomes "-# Head".
        for (int i = random.nextInt (8); --i >= 0;)
            page << lines[random.nextInt (lines.size())] << (random.nextInt (10) != 0 ? "\n" : "");

        if (MarkdownParser::scanHeadlines (page, fm, headlines))
        {
            ++scanned;
            EXPECT_EQ (describe (fm, headlines), parsedOutline (page)) << page;
        }
    }

    // A scan that declined everything would pass the comparison above without being tested, so at
    // least a tenth of the pages must have been taken.
    EXPECT_GT (scanned, 300);
}

//==============================================================================
struct Fixture
{
    // One folder with the cases the generator has to tell apart: a readme that describes its
    // folder, pages with and without an index, a sub-folder with its own colour and weight, a file
    // that is no page, and an empty folder. The counts and orders in the tests below depend on
    // this exact content.
    Fixture()
    {
        d.write ("Readme.md", "---\nkeywords: Getting Started\n- setup\nsummary: Top\ncolour: #FF112233\n---\n"
                              "# Getting Started\n## Install\n");
        d.write ("zeta.md", "---\nkeywords: Zeta\n---\n# Zeta\n");
        d.write ("alpha.md", "---\nkeywords: alpha\n---\n# alpha\n## Use alpha\n");
        // Neither headline nor text: the front matter alone is enough for an item.
        d.write ("first.md", "---\nkeywords: First\nindex: 1\n---\n");
        d.write ("picture.png", "not markdown");
        // No headline here, so the folder's title can only come from the keyword. The weight is
        // absolute and replaces what the folder would inherit.
        d.write ("guide/Readme.md", "---\nkeywords: Guide\ncolour: #FFAA0000\nweight: 30!\n---\n");
        d.write ("guide/page.md", "---\nkeywords: Guide Page\n---\n");
        d.dir.getChildFile ("empty").createDirectory();
    }

    DocFolder d;
};

TEST (MarkdownDirectoryItemGenerator, FolderTreeWithReadmesColoursAndOrder)
{
    Fixture fx;
    MarkdownDataBase db;
    db.setRootDirectory (fx.d.dir);
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (fx.d.dir, juce::Colours::grey));
    db.build (false);

    // The generator's folder is one child below the database's own root item, so the pages are two
    // levels down.
    ASSERT_EQ (db.getRootItem().children.size(), 1u);
    const auto& top = db.getRootItem().children[0];
    EXPECT_EQ (top.tocString, "Getting Started");
    EXPECT_EQ (top.keywords, juce::StringArray ({ "Getting Started", "setup" }));
    // The readme's colour takes the place of the grey given to the generator.
    EXPECT_EQ (top.colour, juce::Colour (0xff112233));

    // The readme's headline first (index 0), then index 1, then natural title order; the
    // picture is skipped, the empty folder kept (it has a link), the readme not listed itself.
    EXPECT_EQ (titlesOf (top), juce::StringArray ({ "Install", "First", "", "alpha", "Guide", "Zeta" }));
    // The readme stands for its folder, so its sections hang on the folder's URL "/" and not on
    // "/Readme".
    EXPECT_EQ (top.children[0].url.toString (MarkdownLink::UrlWithAnchor), "/#install");

    const Item* guide = nullptr;
    const Item* alpha = nullptr;

    for (const auto& c : top.children)
    {
        if (c.tocString == "Guide") guide = &c;
        if (c.tocString == "alpha") alpha = &c;
    }

    ASSERT_NE (guide, nullptr);
    ASSERT_NE (alpha, nullptr);
    EXPECT_EQ (guide->colour, juce::Colour (0xffaa0000));
    EXPECT_EQ (guide->children[0].colour, juce::Colour (0xffaa0000));
    // The guide's absolute 30 less 10 for one level down.
    EXPECT_EQ (guide->children[0].weight, 20);
    EXPECT_EQ (alpha->colour, juce::Colour (0xff112233));
    // Neither the page nor its section names a colour: both have the one from the top readme,
    // passed down level by level.
    EXPECT_EQ (alpha->children[0].colour, juce::Colour (0xff112233));

    EXPECT_EQ (db.getLink ("/guide/page").getKind(), (int) MarkdownLink::File);
    // The ten are the root, Getting Started, Install, First, the empty folder, alpha, Use alpha,
    // Guide, Guide Page and Zeta.
    EXPECT_EQ (db.getFlatList().size(), 10);   // titles repeated as first headlines are not listed
    EXPECT_EQ (db.getFlatList().getFirst().url.toString (MarkdownLink::UrlOnly), "/");
}

TEST (MarkdownDirectoryItemGenerator, SymbolicLinkCyclesAreNotWalked)
{
    DocFolder d;
    d.write ("a/page.md", "# Page\n");
    // JUCE calls this on the target and passes the place of the link: "a/loop" leads back to "a",
    // so a walk that followed it would go round without end.
    ASSERT_TRUE (d.dir.getChildFile ("a").createSymbolicLink (d.dir.getChildFile ("a/loop"), true));

    MarkdownDataBase db;
    db.setRootDirectory (d.dir);
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (d.dir, {}));
    db.build (false);

    int count = 0;
    // Returning false lets forEach go on to the next item, so the whole tree is counted.
    db.getRootItem().forEach ([&count] (const Item&) { ++count; return false; });
    // A loose bound on purpose: it leaves open whether the link itself is listed, but one trip
    // round the loop after another would soon pass it.
    EXPECT_LT (count, 10);
}

TEST (MarkdownDirectoryItemGenerator, PageLinksLeadingOutOfTheRootAreNotRead)
{
    DocFolder outside;
    outside.write ("secret.md", "---\nkeywords: Secret\n---\n# Secret\n");
    DocFolder d;
    d.write ("inside.md", "---\nkeywords: Inside\n---\n");
    // The link lies inside the root and its target outside. It is the target's place that decides,
    // so looking at the link's own path would not be enough.
    ASSERT_TRUE (outside.dir.getChildFile ("secret.md").createSymbolicLink (d.dir.getChildFile ("leak.md"), true));
    ASSERT_TRUE (d.dir.getChildFile ("inside.md").createSymbolicLink (d.dir.getChildFile ("alias.md"), true));

    MarkdownDataBase db;
    db.setRootDirectory (d.dir);
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (d.dir, {}));
    db.build (false);

    juce::StringArray titles;
    db.getRootItem().forEach ([&titles] (const Item& i) { titles.add (i.tocString); return false; });
    // The title would come from the page's front matter, so finding it in the tree would show that
    // the file had been read.
    EXPECT_FALSE (titles.contains ("Secret")) << titles.joinIntoString (",");
    // A link to a page inside the root is listed like the page itself.
    EXPECT_EQ (std::count (titles.begin(), titles.end(), juce::String ("Inside")), 2) << titles.joinIntoString (",");
}

//==============================================================================
juce::var runJq (const juce::String& json, const juce::String& filter)
{
    // An independent program reads the text, so JSON that only JUCE's own parser would accept does
    // not pass. The filter picks out the part to check.
    DocFolder d;
    const auto f = d.write ("in.json", json);
    juce::String out;
    const auto code = test::runProgram ({ "jq", "-c", filter, f.getFullPathName() }, &out);
    // ASSERT macros need a function returning void, so this one only records the failure and goes
    // on. The caller's own checks then fail on the empty result.
    EXPECT_EQ (code, 0) << out;
    return juce::JSON::parse (out);
}

TEST (MarkdownDataBaseJson, TocAndSearchIndexReadByJq)
{
    // Skipped and not failed: jq is a separate program that a machine may not have.
    if (! test::isProgramAvailable ({ "jq", "--version" }))
        GTEST_SKIP() << "jq missing";

    Fixture fx;
    MarkdownDataBase db;
    db.setRootDirectory (fx.d.dir);
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (fx.d.dir, juce::Colours::grey));
    db.build (false);

    const auto toc = db.getTocJson();
    ASSERT_TRUE (toc.startsWith ("var rootDb = "));
    ASSERT_TRUE (toc.endsWith (";\n"));
    // The generated text uses line feeds alone, whatever line ends the pages have on disk.
    EXPECT_FALSE (toc.containsChar ('\r'));
    EXPECT_FALSE (db.getSearchJson().containsChar ('\r'));

    // The contents are a script that assigns to a variable. Without the assignment in front and
    // the two characters ";\n" at the end, plain JSON is left for jq.
    const auto json = toc.fromFirstOccurrenceOf ("var rootDb = ", false, false).dropLastCharacters (2);
    // Collects the key list of each object at any depth, in written order, and merges equal lists.
    // A single list left over means that all objects have the same keys in the same order.
    const auto keys = runJq (json, "[.. | objects | keys_unsorted] | unique");
    ASSERT_TRUE (keys.isArray());
    ASSERT_EQ (keys.size(), 1);
    EXPECT_EQ (juce::JSON::toString (keys[0], true), juce::JSON::toString (juce::JSON::parse ("[\"URL\",\"Title\",\"Colour\",\"Children\"]"), true));

    const auto top = runJq (json, ".Children[0] | [.Title, .Colour, .URL]");
    EXPECT_EQ (top[0].toString(), "Getting Started");
    // The alpha of the stored colour ff112233 is dropped for the web form.
    EXPECT_EQ (top[1].toString(), "#112233");

    const auto search = runJq (db.getSearchJson(), "[.[] | keys_unsorted] | unique");
    ASSERT_EQ (search.size(), 1);
    EXPECT_EQ (juce::JSON::toString (search[0], true), juce::JSON::toString (juce::JSON::parse ("[\"key\",\"url\",\"weight\",\"color\"]"), true));

    // A section's key is its parent's title, a colon and its own title. The URL is relative and
    // names the HTML page, not the Markdown one.
    const auto alpha = runJq (db.getSearchJson(), "map(select(.key == \"alpha: Use alpha\")) | .[0] | [.url, .weight, .color]");
    EXPECT_EQ (alpha[0].toString(), "alpha.html#use-alpha");
    // Three levels below the root at 10 less for each: 100, then 90 for Getting Started, 80 for
    // alpha and 70 for its section.
    EXPECT_EQ ((int) alpha[1], 70);
    EXPECT_EQ (alpha[2].toString(), "#112233");

    // A parent without a title contributes nothing, nor does an item without children.
    const auto root = runJq (db.getSearchJson(), "map(select(.key | startswith(\": \"))) | length");
    EXPECT_EQ ((int) root, 0);
}

//==============================================================================
struct TestHolder : public FolderDatabaseHolder
{
    using FolderDatabaseHolder::FolderDatabaseHolder;

    // Runs for a processor when it is added and again on each rebuild. It notes the progress at
    // that moment and adds two resolvers of one kind, so that a test can see one of them dropped.
    void setupContentProcessor (MarkdownContentProcessor* p) override
    {
        progressSeen.add (getProgress());
        ++setups;
        p->addLinkResolver (new MarkdownParser::DefaultLinkResolver (nullptr));
        p->addLinkResolver (new MarkdownParser::DefaultLinkResolver (nullptr));
    }

    int setups = 0;
    // One value for each set-up, in order. A test that looks at a single rebuild clears it first.
    juce::Array<double> progressSeen;
};

// Told once for each database that is swapped in, and not at all when a rebuild is aborted.
struct CountingListener : public MarkdownDatabaseHolder::DatabaseListener
{
    void databaseRebuilt() override { ++calls; }
    int calls = 0;
};

// Counts how often the holder reports that its resolvers were set up anew.
struct CountingProcessor : public MarkdownContentProcessor
{
    using MarkdownContentProcessor::MarkdownContentProcessor;
    void resolversUpdated() override { ++updates; }
    int updates = 0;
};

// The holder reads the source folder if it exists and otherwise the cache. With neither it still
// ends up with a usable, empty database.
TEST (MarkdownDatabaseHolderTest, SourcesCacheOrNeither)
{
    Fixture fx;
    DocFolder cache;
    TestHolder holder (fx.d.dir, cache.dir);

    holder.rebuildDatabase();
    EXPECT_FALSE (holder.isCacheMissing());
    EXPECT_EQ (holder.getDatabase().getRootDirectory(), fx.d.dir);
    EXPECT_EQ (holder.getDatabase().getRootItem().children.size(), 1u);

    // Forcing the cache: no "content.dat" there, so the tree is only the root.
    holder.setForceCachedData (true);
    EXPECT_EQ (holder.getNumRebuilds(), 2);
    EXPECT_TRUE (holder.isCacheMissing());
    EXPECT_EQ (holder.getDatabase().getRootDirectory(), cache.dir);
    EXPECT_TRUE (holder.getDatabase().getRootItem().children.empty());

    // Setting the value it already has must not cost another rebuild.
    holder.setForceCachedData (true);
    EXPECT_EQ (holder.getNumRebuilds(), 2);

    TestHolder neither (fx.d.dir.getChildFile ("missing"), cache.dir.getChildFile ("missing"));
    // Without a source folder the cache is chosen even though nobody forced it.
    EXPECT_TRUE (neither.shouldUseCachedData());
    neither.rebuildDatabase();
    EXPECT_TRUE (neither.isCacheMissing());
    EXPECT_TRUE (neither.getDatabase().getRootItem().children.empty());
}

TEST (MarkdownDatabaseHolderTest, ProcessorsListenersAndProgress)
{
    Fixture fx;
    TestHolder holder (fx.d.dir);
    CountingListener listener;
    holder.addDatabaseListener (&listener);

    CountingProcessor keep (holder);
    holder.addContentProcessor (&keep);
    EXPECT_EQ (keep.getLinkResolvers().size(), 1);   // the second of one kind is dropped

    {
        // Destroyed at the end of this block while still registered. The rebuild below has to
        // notice that and pass it over.
        auto gone = std::make_unique<CountingProcessor> (holder);
        holder.addContentProcessor (gone.get());
    }

    // Adding the two processors has already run the set-up, so those values are removed first.
    holder.progressSeen.clear();
    holder.rebuildDatabase();
    // One live processor: its set-up sees 0.5 + 0.5 / 2 processors registered (the dead one counts).
    EXPECT_EQ (holder.progressSeen, juce::Array<double> ({ 0.75 }));
    EXPECT_EQ (holder.getProgress(), 1.0);
    // Still one after both an addition and a rebuild: adding a processor does not call
    // resolversUpdated.
    EXPECT_EQ (keep.updates, 1);
    // The rebuild ran the set-up again with two more resolvers, and the number must not grow with
    // each rebuild.
    EXPECT_EQ (keep.getLinkResolvers().size(), 1);
    EXPECT_EQ (listener.calls, 1);

    // With no processors there is nothing to divide the second half of the progress by, yet it
    // must still end at 1.
    TestHolder none (fx.d.dir);
    none.rebuildDatabase();
    EXPECT_EQ (none.getProgress(), 1.0);
}

TEST (MarkdownDatabaseHolderTest, WorkerRebuildSwapsOnMessageThreadAndAbortTellsNobody)
{
    Fixture fx;
    TestHolder holder (fx.d.dir);
    CountingListener listener;
    holder.addDatabaseListener (&listener);
    holder.rebuildDatabase();
    const int before = listener.calls;
    // A swap replaces the database object, so an unchanged address shows that none took place.
    const auto* oldDb = &holder.getDatabase();

    struct Worker : public juce::Thread
    {
        Worker (TestHolder& h, bool abort) : juce::Thread ("rebuild"), holder (h), shouldAbort (abort) {}
        // The aborting worker sets its own exit flag before the rebuild starts, so the result does
        // not depend on how fast another thread would have set it.
        void run() override
        {
            if (shouldAbort)
                signalThreadShouldExit();

            holder.rebuildDatabase();
        }
        TestHolder& holder;
        bool shouldAbort;
    };

    {
        Worker aborted (holder, true);
        aborted.startThread();
        aborted.waitForThreadToExit (10000);
    }

    // A swap wrongly posted by the aborted rebuild would only run now. Without pumping, the two
    // checks below would pass whatever the worker had done.
    test::pumpMessages (50);
    EXPECT_EQ (listener.calls, before);
    EXPECT_EQ (&holder.getDatabase(), oldDb);

    Worker worker (holder, false);
    worker.startThread();
    // The message thread is blocked here and pumps nothing, so the worker must finish without
    // waiting for it. A rebuild that waited for its swap would run into the time limit.
    ASSERT_TRUE (worker.waitForThreadToExit (10000));
    // Built aside: until the message thread runs, the old tree is still the live one.
    EXPECT_EQ (listener.calls, before);
    // A setting changed on the live tree while the worker built keeps when the new tree is swapped in.
    holder.getDatabase().createFooter = true;
    EXPECT_TRUE (test::pumpUntil ([&] { return listener.calls == before + 1; }));
    EXPECT_EQ (holder.getDatabase().getRootItem().children.size(), 1u);
    EXPECT_TRUE (holder.getDatabase().createFooter);

    // Every way in (a rebuild on the message thread, a forced cache switch) keeps the live setting.
    struct Case { const char* name; std::function<void()> rebuild; bool footer; };
    // The two cases use opposite values, so a rebuild that put the setting back to a fixed default
    // would fail one of them.
    const Case cases[] = {
        { "message thread rebuild", [&] { holder.rebuildDatabase(); }, false },
        { "forced cache switch",    [&] { holder.setForceCachedData (true); }, true },
    };

    for (const auto& c : cases)
    {
        holder.getDatabase().createFooter = c.footer;
        const int rebuilds = holder.getNumRebuilds();
        c.rebuild();
        EXPECT_EQ (holder.getNumRebuilds(), rebuilds + 1) << c.name;
        EXPECT_EQ (holder.getDatabase().createFooter, c.footer) << c.name;
    }
}

// The generators of a rebuild go to that rebuild's own database, whichever thread runs it
// and whatever another thread does meanwhile: a rebuild on the message thread while a worker
// builds, a generator handed over on the message thread while a worker builds (it goes to the
// live database), and a worker's whole rebuild while the message thread builds. The rebuild
// that waits is held at its generators by a gate.
TEST (MarkdownDatabaseHolderTest, EachRebuildKeepsItsOwnGeneratorsWhileAnotherThreadBuilds)
{
    // Each case first makes a plain rebuild, then starts a second and a third action that overlap,
    // and counts generators in the live database while one rebuild is held and again after the
    // last swap.
    Fixture fx;

    // Overrides the step in which a rebuild asks for its generators. Held there, a rebuild has
    // begun but has no generators yet, which is when one from another thread could end up in the
    // wrong database.
    struct GatedHolder : public FolderDatabaseHolder
    {
        using FolderDatabaseHolder::FolderDatabaseHolder;

        void createItemGenerators() override
        {
            const bool onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();

            // The gate is taken out before it is called. It thus runs once, and the other thread,
            // which tests atGate in its own rebuild meanwhile, finds it already empty and does not
            // read it while it is being changed.
            if (atGate && onMessageThread == gateTheMessageThread)
                std::exchange (atGate, nullptr)();

            FolderDatabaseHolder::createItemGenerators();
        }

        std::function<void()> atGate; // run once, by the first rebuild on the gated thread
        // Chooses the rebuild to hold: the message thread's if true, a worker's if false. The
        // other one passes.
        bool gateTheMessageThread = false;
    };

    struct Worker : public juce::Thread
    {
        explicit Worker (GatedHolder& h) : juce::Thread ("rebuild"), holder (h) {}
        void run() override { holder.rebuildDatabase(); }
        GatedHolder& holder;
    };

    // What the message thread does while the worker waits at its gate (or, with the message
    // thread gated, the worker's whole rebuild), and the live database's generators after it.
    struct Case
    {
        const char* what;
        bool gateTheMessageThread;
        // Null where the message thread is gated, since the gate itself then runs the worker's
        // rebuild.
        std::function<void (GatedHolder&)> meanwhile;
        // Two only where a generator is handed over: the one the live database was built with, and
        // the new one. A rebuild in between brings a new database with one of its own.
        int liveGeneratorsMeanwhile;
        int rebuilds; // swapped in from the start of the worker's on
    };

    const auto newGenerator = [&fx] { return new MarkdownDataBase::DirectoryItemGenerator (fx.d.dir, {}); };

    const Case cases[] = {
        { "a rebuild on the message thread while a worker builds", false, [] (GatedHolder& h) { h.rebuildDatabase(); }, 1, 2 },
        { "a generator handed over on the message thread while a worker builds", false,
          [&newGenerator] (GatedHolder& h) { h.addItemGenerator (newGenerator()); }, 2, 1 },
        { "a worker's rebuild while the message thread builds", true, nullptr, 1, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GatedHolder holder (fx.d.dir);
        holder.rebuildDatabase();
        ASSERT_EQ (holder.getDatabase().getNumItemGenerators(), 1);
        ASSERT_FALSE (holder.getDatabase().getRootItem().children.empty());
        const int rebuildsBefore = holder.getNumRebuilds();

        Worker worker (holder);
        // Set, like the gate, before the worker starts, as the worker reads both without a lock.
        holder.gateTheMessageThread = c.gateTheMessageThread;

        if (c.gateTheMessageThread)
        {
            // Runs in the middle of the message thread's rebuild: the worker starts, builds its
            // whole database and ends before the outer rebuild gets its generators.
            holder.atGate = [&worker] { worker.startThread(); worker.waitForThreadToExit (30000); };
            holder.rebuildDatabase();
            EXPECT_FALSE (worker.isThreadRunning());
            // Only the message thread's own rebuild counts so far. The worker's is finished but
            // waits for messages, and none have been pumped.
            EXPECT_EQ (holder.getNumRebuilds(), rebuildsBefore + 1);
            EXPECT_EQ (holder.getDatabase().getNumItemGenerators(), c.liveGeneratorsMeanwhile) << "the message thread's own database";
            EXPECT_FALSE (holder.getDatabase().getRootItem().children.empty());
        }
        else
        {
            // Written by the worker and read here, hence atomic. Once it is true the worker stands
            // at its gate.
            std::atomic<bool> entered { false };
            juce::WaitableEvent released;
            // The time limit lets a failed run end instead of leaving the worker waiting for good.
            holder.atGate = [&] { entered.store (true); released.wait (30000); };
            worker.startThread();
            // Waits by pumping, so the message thread stays alive until the worker has come as far
            // as its generators.
            ASSERT_TRUE (test::pumpUntil ([&] { return entered.load(); })) << "the worker never reached its generators";

            c.meanwhile (holder);
            EXPECT_EQ (holder.getDatabase().getNumItemGenerators(), c.liveGeneratorsMeanwhile) << "the live database, read while the worker builds";
            released.signal();
            ASSERT_TRUE (worker.waitForThreadToExit (30000));
        }

        // The worker's database is swapped in on the message thread, with its one generator.
        ASSERT_TRUE (test::pumpUntil ([&] { return holder.getNumRebuilds() == rebuildsBefore + c.rebuilds; })) << holder.getNumRebuilds();
        // A generator handed over meanwhile went to the database that has just been replaced, so
        // it is not counted here.
        EXPECT_EQ (holder.getDatabase().getNumItemGenerators(), 1) << "the worker's database";
        EXPECT_FALSE (holder.getDatabase().getRootItem().children.empty()) << "the worker's database was built from its generator";
    }
}

} // namespace
} // namespace quor

namespace quor
{
namespace
{
TEST (MarkdownContentFooterTest, NextPageSkipsOwnAnchorsLastPageHasNoneAndHtml)
{
    DocFolder d;
    d.write ("manual/Readme.md", "---\nkeywords: Manual\n---\n");
    // The index puts this page before the other one, and its two sections stand between them in
    // page order. The angle brackets in the author entry are there for the escaping check further
    // down.
    d.write ("manual/a-page.md", "---\nkeywords: A Page\nindex: 1\nauthor: Ann <ann@example.org>\nmodified: 2026-01-02\n---\n"
                                 "## First part\n## Second part\n");
    d.write ("manual/b-page.md", "---\nkeywords: B Page\nindex: 2\n---\n");

    struct Holder : public FolderDatabaseHolder
    {
        using FolderDatabaseHolder::FolderDatabaseHolder;
        void createItemGenerators() override
        {
            // Lists only the sub-folder while the holder's root stays one level up, so the URLs
            // start with "/manual/".
            addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (getSourceFolder().getChildFile ("manual"), {}));
        }
    };

    Holder holder (d.dir);
    holder.rebuildDatabase();

    // The holder, the link and the footer setting must be in place before parse, which adds the
    // footer as the last element. The parser owns its elements, so the caller has to keep it as
    // long as it uses the footer.
    auto footerOf = [&holder, &d] (const juce::String& url, const juce::String& text)
    {
        auto parser = std::make_unique<MarkdownParser> (text);
        parser->setDatabaseHolder (&holder);
        parser->setCurrentLink (MarkdownLink (d.dir, url));
        parser->setCreateFooter (true);
        parser->parse();
        return parser;
    };

    const auto a = footerOf ("/manual/a-page", d.dir.getChildFile ("manual/a-page.md").loadFileAsString());
    auto* footer = dynamic_cast<MarkdownParser::ContentFooter*> (a->getElements().getLast());
    ASSERT_NE (footer, nullptr);

    const auto n = footer->findNeighbours();
    EXPECT_EQ (n.nextTitle, "B Page");
    EXPECT_TRUE (n.hasNext());
    EXPECT_EQ (n.nextLink.toString (MarkdownLink::UrlOnly), "/manual/b-page");
    // Plain text keeps the angle brackets. Only the HTML below has them escaped.
    EXPECT_EQ (footer->getPlainText(), "Author: Ann <ann@example.org>\nModified: 2026-01-02");

    const auto html = footer->toHtml();
    EXPECT_TRUE (html.startsWith ("<div class=\"content-footer\">")) << html;
    EXPECT_TRUE (html.contains ("<span class=\"content-footer-right\">Next: <a href=\"manual/b-page.html\">B Page</a>")) << html;
    EXPECT_TRUE (html.contains ("<p class=\"content-footer-metadata\">Ann &lt;ann@example.org&gt;<br>2026-01-02<br></p>")) << html;
    EXPECT_TRUE (html.contains ("Join Discussion"));

    // The last page: no next page; no author still gives "Author: " and a line feed.
    const auto b = footerOf ("/manual/b-page", "---\nkeywords: B Page\n---\n");
    auto* last = dynamic_cast<MarkdownParser::ContentFooter*> (b->getElements().getLast());
    ASSERT_NE (last, nullptr);
    EXPECT_FALSE (last->findNeighbours().hasNext());
    EXPECT_EQ (last->findNeighbours().nextTitle, "");
    EXPECT_TRUE (last->getPlainText().startsWith ("Author: \nModified: "));

    // A page the database does not list leads to itself.
    const auto other = footerOf ("/elsewhere", "text");
    auto* unlisted = dynamic_cast<MarkdownParser::ContentFooter*> (other->getElements().getLast());
    ASSERT_NE (unlisted, nullptr);
    EXPECT_EQ (unlisted->findNeighbours().nextLink.toString (MarkdownLink::UrlOnly), "/elsewhere");

    // On screen: 4 units high (a unit is twice the font's whole height), the button at the top
    // right, enabled only where there is a next page.
    const auto unit = 2 * (int) a->getStyleData().getRegularFont().withHeight (a->getStyleData().fontSize).getHeight();
    EXPECT_EQ (footer->getHeightForWidth (600.0f), (float) (4 * unit));
    auto* content = dynamic_cast<MarkdownParser::ContentFooter::Content*> (footer->createComponent (600));
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content, footer->getContent()) << "made once";
    EXPECT_EQ (content->getBounds().getWidth(), 600);
    EXPECT_EQ (content->getHeight(), 4 * unit);

    const auto& button = content->getNextButton();
    EXPECT_TRUE (button.isEnabled());
    EXPECT_EQ (button.getRight(), 600);
    EXPECT_EQ (button.getY(), 0);
    EXPECT_EQ (button.getHeight(), unit);
    EXPECT_GT (button.getWidth(), 3 * unit);
    EXPECT_LT (button.getWidth(), 600);
    // Asking for a height also resizes the component already made, as the next line shows, and the
    // button may not stick out of the narrower footer.
    footer->getHeightForWidth (200.0f);
    EXPECT_EQ (content->getWidth(), 200);
    EXPECT_LE (content->getNextButton().getWidth(), 200);

    // The component has to be made first, since getContent only gives back what createComponent
    // has built.
    last->createComponent (600);
    EXPECT_FALSE (last->getContent()->getNextButton().isEnabled());

    MarkdownParser::ContentFooter::Factory icons;
    EXPECT_EQ (icons.getId(), "FooterFactory");
    // Names are matched without regard to case: "Next" gives the icon listed as "next". An unknown
    // name gives an empty path and no error.
    EXPECT_FALSE (icons.createPath ("Next").isEmpty());
    EXPECT_FALSE (icons.createPath ("discussion").isEmpty());
    EXPECT_TRUE (icons.createPath ("elsewhere").isEmpty());
    EXPECT_EQ (icons.ids, juce::StringArray ({ "next", "discussion" }));
}

// The links of every element of a parsed page, in page order.
juce::Array<MarkdownLink> linksOf (const MarkdownParser& parser)
{
    juce::Array<MarkdownLink> found;

    for (auto* e : parser.getElements())
        for (const auto& l : e->getLinks())
            found.add (l.url);

    return found;
}

// A link to a missing page looks through its folder without regard to case, then by the URL
// form of its entries' names. Within one parse each folder is listed once however many links
// miss; the answers are those of a lookup without listings, and a later parse sees files made
// since.
TEST (MarkdownLinkLookup, MissingLinksListEachFolderOncePerParseWithTheSameAnswers)
{
    DocFolder d;
    d.write ("Guide.md", "# Guide");
    d.write ("Sub/Readme.md", "# Sub");
    d.write ("Sub/Deep-Page.md", "# Deep");
    d.write ("Sub/Spaced Page (Two).md", "# Spaced");

    // Fills the root so that listing it again for each missing link would be costly.
    for (int i = 0; i < 300; ++i)
        d.write ("filler-" + juce::String (i) + ".md", "x");

    // The checks at the end pick links by their position in this list, so a new target belongs at
    // its end.
    const juce::StringArray targets { "/guide", "/GUIDE#top", "/sub", "/sub/deep-page", "/Sub/DEEP-PAGE.md",
                                      "/sub/missing", "/missing-dir/page", "/filler-7", "/images/none.png",
                                      "../outside", "/sub/../guide", "/sub/spaced-page-two" };
    juce::String page;

    for (const auto& t : targets)
        page << "[" << t << "](" << t << ") ";

    for (int i = 0; i < 2000; ++i)
        page << "[m](/missing-" << i << ") ";

    // Not rebuilt: finding the links needs the holder's root folder but not its tree of items.
    FolderDatabaseHolder holder (d.dir);
    MarkdownParser parser (page);
    parser.setDatabaseHolder (&holder);

    {
        // Opened around the parse so that the listings outlive it and can still be counted
        // afterwards.
        const MarkdownLink::ScopedFolderListings outer;
        parser.parse();
        // The root and "Sub" only: every missing page of the root shares the root's listing.
        EXPECT_EQ (MarkdownLink::ScopedFolderListings::getNumFoldersListed(), 2);
    }

    EXPECT_EQ (MarkdownLink::ScopedFolderListings::getNumFoldersListed(), 0);

    const auto links = linksOf (parser);
    // Links that lead nowhere are kept as well, so the positions in the result match those in the
    // page.
    ASSERT_EQ (links.size(), targets.size() + 2000);

    // Every named target, and a sample of the missing pages (a lookup without listings walks
    // the folder each time).
    for (int i = 0; i < links.size(); i += (i < targets.size() ? 1 : 199))
    {
        // Past the 12 targets the position gives the number back: links[211] is "/missing-199".
        // Steps of 199 make eleven samples.
        const auto text = i < targets.size() ? targets[i] : "/missing-" + juce::String (i - targets.size());
        // Made outside a listing scope, so this look-up goes to the disk itself and serves as the
        // reference.
        const MarkdownLink unlisted (d.dir, text);
        SCOPED_TRACE (text);
        EXPECT_EQ (links[i].getKind(), unlisted.getKind());
        EXPECT_EQ (links[i].getFile(), unlisted.getFile());
    }

    EXPECT_EQ (links[0].getKind(), MarkdownLink::File);
    EXPECT_EQ (links[0].getFile(), d.dir.getChildFile ("Guide.md"));
    EXPECT_EQ (links[2].getKind(), MarkdownLink::Folder);
    EXPECT_EQ (links[3].getFile(), d.dir.getChildFile ("Sub/Deep-Page.md"));
    EXPECT_EQ (links[4].getFile(), d.dir.getChildFile ("Sub/Deep-Page.md"));
    // Nothing was found, so the link keeps the undecided kind and becomes neither File nor Folder.
    EXPECT_EQ (links[5].getKind(), MarkdownLink::FileOrFolder);
    // The path leads above the root, so the link gets no file at all.
    EXPECT_EQ (links[9].getFile(), juce::File());
    // The URL form of a name is in lower case, with dashes for blanks and without brackets.
    EXPECT_EQ (links[11].getFile(), d.dir.getChildFile ("Sub/Spaced Page (Two).md"));
    EXPECT_EQ (links.getLast().getKind(), MarkdownLink::FileOrFolder);

    // The listings end with the parse: a page made afterwards is found by the next one.
    d.write ("Later-Page.md", "# Later");
    // Setting the text parses it again, with no call to parse. The old listings would not hold the
    // new page, so finding it shows that they are gone.
    parser.setNewText ("[l](/later-page)");
    const auto later = linksOf (parser);
    ASSERT_EQ (later.size(), 1);
    EXPECT_EQ (later[0].getKind(), MarkdownLink::File);
    EXPECT_EQ (later[0].getFile(), d.dir.getChildFile ("Later-Page.md"));
}

// A scope opened inside another leaves the outer listings in charge, and ending it keeps them.
TEST (MarkdownLinkLookup, NestedListingScopesShareTheOuterListings)
{
    DocFolder d;
    d.write ("A-Page.md", "a");
    d.write ("b/B-Page.md", "b");

    const MarkdownLink::ScopedFolderListings outer;
    // No file is called exactly "a-page", so the root gets listed to find the match.
    EXPECT_EQ (MarkdownLink (d.dir, "/a-page").getFile(), d.dir.getChildFile ("A-Page.md"));
    EXPECT_EQ (MarkdownLink::ScopedFolderListings::getNumFoldersListed(), 1);

    {
        const MarkdownLink::ScopedFolderListings inner;
        // The inner scope starts with the outer count and not with 0: it has no listings of its
        // own.
        EXPECT_EQ (MarkdownLink::ScopedFolderListings::getNumFoldersListed(), 1);
        // "B" is found in the root's existing listing, so only the sub-folder is new and the count
        // goes from 1 to 2.
        EXPECT_EQ (MarkdownLink (d.dir, "/B/b-page").getFile(), d.dir.getChildFile ("b/B-Page.md"));
        EXPECT_EQ (MarkdownLink::ScopedFolderListings::getNumFoldersListed(), 2);
    }

    // The listing made within the inner scope belongs to the outer one and stays after the block.
    EXPECT_EQ (MarkdownLink::ScopedFolderListings::getNumFoldersListed(), 2);
    // Even a miss is answered from the listing at hand, so the count below stays at 2.
    EXPECT_EQ (MarkdownLink (d.dir, "/missing").getKind(), MarkdownLink::FileOrFolder);
    EXPECT_EQ (MarkdownLink::ScopedFolderListings::getNumFoldersListed(), 2);
}

} // namespace
} // namespace quor
