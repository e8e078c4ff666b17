// The expansion handler in the project types "FilesOnly" (a test build setting) and "Disabled"
// (the product): scanning, the current expansion with its notifications and version check,
// the info tree's defaults, lookups by name and reference, the expansion folder.

#include "ExpansionTestSupport.h"
#include "quor_test/FullDisk.h"

#include "core/main_controller/PresetHandler.h"
#include "core/settings/SettingsData.h"
#include "expansions/FullInstrumentExpansion.h"

namespace quor::test
{

namespace
{
/** Catches the message windows of PresetHandler for the life of the object. */
struct CapturedWindows
{
    // The lambda keeps a pointer to this object, so the object must stay at its address until the
    // destructor has put the old function back. The setter returns the function it replaces, which
    // is how the old one is saved and the new one installed in one step.
    CapturedWindows()
    {
        previous = PresetHandler::setWindowFunction ([this] (PresetHandler::WindowKind, const juce::String& title,
                                                             const juce::String& message, int)
        {
            // Title and message are added together, so the same index in both arrays belongs to
            // the same window.
            titles.add (title);
            messages.add (message);
            return true;
        });
    }

    // The window function is set through the class and outlives the test. Left in place, the next
    // window would call a lambda whose object is gone.
    ~CapturedWindows() { PresetHandler::setWindowFunction (previous); }

    PresetHandler::WindowFunction previous;
    juce::StringArray titles, messages;
};
} // namespace

//==============================================================================
TEST_F (FilesOnlyExpansions, ScanListsNewFoldersSortedByNameAndASecondScanFindsNothing)
{
    // Folder names and pack names sort in opposite ways: "first-folder" holds Zeta,
    // "second-folder" holds Alpha. The expected order can therefore only come from sorting by pack
    // name, not from the order of the folders or of their making.
    makeNamedPack ("first-folder", "Zeta");
    makeNamedPack ("second-folder", "Alpha");
    // A folder without an info file is no expansion. The scan has to pass over it, so the list
    // below holds two names and not three.
    expansionFolder().getChildFile ("no-info").createDirectory();

    CountingExpansionListener listener;
    handler().addListener (&listener);

    ASSERT_TRUE (handler().scanExpansionFolder());
    EXPECT_EQ (handler().getExpansionNames(), juce::StringArray ({ "Alpha", "Zeta" }));
    EXPECT_EQ (listener.numListChanges, 1) << "a scan on the message thread tells the listeners at once";

    EXPECT_FALSE (handler().scanExpansionFolder());
    // Running the message loop gives a late notification the chance to arrive. Without it the
    // unchanged count below would prove nothing.
    pumpMessages (50);
    EXPECT_EQ (listener.numListChanges, 1);
    EXPECT_EQ (handler().getNumExpansions(), 2);

    // A folder added later joins the sorted list.
    makeNamedPack ("third", "Mid");
    // The return value says whether this scan added something: true with two new packs, false with
    // none, true again with one. Mid is added last but has to land between the other two.
    EXPECT_TRUE (handler().scanExpansionFolder());
    EXPECT_EQ (handler().getExpansionNames(), juce::StringArray ({ "Alpha", "Mid", "Zeta" }));
    handler().removeListener (&listener);
}

TEST_F (FilesOnlyExpansions, MakingTheSameExpansionCurrentTwiceNotifiesOnce)
{
    makeNamedPack ("a", "A");
    makeNamedPack ("b", "B");
    handler().scanExpansionFolder();
    auto* a = handler().getExpansionFromName ("A");
    auto* b = handler().getExpansionFromName ("B");
    ASSERT_NE (a, nullptr);

    CountingExpansionListener listener;
    handler().addListener (&listener);

    // Synchronous: delivered before the call returns.
    handler().setCurrentExpansion (a, juce::sendNotificationSync);
    // The second call names the expansion that is already current, so it is no change and the
    // count stays at 1.
    handler().setCurrentExpansion (a, juce::sendNotificationSync);
    EXPECT_EQ (listener.numCurrentChanges, 1);
    EXPECT_EQ (listener.last, a);

    // Asynchronous: nothing yet, one delivery later.
    handler().setCurrentExpansion (b, juce::sendNotificationAsync);
    // Both calls come before the message loop has run. The count must still be 1 afterwards, and
    // must reach 2 once the loop runs, not 3.
    handler().setCurrentExpansion (b, juce::sendNotificationAsync);
    EXPECT_EQ (listener.numCurrentChanges, 1);
    ASSERT_TRUE (pumpUntil ([&] { return listener.numCurrentChanges == 2; }));
    EXPECT_EQ (listener.last, b);

    // A synchronous change after it counts exactly one more: no delivery was left pending.
    handler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
    // The three are one for A, one for B and one for none. A second delivery left over from the
    // repeated asynchronous call would show up as an extra count.
    EXPECT_EQ (listener.numCurrentChanges, 3);
    EXPECT_EQ (listener.last, nullptr);

    // Any other type only marks the change; the next delivery carries it.
    handler().setCurrentExpansion (a, juce::sendNotification);
    // The current expansion changes at once while the count stays at 3. Code that relies on the
    // listeners alone would not know of this change yet.
    EXPECT_EQ (listener.numCurrentChanges, 3);
    EXPECT_EQ (handler().getCurrentExpansion(), a);
    handler().removeListener (&listener);
}

TEST_F (FilesOnlyExpansions, OnlyAVersionNewerThanThePlayerIsReported)
{
    // A null version writes no attribute at all, while "" writes an attribute with an empty value.
    // Both have to pass without a report.
    struct Case { const char* version; bool reported; };
    const Case cases[] = { { "4.1.1", true }, { "4.2.0", true }, { "5.0.0", true }, { "v4.1.2", true },
                           { "4.1.0", false }, { "4.0.9", false }, { "3.9.99", false }, { nullptr, false },
                           { "", false }, { "4.x", false }, { "5.x.1", false }, { "5", false }, { "5.0", false },
                           { "5.0.0.1", false }, { "99999999999.0.0", false }, { "-5.0.0", false } };

    for (const auto& c : cases)
    {
        // The label tells the missing version from the empty one when a check fails. For the
        // reported cases it is the version exactly as written, so the message must quote "v4.1.2"
        // with its "v".
        const juce::String label (c.version != nullptr ? c.version : "(none)");
        // The loop variable is a reference into the array, so the subtraction gives its index: the
        // fourth case gets the folder "pack3" and the name "Ppack3". With a copy as loop variable
        // the two pointers would not belong to the same array.
        const auto folderName = "pack" + juce::String (&c - cases);
        const auto attribute = c.version != nullptr ? "QuorVersion=\"" + juce::String (c.version) + "\"" : juce::String();
        makeNamedPack (folderName, "P" + folderName, attribute);
        handler().scanExpansionFolder();
        auto* e = handler().getExpansionFromName ("P" + folderName);
        ASSERT_NE (e, nullptr) << label;

        // The listener is new in each round and is added after the scan, so its messages come from
        // this one change of the current expansion and not from the scan or an earlier case.
        CountingExpansionListener listener;
        handler().addListener (&listener);
        handler().setCurrentExpansion (e, juce::sendNotificationSync);
        handler().removeListener (&listener);

        // The version check only informs. A pack made with a newer version is still made current,
        // and this is checked for reported and unreported cases alike.
        EXPECT_EQ (handler().getCurrentExpansion(), e) << label << ": made current all the same";

        if (c.reported)
        {
            ASSERT_EQ (listener.messages.size(), 1) << label;
            EXPECT_EQ (listener.messages[0], "The expansion P" + folderName + " was made with QUOR version " + label
                                                 + " but the player was compiled with the QUOR version 4.1.0. Please upgrade the player to ensure full compatibility.");
            EXPECT_FALSE (listener.criticalFlags[0]) << label;
        }
        else
        {
            EXPECT_TRUE (listener.messages.isEmpty()) << label << ": " << listener.messages.joinIntoString ("|");
        }

        // Each round starts with no current expansion. The round's listener is already removed, so
        // this change is not counted by it.
        handler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
    }
}

TEST_F (FilesOnlyExpansions, InfoTreeGetsItsDefaultsInOrderAfterTheFilesProperties)
{
    // The info file has no Name, so the name comes from the folder. Only the last dot and what
    // follows it are cut: "My.Pack.v2" becomes "My.Pack".
    makePack ("My.Pack.v2", "<ExpansionInfo Extra=\"1\" Version=\"3.0.0\"/>");
    makePack ("plain", "");
    handler().scanExpansionFolder();

    auto* e = handler().getExpansionFromName ("My.Pack");
    ASSERT_NE (e, nullptr);
    const auto tree = e->getPropertyTree();
    // Two properties come from the file. Of the five defaults, Version is already there, so four
    // are added: 2 + 4 = 6.
    ASSERT_EQ (tree.getNumProperties(), 6);

    // The file's own properties keep their places in front, and the missing defaults are appended
    // in their fixed order. That is why Version comes before Name here, but after it in the pack
    // with the empty file.
    const char* expectedOrder[] = { "Extra", "Version", "Name", "ProjectName", "ProjectVersion", "Tags" };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), juce::String (expectedOrder[i]));

    EXPECT_EQ (tree["Version"].toString(), "3.0.0") << "the file's value stays";
    EXPECT_EQ (tree["ProjectName"].toString(), "KLV ORVO VIVA");
    EXPECT_EQ (tree["ProjectVersion"].toString(), "1.0.0");
    // A missing property would read as an empty string too. That Tags really exists is shown by
    // the count of six and by its place in the order.
    EXPECT_EQ (tree["Tags"].toString(), "");

    // An empty info file (a freshly made expansion) gets all five, in their own order.
    auto* plain = handler().getExpansionFromName ("plain");
    ASSERT_NE (plain, nullptr);
    const auto p = plain->getPropertyTree();
    const char* defaultOrder[] = { "Name", "Version", "ProjectName", "ProjectVersion", "Tags" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (p.getPropertyName (i).toString(), juce::String (defaultOrder[i]));

    // A folder name without a dot is taken whole. The function is static and needs only the path,
    // no expansion object.
    EXPECT_EQ (Expansion::Data::getDefaultName (juce::File ("/x/NoDots")), "NoDots");
}

TEST_F (FilesOnlyExpansions, LookupsByNameRootFolderAndReference)
{
    // The two names differ only in case, so a lookup that ignored case could return the wrong
    // pack. "PACK" below matches neither of them.
    const auto packFolder = makeNamedPack ("pack-folder", "Pack");
    makeNamedPack ("other", "pack");
    handler().scanExpansionFolder();
    auto* e = handler().getExpansionFromName ("Pack");
    ASSERT_NE (e, nullptr);

    EXPECT_EQ (handler().getExpansionFromName ("PACK"), nullptr) << "names compare exactly";
    EXPECT_EQ (handler().getExpansionForRootFolder (packFolder), e);
    EXPECT_EQ (handler().getExpansionForRootFolder (expansionFolder()), nullptr);
    // The text between "{EXP::" and "}" selects the expansion. The answer is the expansion itself,
    // not the file that the rest of the reference points to.
    EXPECT_EQ (handler().getExpansionForWildcardReference ("{EXP::Pack}Images/a.png"), e);
    EXPECT_EQ (handler().getExpansionForWildcardReference ("{EXP::Unknown}a.png"), nullptr);
    EXPECT_EQ (handler().getExpansionForWildcardReference ("{PROJECT_FOLDER}a.png"), nullptr)
        << "the project folder means the current expansion only with full-instrument expansions";
    EXPECT_EQ (handler().getExpansionFileHandler ("Pack"), e);
    EXPECT_EQ (ExpansionHandler::findPropertyValue (e, expansion_ids::name), "Pack");
    // Without an expansion the lookup returns an empty string, so a caller can pass on the current
    // expansion without testing it for null first.
    EXPECT_EQ (ExpansionHandler::findPropertyValue (nullptr, expansion_ids::name), "");
    EXPECT_EQ (e->getWildcard(), "{EXP::Pack}");

    // A file-based expansion registers its own folders; an unregistered kind has none.
    EXPECT_EQ (e->getSubDirectory (FileHandlerBase::Images), packFolder.getChildFile ("Images"));
    EXPECT_EQ (e->getSubDirectory (FileHandlerBase::UserPresets), packFolder.getChildFile ("UserPresets"));
    // An empty juce::File means that there is no such folder. Callers have to test for it before
    // they build a child path from the result.
    EXPECT_EQ (e->getSubDirectory (FileHandlerBase::Scripts), juce::File());
    EXPECT_EQ (e->getEncodingKind(), (int) Expansion::FileBased);
}

TEST_F (FilesOnlyExpansions, ChoosingByNameNotifiesEveryChangeWhateverTheSearchFinds)
{
    makeNamedPack ("a", "A");
    handler().scanExpansionFolder();
    auto* a = handler().getExpansionFromName ("A");

    CountingExpansionListener listener;
    handler().addListener (&listener);

    // Choosing by name takes effect at once, but its notification arrives through the message
    // loop. Each step therefore waits for its own count before the next change is made, so that
    // every count belongs to one call.
    EXPECT_TRUE (handler().setCurrentExpansion ("A"));
    ASSERT_TRUE (pumpUntil ([&] { return listener.numCurrentChanges == 1; }));
    EXPECT_EQ (handler().getCurrentExpansion(), a);

    // A name that matches nothing leaves none current, and the listeners hear of it.
    EXPECT_FALSE (handler().setCurrentExpansion ("Missing"));
    // A failed search is not ignored: A was current before the call and is dropped. The return
    // value says that the name was not found, not that nothing changed.
    EXPECT_EQ (handler().getCurrentExpansion(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return listener.numCurrentChanges == 2; }));
    EXPECT_EQ (listener.last, nullptr);

    // The empty name clears a current expansion (true) and notifies.
    EXPECT_TRUE (handler().setCurrentExpansion ("A"));
    ASSERT_TRUE (pumpUntil ([&] { return listener.numCurrentChanges == 3; }));
    EXPECT_TRUE (handler().setCurrentExpansion (""));
    EXPECT_EQ (handler().getCurrentExpansion(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return listener.numCurrentChanges == 4; }));
    // For the empty name the return value says whether there was something to clear. The call
    // above cleared A and returned true; this one finds nothing current.
    EXPECT_FALSE (handler().setCurrentExpansion ("")) << "nothing was current";
    handler().removeListener (&listener);
}

TEST_F (FilesOnlyExpansions, AStateKeepsTheNameOfAnExpansionThatIsNotInstalled)
{
    makeNamedPack ("a", "A");
    handler().scanExpansionFolder();

    // The search fails and no expansion is current, yet the wanted name is kept for the state.
    // Saving while the pack is absent therefore does not lose the choice.
    EXPECT_FALSE (handler().setCurrentExpansion ("Elsewhere"));
    EXPECT_EQ (handler().getCurrentExpansionNameForState(), "Elsewhere");

    handler().setCurrentExpansion ("A");
    EXPECT_EQ (handler().getCurrentExpansionNameForState(), "A");

    // This overload takes the expansion itself and not a name. No expansion is current after it,
    // just as after the failed search, but here the name for the state is empty too.
    handler().setCurrentExpansion (nullptr);
    EXPECT_EQ (handler().getCurrentExpansionNameForState(), "") << "a change by hand forgets the unmatched name";
}

//==============================================================================
TEST_F (DisabledExpansions, TheProductsHandlerIsOffAndMakesNoExpansion)
{
    // The pack is a good one that the other fixture would list. An empty result can therefore only
    // come from the disabled handler, not from an empty folder.
    makeNamedPack ("a", "A");

    EXPECT_FALSE (handler().isEnabled());
    EXPECT_FALSE (FullInstrumentExpansion::isEnabled (&mc));
    EXPECT_FALSE (handler().scanExpansionFolder());
    EXPECT_EQ (handler().getNumExpansions(), 0);
    // The list of errors stays empty because the scan stops before it makes an object for the
    // folder. Making one and then refusing it would leave an entry here.
    EXPECT_TRUE (handler().getInitialisationErrors().isEmpty()) << "no object is made for the folder";
    EXPECT_TRUE (handler().getExpansionNames().isEmpty());
    EXPECT_EQ (handler().getExpansionForWildcardReference ("{EXP::A}x.png"), nullptr);

    EXPECT_FALSE (handler().setCurrentExpansion ("A"));
    EXPECT_EQ (handler().getCurrentExpansion(), nullptr);
    EXPECT_EQ (handler().getCurrentExpansionNameForState(), "A") << "a host state's name is kept, and changes nothing";
    EXPECT_TRUE (handler().getNamesOfUsedExpansions().isEmpty());
    EXPECT_EQ (handler().getFullInstrumentUserPresetFolder(), juce::File());
}

TEST_F (FilesOnlyExpansions, EveryMainControllerOwnsAHandlerThatIsEnabledFromTheStart)
{
    // A second controller exists beside the fixture's own. Its handler must be a different object,
    // because the list and the current expansion belong to one controller and are not shared.
    MainController other;
    auto* h = ExpansionHandler::getFrom (&other);
    ASSERT_NE (h, nullptr);
    EXPECT_TRUE (h->isEnabled());
    EXPECT_NE (h, &handler());
    EXPECT_FALSE (FullInstrumentExpansion::isEnabled (&other));
    // A null controller gives a null handler, so callers have to check the result before they use
    // it.
    EXPECT_EQ (ExpansionHandler::getFrom (nullptr), nullptr);
}

//==============================================================================
TEST_F (FilesOnlyExpansions, TheExpansionFolderIsCreatedAndFollowsItsRedirect)
{
    const auto plain = mc.getFrontendHandler().getRootFolder().getChildFile ("Expansions");
    // The folder may have been made already by an earlier call. It is removed first, so that the
    // directory found below can only be the work of the getter.
    plain.deleteRecursively();
    ASSERT_FALSE (plain.exists());

    EXPECT_EQ (handler().getExpansionFolder(), plain);
    EXPECT_TRUE (plain.isDirectory()) << "a missing folder is created";

    const auto elsewhere = appData.getFolder().getChildFile ("Linked Expansions");
    elsewhere.createDirectory();
    FileHandlerBase::getLinkFile (plain).replaceWithText (elsewhere.getFullPathName());
    // The same handler gives a new answer as soon as the link file has changed, so the redirect
    // takes effect without a restart or a scan.
    EXPECT_EQ (handler().getExpansionFolder(), elsewhere);

    makeNamedPack ("linked", "Linked");
    // This checks the helper and not the handler: the pack must really lie in the linked folder.
    // Otherwise the scan below would not show that the redirect is followed.
    EXPECT_TRUE (elsewhere.getChildFile ("linked").isDirectory());
    EXPECT_TRUE (handler().scanExpansionFolder());
    EXPECT_EQ (handler().getExpansionNames(), juce::StringArray ("Linked"));

    // A redirect to a folder that does not exist (or climbs with "..") is not followed.
    FileHandlerBase::getLinkFile (plain).replaceWithText (elsewhere.getChildFile ("missing").getFullPathName());
    EXPECT_EQ (handler().getExpansionFolder(), plain);
    // This path climbs out of the folder but leads to a directory that exists. The refusal is thus
    // due to the "..", and not to a missing target as in the step before.
    FileHandlerBase::getLinkFile (plain).replaceWithText (plain.getFullPathName() + "/../..");
    EXPECT_EQ (handler().getExpansionFolder(), plain);
}

TEST_F (FilesOnlyExpansions, TheLinkSettingEmptiesTheRedirectAndNeverLinksTheFolderToItself)
{
    QuorSettings::Data settings (&mc);
    // The value goes into the settings tree first and is announced afterwards, so whoever reacts
    // to the announcement finds tree and argument in agreement. "OtherSettings" has to exist
    // already; only the child for this setting is created when missing.
    const auto set = [&] (bool link)
    {
        const juce::Identifier id ("LinkExpansionsToProject");
        settings.getTree().getChildWithName ("OtherSettings").getOrCreateChildWithName (id, nullptr).setProperty ("value", link, nullptr);
        settings.settingWasChanged (id, link);
    };

    const auto plain = mc.getFrontendHandler().getRootFolder().getChildFile ("Expansions");
    const auto elsewhere = appData.getFolder().getChildFile ("Linked Expansions");
    elsewhere.createDirectory();
    plain.createDirectory();
    // The test starts from a redirect that works, which the next line confirms. The empty link
    // file found later is then the effect of the setting.
    FileHandlerBase::getLinkFile (plain).replaceWithText (elsewhere.getFullPathName());
    ASSERT_EQ (handler().getExpansionFolder(), elsewhere);

    // Off: the redirect leads nowhere, the product's own folder holds the expansions.
    set (false);
    // A file that does not exist reads as an empty string too, so this check holds whether the
    // link file is emptied or removed.
    EXPECT_EQ (FileHandlerBase::getLinkFile (plain).loadFileAsString(), "");
    EXPECT_EQ (handler().getExpansionFolder(), plain);

    // On: in the compiled product the project's folder is this folder, so no redirect is
    // written that would lead the folder to itself.
    set (true);
    EXPECT_EQ (FileHandlerBase::getLinkFile (plain).loadFileAsString(), "");
    EXPECT_EQ (handler().getExpansionFolder(), plain);
}

TEST_F (FilesOnlyExpansions, CreatingAnExpansionOnlyInAChildFolderOfTheExpansionFolder)
{
    CapturedWindows windows;
    CountingExpansionListener listener;
    handler().addListener (&listener);

    // This folder exists, so its place outside the expansion folder is the only reason left to
    // refuse it.
    const auto outside = appData.getFolder().getChildFile ("Elsewhere/New");
    outside.createDirectory();
    handler().createExpansionInFolder (outside);
    EXPECT_EQ (windows.titles, juce::StringArray ("Invalid location"));
    EXPECT_EQ (windows.messages, juce::StringArray ("An expansion must be a child folder of the expansion folder"));
    // The refusal comes before anything is written: the folder outside must not get an info file.
    EXPECT_FALSE (outside.getChildFile ("expansion_info.xml").exists());

    const auto inside = expansionFolder().getChildFile ("Fresh.v1");
    inside.createDirectory();
    handler().createExpansionInFolder (inside);
    ASSERT_EQ (handler().getNumExpansions(), 1);
    EXPECT_EQ (handler().getExpansion (0)->getName(), "Fresh");
    // The expansion is in the list as soon as the call returns, but the listeners hear of it later
    // through the message loop. A scan on the message thread tells them at once.
    ASSERT_TRUE (pumpUntil ([&] { return listener.numListChanges == 1; }));

    // The info file now holds the defaults.
    const auto xml = juce::parseXML (inside.getChildFile ("expansion_info.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ExpansionInfo");
    EXPECT_EQ (xml->getStringAttribute ("Name"), "Fresh");
    EXPECT_EQ (xml->getStringAttribute ("Version"), "1.0.0");

    // A folder that already is an expansion is left alone.
    handler().createExpansionInFolder (inside);
    EXPECT_EQ (handler().getNumExpansions(), 1);
    // The one window is still the refusal from the start of the test. Asking again for an existing
    // expansion opens no window and adds no entry.
    EXPECT_EQ (windows.titles.size(), 1);
    handler().removeListener (&listener);
}

TEST_F (FilesOnlyExpansions, EditsOfTheInfoTreeAreWrittenBack)
{
    const auto folder = makeNamedPack ("edit", "Edit");
    handler().scanExpansionFolder();
    auto* e = handler().getExpansionFromName ("Edit");
    ASSERT_NE (e, nullptr);

    // A juce::ValueTree refers to shared data, so setting a property on the returned tree changes
    // the expansion's own tree. The last argument is the undo manager; with null the edit cannot
    // be undone.
    e->getPropertyTree().setProperty ("Tags", "drums;loops", nullptr);
    // The file is read straight after the edit, without running the message loop, so the write
    // must be finished when setProperty returns.
    const auto xml = juce::parseXML (folder.getChildFile ("expansion_info.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("Tags"), "drums;loops");
    EXPECT_EQ (e->getData()->tags.get(), "drums;loops");
}

// Both ways the info file is written go through one checked write: a disk that fills up half
// way is a failure and keeps the info file that was there; with room again they write.
TEST_F (FilesOnlyExpansions, EveryInfoFileWriteThatRunsOutOfSpaceFailsAndKeepsTheOldFile)
{
    const auto folder = makeNamedPack ("full", "Full");
    handler().scanExpansionFolder();
    auto* e = handler().getExpansionFromName ("Full");
    ASSERT_NE (e, nullptr);

    // Forty times 11 characters make 440, so the new info file is far longer than the old one with
    // its three-letter tag.
    const auto longTags = juce::String::repeatedString ("a long tag;", 40);
    // Each entry makes its change and then says whether it reached the disk. The save returns a
    // result that can be asked. An edit of the tree returns none, so the second entry reads the
    // file back and compares the tags.
    const std::pair<const char*, std::function<bool()>> writers[] = {
        { "saveExpansionInfoFile", [&] { e->getPropertyTree().setProperty ("Tags", longTags, nullptr);
                                         return e->saveExpansionInfoFile().wasOk(); } },
        { "an edit of the info tree", [&] { e->getPropertyTree().setProperty ("Tags", longTags + "x", nullptr);
                                            return juce::parseXML (folder.getChildFile ("expansion_info.xml")) != nullptr
                                                   && juce::parseXML (folder.getChildFile ("expansion_info.xml"))->getStringAttribute ("Tags") == longTags + "x"; } },
    };

    for (const auto& [name, write] : writers)
    {
        // This edit is written while there is still room. It gives the old content that the failed
        // write must leave in place, and the check below makes sure it is on disk.
        e->getPropertyTree().setProperty ("Tags", "old", nullptr);
        const auto file = folder.getChildFile ("expansion_info.xml");
        const auto old = file.loadFileAsString();
        ASSERT_TRUE (old.contains ("Tags=\"old\"")) << name;

        bool written = true;

        {
            // The disk counts as full only while this object lives. The inner scope ends that
            // before the checks and the later writes.
            const FullDisk full;
            written = write();
        }

        EXPECT_FALSE (written) << name << ": a cut write is no success";
        EXPECT_EQ (file.loadFileAsString(), old) << name << ": the old file is untouched";
        // The pattern also matches any helper file whose name contains that of the info file. The
        // one match allowed is the info file itself.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*expansion_info*"), 1) << name << ": nothing is left beside it";

        // The failed attempt has left the long tags in the tree, and setting a property to the
        // value it already has tells no listener. Without a different value in between, the edit
        // would be no change and nothing would be written.
        e->getPropertyTree().setProperty ("Tags", "between", nullptr);
        EXPECT_TRUE (write()) << name << ": with room again it writes";
        // The second writer adds an "x" to the tags, so a search for the common part fits both.
        EXPECT_TRUE (file.loadFileAsString().contains (longTags)) << name;
    }
}

// A save of the info file that fails says which file and why: it said only "<path> could not be
// written", whatever had stopped it (a full disk, a folder in the file's place, no folder).
TEST_F (FilesOnlyExpansions, AnInfoFileSaveThatFailsSaysWhichFileAndWhy)
{
    const auto folder = makeNamedPack ("why", "Why");
    handler().scanExpansionFolder();
    auto* e = handler().getExpansionFromName ("Why");
    ASSERT_NE (e, nullptr);
    const auto file = folder.getChildFile ("expansion_info.xml");
    // Each message has to begin with this text. For the full disk the test only asks that
    // something follows it, since the wording of the reason is left open.
    const auto start = "Can't write " + file.getFullPathName() + ": ";
    e->getPropertyTree().setProperty ("Tags", juce::String::repeatedString ("a long tag;", 40), nullptr);

    juce::String fullDisk;
    {
        const FullDisk full;
        fullDisk = e->saveExpansionInfoFile().getErrorMessage();
    }

    EXPECT_TRUE (fullDisk.startsWith (start) && fullDisk.length() > start.length()) << fullDisk;

    // The content is kept so that the info file can be put back at the end. In between, a
    // directory takes its name, which no write of a file can replace.
    const auto old = file.loadFileAsString();
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory().wasOk());
    const auto folderInPlace = e->saveExpansionInfoFile().getErrorMessage();
    EXPECT_TRUE (folderInPlace.startsWith (start) && folderInPlace.contains ("folder")) << folderInPlace;
    EXPECT_TRUE (file.isDirectory()) << "the folder in its place is left as it is";

    ASSERT_TRUE (file.deleteRecursively());
    ASSERT_TRUE (file.replaceWithText (old));
}

} // namespace quor::test
