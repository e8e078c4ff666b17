// The markdown editor panel (toolbar icons and layout, new / load / save with the page-name
// rule, keys), the syncer between the panel's editor and a documentation preview (one render
// per pause in typing, scrolling in step without bouncing), and the repository-bound preview
// (pages opened in the window's editor panel, missing pages created, the editing mode and its
// repository setting).

#include "components/tests/PreviewTestSupport.h"

#include "components/floating_tiles/ComponentWithBackendConnection.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/markdown/MarkdownEditorPanel.h"
#include "components/markdown/MarkdownEditorPopupComponents.h"
#include "components/floating_tiles/FloatingTilePopup.h"
#include "components/markdown/MarkdownPreviewSyncer.h"
#include "components/markdown/QuorMarkdownPreview.h"
#include "core/main_controller/PresetHandler.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/MessagePump.h"
#include "quor_test/FullDisk.h"
#include "quor_test/KeptTextCases.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace quor
{
namespace
{

/** Answers PresetHandler's windows and choosers from queues and records what was asked. */
struct Answers
{
    Answers()
    {
        previousWindow = PresetHandler::setWindowFunction ([this] (PresetHandler::WindowKind, const juce::String& title, const juce::String& message, int)
        {
            asked.add (title + "|" + message);
            if (yesNo.empty())
                return false;
            const auto a = yesNo.front();
            yesNo.pop_front();
            return a;
        });

        previousChooser = PresetHandler::setChooserFunction ([this] (const PresetHandler::ChooserRequest& r)
        {
            choosers.add (r.title + "|" + r.pattern);
            if (files.empty())
                return juce::File();
            const auto f = files.front();
            files.pop_front();
            return f;
        });
    }

    ~Answers()
    {
        PresetHandler::setWindowFunction (previousWindow);
        PresetHandler::setChooserFunction (previousChooser);
    }

    juce::StringArray titles() const
    {
        juce::StringArray t;
        for (auto& a : asked)
            t.add (a.upToFirstOccurrenceOf ("|", false, false));
        return t;
    }

    std::deque<bool> yesNo;
    std::deque<juce::File> files;
    juce::StringArray asked, choosers;
    PresetHandler::WindowFunction previousWindow;
    PresetHandler::ChooserFunction previousChooser;
};

/** A window with a root tile (its layout given) and a documentation preview beside it; off
    the screen, so that it never covers windows other test programs read back. */
struct EditorWindow : public juce::Component,
                      public ComponentWithBackendConnection
{
    explicit EditorWindow (MarkdownDatabaseHolder& holder, const juce::String& layout = "{\"Type\": \"Markdown Editor\"}")
        : root (nullptr, nullptr, juce::JSON::parse (layout)), preview (holder)
    {
        addAndMakeVisible (root);
        addAndMakeVisible (preview);
        setBounds (-3000, -3000, 1200, 700);
        root.setBounds (0, 0, 600, 700);
        preview.setBounds (600, 0, 600, 700);
    }

    ~EditorWindow() override
    {
        if (isOnDesktop())
            removeFromDesktop();
    }

    bool show()
    {
        addToDesktop (0);
        setVisible (true);
        return test::pumpUntil ([&] { return preview.isShowing() && getPeer() != nullptr; }, 10000);
    }

    FloatingTile* getRootFloatingTile() override { return &root; }
    MarkdownEditorPanel* panel() { return dynamic_cast<MarkdownEditorPanel*> (findFirstPanelOfType ("Markdown Editor")); }

    FloatingTile root;
    QuorMarkdownPreview preview;
};

juce::String text (const juce::CodeDocument& d) { return d.getAllContent(); }

/** A documentation folder, the window with the editor panel and the answered windows. */
struct EditorPanelTest : public ::testing::Test
{
    void SetUp() override
    {
        QUOR_SKIP_WITHOUT_DISPLAY();
        window = std::make_unique<EditorWindow> (docs.holder);
        p = window->panel();
        ASSERT_NE (p, nullptr);
    }

    test::PreviewDocs docs;
    Answers a;
    std::unique_ptr<EditorWindow> window;
    MarkdownEditorPanel* p = nullptr;
};



TEST (MarkdownEditorPanel, IconsByTheirUrlFormAndTheKnownNames)
{
    MarkdownEditorPanel::Factory f;
    EXPECT_TRUE (f.knownNames.isEmpty());

    for (auto name : { "Live Preview", "new-file", "Open File", "save-file", "Save File", "create link", "Create Image", "create-table" })
        EXPECT_FALSE (f.createPath (name).isEmpty()) << name;

    EXPECT_TRUE (f.createPath ("unknown").isEmpty());
    EXPECT_EQ (f.knownNames.joinIntoString (","), "live-preview,new-file,open-file,save-file,create-link,create-image,create-table");
}

TEST_F (EditorPanelTest, ToolbarCellsAndTheEditorFollowTheTileSize)
{
    EXPECT_EQ (p->getDisplayTitle(), "Editor");

    struct Case
    {
        int width, height;
        juce::Rectangle<int> preview, newFile, table, settings, editor;
    };

    const Case cases[] = {
        // 46-px cells: preview, a 20-px gap, three file buttons, a gap, three helpers; the
        // settings button at the right end; each button its cell less 10 on every side.
        { 600, 700, { 10, 10, 26, 26 }, { 76, 10, 26, 26 }, { 326, 10, 26, 26 }, { 564, 10, 26, 26 }, { 0, 46, 600, 654 } },
        // A 30-px tile: a 30-px strip with 10 x 10 buttons and no room for the editor.
        { 600, 30, { 10, 10, 10, 10 }, { 60, 10, 10, 10 }, { 230, 10, 10, 10 }, { 580, 10, 10, 10 }, { 0, 30, 600, 0 } },
        // Wider than 2000: the editor stays 2000 wide in the middle.
        { 2400, 500, { 10, 10, 26, 26 }, { 76, 10, 26, 26 }, { 326, 10, 26, 26 }, { 2364, 10, 26, 26 }, { 200, 46, 2000, 454 } },
    };

    for (const auto& c : cases)
    {
        window->root.setSize (c.width, c.height);
        ASSERT_FALSE (window->root.showTitle());
        EXPECT_EQ (p->previewButton.getBounds(), c.preview) << c.width << "x" << c.height;
        EXPECT_EQ (p->newButton.getBounds(), c.newFile) << c.width << "x" << c.height;
        EXPECT_EQ (p->tableButton.getBounds(), c.table) << c.width << "x" << c.height;
        EXPECT_EQ (p->settingsButton.getBounds(), c.settings) << c.width << "x" << c.height;
        EXPECT_EQ (p->getEditor().getBounds(), c.editor) << c.width << "x" << c.height;
    }
}

TEST_F (EditorPanelTest, TheHelperButtonsOpenTheirEditingFormsInTheRootPopup)
{
    ASSERT_TRUE (window->show());

    struct Case
    {
        juce::Button* button;
        const char* title;
    };

    const Case cases[] = { { &p->linkButton, "Link creator" }, { &p->imageButton, "Create Image" }, { &p->tableButton, "Create table" } };

    for (const auto& c : cases)
    {
        c.button->triggerClick();
        ASSERT_TRUE (test::pumpUntil ([&] {
            auto* popup = window->root.getCurrentPopup();
            auto* form = popup != nullptr ? dynamic_cast<MarkdownEditorPopupComponents::Base*> (popup->getContent()) : nullptr;
            return form != nullptr && form->getTitle() == c.title;
        }, 5000)) << c.title;
    }
}

TEST_F (EditorPanelTest, NewPagesNeedAUrlNameAndARefusedNameKeepsThePreviousFile)
{
    window->preview.setNewText ("# Shown", true);
    p->setPreview (&window->preview); // its holder gives the folder for new pages (no controller here)

    const auto guide = docs.docs.getChildFile ("guide.md");
    p->loadFile (guide);
    EXPECT_EQ (p->getDisplayTitle(), "Editor - guide.md");
    EXPECT_EQ (text (p->getDocument()), guide.loadFileAsString());

    const auto rebuildsBefore = docs.holder.getNumRebuilds();

    for (auto refused : { "My Page.md", "mypage(2).md", "01-intro.md" })
    {
        a.asked.clear();
        a.files.push_back (docs.docs.getChildFile (refused));
        p->newButton.triggerClick();
        ASSERT_TRUE (test::pumpUntil ([&] { return a.asked.size() == 1; }));
        EXPECT_EQ (a.asked[0], "No valid URL|" + MarkdownEditorPanel::getInvalidNameMessage()) << refused;
        EXPECT_FALSE (docs.docs.getChildFile (refused).exists()) << refused;
        EXPECT_EQ (p->getCurrentFile(), guide) << refused;
    }

    EXPECT_EQ (a.choosers[0], "Create new file|*.md");
    EXPECT_EQ (docs.holder.getNumRebuilds(), rebuildsBefore);

    // After a refusal, saving asks about the file still edited, not the refused one.
    a.asked.clear();
    a.yesNo.push_back (false);
    p->saveButton.triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return a.asked.size() == 1; }));
    EXPECT_EQ (a.asked[0], "Overwrite file|Do you want to overwrite guide.md");

    // A URL name: the page is created from the template, edited and listed after a rebuild.
    a.files.push_back (docs.docs.getChildFile ("my-page.md"));
    p->newButton.triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return p->getCurrentFile() == docs.docs.getChildFile ("my-page.md"); }));
    EXPECT_TRUE (p->getCurrentFile().existsAsFile());
    EXPECT_TRUE (text (p->getDocument()).contains ("New file"));
    EXPECT_EQ (p->getDisplayTitle(), "Editor - my-page.md");
    EXPECT_EQ (docs.holder.getNumRebuilds(), rebuildsBefore + 1);

    EXPECT_TRUE (MarkdownEditorPanel::isValidPageName ("http-page"));
    EXPECT_TRUE (MarkdownEditorPanel::isValidPageName ("httpFoo"));
}

TEST_F (EditorPanelTest, SavingAsksForAFileThenToOverwriteAndReportsAFailedWrite)
{

    p->loadText ("# Draft\r\nline");
    EXPECT_EQ (p->getCurrentFile(), juce::File());
    EXPECT_EQ (p->getDisplayTitle(), "Editor");

    // No file: "Save file" asks for one and writes the text with LF line ends, no BOM.
    const auto target = docs.docs.getChildFile ("draft.md");
    a.files.push_back (target);
    p->buttonClicked (&p->saveButton);
    EXPECT_EQ (a.choosers.joinIntoString (","), "Save file|*.md");
    EXPECT_EQ (p->getCurrentFile(), target);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "# Draft\nline");

    // Then "Overwrite file": no keeps the file, yes replaces it.
    p->getDocument().replaceAllContent ("# Second");
    a.yesNo = { false, true };
    p->buttonClicked (&p->saveButton);
    EXPECT_EQ (target.loadFileAsString(), "# Draft\nline");
    p->buttonClicked (&p->saveButton);
    EXPECT_EQ (target.loadFileAsString(), "# Second");
    EXPECT_EQ (a.titles().joinIntoString (","), "Overwrite file,Overwrite file");

    // A file that cannot be written (its folder is a file) is reported; nothing else changes.
    const auto blocker = docs.folder.getChildFile ("blocker");
    blocker.replaceWithText ("x");
    a.asked.clear();
    p->loadText ("# Lost?");
    a.files.push_back (blocker.getChildFile ("page.md"));
    p->buttonClicked (&p->saveButton);
    ASSERT_EQ (a.asked.size(), 1);
    EXPECT_TRUE (a.asked[0].startsWith ("Save failed|")) << a.asked[0];
    EXPECT_EQ (text (p->getDocument()), "# Lost?");
    EXPECT_EQ (blocker.loadFileAsString(), "x");
}

// Both ways a page is written (a new text through the file chooser, the open file after its
// overwrite question) on a disk that fills up half way.
TEST_F (EditorPanelTest, ASaveThatRunsOutOfSpaceIsReportedAndKeepsTheOldFile)
{
    const auto target = docs.docs.getChildFile ("full.md");
    const auto longText = "# New\n" + juce::String::repeatedString ("A line longer than the room left on the disk.\n", 10);

    for (const bool openFile : { false, true })
    {
        SCOPED_TRACE (openFile ? "the open file, overwritten" : "a new text, through the chooser");
        ASSERT_TRUE (target.replaceWithText ("# Old"));
        const auto filesBefore = docs.docs.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
        a.asked.clear();

        if (openFile)
        {
            p->loadFile (target);
            p->getDocument().replaceAllContent (longText);
            a.yesNo = { true };
        }
        else
        {
            p->loadText (longText);
            a.files.push_back (target);
        }

        {
            const test::FullDisk full;
            p->buttonClicked (&p->saveButton);
        }

        EXPECT_EQ (a.titles().joinIntoString (","), openFile ? "Overwrite file,Save failed" : "Save failed");
        EXPECT_EQ (target.loadFileAsString(), "# Old") << "the old file is untouched";
        EXPECT_EQ (docs.docs.getNumberOfChildFiles (juce::File::findFilesAndDirectories), filesBefore) << "nothing is left beside it";
        EXPECT_EQ (text (p->getDocument()), longText) << "the text stays in the editor";
    }
}

// A save that fails, with a folder in the page's place or on a full disk, says which file and
// why: the window said only "The file <path> could not be written.".
TEST_F (EditorPanelTest, ASaveThatFailsSaysWhichFileAndWhy)
{
    const auto longText = "# New\n" + juce::String::repeatedString ("A line longer than the room left on the disk.\n", 10);

    for (const bool fullDisk : { false, true })
    {
        SCOPED_TRACE (fullDisk ? "a full disk" : "a folder in its place");
        const auto target = docs.docs.getChildFile (fullDisk ? "full.md" : "taken.md");

        if (fullDisk)
        {
            ASSERT_TRUE (target.replaceWithText ("# Old"));
        }
        else
        {
            ASSERT_TRUE (target.getChildFile ("inside").create().wasOk());
        }

        a.asked.clear();
        p->loadText (longText);
        a.files.push_back (target);

        {
            std::optional<test::FullDisk> full;

            if (fullDisk)
                full.emplace();

            p->buttonClicked (&p->saveButton);
        }

        ASSERT_EQ (a.asked.size(), 1);
        const auto start = "Save failed|The file could not be written: Can't write " + target.getFullPathName() + ": ";
        EXPECT_TRUE (a.asked[0].startsWith (start)) << a.asked[0];
        const auto why = a.asked[0].fromFirstOccurrenceOf (start, false, false);
        EXPECT_TRUE (why.isNotEmpty() && ! why.contains ("Can't write")) << a.asked[0];
        EXPECT_EQ (text (p->getDocument()), longText) << "the text stays in the editor";

        if (fullDisk)
        {
            EXPECT_EQ (target.loadFileAsString(), "# Old") << "the old file is untouched";
        }
        else
        {
            EXPECT_TRUE (why.contains ("folder")) << a.asked[0];
            EXPECT_TRUE (target.getChildFile ("inside").existsAsFile()) << "what is in the way stays";
        }
    }
}

TEST_F (EditorPanelTest, AnOversizedFileIsRefusedAndANonUtf8FileLoads)
{
    p->loadText ("kept");

    const auto big = docs.folder.getChildFile ("big.md");
    {
        juce::FileOutputStream out (big);
        juce::MemoryBlock chunk (1024 * 1024, true);
        chunk.fillWith ('a');

        for (int i = 0; i <= (int) (MarkdownEditorPanel::maxFileBytes / chunk.getSize()); ++i)
            out.write (chunk.getData(), chunk.getSize());
    }

    p->loadFile (big);
    ASSERT_EQ (a.titles().joinIntoString (","), "File too large");
    EXPECT_EQ (text (p->getDocument()), "kept");
    EXPECT_EQ (p->getCurrentFile(), juce::File());

    const unsigned char latin1[] = { '#', ' ', 'C', 0xe9, 'l', 'i', 'n', 'e', '\n', 0xff, 0xfe, 'x' };
    const auto odd = docs.folder.getChildFile ("latin1.md");
    odd.replaceWithData (latin1, sizeof (latin1));
    p->loadFile (odd);
    EXPECT_EQ (p->getCurrentFile(), odd);
    EXPECT_TRUE (text (p->getDocument()).startsWith ("# C"));
}

// A page the user opens can be a FIFO, a link to /dev/zero, a folder or a link loop: each is
// refused with a message naming it, before a byte is read (the FIFO never blocks the message
// thread), and the editor keeps its text and its file.
TEST_F (EditorPanelTest, WhatIsNoRegularFileIsRefusedWithAMessageAndChangesNothing)
{
    const auto paths = test::HostilePaths::make (docs.folder, "hostile.md", MarkdownEditorPanel::maxFileBytes);
    auto hostile = paths.all();
    hostile.add ({ "a link loop", paths.linkLoop });
    const auto kept = docs.folder.getChildFile ("kept.md");
    ASSERT_TRUE (kept.replaceWithText ("kept"));
    p->loadFile (kept);

    for (const auto& [what, file] : hostile)
    {
        SCOPED_TRACE (what);
        a.asked.clear();
        const auto before = test::bytesReadByProcess();
        {
            test::HangGuard guard ([fifo = paths.fifo] { test::HostilePaths::releaseFifoReaders (fifo); });
            p->loadFile (file);
            EXPECT_FALSE (guard.hasFired()) << "the load waited for a writer of the FIFO";
        }
        EXPECT_LT (test::bytesReadByProcess() - before, 4 * 1024 * 1024) << "refused before the file was read";
        ASSERT_EQ (a.asked.size(), 1);
        EXPECT_TRUE (a.asked[0].contains (file.getFullPathName())) << a.asked[0];
        EXPECT_EQ (text (p->getDocument()), "kept");
        EXPECT_EQ (p->getCurrentFile(), kept);
    }
}

// JUCE reads a file that is not UTF-8 as Windows-1252, but its check lets a zero byte and an
// overlong form (0xC0 0x80, another way to write U+0000) through as they are: the document
// read either as the end of the text, and a save wrote the cut page. Each becomes U+FFFD and
// everything after it is loaded and saved again.
TEST_F (EditorPanelTest, AFileWithAZeroByteOrAnOverlongFormLoadsWhole)
{
    struct Row { const char* name; std::vector<unsigned char> bytes; const char* loaded; };
    const Row rows[] = {
        { "overlong U+0000", { '#', ' ', 'a', '\n', 'x', 0xc0, 0x80, 'y', '\n', 'z' }, "# a\nx\xef\xbf\xbd\xef\xbf\xbdy\nz" },
        { "zero byte", { '#', ' ', 'a', '\n', 'x', 0x00, 'y', '\n', 'z' }, "# a\nx\xef\xbf\xbdy\nz" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto file = docs.docs.getChildFile ("odd.md");
        ASSERT_TRUE (file.replaceWithData (row.bytes.data(), row.bytes.size()));

        p->loadFile (file);
        EXPECT_EQ (p->getCurrentFile(), file);
        EXPECT_EQ (text (p->getDocument()), juce::String::fromUTF8 (row.loaded));

        // Saved back (after the overwrite question), the page keeps what followed the byte.
        a.yesNo = { true };
        p->buttonClicked (&p->saveButton);
        EXPECT_EQ (file.loadFileAsString(), juce::String::fromUTF8 (row.loaded));
    }
}

// A page in UTF-16 or 8-bit text loads well-formed and whole: a lone surrogate gave bytes
// that are no UTF-8, and a zero unit or byte ended the document, so a save wrote the cut page.
TEST_F (EditorPanelTest, APageInEachEncodingLoadsWholeAndIsSavedAsItWasShown)
{
    for (const auto& c : test::keptTextCases ("# a\n", "\nz"))
    {
        SCOPED_TRACE (c.name);
        const auto file = docs.docs.getChildFile ("odd.md");
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));

        p->loadFile (file);
        EXPECT_EQ (text (p->getDocument()), c.text);

        a.yesNo = { true };
        p->buttonClicked (&p->saveButton);
        EXPECT_EQ (file.loadFileAsString(), c.text);
    }
}

TEST (QuorMarkdownPreview, TheRepositorySettingIsReadFromBoundedBytes)
{
    struct Case
    {
        const char* bytes;
        const char* folder;
    };

    const Case cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DocSettings><DocRepository value=\"/home/a/docs\"/></DocSettings>", "/home/a/docs" },
        { "<DocSettings><DocRepository value=\"relative/docs\"/></DocSettings>", "" },
        { "<Other><DocRepository value=\"/x\"/></Other>", "" },
        { "<DocSettings><DocRepository value=\"/x\"", "" },
        { "<!DOCTYPE a [<!ENTITY b \"c\">]><DocSettings><DocRepository value=\"/&b;\"/></DocSettings>", "" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        const auto f = QuorMarkdownPreview::parseRepositoryFolder (c.bytes, strlen (c.bytes));
        EXPECT_EQ (f == juce::File() ? juce::String() : f.getFullPathName(), c.folder) << c.bytes;
    }
}

TEST_F (EditorPanelTest, CtrlSSavesF5RendersLaterAndShiftF5DoesNothing)
{
    p->loadFile (docs.docs.getChildFile ("other.md"));
    p->setPreview (&window->preview);
    ASSERT_NE (p->getSyncer(), nullptr);

    const auto f5 = juce::KeyPress (juce::KeyPress::F5Key);
    EXPECT_FALSE (p->keyPressed (juce::KeyPress (juce::KeyPress::F5Key, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (p->getSyncer()->isTimerRunning());
    EXPECT_TRUE (p->keyPressed (f5));
    EXPECT_TRUE (p->getSyncer()->isTimerRunning());

    // Ctrl+S (either case) through the text editor saves after the event.
    a.yesNo = { false, false };

    for (auto c : { 's', 'S' })
    {
        const auto before = a.asked.size();
        EXPECT_TRUE (p->getEditor().editor.keyPressed (juce::KeyPress (c, juce::ModifierKeys::ctrlModifier, 0)));
        EXPECT_EQ (a.asked.size(), before);
        ASSERT_TRUE (test::pumpUntil ([&] { return a.asked.size() == before + 1; }));
        EXPECT_EQ (a.asked.getReference (before), "Overwrite file|Do you want to overwrite other.md");
    }
}

TEST (MarkdownPreviewSyncer, RendersOnceAfterThePauseAndScrollsBothWaysWithoutBouncing)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    test::PreviewDocs docs;
    EditorWindow w (docs.holder);
    ASSERT_TRUE (w.show());
    auto* p = w.panel();
    ASSERT_NE (p, nullptr);
    p->setPreview (&w.preview);
    auto* s = p->getSyncer();
    ASSERT_NE (s, nullptr);

    // Three quick edits: one render half a second after the last.
    auto& code = p->getDocument();
    code.insertText (0, "# Typed");
    code.insertText (code.getNumCharacters(), " headline\n\n");
    code.insertText (code.getNumCharacters(), "Some text.\n");
    EXPECT_TRUE (s->isTimerRunning());
    EXPECT_EQ (s->getNumRenders(), 0);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! s->isTimerRunning(); }, 5000));
    EXPECT_EQ (s->getNumRenders(), 1);
    EXPECT_EQ (w.preview.getRenderer().getCurrentText(), "# Typed headline\n\nSome text.\n");

    // A long page: scrolling the preview puts the matching source line at the editor's top,
    // and the editor's scrollbar moving then does not move the preview back.
    juce::String page;
    for (int i = 0; i < 120; ++i)
        page << "## Heading " << i << "\n\nParagraph " << i << " with some words.\n\n";

    p->loadText (page);
    ASSERT_TRUE (test::pumpUntil ([&] { return s->getNumRenders() == 2 && ! s->isTimerRunning(); }, 5000));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.preview.getInternalComponent().getHeight() > 4000; }, 5000));

    auto& viewport = w.preview.getViewport();
    viewport.setViewPosition (0, 3000);
    const auto y = viewport.getViewPositionY();
    const auto expectedLine = w.preview.getRenderer().getLineNumberForY ((float) y);
    ASSERT_GT (expectedLine, 10);
    auto& editorBar = p->getEditor().editor.getVerticalScrollbar();
    ASSERT_TRUE (test::pumpUntil ([&] { return editorBar.getCurrentRangeStart() > 0.0; }, 5000));

    // The editor's scrollbar told of the move the syncer made: the preview stays.
    EXPECT_EQ (viewport.getViewPositionY(), y) << "the preview bounced back";

    // The line at the editor's top is the preview's line: showing it again moves nothing.
    const auto start = editorBar.getCurrentRangeStart();
    p->getEditor().editor.showLineAtTop (expectedLine);
    EXPECT_EQ (editorBar.getCurrentRangeStart(), start);

    // Scrolling the editor moves the preview to the editor's top line.
    p->getEditor().editor.showLineAtTop (100);
    const auto top = p->getEditor().editor.firstVisibleLine();
    ASSERT_TRUE (test::pumpUntil ([&] { return viewport.getViewPositionY() == juce::jmin ((int) w.preview.getRenderer().getYForLineNumber (top),
                                                                                     viewport.getViewedComponent()->getHeight() - viewport.getViewHeight()); }, 5000));
    EXPECT_EQ (p->getEditor().editor.firstVisibleLine(), top);

    // The preview's scrollbar told of that move too: the editor stays where it was put.
    const auto editorStart = editorBar.getCurrentRangeStart();
    p->getEditor().editor.showLineAtTop (100);
    EXPECT_EQ (editorBar.getCurrentRangeStart(), editorStart) << "the editor bounced back";
}

TEST (MarkdownPreviewSyncer, AGonePreviewLeavesTheSyncerHarmless)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    test::PreviewDocs docs;
    juce::CodeDocument code;
    mcl::TextDocument doc (code);
    mcl::FullEditor editor (doc);
    auto preview = std::make_unique<MarkdownPreview> (docs.holder);
    auto syncer = std::make_unique<mcl::MarkdownPreviewSyncer> (editor, *preview);
    syncer->setScrollSync (true);

    preview.reset();
    code.insertText (0, "text");
    EXPECT_TRUE (syncer->isTimerRunning());
    ASSERT_TRUE (test::pumpUntil ([&] { return ! syncer->isTimerRunning(); }, 5000));
    EXPECT_EQ (syncer->getNumRenders(), 0);
    syncer->synchronise (true);
    editor.editor.showLineAtTop (0);
    syncer.reset();
}

TEST_F (EditorPanelTest, OpensPagesAndTheShownTextInTheWindowsEditorPanel)
{

    // An existing page: loaded with its file name in the title, coupled to the preview.
    window->preview.openPageInEditor (MarkdownLink (docs.docs, "/guide"), false);
    EXPECT_EQ (p->getCurrentFile(), docs.docs.getChildFile ("guide.md"));
    EXPECT_EQ (p->getDisplayTitle(), "Editor - guide.md");
    EXPECT_EQ (p->getPreview(), &window->preview);
    EXPECT_TRUE (a.asked.isEmpty());

    // A missing page: no creates nothing; yes creates it from the template and opens it.
    const auto missing = docs.docs.getChildFile ("fresh.md");
    a.yesNo = { false, true };
    window->preview.openPageInEditor (MarkdownLink (docs.docs, "/fresh"), false);
    EXPECT_FALSE (missing.exists());
    EXPECT_EQ (p->getCurrentFile(), docs.docs.getChildFile ("guide.md"));
    window->preview.openPageInEditor (MarkdownLink (docs.docs, "/fresh"), false);
    ASSERT_TRUE (missing.existsAsFile());
    EXPECT_TRUE (missing.loadFileAsString().contains ("Please enter a brief description."));
    EXPECT_EQ (p->getDisplayTitle(), "Editor - fresh.md");
    EXPECT_EQ (a.asked[0], "No file found|Do you want to create the file " + missing.getFullPathName());

    // The exact text shown: no file, so the next save asks for one.
    window->preview.setNewText ("# Exactly this", true);
    window->preview.editCurrentPage ({}, true);
    EXPECT_EQ (text (p->getDocument()), "# Exactly this");
    EXPECT_EQ (p->getCurrentFile(), juce::File());
    EXPECT_EQ (p->getDisplayTitle(), "Editor");
    p->buttonClicked (&p->saveButton);
    EXPECT_EQ (a.choosers.joinIntoString (","), "Save file|*.md");

    // A page that cannot be created is reported with its URL.
    const auto blocker = docs.docs.getChildFile ("blocked");
    blocker.replaceWithText ("x");
    a.asked.clear();
    a.yesNo = { true };
    window->preview.openPageInEditor (MarkdownLink (docs.docs, "/blocked/page"), false);
    EXPECT_EQ (a.titles().joinIntoString (","), "No file found,File not found");
    EXPECT_TRUE (a.asked[1].contains ("/blocked/page")) << a.asked[1];

    // A window without an editor panel: nothing happens.
    EditorWindow noPanel (docs.holder, "{\"Type\": \"Spacer\"}");
    noPanel.preview.openPageInEditor (MarkdownLink (docs.docs, "/guide"), false);
    EXPECT_EQ (p->getCurrentFile(), juce::File());
}

TEST (QuorMarkdownPreview, EditingModeAsksForTheRepositoryOnceAndStartsTheUpdater)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    test::TemporaryAppData appData;
    test::PreviewDocs docs;
    test::DocsHolder noSource (docs.folder.getChildFile ("not-there"), docs.folder.getChildFile ("cache2"));
    QuorMarkdownPreview preview (noSource);
    Answers a;

    juce::StringArray updaters;
    auto previousLauncher = QuorMarkdownPreview::updaterLauncher;
    QuorMarkdownPreview::updaterLauncher = [&] (QuorMarkdownPreview&, bool fast, bool editing)
    {
        updaters.add (juce::String (fast ? "fast" : "dialog") + (editing ? " editing" : " reading"));
    };

    auto& edit = preview.getTopbar().editButton;
    const auto repo = docs.folder.getChildFile ("repo");
    repo.getChildFile ("quor-modules").createDirectory();
    const auto notRepo = docs.folder.getChildFile ("plain");
    notRepo.createDirectory();

    struct Case
    {
        const char* what;
        std::deque<bool> yesNo;
        std::deque<juce::File> folders;
        const char* windows;
        bool editingAfter;
    };

    const Case refusals[] = {
        { "no to the set-up", { false }, {}, "Setup documentation repository for editing", false },
        { "chooser cancelled", { true }, { juce::File() }, "Setup documentation repository for editing", false },
        { "not the repository", { true }, { notRepo }, "Setup documentation repository for editing,Invalid folder", false },
    };

    for (const auto& c : refusals)
    {
        a.asked.clear();
        a.yesNo = c.yesNo;
        a.files = c.folders;
        edit.setToggleStateAndUpdateIcon (true, true);
        preview.setEditingMode (true);
        EXPECT_EQ (a.titles().joinIntoString (","), c.windows) << c.what;
        EXPECT_EQ (preview.editingEnabled, c.editingAfter) << c.what;
        EXPECT_FALSE (edit.getToggleState()) << c.what;
    }

    EXPECT_TRUE (updaters.isEmpty());
    EXPECT_FALSE (QuorMarkdownPreview::getDocSettingsFile().exists());

    // A settings file that cannot be written (a folder in its place) is said once, and not
    // followed by a success: the choice holds for this session only.
    {
        const auto settingsFile = QuorMarkdownPreview::getDocSettingsFile();
        ASSERT_TRUE (settingsFile.getChildFile ("in-the-way").createDirectory().wasOk());
        a.asked.clear();
        a.yesNo = { true };
        a.files = { repo };
        preview.setEditingMode (true);
        EXPECT_EQ (a.titles().joinIntoString (","), "Setup documentation repository for editing,Save failed");
        EXPECT_TRUE (preview.editingEnabled) << "the folder is used for this session";
        ASSERT_TRUE (settingsFile.deleteRecursively());
        preview.setEditingMode (false);
        a.asked.clear();
        updaters.clear();
        preview.getSettingsTree().getOrCreateChildWithName ("DocSettings", nullptr).removeAllChildren (nullptr);
    }

    // The repository root: kept in the settings tree and in its own file, then a quiet check.
    a.asked.clear();
    a.yesNo = { true };
    a.files = { repo };
    preview.setEditingMode (true);
    EXPECT_TRUE (preview.editingEnabled);
    EXPECT_EQ (a.titles().joinIntoString (","), "Setup documentation repository for editing,Success");
    EXPECT_EQ (preview.getSettingsTree().getChildWithName ("DocSettings").getChildWithName ("DocRepository")["value"].toString(),
               repo.getFullPathName());
    EXPECT_EQ (QuorMarkdownPreview::readRepositoryFolder(), repo);
    EXPECT_TRUE (QuorMarkdownPreview::getDocSettingsFile().loadFileAsString().contains ("encoding=\"UTF-8\""));
    EXPECT_EQ (updaters.joinIntoString (","), "fast editing");

    // Enabling again does nothing; disabling asks whether to update the cache.
    a.asked.clear();
    preview.setEditingMode (true);
    EXPECT_TRUE (a.asked.isEmpty());
    EXPECT_EQ (updaters.size(), 1);

    a.yesNo = { false };
    preview.setEditingMode (false);
    EXPECT_EQ (a.titles().joinIntoString (","), "Update local cached documentation");
    EXPECT_EQ (updaters.joinIntoString (","), "fast editing,fast reading");

    // With a source folder the set-up is skipped; leaving with yes opens the dialog.
    QuorMarkdownPreview withSource (docs.holder);
    a.asked.clear();
    a.yesNo = { true };
    withSource.setEditingMode (true);
    withSource.setEditingMode (false);
    EXPECT_EQ (a.titles().joinIntoString (","), "Update local cached documentation");
    EXPECT_EQ (updaters.joinIntoString (","), "fast editing,fast reading,fast editing,dialog reading");

    QuorMarkdownPreview::updaterLauncher = previousLauncher;
    preview.getSettingsTree().removeAllChildren (nullptr);
}

} // namespace
} // namespace quor
