/*
 * Compiles short scripts in a ContentTestProcessor and checks what their Content calls leave
 * behind: the component list, the property tree beside it and the logged errors. A script goes in
 * through compile(), and the test then reads the outcome through getContent(), component() or
 * eval(), the last of which fetches a script variable. Components and their values outlive a
 * compile on the same processor, so several tests compile more than once and depend on the order
 * of those steps. Stored trees are the second way in: they supply values for components made
 * later, or build the components themselves.
 */
#include "ContentTestProcessor.h"
#include "scripting/content/ScriptAudioWaveform.h"
#include "scripting/content/ScriptButton.h"
#include "scripting/content/ScriptComboBox.h"
#include "scripting/content/ScriptFloatingTile.h"
#include "scripting/content/ScriptImage.h"
#include "scripting/content/ScriptLabel.h"
#include "scripting/content/ScriptMultipageDialog.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting/content/ScriptSlider.h"
#include "scripting/content/ScriptSliderPack.h"
#include "scripting/content/ScriptTable.h"
#include "scripting/content/ScriptWebView.h"
#include "scripting/content/ScriptedViewport.h"
#include "quor_test/MessagePump.h"

using namespace quor;
using quor::content_test::ContentTestProcessor;

TEST (ContentCreation, AddMethodsCreateTypesAtTheirPositions)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var k = Content.addKnob(\"K\");\n"
                            "const var k2 = Content.addKnob(\"K2\", 10, 20);\n"
                            "const var b = Content.addButton(\"B\", 1, 2);\n"
                            "const var l = Content.addLabel(\"L\", 3, 4);\n"
                            "const var c = Content.addComboBox(\"C\", 5, 6);").wasOk());

    // The rows stand in creation order, because the loop below uses one index for the row, the
    // component and getComponentIndex(). A new line in the script needs its row at the same place.
    // "K" passes no position and is expected at 0, 0, and the sizes are the ones a component gets
    // when the script sets none.
    struct Row { const char* name; const char* type; int x, y, w, h; };
    const Row rows[] = { { "K", "ScriptSlider", 0, 0, 128, 48 }, { "K2", "ScriptSlider", 10, 20, 128, 48 },
                         { "B", "ScriptButton", 1, 2, 128, 28 }, { "L", "ScriptLabel", 3, 4, 128, 28 },
                         { "C", "ScriptComboBox", 5, 6, 128, 32 } };

    ASSERT_EQ (p.getContent().getNumComponents(), 5);

    for (int i = 0; i < 5; ++i)
    {
        auto* c = p.getContent().getComponentAt (i);
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (c->getName().toString(), rows[i].name);
        EXPECT_EQ (c->getObjectName().toString(), rows[i].type);
        EXPECT_EQ (c->getPosition(), juce::Rectangle<int> (rows[i].x, rows[i].y, rows[i].w, rows[i].h)) << rows[i].name;
        EXPECT_EQ (c->getPropertyValueTree()["type"].toString(), rows[i].type);
        EXPECT_EQ (p.getContent().getComponentIndex (c->getName()), i);
    }

    EXPECT_EQ (p.getContent().getContentProperties().getNumChildren(), 5);
    // -1 and 5 lie just outside the valid indices 0 to 4 on either side. Both give null, where an
    // unknown name gives -1.
    EXPECT_EQ (p.getContent().getComponentAt (-1), nullptr);
    EXPECT_EQ (p.getContent().getComponentAt (5), nullptr);
    EXPECT_EQ (p.getContent().getComponentIndex ("Nope"), -1);
}

// Every component type goes by one object name: the type's own static name, the name the
// created object answers, the "type" of its tree, and what a stored tree of that type restores.
TEST (ContentCreation, EveryTypeGoesByOneObjectName)
{
    struct Row
    {
        const char* addMethod;
        const char* type;
        // A pointer to the static function, not its result, so that the test can call it twice and
        // compare the addresses of the names it returns by reference.
        const juce::Identifier& (*staticName)();
    };

    const Row rows[] = { { "addKnob", "ScriptSlider", &ScriptSlider::getStaticObjectName },
                         { "addButton", "ScriptButton", &ScriptButton::getStaticObjectName },
                         { "addLabel", "ScriptLabel", &ScriptLabel::getStaticObjectName },
                         { "addComboBox", "ScriptComboBox", &ScriptComboBox::getStaticObjectName },
                         { "addPanel", "ScriptPanel", &ScriptPanel::getStaticObjectName },
                         { "addImage", "ScriptImage", &ScriptImage::getStaticObjectName },
                         { "addTable", "ScriptTable", &ScriptTable::getStaticObjectName },
                         { "addSliderPack", "ScriptSliderPack", &ScriptSliderPack::getStaticObjectName },
                         { "addViewport", "ScriptedViewport", &ScriptedViewport::getStaticObjectName },
                         { "addAudioWaveform", "ScriptAudioWaveform", &ScriptAudioWaveform::getStaticObjectName },
                         { "addFloatingTile", "ScriptFloatingTile", &ScriptFloatingTile::getStaticObjectName },
                         { "addMultipageDialog", "ScriptMultipageDialog", &ScriptMultipageDialog::getStaticObjectName },
                         { "addWebView", "ScriptWebView", &ScriptWebView::getStaticObjectName } };

    // Both ways of making a component are fed from the same rows: the script for the add methods,
    // the tree for the restore. A type added to the rows is therefore covered in both.
    juce::String script;
    juce::ValueTree stored ("ContentProperties");

    for (const auto& r : rows)
    {
        // The type doubles as the component's name. The first row gives
        // Content.addKnob("ScriptSlider", 0, 0), which made.component ("ScriptSlider") finds
        // later.
        script << "Content." << r.addMethod << "(\"" << r.type << "\", 0, 0);\n";
        stored.appendChild (juce::ValueTree ("Component", { { "type", r.type }, { "id", juce::String ("Stored") + r.type } }), nullptr);
    }

    ContentTestProcessor made;
    ASSERT_TRUE (made.compile (script).wasOk());

    ContentTestProcessor restored;
    // The empty script adds no component, so whatever this processor holds afterwards was built
    // from the stored tree, with the "type" string alone to choose the class.
    ASSERT_TRUE (restored.compile ({}).wasOk());
    restored.getContent().restoreComponentTree (stored);

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.type);
        EXPECT_EQ (r.staticName().toString(), r.type);
        EXPECT_EQ (&r.staticName(), &r.staticName()) << "one name object per type";

        auto* c = made.component (r.type);
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (c->getObjectName(), r.staticName());
        EXPECT_EQ (c->getPropertyValueTree()["type"].toString(), r.type);

        // The "Stored" prefix matches the ids given to the tree above, for example
        // "StoredScriptSlider".
        auto* fromTree = restored.component (juce::String ("Stored") + r.type);
        ASSERT_NE (fromTree, nullptr);
        EXPECT_EQ (fromTree->getObjectName(), r.staticName());
    }
}

TEST (ContentCreation, SameNameReusesAndOtherTypeMovesButGivesNothing)
{
    ContentTestProcessor p;
    // Three calls share the name "K". The second finds the first knob, so a and b are the same
    // object to the script. The third asks for a button, which the name cannot become, yet its
    // position still reaches the knob.
    ASSERT_TRUE (p.compile ("const var a = Content.addKnob(\"K\", 1, 1);\n"
                            "const var b = Content.addKnob(\"K\", 30, 40);\n"
                            "const var same = a == b;\n"
                            "const var btn = Content.addButton(\"K\", 7, 8);").wasOk());

    EXPECT_EQ (p.getContent().getNumComponents(), 1);
    EXPECT_EQ (p.getContent().getContentProperties().getNumChildren(), 1) << "no second tree";
    EXPECT_TRUE ((bool) p.eval ("same"));
    // The position goes from 1, 1 to 30, 40 to 7, 8, so the last call decides even though it named
    // another type.
    EXPECT_EQ (p.component ("K")->getPosition().getPosition(), juce::Point<int> (7, 8)) << "moved by the other type's call";
}

TEST (ContentCreation, AfterOnInitNothingIsCreated)
{
    ContentTestProcessor p;
    quor::content_test::ErrorLog log;
    ASSERT_TRUE (p.compile ("Content.addKnob(\"K\");").wasOk());

    // compile() has returned, so onInit is over. Making the calls on the script thread leaves the
    // late time as the reason for the null results, not a wrong thread.
    p.runOnScriptThread ([&]
    {
        EXPECT_EQ (p.getContent().addComponent<ScriptSlider> ("Late", 0, 0), nullptr);
        EXPECT_EQ (p.getContent().addComponent<ScriptButton> ("Late2", 0, 0), nullptr);
    });

    EXPECT_EQ (p.getContent().getNumComponents(), 1);
    EXPECT_TRUE (log.contains ("Tried to add a component after onInit()"));
}

TEST (ContentCreation, RecompileKeepsComponentObjectsAndValues)
{
    ContentTestProcessor p;
    const juce::String script = "const var k = Content.addKnob(\"Drive\", 10, 10);\n"
                                "k.set(\"max\", 10);\n"
                                "const var b = Content.addButton(\"On\", 0, 60);\n";

    ASSERT_TRUE (p.compile (script).wasOk());
    // These raw pointers are taken before the recompile and read after it, which works only as
    // long as a compile reuses the component of the same name instead of replacing it.
    auto* knob = p.component ("Drive");
    auto* button = p.component ("On");
    // The script sets no values itself, so 7.5 and 1 can be found after the recompile only if the
    // compile carried them over.
    knob->setValue (7.5);
    button->setValue (1);

    ASSERT_TRUE (p.compile (script).wasOk());
    EXPECT_EQ (p.component ("Drive"), knob) << "the same object after the recompile";
    EXPECT_EQ (p.component ("On"), button);
    EXPECT_EQ (p.getContent().getNumComponents(), 2);
    EXPECT_EQ ((double) knob->getValue(), 7.5);
    EXPECT_EQ ((int) button->getValue(), 1);
    EXPECT_EQ ((double) knob->getPropertyValue ("max"), 10.0);

    // A failed compile keeps the components and their values too.
    EXPECT_TRUE (p.compile (script + "x = ;").failed());
    // The appended "x = ;" is a syntax error, so the whole script is refused, although the lines
    // before it are the ones that compiled a moment ago.
    EXPECT_EQ (p.component ("Drive"), knob);
    EXPECT_EQ ((double) knob->getValue(), 7.5);
}

TEST (ContentCreation, NewComponentStartsWithItsSavedValue)
{
    ContentTestProcessor p;
    juce::ValueTree processorTree ("Processor");
    juce::ValueTree values ("Content");
    // A saved value is found by its id. The nesting is Processor, then Content, then one Control
    // per component.
    values.appendChild (juce::ValueTree ("Control", { { "type", "ScriptSlider" }, { "id", "Saved" }, { "value", 0.25 } }), nullptr);
    processorTree.appendChild (values, nullptr);
    // The values arrive before a component exists to take them, so the processor has to keep them
    // until the script adds one of that name.
    ASSERT_TRUE (p.restoreControlValues (processorTree).wasOk());

    // "seen" is read in the statement right after addKnob(), so the saved value must be in place
    // when that call returns; applying it at the end of onInit would be too late. "Fresh" has no
    // entry and stays at 0.
    ASSERT_TRUE (p.compile ("const var a = Content.addKnob(\"Saved\");\n"
                            "const var seen = a.getValue();\n"
                            "const var b = Content.addKnob(\"Fresh\");").wasOk());
    EXPECT_EQ ((double) p.eval ("seen"), 0.25) << "before the script's next statement";
    EXPECT_EQ ((double) p.component ("Fresh")->getValue(), 0.0);
}

TEST (ContentCreation, EveryLookupByNameFindsTheFirstOfItsNameThroughRestoresAndRecompiles)
{
    // Saved values hold a repeated id: the first entry counts, as a walk of the children
    // from the front finds it.
    auto control = [] (const char* id, double value)
    {
        return juce::ValueTree ("Control", { { "type", "ScriptSlider" }, { "id", id }, { "value", value } });
    };

    auto valuesOf = [] (std::initializer_list<juce::ValueTree> controls)
    {
        juce::ValueTree processorTree ("Processor"), values ("Content");

        for (const auto& c : controls)
            values.appendChild (c, nullptr);

        processorTree.appendChild (values, nullptr);
        return processorTree;
    };

    ContentTestProcessor p;
    // "A" comes twice, with 0.25 before 0.75. An index that let later entries overwrite earlier
    // ones would give 0.75 and fail the first check.
    ASSERT_TRUE (p.restoreControlValues (valuesOf ({ control ("A", 0.25), control ("A", 0.75), control ("B", 0.5) })).wasOk());
    // Four add calls make three components, since the last one finds "A" again and moves it to 5,
    // 5. It must not add an entry or shift the indices of "B" and "C".
    ASSERT_TRUE (p.compile ("const var a = Content.addKnob(\"A\");\n"
                            "const var b = Content.addKnob(\"B\");\n"
                            "const var c = Content.addKnob(\"C\");\n"
                            "const var again = Content.addKnob(\"A\", 5, 5);\n").wasOk());

    struct Case { const char* name; double value; };

    // The cases list the whole content in order, so the check covers the count, the index and the
    // lookups by name together. An ASSERT in here leaves only this lambda; the test goes on with
    // its next step, and the trace tells which step failed.
    auto check = [&] (std::initializer_list<Case> cases, const char* step)
    {
        SCOPED_TRACE (step);
        auto& content = p.getContent();
        ASSERT_EQ (content.getNumComponents(), (int) cases.size());
        int i = 0;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            auto* sc = content.getComponentAt (i);
            ASSERT_NE (sc, nullptr);
            EXPECT_EQ (sc->getName().toString(), c.name);
            EXPECT_EQ (content.getComponentIndex (c.name), i);
            EXPECT_EQ (content.getComponentWithName (c.name), sc);
            // The tolerance covers the trip through float: 0.1 comes back as about 0.1000000015,
            // which is 1.5e-9 off and well inside 1e-6.
            EXPECT_NEAR ((double) sc->getValue(), c.value, 1.0e-6) << "values pass as 32-bit floats";

            // Each component holds the tree made for it, at its place in the content's tree.
            EXPECT_EQ (sc->getPropertyValueTree(), content.getContentProperties().getChild (i));
            // Comparing two ValueTrees asks whether they refer to the same underlying node, not
            // whether their contents match, so an equal copy would fail here.
            EXPECT_EQ (content.getValueTreeForComponent (c.name), sc->getPropertyValueTree());
            ++i;
        }

        EXPECT_EQ (content.getComponentWithName ("Nope"), nullptr);
        // A null identifier is treated as a name that is not there; it must not match a component.
        EXPECT_EQ (content.getComponentIndex (juce::Identifier()), -1);
    };

    check ({ { "A", 0.25 }, { "B", 0.5 }, { "C", 0.0 } }, "made with the saved values");
    EXPECT_EQ (p.component ("A")->getPosition().getPosition(), juce::Point<int> (5, 5)) << "the second add moved the first";

    // A preset with a repeated id: the first wins; a component it lacks goes back to its default.
    juce::ValueTree preset ("Content");
    preset.appendChild (control ("A", 0.1), nullptr);
    preset.appendChild (control ("A", 0.9), nullptr);
    preset.appendChild (control ("C", 0.3), nullptr);
    // Starts as a failure, so the assertion below also catches the case that the lambda did not
    // run.
    juce::Result restored = juce::Result::fail ("not run");
    p.runOnScriptThread ([&] { restored = p.getContent().restoreFromPresetTree (preset); });
    ASSERT_TRUE (restored.wasOk()) << restored.getErrorMessage();
    // "B" held 0.5 before and is missing from the preset, so 0.0 shows that it was reset and not
    // simply left alone. "A" takes 0.1 from the first of its two entries.
    check ({ { "A", 0.1 }, { "B", 0.0 }, { "C", 0.3 } }, "a preset");

    // A recompile keeps the values (saved into a new tree, looked up by a new index), and a
    // new component starts at its default.
    ASSERT_TRUE (p.compile ("const var a = Content.addKnob(\"A\");\n"
                            "const var b = Content.addKnob(\"B\");\n"
                            "const var c = Content.addKnob(\"C\");\n"
                            "const var d = Content.addKnob(\"D\");\n").wasOk());
    // "B" keeps the 0.0 of the preset: the 0.5 from the values restored at the start must not come
    // back with the recompile.
    check ({ { "A", 0.1 }, { "B", 0.0 }, { "C", 0.3 }, { "D", 0.0 } }, "recompiled");
}

TEST (ContentCreation, ContentMethodsWithoutArgumentsReadUndefined)
{
    ContentTestProcessor p;
    const char* methods[] = { "addButton", "addKnob", "addLabel", "addComboBox", "setContentTooltip", "setToolbarProperties",
                              "setHeight", "setWidth", "addVisualGuide", "makeFrontInterface", "makeFullScreenInterface",
                              "setName", "getComponent", "getAllComponents", "setPropertiesFromJSON", "setValuePopupData",
                              "storeAllControlsAsPreset", "restoreAllControlsFromPreset", "setUseHighResolutionForPanels",
                              "setColour", "isCtrlDown", "setKeyPressCallback", "isMouseDown" };

    for (auto* m : methods)
    {
        // Each either runs or raises a located script error; none reads past its arguments.
        const auto r = p.compile (juce::String ("Content.") + m + "();");
        // Both outcomes pass, but a failure has to carry a message. The methods that require an
        // argument and those that do without one can thus share one loop.
        EXPECT_TRUE (r.wasOk() || r.getErrorMessage().isNotEmpty()) << m;
    }

    EXPECT_TRUE (p.compile ("Content.makeFrontInterface(600);").wasOk());
    EXPECT_EQ (p.getContent().getContentWidth(), 600);
    EXPECT_EQ (p.getContent().getContentHeight(), 1) << "the missing height reads as undefined (0), kept at the smallest size";
    // The loop accepts either outcome for addKnob(); here the failure itself is required.
    EXPECT_TRUE (p.compile ("Content.addKnob();").failed()) << "a component needs a name";
}

TEST (ContentCreation, LookupsAndSizes)
{
    ContentTestProcessor p;
    // The argument of getAllComponents() is a regular expression. ".*" matches the three names and
    // "Gain.*" two of them. "[" is not a valid expression and must give an empty array without
    // failing the compile.
    ASSERT_TRUE (p.compile ("Content.makeFrontInterface(1120, 740);\n"
                            "Content.addKnob(\"Gain1\"); Content.addKnob(\"Gain2\"); Content.addButton(\"Bypass\");\n"
                            "const var all = Content.getAllComponents(\".*\");\n"
                            "const var gains = Content.getAllComponents(\"Gain.*\");\n"
                            "const var bad = Content.getAllComponents(\"[\");\n"
                            "const var missing = Content.getComponent(\"Nope\");\n"
                            "const var found = Content.getComponent(\"Bypass\").getId();\n").wasOk());

    EXPECT_EQ ((int) p.eval ("all.length"), 3);
    EXPECT_EQ ((int) p.eval ("gains.length"), 2);
    EXPECT_EQ ((int) p.eval ("bad.length"), 0);
    EXPECT_TRUE (p.eval ("missing").isVoid() || p.eval ("missing").isUndefined());
    EXPECT_EQ (p.eval ("found").toString(), "Bypass");
    EXPECT_TRUE (p.isFrontInterface());
    EXPECT_EQ (p.getContent().getContentWidth(), 1120);
    EXPECT_EQ (p.getContent().getContentHeight(), 740);

    int sentWidth = -1, sentHeight = -1, numSent = 0;
    // The broadcaster takes an object along with the callback, and the listener is removed again
    // through that object. The macro lets it be referred to weakly.
    struct Target { JUCE_DECLARE_WEAK_REFERENCEABLE (Target) } target;
    auto& c = p.getContent();
    c.interfaceSizeBroadcaster.addListener (target, [&] (Target&, int w, int h) { sentWidth = w; sentHeight = h; ++numSent; });
    // A call made while the listener was being added does not count.
    numSent = 0;

    // The messages are pumped before the count is reset, so a late one from setHeight (0) cannot
    // be mistaken for one from setWidth (800).
    p.runOnScriptThread ([&] { c.setHeight (0); });
    quor::test::pumpMessages (50);
    numSent = 0;
    p.runOnScriptThread ([&] { c.setWidth (800); });
    // There is no condition to wait for when nothing should arrive, so the test pumps for a fixed
    // time.
    quor::test::pumpMessages (50);
    EXPECT_EQ (c.getContentWidth(), 800);
    EXPECT_EQ (numSent, 0) << "the height is 0: nothing sent";

    // With both sides above 0 a size is sent again. It carries the 800 set while nothing was sent,
    // so that width was held back and not lost.
    p.runOnScriptThread ([&] { c.setHeight (300); });
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return numSent > 0; }));
    EXPECT_EQ (sentWidth, 800);
    EXPECT_EQ (sentHeight, 300);
    // The callback refers to local variables that are destroyed before p, since they are declared
    // after it, so it is taken off the broadcaster while they still exist.
    c.interfaceSizeBroadcaster.removeListener (target);
}

TEST (ContentCreation, VisualGuidesTable)
{
    ContentTestProcessor p;
    // The size is set first because the line guides are measured against it: 600 becomes the
    // length of the horizontal one and 50 that of the vertical one.
    ASSERT_TRUE (p.compile ("Content.setWidth(600); Content.setHeight(50);\n"
                            "Content.addVisualGuide([0, 100], 0xFF00FF00);\n"
                            "Content.addVisualGuide([50, 0], \"0xFFFF0000\");\n"
                            "Content.addVisualGuide([10, 20], 0);\n"
                            "Content.addVisualGuide([1, 2, 3, 4], 0);").wasOk());

    const auto& g = p.getContent().getVisualGuides();
    ASSERT_EQ (g.size(), 4);
    // The zero in the point picks the direction. [0, 100] is a horizontal line at y = 100 and [50,
    // 0] a vertical one at x = 50, each one pixel thick.
    EXPECT_EQ (g[0].area, juce::Rectangle<float> (0, 100, 600, 1));
    EXPECT_EQ (g[0].type, 0);
    EXPECT_EQ (g[1].area, juce::Rectangle<float> (50, 0, 1, 50));
    EXPECT_EQ (g[1].type, 1);
    EXPECT_EQ (g[1].colour, juce::Colour (0xFFFF0000));
    // With neither coordinate at 0 there is no line to draw: [10, 20] still takes its place in the
    // list, but with an empty area. Four numbers give type 2.
    EXPECT_TRUE (g[2].area.isEmpty());
    EXPECT_EQ (g[3].type, 2);

    // Math.sqrt(-1) is NaN, which must stop the script instead of ending up in a guide's area.
    EXPECT_TRUE (p.compile ("Content.addVisualGuide([0, Math.sqrt(-1)], 0);").failed()) << "non-finite point refused";
    EXPECT_TRUE (p.compile ("Content.addVisualGuide(0, 0);").wasOk());
    EXPECT_EQ (p.getContent().getVisualGuides().size(), 0);
}

TEST (ContentCreation, ClearRemovesTheMethods)
{
    ContentTestProcessor p;
    // The removal outlasts the compile that asked for it: a second script on the same processor
    // can no longer call addKnob().
    ASSERT_TRUE (p.compile ("Content.clear();").wasOk());
    EXPECT_TRUE (p.compile ("Content.addKnob(\"K\");").failed());
}

TEST (ContentCreation, AnInterfaceHoldsTenThousandComponentsAndEveryFactoryRefusesTheNext)
{
    ContentTestProcessor p;
    quor::content_test::ErrorLog log;
    // Ten thousand components take many seconds to build on a loaded machine.
    p.taskWaitLimitMs = 240000;
    // The hook gives access to the engine, whose own limit on running time would otherwise stop
    // the long loop. It is set before the first compile so that the engine already has it then.
    p.registerExtraObjects = [] (QuorJavascriptEngine& e) { e.maximumExecutionTime = 200.0; };

    // The factories in the order Content registers them; each is tried once the list is full.
    const juce::StringArray factories { "addButton", "addKnob", "addLabel", "addComboBox", "addPanel", "addImage", "addTable",
                                        "addSliderPack", "addViewport", "addAudioWaveform", "addFloatingTile",
                                        "addMultipageDialog", "addWebView" };
    // The loop makes "K0" to "K9998", which is 9999 knobs, and the panel takes place 10000. Using
    // a panel for the last place shows that the bound counts components of different types
    // together.
    juce::String script = "for (i = 0; i < " + juce::String (ScriptingApi::Content::maxComponents - 1) + "; i++) Content.addKnob(\"K\" + i, 0, 0);\n"
                          "const var last = Content.addPanel(\"Last\", 0, 0);\n"
                          "const var refused = [];\n";

    // Each refused call has a name of its own, such as "R_addButton". A name already in use would
    // return the existing component and test nothing.
    for (auto& f : factories)
        script << "refused.push(Content." << f << "(\"R_" << f << "\", 0, 0));\n";

    // Finding a component needs no free place, so this call must work on a full list and still
    // move "K5".
    script << "const var again = Content.addKnob(\"K5\", 10, 10);\n";

    // A refusal is logged and gives the script no component, but it is not a script error, so the
    // compile has to succeed.
    const auto compiled = p.compile (script);
    ASSERT_TRUE (compiled.wasOk()) << compiled.getErrorMessage();
    EXPECT_EQ (p.getContent().getNumComponents(), ScriptingApi::Content::maxComponents);
    EXPECT_TRUE (p.eval ("last").isObject()) << "the last place is taken";
    EXPECT_TRUE (p.eval ("again").isObject()) << "a name that is there is still found";
    EXPECT_EQ (p.component ("K5")->getPosition().getPosition(), juce::Point<int> (10, 10));

    for (int i = 0; i < factories.size(); ++i)
    {
        SCOPED_TRACE (factories[i]);
        // The script pushes a result for a refused call too, so refused[i] belongs to
        // factories[i].
        EXPECT_EQ (p.eval ("refused[" + juce::String (i) + "]").getObject(), nullptr) << "the factory gives no component";
        EXPECT_EQ (p.component ("R_" + factories[i]), nullptr);
    }

    EXPECT_TRUE (log.contains ("the interface holds 10000 components, the most it can hold: no further component is added"));
    // addButton stands first in the factories, so it is the one the log names, and addKnob after
    // it stays silent. Reordering the list changes which name these checks must use.
    EXPECT_TRUE (log.contains ("\"R_addButton\" is not added: the interface holds 10000 components"));
    EXPECT_FALSE (log.contains ("\"R_addKnob\" is not added")) << "one line for the refusals of one onInit";

    // A new onInit says it again.
    { const juce::ScopedLock sl (log.lock); log.lines.clear(); }
    // The extra braces above release the log's lock before this compile, which has to write to the
    // log itself.
    ASSERT_TRUE (p.compile (script).wasOk());
    EXPECT_TRUE (log.contains ("\"R_addButton\" is not added"));
    EXPECT_EQ (p.getContent().getNumComponents(), ScriptingApi::Content::maxComponents);

    // A stored layout of more components is built up to the bound, and says where it stopped.
    auto layout = p.getContent().getContentProperties().createCopy();

    // The layout is a copy, so the content's own tree stays as it is. The copy grows to 10005
    // entries, and "Extra0" is the first one without a place.
    for (int i = 0; i < 5; ++i)
    {
        juce::ValueTree extra ("Component");
        extra.setProperty ("type", "ScriptButton", nullptr);
        extra.setProperty ("id", "Extra" + juce::String (i), nullptr);
        layout.appendChild (extra, nullptr);
    }

    { const juce::ScopedLock sl (log.lock); log.lines.clear(); }
    // The second argument asks for the components to be built from the tree. Reaching the bound
    // still counts as success; the log alone tells what was left out.
    ASSERT_TRUE (p.runOnScriptThread ([&] { EXPECT_TRUE (p.getContent().setContentPropertyTree (layout, true).wasOk()); }));
    EXPECT_EQ (p.getContent().getNumComponents(), ScriptingApi::Content::maxComponents);
    EXPECT_EQ (p.component ("Extra0"), nullptr);
    EXPECT_TRUE (log.contains ("the layout's components from \"Extra0\" on are not built: the interface holds 10000 components"));
}
