// Every reader of outside files, JSON, XML, pictures and path data among the dialogs and
// panels goes through the shared door: a link to /dev/zero, a FIFO, a folder, a file over
// the cap, a link loop, JSON nested 2^16 levels, XML holding "<?x?>" and bytes that are not
// UTF-8 are each refused with a reason (or keep the reader's defaults), with no crash, no hang
// and no read of the hostile file; sound data still reads.
#include <gtest/gtest.h>

#include "components/multipage/MultipageAsset.h"
#include "components/multipage/factory/Actions.h"
#include "components/multipage/factory/ConstantProviders.h"
#include "components/multipage/factory/Inputs.h"
#include "components/panels/StatusPanels.h"
#include "components/script_display/MultipageDialogWrapper.h"
#include "components/tests/MultipageTaskFixture.h"
#include "scripting/content/ScriptMultipageDialog.h"

#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"

#include <functional>
#include <limits>

using namespace quor;
using namespace quor::multipage;
using namespace quor::multipage::test_support;

namespace
{
// The brackets are balanced, 65536 of each, so the text is well-formed JSON and its depth is the
// reason to refuse it.
const auto deepJson = juce::String::repeatedString ("[", 1 << 16) + juce::String::repeatedString ("]", 1 << 16);

// The element is spliced in as raw JSON, so it must already be a complete object text. It ends up
// inside one list, which is the single page of the dialog.
juce::String onePage (const juce::String& element)
{
    return R"({"Properties": {"Company": "Kelvor"}, "Children": [{"Type": "List", "Children": [)" + element + "]}]}";
}

/** A FileAction of the given type over the source, performed: its result. */
juce::Result performFileAction (const char* type, const juce::String& source)
{
    // The raw pointer is taken over by the juce::var built from it below, which counts references
    // and frees the object.
    auto* o = new juce::DynamicObject();
    o->setProperty ("Type", "FileAction");
    o->setProperty ("EventTrigger", "OnCall");
    o->setProperty ("ActionType", type);
    o->setProperty ("Source", source);
    o->setProperty ("Target", "loaded");
    TaskFixture f (onePage (juce::JSON::toString (juce::var (o), true)));
    auto* a = f.find<factory::Action>();

    // A missing action counts as a failure, which a hostile file would be expected to give as
    // well. The check with the sound file tells the two apart, because it needs a success.
    if (a == nullptr)
        return juce::Result::fail ("no action");

    a->perform();
    return a->getLastResult();
}

/** One reader of a file named by outside data: ok when it read the file. */
struct FileReader
{
    // The name does more than label failures: the test leaves out the UTF-8 check for "a file
    // asset" and runs the deep JSON check for names containing "Object". Renaming a reader can
    // therefore change what is checked.
    const char* name;
    std::function<bool (const juce::File&)> reads;
};

std::vector<FileReader> makeFileReaders()
{
    // Done before the list is built because one of the readers works through
    // ScriptMultipageDialog::getEnvironment().
    ScriptCreatedComponentWrappers::registerMultipageScriptEnvironment();

    return {
        { "FileAction LoadAsString", [] (const juce::File& f) { return performFileAction ("LoadAsString", f.getFullPathName()).wasOk(); } },
        { "FileAction LoadAsObject", [] (const juce::File& f) { return performFileAction ("LoadAsObject", f.getFullPathName()).wasOk(); } },
        { "document.readFile", [] (const juce::File& f)
          {
              TaskFixture fixture (onePage (R"({"Type": "SimpleText", "Text": "x"})"));
              // The path reaches the script through this global, which the script names as $file,
              // so it needs no quoting inside the script text.
              fixture.setGlobal ("file", f.getFullPathName());
              juce::Result r = juce::Result::ok();
              const auto text = fixture.state->createJavascriptEngine()->evaluate ("document.readFile('$file');", &r);
              // An empty text counts as not read even if the script raised no error, so the sound
              // file must have content.
              return r.wasOk() && text.toString().isNotEmpty();
          } },
        { "a script dialog's data file", [] (const juce::File& f)
          {
              juce::String error;
              const auto v = ScriptMultipageDialog::getEnvironment()->readDataFile (f, error);
              // Checks the reader's contract for hostile and sound files alike: a void value comes
              // with an error text, and any other value comes without one.
              EXPECT_EQ (v.isVoid(), error.isNotEmpty()) << error;
              return error.isEmpty();
          } },
        { "a file asset", [] (const juce::File& f)
          {
              Asset asset (f.getFullPathName(), Asset::Type::Text);
              asset.loadFromFile();
              // The bytes left in the asset are the sign of success here, so a refused file must
              // leave its data empty.
              return asset.data.getSize() > 0;
          } },
    };
}
} // namespace

TEST (OutsideDataCallers, DialogFileReadersRefuseWhatIsNoRegularFileWithinTheirCap)
{
    TempFolder temp;
    const auto folder = temp.getFolder();
    const auto paths = test::HostilePaths::make (folder, "x.json", 64 * 1024 * 1024);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = paths.fifo] { quor::test::HostilePaths::releaseFifoReaders (f0); });
    const auto sound = folder.getChildFile ("sound.json");
    // The set-up is asserted because a file that was never written would be refused too, and the
    // checks below would then pass for the wrong reason.
    ASSERT_TRUE (sound.replaceWithText (R"({"Properties": {"Header": "x"}, "Children": [{"Type": "List", "Children": []}]})"));
    const auto deep = folder.getChildFile ("deep.json");
    ASSERT_TRUE (deep.replaceWithText (deepJson));
    const auto notUtf8 = folder.getChildFile ("bad.json");
    // The byte 0xf7 can't occur anywhere in valid UTF-8, so this one-byte file can't be decoded as
    // text.
    ASSERT_TRUE (notUtf8.replaceWithData ("\xf7", 1));

    for (const auto& reader : makeFileReaders())
    {
        for (const auto& [what, file] : paths.all())
        {
            SCOPED_TRACE (juce::String (reader.name) + ": " + what);
            // The counter covers the whole process, so the difference also includes whatever else
            // was read meanwhile, such as by building a fixture. The limit of 16 MiB leaves room
            // for that.
            const auto before = test::bytesReadByProcess();
            EXPECT_FALSE (reader.reads (file));
            EXPECT_LT (test::bytesReadByProcess() - before, 16 * 1024 * 1024) << "refused before the file was read";
        }

        EXPECT_FALSE (reader.reads (paths.linkLoop)) << reader.name << ": a link loop";
        if (juce::String (reader.name) != "a file asset") // assets are bytes, not text
        {
            EXPECT_FALSE (reader.reads (notUtf8)) << reader.name << ": the byte 0xf7";
        }
        // Without this, a reader that refuses everything would pass. Coming after the hostile
        // files, it also shows that those refusals left the reader usable.
        EXPECT_TRUE (reader.reads (sound)) << reader.name << " still reads a sound file";

        // Of the names in makeFileReaders(), this matches just "FileAction LoadAsObject".
        // LoadAsString is left out, since a deeply nested text is still an ordinary string.
        if (juce::String (reader.name).contains ("Object"))
        {
            EXPECT_FALSE (reader.reads (deep)) << reader.name << ": JSON nested 2^16 levels";
        }
    }

    // The object to write is JSON text too.
    auto* o = new juce::DynamicObject();
    o->setProperty ("Type", "FileAction");
    o->setProperty ("EventTrigger", "OnCall");
    o->setProperty ("ActionType", "WriteObject");
    // Here the source is the JSON text itself and the target is the file, whereas
    // performFileAction() passes a path as the source.
    o->setProperty ("Source", deepJson);
    o->setProperty ("Target", folder.getChildFile ("w.json").getFullPathName());
    TaskFixture f (onePage (juce::JSON::toString (juce::var (o), true)));
    auto* a = f.find<factory::Action>();
    ASSERT_NE (a, nullptr);
    a->perform();
    // The exact message is compared, so a failure for some other reason, such as an unwritable
    // target, doesn't pass as a refusal of the nesting.
    EXPECT_EQ (a->getLastResult().getErrorMessage(), "Can't parse the object to write");
    // The refusal has to come before the target is created, so that no empty or partial file is
    // left behind.
    EXPECT_FALSE (folder.getChildFile ("w.json").exists());

    // The guard is dismissed before it is asked, so it is no longer waiting when the answer is
    // read. If it had to release a reader, that reader had opened the FIFO, which is the failure
    // reported here.
    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

TEST (OutsideDataCallers, PersistentSettingsKeepTheirDefaultsForAHostileFile)
{
    TempFolder home;
    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    // Must come before getSpecialLocation(), which finds the application data folder through HOME.
    // This way the test leaves the user's own settings alone.
    setenv ("HOME", home.getFolder().getFullPathName().toRawUTF8(), 1);
    // The folder name has to equal the Company property written by onePage(), since the dialog's
    // settings file is expected under it.
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Kelvor");
    appData.createDirectory();

    // The dialog gives "a" the default 1. The flag adds ParseJSON and so selects prefs.json
    // instead of prefs.xml.
    const auto description = [] (bool json) {
        return onePage (juce::String (R"({"Type": "PersistentSettings", "ID": "s", "Filename": "prefs", "Items": "a: 1")")
                        + (json ? ", \"ParseJSON\": true" : "") + "}");
    };

    struct Case
    {
        const char* what;
        bool json;
        // Puts the hostile content, or a link to it, at the path it is given.
        std::function<void (const juce::File&)> make;
    };

    const auto paths = test::HostilePaths::make (home.getFolder(), "x", 64 * 1024 * 1024);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = paths.fifo] { quor::test::HostilePaths::releaseFifoReaders (f0); });
    // The returned function holds its own copy of the target because it runs later, in the loop.
    // In JUCE the file called upon is the target and the argument is the link, so f becomes a link
    // to it.
    auto linkTo = [] (const juce::File& target) { return [target] (const juce::File& f) { target.createSymbolicLink (f, true); }; };

    // Where a text is almost sound, its value differs from the default: the XML with the inner
    // instruction says a="2", so reading it in spite of the instruction would show up as 2 instead
    // of 1.
    const Case cases[] = {
        { "JSON nested 2^16 levels", true, [] (const juce::File& f) { f.replaceWithText (deepJson); } },
        { "JSON that is not UTF-8", true, [] (const juce::File& f) { f.replaceWithData ("{\"a\": \"\xf7\"}", 10); } },
        { "a JSON link to /dev/zero", true, linkTo (juce::File ("/dev/zero")) },
        { "a JSON link to a FIFO", true, linkTo (paths.fifo) },
        { "a JSON link to a huge file", true, linkTo (paths.oversized) },
        { "a JSON link loop", true, linkTo (paths.linkLoop) },
        { "XML with a processing instruction inside", false, [] (const juce::File& f) { f.replaceWithText ("<settings a=\"2\"><?x?></settings>"); } },
        { "XML that is only an instruction", false, [] (const juce::File& f) { f.replaceWithText ("<?x?>"); } },
        { "XML nested 2^16 levels", false, [] (const juce::File& f)
          { f.replaceWithText (juce::String::repeatedString ("<a>", 1 << 16) + juce::String::repeatedString ("</a>", 1 << 16)); } },
        { "an XML link to /dev/zero", false, linkTo (juce::File ("/dev/zero")) },
        { "an XML link to a FIFO", false, linkTo (paths.fifo) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = appData.getChildFile (c.json ? "prefs.json" : "prefs.xml");
        // Cases of the same form share one file name, so what the last case left is removed before
        // the next one is made.
        file.deleteFile();
        c.make (file);

        // The file must be in place before the fixture is built, as no further call stands between
        // building it and checking the value.
        TaskFixture f (description (c.json));
        EXPECT_EQ (f.global ("a").toString(), "1") << "the default stays";
        // Keeping the default is not enough: the log must also name the file. The reason after the
        // colon is left open because it differs from case to case.
        EXPECT_TRUE (f.hasLineStartingWith ("Ignoring settings file " + file.getFullPathName() + ": ")) << f.lines.joinIntoString ("\n");
        file.deleteFile();
    }

    // Sound files of both forms still override the defaults.
    appData.getChildFile ("prefs.json").replaceWithText (R"({"a": 42})");
    // The value 42 differs from the default 1, so it can have come from the file alone. The
    // temporary fixture lives until the end of this statement, long enough to read the value.
    EXPECT_EQ ((int) TaskFixture (description (true)).global ("a"), 42);
    appData.getChildFile ("prefs.xml").replaceWithText (R"(<?xml version="1.0"?><settings a="7"/>)");
    EXPECT_EQ (TaskFixture (description (false)).global ("a").toString(), "7");

    // HOME belongs to the whole process, so later tests need it put back. The checks above are
    // EXPECTs for this reason too: a failing ASSERT would return early and skip this line.
    setenv ("HOME", oldHome.toRawUTF8(), 1);

    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

TEST (OutsideDataCallers, PicturesAndPathsFromOutsideGoThroughTheSharedReaders)
{
    // A dialog's image asset: the 19-byte PNG that crashes JUCE's loader, and a sound one.
    const unsigned char cutPng[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 'I', 'H', 'D', 'R', 0, 0, 0x01 };
    Asset hostile ("/none.png", Asset::Type::Image);
    // The bytes are put straight into the asset, so its path is just a name and no such file has
    // to exist.
    hostile.data = juce::MemoryBlock (cutPng, sizeof (cutPng));
    EXPECT_FALSE (hostile.toImage().isValid());

    // Width and height differ, so the bounds compared below would reveal swapped sides.
    juce::Image picture (juce::Image::ARGB, 6, 4, true);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (picture, png);
    Asset sound ("/sound.png", Asset::Type::Image);
    sound.data = png.getMemoryBlock();
    EXPECT_EQ (sound.toImage().getBounds(), juce::Rectangle<int> (0, 0, 6, 4));

    Asset text ("/t.txt", Asset::Type::Text);
    // The first two bytes are plain letters. The whole text must be refused, not shortened to
    // "ab".
    text.data = juce::MemoryBlock ("ab\xf7", 3);
    EXPECT_TRUE (text.toText().isEmpty()) << "bytes that are not UTF-8 are no text";

    // Path data whose bounds overflow, as the activity light's path and a button's icon.
    constexpr auto big = std::numeric_limits<float>::max();
    juce::MemoryOutputStream overflow;
    // In JUCE's path stream, m starts a figure, l adds a line and e ends the data. Each coordinate
    // is a finite float, but the width, big - (-big), is twice the largest float and becomes
    // infinite, so checking the coordinates one by one would not catch it.
    overflow.writeByte ('m'); overflow.writeFloat (-big); overflow.writeFloat (0.0f);
    overflow.writeByte ('l'); overflow.writeFloat (big); overflow.writeFloat (1.0f);
    overflow.writeByte ('e');
    const auto overflowText = overflow.getMemoryBlock().toBase64Encoding();

    juce::Path triangle;
    triangle.addTriangle (0, 0, 10, 0, 5, 8);
    juce::MemoryOutputStream good;
    triangle.writePathToStream (good);
    const auto goodText = good.getMemoryBlock().toBase64Encoding();

    EXPECT_TRUE (ActivityLedPanel::decodePath (overflowText).isEmpty());
    // The triangle spans 10 by 8 from the origin, and equal bounds show that the path is neither
    // scaled nor moved on the way through the text.
    EXPECT_EQ (ActivityLedPanel::decodePath (goodText).getBounds(), triangle.getBounds());

    // Builds a factory whose data holds just this icon, so the path must come from the given text
    // or from the fallback.
    auto iconOf = [] (const juce::String& pathText)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("Icon", pathText);
        factory::ButtonIconFactory icons (nullptr, juce::var (o));
        return icons.createPath ("icon");
    };

    // Unlike decodePath(), which must give an empty path, this caller may draw something else, so
    // it is enough that the bounds are finite.
    EXPECT_TRUE (iconOf (overflowText).getBounds().isFinite()) << "the fallback icon instead";
    EXPECT_EQ (iconOf (goodText).getBounds(), triangle.getBounds());
}
