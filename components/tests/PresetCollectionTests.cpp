// Preset collections: the clipboard text and ".qpr" bytes against an independent Python codec
// (zlib, JUCE's memory-block Base64, the value-tree stream), the questions and reports of the
// export and import, and imports that may only write presets inside the preset folder.
#include "PresetBrowserTestSupport.h"
#include "components/presets/PresetBrowser.h"
#include "components/presets/PresetCollection.h"
#include "core/main_controller/presets/PresetNotesAndTags.h"

#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace quor
{
namespace preset_collection_tests
{
// The fixture runs the export and import calls of PresetBrowser without a real clipboard or real
// dialogs: the clipboard hooks lead to a string member, and the dialogs object records what was
// shown and supplies answers and chosen files. The tests then compare the recorded titles,
// messages and files under the engine's preset root with what they expect. Specs travel to the
// Python codec as JSON and decoded trees come back the same way, so a mistake made equally by the
// C++ encoder and decoder still shows up.
struct Collections : public ::testing::Test
{
    Collections()
    {
        // The hooks are shared by the whole process, so the old ones are kept before the next two
        // lines overwrite them.
        previousWriter = PresetBrowser::clipboardWriter();
        previousReader = PresetBrowser::clipboardReader();
        PresetBrowser::clipboardWriter() = [this] (const juce::String& t) { clipboard = t; };
        PresetBrowser::clipboardReader() = [this] { return clipboard; };
    }

    // Puts the old hooks back. The lambdas set by the constructor capture this, so leaving them
    // installed would let a later test write into a destroyed fixture.
    ~Collections() override
    {
        PresetBrowser::clipboardWriter() = previousWriter;
        PresetBrowser::clipboardReader() = previousReader;
    }

    /** The collection decoded by the Python codec, as JSON; void when it failed. */
    juce::var pythonDecode (const juce::String& form, const juce::File& f)
    {
        juce::String out;

        // The codec's output is captured in either case: on exit code 0 it is the JSON tree,
        // otherwise it becomes the failure message. ADD_FAILURE is used because a fatal gtest
        // assertion can't stand in a function that returns a value.
        if (test::runProgram ({ "python3", codec().getFullPathName(), "decode", form, f.getFullPathName() }, &out) != 0)
        {
            ADD_FAILURE() << out;
            return {};
        }

        return juce::JSON::parse (out);
    }

    /** Writes a collection of the spec with the Python codec. */
    juce::File pythonEncode (const juce::String& form, const juce::var& spec)
    {
        // The spec and the result have fixed names in the app data folder, so a second call with
        // the same form replaces the first result. Use the returned file before calling again.
        auto specFile = engine.appData.getFolder().getChildFile ("spec.json");
        specFile.replaceWithText (juce::JSON::toString (spec));
        auto out = engine.appData.getFolder().getChildFile (form == "qpr" ? "made.qpr" : "made.txt");
        juce::String log;
        // A failed run is recorded but does not stop the test, and the returned file may then be
        // absent or stale.
        EXPECT_EQ (test::runProgram ({ "python3", codec().getFullPathName(), "encode", form, out.getFullPathName(),
                                       specFile.getFullPathName() }, &log), 0) << log;
        return out;
    }

    static juce::File codec() { return test::presetFixture ("collection_codec.py"); }

    // Builds one property as a two-element array, name first. A list of such pairs keeps the order
    // of the properties, and prop() reads the same shape back from decoded trees.
    static juce::var pair (const juce::String& name, const juce::var& value)
    {
        juce::Array<juce::var> p;
        p.add (name);
        p.add (value);
        return juce::var (p);
    }

    // Describes one preset holding a single Control child with id Drive and value 7. Empty notes
    // leave the Notes property out entirely instead of adding an empty one.
    static juce::var presetSpec (const juce::String& filePath, const juce::String& notes = {})
    {
        juce::Array<juce::var> props;
        props.add (pair ("Version", "1.0.0"));

        if (notes.isNotEmpty())
            props.add (pair ("Notes", notes));

        props.add (pair ("FilePath", filePath));

        juce::Array<juce::var> controlProps;
        controlProps.add (pair ("id", "Drive"));
        controlProps.add (pair ("value", 7));

        auto control = new juce::DynamicObject();
        control->setProperty ("type", "Control");
        control->setProperty ("props", controlProps);
        // Each node carries the same three keys, type, props and children, even when it has no
        // children.
        control->setProperty ("children", juce::Array<juce::var>());

        auto p = new juce::DynamicObject();
        p->setProperty ("type", "Preset");
        p->setProperty ("props", props);
        juce::Array<juce::var> children;
        // Wrapping the raw pointer in a var hands it to JUCE's reference counting, which deletes
        // the object with its last var. The same goes for the other DynamicObjects made with new
        // here.
        children.add (juce::var (control));
        p->setProperty ("children", children);
        return juce::var (p);
    }

    static juce::var collectionSpec (const juce::Array<juce::var>& presets)
    {
        auto c = new juce::DynamicObject();
        c->setProperty ("type", "PresetCollection");
        c->setProperty ("props", juce::Array<juce::var>());
        c->setProperty ("children", presets);
        return juce::var (c);
    }

    // Searches the pairs in order and returns the first match as text. A missing name gives
    // "<missing>", so a test can tell it from a property that is present but empty.
    static juce::String prop (const juce::var& tree, const juce::String& name)
    {
        for (const auto& p : *tree["props"].getArray())
            if (p[0].toString() == name)
                return p[1].toString();

        return "<missing>";
    }

    test::PresetEngine engine;
    test::AnsweredDialogs dialogs;
    juce::String clipboard;
    std::function<void (const juce::String&)> previousWriter;
    std::function<juce::String()> previousReader;
};

// Tries the modules zlib, json and struct as well as the interpreter, so a Python without them
// skips the tests instead of failing them. The && keeps the program from being started when
// hasPython() is false.
bool canRunPython()
{
    return test::hasPython() && test::runProgram ({ "python3", "-c", "import zlib, json, struct" }) == 0;
}
} // namespace preset_collection_tests

using namespace preset_collection_tests;

TEST_F (Collections, AnEmptyCategoryExportsAnEmptyCollectionToTheClipboard)
{
    if (! canRunPython())
        GTEST_SKIP() << "python3 is not installed (scripts/setup.sh)";

    const auto category = engine.root.getChildFile ("Bank/Empty");
    category.createDirectory();

    PresetBrowser::exportPresetCollectionToClipboard (engine.root, category);

    // One question and one report. This is a fatal assertion because the next lines index both
    // entries.
    ASSERT_EQ (dialogs.shown.size(), 2);
    EXPECT_EQ (dialogs.shown[0].title, "Export Presets");
    EXPECT_EQ (dialogs.shown[0].message, "Export all presets from the Category Bank/Empty?");
    EXPECT_EQ (dialogs.shown[1].title, "Success");
    EXPECT_EQ (dialogs.shown[1].message, "0 presets were compressed and stored to the clipboard");

    EXPECT_TRUE (clipboard.startsWith ("[START_PRESETS]") && clipboard.endsWith ("[END_PRESETS]")) << clipboard;
    // The codec reads its input from a path, so the clipboard string has to go through a file
    // first.
    auto f = engine.appData.getFolder().getChildFile ("clip.txt");
    f.replaceWithText (clipboard);
    const auto tree = pythonDecode ("text", f);
    EXPECT_EQ (tree["type"].toString(), "PresetCollection");
    EXPECT_EQ (tree["children"].size(), 0);
}

// Exports the same tree twice, first everything to the clipboard and then one category to a file,
// and checks order, properties and nested values in the decoded result.
TEST_F (Collections, ExportsReadByPythonCarryEveryPresetWithItsPath)
{
    if (! canRunPython())
        GTEST_SKIP() << "python3 is not installed (scripts/setup.sh)";

    engine.write ("Bank/Cat/A.preset", 0.25, " Tags=\"Bass\"");
    engine.write ("Bank/Cat/B.preset", 0.5);
    engine.write ("Other/Keys/C.preset", 0.75);
    // Must not be exported: four files are written, but the report and the decoded tree count
    // three.
    engine.write ("Other/Keys/.hidden.preset", 0.75);

    // An empty File as the category means all presets, which also changes the wording of the
    // question.
    PresetBrowser::exportPresetCollectionToClipboard (engine.root, {});
    EXPECT_EQ (dialogs.shown[0].message, "Export All Presets?");
    EXPECT_EQ (dialogs.last()->message, "3 presets were compressed and stored to the clipboard");

    auto clip = engine.appData.getFolder().getChildFile ("clip.txt");
    clip.replaceWithText (clipboard);
    const auto fromText = pythonDecode ("text", clip);
    ASSERT_EQ (fromText["children"].size(), 3);
    EXPECT_EQ (prop (fromText["children"][0], "FilePath"), "Bank/Cat/A.preset");
    EXPECT_EQ (prop (fromText["children"][0], "Tags"), "Bass");
    EXPECT_EQ (prop (fromText["children"][2], "FilePath"), "Other/Keys/C.preset");
    // Goes from the third preset to its first child and that node's first child, whose value was
    // written as 0.75 for C.preset.
    EXPECT_EQ (prop (fromText["children"][2]["children"][0]["children"][0], "value"), "0.75");

    // To a file: "Foo.txt" becomes "Foo.qpr", holding the bare zlib stream.
    dialogs.chosenFile = engine.appData.getFolder().getChildFile ("Foo.txt");
    PresetBrowser::exportPresetCollectionToFile (engine.root, engine.root.getChildFile ("Bank/Cat"));
    const auto qpr = engine.appData.getFolder().getChildFile ("Foo.qpr");
    ASSERT_TRUE (qpr.existsAsFile());
    // The extension is replaced, not appended, and nothing may be left under the name that was
    // chosen.
    EXPECT_FALSE (dialogs.chosenFile.exists());
    EXPECT_EQ (dialogs.requests.joinIntoString ("|"), "Select Preset Archive Destination");
    EXPECT_EQ (dialogs.last()->message, "2 presets were compressed and stored to " + qpr.getFullPathName());

    const auto fromFile = pythonDecode ("qpr", qpr);
    ASSERT_EQ (fromFile["children"].size(), 2);
    EXPECT_EQ (prop (fromFile["children"][1], "FilePath"), "Bank/Cat/B.preset");
}

TEST_F (Collections, PythonMadeCollectionsImportAndFilePathNeverReachesAFile)
{
    if (! canRunPython())
        GTEST_SKIP() << "python3 is not installed (scripts/setup.sh)";

    const auto spec = collectionSpec ({ presetSpec ("Bank/Cat/One.preset", "First"), presetSpec ("Two.preset"),
                                        presetSpec ("Deep/Er/Three.preset") });

    for (auto form : { "text", "qpr" })
    {
        SCOPED_TRACE (form);
        // Both rounds import the same three paths, so the root is emptied and the dialog record
        // cleared; otherwise the second round would meet the files and titles of the first.
        engine.root.deleteRecursively();
        engine.root.createDirectory();
        dialogs.shown.clear();

        const auto made = pythonEncode (form, spec);

        if (juce::String (form) == "text")
        {
            clipboard = made.loadFileAsString();
            PresetBrowser::importPresetCollection (engine.root, {});
        }
        else
        {
            dialogs.chosenFile = made;
            PresetBrowser::importPresetCollectionFromFile (engine.root, {});
        }

        // The replace question is asked even though the root is empty, so a full import shows
        // three dialogs in this order.
        ASSERT_EQ (dialogs.titles().joinIntoString ("|"), "Import Presets|Replace existing presets|Successful");
        EXPECT_EQ (dialogs.last()->message, "3 presets were imported from the collection");

        const auto one = engine.root.getChildFile ("Bank/Cat/One.preset");
        ASSERT_TRUE (one.existsAsFile());
        // With no category given, FilePath decides the place: directly in the root for Two.preset,
        // two folders down for Three.preset.
        EXPECT_TRUE (engine.root.getChildFile ("Two.preset").existsAsFile());
        EXPECT_TRUE (engine.root.getChildFile ("Deep/Er/Three.preset").existsAsFile());
        EXPECT_EQ (PresetNotesAndTags::getNotes (one), "First");

        // FilePath serves only to find the target. It has to be dropped before the preset is
        // written, or it would end up in the user's files.
        for (const auto& f : engine.root.findChildFiles (juce::File::findFiles, true, "*.preset"))
            EXPECT_FALSE (f.loadFileAsString().contains ("FilePath")) << f.getFullPathName();
    }
}

TEST_F (Collections, PathsLeadingOutOfThePresetFolderAreRefusedAndCounted)
{
    const auto outside = engine.appData.getFolder().getChildFile ("evil.preset");
    juce::ValueTree collection (PresetCollection::collectionType);

    // Eight of these nine paths must be refused: parent steps, absolute and home paths, a drive
    // letter, a wrong extension, an empty path and one nested four folders deep. Only Good.preset
    // passes. The raw pointer from outside stays valid because getFullPathName() returns a
    // reference to the string held by that File.
    for (auto path : { "../evil.preset", "Bank/../../evil.preset", outside.getFullPathName().toRawUTF8(), "C:/evil.preset",
                       "~/evil.preset", "Bank/Cat/notes.txt", "", "Bank/Cat/Sub/Deeper/Four.preset", "Bank/Cat/Good.preset" })
    {
        juce::ValueTree p ("Preset");
        p.setProperty (PresetCollection::filePathId, juce::String (path), nullptr);
        collection.appendChild (p, nullptr);
    }

    collection.appendChild (juce::ValueTree ("Preset"), nullptr); // no FilePath at all

    const auto r = PresetCollection::importPresets (engine.root, {}, collection, true);
    EXPECT_EQ (r.imported, 1);
    // The eight bad paths plus the preset without a FilePath. With the one import this accounts
    // for all ten entries.
    EXPECT_EQ (r.refused, 9);
    EXPECT_FALSE (outside.exists());
    // The relative paths with parent steps would land beside the root, the absolute one at
    // outside, so both places are checked.
    EXPECT_FALSE (engine.root.getParentDirectory().getChildFile ("evil.preset").exists());
    EXPECT_TRUE (engine.root.getChildFile ("Bank/Cat/Good.preset").existsAsFile());
    EXPECT_EQ (r.getReport(), "1 presets were imported from the collection\n9 presets were refused: their path leads outside the preset folder.");

    // A link inside the root that leads outside is refused as well.
    ASSERT_TRUE (engine.appData.getFolder().createSymbolicLink (engine.root.getChildFile ("Link"), true));
    juce::ValueTree viaLink (PresetCollection::collectionType);
    juce::ValueTree p ("Preset");
    p.setProperty (PresetCollection::filePathId, "Link/evil.preset", nullptr);
    viaLink.appendChild (p, nullptr);
    EXPECT_EQ (PresetCollection::importPresets (engine.root, {}, viaLink, true).refused, 1);
    EXPECT_FALSE (outside.exists());
}

// With a category given, the folders in FilePath are ignored and only the file name counts, so
// A/X/Lead.preset and B/Y/Lead.preset both aim at Lead.preset. The second import works on the
// files left by the first, so their order matters.
TEST_F (Collections, SameNamesIntoOneCategoryMergeAndFailedWritesAreCounted)
{
    const auto category = engine.root.getChildFile ("Mine/Cat");
    category.createDirectory();

    juce::ValueTree collection (PresetCollection::collectionType);

    for (auto path : { "A/X/Lead.preset", "B/Y/Lead.preset", "B/Y/Pad.preset", "B/Y/Blocked.preset" })
    {
        juce::ValueTree p ("Preset");
        // FilePath is removed on import, so the origin is stored a second time under Source. That
        // lets the checks below tell which of the two Lead presets was written.
        p.setProperty ("Source", juce::String (path), nullptr);
        p.setProperty (PresetCollection::filePathId, juce::String (path), nullptr);
        collection.appendChild (p, nullptr);
    }

    category.getChildFile ("Blocked.preset").createDirectory(); // a folder where a preset would go
    category.getChildFile ("Pad.preset").replaceWithText (test::presetText (0.1));

    // Without replacing, the first Lead is written, the second counts as merged, and Pad and
    // Blocked are skipped because something already has their names: 1 + 1 + 2 makes the four
    // presets.
    auto keep = PresetCollection::importPresets (engine.root, category, collection, false);
    EXPECT_EQ (keep.imported, 1);
    EXPECT_EQ (keep.merged, 1);
    EXPECT_EQ (keep.skipped, 2);
    EXPECT_TRUE (category.getChildFile ("Lead.preset").loadFileAsString().contains ("A/X/Lead.preset"));
    EXPECT_TRUE (category.getChildFile ("Pad.preset").loadFileAsString().contains ("0.1"));

    // With replacing, Lead and Pad are imported, the second Lead is merged and Blocked fails
    // because a folder can't be overwritten by a file: 2 + 1 + 1. The later Lead now wins, where
    // the first one was kept before.
    auto replace = PresetCollection::importPresets (engine.root, category, collection, true);
    EXPECT_EQ (replace.imported, 2);
    EXPECT_EQ (replace.merged, 1);
    EXPECT_EQ (replace.failed, 1);
    EXPECT_TRUE (category.getChildFile ("Lead.preset").loadFileAsString().contains ("B/Y/Lead.preset"));
    EXPECT_TRUE (replace.getReport().contains ("1 presets could not be written."));
    EXPECT_TRUE (replace.getReport().contains ("merged"));

    // The report warns when something went wrong.
    dialogs.shown.clear();
    // Lead still arrives twice and Blocked.preset is still a folder, so this import can't go
    // through whole, yet the title remains "Successful".
    PresetBrowser::importPresetsFromCollection (engine.root, category, collection);
    EXPECT_EQ (dialogs.last()->title, "Successful");
    EXPECT_EQ (dialogs.last()->icon, 2);
}

TEST_F (Collections, ClipboardTextsWithoutTagsOrWithDamagedDataAreReported)
{
    const auto good = PresetCollection::toClipboardText (juce::ValueTree (PresetCollection::collectionType));

    struct Case { juce::String text; const char* title; };

    // The first three fail on the tags, which must be the very first and last characters; even a
    // trailing newline or a leading space is not trimmed. The others have both tags but bad
    // contents: too few characters for 12 bytes, a byte count beyond a 32-bit int, well-formed
    // Base64 that is no zlib stream, and a sound stream whose root is a Preset instead of a
    // collection.
    const Case cases[] = {
        { good + "\n", "No preset data found in clipboard" },
        { " " + good, "No preset data found in clipboard" },
        { "", "No preset data found in clipboard" },
        { "[START_PRESETS]12.abc[END_PRESETS]", "Preset Data is corrupt" },
        { "[START_PRESETS]99999999999.A[END_PRESETS]", "Preset Data is corrupt" },
        { "[START_PRESETS]" + juce::MemoryBlock ("not zlib", 8).toBase64Encoding() + "[END_PRESETS]", "Preset Data is corrupt" },
        { PresetCollection::toClipboardText (juce::ValueTree ("Preset")), "Preset Data is corrupt" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 40));
        dialogs.shown.clear();
        clipboard = c.text;
        PresetBrowser::importPresetCollection (engine.root, {});
        // Exactly one dialog: the text is decoded before any question is asked, so the user never
        // confirms an import that can't happen.
        ASSERT_EQ (dialogs.shown.size(), 1);
        EXPECT_EQ (dialogs.shown[0].title, c.title);
        EXPECT_EQ (dialogs.shown[0].icon, 3);
    }

    // Text that is no valid UTF-8 between the tags (a fuzz finding: JUCE's string search read
    // past such a text) is refused as corrupt.
    juce::MemoryBlock invalid;
    ASSERT_TRUE (test::presetFixture ("invalid-utf8-between-tags.txt").loadFileAsData (invalid));
    juce::ValueTree none;
    EXPECT_FALSE (PresetCollection::decodeClipboardText (juce::String::fromUTF8 ((const char*) invalid.getData(), (int) invalid.getSize()), none).wasOk());

    // A damaged ".qpr" is reported too (it used to end silently).
    dialogs.shown.clear();
    dialogs.chosenFile = engine.appData.getFolder().getChildFile ("bad.qpr");
    dialogs.chosenFile.replaceWithText ("garbage");
    PresetBrowser::importPresetCollectionFromFile (engine.root, {});
    ASSERT_EQ (dialogs.shown.size(), 1);
    EXPECT_EQ (dialogs.shown[0].title, "Preset Data is corrupt");

    // A chosen file that can't be read is reported with the reason the shared reader gives (a
    // FIFO was called larger than a collection may be, a folder or a missing file only "could
    // not be read").
    const auto folder = engine.appData.getFolder();
    const auto fifo = folder.getChildFile ("fifo.qpr"), large = folder.getChildFile ("large.qpr");
    // Nothing ever opens the writing end, so a plain blocking open for reading would hang the
    // test. The file type has to be found out without waiting for data.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (large.create().wasOk());
    // One byte more than the limit. The cast comes before the addition, so the sum is computed as
    // off_t.
    ASSERT_EQ (::truncate (large.getFullPathName().toRawUTF8(), (off_t) PresetCollection::maxCompressedBytes + 1), 0); // sparse
    ASSERT_TRUE (folder.getChildFile ("folder.qpr").createDirectory().wasOk());

    // Here missing.qpr is deliberately never created, and the large file's reason is built from
    // the constant so that it follows a changed limit.
    const std::pair<juce::File, juce::String> unreadable[] = {
        { fifo, "it is not a regular file" },
        { folder.getChildFile ("folder.qpr"), "it is not a regular file" },
        { folder.getChildFile ("missing.qpr"), "the file does not exist" },
        { large, "it is larger than " + juce::String ((juce::int64) PresetCollection::maxCompressedBytes) + " bytes" },
    };

    for (const auto& [file, reason] : unreadable)
    {
        SCOPED_TRACE (file.getFileName());
        dialogs.shown.clear();
        dialogs.chosenFile = file;
        PresetBrowser::importPresetCollectionFromFile (engine.root, {});
        ASSERT_EQ (dialogs.shown.size(), 1);
        EXPECT_EQ (dialogs.shown[0].title, "Preset Data is corrupt");
        EXPECT_EQ (dialogs.shown[0].message, "The preset collection " + file.getFileName() + " can't be read: " + reason + ". Aborting...");
    }
}

TEST_F (Collections, DecodingIsBoundedAndRoundTripsOurOwnBytes)
{
    juce::ValueTree c (PresetCollection::collectionType);
    juce::ValueTree p ("Preset");
    // The literal is split because a hex escape takes in all hex digits that follow: without the
    // break after \xaf, the c of "code" would become part of it. CharPointer_UTF8 makes JUCE read
    // the bytes as UTF-8.
    p.setProperty ("Notes", juce::String (juce::CharPointer_UTF8 ("\xc3\x9c" "n\xc3\xaf" "code")), nullptr);
    p.setProperty (PresetCollection::filePathId, "A/B/C.preset", nullptr);
    c.appendChild (p, nullptr);

    juce::ValueTree back;
    ASSERT_TRUE (PresetCollection::decodeClipboardText (PresetCollection::toClipboardText (c), back).wasOk());
    // Compares the whole tree, FilePath included: decoding keeps that property, and only the
    // import removes it.
    EXPECT_TRUE (back.isEquivalentTo (c));

    // More presets than a collection may hold.
    juce::ValueTree huge (PresetCollection::collectionType);

    // The <= makes maxPresets + 1 children, one too many. They are bare nodes, so it is their
    // number and not their content that must be refused.
    for (int i = 0; i <= PresetCollection::maxPresets; ++i)
        huge.appendChild (juce::ValueTree ("P"), nullptr);

    const auto bytes = PresetCollection::compress (huge);
    EXPECT_FALSE (PresetCollection::decodeBytes (bytes.getData(), bytes.getSize(), back).wasOk());

    // Every cut of a good stream fails cleanly.
    const auto good = PresetCollection::compress (c);

    // Runs from no bytes at all to one byte short of the full stream. A zlib stream ends in a
    // four-byte checksum, so the last few cuts may lose no preset data and must still fail.
    for (size_t n = 0; n < good.getSize(); ++n)
    {
        juce::ValueTree t;
        EXPECT_FALSE (PresetCollection::decodeBytes (good.getData(), n, t).wasOk()) << n;
    }
}

TEST_F (Collections, DecliningAQuestionEndsWithoutAReport)
{
    engine.write ("Bank/Cat/A.preset");
    // Makes the dialogs answer no from here on, for the export as well as the import below.
    dialogs.defaultAnswer = false;

    PresetBrowser::exportPresetCollectionToClipboard (engine.root, {});
    EXPECT_EQ (dialogs.titles().joinIntoString ("|"), "Export Presets");
    EXPECT_TRUE (clipboard.isEmpty());

    // The clipboard needs a valid collection here. Left empty, the import would stop with the "No
    // preset data found in clipboard" dialog and never reach the question to be declined.
    clipboard = PresetCollection::toClipboardText (juce::ValueTree (PresetCollection::collectionType));
    dialogs.shown.clear();
    PresetBrowser::importPresetCollection (engine.root, {});
    // A single title shows that declining the first question also suppresses the one about
    // replacing presets.
    EXPECT_EQ (dialogs.titles().joinIntoString ("|"), "Import Presets");
}

} // namespace quor
