#include "PreviewTestSupport.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTilePopup.h"
#include "components/markdown/MarkdownEditorPopupComponents.h"
#include "quor_test/ClipboardLock.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/FullDisk.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using Popups = MarkdownEditorPopupComponents;

/** A preview over the fixture folder with the icon provider, one icon set in the shared list,
    and a full code editor. */
struct EditingRig
{
    EditingRig()
    {
        preview.addImageProvider (new MarkdownParser::GlobalPathProvider (&preview.getRenderer()));
        MarkdownParser::GlobalPathProvider::addSource (&icons);
        code.replaceAllContent ("Some text here.");
        doc = std::make_unique<mcl::TextDocument> (code, &selectionUndo);
        editor = std::make_unique<mcl::FullEditor> (*doc);
        editor->setBounds (0, 0, 600, 400);
    }

    ~EditingRig()
    {
        editor.reset();
        MarkdownParser::GlobalPathProvider::removeSource (&icons);
    }

    test::PreviewDocs docs;
    MarkdownPreview preview { docs.holder };
    ChainBarPathFactory icons;
    juce::CodeDocument code;
    juce::UndoManager selectionUndo;
    std::unique_ptr<mcl::TextDocument> doc;
    std::unique_ptr<mcl::FullEditor> editor;
};

juce::StringArray propertyNames (juce::PropertyPanel& panel)
{
    juce::StringArray names;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* p = dynamic_cast<juce::PropertyComponent*> (child))
                names.add (p->getName());
            else
                walk (*child);
        }
    };
    walk (panel);
    return names;
}

template <typename T>
T* findProperty (juce::Component& c, const juce::String& name)
{
    for (auto* child : c.getChildren())
    {
        if (auto* p = dynamic_cast<T*> (child); p != nullptr && p->getName() == name)
            return p;

        if (auto* below = findProperty<T> (*child, name))
            return below;
    }

    return nullptr;
}

TEST (MarkdownEditingPopups, TableText)
{
    struct Case { const char* columns; const char* rows; const char* expected; };
    const Case cases[] = {
        { "Name\nValue", "2", "| Name | Value |\n| --- | --- |\n| cell | cell |\n| cell | cell |\n" },
        { "a\nb\nc", "0", "| a | b | c |\n| --- | --- | --- |\n" },
        { " a \r\nb\rc", "x3", "| a | b | c |\n| --- | --- | --- |\n" },   // CR LF, CR; a letter first: no rows
        { "One", "3rows", "| One |\n| --- |\n| cell |\n| cell |\n| cell |\n" },
        { "", "", "|\n|\n" },
    };

    for (const auto& k : cases)
        EXPECT_EQ (Popups::TableCreator::createTable (k.columns, k.rows), k.expected) << k.columns << " / " << k.rows;
}

TEST (MarkdownEditingPopups, TheTableIsATableForCmarkGfm)
{
    if (! test::isProgramAvailable ({ "cmark-gfm", "--version" }))
        GTEST_SKIP() << "needs cmark-gfm (scripts/setup.sh)";

    const auto table = Popups::TableCreator::createTable ("Name\nValue\nUnit", "4");
    const auto file = juce::File::createTempFile (".md");
    file.replaceWithText (table, false, false, nullptr);
    juce::String xml;
    ASSERT_EQ (test::runProgram ({ "cmark-gfm", "-e", "table", "--to", "xml", file.getFullPathName() }, &xml), 0);
    file.deleteFile();

    auto doc = juce::parseXML (xml.fromFirstOccurrenceOf ("<document", true, false));
    ASSERT_NE (doc, nullptr) << xml;
    auto* t = doc->getChildByName ("table");
    ASSERT_NE (t, nullptr) << xml;
    int rows = 0;
    for (auto* row : t->getChildWithTagNameIterator ("table_row"))
    {
        ++rows;
        EXPECT_EQ (row->getNumChildElements(), 3);
    }
    EXPECT_EQ (rows, 4);
    ASSERT_NE (t->getChildByName ("table_header"), nullptr);
    EXPECT_EQ (t->getChildByName ("table_header")->getChildElement (1)->getAllSubText().trim(), "Value");
}

TEST (MarkdownEditingPopups, TheTableFormByItsPreview)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    EditingRig rig;

    Popups::TableCreator form (&rig.preview, rig.editor.get());
    EXPECT_EQ (propertyNames (form.getPropertyPanel()), juce::StringArray ({ "Columns", "Number of rows", "Icon table" }));
    EXPECT_EQ (form.getWidth(), 300);
    EXPECT_EQ (form.getHeight(), form.getPropertyPanel().getTotalContentHeight() + 40);
    EXPECT_EQ (form.getTitle(), "Create table");

    form.columnsValue = "Gain\nMix";
    form.rowsValue = "1";
    EXPECT_EQ (form.getTextToInsert(), "| Gain | Mix |\n| --- | --- |\n| cell | cell |\n");
    form.iconTableValue = rig.icons.getId();
    EXPECT_EQ (form.getTextToInsert(), "");

    // without a preview: no properties, a table without columns
    Popups::TableCreator bare (nullptr, nullptr);
    EXPECT_TRUE (propertyNames (bare.getPropertyPanel()).isEmpty());
    EXPECT_EQ (bare.getTextToInsert(), "|\n|\n");
    EXPECT_EQ (bare.getHeight(), 40);
}

TEST (MarkdownEditingPopups, ImageTargetsBelowTheCustomFolder)
{
    test::PreviewDocs docs;
    const auto root = docs.docs;
    const auto custom = root.getChildFile ("images/custom");
    const auto outside = docs.folder.getChildFile ("pictures");
    outside.createDirectory();

    const auto source = outside.getChildFile ("Logo File.png");
    source.replaceWithText ("png bytes");

    using IC = Popups::ImageCreator;

    // a custom name with a dot keeps it and takes the source's extension
    const auto logo = IC::copyIntoCustomFolder (root, source, "my.logo");
    EXPECT_EQ (logo, custom.getChildFile ("my.logo.png"));
    EXPECT_EQ (logo.loadFileAsString(), "png bytes");
    EXPECT_EQ (IC::createImageMarkdown (root, logo), "![my.logo](/images/custom/my.logo.png) ");

    // no custom name: the source's own name, in the link's form
    const auto plain = IC::copyIntoCustomFolder (root, source, "");
    EXPECT_EQ (plain, custom.getChildFile ("Logo File.png"));
    EXPECT_EQ (IC::createImageMarkdown (root, plain), "![Logo File](/images/custom/logo-file.png) ");

    // a file already in the folder is taken as it is; nothing is copied
    const auto inside = custom.getChildFile ("inside.png");
    inside.replaceWithText ("inside");
    const auto filesBefore = custom.findChildFiles (juce::File::findFiles, false).size();
    EXPECT_EQ (IC::copyIntoCustomFolder (root, inside, "renamed"), inside);
    EXPECT_EQ (custom.findChildFiles (juce::File::findFiles, false).size(), filesBefore);

    // the same picture again reuses its copy; a different picture of that name gets a free
    // name beside it and the first stays as it was
    EXPECT_EQ (IC::copyIntoCustomFolder (root, source, "my.logo"), logo);
    const auto other = outside.getChildFile ("other.png");
    other.replaceWithText ("other bytes");
    const auto second = IC::copyIntoCustomFolder (root, other, "my.logo");
    EXPECT_NE (second, logo);
    EXPECT_EQ (second.getParentDirectory(), custom);
    EXPECT_EQ (second.getFileExtension(), ".png");
    EXPECT_EQ (second.loadFileAsString(), "other bytes");
    EXPECT_EQ (logo.loadFileAsString(), "png bytes");

    // a typed name never leads out of the folder
    const auto escaped = IC::copyIntoCustomFolder (root, source, "../../escape");
    EXPECT_TRUE (escaped.isAChildOf (custom)) << escaped.getFullPathName();
}

// A picture's copy is saved through a link at its name only while the link stays in the custom
// folder: one that names a place outside (a file there or a name that does not exist yet)
// gives no copy, and nothing outside changes.
TEST (MarkdownEditingPopups, AnImageCopyNeverFollowsALinkOutOfTheCustomFolder)
{
    test::PreviewDocs docs;
    const auto root = docs.docs;
    const auto custom = root.getChildFile ("images/custom");
    ASSERT_TRUE (custom.createDirectory().wasOk());
    const auto outside = docs.folder.getChildFile ("elsewhere");
    ASSERT_TRUE (outside.createDirectory().wasOk());
    const auto source = docs.folder.getChildFile ("logo.png");
    ASSERT_TRUE (source.replaceWithText ("png bytes"));

    using IC = Popups::ImageCreator;

    // A name that does not exist yet outside.
    const auto missing = outside.getChildFile ("missing.png");
    ASSERT_TRUE (missing.createSymbolicLink (custom.getChildFile ("logo.png"), true));
    EXPECT_EQ (IC::copyIntoCustomFolder (root, source, ""), juce::File());
    EXPECT_FALSE (missing.exists());
    EXPECT_TRUE (custom.getChildFile ("logo.png").isSymbolicLink());

    // A different file outside: the copy takes a free name beside the link.
    const auto theirs = outside.getChildFile ("theirs.png");
    ASSERT_TRUE (theirs.replaceWithText ("theirs"));
    ASSERT_TRUE (theirs.createSymbolicLink (custom.getChildFile ("other.png"), true));
    const auto copy = IC::copyIntoCustomFolder (root, source, "other");
    EXPECT_EQ (copy.getParentDirectory(), custom);
    EXPECT_FALSE (copy.isSymbolicLink());
    EXPECT_EQ (copy.loadFileAsString(), "png bytes");
    EXPECT_EQ (theirs.loadFileAsString(), "theirs");
}

// A copy cut by a full disk is no picture: no file is handed out and none is left, so the
// next copy with room takes the name instead of a free name beside a cut file.
TEST (MarkdownEditingPopups, AnImageCopyThatRunsOutOfSpaceGivesNoFileAndLeavesNone)
{
    test::PreviewDocs docs;
    const auto root = docs.docs;
    const auto custom = root.getChildFile ("images/custom");
    ASSERT_TRUE (custom.createDirectory().wasOk());
    const auto source = docs.folder.getChildFile ("pictures/big.png");
    ASSERT_TRUE (source.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (source.replaceWithText (juce::String::repeatedString ("png bytes of a larger picture ", 100)));

    juce::File copied;

    {
        const test::FullDisk full;
        copied = Popups::ImageCreator::copyIntoCustomFolder (root, source, "");
    }

    EXPECT_EQ (copied, juce::File()) << "a cut copy is no picture";
    EXPECT_EQ (custom.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "nothing is left in the folder";

    copied = Popups::ImageCreator::copyIntoCustomFolder (root, source, "");
    EXPECT_EQ (copied, custom.getChildFile ("big.png")) << "with room again it copies under the name";
    EXPECT_EQ (copied.loadFileAsString(), source.loadFileAsString());
}

TEST (MarkdownEditingPopups, TheImageFormInsertsIconsAndFiles)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    EditingRig rig;

    Popups::ImageCreator form (&rig.preview, rig.editor.get());
    EXPECT_EQ (propertyNames (form.getPropertyPanel()), juce::StringArray ({ "File", "Custom file name", "Icon Factory", "Icon" }));
    EXPECT_EQ (form.getWidth(), 300);
    EXPECT_EQ (form.getTitle(), "Create Image");
    ASSERT_NE (form.fileDropper.getComponent(), nullptr);
    EXPECT_EQ (form.fileDropper->getPreferredHeight(), 32);
    EXPECT_EQ (form.iconSelector->getPreferredHeight(), 120);

    auto* choice = findProperty<juce::ChoicePropertyComponent> (form.getPropertyPanel(), "Icon Factory");
    ASSERT_NE (choice, nullptr);
    EXPECT_TRUE (choice->getChoices().contains (rig.icons.getId()));

    // nothing chosen: nothing to insert
    EXPECT_EQ (form.getTextToInsert(), "");

    // a factory fills the icon box with its icon names; a chosen icon is drawn and inserted
    form.factoryValue = rig.icons.getId();
    auto& content = form.iconSelector->content;
    ASSERT_TRUE (test::pumpUntil ([&] { return content.iconBox.getNumItems() > 0; }));   // values tell their listeners later
    EXPECT_EQ (form.iconSelector->factoryName, rig.icons.getId());
    EXPECT_EQ (content.iconBox.getNumItems(), ChainBarPathFactory::getIconIds().size());
    content.setSize (200, 120);
    content.iconBox.setSelectedId (1, juce::sendNotificationSync);
    const auto first = content.iconBox.getText();
    EXPECT_EQ (first, ChainBarPathFactory::getIconIds()[0]);
    EXPECT_FALSE (content.iconPath.isEmpty());
    EXPECT_TRUE (content.iconArea.expanded (0.5f).contains (content.iconPath.getBounds()));
    EXPECT_EQ (content.iconArea, juce::Rectangle<float> (5.0f, 53.0f, 190.0f, 62.0f));
    EXPECT_EQ (form.getTextToInsert(), "![" + first + "](/images/icon_" + first + ":32px)");
    content.sizeBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (form.getTextToInsert(), "![" + first + "](/images/icon_" + first + ")");

    // a file: copied into the custom folder under the typed name
    Popups::ImageCreator files (&rig.preview, rig.editor.get());
    const auto source = rig.docs.folder.getChildFile ("shot.png");
    source.replaceWithText ("bytes");
    files.fileDropper->fileComponent.setCurrentFile (source, false, juce::dontSendNotification);
    files.customFileName = "my.logo";
    EXPECT_EQ (files.getTextToInsert(), "![my.logo](/images/custom/my.logo.png) ");
    EXPECT_TRUE (rig.docs.docs.getChildFile ("images/custom/my.logo.png").existsAsFile());

    Popups::ImageCreator bare (nullptr, nullptr);
    EXPECT_TRUE (propertyNames (bare.getPropertyPanel()).isEmpty());
    EXPECT_EQ (bare.getTextToInsert(), "");
}

TEST (MarkdownEditingPopups, TheLinkFormTakesTheClipboardTheSelectionOrTheTitle)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    test::ClipboardLock lock;
    EditingRig rig;
    rig.preview.gotoLink (MarkdownLink (rig.docs.docs, "/untitled"));
    ASSERT_TRUE (test::pumpUntil ([&] { return test::currentPage (rig.preview) == "/untitled"; }, 5000));
    const auto pageText = rig.preview.getRenderer().getCurrentLink().toString (MarkdownLink::UrlWithExtra);

    // empty clipboard, no selection, no title: "Link" and the current page
    juce::SystemClipboard::copyTextToClipboard ({});
    {
        Popups::LinkCreator form (&rig.preview, rig.editor.get());
        EXPECT_EQ (form.nameValue.toString(), "Link");
        EXPECT_EQ (form.urlValue.toString(), pageText);
        EXPECT_EQ (form.getTextToInsert(), "[Link](" + pageText + ")");
        EXPECT_EQ (propertyNames (form.getPropertyPanel()), juce::StringArray ({ "Link Name", "Link URL" }));
        EXPECT_EQ (form.getWidth(), 500);
        EXPECT_EQ (form.getTitle(), "Link creator");
    }

    // the clipboard's text is the address; the page's title the name
    juce::SystemClipboard::copyTextToClipboard ("https://example.org/page");
    rig.preview.gotoLink (MarkdownLink (rig.docs.docs, "/guide"));
    ASSERT_TRUE (test::pumpUntil ([&] { return test::currentPage (rig.preview) == "/guide"; }, 5000));
    {
        Popups::LinkCreator form (&rig.preview, rig.editor.get());
        EXPECT_EQ (form.getTextToInsert(), "[Guide](https://example.org/page)");
    }

    // the editor's selection wins over the title
    rig.doc->setSelection (0, mcl::Selection (0, 9, 0, 5), false);
    {
        Popups::LinkCreator form (&rig.preview, rig.editor.get());
        EXPECT_EQ (form.nameValue.toString(), "text");
    }
    juce::SystemClipboard::copyTextToClipboard ({});

    Popups::LinkCreator bare (nullptr, nullptr);
    EXPECT_EQ (bare.getTextToInsert(), "[]()");
}

TEST (MarkdownEditingPopups, TheButtonInsertsAtEverySelectionAndClosesThePopup)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    EditingRig rig;
    FloatingTile root (nullptr, nullptr, {});
    root.setSize (900, 700);
    juce::Component anchor;
    root.addAndMakeVisible (anchor);
    anchor.setBounds (100, 40, 20, 20);
    root.addAndMakeVisible (*rig.editor);
    rig.editor->setBounds (0, 200, 600, 400);

    // two carets: after "Some" and at the end
    rig.doc->setSelections ({ mcl::Selection (0, 4, 0, 4), mcl::Selection (0, 15, 0, 15) }, false);

    auto* form = new Popups::TableCreator (&rig.preview, rig.editor.get());
    juce::Component::SafePointer<Popups::Base> safe (form);
    form->columnsValue = "A";
    form->rowsValue = "0";
    auto* popup = root.showComponentInRootPopup (form, &anchor, { 10, 10 });
    ASSERT_NE (popup, nullptr);

    // the layout: the button along the bottom, the panel below the 20-high title row
    EXPECT_EQ (form->getApplyButton().getBounds(), juce::Rectangle<int> (0, form->getHeight() - 20, 300, 20));
    EXPECT_EQ (form->getPropertyPanel().getBounds(), juce::Rectangle<int> (0, 20, 300, form->getHeight() - 40));
    EXPECT_EQ (form->getApplyButton().getButtonText(), "Insert at position");
    const auto shot = form->createComponentSnapshot (form->getLocalBounds(), false);
    EXPECT_EQ (shot.getPixelAt (2, 2), juce::Colour (0xff222222));
    int white = 0;
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 20; ++y)
            white += shot.getPixelAt (x, y).getBrightness() > 0.7f ? 1 : 0;
    EXPECT_GT (white, 20) << "the title";

    // keys with a modifier are not taken; Return presses the button (posted)
    EXPECT_FALSE (form->keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (form->keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (form->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_NE (safe.getComponent(), nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return safe == nullptr && root.getCurrentPopup() == nullptr; }));

    const juce::String table = "| A |\n| --- |\n";
    EXPECT_EQ (rig.code.getAllContent(), "Some" + table + " text here." + table);

    // F5 does the same; without an editor nothing is inserted and the popup still closes
    auto* second = new Popups::LinkCreator (nullptr, nullptr);
    juce::Component::SafePointer<Popups::Base> safeSecond (second);
    root.showComponentInRootPopup (second, &anchor, { 10, 10 });
    EXPECT_TRUE (second->keyPressed (juce::KeyPress (juce::KeyPress::F5Key)));
    ASSERT_TRUE (test::pumpUntil ([&] { return safeSecond == nullptr && root.getCurrentPopup() == nullptr; }));
    EXPECT_EQ (rig.code.getAllContent(), "Some" + table + " text here." + table);
}

TEST (MarkdownEditingPopups, CreateByKind)
{
    std::unique_ptr<Popups::Base> l (Popups::create (Popups::link, nullptr, nullptr));
    std::unique_ptr<Popups::Base> i (Popups::create (Popups::image, nullptr, nullptr));
    std::unique_ptr<Popups::Base> t (Popups::create (Popups::table, nullptr, nullptr));
    EXPECT_NE (dynamic_cast<Popups::LinkCreator*> (l.get()), nullptr);
    EXPECT_NE (dynamic_cast<Popups::ImageCreator*> (i.get()), nullptr);
    EXPECT_NE (dynamic_cast<Popups::TableCreator*> (t.get()), nullptr);
    EXPECT_EQ (Popups::create (7, nullptr, nullptr), nullptr);
}
} // namespace
} // namespace quor
