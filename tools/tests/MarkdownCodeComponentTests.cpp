/*
 * Tests the component that shows a fenced code block in a markdown page, and the variant that
 * shows a picture instead. Parsing yields CodeBlock elements, which supply a component when asked
 * for it or for their height; the block's height is the component's preferred height plus 20. Long
 * code starts collapsed, and a click on the expand button changes the preferred height and, inside
 * a renderer, lays the page out again. Clicks and work from other threads need a running message
 * loop, so those tests pump it. The script tokeniser factory is static state shared by all
 * components and has to be put back after use.
 */
#include "quor_test/MessagePump.h"
#include "tools/markdown/MarkdownCodeBlock.h"
#include "tools/markdown/MarkdownCodeTokeniser.h"
#include "tools/markdown/MarkdownLinkResolver.h"
#include "tools/markdown/MarkdownRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quor
{
namespace
{
using Language = MarkdownParser::CodeBlock::Language;

// The lines are joined without a newline at the end, so the text has exactly n lines; the cases at
// 20 and 21 lines rest on that.
juce::String linesOfCode (int n)
{
    juce::StringArray lines;

    for (int i = 0; i < n; ++i)
        lines.add ("int value" + juce::String (i) + " = " + juce::String (i) + ";");

    return lines.joinIntoString ("\n");
}

/** A code component as the code block builds it. */
std::unique_ptr<MarkdownCodeComponentBase> makeCode (int language, const juce::String& code, MarkdownParser* parser,
                                                     int width = 400)
{
    // The order matters: the editor and button must exist before the size is set, because the
    // preferred height comes from the line height and resized places the children. JUCE calls
    // resized from setBounds only on a change of size, so the explicit call makes sure of the
    // layout. The parser stays the caller's and has to outlive the component.
    auto c = std::make_unique<MarkdownCodeComponentBase> (language, code, 17.0f, parser);
    c->initialiseEditor();
    c->setupExpandButton();
    c->setBounds (0, 0, width, c->getPreferredHeight());
    c->resized();
    return c;
}

/** Hands out pictures for one link and counts every question. */
struct SnapshotProvider : MarkdownParser::ImageProvider
{
    SnapshotProvider (MarkdownParser* p, juce::Image img) : ImageProvider (p), image (img) {}

    juce::Image getImage (const MarkdownLink& link, float width) override
    {
        // Repeated links are kept, so the length of this list is the number of questions, not of
        // different links.
        asked.add (link.toString (MarkdownLink::UrlOnly));
        // Holds the text of the latest question only.
        attached = link.getAttachedText();
        widths.add (width);
        // An invalid image stands for "no picture yet"; tests swap the member to let one arrive
        // later.
        return image;
    }

    int getPriority() const override { return 9; }
    juce::Identifier getId() const override { return "SnapshotProvider"; }

    juce::Image image;
    juce::StringArray asked;
    juce::String attached;
    juce::Array<float> widths;
};

TEST (MarkdownCodeComponent, TwentyLinesShowWholeTwentyOneCollapseUntilExpanded)
{
    MarkdownParser parser ("");

    struct Case { int lines; bool collapsed; };
    // 20 lines are the most that show whole, 21 the fewest that collapse, so both sides of the
    // limit are covered.
    for (const auto& k : { Case { 1, false }, Case { 20, false }, Case { 21, true }, Case { 60, true } })
    {
        auto c = makeCode (Language::Cpp, linesOfCode (k.lines), &parser);
        const auto lh = c->getLineHeight();
        // With a line height of 0 the height checks below would compare 0 with 0 and prove
        // nothing.
        ASSERT_GT (lh, 0);

        EXPECT_EQ (c->isCollapsed(), k.collapsed) << k.lines;
        // Two line heights are added to whole code, so 20 lines take 22. Collapsed code takes 2,
        // whatever its length.
        EXPECT_EQ (c->getPreferredHeight(), lh * (k.collapsed ? 2 : k.lines + 2)) << k.lines;
        EXPECT_EQ (c->getOverlay().isVisible(), k.collapsed) << k.lines;
        EXPECT_EQ (c->getExpandButton()->isVisible(), k.collapsed) << k.lines;
        // The editor fills the component in both states; collapsing just makes the component
        // shorter, which cuts the text off.
        EXPECT_EQ (c->getEditor()->getBounds(), c->getLocalBounds());
        EXPECT_TRUE (c->getEditor()->isReadOnly());

        if (! k.collapsed)
            continue;

        // overlay right of the gutter, the button centred in it, one line high
        EXPECT_EQ (c->getOverlay().getBounds(), juce::Rectangle<int> (35, 0, 365, 2 * lh));
        // Integer division rounds down: 365 - 130 = 235, half of it is 117, so the button starts
        // at x = 152.
        EXPECT_EQ (c->getExpandButton()->getBounds(), juce::Rectangle<int> (35 + (365 - 130) / 2, (2 * lh - lh) / 2, 130, lh));
        EXPECT_EQ (c->getExpandButton()->getButtonText(), "Expand this code");

        // the children lie editor, overlay, button from the bottom up
        EXPECT_EQ (c->getIndexOfChildComponent (c->getEditor()), 0);
        // Later children are painted above earlier ones and get the mouse first, so the button has
        // to come last to be seen and clicked.
        EXPECT_EQ (c->getIndexOfChildComponent (&c->getOverlay()), 1);
        EXPECT_EQ (c->getIndexOfChildComponent (c->getExpandButton()), 2);

        // a click on another button does nothing; the expand button expands for good (the
        // parser is no renderer, so nothing lays out again)
        juce::TextButton other;
        c->buttonClicked (&other);
        EXPECT_TRUE (c->isCollapsed());

        c->getExpandButton()->triggerClick();
        // triggerClick only posts a message, so the state changes once the loop has run.
        ASSERT_TRUE (test::pumpUntil ([&] { return c->isExpanded(); }));
        EXPECT_FALSE (c->isCollapsed());
        // Expanding changes the wanted height, not the actual one: 21 lines now ask for 23 line
        // heights while the bounds stay at 2. Whoever owns the component must apply the new size,
        // as the setSize below does.
        EXPECT_EQ (c->getPreferredHeight(), lh * (k.lines + 2));
        EXPECT_EQ (c->getHeight(), 2 * lh);

        c->setSize (400, c->getPreferredHeight());
        EXPECT_FALSE (c->getOverlay().isVisible());
        EXPECT_FALSE (c->getExpandButton()->isVisible());
    }
}

TEST (MarkdownCodeComponent, ANarrowComponentPutsTheOverlayAtItsRightEdge)
{
    MarkdownParser parser ("");

    // All widths are below the 35 pixels of the gutter. The overlay then starts at the right edge
    // with width 0, where 34 - 35 would have given a negative width.
    for (int width : { 0, 3, 34 })
    {
        auto c = makeCode (Language::Undefined, linesOfCode (21), &parser, width);
        EXPECT_EQ (c->getOverlay().getBounds(), juce::Rectangle<int> (width, 0, 0, c->getHeight())) << width;
    }
}

TEST (MarkdownCodeComponent, ExpandingInsideARendererLaysThePageOutAgain)
{
    MarkdownRenderer r ("Above\n\n```cpp\n" + linesOfCode (21) + "\n```\n\nBelow");
    r.parse();
    // Lays the page out at 500 while the block is collapsed, which gives the height to compare
    // with and sizes the component.
    const auto before = r.getHeightForWidth (500.0f);

    // Element 0 is the paragraph above the fence, so the code block is element 1.
    auto* block = dynamic_cast<MarkdownParser::CodeBlock*> (r.getElements()[1]);
    ASSERT_NE (block, nullptr);
    auto* c = block->getComponent();
    ASSERT_NE (c, nullptr);
    const auto lh = c->getLineHeight();
    EXPECT_EQ (c->getHeight(), 2 * lh);

    // Called directly rather than through triggerClick, so the effect is there on return and no
    // loop has to run.
    c->buttonClicked (c->getExpandButton());

    EXPECT_EQ (c->getHeight(), 23 * lh);
    // The block grows from 2 to 23 line heights, so the page gains 21. Width 0 is expected to give
    // the height of the layout the click has done, not of a new one without width.
    EXPECT_FLOAT_EQ (r.getHeightForWidth (0.0f), before + 21.0f * (float) lh);
    EXPECT_FALSE (c->getExpandButton()->isVisible());
}

TEST (MarkdownCodeComponent, EveryLanguageGetsItsTokeniser)
{
    struct Case { int language; const char* kind; };
    // An empty kind means that the component has no tokeniser at all.
    const Case cases[] = {
        { Language::Undefined, "" },          { Language::Cpp, "cpp" },
        { Language::Javascript, "script" },   { Language::ExclamationJavascript, "script" },
        { Language::DoubleExclamationJavascript, "script" }, { Language::FloatingTile, "script" },
        { Language::Xml, "xml" },             { Language::Snippet, "snippet" },
        { Language::ScriptContent, "script" }
    };

    // the script tokeniser comes from the factory the interface installs; a stand-in one here
    struct ScriptStandIn : juce::CPlusPlusCodeTokeniser {};
    auto kindOf = [] (juce::CodeTokeniser* t) -> juce::String
    {
        if (t == nullptr) return "";
        if (dynamic_cast<ScriptStandIn*> (t) != nullptr) return "script";
        if (dynamic_cast<juce::CPlusPlusCodeTokeniser*> (t) != nullptr) return "cpp";
        if (dynamic_cast<juce::XmlTokeniser*> (t) != nullptr) return "xml";
        if (dynamic_cast<MarkdownParser::SnippetTokeniser*> (t) != nullptr) return "snippet";
        return "other";
    };

    for (bool installed : { false, true })
    {
        MarkdownCodeComponentBase::TokeniserFactory factory = [] () -> juce::CodeTokeniser* { return new ScriptStandIn(); };
        // Set before the components are made, because the tokeniser is looked at straight after
        // construction, with no call to initialiseEditor.
        MarkdownCodeComponentBase::setScriptTokeniserFactory (installed ? factory : nullptr);

        for (const auto& k : cases)
        {
            // Without a factory the script languages go without a tokeniser, while C++, XML and
            // snippets keep theirs.
            const juce::String expected = (! installed && juce::String (k.kind) == "script") ? "" : k.kind;
            MarkdownCodeComponentBase c (k.language, "x", 15.0f, nullptr);
            EXPECT_EQ (kindOf (c.getTokeniser()), expected) << k.language << " installed " << (int) installed;
        }
    }

    // The factory is static and makes a type local to this test, so it is removed before other
    // tests build components.
    MarkdownCodeComponentBase::setScriptTokeniserFactory (nullptr);
}

/** The colours of the text pixels of the editor's painting (pixels not of its background). */
juce::Array<juce::Colour> textPixels (MarkdownCodeComponentBase& c)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), false);
    juce::Array<juce::Colour> pixels;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    // The comparison with the background is exact, so the blended pixels at the edges of letters
    // count as text too.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto p = data.getPixelColour (x, y); p.getARGB() != MarkdownCodeComponentBase::backgroundColour)
                pixels.add (p);

    return pixels;
}

TEST (MarkdownCodeComponent, AnUnknownFenceWordShowsUncolouredTextCppIsColoured)
{
    MarkdownParser parser ("");
    const juce::String code = "int main() { return 42; } // done";

    // grey text has equal channels; the C++ scheme paints keywords blue and comments green
    auto colouredShare = [] (const juce::Array<juce::Colour>& pixels)
    {
        // A pixel counts as coloured when red differs from blue or green by more than 24. The
        // keyword colour bbbbff has red 187 and blue 255, a difference of 68, so it counts. An
        // empty list gives 0 instead of a division by zero.
        int coloured = 0;

        for (auto p : pixels)
            if (std::abs ((int) p.getRed() - (int) p.getBlue()) > 24 || std::abs ((int) p.getGreen() - (int) p.getRed()) > 24)
                ++coloured;

        return pixels.isEmpty() ? 0.0 : (double) coloured / pixels.size();
    };

    auto plain = makeCode (Language::Undefined, code, &parser);
    const auto plainPixels = textPixels (*plain);
    // An empty list has a share of 0.0 as well, so this makes sure that text was painted before
    // the share is believed.
    ASSERT_GT (plainPixels.size(), 100);
    EXPECT_EQ (colouredShare (plainPixels), 0.0);

    auto cpp = makeCode (Language::Cpp, code, &parser);
    const auto cppPixels = textPixels (*cpp);
    ASSERT_GT (cppPixels.size(), 100);
    // A share is tested rather than exact colours, since letter edges blend into the background
    // and not every token has a strong colour.
    EXPECT_GT (colouredShare (cppPixels), 0.2);
    // The editor looks colours up by the tokeniser's token number, so the position in the scheme
    // matters as much as the name.
    EXPECT_EQ (cpp->getEditor()->getColourScheme().types[2].name, "Keyword");
    EXPECT_EQ (cpp->getEditor()->getColourScheme().types[2].colour, juce::Colour (0xffbbbbff));
    EXPECT_EQ (cpp->getEditor()->findColour (juce::CodeEditorComponent::backgroundColourId), juce::Colour (0xff262626));
}

TEST (MarkdownCodeComponent, TheCopyIconFactory)
{
    MarkdownCodeComponentBase::Factory f;
    EXPECT_EQ (f.getId(), "Copy Icon");
    // An unknown name gives an empty path, which draws nothing.
    EXPECT_TRUE (f.createPath ("other").isEmpty());
    EXPECT_FALSE (f.createPath ("copy").isEmpty());
    EXPECT_EQ (f.ids, juce::StringArray ("copy"));
}

TEST (MarkdownSnapshotComponent, AFloatingTileAsksForItsPictureUntilOneArrives)
{
    MarkdownParser parser ("");
    parser.clearResolvers();
    // Starts with an invalid image, so the first questions are answered without a picture. The
    // bare pointer is kept to read the records while the parser is alive.
    auto* provider = new SnapshotProvider (&parser, {});
    parser.setImageProvider (provider);

    const juce::String json = "{\"Type\": \"Keyboard\", \"Height\": 72}";
    SnapshotMarkdownCodeComponent c (Language::FloatingTile, json, &parser);

    // Asked twice on purpose: without a picture the height falls back to 50 and each call asks the
    // provider again, hence two equal links below.
    EXPECT_EQ (c.getPreferredHeight(), 50);
    EXPECT_EQ (c.getPreferredHeight(), 50);
    // The file name is made from the "Type" value of the JSON, and the whole JSON travels along as
    // the link's attached text.
    const auto expected = MarkdownLink ({}, "/images/floating-tile_Keyboard.png").toString (MarkdownLink::UrlOnly);
    EXPECT_EQ (provider->asked, juce::StringArray (expected, expected));
    EXPECT_EQ (provider->attached, json);
    EXPECT_EQ (provider->widths.getFirst(), 800.0f);

    juce::Array<MarkdownLink> links;
    c.addImageLinks (links);
    ASSERT_EQ (links.size(), 1);
    EXPECT_EQ (links[0].toString (MarkdownLink::UrlOnly), expected);
    EXPECT_EQ (links[0].getKind(), (int) MarkdownLink::Image);

    // a picture arrives: kept, asked no more; the component is at least 50 high
    juce::Image picture (juce::Image::ARGB, 300, 120, true);
    picture.clear (picture.getBounds(), juce::Colours::orange);
    provider->image = picture;
    // The first call fetches the picture and takes its height of 120, the second uses the kept
    // one, so the count goes from 2 to 3 and no further.
    EXPECT_EQ (c.getPreferredHeight(), 120);
    EXPECT_EQ (c.getPreferredHeight(), 120);
    EXPECT_EQ (provider->asked.size(), 3);

    c.setSize (400, c.getPreferredHeight());
    // The picture takes the editor's place, so the code must not be drawn over it.
    EXPECT_FALSE (c.getEditor()->isVisible());
    const auto shot = c.createComponentSnapshot ({ 0, 0, 400, 120 }, false);
    EXPECT_EQ (shot.getPixelAt (10, 10), juce::Colours::orange);
    // The last pixel of the 300 by 120 picture: it is drawn unscaled from the top left corner
    // although the component is 400 wide.
    EXPECT_EQ (shot.getPixelAt (299, 119), juce::Colours::orange);
    // x = 350 lies right of the picture, where nothing is painted and the snapshot stays
    // transparent.
    EXPECT_EQ (shot.getPixelAt (350, 60).getAlpha(), 0);

    SnapshotMarkdownCodeComponent small (Language::FloatingTile, "{\"Type\": \"Small\"}", &parser);
    provider->image = juce::Image (juce::Image::ARGB, 30, 20, true);
    // The picture is 20 high, below the minimum of 50, so the minimum wins.
    EXPECT_EQ (small.getPreferredHeight(), 50);
}

TEST (MarkdownSnapshotComponent, OtherBlocksAndBrokenJson)
{
    MarkdownParser parser ("");
    parser.clearResolvers();
    auto* provider = new SnapshotProvider (&parser, juce::Image (juce::Image::ARGB, 10, 300, true));
    parser.setImageProvider (provider);

    SnapshotMarkdownCodeComponent broken (Language::FloatingTile, "{ not json", &parser);
    // JSON that cannot be parsed yields an empty type, and the link is still formed around it.
    EXPECT_EQ (broken.getSnapshotLink().toString (MarkdownLink::UrlOnly), "/images/floating-tile_.png");

    SnapshotMarkdownCodeComponent cpp (Language::Cpp, "int a;", &parser);
    // The provider holds a picture 300 high, yet the height stays 50 and no question is counted:
    // only floating tiles ask for one.
    EXPECT_EQ (cpp.getPreferredHeight(), 50);
    EXPECT_EQ (provider->asked.size(), 0);
    juce::Array<MarkdownLink> links;
    cpp.addImageLinks (links);
    EXPECT_TRUE (links.isEmpty());
    // For other languages the snapshot component passes on empty code, whereas the base component
    // below passes on its own text.
    EXPECT_EQ (cpp.generateHtml(), MarkdownParser::CodeBlock::createHtml (Language::Cpp, {}));

    MarkdownCodeComponentBase base (Language::Xml, "<a/>", 14.0f, &parser);
    base.addImageLinks (links);
    EXPECT_TRUE (links.isEmpty());
    EXPECT_EQ (base.generateHtml(), MarkdownParser::CodeBlock::createHtml (Language::Xml, "<a/>"));
}

TEST (MarkdownCodeBlock, UsesTheSnapshotComponentWhenAskedAndListsItsLink)
{
    MarkdownParser parser ("```floating-tile\n{\"Type\": \"Keyboard\"}\n```\n\n```cpp\nint a;\n```");
    parser.parse();
    auto* tile = dynamic_cast<MarkdownParser::CodeBlock*> (parser.getElements()[0]);
    auto* cpp = dynamic_cast<MarkdownParser::CodeBlock*> (parser.getElements()[1]);
    ASSERT_NE (tile, nullptr);
    ASSERT_NE (cpp, nullptr);

    // the parser never picks the snapshot; a plain block lists no picture
    EXPECT_TRUE (parser.collectImageLinks().isEmpty());
    EXPECT_EQ (dynamic_cast<SnapshotMarkdownCodeComponent*> (tile->getComponent()), nullptr);
    // No layout has given the block a width yet, so its component starts 800 wide.
    EXPECT_EQ (tile->getComponent()->getWidth(), 800);

    MarkdownParser second ("```floating-tile\n{\"Type\": \"Keyboard\"}\n```");
    second.parse();
    auto* block = dynamic_cast<MarkdownParser::CodeBlock*> (second.getElements()[0]);
    // Set before anything asks this block for its component, so the one fetched below is of the
    // snapshot kind.
    block->useSnapshot = true;
    const auto links = second.collectImageLinks();
    ASSERT_EQ (links.size(), 1);
    EXPECT_EQ (links[0].toString (MarkdownLink::UrlOnly), MarkdownLink ({}, "/images/floating-tile_Keyboard.png").toString (MarkdownLink::UrlOnly));
    EXPECT_TRUE (links[0].toString (MarkdownLink::UrlOnly).containsIgnoreCase ("/images/floating-tile_Keyboard.png"));
    ASSERT_NE (dynamic_cast<SnapshotMarkdownCodeComponent*> (block->getComponent()), nullptr);

    // the default provider's 40-high placeholder counts as a picture: 50 + 20
    EXPECT_EQ (block->getHeightForWidth (300.0f), 70.0f);
}

TEST (MarkdownCodeBlock, AWorkerThreadBuildsTheComponentUnderTheMessageLock)
{
    MarkdownRenderer r ("```cpp\n" + linesOfCode (30) + "\n```");
    r.parse();
    auto* block = dynamic_cast<MarkdownParser::CodeBlock*> (r.getElements().getFirst());
    ASSERT_NE (block, nullptr);

    // Written by the worker and read by the message thread, hence atomic. The height is stored
    // before the flag, so it is valid once done is seen.
    std::atomic<bool> done { false };
    std::atomic<float> height { 0.0f };
    std::atomic<int> messagesWhileWaiting { 0 };
    juce::Timer::callAfterDelay (1, [&] { ++messagesWhileWaiting; });

    // Building the component off the message thread needs the message lock, which the message
    // thread gives up only while it runs its loop. Joining here straight away would leave both
    // threads waiting for each other.
    std::thread worker ([&]
    {
        height = block->getHeightForWidth (420.0f);
        done = true;
    });

    // the message thread keeps running its loop; the worker gets the lock between messages
    const bool finished = test::pumpUntil ([&] { return done.load(); }, 20000);
    // Joined before the assertion, which returns from the test on failure: destroying a
    // std::thread that is still joinable ends the program.
    worker.join();
    ASSERT_TRUE (finished);

    auto* c = block->getComponent();
    ASSERT_NE (c, nullptr);
    ASSERT_NE (c->getEditor(), nullptr);
    EXPECT_TRUE (c->isCollapsed());
    // 30 lines are over the limit, so the worker got the collapsed height of 2 lines plus 20.
    EXPECT_EQ (height.load(), (float) (2 * c->getLineHeight() + 20));
    // The width passed by the worker is still set, so this is the component it built and not a new
    // one.
    EXPECT_EQ (c->getWidth(), 420);
    EXPECT_EQ (c->getDocument().getNumLines(), 30);
    EXPECT_TRUE (test::pumpUntil ([&] { return messagesWhileWaiting.load() > 0; }));
}
} // namespace
} // namespace quor

namespace quor
{
namespace
{
TEST (MarkdownCodeBlock, AThousandLongBlocksLayOutCollapsed)
{
    juce::String page;

    // 21 lines are the fewest that collapse, so a wrong limit would show in the total height.
    for (int i = 0; i < 1000; ++i)
        page << "```cpp\n" << linesOfCode (21) << "\n```\n\n";

    MarkdownRenderer r (page);
    r.parse();
    // The page holds nothing but fences, and the blank lines between them add no elements, so each
    // element is a code block.
    ASSERT_EQ (r.getElements().size(), 1000);
    // One call lays out the whole page. With a line height of 18, for example, each block takes 30
    // + 36 + 20 = 86 and the page 86000.
    const auto height = r.getHeightForWidth (600.0f);

    auto* first = dynamic_cast<MarkdownParser::CodeBlock*> (r.getElements().getFirst());
    ASSERT_NE (first, nullptr);
    const auto lh = first->getComponent()->getLineHeight();

    // every block two lines high under its button: 30 above, 2 lines and 20 each
    EXPECT_FLOAT_EQ (height, 1000.0f * (30.0f + 2.0f * (float) lh + 20.0f));

    for (auto* e : r.getElements())
        EXPECT_TRUE (dynamic_cast<MarkdownParser::CodeBlock*> (e)->getComponent()->isCollapsed());
}
} // namespace
} // namespace quor
