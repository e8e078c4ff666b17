// The script multipage dialog: handles, bindings, the console lines of refused calls, the
// visibility values, the description it builds and the dark layer that shows the dialog.
#include "ScriptDisplayTestSupport.h"
#include "components/multipage/MultipageExport.h"
#include "components/script_display/MultipageDialogWrapper.h"
#include "scripting/api_objects/ScriptFile.h"
#include "scripting/content/ScriptMultipageDialog.h"
#include "test_support/quor_test/ExternalProgram.h"
#include "test_support/quor_test/FullDisk.h"
#include "test_support/quor_test/ReadOnlyPlace.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"

#include <algorithm>
#include <optional>

namespace quor
{
namespace script_display_tests
{
namespace
{
using Backdrop = W::MultipageBackdrop;

// Handles count up from 0 in the order of the calls: p1 is 0, p2 is 1, the button 2 and the input
// 3, so a test that appends lines gets 4 for its next element. The 600 x 400 size is what the
// centring and painting tests reckon with, and the root object's fixture is compared with a
// description built from this script, so a change here reaches all of them.
const char* twoPageScript = "const var D = Content.addMultipageDialog(\"D\", 0, 0);\n"
                            "D.set(\"width\", 600); D.set(\"height\", 400);\n"
                            "D.set(\"text\", \"Setup\");\n"
                            "function onDone(id, value) { Test.hit(\"done\", value); }\n"
                            "const var p1 = D.addPage();\n"
                            "const var p2 = D.addPage();\n"
                            "const var b = D.add(p1, \"Button\", { ID: \"agree\", Text: \"Agree\", Callback: onDone });\n"
                            "const var t = D.add(p2, \"TextInput\", { ID: \"name\", Text: \"Name\" });\n";

// Adds to the plain display typed access to the component named D and a store of the console lines
// seen so far.
struct DialogDisplay : public Display
{
    explicit DialogDisplay (const juce::String& onInit) : Display (onInit)
    {
        // Collects what onInit wrote while the base class was constructed, so a test can search
        // those lines straight away.
        drainConsole();
    }

    // The script passed in must have made a multipage dialog named "D": the result of the cast is
    // dereferenced directly, here and in backdrop().
    ScriptMultipageDialog& dialog() const { return *dynamic_cast<ScriptMultipageDialog*> (component ("D")); }
    Backdrop& backdrop() const { return *dynamic_cast<Backdrop*> (widget ("D")); }

    // Moves the waiting messages into the store and returns a copy of the whole store, older lines
    // included, not just the new ones.
    juce::StringArray drainConsole()
    {
        mc.getConsoleHandler().drainConsole ([this] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
        return console;
    }

    // Matches a part of a single line. It drains first but does not pump messages, so false means
    // "not written up to now"; a test that waits for a posted build calls settle() before it.
    bool consoleHas (const juce::String& text)
    {
        drainConsole();

        for (auto& line : console)
            if (line.contains (text))
                return true;

        return false;
    }

    // Grows until a test clears it; the export test does so for each case, to keep one case's line
    // from answering for the next.
    juce::StringArray console;
};

/** Records every delivered visibility value. */
struct VisibilityRecorder : public juce::Component
{
    // The listener gets its object back as an argument and casts it down, so the lambda captures
    // nothing. The destructor takes the registration away through the dialog reference, so a
    // recorder has to be declared after the DialogDisplay whose dialog it watches.
    explicit VisibilityRecorder (ScriptMultipageDialog& d) : dialog (d)
    {
        d.visibilityBroadcaster.addListener (static_cast<juce::Component&> (*this), [] (juce::Component& c, int v)
        {
            static_cast<VisibilityRecorder&> (c).values.add (v);
        }, false);
    }

    ~VisibilityRecorder() override { dialog.visibilityBroadcaster.removeListener (static_cast<juce::Component&> (*this)); }

    /** Pumps until everything posted so far (the broadcaster's update included) has run. */
    juce::Array<int> settle()
    {
        // Shared between this call and the posted lambda: if the wait gives up after 5 seconds,
        // the lambda may still run later and needs a flag that exists.
        auto done = std::make_shared<std::atomic<bool>> (false);
        // This message queues behind those already posted, so once it has run they have run too.
        juce::MessageManager::callAsync ([done] { done->store (true); });
        test::pumpUntil ([done] { return done->load(); }, 5000);
        // Hands out the values and empties the list, so each call returns what arrived since the
        // previous one.
        auto result = values;
        values.clear();
        return result;
    }

    ScriptMultipageDialog& dialog;
    juce::Array<int> values;
};

TEST (ScriptMultipageDialog, HandlesRefusedAddsAndBindingsFollowTheScript)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    DialogDisplay d (juce::String (twoPageScript)
                     + "const var m = D.addModalPage();\n"
                       "const var L = Content.addLabel(\"L\", 0, 0);\n"
                       "L.set(\"text\", [D.add(99, \"Button\", {}), D.add(0, \"NoSuchType\", { ID: \"x\", Colour: 1 }),\n"
                       "                 D.add(0, \"Button\", 5), D.bindCallback(\"later\", onDone, false),\n"
                       "                 D.getElementProperty(2, \"Text\")].join(\"|\"));\n"
                       "D.showModalPage(p1, {}, onDone);\n");

    auto& dialog = d.dialog();
    // p1 0, p2 1, the button 2, the input 3, the modal page 4, the unknown type still added as 5.
    EXPECT_EQ (dialog.getNumElements(), 6);
    // The five results in order: -1 for the unknown handle 99, 5 for the unknown type, -1 for
    // properties that are a number, the text bindCallback returns, and an empty last item, which
    // is why the string ends with a bar.
    EXPECT_EQ (d.component ("L")->getPropertyValueAt (ScriptComponent::text).toString(), "-1|5|-1|{BIND::later}|");

    const auto button = dialog.getElement (2);
    // The function given as Callback is bound under its own name and replaced in the stored
    // element by a text reference to that binding.
    EXPECT_EQ (button["Code"].toString(), "{BIND::onDone}");
    EXPECT_FALSE (button.hasProperty ("Callback"));
    EXPECT_EQ (button["Type"].toString(), "Button");
    EXPECT_EQ (dialog.getElement (0)["Children"].size(), 2); // the button and the unknown type
    EXPECT_EQ (dialog.getElement (1)["Children"].size(), 1);
    EXPECT_EQ (dialog.getElement (5)["Type"].toString(), "NoSuchType");

    // One binding comes from the button's Callback and one from bindCallback("later"); the refused
    // showModalPage call, which also passes onDone, leaves no third.
    ASSERT_EQ (dialog.getBindings().size(), 2);
    EXPECT_EQ (dialog.getBindings()[0]->id, "onDone");
    EXPECT_EQ (dialog.getBindings()[0]->dispatchType, 3);
    // The script passed false here, which gives the same type as the button's Callback, whereas
    // true gives 2 in the table below.
    EXPECT_EQ (dialog.getBindings()[1]->dispatchType, 3);

    for (auto* line : { "Illegal type NoSuchType", "unknown ID Colour", "add: no element with handle 99",
                        "add: the properties must be an object", "0 is not a modal page" })
        EXPECT_TRUE (d.consoleHas (line)) << line << "\n" << d.console.joinIntoString ("\n");

    // ID is a property the elements know, so it must not be reported along with Colour.
    EXPECT_FALSE (d.consoleHas ("unknown ID ID"));
    EXPECT_FALSE (d.consoleHas ("Illegal type Button")); // the types are known before onInit runs

    // The dispatch table of bindCallback: 911 sync, 912 async, 913 high priority, true sync.
    const std::pair<juce::var, int> dispatchCases[] = { { 911, 2 }, { 912, 3 }, { 913, 4 }, { true, 2 }, { juce::var(), 3 } };

    // The last case passes no dispatch argument worth the name: an empty var gives 3, the same as
    // 912.
    for (auto& [argument, expected] : dispatchCases)
    {
        EXPECT_EQ (dialog.bindCallback ("f", juce::var(), argument), "{BIND::f}");
        EXPECT_EQ (dialog.getBindings().getLast()->dispatchType, expected) << argument.toString();
    }
}

// The steps run on one dialog and each starts from the state the previous one left: step 3 expects
// no refresh because step 2 closed the dialog.
TEST (ScriptMultipageDialog, ShowCancelAndRepaintSendOneZeroAndTwoCoalesced)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    DialogDisplay d (twoPageScript);
    auto& dialog = d.dialog();
    VisibilityRecorder rec (dialog);

    struct Step
    {
        std::function<void()> calls;
        juce::Array<int> delivered;
        bool visible;
    };

    // All calls of a step run before any message is handled, so just the last value is delivered:
    // show, repaint and cancel in a row give a single 0, and show, cancel, show a single 1. The
    // final step leaves the dialog open, which the checks after the loop build on.
    const Step steps[] = {
        { [&] { dialog.show (false); }, { 1 }, true },
        { [&] { dialog.sendRepaintMessage(); dialog.sendRepaintMessage(); }, { 2 }, true },
        { [&] { dialog.cancel(); }, { 0 }, false },
        { [&] { dialog.sendRepaintMessage(); }, {}, false },                        // closed: no refresh
        { [&] { dialog.show (false); dialog.sendRepaintMessage(); dialog.cancel(); }, { 0 }, false },
        { [&] { dialog.show (true); dialog.cancel(); dialog.show (false); }, { 1 }, true },
    };

    int index = 0;

    for (auto& step : steps)
    {
        step.calls();
        // Must come before the two checks below, since it lets the posted update run that the
        // backdrop's state is compared after.
        EXPECT_EQ (rec.settle(), step.delivered) << "step " << index;
        EXPECT_EQ ((bool) dialog.getPropertyValueAt (ScriptComponent::visible), step.visible) << "step " << index;
        EXPECT_EQ (d.backdrop().getDialog() != nullptr, step.visible) << "step " << index;
        ++index;
    }

    // show(true) empties the values, show(false) keeps them.
    dialog.getStateValues().getDynamicObject()->setProperty ("name", "kept");
    dialog.show (false);
    rec.settle();
    EXPECT_EQ (dialog.getState()["name"].toString(), "kept");
    dialog.show (true);
    rec.settle();
    EXPECT_FALSE (dialog.getState().hasProperty ("name"));

    // A layout property while shown builds again; while closed it is only stored.
    dialog.setScriptProperty ("DialogWidth", 420);
    // The value is 1, as for show(), and not the 2 of a repaint: a new width needs the dialog
    // built anew.
    EXPECT_EQ (rec.settle(), juce::Array<int> ({ 1 }));
    ASSERT_NE (d.backdrop().getDialog(), nullptr);
    EXPECT_EQ (d.backdrop().getDialog()->getWidth(), 420);
    dialog.cancel();
    rec.settle();
    dialog.setScriptProperty ("DialogWidth", 430);
    EXPECT_TRUE (rec.settle().isEmpty());
}

TEST (ScriptMultipageDialog, ClickBesideTheDialogClosesItUnlessConfirmClose)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    for (bool confirm : { false, true })
    {
        DialogDisplay d (twoPageScript);
        auto& dialog = d.dialog();
        VisibilityRecorder rec (dialog);
        dialog.setScriptProperty ("ConfirmClose", confirm);
        dialog.show (false);
        // Throws away the values from opening, so the later check sees what the click alone
        // caused.
        rec.settle();

        auto& backdrop = d.backdrop();
        ASSERT_NE (backdrop.getDialog(), nullptr);
        EXPECT_EQ (backdrop.closesOnBackgroundClick(), ! confirm);

        // Centred at its own size, inside the component's 600 x 400.
        EXPECT_EQ (backdrop.getDialog()->getBounds(), backdrop.getLocalBounds().withSizeKeepingCentre (500, 400));
        // A dialog 500 wide centred in 600 covers x from 50 to 550 over the full height of 400, so
        // this point lies in the free strip on the left.
        const juce::Point<float> beside (2.0f, 2.0f);
        EXPECT_FALSE (backdrop.getDialog()->getBounds().toFloat().contains (beside));
        backdrop.mouseDown (mouseEvent (backdrop, beside, beside));

        EXPECT_EQ (rec.settle(), confirm ? juce::Array<int>() : juce::Array<int> ({ 0 })) << confirm;
        EXPECT_EQ (backdrop.getDialog() != nullptr, confirm);
        EXPECT_EQ ((bool) dialog.getPropertyValueAt (ScriptComponent::visible), confirm);
    }
}

TEST (ScriptMultipageDialog, TheBackdropIsBlackAt0xE6WhateverTheColours)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    DialogDisplay d (juce::String (twoPageScript) + "D.set(\"bgColour\", 0xFFFF0000);\n");
    juce::Image image (juce::Image::ARGB, 600, 400, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        // Painted directly, without showing the dialog. The Graphics object ends with this block,
        // so the drawing is complete before the pixel is read.
        d.backdrop().paint (g);
    }
    // White under black at 230/255 leaves 25.
    const auto c = image.getPixelAt (10, 10);
    EXPECT_NEAR (c.getRed(), 25, 1);
    // The script set a pure red bgColour; if it were mixed in, red would differ from green and
    // blue.
    EXPECT_EQ (c.getRed(), c.getGreen());
    EXPECT_EQ (c.getRed(), c.getBlue());
}

TEST (ScriptMultipageDialog, TheRootObjectWithoutADataFileMatchesItsFixture)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    if (! test::isProgramAvailable ({ "jq", "--version" }))
        GTEST_SKIP() << "jq is not installed (scripts/setup.sh)";

    DialogDisplay d (juce::String (twoPageScript) + "D.set(\"StyleSheet\", \"Bright\");\n");
    juce::String error;
    // Leaves error empty on success, which is checked before the result is compared.
    const auto root = d.dialog().createDialogDescription (error);
    EXPECT_TRUE (error.isEmpty()) << error;

    juce::TemporaryFile made (".json");
    made.getFile().replaceWithText (juce::JSON::toString (root));
    const juce::File fixture (juce::File (QUOR_GRAPHICS_FIXTURES).getChildFile ("multipage/script_dialog_root.json"));
    ASSERT_TRUE (fixture.existsAsFile());

    juce::String a, b;
    // With -S jq sorts the keys and lays out both files alike, so neither property order nor
    // spacing matters; the order of array items still does.
    ASSERT_EQ (test::runProgram ({ "jq", "-S", ".", made.getFile().getFullPathName() }, &a), 0) << a;
    ASSERT_EQ (test::runProgram ({ "jq", "-S", ".", fixture.getFullPathName() }, &b), 0) << b;
    EXPECT_EQ (a, b);
}

TEST (ScriptMultipageDialog, DescriptionsTheDialogRefusesBuildNothingAndSayWhy)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    juce::TemporaryFile notADataFile (".json");
    notADataFile.getFile().replaceWithText ("this is no dialog");
    // The path goes into a string literal of the script, where a backslash would start an escape.
    const auto path = notADataFile.getFile().getFullPathName().replace ("\\", "/");

    struct Case
    {
        juce::String script, reason;
    };

    // The first script makes 10,001 elements, the page included, and its error must speak of
    // elements; the second must name the file it could not read as a dialog.
    const Case cases[] = {
        { "const var p = D.addPage();\nfor (i = 0; i < 10000; i++) D.add(p, \"Spacer\", {});\n", "elements" },
        { "D.addPage();\nD.loadFromDataFile(FileSystem.fromAbsolutePath(\"" + path + "\"));\n", path },
    };

    for (auto& c : cases)
    {
        DialogDisplay d ("const var D = Content.addMultipageDialog(\"D\", 0, 0);\n" + c.script);
        VisibilityRecorder rec (d.dialog());
        // Opening is what triggers the build, so the error and the console line can be read once
        // settle() has run.
        d.dialog().show (false);
        rec.settle();
        EXPECT_EQ (d.backdrop().getDialog(), nullptr);
        EXPECT_TRUE (d.backdrop().getLastBuildError().contains (c.reason)) << d.backdrop().getLastBuildError();
        EXPECT_TRUE (d.consoleHas ("The dialog was not built: ")) << d.console.joinIntoString ("\n");
    }
}

TEST (ScriptMultipageDialog, ExportReplacesTheTargetInsteadOfAppending)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    juce::TemporaryFile target (".dat");
    // 50,000 bytes of old content: an export that appended, or that overwrote just the start,
    // would differ from the Base64 one below.
    target.getFile().replaceWithText (juce::String::repeatedString ("old bytes ", 5000));
    const auto path = target.getFile().getFullPathName();

    DialogDisplay d (juce::String (twoPageScript)
                     + "const var L = Content.addLabel(\"L\", 0, 0);\n"
                       "L.set(\"text\", D.exportAsMonolith(undefined));\n"
                       "const var R = Content.addLabel(\"R\", 0, 0);\n"
                       "R.set(\"text\", \"[\" + D.exportAsMonolith(FileSystem.fromAbsolutePath(\"" + path + "\")) + \"]\");\n");

    // The brackets show that the call with a file returned an empty text, while the call with
    // undefined returned the data as Base64.
    EXPECT_EQ (d.component ("R")->getPropertyValueAt (ScriptComponent::text).toString(), "[]");

    juce::MemoryBlock fromBase64;
    ASSERT_TRUE (fromBase64.fromBase64Encoding (d.component ("L")->getPropertyValueAt (ScriptComponent::text).toString()));
    // Keeps the comparison below from passing on two empty or nearly empty exports.
    ASSERT_GT (fromBase64.getSize(), 16u);

    juce::MemoryBlock written;
    ASSERT_TRUE (target.getFile().loadFileAsData (written));
    EXPECT_EQ (written, fromBase64);

    // Reads from written without copying it, so that block has to outlive the stream.
    juce::MemoryInputStream in (written, false);
    juce::var description;
    const auto r = multipage::readMonolith (in, description);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ (description["Properties"]["Header"].toString(), "Setup");
    EXPECT_EQ (description["Children"].size(), 2);
}

// An export to a file that cannot be written says which file and why ("Can't write <path>:
// <reason>"): it said "cannot write" and the hidden sibling's path, "cannot replace <path>", or
// the system's reason without the path (a read-only folder, a file where the folder goes, a
// name whose sibling the folder cannot take, a full disk, a locked file, a folder in the
// file's place).
TEST (ScriptMultipageDialog, AnExportThatCannotBeWrittenSaysWhichFileAndWhy)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    const auto folder = test::createUniqueTemporaryFolder ("multipage-export");
    const auto readOnlyFolder = folder.getChildFile ("read-only");
    ASSERT_TRUE (readOnlyFolder.createDirectory().wasOk());
    const auto aFile = folder.getChildFile ("a-file");
    ASSERT_TRUE (aFile.replaceWithText ("mine"));
    const auto locked = folder.getChildFile ("locked.dat");
    ASSERT_TRUE (locked.replaceWithText ("the old export"));
    const auto inTheWay = folder.getChildFile ("in-the-way.dat");
    // Creating the file inside also creates in-the-way.dat as a folder, and one that isn't empty.
    ASSERT_TRUE (inTheWay.getChildFile ("kept").create().wasOk());

    enum class Failure { none, readOnly, fullDisk };

    struct Case
    {
        const char* what;
        juce::File target;
        Failure failure;
        juce::StringArray reasonHolds; ///< one of these
    };

    const auto refused = test::ReadOnlyPlace::refusals();
    // The long name has 251 + 4 = 255 characters, so any longer sibling goes over the limit while
    // the name itself still fits.
    const Case cases[] = {
        { "a read-only folder", readOnlyFolder.getChildFile ("d.dat"), Failure::readOnly, refused },
        { "a file where the folder goes", aFile.getChildFile ("d.dat"), Failure::none, { "Not a directory" } },
        // The longest name a folder takes: the sibling the export is written into is longer.
        { "a name whose sibling is too long", folder.getChildFile (juce::String::repeatedString ("n", 251) + ".dat"), Failure::none, { "too long" } },
        { "a full disk", folder.getChildFile ("full.dat"), Failure::fullDisk, { "too large", "only part" } },
        { "a locked file", locked, Failure::readOnly, refused },
        { "a folder in the file's place", inTheWay, Failure::none, { "it is a folder" } },
    };

    DialogDisplay d (twoPageScript);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        d.console.clear();
        // The var holds a counted reference, so the script file object goes away at the end of the
        // pass.
        const juce::var target (new ScriptingObjects::ScriptFile (d.p.get(), c.target));
        // Optional because just two of the cases need it, and because it has to end before the
        // pass does.
        std::optional<test::ReadOnlyPlace> readOnly;

        if (c.failure == Failure::readOnly)
        {
            // For the locked file the file itself becomes read-only; for the other case it is the
            // folder the export would go into.
            readOnly.emplace (c.target == locked ? locked : c.target.getParentDirectory());

            if (! readOnly->isEnforced())
                continue; // the place stays writable for this user

            d.dialog().exportAsMonolith (target);
        }
        else if (c.failure == Failure::fullDisk)
        {
            const test::FullDisk full (0);
            d.dialog().exportAsMonolith (target);
        }
        else
        {
            d.dialog().exportAsMonolith (target);
        }

        // Lifts the restriction before the next case runs and before the folder is deleted at the
        // end.
        readOnly.reset();
        const auto start = "D: exportAsMonolith: Can't write " + c.target.getFullPathName() + ": ";
        const auto lines = d.drainConsole();
        const auto said = std::find_if (lines.begin(), lines.end(), [&start] (const auto& l) { return l.startsWith (start); });
        // Reports and goes on with the next case; without the continue the end iterator would be
        // dereferenced below.
        if (said == lines.end())
        {
            ADD_FAILURE() << "no line starts with \"" << start << "\": " << lines.joinIntoString ("\n");
            continue;
        }

        // The reason is searched without the path in front of it, since a folder or file name
        // could hold the expected words by itself.
        const auto why = said->fromFirstOccurrenceOf (start, false, false);
        EXPECT_TRUE (std::any_of (c.reasonHolds.begin(), c.reasonHolds.end(), [&why] (const auto& r) { return why.contains (r); })) << *said;
    }

    // A refused export must leave what was there before: the old export, the folder with its
    // content and the file that stood where a folder was needed.
    EXPECT_EQ (locked.loadFileAsString(), "the old export");
    EXPECT_TRUE (inTheWay.getChildFile ("kept").existsAsFile()) << "the folder in the way is left as it was";
    EXPECT_EQ (aFile.loadFileAsString(), "mine");
    folder.deleteRecursively();
}

} // namespace
} // namespace script_display_tests
} // namespace quor
