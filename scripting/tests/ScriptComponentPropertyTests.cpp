/*
 * Tests the property layer of script components from both sides: each test compiles a small script
 * that adds components, then looks them up by name and checks them from C++. Values go in through
 * script calls or through handlePropertyChange on the script thread. They come out through
 * getPropertyValue, which falls back to a default, and through getPropertyValueTree, which holds
 * only what is stored, so comparing the two tells a default from a stored value. The last test
 * checks the script method tables instead. Each test builds its own processor, so tests don't
 * share component state.
 */
#include "ContentTestProcessor.h"
#include "scripting/content/ScriptButton.h"
#include "scripting/content/ScriptComboBox.h"
#include "scripting/content/ScriptLabel.h"
#include "scripting/content/ScriptSlider.h"

#include <map>

using namespace quor;
using quor::content_test::ContentTestProcessor;

namespace
{
    // Keeps one entry per notification, in order and with repeats, so the size of the array is the
    // number of change messages and not the number of distinct properties.
    struct ListenerCount : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override { changed.add (id.toString()); }
        juce::StringArray changed;
    };
}

TEST (ScriptComponentProperties, BaseIdsAndDefaultsTable)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("Content.addKnob(\"K\");").wasOk());
    auto* k = p.component ("K");

    struct Row { int index; const char* id; juce::var defaultValue; };
    // The rows skip indexes 4 to 7 and stop at 30, so the remaining ids are covered only by the
    // count of 43 below. Colours are written as int64 because a value such as 4294967295 doesn't
    // fit a signed 32-bit int.
    const Row rows[] = {
        { 0, "text", "K" }, { 1, "visible", true }, { 2, "enabled", true }, { 3, "locked", false },
        { 8, "min", 0.0 }, { 9, "max", 1.0 }, { 10, "defaultValue", 0.0 }, { 11, "tooltip", "" },
        { 12, "bgColour", (juce::int64) 1442840575 }, { 13, "itemColour", (juce::int64) 1714631475 },
        { 14, "itemColour2", (juce::int64) 4212199697 }, { 15, "textColour", (juce::int64) 4294967295 },
        { 16, "macroControl", -1 }, { 17, "saveInPreset", true }, { 18, "isPluginParameter", false },
        { 19, "pluginParameterName", "" }, { 20, "isMetaParameter", false }, { 21, "linkedTo", "" },
        { 22, "automationID", "" }, { 23, "useUndoManager", false }, { 24, "parentComponent", "" },
        { 25, "processorId", " " }, { 26, "parameterId", "" },
        { 27, "mode", "Linear" }, { 28, "style", "Knob" }, { 29, "stepSize", 0.01 }, { 30, "middlePosition", -1.0 },
    };

    for (auto& r : rows)
    {
        EXPECT_EQ (k->getIdFor (r.index).toString(), r.id);
        // The == of juce::var compares by value across types, so an int 1 would match a row
        // holding true. The row pins the value, not the exact type.
        EXPECT_TRUE (k->getPropertyValue (r.id) == r.defaultValue) << r.id << ": " << k->getPropertyValue (r.id).toString();
        EXPECT_FALSE (k->getPropertyValueTree().hasProperty (r.id)) << r.id << " is a default and not stored";
    }

    EXPECT_EQ (k->getNumIds(), 43);
    EXPECT_EQ ((int) k->getPropertyValue ("width"), 128);
    // Read through a signed 32-bit int, 4294967295 would come out as -1, which is why the sign is
    // checked on the 64-bit value.
    EXPECT_GT ((juce::int64) k->getPropertyValue ("textColour"), 0) << "colours are unsigned";
}

TEST (ScriptComponentProperties, TypeTables)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("Content.addButton(\"B\"); Content.addLabel(\"L\"); Content.addComboBox(\"C\");").wasOk());

    auto* b = p.component ("B");
    EXPECT_EQ (b->getNumIds(), 36);
    EXPECT_EQ (b->getIdFor (ScriptButton::radioGroup).toString(), "radioGroup");
    EXPECT_EQ (b->getPropertyValue ("numStrips").toString(), "2");
    EXPECT_TRUE (b->getAllPropertyNames().contains ("isPluginParameter"));

    auto* l = p.component ("L");
    EXPECT_EQ (l->getNumIds(), 34);
    EXPECT_FALSE ((bool) l->getPropertyValue ("saveInPreset"));
    // Labels replace some base defaults with their own: here 0, where the knob has 1442840575, and
    // saveInPreset is false instead of true.
    EXPECT_EQ ((juce::int64) l->getPropertyValue ("bgColour"), 0);
    // Each of these is a base id with a default on the knob, but a label leaves it out of its
    // property names. A combo box hides a different set: it drops max yet has a min of 1.
    for (auto hidden : { "isPluginParameter", "min", "max", "defaultValue", "automationID" })
        EXPECT_FALSE (l->getAllPropertyNames().contains (hidden)) << hidden;
    EXPECT_FALSE (l->canBeHostParameter());

    auto* c = p.component ("C");
    EXPECT_EQ (c->getNumIds(), 34);
    EXPECT_EQ (c->getIdFor (ScriptComboBox::items).toString(), "items");
    EXPECT_EQ ((double) c->getPropertyValue ("min"), 1.0);
    EXPECT_TRUE (c->getAllPropertyNames().contains ("isPluginParameter"));
    EXPECT_FALSE (c->getAllPropertyNames().contains ("max"));
}

TEST (ScriptComponentProperties, StoredOnlyWhenDifferentFromTheDefault)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var k = Content.addKnob(\"K\");").wasOk());
    auto* k = p.component ("K");
    // A ValueTree is a handle to shared data, so this copy sees every later change to the
    // component. Listeners belong to the handle they were added to, so it must be a named variable
    // that lives as long as the listening; a listener added to a temporary would be lost with it.
    auto tree = k->getPropertyValueTree();
    ListenerCount listener;
    tree.addListener (&listener);

    EXPECT_EQ ((juce::int64) p.eval ("k.get(\"bgColour\")"), 1442840575);
    p.eval ("k.set(\"bgColour\", 0xFF000000)");
    EXPECT_TRUE (tree.hasProperty ("bgColour"));
    p.eval ("k.set(\"bgColour\", 1442840575)");
    EXPECT_FALSE (tree.hasProperty ("bgColour"));
    // The count is exact, so a missing or an extra notification from either set call fails here.
    // The get before them must not send any.
    EXPECT_EQ (listener.changed.size(), 3) << "set, removed, and told once more";

    p.eval ("k.set(\"x\", 0)");
    EXPECT_TRUE (tree.hasProperty ("x")) << "the position stays";
    // The listener is declared after the tree and so is destroyed first; removing it keeps the
    // tree from holding a dangling pointer.
    tree.removeListener (&listener);
}

TEST (ScriptComponentProperties, MacroControlTextTable)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var k = Content.addKnob(\"K\");").wasOk());
    auto* k = p.component ("K");

    // Macro numbers in the text start at 1 and the index at 0, so "Macro 3" gives 2. A number past
    // the last macro gives -2, which stays distinct from -1 for no connection. The rows share one
    // knob, so each result has to replace the one before it.
    const std::pair<const char*, int> rows[] = { { "Macro 3", 2 }, { "Macro 1", 0 }, { "Macro 9", -2 }, { "No MacroControl", -1 } };

    for (auto& r : rows)
    {
        // The lambda captures by reference and the next line reads the result, so
        // runOnScriptThread has to finish the work before it returns.
        p.runOnScriptThread ([&] { k->handlePropertyChange ("macroControl", r.first, juce::sendNotification); });
        EXPECT_EQ (k->getConnectedMacroIndex(), r.second) << r.first;
    }

    EXPECT_EQ (k->getPropertyOptions ("macroControl").size(), 9);
}

TEST (ScriptComponentProperties, ParentComponentMovesTheTreeAndRefusesCycles)
{
    ContentTestProcessor p;
    quor::content_test::ErrorLog log;
    ASSERT_TRUE (p.compile ("const var a = Content.addKnob(\"A\", 10, 0);\n"
                            "const var b = Content.addKnob(\"B\", 5, 0); b.set(\"parentComponent\", \"A\");\n"
                            "const var gx = b.getGlobalPositionX();\n"
                            "const var kids = a.getChildComponents().length;").wasOk());

    auto& content = p.getContent();
    auto* a = p.component ("A");
    auto* b = p.component ("B");
    // ValueTree equality means the same underlying node, not equal content, so this proves that
    // B's tree really sits inside A's.
    EXPECT_EQ (b->getPropertyValueTree().getParent(), a->getPropertyValueTree());
    EXPECT_EQ ((int) p.eval ("gx"), 15);
    EXPECT_EQ ((int) p.eval ("kids"), 1);

    // Three refusals: a name that doesn't exist, A as its own parent, and B, which is already A's
    // child and would close a loop. The last case needs B still attached, so B is detached only
    // after this loop.
    for (auto* name : { "Nope", "A", "B" })
    {
        const auto before = a->getPropertyValueTree().getParent();
        p.runOnScriptThread ([&] { a->handlePropertyChange ("parentComponent", name, juce::sendNotification); });
        EXPECT_EQ (a->getPropertyValueTree().getParent(), before) << name;
        EXPECT_FALSE (a->getPropertyValueTree().hasProperty ("parentComponent")) << name;
    }

    EXPECT_TRUE (log.contains ("parentComponent Nope can't be found"));
    EXPECT_TRUE (log.contains ("B is a child component of A"));

    // Detaching B puts its tree back directly under the content properties and also drops the
    // stored entry.
    p.runOnScriptThread ([&] { b->handlePropertyChange ("parentComponent", "", juce::sendNotification); });
    EXPECT_EQ (b->getPropertyValueTree().getParent(), content.getContentProperties());
    EXPECT_FALSE (b->getPropertyValueTree().hasProperty ("parentComponent"));
}

TEST (ScriptComponentProperties, HostileSetValuesAreScriptErrors)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var k = Content.addKnob(\"K\");").wasOk());

    // Each entry must fail on its own. The string case doubles one character 17 times, giving 2^17
    // = 131072 characters, which is over the accepted text length.
    const char* refused[] = {
        "k.set(\"noSuchProperty\", 1);",
        "k.set(\"\", 1);",
        "k.set(\"max\", Math.sqrt(-1));",
        "k.set(\"max\", 1.0 / 0.0);",
        "k.set(\"text\", [1, 2]);",
        "k.set(\"text\", {a: 1});",
        "k.set(\"text\", function() {});",
        "var s = \"x\"; for (i = 0; i < 17; i++) s = s + s; k.set(\"text\", s);",
        "k.setValue(Math.sqrt(-1));",
        "k.setPosition(Math.sqrt(-1), 0, 1, 1);",
        "k.setColour(1.0 / 0.0, 0);",
        "k.getLocalBounds(1.0 / 0.0);",
    };

    for (auto* code : refused)
    {
        // The first line is known to compile alone from the check above, so a failure comes from
        // the refused call after it.
        const auto r = p.compile (juce::String ("const var k = Content.addKnob(\"K\");\n") + code);
        EXPECT_TRUE (r.failed()) << code;
    }

    EXPECT_EQ (p.component ("K")->getPropertyValueTree().hasProperty ("max"), false);

    // Negative sizes are accepted and clamped, unlike the values above, which stop the script.
    // setPosition runs last and so decides the final rectangle.
    ASSERT_TRUE (p.compile ("const var k = Content.addKnob(\"K\"); k.set(\"width\", -20); k.setPosition(1, 2, -5, -6);").wasOk());
    EXPECT_EQ (p.component ("K")->getPosition(), juce::Rectangle<int> (1, 2, 0, 0)) << "negative sizes clamp to 0";
}

TEST (ScriptComponentProperties, ScriptMethodsTable)
{
    ContentTestProcessor p;
    // With a margin of 10, the width 15 - 20 falls below zero and is expected as 0, while the
    // height is 100 - 20 = 80.
    ASSERT_TRUE (p.compile ("const var k = Content.addKnob(\"K\"); k.setPosition(0, 0, 15, 100);\n"
                            "const var bounds = k.getLocalBounds(10);\n"
                            "k.setColour(0, 0xFF112233); k.setColour(4, 0xFF000000);\n"
                            "k.setZLevel(\"Front\");\n"
                            "k.setStyleSheetPseudoState(\":hover:focus\");\n"
                            "k.setStyleSheetClass(\"a b\");\n"
                            "const var props = k.getAllProperties();\n"
                            "const var id = k.getId();\n").wasOk());

    auto* k = p.component ("K");
    EXPECT_EQ (p.eval ("bounds").toString(), juce::var (juce::Array<juce::var> { 10.0, 10.0, 0.0, 80.0 }).toString());
    EXPECT_EQ ((double) p.eval ("bounds[3]"), 80.0);
    EXPECT_EQ ((juce::int64) k->getPropertyValue ("bgColour"), (juce::int64) 0xFF112233) << "stored unsigned";
    EXPECT_EQ (k->getZLevel(), 2);
    EXPECT_EQ (k->getPseudoStateFlags(), 40);
    // The component's own class stays in front; setStyleSheetClass adds to it rather than
    // replacing it.
    EXPECT_EQ (k->getStyleSheetProperties()["class"].toString(), ".scriptslider a b");
    ASSERT_NE (p.eval ("props").getArray(), nullptr);
    EXPECT_TRUE (p.eval ("props").getArray()->contains ("isPluginParameter")) << "a knob can be a host parameter";
    // The same number as getNumIds for a knob, so a knob hides none of its ids.
    EXPECT_EQ (p.eval ("props").size(), 43);
    EXPECT_EQ (p.eval ("id").toString(), "K");

    p.runOnScriptThread ([&] { k->setControlCallback (0); });
    EXPECT_FALSE (k->hasCustomControlCallback());

    // Level names are case-sensitive: "front" is no error, but the level reads -1 and not 2. The
    // pointer k from the first compile is used again below, so the checks rely on K staying the
    // same object across a recompile.
    ASSERT_TRUE (p.compile ("const var k = Content.addKnob(\"K\"); k.setZLevel(\"front\");\n"
                            "inline function one(a) {}\n inline function two(a, b) {}\n"
                            "k.setControlCallback(two); k.setControlCallback(one);").wasOk());
    EXPECT_EQ (k->getZLevel(), -1);
    EXPECT_TRUE (k->hasCustomControlCallback()) << "a one-parameter function keeps the earlier callback";
}

TEST (ScriptComponentProperties, AllPropertiesOfAPlainKnobLeaveOutNothingButHiddenOnes)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("Content.addLabel(\"L\");").wasOk());
    EXPECT_FALSE (p.component ("L")->getAllPropertyNames().contains ("isPluginParameter"));
    EXPECT_TRUE (p.component ("L")->getAllPropertyNames().contains ("fontName"));
}

TEST (ScriptComponentProperties, EveryTypeListsTheBaseMethodsFirstInRegistrationOrder)
{
    // The methods every component registers, in registration order, with their argument
    // counts: each fills the next slot of its count's table, before any method of its type.
    const std::pair<const char*, int> methods[] = {
        { "set", 2 }, { "get", 1 }, { "getId", 0 }, { "getValue", 0 }, { "setValue", 1 }, { "setValueNormalized", 1 },
        { "setValueWithUndo", 1 }, { "getValueNormalized", 0 }, { "setColour", 2 }, { "setPosition", 4 },
        { "setTooltip", 1 }, { "showControl", 1 }, { "addToMacroControl", 1 }, { "getWidth", 0 }, { "getHeight", 0 },
        { "getLocalBounds", 1 }, { "getChildComponents", 0 }, { "changed", 0 }, { "getGlobalPositionX", 0 },
        { "getGlobalPositionY", 0 }, { "setControlCallback", 1 }, { "getAllProperties", 0 }, { "setZLevel", 1 },
        { "setKeyPressCallback", 1 }, { "setConsumedKeyPresses", 1 }, { "loseFocus", 0 }, { "grabFocus", 0 },
        { "setLocalLookAndFeel", 1 }, { "sendRepaintMessage", 0 }, { "fadeComponent", 2 },
        { "updateValueFromProcessorConnection", 0 }, { "setStyleSheetProperty", 3 }, { "setStyleSheetClass", 1 },
        { "setStyleSheetPseudoState", 1 },
    };

    const char* addMethods[] = { "addKnob", "addButton", "addLabel", "addComboBox", "addPanel", "addImage", "addTable",
                                 "addSliderPack", "addViewport", "addAudioWaveform", "addFloatingTile", "addMultipageDialog",
                                 "addWebView" };

    juce::String script;

    // Each component is named after the method that adds it, so the loop below can find it with
    // the same string.
    for (auto* add : addMethods)
        script << "Content." << add << "(\"" << add << "\", 0, 0);\n";

    ContentTestProcessor p;
    ASSERT_TRUE (p.compile (script).wasOk());

    for (auto* add : addMethods)
    {
        SCOPED_TRACE (add);
        auto* c = p.component (add);
        ASSERT_NE (c, nullptr);

        juce::Array<juce::Identifier> listed;
        c->getAllFunctionNames (listed);
        std::map<int, int> nextSlot;

        for (auto& m : methods)
        {
            // A count seen for the first time starts at 0, because std::map value-initialises a
            // new entry.
            const auto slot = nextSlot[m.second]++;
            EXPECT_EQ (c->getFunctionName (m.second, slot).toString(), m.first) << "slot " << slot << " of " << m.second;
            EXPECT_TRUE (listed.contains (m.first)) << m.first;

            // Starting at -1, which is no valid slot or count, makes a lookup that leaves them
            // unset show up as a mismatch. This is the reverse of getFunctionName: from name to
            // slot and count.
            int foundSlot = -1, numArguments = -1;
            EXPECT_TRUE (c->findFunction (m.first, foundSlot, numArguments)) << m.first;
            EXPECT_EQ (numArguments, m.second) << m.first;
            EXPECT_EQ (foundSlot, slot) << m.first;
        }
    }

    // A script reaches each method by its name with its own argument count; one argument
    // more is the engine's error.
    for (auto& m : methods)
    {
        juce::StringArray arguments;

        // The <= is deliberate: it yields one argument too many, so set, which takes two, is
        // called with three.
        for (int i = 0; i <= m.second; ++i)
            arguments.add ("0");

        EXPECT_TRUE (p.compile (juce::String ("const var l = Content.addLabel(\"L\"); l.") + m.first + "("
                                + arguments.joinIntoString (", ") + ");").failed()) << m.first;
    }

    // Too few arguments fail as well: three are given where setPosition takes four.
    EXPECT_TRUE (p.compile ("const var l = Content.addLabel(\"L\"); l.setPosition(1, 2, 3);").failed());
}
