// Dialog display elements: the "$" substitution with its depth bound, the event console, image
// assets in markdown and in the image element, and one-line texts.
#include <gtest/gtest.h>

#include "components/multipage/factory/Containers.h"
#include "components/multipage/factory/Displays.h"
#include "components/tests/MultipageTaskFixture.h"
#include "tools/markdown/MarkdownLink.h"

using namespace quor;
using namespace quor::multipage;
using namespace quor::multipage::test_support;

// Each row gives a text and its expansion. A "$" with no name after it vanishes unless it ends the
// text: "5$" stays as it is, "$ 5" becomes " 5", and in "$$" the first goes while the last stays.
// An unknown name expands to nothing, so "$missing-end" leaves "-end".
TEST (MultipageDisplays, DollarNamesExpandRecursivelyAndASelfReferenceEnds)
{
    TaskFixture f (pages ({ R"({"Type": "Spacer"})" }));
    f.setGlobal ("user", "Ann");
    f.setGlobal ("a", "A");
    f.setGlobal ("b", "B");
    f.setGlobal ("base", "/root");
    // A value that itself holds a name needs a second round: "$path/x.wav" becomes
    // "$base/samples/x.wav" and then "/root/samples/x.wav".
    f.setGlobal ("path", "$base/samples");
    f.setGlobal ("self", "x$self");
    // Underscores and digits belong to a name and a dot ends it, so "$under_score1." gives "U.".
    f.setGlobal ("under_score1", "U");

    const std::pair<const char*, const char*> cases[] = {
        { "Hello $user!", "Hello Ann!" },
        { "5$", "5$" },
        { "$$", "$" },
        { "$ 5", " 5" },
        { "$a$b", "AB" },
        { "$path/x.wav", "/root/samples/x.wav" },
        { "$missing-end", "-end" },
        { "$under_score1.", "U." },
        { "no names", "no names" },
        { "$user", "Ann" },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (factory::MarkdownText::expandVariables (text, f.state.get()), expected) << text;

    // "self" holds "x$self": the expansion stops at its depth bound instead of running for ever.
    const auto self = factory::MarkdownText::expandVariables ("$self", f.state.get());
    // One round turns "$self" into "x$self", so the result has one "x" per permitted round and
    // still ends in the unexpanded name.
    EXPECT_EQ (self, juce::String::repeatedString ("x", Dialog::PageBase::maxExpansionDepth) + "$self");
}

TEST (MultipageDisplays, TheEventConsoleShowsTheLogAndClearsOnRequest)
{
    TaskFixture f (onePage ({ R"({"Type": "EventLogger", "ID": "log"})" }));
    auto* logger = f.find<factory::EventLogger>();
    ASSERT_NE (logger, nullptr);
    EXPECT_EQ (logger->getHeight(), 200);
    // The console registers itself in the state's counter. The last check of this test expects it
    // to drop back to 0.
    EXPECT_EQ (f.state->numConsoles.load(), 1);

    auto& doc = logger->console->document;
    f.state->logMessage (MessageType::Action, "first line");
    f.state->logMessage (MessageType::Network, "second line");
    // Comparing the end of the document keeps the check independent of lines logged while the page
    // was built.
    EXPECT_TRUE (doc.getAllContent().endsWith ("\nfirst line\nsecond line"));

    // From another thread the lines arrive through the message thread.
    std::thread ([&] { f.state->logMessage (MessageType::Job, "from the job thread"); }).join();
    // join() proves that the thread has finished logging, but not that its line has arrived. The
    // message loop must run before the document holds it.
    ASSERT_TRUE (test::pumpUntil ([&] { return doc.getAllContent().endsWith ("\nfrom the job thread"); }));

    // A Clear message is a command and not a line: the document ends empty, with no new text
    // appended.
    f.state->logMessage (MessageType::Clear, {});
    EXPECT_EQ (doc.getAllContent(), "");

    f.state->logMessage (MessageType::Action, "again");
    // A fresh line was logged first, so an empty document afterwards proves that the menu action
    // did the clearing.
    logger->console->editor.performPopupMenuAction (EventConsole::ConsoleEditor::clearConsoleItem);
    EXPECT_EQ (doc.getAllContent(), "");
    EXPECT_TRUE (logger->console->editor.isReadOnly());

    juce::PopupMenu menu;
    logger->console->editor.addPopupMenuItems (menu, nullptr);
    // The iterator starts before the first item, so next() has to succeed before getItem() may be
    // read.
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Clear console");

    // The state outlives the dialog. From here on "logger" and "doc" refer to destroyed objects
    // and must not be used.
    f.dialog.reset();
    EXPECT_EQ (f.state->numConsoles.load(), 0);
}

TEST (MultipageDisplays, ImageAssetsAreFittedToTheWidthAndCached)
{
    TempFolder tmp;
    const auto png = tmp.getFolder().getChildFile ("logo.png");
    {
        // The inner scope matters: the output stream must be destroyed, and so flushed and closed,
        // before the asset loads the file.
        juce::Image img (juce::Image::ARGB, 400, 200, true);
        juce::Graphics g (img);
        g.fillAll (juce::Colours::red);
        juce::PNGImageFormat format;
        juce::FileOutputStream out (png);
        ASSERT_TRUE (format.writeImageToStream (img, out));
    }

    TaskFixture f (onePage ({ R"({"Type": "Image", "ID": "pic", "Source": "${logo}"})", R"x({"Type": "MarkdownText", "Text": "![logo](/logo)"})x",
                              R"({"Type": "SimpleText", "ID": "line", "Text": "One $line"})" }));
    Asset::Ptr asset (new Asset (png.getFullPathName(), Asset::Type::Image));
    // This id is what "/logo" in markdown and "${logo}" in the image element refer to.
    asset->id = "logo";
    asset->loadFromFile();
    f.state->assets.add (asset);

    factory::AssetImageProvider provider (nullptr, f.state.get());
    // The 400 x 200 picture is scaled by 100 / 400 = 0.25, which gives 100 x 50 and keeps the
    // proportions.
    const auto fitted = provider.getImage (MarkdownLink ({}, "/logo"), 100.0f);
    ASSERT_TRUE (fitted.isValid());
    EXPECT_EQ (fitted.getWidth(), 100);
    EXPECT_EQ (fitted.getHeight(), 50);
    // The cache key is the address of the asset's data block, so the entry is tied to that block
    // and not to the asset's id or file name.
    EXPECT_TRUE (juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) asset->data.getData()).isValid()) << "decoded once, kept";
    EXPECT_EQ (provider.getImage (MarkdownLink ({}, "/logo"), 400.0f).getWidth(), 400);
    EXPECT_FALSE (provider.getImage (MarkdownLink ({}, "/other"), 100.0f).isValid());

    // The page was built before the asset was added, so it has to be rebuilt for its elements to
    // find the picture.
    f.dialog->refreshCurrentPage();
    auto* image = f.find<factory::Image>();
    ASSERT_NE (image, nullptr);
    ASSERT_TRUE (image->image.image.isValid()) << "the image element shows the asset";
    EXPECT_EQ (image->image.image.getWidth(), 400);

    auto* text = f.find<factory::SimpleText>();
    ASSERT_NE (text, nullptr);
    auto* display = dynamic_cast<simple_css::FlexboxComponent::SimpleTextDisplay*> (text->getChildComponent (0));
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->text, "One $line") << "a one-line text is shown as written";
}

// A dialog text of three paragraphs: the display takes the height of the whole text, the
// page gives the element that height, and nothing needs scrolling to be read. Drawn into an
// image, each paragraph's rows hold text-coloured pixels.
TEST (MultipageDisplays, AMarkdownTextShowsAllItsParagraphsWithoutScrolling)
{
    TaskFixture f (onePage ({ R"({"Type": "MarkdownText", "Text": "First paragraph of the text.\n\nSecond paragraph, with more words in it.\n\nThird and last paragraph."})" }));
    auto* text = f.find<factory::MarkdownText>();
    ASSERT_NE (text, nullptr);
    auto& display = text->display;
    // The loop below walks these elements, so a different split of the text at its blank lines
    // ends the test here.
    ASSERT_EQ (display.renderer.getElements().size(), 3);

    const auto textHeight = display.renderer.getHeightForWidth ((float) display.getWidth(), true);
    EXPECT_GT (textHeight, 60.0f) << "three paragraphs need more than the old 60 pixels";
    EXPECT_GE ((float) display.getHeight(), textHeight);
    EXPECT_GE (text->getHeight(), display.getBottom()) << display.getBounds().toString() << " in " << text->getBounds().toString()
        << " " << text->getParentComponent()->getBounds().toString();
    EXPECT_LE (display.canvas.getHeight(), display.viewport.getViewHeight()) << "nothing to scroll";
    EXPECT_FALSE (display.viewport.getVerticalScrollBar().isVisible());

    // The element and its display lie inside the page the dialog shows.
    const auto shown = f.dialog->getLocalArea (&display, display.getLocalBounds());
    EXPECT_TRUE (f.dialog->getLocalBounds().contains (shown)) << shown.toString();

    const auto style = display.renderer.getStyleData();
    const auto image = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);
    // This follows the layout down the snapshot: the top margin is skipped, the element's height
    // is scanned, then y moves past it.
    float y = 0.0f;

    for (auto* e : display.renderer.getElements())
    {
        y += e->getTopMargin();
        const auto h = e->getLastHeight();
        int inked = 0;

        for (int py = (int) y; py < juce::jmin (image.getHeight(), (int) (y + h)); ++py)
            for (int px = 0; px < image.getWidth(); ++px)
            {
                const auto c = image.getPixelAt (px, py);
                // Faint edge pixels are left out by the alpha test. With a text brightness of 0.5,
                // brightness between 0.3 and 0.7 counts as ink.
                inked += c.getAlpha() > 128 && std::abs (c.getBrightness() - style.textColour.getBrightness()) < 0.2f ? 1 : 0;
            }

        EXPECT_GT (inked, 20) << e->getPlainText();
        y += h;
    }
}
