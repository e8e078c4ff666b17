// The script look-and-feel object: made by Content.createLocalLookAndFeel, attached with
// setLocalLookAndFeel, its registered functions called with a Graphics object and replayed,
// style-sheet variables and names, images by pretty name, and the draw-function names.

#include "ContentTestProcessor.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/look_and_feel/ScriptedLookAndFeel.h"

namespace
{
using namespace quor;
using namespace quor::content_test;
using ScriptingObjects::ScriptedLookAndFeel;

// Compiles scripts that create look-and-feel objects, fetches the native object behind a script
// variable, and checks its state or has it draw into a small image. Drawing goes through
// callWithGraphics, which runs the registered script function with a Graphics object and replays
// what it recorded; a false result means that the caller has to draw its own default. The tests
// rely on that result to tell a drawn image from a null one. A script error is remembered by the
// object and turns off its other functions too, so the order of the draw calls matters in the
// error test.
ScriptedLookAndFeel* lafOf (const juce::var& v)
{
    // Gives null for a value that holds no object or one of another type, so the tests check the
    // result before they use it. The pointer owns nothing: the object lives as long as something
    // else, such as the script's const, refers to it.
    return dynamic_cast<ScriptedLookAndFeel*> (v.getObject());
}

/** Calls the function without a component into a 20 x 10 image; the image, or a null one
    when nothing was drawn. Waits first until the script thread has let go of the script
    lock (a task that just finished may still hold it, and a busy engine is not called). */
juce::Image drawWithoutComponent (ContentTestProcessor& p, ScriptedLookAndFeel& laf, const juce::String& name,
                                  juce::var properties = {})
{
    EXPECT_TRUE (p.waitForScriptThread());
    // Cleared at creation, so a pixel that has a colour was drawn by the call.
    juce::Image img (juce::Image::ARGB, 20, 10, true);
    juce::Graphics g (img);

    // The script function receives an object as its second argument even when the test passes
    // none.
    if (properties.isVoid())
        properties = juce::var (new juce::DynamicObject());

    // The null pointer stands for the missing component. A false return becomes a null image,
    // which the tests check with isValid().
    if (! laf.callWithGraphics (g, juce::Identifier (name), properties, nullptr))
        return {};

    return img;
}

TEST (ScriptedLookAndFeelObject, LocalObjectsAreNewAtEveryCallAndAttachToAComponentAndItsChildren)
{
    ContentTestProcessor p;
    // Inner gets Outer as its parent and no look-and-feel of its own, so whatever it reports below
    // comes from its parent. Other is first given the object and then the number 42.
    ASSERT_TRUE (p.compile ("const var a = Content.createLocalLookAndFeel();\n"
                            "const var b = Content.createLocalLookAndFeel();\n"
                            "const var Panel = Content.addKnob(\"Outer\", 0, 0);\n"
                            "const var Inner = Content.addKnob(\"Inner\", 0, 0);\n"
                            "const var Other = Content.addKnob(\"Other\", 0, 0);\n"
                            "Inner.set(\"parentComponent\", \"Outer\");\n"
                            "Panel.setLocalLookAndFeel(a);\n"
                            "Other.setLocalLookAndFeel(a);\n"
                            "Other.setLocalLookAndFeel(42);\n")
                    .wasOk());

    const auto a = p.eval ("a");
    const auto b = p.eval ("b");
    ASSERT_NE (lafOf (a), nullptr);
    ASSERT_NE (lafOf (b), nullptr);
    // Two calls without arguments give two separate objects, so functions registered on one do not
    // show up on the other.
    EXPECT_NE (lafOf (a), lafOf (b));
    EXPECT_FALSE (lafOf (a)->isGlobal());
    EXPECT_EQ (lafOf (a)->getObjectName().toString(), "ScriptLookAndFeel");

    EXPECT_EQ (lafOf (p.component ("Outer")->getLocalLookAndFeel()), lafOf (a));
    EXPECT_EQ (lafOf (p.component ("Inner")->getLocalLookAndFeel()), lafOf (a));
    // Setting something that is no look-and-feel object detaches the one set before; it is not
    // ignored.
    EXPECT_TRUE (p.component ("Other")->getLocalLookAndFeel().isVoid());
}

TEST (ScriptedLookAndFeelObject, RegisteredFunctionDrawsThroughAGraphicsObjectAndTheLastRegistrationWins)
{
    ContentTestProcessor p;
    // The two drawThing functions differ in where the colour comes from: the first always fills
    // with red, the second with the colour in obj, so the pixel shows which one ran.
    ASSERT_TRUE (p.compile ("const var laf = Content.createLocalLookAndFeel();\n"
                            "laf.registerFunction(\"drawThing\", function(g, obj) { g.fillAll(0xFFFF0000); });\n"
                            "laf.registerFunction(\"drawThing\", function(g, obj) { g.fillAll(obj.colour); });\n"
                            "laf.registerFunction(\"notAFunction\", 12);\n"
                            "laf.registerFunction(\"nameNoWidgetAsks\", function(g, obj) { g.fillAll(0xFF00FF00); });\n")
                    .wasOk());

    // The value returned by eval is gone after this line; the script's const laf keeps the object
    // alive for the rest of the test.
    auto* laf = lafOf (p.eval ("laf"));
    ASSERT_NE (laf, nullptr);

    EXPECT_TRUE (laf->isFunctionDefined ("drawThing"));
    // Any name is accepted if its value is a function; it need not be one of the names listed by
    // getAllFunctionNames.
    EXPECT_TRUE (laf->isFunctionDefined ("nameNoWidgetAsks"));
    EXPECT_FALSE (laf->isFunctionDefined ("notAFunction"));
    EXPECT_FALSE (laf->isFunctionDefined ("drawRotarySlider"));
    // Four registrations leave two entries: the second drawThing replaces the first, and the one
    // with the number 12 is not stored.
    EXPECT_EQ (laf->getNumChildElements(), 2);

    // The helper passes on a reference to this same object, not a copy, so a property added during
    // the call would be visible here afterwards.
    juce::var props (new juce::DynamicObject());
    // 0xFF0000FF is 4278190335, above the largest 32-bit int (2147483647), so it is stored as a
    // 64-bit integer to stay positive.
    props.getDynamicObject()->setProperty ("colour", (juce::int64) 0xFF0000FFu);
    const auto img = drawWithoutComponent (p, *laf, "drawThing", props);
    ASSERT_TRUE (img.isValid());
    // Blue proves two things at once: the later function ran, and the properties reached it.
    EXPECT_EQ (img.getPixelAt (10, 5).getARGB(), 0xFF0000FFu);

    // No component: no "parentName" is added.
    EXPECT_FALSE (props.getDynamicObject()->hasProperty ("parentName"));

    // Nothing registered: nothing drawn, the caller draws its default.
    EXPECT_FALSE (drawWithoutComponent (p, *laf, "drawRotarySlider").isValid());
    EXPECT_FALSE (drawWithoutComponent (p, *laf, "notAFunction").isValid());
}

TEST (ScriptedLookAndFeelObject, AScriptErrorIsKeptAndSwitchesTheObjectToDefaults)
{
    ContentTestProcessor p;
    // n counts how often drawThing was entered. Its second run fills the image and then fails on
    // an unknown function, while drawOther has no error of its own.
    ASSERT_TRUE (p.compile ("const var laf = Content.createLocalLookAndFeel();\n"
                            "var n = 0;\n"
                            "laf.registerFunction(\"drawThing\", function(g, obj) { n++; g.fillAll(0xFF00FF00); if (n == 2) undefinedCall(); });\n"
                            "laf.registerFunction(\"drawOther\", function(g, obj) { g.fillAll(0xFF00FF00); });\n")
                    .wasOk());

    auto* laf = lafOf (p.eval ("laf"));
    ASSERT_NE (laf, nullptr);

    // First run, n becomes 1: a good drawing now exists for the failing run to fall back on.
    EXPECT_TRUE (drawWithoutComponent (p, *laf, "drawThing").isValid());
    EXPECT_TRUE (laf->getLastError().isEmpty());

    // The failing call replays the last good drawing and reports the error.
    const auto failing = drawWithoutComponent (p, *laf, "drawThing");
    ASSERT_TRUE (failing.isValid());
    EXPECT_EQ (failing.getPixelAt (3, 3).getARGB(), 0xFF00FF00u);
    EXPECT_FALSE (laf->getLastError().isEmpty());

    // Then every function of this object gives the default.
    EXPECT_FALSE (drawWithoutComponent (p, *laf, "drawThing").isValid());
    EXPECT_FALSE (drawWithoutComponent (p, *laf, "drawOther").isValid());
    // Still 2 after three calls of drawThing: once the error is kept, the script function is not
    // entered again.
    EXPECT_EQ ((int) p.eval ("n"), 2);
}

TEST (ScriptedLookAndFeelObject, StyleSheetVariablesNamesAndImages)
{
    ContentTestProcessor p;
    // Each property goes in with a type name, and the checks below read the text it was turned
    // into.
    ASSERT_TRUE (p.compile ("const var laf = Content.createLocalLookAndFeel();\n"
                            "const var path = Content.createPath();\n"
                            "path.addRectangle([0, 0, 10, 10]);\n"
                            "laf.setStyleSheetProperty(\"c1\", 0xFF112233, \"color\");\n"
                            "laf.setStyleSheetProperty(\"c2\", \"0x80abcdef\", \"color\");\n"
                            "laf.setStyleSheetProperty(\"p\", path, \"path\");\n"
                            "laf.setStyleSheetProperty(\"notAPath\", 12, \"path\");\n"
                            "laf.setStyleSheetProperty(\"w\", 3.5, \"\");\n"
                            "laf.setInlineStyleSheet(\"button { color: red; }\");\n"
                            "laf.loadImage(\"{PROJECT_FOLDER}missing.png\", \"missing\");\n")
                    .wasOk());

    auto* laf = lafOf (p.eval ("laf"));
    ASSERT_NE (laf, nullptr);
    const auto vars = laf->getAdditionalProperties();

    // A colour becomes # and eight upper-case hex digits with alpha first. The next check gives it
    // as text with 0x and lower-case digits and gets the same form.
    EXPECT_EQ (vars["c1"].toString(), "#FF112233");
    EXPECT_EQ (vars["c2"].toString(), "#80ABCDEF");
    // A path is stored as its base64 text, the same text the script gets from toBase64.
    EXPECT_EQ (vars["p"].toString(), p.eval ("path.toBase64()").toString());
    // A value that does not fit the type "path" is kept as its plain text.
    EXPECT_EQ (vars["notAPath"].toString(), "12");
    EXPECT_EQ (vars["w"].toString(), "3.5");

    // The inline sheet's name: the 64-bit code-point hash (x 101 + c, mod 2^64) in decimal.
    const juce::String code ("button { color: red; }");
    // Unsigned, so that overflow wraps at 2^64 as the hash needs. For the first two letters, b
    // (98) and u (117), it goes 98, then 98 * 101 + 117 = 10015.
    juce::uint64 hash = 0;

    for (auto t = code.getCharPointer(); ! t.isEmpty(); ++t)
        hash = hash * 101u + (juce::uint64) *t;

    // The name depends on the code alone, so the same sheet gets the same name each time.
    EXPECT_EQ (laf->getStyleSheetName(), "inline_" + juce::String (hash));
    EXPECT_EQ (laf->getStyleSheetCode(), code);

    // No pool holds the image: nothing loaded, nothing to draw.
    EXPECT_FALSE ((bool) p.eval ("laf.isImageLoaded(\"missing\")"));
    EXPECT_FALSE (laf->getLoadedImage ("missing").isValid());
}

TEST (ScriptedLookAndFeelObject, DrawFunctionNames)
{
    const auto names = ScriptedLookAndFeel::getAllFunctionNames();
    // The size and three positions pin the list: a name added or removed changes the size, and a
    // shift shows at index 6 or at the last index, 54.
    EXPECT_EQ (names.size(), 55);
    EXPECT_EQ (names[0], "drawAlertWindow");
    EXPECT_EQ (names[6], "drawRotarySlider");
    EXPECT_EQ (names[54], "drawMatrixPeakMeter");

    auto unique = names;
    // The false makes the comparison case-sensitive. It works on a copy, so names keeps its full
    // size to compare with.
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), names.size());
}

} // namespace
