// Preset files and folders: the text form round trip, what xmllint says of it, the bounded
// reader against hostile files, extraction of "UserPresets" trees and the embedded presets.

#include "PresetTestSupport.h"
#include "compression/dictionaries/DictionaryProviders.h"
#include "compression/zstd/ZCompressor.h"
#include "core/main_controller/presets/PresetFileReader.h"
#include "core/main_controller/presets/PresetFileText.h"
#include "core/main_controller/presets/UserPresetFiles.h"
#include "quor_test/FolderContents.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/TemporaryAppData.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <unistd.h>

using namespace quor;
using namespace quor::test;

namespace
{
// The fixtures are found through the QUOR_SOURCE_DIR environment variable, so whoever runs these
// tests has to point it at the source tree.
juce::File hostilePreset (const juce::String& name)
{
    return juce::File (juce::String (std::getenv ("QUOR_SOURCE_DIR"))).getChildFile ("core/tests/fixtures/hostile").getChildFile (name);
}

/** A preset with the shapes the text form must carry: escapes, line ends, non-ASCII text,
    numbers, long lines that wrap, nested children, a binary property. */
juce::ValueTree makeRichPreset()
{
    // The code below relies on the children makePreset creates: child 0 receives the controls and
    // child 1 the binary property.
    auto preset = makePreset (0.3, { { "MidiAutomation", 74 }, { "MPEData", "On" } });
    // The line break, the quotes, the ampersand, the angle brackets and the tab would be lost or
    // would break the markup if the writer put them into an attribute unescaped.
    preset.setProperty ("Notes", "Line one\nline \"two\" & <three>\tend", nullptr);
    // The text is given as raw UTF-8 bytes, with characters of two and three bytes, and
    // CharPointer_UTF8 makes JUCE decode them as such.
    preset.setProperty ("Tags", juce::String (juce::CharPointer_UTF8 ("Bass,W\xc3\xa4rme,\xe6\x9a\x96")), nullptr);

    auto content = preset.getChild (0);

    for (int i = 0; i < 20; ++i)
    {
        juce::ValueTree c ("Control");
        c.setProperty ("id", "Knob" + juce::String (i), nullptr);
        // Steps of 0.125 run from -1.0 to 1.375 and are exact in binary, so any difference after
        // reading back comes from the text form and not from rounding.
        c.setProperty ("value", i * 0.125 - 1.0, nullptr);
        // The lengths grow from 0 to 133 characters, which covers an empty attribute as well as
        // elements too long for one line.
        c.setProperty ("LongDescriptionOfTheControl", juce::String::repeatedString ("x", i * 7), nullptr);
        content.appendChild (c, nullptr);
    }

    // Ten bytes are the three control bytes and the seven of " binary"; the literal's closing zero
    // is left out.
    juce::MemoryBlock blob ("\x01\x02\x03 binary", 10);
    preset.getChild (1).setProperty ("Data", blob, nullptr);
    return preset;
}

bool xmllintAccepts (const juce::File& f, juce::String& output)
{
    // Exit code 0 means the file is well formed. With --noout xmllint does not echo the document,
    // so the output holds its complaints for the failure message.
    return runProgram ({ "xmllint", "--noout", f.getFullPathName() }, &output) == 0;
}

bool hasXmllint()
{
    return isProgramAvailable ({ "xmllint", "--version" });
}

/** A preset entry of an extraction tree: the name as read from outside, one preset inside. */
juce::ValueTree presetNode (const juce::String& name)
{
    // The name carries no extension; the extraction adds it, so "Good" becomes Good.preset.
    juce::ValueTree n ("PresetFile");
    n.setProperty ("FileName", name, nullptr);
    n.setProperty ("isDirectory", false, nullptr);
    n.appendChild (makePreset (0.5), nullptr);
    return n;
}

/** A folder entry of an extraction tree holding the child. */
juce::ValueTree bankNode (const juce::String& name, const juce::ValueTree& child)
{
    juce::ValueTree n ("Bank");
    n.setProperty ("FileName", name, nullptr);
    n.setProperty ("isDirectory", true, nullptr);
    n.appendChild (child, nullptr);
    return n;
}

/** An extraction tree of a good preset and then the bad entry. */
juce::ValueTree withGoodFirst (const juce::ValueTree& bad)
{
    // The good entry comes first on purpose: an extraction that checks entries while it writes
    // would leave Good.preset behind before it reaches the bad one.
    juce::ValueTree t ("UserPresets");
    t.appendChild (presetNode ("Good"), nullptr);
    t.appendChild (bad, nullptr);
    return t;
}
} // namespace

// Writes a preset, reads it back and writes the result again. Equal bytes show that the text form
// is stable, so that saving an unchanged preset does not alter its file.
TEST (UserPresetFiles, WrittenReadAndWrittenAgainIsByteIdentical)
{
    const auto folder = createUniqueTemporaryFolder ("presetfiles");
    const auto first = folder.getChildFile ("First.preset"), second = folder.getChildFile ("Second.preset");

    // The steps are asserted rather than expected, because the comparisons below mean nothing once
    // a write or the read has failed.
    ASSERT_TRUE (UserPresetFiles::writePresetText (makeRichPreset(), first).wasOk());

    juce::ValueTree readBack;
    ASSERT_TRUE (PresetFileReader::readPresetFile (first, readBack).wasOk());
    ASSERT_TRUE (UserPresetFiles::writePresetText (readBack, second).wasOk());

    juce::MemoryBlock a, b;
    first.loadFileAsData (a);
    second.loadFileAsData (b);
    EXPECT_EQ (a, b);

    const auto text = a.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Preset ")) << "declaration first, no byte-order mark";
    EXPECT_FALSE (text.containsChar ('\r'));

    // Every value survives, the binary one included.
    EXPECT_TRUE (readBack.getChild (1)["Data"].isBinaryData());
    // Comparing the two files would miss a value that the first write already dropped, since both
    // would lack it. The values are therefore also checked against the source data.
    EXPECT_EQ (*readBack.getChild (1)["Data"].getBinaryData(), juce::MemoryBlock ("\x01\x02\x03 binary", 10));
    EXPECT_EQ (readBack["Notes"].toString(), makeRichPreset()["Notes"].toString());
    EXPECT_EQ (readBack["Tags"].toString(), makeRichPreset()["Tags"].toString());

    folder.deleteRecursively();
}

TEST (UserPresetFiles, WrittenFilesAreWellFormedForXmllint)
{
    if (! hasXmllint())
        GTEST_SKIP() << "xmllint is not installed (scripts/setup.sh installs libxml2-utils)";

    // Declared before the controller, so the temporary data folder is in place when the controller
    // is built and is removed after the controller is gone.
    TemporaryAppData appData;
    TestController mc;
    TestInterfaceContent content;
    content.values.set ("Drive", 0.4);
    // The label puts characters that need escaping through the handler's own way of saving, next
    // to the direct writer used for the rich preset.
    content.values.set ("Label", "a < b & \"c\"\n");
    mc.getUserPresetHandler().setInterfaceContent (&content);
    TestStateManager midi ("MidiAutomation");
    mc.getUserPresetHandler().registerStateManager (&midi);

    const auto folder = createUniqueTemporaryFolder ("presetlint");
    const auto saved = folder.getChildFile ("Saved.preset"), rich = folder.getChildFile ("Rich.preset");

    ASSERT_TRUE (mc.getUserPresetHandler().writePresetFile (saved.getFullPathName(), false).wasOk());
    ASSERT_TRUE (UserPresetFiles::writePresetText (makeRichPreset(), rich).wasOk());

    for (const auto& f : { saved, rich })
    {
        juce::String output;
        EXPECT_TRUE (xmllintAccepts (f, output)) << f.getFileName() << ": " << output;
    }

    folder.deleteRecursively();
}

// Gives the writer trees that it has to refuse and aims each at an existing good file. The refusal
// must come before that file is touched, so its bytes are compared before and after.
TEST (UserPresetFiles, TreesXmlCannotCarryAreNotWrittenAndTheOldFileStays)
{
    const auto folder = createUniqueTemporaryFolder ("presetwritable");
    const auto file = folder.getChildFile ("Old.preset");
    ASSERT_TRUE (UserPresetFiles::writePresetText (makePreset (0.5), file).wasOk());
    juce::MemoryBlock before;
    file.loadFileAsData (before);

    auto controlCharacter = makePreset (0.1);
    // XML 1.0 has no way to express the character U+0001, not even as a numeric reference.
    controlCharacter.setProperty ("Notes", juce::String::charToString (1), nullptr);

    auto badName = makePreset (0.1);
    // An XML element name must not start with a digit, although a ValueTree accepts such a type.
    badName.appendChild (juce::ValueTree ("1Child"), nullptr);

    // JUCE's text form of a NaN is undefined, and an infinity would read back as a string.
    auto notANumber = makePreset (0.1);
    // This number sits in a child and the infinity below sits on the root, so the check has to
    // look at the whole tree and not just at its top.
    notANumber.getChild (0).setProperty ("Gain", std::nan (""), nullptr);
    auto infinite = makePreset (0.1);
    infinite.setProperty ("Gain", -std::numeric_limits<double>::infinity(), nullptr);

    // The last entry is an invalid tree, which has no type to write as a root element and must
    // fail as well.
    for (const auto& tree : { controlCharacter, badName, notANumber, infinite, juce::ValueTree() })
        EXPECT_TRUE (UserPresetFiles::writePresetText (tree, file).failed());

    EXPECT_EQ (PresetFileText::checkWritable (notANumber).getErrorMessage(), "the property Gain holds a number that is not finite");

    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (before, after);
    // This count includes folders but ignores hidden entries. The one below takes in hidden files,
    // so a temporary file with a leading dot would be noticed too.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "no temporary file left";

    folder.deleteRecursively();
}

// Paths of presets come from outside (a preset folder, a collection): a device, a FIFO or a
// folder is never read (reading /dev/zero never ends, opening a FIFO blocks).
TEST (UserPresetFiles, PresetsThatAreNoRegularFilesAreRefusedBeforeAnyRead)
{
    const auto folder = createUniqueTemporaryFolder ("presetpaths");
    // The reader's own limit is passed in so that the oversized file is built to exceed exactly
    // that limit.
    const auto paths = quor::test::HostilePaths::make (folder, "x.preset", PresetFileReader::maxFileBytes);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = paths.fifo] { quor::test::HostilePaths::releaseFifoReaders (f0); });

    for (const auto& [what, file] : paths.all())
    {
        // The oversized entry is a regular file, so it passes the type check and has to be refused
        // for its size instead.
        const bool oversized = file == paths.oversized;
        const auto reason = oversized ? "it is larger than " + juce::String (PresetFileReader::maxFileBytes) + " bytes"
                                      : juce::String ("it is not a regular file");
        // The counter covers the whole process, so it is read again just before the two attempts.
        // The 64 KiB allowance leaves room for unrelated small reads but is far below what reading
        // the oversized file would add.
        const auto before = quor::test::bytesReadByProcess();
        juce::ValueTree preset ("Untouched"), tree ("Untouched");

        EXPECT_TRUE (PresetFileReader::readPresetFile (file, preset).getErrorMessage().contains (reason)) << what;
        EXPECT_TRUE (PresetFileReader::readTreeFile (file, tree).getErrorMessage().contains (reason)) << what;
        EXPECT_LT (quor::test::bytesReadByProcess() - before, 64 * 1024) << what << ": refused before reading";
        // A refused read must leave the caller's tree as it was, hence the marker type set before
        // the calls.
        EXPECT_TRUE (preset.hasType ("Untouched") && tree.hasType ("Untouched")) << what;
    }

    folder.deleteRecursively();

    // The guard is dismissed before it is asked whether it fired, so it can no longer go off
    // between the answer and the end of the test.
    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

// A preset named through a link that leads round in a loop or to nothing is refused by the
// readers and the user preset handler with the file's name and that reason, where a loop was
// "not a regular file" and a link to nothing "does not exist".
TEST (UserPresetFiles, APresetBehindALinkThatLeadsNowhereIsRefusedSayingSo)
{
    TemporaryAppData appData;
    TestController mc;
    TestInterfaceContent content;
    auto& handler = mc.getUserPresetHandler();
    handler.setInterfaceContent (&content);
    const auto folder = createUniqueTemporaryFolder ("presetlinks");

    for (const auto& shape : quor::test::LinksLeadingNowhere::make (folder, "x.preset"))
    {
        const auto file = folder.getChildFile (shape.name);
        // The expected line is built from the shape's refusal by keeping what follows "entry that
        // ". A refusal ending in "entry that leads nowhere" would give "x.preset was not loaded:
        // it leads nowhere" for a file of that name.
        const auto line = file.getFileName() + " was not loaded: it " + shape.refusal.fromFirstOccurrenceOf ("entry that ", false, false);
        juce::ValueTree preset ("Untouched"), tree ("Untouched");

        EXPECT_EQ (PresetFileReader::readPresetFile (file, preset).getErrorMessage(), line) << shape.what;
        EXPECT_EQ (PresetFileReader::readTreeFile (file, tree).getErrorMessage(), line) << shape.what;
        // The handler may put words of its own around the reader's message, so the line just has
        // to be contained in it.
        EXPECT_TRUE (handler.loadPresetFile (file).getErrorMessage().contains (line)) << shape.what;
    }

    folder.deleteRecursively();
}

// Bad input: preset files that are truncated, not XML, of the wrong root, crafted with
// huge counts or hostile text load nothing and say why.
TEST (UserPresetFiles, HostilePresetFilesAreRefusedWithAReason)
{
    // One row per input: the raw bytes, and whether the parser should take them. Bytes are used
    // instead of strings because some rows hold zeros or invalid UTF-8.
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool accepted;
    };

    // The block holds the UTF-8 bytes without a closing zero, so the parser has to work from the
    // size it is given.
    auto text = [] (const juce::String& s) { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); };
    auto fixture = [] (const char* file)
    {
        juce::MemoryBlock b;
        hostilePreset (file).loadFileAsData (b);
        return b;
    };
    // The root counts as the first level, hence depth - 1 inner elements: a depth of 3 gives
    // Preset holding a holding a.
    auto nested = [] (int depth) { return "<Preset>" + juce::String::repeatedString ("<a>", depth - 1) + juce::String::repeatedString ("</a>", depth - 1) + "</Preset>"; };

    juce::String manyAttributes ("<Preset");
    // The loop includes the limit itself and so writes one attribute too many. The names a0, a1
    // and so on differ, which keeps the refusal of repeated attributes out of play.
    for (int i = 0; i <= PresetFileReader::maxAttributesPerElement; ++i)
        manyAttributes << " a" << i << "=\"1\"";
    manyAttributes << "/>";

    // The nine bytes of the element are followed by as many spaces as the limit allows, nine bytes
    // over in total. Spaces after the root are valid XML, so size is the sole reason to refuse.
    juce::MemoryBlock oversize (text ("<Preset/>"));
    oversize.append (juce::String::repeatedString (" ", (int) PresetFileReader::maxFileBytes).toRawUTF8(), (size_t) PresetFileReader::maxFileBytes);

    // Where a limit is tested, the numbers sit right at its edge: maxDepth is taken and maxDepth +
    // 1 refused, while maxElements children plus the root make one element too many. The zero byte
    // row passes its length of 15 explicitly, because measuring the literal as a string would stop
    // at the zero. The accepted rows guard against a parser that refuses everything.
    const Case cases[] = {
        { "a plain preset", text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Version=\"1.0.0\"/>\n"), true },
        { "truncated", text ("<?xml version=\"1.0\"?>\n<Preset Version=\"1.0.0\"><Content"), false },
        { "not XML", text ("This is no preset."), false },
        { "empty", {}, false },
        { "another root", text ("<UserPresets/>"), false },
        { "the root in other case", text ("<preset/>"), false },
        { "text inside an element", text ("<Preset>some text</Preset>"), false },
        { "an attribute twice", text ("<Preset Version=\"1\" Version=\"2\"/>"), false },
        { "too many attributes", text (manyAttributes), false },
        { "nesting at the limit", text (nested (PresetFileReader::maxDepth)), true },
        { "nesting past the limit", text (nested (PresetFileReader::maxDepth + 1)), false },
        { "elements past the limit", text ("<Preset>" + juce::String::repeatedString ("<a/>", PresetFileReader::maxElements) + "</Preset>"), false },
        { "larger than 16 MiB", oversize, false },
        { "a zero byte", juce::MemoryBlock ("<Preset a=\"\0\"/>", 15), false },
        { "processing instruction before text (parser hangs)", fixture ("preset_processing_instruction_hang.preset"), false },
        { "processing instruction inside a tag", fixture ("preset_instruction_in_tag.preset"), false },
        { "entity expansion", fixture ("preset_doctype_entity.preset"), false },
        { "invalid UTF-8", fixture ("preset_invalid_utf8.preset"), false },
        { "truncated multi-byte character", fixture ("preset_truncated_multibyte.preset"), false },
        { "binary attribute claiming gigabytes", fixture ("preset_base64_claims_gigabytes.preset"), false },
        { "nesting fixture", fixture ("preset_nested_deeper_than_the_limit.preset"), false },
        { "quoted '/>' does not hide nesting", fixture ("preset_quoted_closer_hides_nesting.preset"), false },
        { "fuzzer's overrun: hexadecimal reference cut off in a value", fixture ("preset_fuzz_hex_reference_at_end.preset"), false },
        { "hexadecimal reference cut off in text", fixture ("preset_hex_reference_in_text_at_end.preset"), false },
        { "fuzzer's overrun: overlong UTF-8 forms", fixture ("preset_fuzz_overlong_utf8_overrun.preset"), false },
        { "overlong '<'", fixture ("preset_overlong_less_than.preset"), false },
        { "reference without its ';'", text ("<Preset Notes=\"&#65 \"/>"), false },
        { "fuzzer's overrun: unknown entity holding markup", fixture ("preset_fuzz_entity_markup_overrun.preset"), false },
        { "fuzzer's stack overflow: a stray quote in a tag hides nesting", fixture ("preset_fuzz_stray_quote_hides_nesting.preset"), false },
        { "unknown entity", text ("<Preset Notes=\"&nbsp;\"/>"), false },
        { "complete references", text ("<Preset Notes=\"&#10;&#x41;&amp;&lt;\"/>"), true },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree result ("Untouched");
        // The parser works on bytes in memory here, so these rows test its rules apart from
        // opening and checking files.
        const auto r = PresetFileReader::parsePresetBytes (c.bytes.getData(), c.bytes.getSize(), result);

        EXPECT_EQ (r.wasOk(), c.accepted) << c.name << ": " << r.getErrorMessage();

        if (c.accepted)
            EXPECT_TRUE (result.hasType ("Preset")) << c.name;
        else
        {
            EXPECT_TRUE (r.getErrorMessage().isNotEmpty()) << c.name;
            EXPECT_TRUE (result.hasType ("Untouched")) << c.name << ": the result is left as it was";
        }
    }
}

// Sends unusable files through the handler instead of the reader. Any state applied before the
// file has been accepted as a whole would show in the content, the state manager or the handler's
// record of the current file.
TEST (UserPresetFiles, LoadingAHostileFileChangesNothingAndSaysWhy)
{
    TemporaryAppData appData;
    TestController mc;
    TestInterfaceContent content;
    // The broken file below sets the same control to 0.9, so a partial load would be visible as a
    // change from 0.1.
    content.values.set ("Drive", 0.1);
    auto& handler = mc.getUserPresetHandler();
    handler.setInterfaceContent (&content);
    TestStateManager midi ("MidiAutomation");
    handler.registerStateManager (&midi);
    midi.value = 5;

    const auto folder = createUniqueTemporaryFolder ("presethostile");
    const auto bad = folder.getChildFile ("Bad.preset");
    // The closing tags of Content and Preset are missing, but the control is complete. A lenient
    // parser could still pick up its value.
    bad.replaceWithText ("<Preset Version=\"1.0.0\"><Content Processor=\"Interface\"><Control id=\"Drive\" value=\"0.9\"/>");
    juce::MemoryBlock before;
    bad.loadFileAsData (before);

    // The three files fail in different ways: cut off, not there at all, and complete but with a
    // document type declaration.
    for (const auto& f : { bad, folder.getChildFile ("Missing.preset"), hostilePreset ("preset_doctype_entity.preset") })
    {
        const auto r = handler.loadPresetFile (f);
        EXPECT_TRUE (r.failed()) << f.getFileName();
        EXPECT_TRUE (r.getErrorMessage().contains (f.getFileName())) << r.getErrorMessage();
    }

    EXPECT_DOUBLE_EQ ((double) content.values["Drive"], 0.1);
    EXPECT_EQ ((int) midi.value, 5);
    // No reset may have happened either: clearing the managers first and then finding the file
    // unusable would lose the user's state.
    EXPECT_EQ (midi.numResets, 0);
    EXPECT_EQ (handler.getNumRestores(), 0);
    EXPECT_EQ (handler.getCurrentlyLoadedFile(), juce::File());

    juce::MemoryBlock after;
    bad.loadFileAsData (after);
    EXPECT_EQ (before, after);
    folder.deleteRecursively();
}

// The name becomes part of a path, so it must stay a single plain folder entry. Separators of
// either kind, drive letters and reserved characters are refused whatever the platform, which
// keeps a preset usable elsewhere.
TEST (UserPresetFiles, PresetFileNamesMustBePlainNames)
{
    struct Case { juce::String name; bool valid; };
    // The boundaries are worth keeping in view: a leading dot is allowed but a trailing one is
    // not, spaces are allowed inside but not at the ends, and 256 characters are too many.
    const Case cases[] = {
        { "Init", true }, { "Warm Bass 2", true }, { juce::String (juce::CharPointer_UTF8 ("W\xc3\xa4rme")), true }, { ".hidden", true },
        { "", false }, { ".", false }, { "..", false }, { "../Escape", false }, { "a/b", false }, { "a\\b", false },
        { "/etc/passwd", false }, { "C:", false }, { "C:\\evil", false }, { "tab\there", false },
        { juce::String::charToString (0x7f), false }, { " padded", false }, { "padded ", false }, { "dot.", false },
        { "a*b", false }, { "a?b", false }, { juce::String::repeatedString ("x", 256), false },
        // A leading "~" is a home folder to JUCE: "~" the user's, "~root" root's, "~x" user x's
        // (or, with no such user, a path relative to the working folder).
        { "~", false }, { "~root", false }, { "~x", false }, { "~/x", false }, { "a~b", true }, { "x~", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UserPresetFiles::isValidPresetFileName (c.name), c.valid) << c.name.quoted();
}

// Fault mended: a preset name of 249 to 255 bytes passed the name check, but with ".preset"
// its file name is longer than a folder entry may be; an extraction then stopped half-way
// with its first presets written, and a save failed only at the write.
TEST (UserPresetFiles, APresetNameTooLongForItsFileIsRefusedByEveryWriterBeforeAnyWrite)
{
    // With the seven bytes of ".preset" this leaves 248 bytes for the longest name, and tooLong
    // has 249.
    const auto longest = juce::String::repeatedString ("x", 255 - (int) std::strlen (UserPresetFiles::presetExtension));
    const auto tooLong = longest + "x";
    // A name of 2-byte characters: 125 characters, 250 bytes.
    const auto tooLongUtf8 = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa4")), 125);

    // The plain name check also serves folders, which get no extension, so it goes on accepting
    // the name. The refusal has to come from the places that turn a name into a preset file.
    EXPECT_TRUE (UserPresetFiles::isValidPresetFileName (tooLong)) << "a folder may take the name";

    // Wraps each way of writing a preset by name in the same signature, so that one loop can put
    // the same names through all of them.
    struct Caller
    {
        const char* what;
        std::function<juce::Result (const juce::File& folder, const juce::String& name)> write;
        int numPresetsWritten; ///< with a name that fits
    };

    const Caller callers[] = {
        { "resolvePresetFile", [] (const juce::File& folder, const juce::String& name)
          {
              juce::File target;
              // Resolving just yields the target path. The write follows only on success, which
              // lets this row be judged by the files it leaves, like the others.
              auto r = UserPresetFiles::resolvePresetFile (folder, folder, name, target);
              return r.wasOk() ? UserPresetFiles::writePresetText (makePreset (0.5), target) : r;
          }, 1 },
        { "writePresetEntryFile", [] (const juce::File& folder, const juce::String& name)
          { return UserPresetFiles::writePresetEntryFile (presetNode (name), folder); }, 1 },
        { "extractPresetTree", [] (const juce::File& folder, const juce::String& name)
          { return UserPresetFiles::extractPresetTree (withGoodFirst (presetNode (name)), folder); }, 2 },
        { "extractPresetTree, in a bank", [] (const juce::File& folder, const juce::String& name)
          { return UserPresetFiles::extractPresetTree (withGoodFirst (bankNode ("Bank", presetNode (name))), folder); }, 2 },
    };

    for (const auto& c : callers)
    {
        for (const auto& name : { tooLong, tooLongUtf8 })
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + juce::String (name.getNumBytesAsUTF8()) + " bytes");
            // A fresh folder for each attempt keeps the count of zero below meaningful.
            const auto folder = createUniqueTemporaryFolder ("presetnamelength");
            const auto r = c.write (folder, name);
            EXPECT_TRUE (r.failed());
            EXPECT_TRUE (r.getErrorMessage().contains ("name")) << r.getErrorMessage();
            // Folders are counted as well. For the tree callers this means that neither the good
            // preset ahead of the long name nor the bank around it may have been created.
            EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 0) << "nothing written";
            folder.deleteRecursively();
        }

        // The longest name that fits is written.
        const auto folder = createUniqueTemporaryFolder ("presetnamelength");
        EXPECT_TRUE (c.write (folder, longest).wasOk()) << c.what;
        // The search is recursive, so the preset inside the bank is found. The tree callers count
        // two because Good is written too.
        EXPECT_EQ (UserPresetFiles::findPresetFiles (folder, true).size(), c.numPresetsWritten) << c.what;
        folder.deleteRecursively();
    }
}

// Collects a folder into a tree and extracts that tree elsewhere. Comparing the files byte for
// byte covers both directions at once, including two levels of subfolders.
TEST (UserPresetFiles, ExtractedTreesGiveTheSameFoldersBack)
{
    const auto source = createUniqueTemporaryFolder ("presetsource");
    ASSERT_TRUE (UserPresetFiles::writePresetText (makePreset (0.1), source.getChildFile ("Root.preset")).wasOk());
    // createDirectory makes missing parents too, so this one call creates both Bank and Cat.
    source.getChildFile ("Bank/Cat").createDirectory();
    ASSERT_TRUE (UserPresetFiles::writePresetText (makePreset (0.2), source.getChildFile ("Bank/InBank.preset")).wasOk());
    ASSERT_TRUE (UserPresetFiles::writePresetText (makePreset (0.3), source.getChildFile ("Bank/Cat/InCat.preset")).wasOk());
    // The hidden preset and the text file below must not enter the tree, which the child counts
    // further down confirm.
    source.getChildFile ("Bank/.Hidden.preset").replaceWithText ("<Preset/>");
    source.getChildFile ("Bank/notes.txt").replaceWithText ("not a preset");

    const auto tree = UserPresetFiles::collectPresetTree (source);
    // The two children are Bank and the preset Root. The category Cat is not listed here because
    // it sits inside Bank.
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "Bank") << "banks first, then the root's presets";
    EXPECT_EQ (tree.getChild (1)["FileName"].toString(), "Root");
    EXPECT_EQ (tree.getChild (0).getNumChildren(), 2) << "the category and the bank's one preset";

    const auto target = createUniqueTemporaryFolder ("presettarget");
    // The target folder exists but is empty, so nothing can collide with the entries of the tree.
    ASSERT_TRUE (UserPresetFiles::extractPresetTree (tree, target).wasOk());

    for (const auto* path : { "Root.preset", "Bank/InBank.preset", "Bank/Cat/InCat.preset" })
    {
        juce::MemoryBlock a, b;
        source.getChildFile (path).loadFileAsData (a);
        target.getChildFile (path).loadFileAsData (b);
        EXPECT_EQ (a, b) << path;
    }

    EXPECT_FALSE (target.getChildFile ("Bank/.Hidden.preset").exists());
    source.deleteRecursively();
    target.deleteRecursively();
}

// Fault mended: a "FileName" from outside was used unchecked (path traversal).
TEST (UserPresetFiles, ExtractionRefusesBadNamesDepthAndCountsAndWritesNothing)
{
    auto deep = presetNode ("Deep");
    // The loop includes the limit, so the preset ends up inside maxFolderDepth + 1 folders. Each
    // turn wraps the tree built so far, which makes the last level the outermost.
    for (int i = 0; i <= UserPresetFiles::maxFolderDepth; ++i)
        deep = bankNode ("Level" + juce::String (i), deep);

    juce::ValueTree many ("UserPresets");
    // One entry more than allowed. The names P0, P1 and so on are valid and distinct, so they give
    // no other ground for refusal.
    for (int i = 0; i <= UserPresetFiles::maxExtractedEntries; ++i)
    {
        juce::ValueTree n ("PresetFile");
        n.setProperty ("FileName", "P" + juce::String (i), nullptr);
        many.appendChild (n, nullptr);
    }

    // An absolute name points into a folder of this test's own, which must stay empty.
    const auto outside = createUniqueTemporaryFolder ("presetextract-outside");

    // Apart from the row with too many entries, each tree holds the good preset ahead of the bad
    // part, so a late refusal would leave a file to be found.
    struct Case { const char* name; juce::ValueTree tree; };
    const Case cases[] = {
        { "parent folder", withGoodFirst (presetNode ("../Escaped")) },
        { "absolute path", withGoodFirst (presetNode (outside.getChildFile ("Escaped").getFullPathName())) },
        { "folder named ..", withGoodFirst (bankNode ("..", presetNode ("Escaped"))) },
        { "separator in a folder", withGoodFirst (bankNode ("a/../../b", presetNode ("Escaped"))) },
        { "empty preset name", withGoodFirst (presetNode ("")) },
        { "drive", withGoodFirst (presetNode ("C:Escaped")) },
        { "control character", withGoodFirst (presetNode ("Bell\x07")) },
        { "too deep", withGoodFirst (deep) },
        { "too many", many },
    };

    for (const auto& c : cases)
    {
        const auto parent = createUniqueTemporaryFolder ("presetextract");
        // The target sits one level below the folder that is searched afterwards, so a preset
        // written to "../Escaped" would land in parent and be counted.
        const auto target = parent.getChildFile ("UserPresets");
        target.createDirectory();

        const auto r = UserPresetFiles::extractPresetTree (c.tree, target);
        EXPECT_TRUE (r.failed()) << c.name;
        EXPECT_TRUE (r.getErrorMessage().isNotEmpty()) << c.name;
        // The one entry expected is the target folder itself.
        EXPECT_EQ (parent.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 1) << c.name << ": nothing written";
        parent.deleteRecursively();
    }

    EXPECT_EQ (outside.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 0) << "nothing written outside";
    outside.deleteRecursively();
}

// Fault mended: a name starting with "~" left the folder (JUCE reads it as a home folder), a
// link inside the folder led out of it, and a file standing where the tree puts a folder (or the
// reverse) stopped the extraction half-way with the first entries written.
TEST (UserPresetFiles, ExtractionRefusesEntriesThatLeadOutsideOrCollideAndWritesNothing)
{
    auto folderNode = [] (const juce::String& name) { return bankNode (name, presetNode ("Escaped")); };

    // symlink takes the text of the link first and the place of the link second, and returns 0 on
    // success.
    auto link = [] (const juce::File& target, const juce::File& at)
    {
        return ::symlink (target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0;
    };

    // A home folder of the test's own, so a "~" that slipped through lands nowhere that matters.
    const auto home = createUniqueTemporaryFolder ("presethome");
    // The value is copied into a String, because the pointer from getenv may no longer be valid
    // once setenv has changed the variable.
    const juce::String previousHome (std::getenv ("HOME"));
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    using Setup = std::function<bool (const juce::File& target, const juce::File& outside)>;
    // For rows where the name alone is at fault and the disk needs no preparation.
    const Setup nothing = [] (const juce::File&, const juce::File&) { return true; };

    // The setup prepares the target and outside folders and returns whether that worked, so a row
    // whose link or file could not be made fails instead of passing for the wrong reason. The
    // entry is the name that the refusal has to mention.
    struct Case { const char* name; juce::ValueTree tree; Setup setup; const char* entry; };
    const Case cases[] = {
        { "preset named ~", withGoodFirst (presetNode ("~")), nothing, "~" },
        { "preset named ~root", withGoodFirst (presetNode ("~root")), nothing, "~root" },
        { "preset named ~x", withGoodFirst (presetNode ("~x")), nothing, "~x" },
        { "bank named ~", withGoodFirst (folderNode ("~")), nothing, "~" },
        { "bank named ~root", withGoodFirst (folderNode ("~root")), nothing, "~root" },
        { "bank named ~x", withGoodFirst (folderNode ("~x")), nothing, "~x" },
        { "bank that is a link to a folder outside", withGoodFirst (folderNode ("Bank")),
          [&] (const juce::File& t, const juce::File& o) { return link (o, t.getChildFile ("Bank")); }, "Bank" },
        { "preset that is a link to a file outside", withGoodFirst (presetNode ("Linked")),
          [&] (const juce::File& t, const juce::File& o) { return link (o.getChildFile ("Victim.preset"), t.getChildFile ("Linked.preset")); }, "Linked" },
        { "a file where the tree has a bank", withGoodFirst (folderNode ("Bank")),
          [] (const juce::File& t, const juce::File&) { return t.getChildFile ("Bank").replaceWithText ("a file"); }, "Bank" },
        { "a folder where the tree has a preset", withGoodFirst (presetNode ("Taken")),
          [] (const juce::File& t, const juce::File&) { return t.getChildFile ("Taken.preset").createDirectory().wasOk(); }, "Taken" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto parent = createUniqueTemporaryFolder ("presetextract");
        const auto target = parent.getChildFile ("UserPresets");
        // The outside folder is a sibling of the target, so one recursive listing of parent covers
        // both places a preset could end up in.
        const auto outside = parent.getChildFile ("Outside");
        ASSERT_TRUE (target.createDirectory().wasOk());
        ASSERT_TRUE (outside.createDirectory().wasOk());
        // The victim's known text shows whether anything was written through a link, which a count
        // of files alone would not reveal.
        ASSERT_TRUE (outside.getChildFile ("Victim.preset").replaceWithText ("original"));
        ASSERT_TRUE (c.setup (target, outside));

        // Taken after the setup, because some rows add a link, a file or a folder that belongs to
        // the starting state.
        const auto before = parent.findChildFiles (juce::File::findFilesAndDirectories, true, "*");
        const auto r = UserPresetFiles::extractPresetTree (c.tree, target);

        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains (c.entry)) << "the refusal names the entry: " << r.getErrorMessage();
        EXPECT_EQ (parent.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), before.size()) << "nothing written";
        EXPECT_FALSE (target.getChildFile ("Good.preset").exists()) << "not even the good entry before the bad one";
        // Writing through the link would replace the contents while leaving the number of files
        // the same, so the text itself is compared.
        EXPECT_EQ (outside.getChildFile ("Victim.preset").loadFileAsString(), "original");
        EXPECT_EQ (home.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 0) << "nothing in the home folder";
        parent.deleteRecursively();
    }

    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    // The folder is removed after HOME has been set back, so the variable does not point at a
    // missing folder in between.
    home.deleteRecursively();
}

// A preset entry at a link whose text passes ".." after a link is written where the system (and
// the extraction's check) resolves the link: inside the folder, with nothing outside changed.
// The writer followed the text, so the check let the link through and the preset went outside.
TEST (UserPresetFiles, ExtractionThroughALinkWithDotDotWritesWhereItsCheckLooked)
{
    const auto parent = createUniqueTemporaryFolder ("presetdotdot");
    const auto target = parent.getChildFile ("UserPresets");
    const auto outside = parent.getChildFile ("Outside");
    ASSERT_TRUE (target.createDirectory().wasOk());
    const auto links = LinksThroughParent::inward (target, outside, "Linked.preset");
    // The snapshot is taken after the links have been laid out, so that whatever their setup put
    // outside counts as the starting state.
    const auto outsideBefore = test::describeFolderContents (outside);

    // The tree holds just the linked entry, and its name without the extension matches the
    // Linked.preset link made above.
    juce::ValueTree tree ("UserPresets");
    tree.appendChild (presetNode ("Linked"), nullptr);
    const auto r = UserPresetFiles::extractPresetTree (tree, target);

    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_TRUE (links.link.isSymbolicLink()) << "the link stays";
    // The preset as the extraction writes it into a plain folder, byte for byte.
    const auto expected = parent.getChildFile ("Expected.preset");
    // The same preset is written directly for comparison: child 0 of the tree is the entry and its
    // child 0 the preset. The file goes into parent, apart from both the target and the outside
    // folder, so it does not disturb the check of either.
    ASSERT_TRUE (UserPresetFiles::writePresetText (tree.getChild (0).getChild (0), expected).wasOk());
    // Reading the resolved place instead of the link proves where the bytes went, whichever way
    // the link's text might be read.
    EXPECT_EQ (links.systemPlace.loadFileAsString(), expected.loadFileAsString()) << "the preset is written where the link leads";
    EXPECT_EQ (test::describeFolderContents (outside), outsideBefore) << "nothing is written outside";
    parent.deleteRecursively();
}

// Packs a small preset tree into a compressed frame and unpacks it under four conditions: a
// missing folder, an existing one, a frame that is no frame, and a valid frame with a bad name
// inside.
TEST (UserPresetFiles, EmbeddedPresetsAreUnpackedOnlyIntoAMissingFolder)
{
    // Built by hand from one bank, one entry and one preset, it should unpack to
    // Factory/Init.preset.
    juce::ValueTree embedded ("UserPresets");
    juce::ValueTree bank ("Bank");
    bank.setProperty ("FileName", "Factory", nullptr);
    bank.setProperty ("isDirectory", true, nullptr);
    juce::ValueTree entry ("PresetFile");
    entry.setProperty ("FileName", "Init", nullptr);
    entry.setProperty ("isDirectory", false, nullptr);
    entry.appendChild (makePreset (0.5), nullptr);
    bank.appendChild (entry, nullptr);
    embedded.appendChild (bank, nullptr);

    // The frames are compressed with the user preset dictionary, and zstd needs the same
    // dictionary again to decompress them.
    zstd::ZCompressor<UserPresetDictionaryProvider> compressor;
    juce::MemoryBlock frame;
    ASSERT_TRUE (compressor.compress (embedded, frame).wasOk());

    const auto parent = createUniqueTemporaryFolder ("presetunpack");
    const auto folder = parent.getChildFile ("User Presets");

    ASSERT_TRUE (UserPresetFiles::unpackEmbeddedUserPresets (frame.getData(), frame.getSize(), folder).wasOk());
    const auto init = folder.getChildFile ("Factory/Init.preset");
    ASSERT_TRUE (init.existsAsFile());

    // The user's own edit survives a second start.
    init.replaceWithText ("<Preset Version=\"1.0.0\" Notes=\"mine\"/>\n");
    // An existing folder counts as success and not as an error, but its files are left alone.
    // Unpacking again would overwrite the edit made just above.
    ASSERT_TRUE (UserPresetFiles::unpackEmbeddedUserPresets (frame.getData(), frame.getSize(), folder).wasOk());
    EXPECT_TRUE (init.loadFileAsString().contains ("mine"));

    // Broken or hostile frames are reported.
    const auto other = parent.getChildFile ("Other");
    juce::MemoryBlock garbage ("not a zstd frame at all", 23);
    // The folder Other does not exist yet. With an existing one the call would succeed without
    // ever looking at the frame.
    EXPECT_TRUE (UserPresetFiles::unpackEmbeddedUserPresets (garbage.getData(), garbage.getSize(), other).failed());

    // A ValueTree is a reference to shared data, so renaming the entry here also changes it inside
    // the embedded tree, which is then compressed again.
    entry.setProperty ("FileName", "../../Escaped", nullptr);
    juce::MemoryBlock hostile;
    ASSERT_TRUE (compressor.compress (embedded, hostile).wasOk());
    const auto third = parent.getChildFile ("Third");
    EXPECT_TRUE (UserPresetFiles::unpackEmbeddedUserPresets (hostile.getData(), hostile.getSize(), third).failed());
    // The bank Factory itself is valid, yet not even its folder may be left behind when an entry
    // inside it is refused.
    EXPECT_EQ (third.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 0);
    // From Third/Factory the two steps up lead to parent, so this is exactly where "../../Escaped"
    // would have been written.
    EXPECT_FALSE (parent.getChildFile ("Escaped.preset").exists());

    parent.deleteRecursively();
}
