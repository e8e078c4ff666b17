// The script methods of panels, viewports and audio waveforms as a script sees them: the panel
// rows (children, popups, animation frames, popup data, drags) in one table, the animation
// object that is refreshed in place, table selections held inside the table, script sort
// functions on the table model, waveform ranges read back after a saved state, hostile input,
// and a content with one of each saved and restored to the same XML (xmllint --c14n).

#include "LottieTestSupport.h"
#include "AudioWaveformTestSupport.h"
#include "ScriptProcessorTestSupport.h"
#include "ScriptTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/content/ContentStateReader.h"
#include "scripting/content/ScriptAudioWaveform.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting/content/ScriptedViewport.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting_base/engine/RootObject.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"

namespace quor
{
namespace
{
using namespace script_processor_test;
using namespace waveform_test;

// Adds typed component lookup, script globals and a reading of recorded callback events to the
// base fixture, which supplies the processor, run and eval. Declaring one with a script text is
// enough for a test to talk to its components from both sides, C++ and script.
struct MethodScript : public InterfaceScript
{
    using InterfaceScript::InterfaceScript;

    // Gives null both when no component has that name and when it is of another type. The pointer
    // refers to a component of the fixture's content, so it must not outlive the fixture.
    template <typename T>
    T* get (const char* name) { return dynamic_cast<T*> (content().getComponentWithName (name)); }

    // Hands a value to the script under a name, for data that would be awkward as a literal in the
    // script text, such as a text of many megabytes or a million rows.
    void setGlobal (const char* name, const juce::var& v) { p.getScriptEngine()->getRootObject()->setProperty (name, v); }

    // Collects the texts that the scripts passed to Test.hit under the name "event", in the order
    // of the recorded hits. The list only grows during a test, so callers compare its size before
    // and after an action or look at the last entry.
    juce::StringArray eventsHeard() const
    {
        juce::StringArray texts;

        for (auto& h : p.hitsNamed ("event"))
            texts.add (h.value.toString());

        return texts;
    }
};

//==============================================================================
TEST (ScriptInterfaceMethods, PanelRowsThroughTheScript)
{
    MethodScript s ("const var P = Content.addPanel(\"P\", 0, 0);\n"
                    "const var A = Content.addPanel(\"A\", 0, 0);\n"
                    "const var B = Content.addPanel(\"B\", 0, 0);\n"
                    "const var N = Content.addPanel(\"N\", 0, 0);\n"
                    "const var c1 = P.addChildPanel();\n"
                    "const var c2 = P.addChildPanel();\n");
    s.setGlobal ("json60", lottie_test::squareJsonWith (30.0, 60.0));

    // Each row: statements to run first, an expression and the text its value gives.
    struct Row { const char* code; const char* expression; const char* expected; };
    // The rows share one script and run in order, so each depends on the state the earlier ones
    // left. The first c1.removeFromParent() gives 1 and the second gives 0, because c1 is already
    // detached by then. Frames are held to the animation: with 60 frames, -5 becomes 0 and 1000
    // becomes 59. A panel without an animation stays at frame 0 whatever is set.
    const Row rows[] = {
        { "", "P.getChildPanelList().length", "2" },
        { "", "c1.getParentPanel() == P", "1" },
        { "", "N.getParentPanel() == undefined", "1" },
        { "", "c1.removeFromParent()", "1" },
        { "", "P.getChildPanelList().length", "1" },
        { "", "c1.getParentPanel() == undefined", "1" },
        { "", "c1.removeFromParent()", "0" },
        { "", "P.getChildPanelList()[0] == c2", "1" },
        { "A.showAsPopup(false);", "A.isVisibleAsPopup()", "1" },
        { "B.showAsPopup(true);", "A.isVisibleAsPopup()", "0" },
        { "", "B.isVisibleAsPopup()", "1" },
        { "B.closeAsPopup();", "B.isVisibleAsPopup()", "0" },
        { "A.setAnimation(json60); A.setAnimationFrame(-5);", "A.getAnimationData().currentFrame", "0" },
        { "A.setAnimationFrame(1000);", "A.getAnimationData().currentFrame", "59" },
        { "A.setAnimationFrame(17);", "A.getAnimationData().currentFrame", "17" },
        { "", "A.getAnimationData().numFrames", "60" },
        { "", "A.getAnimationData() == A.getAnimationData()", "1" },
        { "var kept = A.getAnimationData(); A.setAnimationFrame(3);", "kept.currentFrame", "3" },
        { "", "N.getAnimationData().active", "0" },
        { "N.setAnimationFrame(7);", "N.getAnimationData().currentFrame", "0" },
        { "", "N.startInternalDrag({\"x\": 1})", "1" },
    };

    for (const auto& r : rows)
    {
        ASSERT_TRUE (s.run (r.code).wasOk()) << r.code;

        const auto v = s.eval (r.expression);
        // Comparisons give a bool and counts give a number. Writing a bool as 1 or 0 lets a single
        // text column hold the expected value of both.
        const auto text = v.isBool() ? juce::String ((bool) v ? "1" : "0") : v.toString();
        EXPECT_EQ (text, r.expected) << r.code << " " << r.expression;
    }

    // Shown twice without closing the others: listed once.
    ASSERT_TRUE (s.run ("N.showAsPopup(false); N.showAsPopup(false);").wasOk());
    int listed = 0;

    // A was closed when B was shown with true, B was closed by its own call and P was never shown,
    // which leaves N. A second entry for N would not raise this count, as it asks each panel only
    // whether it is listed.
    for (auto* name : { "P", "A", "B", "N" })
        listed += s.content().isPopupPanelListed (s.get<ScriptPanel> (name)) ? 1 : 0;

    EXPECT_EQ (listed, 1) << "B.closeAsPopup keeps nothing listed but N once";
    EXPECT_TRUE (s.content().isPopupPanelListed (s.get<ScriptPanel> ("N")));

    // The position array has three elements, so the call throws and the run itself fails. A
    // rejected animation text behaves differently: its run succeeds and the reason goes to the
    // log.
    const auto r = s.run ("N.setPopupData({}, [1, 2, 3]);");
    ASSERT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("Rectangle array needs 4 elements")) << r.getErrorMessage();
}

TEST (ScriptInterfaceMethods, TheAnimationObjectIsRefreshedInPlaceWithoutAllocating)
{
    MethodScript s ("const var P = Content.addPanel(\"P\", 0, 0);\n");
    auto* panel = s.get<ScriptPanel> ("P");
    s.setGlobal ("json", lottie_test::squareJson());
    ASSERT_TRUE (s.run ("P.setAnimation(json);").wasOk());

    // Held through the whole loop, so the object stays alive and a new object could not turn up at
    // the same address. That makes the pointer comparison below a real test of identity.
    const auto first = panel->getAnimationData();

    for (int frame : { 4, 9, 29 })
    {
        // The count and the result are declared outside the inner block because the expectations
        // and their messages may allocate themselves. They run after the counter has gone out of
        // scope. The frame is set before the counter starts, so only the getAnimationData call is
        // measured.
        int allocations = 0;
        juce::var again;

        {
            panel->setAnimationFrame (frame);
            const test::ScopedAllocationCounter counter;
            again = panel->getAnimationData();
            allocations = counter.getNumAllocations();
        }

        EXPECT_EQ (allocations, 0) << frame;
        EXPECT_EQ (again.getObject(), first.getObject()) << "the same object every call";
        // Reads through the reference fetched before the loop. On the second pass it must show 9,
        // although nobody fetched it again, which is what refreshing in place means for a script
        // that keeps the object.
        EXPECT_EQ ((int) first["currentFrame"], frame);
    }

    // A parent lookup allocates nothing either.
    ASSERT_TRUE (s.run ("const var c = P.addChildPanel();").wasOk());
    // Evaluating the script expression may allocate, so the child is fetched before the counter
    // starts. The lookup itself runs inside the expectation that follows the counter.
    auto* child = dynamic_cast<ScriptPanel*> (s.eval ("c").getObject());
    ASSERT_NE (child, nullptr);
    const test::ScopedAllocationCounter counter;
    EXPECT_EQ (child->getParentPanel(), panel);
    EXPECT_EQ (counter.getNumAllocations(), 0);
}

TEST (ScriptInterfaceMethods, HostilePanelInputGetsAnErrorAndBoundedWork)
{
    MethodScript s ("const var P = Content.addPanel(\"P\", 0, 0);\n");
    script_test::LogCapture log;

    // A text beyond the animation reader's limit and broken JSON: inactive, with the reason.
    s.setGlobal ("huge", juce::String::repeatedString ("a", 10 * 1024 * 1024));

    // Both statements count as successful runs: setAnimation does not throw, it logs the error and
    // leaves the panel without an animation. The second text opens an object and an array and
    // closes neither.
    for (auto* code : { "P.setAnimation(huge);", "P.setAnimation(\"{\\\"v\\\": [1, 2\");" })
    {
        ASSERT_TRUE (s.run (code).wasOk()) << code;
        EXPECT_TRUE (log.lastScriptError().contains ("setAnimation")) << code << ": " << log.lastScriptError();
        EXPECT_FALSE ((bool) s.eval ("P.getAnimationData().active")) << code;
        EXPECT_EQ ((int) s.eval ("P.getAnimationData().numFrames"), 0) << code;
    }

    // A thousand levels of child panels stop at the nesting limit with a thrown error.
    const auto deep = s.run ("var c = P; for (i = 0; i < 1000; i++) c = c.addChildPanel();");
    ASSERT_TRUE (deep.failed());
    EXPECT_TRUE (deep.getErrorMessage().contains ("levels deep")) << deep.getErrorMessage();
    // The loop variable is a global and keeps its value when the error ends the loop. The calls
    // for i = 0 up to maxChildPanelDepth - 1 succeeded and the next one threw, so i equals the
    // number of levels that were built.
    EXPECT_EQ ((int) s.eval ("i"), ScriptPanel::maxChildPanelDepth);
}

//==============================================================================
const char* tableScript = "const var V = Content.addViewport(\"V\", 0, 0);\n"
                          "V.setTableMode({\"MultiColumnMode\": true, \"Sortable\": true});\n"
                          "V.setTableColumns([{\"ID\": \"name\"}, {\"ID\": \"gain\"}, {\"ID\": \"mode\"}]);\n"
                          "var rows = [];\n"
                          "for (i = 0; i < 4; i++) rows.push({\"name\": \"row\" + i, \"gain\": i, \"mode\": 0});\n"
                          "V.setTableRowData(rows);\n"
                          "V.setTableCallback(function(e) {\n"
                          "  Test.hit(\"event\", e.Type + \" \" + e.rowIndex + \" \" + e.columnID + \" \" + e.value.name);\n"
                          "});\n";

// Cells are given and stored as column first, then row, while the event text names the row first.
// So [1, 2] is the column "gain" in the row with index 2 and is heard as "SetValue 2 gain row2".
TEST (ScriptInterfaceMethods, ASelectionOutsideTheTableIsHeldToItsCells)
{
    MethodScript s (tableScript);
    auto* v = s.get<ScriptedViewport> ("V");

    // Each row: the cell the script sets, the event the callback hears and the stored value.
    struct Row { const char* cell; const char* event; const char* stored; };
    // The table has three columns and four rows, and each index is clamped separately. [7, 1000]
    // becomes column 2 and row 3, while [1e12, 2] keeps its row and only moves the column to 2. A
    // NaN index, made here with Math.sqrt(-1), becomes 0. The stored value must be the clamped
    // cell and not the one that was given.
    const Row rows[] = {
        { "[1, 2]", "SetValue 2 gain row2", "[1, 2]" },
        { "[7, 1000]", "SetValue 3 mode row3", "[2, 3]" },        // past the last column and row
        { "[-4, -9]", "SetValue 0 name row0", "[0, 0]" },          // before the first
        { "[1e12, 2]", "SetValue 2 mode row2", "[2, 2]" },         // beyond the int range
        { "[0, Math.sqrt(-1)]", "SetValue 0 name row0", "[0, 0]" },
    };

    for (const auto& r : rows)
    {
        // The callback arrives later on the message loop, so the test waits for the list to grow.
        // Looking only for the expected text would not do, since the third and the last row give
        // the same event.
        const auto before = s.eventsHeard().size();
        ASSERT_TRUE (s.run ("V.setValue(" + juce::String (r.cell) + ");").wasOk()) << r.cell;
        ASSERT_TRUE (test::pumpUntil ([&] { return s.eventsHeard().size() > before; }, 5000)) << r.cell;
        EXPECT_EQ (s.eventsHeard().strings.getLast(), r.event) << r.cell;
        EXPECT_EQ (juce::JSON::toString (v->getValue(), true), r.stored) << r.cell;
    }
}

TEST (ScriptInterfaceMethods, ATableWithoutRowsIsToldNothingOfASelection)
{
    MethodScript s ("const var V = Content.addViewport(\"V\", 0, 0);\n"
                    "V.setTableMode({\"MultiColumnMode\": true});\n"
                    "V.setTableColumns([{\"ID\": \"name\"}]);\n"
                    "V.setTableCallback(function(e) { Test.hit(\"event\", e.Type); });\n");
    script_test::LogCapture log;

    // Columns exist but no rows do, so there is no cell to clamp to. The statement still succeeds,
    // the reason is logged and the callback is left alone.
    ASSERT_TRUE (s.run ("V.setValue([0, 5]);").wasOk());
    EXPECT_TRUE (log.lastScriptError().contains ("no cell to select")) << log.lastScriptError();
    EXPECT_TRUE ((bool) s.eval ("V.getValue()[1] == 5")) << "the value is kept as given";

    // A later selection in rows that exist is the first event the callback hears.
    ASSERT_TRUE (s.run ("V.setTableRowData([{\"name\": \"x\"}]); V.setValue([0, 0]);").wasOk());
    ASSERT_TRUE (test::pumpUntil ([&] { return ! s.eventsHeard().isEmpty(); }, 5000));
    // Compares the whole list and not just its last entry, so a separate event left over from the
    // earlier selection of row 5 would fail here.
    EXPECT_EQ (s.eventsHeard(), juce::StringArray ("SetValue"));
}

TEST (ScriptInterfaceMethods, AScriptSortFunctionOrdersTheTableModelsRows)
{
    // Reuses the rows of the shared script but gives them the gains 2, 0, 3, 1, so that an
    // ascending as well as a descending sort has to move rows.
    MethodScript s (juce::String (tableScript)
                    + "var order = [2, 0, 3, 1];\n"
                      "for (i = 0; i < 4; i++) rows[i].gain = order[i];\n"
                      "V.setTableRowData(rows);\n");
    auto* v = s.get<ScriptedViewport> ("V");
    auto model = v->getTableModel();
    ASSERT_NE (model, nullptr);
    script_test::LogCapture log;

    // Reads the gains in the order the model shows its rows, for example "2,0,3,1" before the
    // first sort.
    auto gains = [&]
    {
        juce::StringArray g;

        for (int i = 0; i < model->getNumRows(); ++i)
            g.add (model->getRowObject (i)["gain"].toString());

        return g.joinIntoString (",");
    };

    // Each row: the sort function, the direction of the header click on "gain", the gains in
    // the order shown (null: the order before the click) and the error it gives.
    struct Row { const char* function; bool forwards; const char* gains; const char* error; };
    // The cases run on one model, so each starts from the order the previous one left. With b - a,
    // comparing 0 and 3 gives 3, which puts the larger gain first: 3,2,1,0. The backwards click
    // turns that round to 0,1,2,3. The last three cases must then leave exactly this order, which
    // also shows that equal rows keep their shown order and do not fall back to the one the script
    // gave.
    const Row rows[] = {
        { "undefined", true, "0,1,2,3", nullptr },                                   // the default order
        { "function(a, b) { return b - a; }", true, "3,2,1,0", nullptr },            // the script's order
        { "function(a, b) { return b - a; }", false, "0,1,2,3", nullptr },
        { "function(a, b) { return Math.sqrt(-1); }", true, nullptr, nullptr },       // NaN: all equal, stable
        { "function(a, b) { return missing(a); }", true, nullptr, "Line 1" },         // a failing one: the old order stays
        { "function(a, b) { return \"x\"; }", true, nullptr, "must return a number" },
    };

    for (const auto& r : rows)
    {
        // Setting a function that will fail is accepted. Its error only appears when a sort calls
        // it.
        const auto set = s.run ("V.setTableSortFunction(" + juce::String (r.function) + ");");
        ASSERT_TRUE (set.wasOk()) << r.function << ": " << set.getErrorMessage();
        const auto before = gains();
        // Column ids count from 1 in this call, so 2 is "gain", the column that a selection
        // addresses with index 1.
        const auto result = model->sortRows (2, r.forwards);
        EXPECT_EQ (gains(), r.gains != nullptr ? juce::String (r.gains) : before) << r.function;
        EXPECT_EQ (result.failed(), r.error != nullptr) << r.function;

        if (r.error != nullptr)
        {
            EXPECT_TRUE (result.getErrorMessage().contains (r.error)) << result.getErrorMessage();
        }
    }

    // The shown rows map back to the rows the script gave.
    ASSERT_TRUE (s.run ("V.setTableSortFunction(function(a, b) { return a - b; });").wasOk());
    ASSERT_TRUE (model->sortRows (2, true).wasOk());

    // After the ascending sort, the row shown at position n has the gain n, and order holds the
    // gains by original row. Position 0 shows gain 0, which the script gave in row 1, and order[1]
    // is 0 again. A wrong mapping would pick another gain.
    for (int shown = 0; shown < 4; ++shown)
        EXPECT_EQ ((int) s.eval ("order[V.getOriginalRowIndex(" + juce::String (shown) + ")]"), shown);
}

TEST (ScriptInterfaceMethods, HostileRowDataAndColumnsStayBounded)
{
    MethodScript s ("const var V = Content.addViewport(\"V\", 0, 0);\n"
                    "V.setTableMode({\"MultiColumnMode\": true});\n"
                    "V.setTableColumns([{\"ID\": \"a\"}, {\"ID\": \"a\"}]);\n"
                    "V.setTableCallback(function(e) { Test.hit(\"event\", e.Type + \" \" + e.rowIndex + \" \" + e.columnID); });\n");
    auto* v = s.get<ScriptedViewport> ("V");
    auto model = v->getTableModel();

    // A million rows that are no objects.
    juce::Array<juce::var> many;
    // Reserves the full size at once, so that adding a million values does not keep reallocating
    // the array.
    many.ensureStorageAllocated (1000000);

    for (int i = 0; i < 1000000; ++i)
        many.add (i);

    // The array is moved into the var, which avoids copying a million elements.
    s.setGlobal ("many", juce::var (std::move (many)));
    ASSERT_TRUE (s.run ("V.setTableRowData(many);").wasOk());
    ASSERT_EQ (model->getNumRows(), 1000000);
    // 999999 is the last valid row, holding a plain number, and 1000000 is one past the end. Both
    // must give a void value.
    EXPECT_TRUE (model->getCellValue (999999, 0).isVoid()) << "a number row has no cells";
    EXPECT_TRUE (model->getCellValue (1000000, 0).isVoid());

    // Two columns of one id: a selection in the second names that id.
    ASSERT_TRUE (s.run ("V.setValue([1, 999999]);").wasOk());
    ASSERT_TRUE (test::pumpUntil ([&] { return ! s.eventsHeard().isEmpty(); }, 5000));
    // The event can only name the shared id "a", while the stored value keeps column index 1 and
    // so still tells the two columns apart.
    EXPECT_EQ (s.eventsHeard().strings.getLast(), "SetValue 999999 a");
    EXPECT_EQ (juce::JSON::toString (v->getValue(), true), "[1, 999999]");
}

//==============================================================================
TEST (ScriptInterfaceMethods, WaveformRangesReadBackAfterASavedStateAndWithoutData)
{
    const auto folder = test::createUniqueTemporaryFolder ("waveform-methods");
    // A shared_ptr with a custom deleter runs it even for a null pointer. The folder is therefore
    // removed however the test ends, including the early returns of a failed ASSERT or a skip.
    std::shared_ptr<void> removeFolder (nullptr, [folder] (void*) { folder.deleteRecursively(); });

    MethodScript s ("const var W = Content.addAudioWaveform(\"W\", 0, 0);\n"
                    "const var U = Content.addAudioWaveform(\"U\", 0, 0);\n"
                    "U.set(\"processorId\", \"NoSuchModule\");\n");
    auto* w = s.get<ScriptAudioWaveform> ("W");
    // Set before the states further down name a file for this waveform to load.
    w->getAudioBuffer()->setProvider (new FileProvider());

    EXPECT_EQ ((int) s.eval ("W.getRangeStart()"), 0) << "no file loaded";
    EXPECT_EQ ((int) s.eval ("W.getRangeEnd()"), 0);
    EXPECT_EQ ((int) s.eval ("U.getRangeStart()"), 0) << "no data bound";
    EXPECT_EQ ((int) s.eval ("U.getRangeEnd()"), 0);

    const auto wav = makeSoxFile (folder);

    // The checks without data come first on purpose of order: they need no file and so still run
    // on a machine without sox.
    if (! wav.existsAsFile())
        GTEST_SKIP() << "no sox";

    // States as XML text, the way a saved preset reads back.
    struct Row { const char* start; const char* end; int wantStart, wantEnd; };
    // The file ends at sample 44100, and both ends are held between 0 and that length. An end of
    // 1000000000000 lies beyond the int range and must still clamp to 44100 and not wrap round.
    // Two starts of 1e12 give an empty range at the very end, and a text that is no number reads
    // as 0.
    const Row rows[] = {
        { "100", "500", 100, 500 },
        { "-5", "1000000000000", 0, 44100 },
        { "1e12", "1e12", 44100, 44100 },
        { "nonsense", "300", 0, 300 },
    };

    for (const auto& r : rows)
    {
        const auto xml = "<Control type=\"ScriptAudioWaveform\" id=\"W\" value=\"0\" data=\"" + wav.getFullPathName()
                         + "\" rangeStart=\"" + r.start + "\" rangeEnd=\"" + r.end + "\"/>";
        const auto state = juce::ValueTree::fromXml (xml);
        ASSERT_TRUE (state.isValid());
        // The same component takes every state in turn, so each load also has to replace the range
        // left by the row before.
        w->loadFromValueTree (state);
        EXPECT_EQ ((int) s.eval ("W.getRangeStart()"), r.wantStart) << r.start << ".." << r.end;
        EXPECT_EQ ((int) s.eval ("W.getRangeEnd()"), r.wantEnd) << r.start << ".." << r.end;
    }
}

//==============================================================================
/** Runs xmllint --c14n over the text and returns the canonical form. */
juce::String canonicalXml (const juce::File& folder, const juce::String& name, const juce::String& xml)
{
    const auto file = folder.getChildFile (name);
    file.replaceWithText (xml);
    juce::String out;
    // A failing xmllint is reported but does not stop the test. The text it printed is returned in
    // any case.
    EXPECT_EQ (test::runProgram ({ "xmllint", "--c14n", file.getFullPathName() }, &out), 0) << out;
    return out;
}

/** Whether two trees hold the same types, properties and children, numbers compared as
    numbers ("2" and "2.0" are one value: a restore reads texts back as doubles). */
bool sameState (const juce::ValueTree& a, const juce::ValueTree& b, juce::String& difference)
{
    // Comparing the counts first makes the walk over the properties of a sufficient. Names are
    // unique within a tree, so if the counts match and b has every name of a, then b has no
    // further ones.
    if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties() || a.getNumChildren() != b.getNumChildren())
    {
        difference = a.getType().toString() + " differs in its shape";
        return false;
    }

    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);
        const auto x = a[name].toString(), y = b[name].toString();
        // containsOnly accepts an empty string, and an empty text would read as 0.0. Without the
        // last condition an empty x would therefore match a y of "0".
        const bool numbers = x.containsOnly ("-0123456789.e") && y.containsOnly ("-0123456789.e") && x.isNotEmpty();

        // A missing property reads as an empty text, so without hasProperty it would pass as equal
        // to an empty value in a.
        if (! b.hasProperty (name) || (numbers ? x.getDoubleValue() != y.getDoubleValue() : x != y))
        {
            difference = a.getType().toString() + "." + name.toString() + ": " + x + " / " + y;
            return false;
        }
    }

    // Children are compared by position, so the same children in another order count as different.
    // The text in difference comes from the first mismatch found.
    for (int i = 0; i < a.getNumChildren(); ++i)
        if (! sameState (a.getChild (i), b.getChild (i), difference))
            return false;

    return true;
}

TEST (ScriptInterfaceMethods, AContentWithViewportWaveformAndPanelRestoresToTheSameXml)
{
    if (! test::isProgramAvailable ({ "xmllint", "--version" }))
        GTEST_SKIP() << "no xmllint";

    const auto folder = test::createUniqueTemporaryFolder ("content-methods");
    std::shared_ptr<void> removeFolder (nullptr, [folder] (void*) { folder.deleteRecursively(); });
    const auto wav = makeSoxFile (folder);

    if (! wav.existsAsFile())
        GTEST_SKIP() << "no sox";

    const juce::String script = "const var V = Content.addViewport(\"V\", 10, 20);\n"
                                "V.set(\"saveInPreset\", true);\n"
                                "const var W = Content.addAudioWaveform(\"W\", 0, 130);\n"
                                "const var P = Content.addPanel(\"P\", 220, 0);\n"
                                "P.set(\"saveInPreset\", true);\n";
    // Writes properties and values into one tree, because restore reads both parts from the same
    // state.
    auto save = [] (InterfaceProcessor& p)
    {
        juce::ValueTree tree ("Processor");
        p.saveContentProperties (tree);
        p.saveControlValues (tree);
        return tree.toXmlString();
    };

    // A fresh processor restored from the XML text: properties first, then onInit, then values.
    auto restore = [&] (const juce::String& xml, std::function<void (InterfaceProcessor&)> check)
    {
        const auto state = juce::ValueTree::fromXml (xml);
        // The processor holds a pointer to the controller. Declared in this order, it is destroyed
        // before the harness and the controller.
        MainController mc;
        AudioHarness audio (mc);
        InterfaceProcessor q (&mc);
        // The lambda returns a String, so it can only use the EXPECT forms: a failing gtest ASSERT
        // returns without a value. The check callback returns void and may use ASSERT.
        EXPECT_TRUE (q.restoreContentProperties (state).wasOk());
        EXPECT_TRUE (q.parseSnippetsFromString (makeScript (script)));
        EXPECT_TRUE (compileAndWait (q).r.wasOk());
        auto* w = dynamic_cast<ScriptAudioWaveform*> (q.getScriptingContent()->getComponentWithName ("W"));
        // The provider has to be set between compiling and restoring the values, since the values
        // bring the file and the range that the waveform loads.
        w->getAudioBuffer()->setProvider (new FileProvider());
        EXPECT_TRUE (q.restoreControlValues (state).wasOk());
        EXPECT_EQ (q.getScriptingContent()->getNumComponents(), 3) << "onInit found the restored components";
        check (q);
        const auto again = save (q);
        audio.stop();
        return again;
    };

    // Declared outside the block so that the text outlives the original script, which is destroyed
    // before any restore begins.
    juce::String first;

    {
        MethodScript s (script);
        s.get<ScriptAudioWaveform> ("W")->getAudioBuffer()->setProvider (new FileProvider());
        // The middle item is empty, which checks that a blank line is kept as an item and not
        // dropped on the way through the XML.
        ASSERT_TRUE (s.run ("V.set(\"items\", \"one\\n\\nthree\"); V.set(\"useList\", true); V.set(\"viewPositionY\", 0.5);"
                            "V.setValue(2); P.setValue(0.75); P.set(\"borderRadius\", 3);"
                            "W.set(\"showLines\", true);").wasOk());
        auto* buffer = s.get<ScriptAudioWaveform> ("W")->getAudioBuffer();
        // The reference given here is the path of the file. The range is set after loading, as
        // loading comes first in a restore too and a range is limited by the length of the file.
        ASSERT_TRUE (buffer->fromBase64String (wav.getFullPathName()));
        buffer->setRange ({ 100, 500 });
        first = save (s.p);
    }

    // Makes sure the range really is in the saved text. If it were missing from both saves, the
    // comparison of the two trees would not notice.
    EXPECT_TRUE (first.contains ("rangeStart=\"100\"")) << first;

    const auto second = restore (first, [] (InterfaceProcessor& q)
    {
        auto* content = q.getScriptingContent();
        auto* v = dynamic_cast<ScriptedViewport*> (content->getComponentWithName ("V"));
        auto* w = dynamic_cast<ScriptAudioWaveform*> (content->getComponentWithName ("W"));
        ASSERT_NE (v, nullptr);
        EXPECT_EQ (v->getItemList(), juce::StringArray ({ "one", "", "three" }));
        EXPECT_EQ ((int) v->getValue(), 2);
        EXPECT_EQ (w->getRangeStart(), 100);
        EXPECT_EQ (w->getRangeEnd(), 500);
    });

    juce::String difference;
    // The first save holds values as the script set them, while the second holds values read back
    // from text, so "2" may have become "2.0". That is why this pair is compared by value and not
    // as text.
    EXPECT_TRUE (sameState (juce::ValueTree::fromXml (first), juce::ValueTree::fromXml (second), difference)) << difference;

    // Restored once more, the text itself stays: the same canonical XML.
    const auto third = restore (second, [] (InterfaceProcessor&) {});
    // Both texts come from a restored processor, so their number formats have settled and must
    // agree exactly. The canonical form puts attributes in a fixed order, which leaves only real
    // differences to fail.
    EXPECT_EQ (canonicalXml (folder, "third.xml", third), canonicalXml (folder, "second.xml", second)) << second << "\n----\n" << third;
}

TEST (ScriptInterfaceMethods, SavedPropertiesFromOutsideBytesRebuildViewportsAndWaveforms)
{
    // The restore fuzzer's seed (its first byte picks the properties tree).
    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (QUOR_CONTENT_SEEDS).getChildFile ("viewport-waveform-properties").loadFileAsData (bytes));

    // No script is run in this test, so the two components can only come from the restored bytes.
    ProcessorWithScriptingContent holder;
    holder.createContent();
    // The first byte belongs to the fuzzer's input format and not to the tree, so the pointer
    // moves on by one and the size shrinks by one. The kind it would pick is passed explicitly.
    const auto r = ContentStateReader::restore (holder, ContentStateReader::Kind::ContentProperties,
                                                static_cast<const char*> (bytes.getData()) + 1, bytes.getSize() - 1);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto& content = *holder.getScriptingContent();
    ASSERT_EQ (content.getNumComponents(), 2);
    auto* v = dynamic_cast<ScriptedViewport*> (content.getComponentWithName ("V"));
    auto* w = dynamic_cast<ScriptAudioWaveform*> (content.getComponentWithName ("W"));
    ASSERT_NE (v, nullptr);
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (v->getItemList(), juce::StringArray ({ "a", "", "b" }));
    EXPECT_TRUE ((bool) v->getPropertyValue ("useList"));
    EXPECT_EQ (w->getPosition().getY(), 100);
    // Only properties are restored and no file provider is set, so the range reads 0 to 0, as for
    // any waveform without data in the tests above.
    EXPECT_EQ (w->getRangeStart(), 0);
    EXPECT_EQ (w->getRangeEnd(), 0);
}

} // namespace
} // namespace quor
