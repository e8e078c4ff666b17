// The expansion panels of the floating tiles: the edit bar's layout, selector and buttons, the
// edit popup of the current expansion, the handler report, the popups closing at the next
// change, and the bar on a real display.

#include "PresetBrowserTestSupport.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTilePopup.h"
#include "components/panels/ExpansionEditBar.h"
#include "expansions/ExpansionHandler.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/PassedOverEntries.h"
#include "quor_test/UniqueTemporaryFolder.h"

namespace quor::test
{

namespace
{
// Bad JSON is recorded as a failure and the test goes on with an empty value. An ASSERT cannot be
// used here, as it needs a function returning void.
juce::var parse (const juce::String& text)
{
    juce::var v;
    EXPECT_TRUE (juce::JSON::parse (text, v).wasOk()) << text;
    return v;
}

/** A controller with "FilesOnly" expansions "Alpha" and "Beta" and a root tile holding the bar. */
struct BarFixture : public ::testing::Test
{
    // The type is applied and the packs are written before the scan, and the scan comes before the
    // tile, so the bar starts with a filled list. "Beta" is made first, so the order Alpha, Beta
    // in the tests cannot come from the order of creation.
    BarFixture()
    {
        handler().applyProjectExpansionType ("FilesOnly");
        makePack ("b", "Beta");
        makePack ("a", "Alpha", "Tags=\"drums\"");
        handler().scanExpansionFolder();

        root = std::make_unique<FloatingTile> (&mc, nullptr, parse ("{\"Type\": \"ExpansionEditBar\"}"));
        root->setSize (400, 300);
    }

    // The tile was built with a pointer to the controller, so it has to go first.
    ~BarFixture() override { root.reset(); }

    ExpansionHandler& handler() { return *ExpansionHandler::getFrom (&mc); }
    // Null when the tile's content is no edit bar. The tile owns the bar, so a pointer from here
    // is no longer valid once "root" is replaced.
    ExpansionEditBar* bar() const { return dynamic_cast<ExpansionEditBar*> (root->getContentComponent()); }

    // Writes only the folder and its info file; the handler knows nothing of the pack until the
    // next scan. Name and attributes go into the XML as they are, so they must already be valid
    // there. The same folder name again overwrites the info file.
    juce::File makePack (const juce::String& folder, const juce::String& name, const juce::String& attributes = {})
    {
        auto f = handler().getExpansionFolder().getChildFile (folder);
        f.createDirectory();
        f.getChildFile ("expansion_info.xml").replaceWithText ("<ExpansionInfo Name=\"" + name + "\" " + attributes + "/>");
        return f;
    }

    // Gives the items as "text=id" in list order, so one comparison covers texts, ids and order.
    juce::StringArray itemTexts()
    {
        juce::StringArray texts;
        auto& s = bar()->getSelector();

        for (int i = 0; i < s.getNumItems(); ++i)
            texts.add (s.getItemText (i) + "=" + juce::String (s.getItemId (i)));

        return texts;
    }

    // The order of these three matters: the application data is set up before the controller and
    // outlives it, and the tile is destroyed before both.
    TemporaryAppData appData;
    MainController mc;
    std::unique_ptr<FloatingTile> root;
};

TEST_F (BarFixture, TheBarLaysOutItsButtonsAndSelectorAsDocumented)
{
    auto* b = bar();
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (b->getFixedHeight(), 28);
    b->setBounds (0, 0, 200, 28);

    // Buttons are 28 by 22 with a margin of 3. The three on the right are placed from the edge
    // inwards without gaps: 200 - 3 - 28 = 169, then 141, then 113.
    EXPECT_EQ (b->getButton ("New").getBounds(), juce::Rectangle<int> (3, 3, 28, 22));
    EXPECT_EQ (b->getButton ("Encode").getBounds(), juce::Rectangle<int> (169, 3, 28, 22));
    EXPECT_EQ (b->getButton ("Edit").getBounds(), juce::Rectangle<int> (141, 3, 28, 22));
    EXPECT_EQ (b->getButton ("Rebuild").getBounds(), juce::Rectangle<int> (113, 3, 28, 22));
    // The selector fills the middle with 14 pixels free on both sides: "New" ends at 31 and
    // "Rebuild" starts at 113, so it runs from 45 to 99.
    EXPECT_EQ (b->getSelector().getBounds(), juce::Rectangle<int> (45, 2, 54, 24));

    EXPECT_EQ (b->getButton ("New").getTooltip(), "Create a new expansion pack folder");
    EXPECT_EQ (b->getButton ("Encode").getTooltip(), "Encode this expansion pack");
    EXPECT_EQ (b->getSelector().getName(), "Expansion Selector");

    // A bar narrower than its buttons gives nothing negative.
    b->setBounds (0, 0, 20, 28);
    EXPECT_GE (b->getSelector().getWidth(), 0);
}

TEST_F (BarFixture, TheSelectorFollowsTheHandlerAndChoosesTheCurrentExpansion)
{
    handler().setCurrentExpansion ("Alpha", juce::sendNotificationSync);
    // A second bar is built while "Alpha" is already current. The one from the fixture is
    // destroyed here, so the pointer to the bar is fetched afterwards.
    root = std::make_unique<FloatingTile> (&mc, nullptr, parse ("{\"Type\": \"ExpansionEditBar\"}"));
    auto* b = bar();
    auto& selector = b->getSelector();

    // Expansions are numbered from 1 in list order, and "No expansion" has the high id 4096 to
    // stay clear of them. The id 0 is not usable for an item, as a combo box takes it to mean that
    // nothing is selected.
    EXPECT_EQ (itemTexts(), juce::StringArray ({ "No expansion=4096", "Alpha=1", "Beta=2" }));
    EXPECT_EQ (selector.getText(), "") << "nothing is selected at first, even with a current expansion";
    EXPECT_EQ (selector.getTextWhenNothingSelected(), "Select Expansion");

    // The handler's change sets the text without making anything current.
    handler().setCurrentExpansion ("Beta", juce::sendNotificationSync);
    EXPECT_EQ (selector.getText(), "Beta");
    EXPECT_EQ (handler().getCurrentExpansion()->getName(), "Beta");

    // Choosing an item makes it current; "No expansion" clears it.
    selector.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (handler().getCurrentExpansion()->getName(), "Alpha");
    selector.setSelectedId (ExpansionEditBar::noExpansionId, juce::sendNotificationSync);
    EXPECT_EQ (handler().getCurrentExpansion(), nullptr);
    // The text is waited for with the message loop running, while the handler's state above is
    // already there when the call returns.
    ASSERT_TRUE (pumpUntil ([&] { return selector.getText() == "No expansion"; }));

    // A list change refills the selector.
    makePack ("c", "Gamma");
    handler().scanExpansionFolder();
    EXPECT_EQ (itemTexts(), juce::StringArray ({ "No expansion=4096", "Alpha=1", "Beta=2", "Gamma=3" }));
    // A refill drops the selection, so the box is back at its "Select Expansion" text.
    EXPECT_EQ (selector.getSelectedId(), 0);
}

TEST_F (BarFixture, NewMakesAnExpansionInTheChosenFolderAndEncodeSaysItIsNotAvailable)
{
    AnsweredDialogs dialogs;
    auto* b = bar();

    // The answer has to be in place before the click, since the dialog takes it when it opens. The
    // folder is a direct child of the expansion folder, which the handler accepts.
    dialogs.chosenFile = handler().getExpansionFolder().getChildFile ("Fresh");
    dialogs.chosenFile.createDirectory();
    // A triggered click is posted as a message and not run at once, so its effect is waited for
    // here and at the other buttons.
    b->getButton ("New").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return handler().getNumExpansions() == 3; }));
    EXPECT_EQ (dialogs.requests, juce::StringArray ("Create new Expansion"));
    EXPECT_TRUE (itemTexts().contains ("Fresh=3")) << itemTexts().joinIntoString (", ");

    // A folder elsewhere is refused by the handler; the selector is refilled all the same.
    dialogs.chosenFile = appData.getFolder().getChildFile ("Elsewhere");
    dialogs.chosenFile.createDirectory();
    b->getButton ("New").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return dialogs.titles().contains ("Invalid location"); }));
    EXPECT_EQ (handler().getNumExpansions(), 3);

    b->getButton ("Encode").triggerClick();
    // The wait must succeed before the next line, which reads the last dialog through a pointer.
    ASSERT_TRUE (pumpUntil ([&] { return dialogs.titles().contains ("Encode Expansion"); }));
    EXPECT_EQ (dialogs.last()->message, "Encoded expansions are not available in this build");
}

TEST_F (BarFixture, TheEditPopupShowsTheInfoRowsInOrderAboveTheContentTable)
{
    const auto alpha = handler().getExpansionFromName ("Alpha")->getFolder();
    alpha.getChildFile ("AudioFiles").createDirectory();
    // The blocks are filled with zeros and are no real audio; the table goes by file name and
    // size. 1 MiB and 512 KiB give 2 items and 1.5 MB, and the text file adds to neither number.
    alpha.getChildFile ("AudioFiles/a.wav").replaceWithData (juce::HeapBlock<char> (1024 * 1024, true).get(), 1024 * 1024);
    alpha.getChildFile ("AudioFiles/b.wav").replaceWithData (juce::HeapBlock<char> (512 * 1024, true).get(), 512 * 1024);
    alpha.getChildFile ("AudioFiles/notes.txt").replaceWithText ("not audio");
    handler().setCurrentExpansion ("Alpha", juce::sendNotificationSync);

    ExpansionEditPopup popup (&mc);
    // Called directly to fill the popup now, so the checks need no message loop.
    popup.rebuildContent();

    EXPECT_EQ (popup.getName(), "Edit Alpha");
    EXPECT_EQ (popup.getWidth(), 350);
    EXPECT_EQ (popup.getKind(), (int) Expansion::FileBased);
    EXPECT_FALSE (popup.getUnlockButton().isVisible());

    // The rows: the file's Name and Tags, then the added defaults.
    juce::StringArray labels;

    for (auto* row : popup.getRows())
        labels.add (row->getName());

    // Attributes from the info file come first, in the order they have there, and then the ones
    // the file lacks.
    EXPECT_EQ (labels, juce::StringArray ({ "Name", "Tags", "Version", "ProjectName", "ProjectVersion" }));
    EXPECT_GT (popup.getTopHeight(), 0);

    // The folders are listed even when they are missing or hold nothing, with 0 items. Sizes are
    // in units of 1024 * 1024 bytes with one decimal.
    EXPECT_EQ (popup.getMarkdownText(), "### Expansion Content\n| Type | Items | Size |\n| ===== | == | == |\n"
                                        "| **AdditionalSourceCode** | 0 | `0.0 MB` |\n"
                                        "| **AudioFiles** | 2 | `1.5 MB` |\n"
                                        "| **SampleMaps** | 0 | `0.0 MB` |\n"
                                        "| **Images** | 0 | `0.0 MB` |\n"
                                        "| **MidiFiles** | 0 | `0.0 MB` |\n");

    // A row is live: an edit changes the info tree (and the file) at once.
    auto* tags = popup.getRows()[1];
    ASSERT_NE (tags, nullptr);
    tags->setText ("drums;loops");
    // The expansion is looked up again through the handler, so this sees the shared info tree and
    // not just the row's own text.
    EXPECT_EQ (handler().getExpansionFromName ("Alpha")->getPropertyTree()["Tags"].toString(), "drums;loops");

    // Without a current expansion the popup stays empty.
    handler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
    ExpansionEditPopup empty (&mc);
    empty.rebuildContent();
    EXPECT_EQ (empty.getName(), "Edit expansion");
    // Without content the popup is never given a size, so its bounds are still the empty ones of a
    // new component.
    EXPECT_EQ (empty.getBounds(), juce::Rectangle<int>());
}

// The content table counts the files of the expansion's folders; what the folder walk passes
// over there (a FIFO, a link to itself, a link to nothing, a link to a file outside the pack,
// a name that is not UTF-8) is not counted and the console names each with the walk's line.
TEST_F (BarFixture, TheEditPopupCountsThePlainFilesAndTheConsoleNamesWhatWasPassedOver)
{
    const auto audioFiles = handler().getExpansionFromName ("Alpha")->getFolder().getChildFile ("AudioFiles");
    ASSERT_TRUE (audioFiles.createDirectory().wasOk());
    // The one file that must be counted; its 1 MiB is the "1.0 MB" expected below.
    ASSERT_TRUE (audioFiles.getChildFile ("plain.wav").replaceWithData (juce::HeapBlock<char> (1024 * 1024, true).get(), 1024 * 1024));
    const auto outside = createUniqueTemporaryFolder ("quor-expansion-outside");
    const auto entries = PassedOverEntries::make (audioFiles, ".wav", outside);
    handler().setCurrentExpansion ("Alpha", juce::sendNotificationSync);
    // Throws away what the console holds so far, so that the lines collected below come from the
    // count alone.
    mc.getConsoleHandler().drainConsole ([] (const CodeHandler::ConsoleMessage&) {});

    // Opening a FIFO for reading blocks until something opens it for writing. If the count got
    // stuck there, the guard would release the reader, so the test would fail at the check below
    // instead of hanging.
    HangGuard guard ([fifo = audioFiles.getChildFile ("fifo.wav")] { HostilePaths::releaseFifoReaders (fifo); });
    ExpansionEditPopup popup (&mc);
    popup.rebuildContent();
    // Dismissed right after the guarded call, so the time spent on the checks does not count.
    guard.dismiss();

    juce::StringArray lines;
    mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });

    EXPECT_FALSE (guard.hasFired()) << "the count waited for a writer of the FIFO";
    EXPECT_TRUE (popup.getMarkdownText().contains ("| **AudioFiles** | 1 | `1.0 MB` |\n")) << popup.getMarkdownText();
    // Lists the entries the console did not name, so a failure shows which ones are absent.
    EXPECT_EQ (entries.missingFrom (lines), "") << "the console:\n" << lines.joinIntoString ("\n");

    // The pack's own file list (its pools, a script's Expansion.getAudioFileList) says the same.
    lines.clear();
    // The lines were emptied just before, so the check below cannot pass on those from the popup's
    // count.
    const auto files = handler().getExpansionFromName ("Alpha")->getFileList (FileHandlerBase::AudioFiles);
    mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files.getFirst().getFileName(), "plain.wav");
    EXPECT_EQ (entries.missingFrom (lines), "") << "the console:\n" << lines.joinIntoString ("\n");

    // The entries go first, and then the outside folder that one of the links points into.
    entries.remove();
    outside.deleteRecursively();
}

TEST_F (BarFixture, TheHandlerReportNamesTheStateButNeverTheKey)
{
    handler().getExpansionFolder().getChildFile ("broken").createDirectory();
    // A third pack whose info file cannot be parsed. It is missing from the count of 2 and from
    // the expansion list, and shows up in the error table instead.
    handler().getExpansionFolder().getChildFile ("broken/expansion_info.xml").replaceWithText ("not xml");
    handler().scanExpansionFolder();
    handler().setCurrentExpansion ("Beta", juce::sendNotificationSync);

    auto report = ExpansionHandlerPopup::createReport (handler());
    // The beginning of the report is compared word for word, with the current expansion in bold.
    // The error row is only checked up to its name, since the text after it comes from the parser.
    EXPECT_TRUE (report.startsWith ("### Global Expansion Properties\nThere are 2 expansions that have been initialised successfully.  \n"
                                    "The current expansion is: Beta\n#### Allowed expansion types\n- **FileBased**\n- **Intermediate**\n- **Encrypted**\n"
                                    "#### Expansion list\n| Expansion | Type |\n| ==== | === |\n| Alpha | File-Based |\n| **Beta** | File-Based |\n\n"))
        << report;
    EXPECT_TRUE (report.contains ("##### Initialisation error details\n| Expansion | Error |\n| === | ======== |\n| broken | ")) << report;
    EXPECT_TRUE (report.contains ("##### EncryptionKey\n`undefined`  \n> Use `EncryptionHandler.setEncryptionKey()`")) << report;

    // Once a key is set, the report shows neither the key nor the "undefined" text and the hint
    // for setting one.
    handler().setEncryptionKey ("very-secret-key");
    report = ExpansionHandlerPopup::createReport (handler());
    EXPECT_FALSE (report.contains ("very-secret-key"));
    EXPECT_FALSE (report.contains ("undefined"));
    EXPECT_FALSE (report.contains ("setEncryptionKey"));

    ExpansionHandlerPopup popup (&mc);
    popup.rebuildContent();
    EXPECT_EQ (popup.getWidth(), 500);
    EXPECT_EQ (popup.getRefreshButton().getBounds(), juce::Rectangle<int> (10, 10, 160, 30));
    // Both buttons are 160 wide and keep 10 from the popup's edges: 330 + 160 = 490 of 500.
    EXPECT_EQ (popup.getResetButton().getBounds(), juce::Rectangle<int> (330, 10, 160, 30));
}

TEST_F (BarFixture, APopupClosesAtTheNextChangeOfTheCurrentExpansion)
{
    // Popups need a tile that is on a real desktop, so the test is skipped where there is no
    // display.
    QUOR_SKIP_WITHOUT_DISPLAY();

    root->addToDesktop (0);
    root->setVisible (true);
    auto* b = bar();
    ASSERT_NE (b, nullptr);

    b->getButton ("Rebuild").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return root->getCurrentPopup() != nullptr; }));
    // Used only until the next change, which may delete the popup. Further down the current popup
    // is asked for anew.
    auto* popup = root->getCurrentPopup();
    EXPECT_NE (dynamic_cast<ExpansionHandlerPopup*> (popup->getContent()), nullptr);

    handler().setCurrentExpansion ("Alpha", juce::sendNotificationSync);
    // Closed means gone or no longer visible, as the tile may still hold a popup that it has
    // already hidden.
    EXPECT_TRUE (pumpUntil ([&] { return root->getCurrentPopup() == nullptr || ! root->getCurrentPopup()->isVisible(); }));

    b->getButton ("Edit").triggerClick();
    // Asks for a visible popup, because the first one may still be held while hidden and would end
    // the wait too early.
    ASSERT_TRUE (pumpUntil ([&] { return root->getCurrentPopup() != nullptr && root->getCurrentPopup()->isVisible(); }));
    EXPECT_NE (dynamic_cast<ExpansionEditPopup*> (root->getCurrentPopup()->getContent()), nullptr);

    handler().scanExpansionFolder(); // nothing new: no notification, the popup stays
    // Runs the message loop for a while, so that a wrong close would have time to happen before
    // the check.
    pumpMessages (50);
    EXPECT_NE (root->getCurrentPopup(), nullptr);

    makePack ("d", "Delta");
    handler().scanExpansionFolder(); // a list change closes it too
    EXPECT_TRUE (pumpUntil ([&] { return root->getCurrentPopup() == nullptr || ! root->getCurrentPopup()->isVisible(); }));
    root->removeFromDesktop();
}

TEST (ExpansionPathFactory, IconIdsAreSanitisedAndTestedInTableOrder)
{
    ExpansionPathFactory f;
    EXPECT_EQ (f.getId(), "Expansion Pack");
    EXPECT_FALSE (f.createPath ("New").isEmpty());
    // The order matters because the ids are tested one after another in this order.
    EXPECT_EQ (f.ids, juce::StringArray ({ "filebased", "intermediate", "encrypted", "new", "open", "rebuild", "undo", "redo", "encode" }));

    // "new" is not in this list, as it was already tested above, there with a capital letter that
    // the sanitising turns into a small one.
    for (auto* id : { "filebased", "intermediate", "encrypted", "open", "rebuild", "undo", "redo", "encode" })
        EXPECT_FALSE (f.createPath (id).isEmpty()) << id;

    // Sanitising makes a hyphen of the space and keeps it, so the result differs from the id
    // "filebased".
    EXPECT_TRUE (f.createPath ("File based").isEmpty()) << "\"file-based\" is no icon id";
    EXPECT_TRUE (f.createPath ("Edit").isEmpty());
    // A text that merely ends in an icon id is no match and gives an empty path.
    EXPECT_TRUE (f.createPath ("https://example.com/new").isEmpty());
    // The size is rounded to one decimal: 3 MiB and 200 KiB are about 3.195, shown as 3.2.
    EXPECT_EQ (ExpansionEditPopup::makeContentRow ("Images", 3, 3 * 1024 * 1024 + 200 * 1024), "| **Images** | 3 | `3.2 MB` |\n");
}

} // namespace
} // namespace quor::test
