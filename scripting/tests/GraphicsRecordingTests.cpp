// What a paint routine records: the draw actions the Graphics object makes from script
// calls, with their converted values, layers and post effects, and the fallbacks of bad
// arguments. Pixels are checked in components/tests.

#include "ScriptTestSupport.h"
#include "core/main_controller/CustomFontHandler.h"
#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/GraphicsSources.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "scripting/graphics/ScriptedPostDrawActions.h"

#include <limits>
#include <map>

namespace
{
using namespace quor;
using namespace quor::ScriptingObjects;
namespace A = quor::ScriptedDrawActions;
namespace P = quor::ScriptedPostDrawActions;

/** A parent with loaded images by name, as panels and look-and-feel objects are. */
struct ImageParent : public ConstScriptingObject,
                     public LoadedImageSource
{
    ImageParent() : ConstScriptingObject (nullptr, 0) {}
    juce::Identifier getObjectName() const override { return "ImageParent"; }
    // An unknown name gives a null juce::Image instead of an error. That is the case the
    // missing-image test relies on: drawImage then logs a message and records its placeholder.
    juce::Image getLoadedImage (const juce::String& name) const override
    {
        auto it = images.find (name);
        return it != images.end() ? it->second : juce::Image();
    }
    // Looked up by exact name. The fixture puts "knob" in before a script runs; a test that needs
    // another image adds it here under the name its script uses.
    std::map<juce::String, juce::Image> images;
};

/** A script value with a markdown action and text bounds. */
struct MarkdownStub : public ConstScriptingObject,
                      public MarkdownSource
{
    MarkdownStub() : ConstScriptingObject (nullptr, 0) {}
    juce::Identifier getObjectName() const override { return "MarkdownRenderer"; }
    // Hands out the pointer without giving up ownership: the stub's own reference keeps the action
    // alive. A test compares this pointer with the recorded action to show that the Graphics
    // object shares it.
    DrawActions::MarkdownAction* getMarkdownAction() override { return action.get(); }
    juce::Rectangle<float> getTextBounds() const override { return bounds; }

    // Reference counted because the stub and a recording hold the same action at the same time;
    // the recording adds its own reference instead of making a copy.
    juce::ReferenceCountedObjectPtr<DrawActions::MarkdownAction> action { new DrawActions::MarkdownAction ({}) };
    // Left empty by these tests, which is how the stub plays a renderer whose text bounds have not
    // been set.
    juce::Rectangle<float> bounds;
};

/** A script engine with a Graphics object "g" (parent: an image parent) and a path "p". */
struct RecordingFixture
{
    // Puts the three native objects into the script under short names. The script and the C++ side
    // share the same instances, so a test can run code on "g" and then read the font fields or the
    // draw handler of graphics directly.
    RecordingFixture()
    {
        // 40 pixels wide and 400 high, cleared to transparent. The width matters to the image
        // test, which expects a scale of 40 / 20 = 2 for an area 20 wide.
        parent.images["knob"] = juce::Image (juce::Image::ARGB, 40, 400, true);
        graphics = new GraphicsObject (nullptr, &parent);
        path = new PathObject (nullptr);
        script.engine.registerNativeObject ("g", juce::var (graphics.get()));
        script.engine.registerNativeObject ("p", juce::var (path.get()));
        script.engine.registerNativeObject ("md", juce::var (markdown.get()));
    }

    /** Runs the code, flushes and gives the recorded top-level actions (kept alive by the
        fixture until the next recording). */
    juce::Array<DrawActions::ActionBase*> record (const juce::String& code)
    {
        // A script error is a failed expectation but not an abort: the flush and the collection
        // below still run, so the caller gets whatever was recorded up to the error.
        const auto error = script.run (code);
        EXPECT_EQ (error, "") << code;
        // Must come before the iterator is made. The flush ends the recording and closes layers
        // the script left open, so the iterator sees the complete routine and the next call of
        // record starts with an empty one.
        graphics->flush();

        // From here on the actions of the previous recording may be gone. A pointer returned by an
        // earlier call of record or single must therefore not be used after the next one; the
        // tests finish their checks on one result before they record again.
        lastRecording.clear();
        juce::Array<DrawActions::ActionBase*> actions;
        DrawActions::Handler::Iterator it (&graphics->getDrawHandler());

        // Walks the top level only. A layer comes out as one action, and what was drawn inside it
        // has to be reached through the layer's children.
        while (auto a = it.getNextAction())
        {
            // The iterator's counted pointer ends with each pass of the loop. This second
            // reference is what keeps the raw pointer added below valid after the method returns.
            lastRecording.add (a);
            actions.add (a.get());
        }

        return actions;
    }

    // For code that should record exactly one top-level action of type T. It returns null when
    // nothing was recorded or the action has another type, so callers check for null before they
    // read fields. With several actions the expectation fails and the first one is still returned.
    template <class T>
    T* single (const juce::String& code)
    {
        auto actions = record (code);
        EXPECT_EQ (actions.size(), 1) << code;
        return actions.isEmpty() ? nullptr : dynamic_cast<T*> (actions.getFirst());
    }

    script_test::ScriptFixture script;
    ImageParent parent;
    juce::ReferenceCountedObjectPtr<MarkdownStub> markdown { new MarkdownStub() };
    juce::ReferenceCountedObjectPtr<GraphicsObject> graphics;
    juce::ReferenceCountedObjectPtr<PathObject> path;
    // Owns the actions behind the raw pointers that record and single return. It is replaced as a
    // whole by each recording.
    juce::ReferenceCountedArray<DrawActions::ActionBase> lastRecording;
};

// Gives the name under which the action is dispatched, such as "fillRect" or "layer". The pointer
// must not be null.
juce::String typeOf (DrawActions::ActionBase* a) { return a->getDispatchId().toString(); }

// Keeps the order of recording, so one comparison checks both which actions were made and their
// sequence. A layer appears as a single "layer" entry without its children.
juce::StringArray typesOf (const juce::Array<DrawActions::ActionBase*>& actions)
{
    juce::StringArray types;

    for (auto* a : actions)
        types.add (typeOf (a));

    return types;
}

// Looks each script method up by name and compares the number of arguments it was registered with.
// The test needs no script engine, so the object is made without a parent.
TEST (GraphicsRecording, EveryMethodIsRegisteredWithItsArgumentCount)
{
    // Script name and argument count. A method whose parameter list changes needs its row changed
    // too, since scripts call it by this name with this many arguments.
    const std::pair<const char*, int> methods[] = {
        { "fillAll", 1 }, { "setColour", 1 }, { "setOpacity", 1 }, { "drawRect", 2 }, { "fillRect", 1 },
        { "drawRoundedRectangle", 3 }, { "fillRoundedRectangle", 2 }, { "drawLine", 5 }, { "drawHorizontalLine", 3 },
        { "drawVerticalLine", 3 }, { "setFont", 2 }, { "setFontWithSpacing", 3 }, { "drawText", 2 },
        { "drawAlignedText", 3 }, { "drawAlignedTextShadow", 4 }, { "drawFittedText", 5 }, { "drawMultiLineText", 5 },
        { "drawMarkdownText", 1 }, { "drawSVG", 3 }, { "setGradientFill", 1 }, { "drawEllipse", 2 }, { "fillEllipse", 1 },
        { "drawImage", 4 }, { "drawDropShadow", 3 }, { "drawDropShadowFromPath", 5 }, { "addDropShadowFromAlpha", 2 },
        { "drawTriangle", 3 }, { "fillTriangle", 2 }, { "fillPath", 2 }, { "drawPath", 3 }, { "rotate", 2 },
        { "drawFFTSpectrum", 2 }, { "beginLayer", 1 }, { "gaussianBlur", 1 }, { "boxBlur", 1 }, { "desaturate", 0 },
        { "addNoise", 1 }, { "applyMask", 3 }, { "flip", 2 }, { "applyHSL", 3 }, { "applyGamma", 1 },
        { "applyGradientMap", 2 }, { "applySharpness", 1 }, { "applySepia", 0 }, { "applyVignette", 3 },
        { "applyShader", 2 }, { "endLayer", 0 }, { "beginBlendLayer", 2 }, { "getStringWidth", 1 },
        { "drawRepaintMarker", 1 },
    };

    // Guards the table itself against a lost row. It does not count the methods of the object, so
    // a newly registered method goes unnoticed until it gets a row and this number is raised.
    ASSERT_EQ (std::size (methods), (size_t) 50);
    juce::ReferenceCountedObjectPtr<GraphicsObject> g (new GraphicsObject (nullptr, nullptr));
    EXPECT_EQ (g->getObjectName().toString(), "Graphics");

    for (auto& [name, count] : methods)
    {
        // -1 can't be a real count, while 0 is one (desaturate, endLayer). Starting at -1 keeps a
        // lookup that writes nothing from matching a row by accident.
        int slot = -1, numArgs = -1;
        EXPECT_TRUE (g->findFunction (name, slot, numArgs)) << name;
        EXPECT_EQ (numArgs, count) << name;
    }
}

// Bad arguments are replaced by usable values at the time of the call, without a script error:
// record expects an empty error text for each of these snippets. The checks therefore read the
// stored fields of the action, not a drawn result.
TEST (GraphicsRecording, ArgumentsAreConvertedAndCleanedWhenRecorded)
{
    RecordingFixture f;

    // The script passes x1, x2, y1, y2: the line goes from (0, 0) to (10, 20).
    auto* line = f.single<A::drawLine> ("g.drawLine(0, 10, 0, 20, 1);");
    ASSERT_NE (line, nullptr);
    EXPECT_EQ (juce::Line<float> (line->x1, line->y1, line->x2, line->y2), juce::Line<float> (0, 0, 10, 20));
    EXPECT_EQ (line->thickness, 1.0f);

    // The code, then the area and border the recorded action must hold. An area of {} is the empty
    // rectangle.
    struct RectCase { const char* code; juce::Rectangle<float> area; float border; };
    // A wrong shape costs the whole area, a bad element only itself: [1, 2, 3] gives the empty
    // rectangle, while NaN in second place gives (1, 0, 3, 4). In both cases the border of 2 is
    // kept and the action is still recorded.
    const RectCase rects[] = {
        { "g.drawRect([0, 0, 10, 10], Math.sqrt(-1));", { 0, 0, 10, 10 }, 0.0f },     // NaN border
        { "g.drawRect([0, 0, 10, 10], 1.0 / 0.0);", { 0, 0, 10, 10 }, 0.0f },         // infinite border
        { "g.drawRect(5, 2);", {}, 2.0f },                                             // area no array
        { "g.drawRect([1, 2, 3], 2);", {}, 2.0f },                                     // wrong length
        { "g.drawRect([1, Math.sqrt(-1), 3, 4], 2);", { 1, 0, 3, 4 }, 2.0f },         // one element cleaned
        { "g.drawRect([\"5\", 6, 7, 8], 1);", { 5, 6, 7, 8 }, 1.0f },                  // numbers in texts
        { "g.drawRect([1e300, 0, 10, 10], 1);", { 0, 0, 10, 10 }, 1.0f },              // beyond float: 0
    };

    for (auto& c : rects)
    {
        auto* r = f.single<A::drawRect> (c.code);
        ASSERT_NE (r, nullptr) << c.code;
        EXPECT_EQ (r->area, c.area) << c.code;
        EXPECT_EQ (r->borderSize, c.border) << c.code;
    }

    // The line's position is a whole number, its two ends are floats. 1e12 is beyond the int range
    // (about 2.1e9), so it has to be limited before the conversion to int; the NaN start becomes 0
    // and the valid end stays 20.
    auto* h = f.single<A::drawHorizontalLine> ("g.drawHorizontalLine(1e12, Math.sqrt(-1), 20);");
    ASSERT_NE (h, nullptr);
    EXPECT_EQ (h->y, (int) GraphicsObject::maxCoordinate) << "held at the int range, then at the renderer's range";
    EXPECT_EQ (h->left, 0.0f);
    EXPECT_EQ (h->right, 20.0f);

    // A text in hexadecimal form is read as alpha, red, green, blue: 0xFF112233 is an opaque
    // colour with red 0x11, green 0x22 and blue 0x33.
    auto* colour = f.single<A::setColour> ("g.setColour(\"0xFF112233\");");
    ASSERT_NE (colour, nullptr);
    EXPECT_EQ (colour->colour, juce::Colour (0xFF112233));
    colour = f.single<A::setColour> ("g.setColour(1.5);");
    ASSERT_NE (colour, nullptr);
    EXPECT_EQ (colour->colour, juce::Colour (0u)) << "a floating-point colour is transparent black";

    // JUCE has a justification called centredLeft, but the script names do not include it, so the
    // text falls back to centred in both directions instead of raising an error.
    auto* text = f.single<A::drawText> ("g.drawAlignedText(\"a\", [0, 0, 10, 10], \"centredLeft\");");
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->justification.getFlags(), juce::Justification::centred) << "unknown names are centred";
    text = f.single<A::drawText> ("g.drawAlignedText(\"a\", [0, 0, 10, 10], \"bottomRight\");");
    ASSERT_NE (text, nullptr);
    // JUCE's flags are added up: right is 2 and bottom is 16, together 18.
    EXPECT_EQ (text->justification.getFlags(), 18);

    auto* opacity = f.single<A::setOpacity> ("g.setOpacity(7);");
    ASSERT_NE (opacity, nullptr);
    EXPECT_EQ (opacity->alpha, 1.0f);
}

// The Graphics object keeps the name, height and spacing of the current font in fields of its own,
// next to the juce::Font it puts into the recorded action. Measuring uses these fields, which is
// why a script can measure text while it records and before anything is drawn.
TEST (GraphicsRecording, FontsAreLookedUpWhenRecordedAndMeasuredWithTheStoredValues)
{
    RecordingFixture f;

    EXPECT_EQ (f.graphics->getCurrentFontName(), "");
    EXPECT_EQ (f.graphics->getCurrentFontHeight(), 13.0f);
    EXPECT_EQ (f.graphics->getCurrentKerningFactor(), 0.0f);

    // Evaluated before any font call in this fixture, so the result depends only on the starting
    // values: no name, height 13, no spacing.
    const auto before = (double) f.script.eval ("g.getStringWidth(\"Hello\")");
    // A handler of its own gives the reference widths, so the script's result is compared with a
    // measurement that does not pass through the Graphics object.
    const CustomFontHandler fonts;
    EXPECT_NEAR (before, (double) fonts.getStringWidth ("Hello", "", 13.0f, 0.0f), 1.0e-4) << "13 points before any font call";
    // The counterpart to the check above: it shows that heights 13 and 14 give clearly different
    // widths for this text, so the match at 13 can't be a coincidence of the tolerance.
    EXPECT_GT (std::abs (before - (double) fonts.getStringWidth ("Hello", "", 14.0f, 0.0f)), 0.1) << "not the font object's 14";
    EXPECT_EQ (f.record ("g.getStringWidth(\"x\");").size(), 0) << "measuring records nothing";

    auto* font = f.single<A::setFont> ("g.setFont(\"Default\", 1.0 / 0.0);");
    ASSERT_NE (font, nullptr);
    EXPECT_EQ (f.graphics->getCurrentFontHeight(), 0.0f) << "an infinite size is cleaned to 0";
    // Measuring follows the cleaned height: 1.0 / 0.0 was stored as 0, and text of height 0 has a
    // width of 0.
    EXPECT_EQ ((double) f.script.eval ("g.getStringWidth(\"Hello\")"), 0.0);

    font = f.single<A::setFont> ("g.setFontWithSpacing(\"Default\", 20, 0.1);");
    ASSERT_NE (font, nullptr);
    EXPECT_FLOAT_EQ (font->font.getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (font->font.getExtraKerningFactor(), 0.1f);
    EXPECT_FLOAT_EQ (f.graphics->getCurrentKerningFactor(), 0.1f);
    EXPECT_EQ (f.graphics->getCurrentFontName(), "Default");

    // Runs after the spacing was set to 0.1, so a spacing of 0 afterwards can only come from this
    // call. Code that wants to keep its spacing has to use setFontWithSpacing again.
    f.record ("g.setFont(\"Default\", 18);");
    EXPECT_EQ (f.graphics->getCurrentKerningFactor(), 0.0f) << "setFont resets the spacing";
    EXPECT_EQ (f.graphics->getCurrentFontHeight(), 18.0f) << "the font fields survive the flush";
}

// The array holds start colour, x, y, end colour, x, y. A seventh element chooses radial or
// linear, and from the eighth on come pairs of a colour and its position. Fewer than six elements
// record nothing.
TEST (GraphicsRecording, GradientsFromArraysOfSixOrMoreElements)
{
    RecordingFixture f;

    auto* linear = f.single<A::setGradientFill> ("g.setGradientFill([0xFF000000, 0, 0, 0xFFFFFFFF, 0, 100]);");
    ASSERT_NE (linear, nullptr);
    EXPECT_FALSE (linear->gradient.isRadial);
    EXPECT_EQ (linear->gradient.point1, juce::Point<float> (0, 0));
    EXPECT_EQ (linear->gradient.point2, juce::Point<float> (0, 100));
    EXPECT_EQ (linear->gradient.getNumColours(), 2);
    // Index 1 is the end colour here because there are no further stops; an added stop would move
    // it to a higher index.
    EXPECT_EQ (linear->gradient.getColour (1), juce::Colour (0xFFFFFFFF));

    EXPECT_EQ (f.record ("g.setGradientFill([0xFF000000, 0, 0, 0xFFFFFFFF, 0]);").size(), 0) << "five elements";

    // Made only here, so the message checked below belongs to the call with the plain number and
    // not to the five-element array before it.
    script_test::LogCapture log;
    EXPECT_EQ (f.record ("g.setGradientFill(5);").size(), 0);
    EXPECT_TRUE (log.lastScriptError().contains ("Gradient Data is not sufficient"));

    // Eight elements: the flag at index 6 makes the gradient radial, and the red at index 7 has no
    // position after it. The missing position counts as 0, and JUCE replaces the first colour
    // instead of adding one there, so the black start becomes red and two colours remain.
    auto* extra = f.single<A::setGradientFill> ("g.setGradientFill([0xFF000000, 0, 0, 0xFFFFFFFF, 0, 100, true, 0xFFFF0000]);");
    ASSERT_NE (extra, nullptr);
    EXPECT_TRUE (extra->gradient.isRadial);
    ASSERT_EQ (extra->gradient.getNumColours(), 2) << "a colour at proportion 0 takes the place of the start colour";
    EXPECT_EQ (extra->gradient.getColour (0), juce::Colour (0xFFFF0000));

    // The same red, now followed by its position 0.5. It goes between black at 0 and white at 1,
    // so the gradient has three colours and the red sits at index 1.
    auto* stops = f.single<A::setGradientFill> ("g.setGradientFill([0xFF000000, 0, 0, 0xFFFFFFFF, 0, 100, false, 0xFFFF0000, 0.5]);");
    ASSERT_NE (stops, nullptr);
    ASSERT_EQ (stops->gradient.getNumColours(), 3);
    EXPECT_EQ (stops->gradient.getColourPosition (1), 0.5);
}

// The corner argument is either a number or an object with CornerSize and, if wanted, Rounded.
// Without Rounded the action is marked plain and one size serves the whole rectangle; with it,
// four flags choose the corners one by one.
TEST (GraphicsRecording, CornerDataChoosesPlainOrPerCornerRounding)
{
    RecordingFixture f;

    // Rounded is read in the order top left, top right, bottom left, bottom right. [true, false,
    // false, true] therefore rounds the two corners on one diagonal, a pattern that would show
    // left and right or top and bottom being swapped.
    auto* perCorner = f.single<A::fillRoundedRect> (
        "g.fillRoundedRectangle([0, 0, 50, 20], { CornerSize: 5, Rounded: [true, false, false, true] });");
    ASSERT_NE (perCorner, nullptr);
    EXPECT_FALSE (perCorner->plain);
    EXPECT_EQ (perCorner->cornerSize, 5.0f);
    EXPECT_TRUE (perCorner->topLeft);
    EXPECT_FALSE (perCorner->topRight);
    EXPECT_FALSE (perCorner->bottomLeft);
    EXPECT_TRUE (perCorner->bottomRight);

    auto* plain = f.single<A::fillRoundedRect> ("g.fillRoundedRectangle([0, 0, 50, 20], { CornerSize: 5 });");
    ASSERT_NE (plain, nullptr);
    EXPECT_TRUE (plain->plain);

    // A bare number is the short form of the plain case. The NaN border is cleaned to 0 without
    // affecting the corner size beside it.
    auto* number = f.single<A::drawRoundedRectangle> ("g.drawRoundedRectangle([0, 0, 50, 20], 4, Math.sqrt(-1));");
    ASSERT_NE (number, nullptr);
    EXPECT_TRUE (number->plain);
    EXPECT_EQ (number->cornerSize, 4.0f);
    EXPECT_EQ (number->borderSize, 0.0f);

    // A Rounded array that is too short still selects the per-corner form, so plain is false
    // although only one entry was given.
    auto* shortArray = f.single<A::fillRoundedRect> ("g.fillRoundedRectangle([0, 0, 50, 20], { CornerSize: 5, Rounded: [true] });");
    ASSERT_NE (shortArray, nullptr);
    EXPECT_FALSE (shortArray->plain);
    EXPECT_TRUE (shortArray->topLeft);
    EXPECT_FALSE (shortArray->topRight || shortArray->bottomLeft || shortArray->bottomRight) << "missing corners are square";
}

// Each transform is tested by where it sends one point, which states the intended effect without
// fixing the layout of the matrix.
TEST (GraphicsRecording, TransformsOfFlipAndRotate)
{
    RecordingFixture f;

    // A point before the transform and where it has to end up.
    struct Case { const char* code; juce::Point<float> in, out; };
    // The flips use only the width and height of the area. For x = 30 in [5, 5, 100, 40] the
    // result is 100 - 30 = 70; counting the area's position would give 5 + 105 - 30 = 80. In the
    // same way y = 7 becomes 40 - 7 = 33.
    const Case cases[] = {
        { "g.flip(true, [5, 5, 100, 40]);", { 30, 7 }, { 70, 7 } },      // x -> 100 - x
        { "g.flip(false, [5, 5, 100, 40]);", { 30, 7 }, { 30, 33 } },    // y -> 40 - y
        { "g.rotate(Math.sqrt(-1), [10, 10]);", { 3, 4 }, { 3, 4 } },    // NaN angle: identity
        { "g.rotate(Math.PI, [10, 10]);", { 0, 0 }, { 20, 20 } },
        { "g.rotate(Math.PI, 5);", { 1, 1 }, { -1, -1 } },               // bad centre: the origin
    };

    for (auto& c : cases)
    {
        auto* t = f.single<A::addTransform> (c.code);
        ASSERT_NE (t, nullptr) << c.code;
        const auto p = c.in.transformedBy (t->transform);
        // Compared with a tolerance because a rotation by pi goes through sine and cosine in
        // floating point and does not hit the whole numbers exactly.
        EXPECT_NEAR (p.x, c.out.x, 1.0e-4f) << c.code;
        EXPECT_NEAR (p.y, c.out.y, 1.0e-4f) << c.code;
    }
}

// A path argument is copied into the action, and when an area is given the copy is stretched to it
// during the call. The script's own path object keeps its coordinates, so one path can be drawn at
// several sizes.
TEST (GraphicsRecording, PathsAreCopiedAndFittedWhenRecorded)
{
    RecordingFixture f;
    // A closed triangle with the bounds (0, 0, 10, 5). Its sides differ, so the checks below can
    // tell stretching from uniform scaling.
    f.script.run ("p.startNewSubPath(0, 0); p.lineTo(10, 0); p.lineTo(10, 5); p.closeSubPath();");

    // Width and height are scaled separately: 10 x 5 becomes 20 x 20, which is a factor of 2
    // across and 4 down. The proportions of the path are not kept.
    auto* fitted = f.single<A::fillPath> ("g.fillPath(p, [100, 50, 20, 20]);");
    ASSERT_NE (fitted, nullptr);
    EXPECT_EQ (fitted->path.getBounds(), juce::Rectangle<float> (100, 50, 20, 20));

    // Any area that is the number 0 here means "draw the path where it is". The plain number as
    // last argument is the stroke thickness.
    auto* unscaled = f.single<A::drawPath> ("g.drawPath(p, 0, 1);");
    ASSERT_NE (unscaled, nullptr);
    EXPECT_EQ (unscaled->path.getBounds(), juce::Rectangle<float> (0, 0, 10, 5));
    EXPECT_EQ (unscaled->stroke.getStrokeThickness(), 1.0f);

    auto* styled = f.single<A::drawPath> ("g.drawPath(p, [0, 0, 5, 5], { Thickness: 3, EndCapStyle: \"rounded\", JointStyle: \"curved\" });");
    ASSERT_NE (styled, nullptr);
    EXPECT_EQ (styled->stroke.getStrokeThickness(), 3.0f);
    EXPECT_EQ (styled->stroke.getEndStyle(), juce::PathStrokeType::rounded);
    EXPECT_EQ (styled->stroke.getJointStyle(), juce::PathStrokeType::curved);

    // The record keeps the path of the call; later changes of the script path do not reach it.
    auto actions = f.record ("g.fillPath(p, 0); p.clear(); p.addRectangle([0, 0, 1, 1]);");
    ASSERT_EQ (actions.size(), 1);
    // By the end of the snippet the script path is a 1 x 1 rectangle, yet the action still has the
    // 10 x 5 bounds of the moment of the call.
    EXPECT_EQ (dynamic_cast<A::fillPath*> (actions[0])->path.getBounds(), juce::Rectangle<float> (0, 0, 10, 5));

    // A vertical line has width 0, so there is no factor that would stretch it to a width of 10.
    // Such a call is dropped instead of recording infinite or NaN coordinates.
    f.script.run ("p.clear(); p.startNewSubPath(0, 0); p.lineTo(0, 10);");
    EXPECT_EQ (f.record ("g.fillPath(p, [0, 0, 10, 10]);").size(), 0) << "a path without width";
    // A number or a text in place of the path object records nothing, and none of the three calls
    // stops the script.
    EXPECT_EQ (f.record ("g.fillPath(5, [0, 0, 10, 10]); g.drawPath(\"p\", 0, 1); g.drawDropShadowFromPath(1, [0, 0, 5, 5], 0, 3, [0, 0]);").size(), 0);

    f.script.run ("p.clear(); p.addRectangle([0, 0, 10, 10]);");
    EXPECT_EQ (f.record ("g.drawPath(p, [0, 0, 0, 10], 1);").size(), 0) << "an area without width";

    // The offset is applied to the area while recording: (10 + 5, 20 - 5) gives (15, 15), and the
    // size stays 30 x 40. The replay needs no separate offset.
    auto* shadow = f.single<A::drawDropShadowFromPath> ("g.drawDropShadowFromPath(p, [10, 20, 30, 40], 0xFF000000, 500, [5, -5]);");
    ASSERT_NE (shadow, nullptr);
    EXPECT_EQ (shadow->area, juce::Rectangle<float> (15, 15, 30, 40)) << "moved by the offset";
    EXPECT_EQ (shadow->radius, 254) << "radius limited";
}

// Triangles have no draw action of their own; they are recorded as ordinary fillPath and drawPath
// actions. Code that handles those two kinds handles triangles as well.
TEST (GraphicsRecording, TrianglesAreTheTurnedUnitTriangleFittedToTheArea)
{
    RecordingFixture f;

    // The area runs from x 10 to 30 and y 10 to 50. At y = 12 the triangle has grown by 2 / 40 of
    // its height, so it reaches only from 19.5 to 20.5: (20, 12) is inside and (11, 12) is not.
    auto* up = f.single<A::fillPath> ("g.fillTriangle([10, 10, 20, 40], 0);");
    ASSERT_NE (up, nullptr);
    EXPECT_EQ (up->path.getBounds(), juce::Rectangle<float> (10, 10, 20, 40));
    EXPECT_TRUE (up->path.contains (20, 12)) << "the apex is at the top centre";
    EXPECT_FALSE (up->path.contains (11, 12));

    // Turned first and fitted afterwards, so the result still fills the same area, with its bottom
    // at 10 + 40 = 50. The bounds are compared with a tolerance because the turned corners carry
    // rounding errors.
    auto* down = f.single<A::drawPath> ("g.drawTriangle([10, 10, 20, 40], Math.PI, 2);");
    ASSERT_NE (down, nullptr);
    EXPECT_NEAR (down->path.getBounds().getX(), 10.0f, 1.0e-3f);
    EXPECT_NEAR (down->path.getBounds().getBottom(), 50.0f, 1.0e-3f);
    EXPECT_TRUE (down->path.contains (20, 48)) << "turned by pi: the apex is at the bottom";
    EXPECT_EQ (down->stroke.getJointStyle(), juce::PathStrokeType::mitered);
    EXPECT_EQ (down->stroke.getEndStyle(), juce::PathStrokeType::butt);
}

// drawImage either records one drawImage action, or, when the name leads to no image, six ordinary
// actions that make the missing image visible. An area of width 0 records neither.
TEST (GraphicsRecording, ImagesDrawTheirStripOrThePlaceholder)
{
    RecordingFixture f;

    auto* image = f.single<A::drawImage> ("g.drawImage(\"knob\", [0, 0, 20, 20], 0, 40);");
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->scale, 2.0f) << "image width 40 / area width 20";
    EXPECT_EQ (image->yOffset, 40);

    // The scale is the image width divided by the area width, which would be 40 / 0 here.
    EXPECT_EQ (f.record ("g.drawImage(\"knob\", [0, 0, 0, 20], 0, 0);").size(), 0) << "an area of width 0";

    script_test::LogCapture log;
    // The six steps of the placeholder. The list serves as the expected length for the parent
    // without images at the end; the full sequence is compared just below.
    const juce::StringArray placeholder { "setColour", "fillRect", "setColour", "drawRect", "setFont", "drawText" };
    // The drawText after the failed image shows that the routine goes on. It also proves that the
    // placeholder ends where expected: its own text comes sixth, the script's text seventh.
    auto missing = f.record ("g.drawImage(\"nothing\", [1, 2, 30, 40], 0, 0); g.drawText(\"after\", [0, 0, 5, 5]);");
    auto types = typesOf (missing);
    EXPECT_EQ (types, juce::StringArray ({ "setColour", "fillRect", "setColour", "drawRect", "setFont", "drawText", "drawText" }));
    EXPECT_TRUE (log.lastScriptError().contains ("Image nothing not found"));
    EXPECT_EQ (dynamic_cast<A::setColour*> (missing[0])->colour, juce::Colour (0xFF808080));
    EXPECT_EQ (dynamic_cast<A::fillRect*> (missing[1])->area, juce::Rectangle<float> (1, 2, 30, 40));
    EXPECT_EQ (dynamic_cast<A::setColour*> (missing[2])->colour, juce::Colour (0xFF000000)) << "later drawing stays black";
    EXPECT_EQ (dynamic_cast<A::drawRect*> (missing[3])->borderSize, 1.0f);
    // The placeholder records a font of height 14 without going through setFont of the object, so
    // getStringWidth goes on measuring with the height the script had chosen.
    EXPECT_FLOAT_EQ (dynamic_cast<A::setFont*> (missing[4])->font.getHeight(), 14.0f);
    EXPECT_EQ (dynamic_cast<A::drawText*> (missing[5])->text, "XXX");
    EXPECT_EQ (f.graphics->getCurrentFontHeight(), 13.0f) << "the object's own font fields stay";

    // A routine whose parent holds no images records the same placeholder.
    juce::ReferenceCountedObjectPtr<GraphicsObject> orphan (new GraphicsObject (nullptr, nullptr));
    f.script.engine.registerNativeObject ("o", juce::var (orphan.get()));
    ASSERT_EQ (f.script.run ("o.drawImage(\"knob\", [0, 0, 20, 20], 0, 0);"), "");
    orphan->flush();
    DrawActions::Handler::Iterator it (&orphan->getDrawHandler());
    // Counted without stepping through the iterator, since only the length is compared here.
    EXPECT_EQ (it.getNumActions(), placeholder.size());
}

// beginLayer makes the following calls children of a new layer until its endLayer. The test covers
// nesting, an endLayer too many and one too few.
TEST (GraphicsRecording, LayersNestAndCloseAtTheFlush)
{
    RecordingFixture f;

    // The first rectangle and the inner layer belong to the outer layer, the second rectangle to
    // the inner one. Two of the three endLayer calls close both layers, so the last rectangle is
    // back at the top level.
    auto actions = f.record ("g.fillAll(1); g.beginLayer(false); g.fillRect([0, 0, 5, 5]);"
                             "g.beginLayer(true); g.fillRect([0, 0, 1, 1]); g.endLayer(); g.endLayer(); g.endLayer();"
                             "g.fillRect([1, 1, 1, 1]);");
    EXPECT_EQ (typesOf (actions), juce::StringArray ({ "fillAll", "layer", "fillRect" })) << "a third endLayer does nothing";
    auto* outer = dynamic_cast<DrawActions::ActionLayer*> (actions[1]);
    ASSERT_NE (outer, nullptr);
    // The argument of beginLayer arrives here: false for the outer layer, true for the inner one
    // below.
    EXPECT_FALSE (outer->wantsToDrawOnParent());
    ASSERT_EQ (outer->getNumChildren(), 2);
    auto* inner = dynamic_cast<DrawActions::ActionLayer*> (outer->getChild (1));
    ASSERT_NE (inner, nullptr);
    EXPECT_TRUE (inner->wantsToDrawOnParent());
    EXPECT_EQ (inner->getNumChildren(), 1);

    // A layer never closed holds everything after it; the next recording starts with none open.
    actions = f.record ("g.beginLayer(false); g.fillRect([0, 0, 1, 1]); g.fillEllipse([0, 0, 1, 1]);");
    ASSERT_EQ (actions.size(), 1);
    EXPECT_EQ (dynamic_cast<DrawActions::ActionLayer*> (actions[0])->getNumChildren(), 2);
    // The previous snippet left its layer open. If the flush did not close it, this rectangle
    // would end up inside that layer and no fillRect would show at the top level.
    EXPECT_EQ (typesOf (f.record ("g.fillRect([0, 0, 1, 1]);")), juce::StringArray ({ "fillRect" }));
}

// Post effects are attached to the innermost open layer and kept apart from its drawn children.
// Without an open layer the effects tried here log a message and are dropped.
TEST (GraphicsRecording, PostEffectsNeedALayerAndKeepTheirLimitedValues)
{
    RecordingFixture f;
    script_test::LogCapture log;

    // Twelve effect calls, of which eleven are kept: applyMask with 5 instead of a path is refused
    // and reported. The refused one comes last, so it doesn't shift the indexes of the others.
    auto actions = f.record ("g.beginLayer(false); g.gaussianBlur(150); g.gaussianBlur(-3); g.boxBlur(7);"
                             "g.applyGamma(1.5); g.applyHSL(10, 20, 30); g.applySharpness(-3); g.desaturate(); g.applySepia();"
                             "g.applyGradientMap(0xFF000000, 0xFFFFFFFF); g.applyVignette(0.5, 0.4, 0.3);"
                             "g.applyMask(p, [0, 0, 10, 10], true); g.applyMask(5, [0, 0, 10, 10], true); g.endLayer();");
    EXPECT_TRUE (log.lastScriptError().contains ("No valid path object supplied"));
    ASSERT_EQ (actions.size(), 1);
    auto* layer = dynamic_cast<DrawActions::ActionLayer*> (actions[0]);
    ASSERT_NE (layer, nullptr);
    EXPECT_TRUE (layer->wantsCachedImage()) << "a layer with post effects draws into an image";
    ASSERT_EQ (layer->getNumPostActions(), 11);

    // Indexes follow the order of the calls above, starting at 0: the two gaussian blurs are 0 and
    // 1, the box blur is 2 and the mask is 10. An effect inserted into the snippet moves every
    // later index.
    auto post = [layer] (int i) { return layer->getPostAction (i); };
    EXPECT_EQ (dynamic_cast<P::boxBlur*> (post (2))->blurAmount, 7);
    EXPECT_EQ (dynamic_cast<P::applyGamma*> (post (3))->gamma, 1.5f);
    auto* hsl = dynamic_cast<P::applyHSL*> (post (4));
    EXPECT_EQ (juce::Point<float> (hsl->hue, hsl->saturation), juce::Point<float> (10, 20));
    EXPECT_EQ (hsl->lightness, 30.0f);
    EXPECT_EQ (dynamic_cast<P::applySharpness*> (post (5))->delta, -3);
    EXPECT_NE (dynamic_cast<P::desaturate*> (post (6)), nullptr);
    EXPECT_NE (dynamic_cast<P::applySepia*> (post (7)), nullptr);
    EXPECT_EQ (dynamic_cast<P::applyGradientMap*> (post (8))->brightColour, juce::Colour (0xFFFFFFFF));
    EXPECT_EQ (dynamic_cast<P::applyVignette*> (post (9))->falloff, 0.3f);
    auto* mask = dynamic_cast<P::applyMask*> (post (10));
    ASSERT_NE (mask, nullptr);
    EXPECT_TRUE (mask->invert);
    EXPECT_TRUE (mask->needsScratchImage());

    // Cleared so that the next check can only be met by a message from the next call.
    log.lines.clear();
    EXPECT_EQ (f.record ("g.gaussianBlur(5);").size(), 0);
    EXPECT_TRUE (log.lastScriptError().contains ("You need to create a layer for gaussian blur"));

    // An unknown blend mode opens no layer: the effect after it goes to the enclosing layer.
    actions = f.record ("g.beginLayer(true); g.beginBlendLayer(\"Sparkle\", 0.5); g.desaturate(); g.endLayer(); g.fillRect([0, 0, 1, 1]);");
    EXPECT_EQ (typesOf (actions), juce::StringArray ({ "layer", "fillRect" })) << "the endLayer closed the enclosing layer";
    // The only effect in this snippet is desaturate, so the need for an image, seen above on a
    // layer with effects, is taken as the sign that it reached this layer.
    EXPECT_TRUE (dynamic_cast<DrawActions::ActionLayer*> (actions[0])->wantsCachedImage());

    log.lines.clear();
    // The same unknown mode without an enclosing layer: no layer is open when desaturate runs, so
    // it is refused like any effect outside a layer.
    EXPECT_EQ (f.record ("g.beginBlendLayer(\"Sparkle\", 0.5); g.desaturate();").size(), 0);
    EXPECT_TRUE (log.lastScriptError().contains ("You need to create a layer for desaturating"));

    // A known mode name does open a layer. It is one top-level action that carries the mode as a
    // number together with its alpha, and fillAll becomes its content.
    actions = f.record ("g.beginBlendLayer(\"Multiply\", 0.5); g.fillAll(0xFFFF0000); g.endLayer();");
    ASSERT_EQ (actions.size(), 1);
    auto* blend = dynamic_cast<DrawActions::BlendingLayer*> (actions[0]);
    ASSERT_NE (blend, nullptr);
    EXPECT_EQ (blend->getBlendMode(), 3);
    EXPECT_EQ (blend->getAlpha(), 0.5f);
}

// Calls the methods from C++ with raw doubles, so only the limits are tested and not the
// conversion from script values.
TEST (GraphicsRecording, BlurAmountsAreLimitedToZeroToHundred)
{
    juce::ReferenceCountedObjectPtr<GraphicsObject> g (new GraphicsObject (nullptr, nullptr));
    // Has to come first, because a blur without an open layer is refused and would leave nothing
    // to check.
    g->beginLayer (false);

    for (auto amount : { 150.0, -3.0, 7.9, std::nan ("") })
        g->gaussianBlur (amount);

    g->boxBlur (500);

    // Read without a flush: the layer is still open, so it is the current one and already holds
    // its effects.
    auto layer = g->getDrawHandler().getCurrentLayer();
    ASSERT_EQ (layer->getNumPostActions(), 5);
    // 150 is held at 100, -3 at 0, 7.9 loses its fraction and gives 7, and NaN gives 0. The box
    // blur of 500 follows as the fifth effect and has the same upper limit.
    const int expected[] = { 100, 0, 7, 0 };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (dynamic_cast<P::guassianBlur*> (layer->getPostAction (i))->blurAmount, expected[i]) << i;

    EXPECT_EQ (dynamic_cast<P::boxBlur*> (layer->getPostAction (4))->blurAmount, 100);
}

// addNoise takes an object with its own area, or a plain number whose area would have to come from
// a script component as parent. Unlike the layer effects above, it is recorded here without an
// open layer, as a top-level action.
TEST (GraphicsRecording, NoiseNeedsANumberOrAnObjectAndAnArea)
{
    RecordingFixture f;
    script_test::LogCapture log;

    // The parent here is no script component: a plain number has no area.
    EXPECT_EQ (f.record ("g.addNoise(0.5);").size(), 0);
    EXPECT_TRUE (log.lastScriptError().contains ("No valid area for noise map specified"));
    // A text with a number in it is not converted here, although the elements of an area array
    // are: "0.5" records nothing.
    EXPECT_EQ (f.record ("g.addNoise(\"0.5\"); g.addNoise([0.5]);").size(), 0) << "texts and arrays";

    // An integer is an amount like any number: it asks for the area too (and is not ignored).
    const auto linesBefore = log.lines.size();
    EXPECT_EQ (f.record ("g.addNoise(1);").size(), 0);
    // The message is the same as the one logged for 0.5, so its text alone would prove nothing.
    // The growing number of lines shows that the integer caused a message of its own.
    EXPECT_GT (log.lines.size(), linesBefore);
    EXPECT_TRUE (log.lastScriptError().contains ("No valid area for noise map specified"));

    // Both values are above their limits: alpha 3.0 is held at 1 and scaleFactor 10 at 2. The area
    // is stored in whole pixels.
    auto* noise = f.single<P::addNoise> ("g.addNoise({ alpha: 3.0, scaleFactor: 10, area: [0, 0, 20, 10], monochromatic: true });");
    ASSERT_NE (noise, nullptr);
    EXPECT_EQ (noise->alpha, 1.0f);
    EXPECT_EQ (noise->scaleFactor, 2.0f);
    EXPECT_EQ (noise->area, juce::Rectangle<int> (0, 0, 20, 10));
    EXPECT_TRUE (noise->monochromatic);

    noise = f.single<P::addNoise> ("g.addNoise({ alpha: 0.2, scaleFactor: -1, area: [0, 0, 20, 10] });");
    ASSERT_NE (noise, nullptr);
    EXPECT_EQ (noise->scaleFactor, 1.0f) << "-1 takes the last replay's scale (1 before any replay)";
}

// An object of the wrong kind is refused by its method and does not stop the script. A valid but
// unfinished markdown renderer is treated differently: it is reported and recorded anyway.
TEST (GraphicsRecording, ObjectsOfOtherKindsAreRefusedWithTheirMessages)
{
    RecordingFixture f;
    script_test::LogCapture log;

    // applyShader tells the script about the refusal through its result, so this one is evaluated
    // and not just run.
    EXPECT_FALSE ((bool) f.script.eval ("g.applyShader(5, [0, 0, 10, 10])"));
    EXPECT_EQ (f.record ("g.drawSVG(5, [0, 0, 1, 1], 1.0);").size(), 0);
    EXPECT_TRUE (log.lastScriptError().contains ("not a SVG object"));
    // "p" is a proper script object, so this tests the kind of object and not merely whether the
    // argument is one.
    EXPECT_EQ (f.record ("g.drawFFTSpectrum(p, [0, 0, 1, 1]);").size(), 0);
    EXPECT_EQ (f.record ("g.drawMarkdownText(p);").size(), 0);
    EXPECT_TRUE (log.lastScriptError().contains ("not a markdown renderer"));

    // A renderer without text bounds is reported, and its shared action recorded all the same.
    auto actions = f.record ("g.drawMarkdownText(md);");
    EXPECT_TRUE (log.lastScriptError().contains ("You have to call setTextBounds() before using this method"));
    ASSERT_EQ (actions.size(), 1);
    EXPECT_EQ (actions[0], f.markdown->action.get()) << "the same object, not a copy";
}

// The area is read from the script array during the call. If the array were only read at the
// replay, a script that reuses it for its next text would move the earlier one.
TEST (GraphicsRecording, FittedTextTakesItsAreaWhenRecorded)
{
    RecordingFixture f;

    auto* fitted = f.single<A::drawFittedText> ("var a = [1, 2, 30, 40]; g.drawFittedText(\"t\", a, \"left\", 2, 0.5); a[0] = 99;");
    ASSERT_NE (fitted, nullptr);
    EXPECT_TRUE (fitted->areaIsValid);
    EXPECT_EQ (fitted->area, juce::Rectangle<int> (1, 2, 30, 40)) << "a later change of the array does not reach the record";
    EXPECT_EQ (fitted->maxLines, 2);
    EXPECT_EQ (fitted->minScale, 0.5f);

    // Unlike a path call with a bad argument, this one is recorded, with a flag that tells the
    // replay to skip it. The line count of -5 is raised to 1.
    fitted = f.single<A::drawFittedText> ("g.drawFittedText(\"t\", \"area\", \"left\", -5, 0.5);");
    ASSERT_NE (fitted, nullptr);
    EXPECT_FALSE (fitted->areaIsValid) << "draws nothing";
    EXPECT_EQ (fitted->maxLines, 1);

    // The position is cleaned per element: 10 stays and NaN becomes 0, so the text keeps its
    // column.
    auto* multi = f.single<A::drawMultiLineText> ("g.drawMultiLineText(\"a\\nb\", [10, Math.sqrt(-1)], 200, \"right\", 1.5);");
    ASSERT_NE (multi, nullptr);
    EXPECT_EQ (multi->startX, 10);
    EXPECT_EQ (multi->baselineY, 0);
    EXPECT_EQ (multi->maxLineWidth, 200);
    // 2 is JUCE's flag for right.
    EXPECT_EQ (multi->justification.getFlags(), 2);
}

// A script loop could otherwise fill memory with a single paint routine. Actions past the limit
// are dropped while the script runs on to its end without an error.
TEST (GraphicsRecording, ARecordingStopsAtItsCapWithOneMessage)
{
    RecordingFixture f;
    script_test::LogCapture log;

    const auto n = GraphicsObject::maxActionsPerRecording;
    // 50 calls more than the limit, enough to show both that the surplus is dropped and that it is
    // not reported call by call.
    auto actions = f.record ("for (var i = 0; i < " + juce::String (n + 50) + "; i++) g.fillRect([0, 0, 1, 1]);");
    EXPECT_EQ (actions.size(), n);

    // Counts the log lines that contain the message; one line per dropped call would give 50.
    int numMessages = 0;

    for (auto& l : log.lines)
        numMessages += l.contains ("drawing calls in one paint routine") ? 1 : 0;

    EXPECT_EQ (numMessages, 1);
    // The count belongs to a single recording, and the flush inside record starts it again.
    EXPECT_EQ (f.record ("g.fillRect([0, 0, 1, 1]);").size(), 1) << "the next recording starts afresh";
}

// Runs wrong types, huge numbers, NaN and infinity through the script and then replays the result.
// Each call has to return without a script error, and the recorded fallbacks have to be drawable.
TEST (GraphicsRecording, HostileArgumentsNeverCrash)
{
    RecordingFixture f;
    // Gives "p" a real shape, so the path calls in the list get as far as their geometry instead
    // of ending at an empty path.
    f.script.run ("p.addStar([50, 50], 5, 10, 40, 0);");

    const char* calls[] = {
        "g.fillRect(undefined);", "g.drawRect(\"x\", {});", "g.drawLine(1e308, -1e308, Math.sqrt(-1), 1.0 / 0.0, -5);",
        "g.fillEllipse([1e30, 1e30, 1e30, 1e30]);", "g.drawEllipse([0, 0, 1e30, 1e30], 1e30);",
        "g.setFont(5, {});", "g.drawText(undefined, undefined);", "g.drawAlignedTextShadow(\"a\", [0, 0, 50, 20], \"left\", 5);",
        "g.drawAlignedTextShadow(\"a\", [0, 0, 50, 20], \"left\", { Radius: 1e9, Spread: -1e9, Offset: [1e20, 3] });",
        "g.drawMultiLineText(\"a\", 5, 1e20, 5, Math.sqrt(-1));", "g.drawImage(5, 5, 5, 5);",
        "g.drawDropShadow([0, 0, 1e20, 5], 5, 1e20);", "g.addDropShadowFromAlpha(\"x\", -1e20);",
        "g.drawTriangle([0, 0, 1, 1], 1e30, 1e30);", "g.fillPath(p, [0, 0, 1e38, 1e38]);",
        "g.drawPath(p, [Math.sqrt(-1), 0, 10, 10], { Thickness: 1e30 });", "g.rotate(1e30, [1e30, 1e30]);",
        "g.flip(true, 5);", "g.beginBlendLayer(5, 5);", "g.beginBlendLayer(\"\", 1);", "g.applyMask(p, 5, 5);",
        "g.setGradientFill([1, Math.sqrt(-1), 1e39, 2, 0, 0, 1, 5, 1e30, 6]);", "g.getStringWidth(undefined);",
        "g.fillRoundedRectangle([0, 0, 5, 5], { CornerSize: 1e30, Rounded: 7 });",
    };

    // The calls run one by one but are collected into one recording, as there is no flush in
    // between.
    for (auto* c : calls)
        EXPECT_EQ (f.script.run (c), "") << c;

    // Everything recorded replays into an image without trouble.
    f.graphics->flush();
    juce::Image img (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (img);
    DrawActions::Handler::Iterator it (&f.graphics->getDrawHandler());

    // The actions share one juce::Graphics, so colours, fonts and transforms set by one of them
    // act on those that follow, as in a real paint.
    while (auto a = it.getNextAction())
        a->perform (g);

    // A lower bound and not an exact count, because some calls, getStringWidth for one, record
    // nothing.
    EXPECT_GT (it.getNumActions(), 20) << "the calls recorded their fallbacks";
}

// The limit follows from 2^31 / 256 = 8388608. The test reads the recorded fields and bounds of
// each action, so a value that slips through is found at its source and not as an overflow inside
// the renderer.
TEST (GraphicsRecording, HostileGeometryIsRecordedInsideTheRenderersRange)
{
    // JUCE's software renderer holds device coordinates times 256 in ints: everything that
    // reaches it must stay well inside +-8.4 million pixels, also after the recorded
    // rotations and flips and a replay scale of 2.
    RecordingFixture f;
    // The path object itself accepts coordinates of any size. The limit can therefore only be
    // applied when the path is recorded.
    juce::ReferenceCountedObjectPtr<PathObject> bigPath (new PathObject (nullptr));
    f.script.engine.registerNativeObject ("big", juce::var (bigPath.get()));
    EXPECT_EQ (f.script.run ("big.startNewSubPath(0, 0); big.lineTo(1e30, 1e30); p.addStar([50, 50], 5, 10, 40, 0);"), "");
    // Makes sure the huge extent really is in the path. Otherwise the later check that this path
    // is not recorded could pass for the wrong reason.
    ASSERT_GT (bigPath->getPath().getBounds().getWidth(), 1.0e29f);

    // L is the limit for positions, T the smaller-scale one for stroke widths, corner sizes and
    // line spacing.
    const auto L = GraphicsObject::maxCoordinate;
    const auto T = GraphicsObject::maxThickness;
    // Checks the far edges as well as the origin: [9e5, 9e5, 9e5, 9e5] has modest numbers but ends
    // at 1.8e6. A NaN fails too, because each comparison with NaN is false.
    const auto inRange = [L] (juce::Rectangle<float> r)
    {
        return r.getX() >= -L && r.getY() >= -L && r.getRight() <= L && r.getBottom() <= L;
    };

    // Covers the drawing calls with huge positions, sizes and thicknesses. Entries 0, 2, 4, 8 and
    // 14 are used again by number for the replay at the end, so new calls are best added after
    // them.
    const char* calls[] = {
        "g.fillEllipse([1e30, 1e30, 1e30, 1e30]);", "g.fillEllipse([-1e30, -1e30, 1e30, 1e30]);",
        "g.drawEllipse([0, 0, 1e30, 1e30], 1e30);", "g.fillRect([9e5, 9e5, 9e5, 9e5]);", "g.drawRect([0, 0, 1e30, 5], 1e30);",
        "g.drawLine(1e30, -1e30, 1e30, 5, 1e30);", "g.drawHorizontalLine(5, -1e30, 1e30);", "g.drawVerticalLine(-1e12, -1e30, 1e30);",
        "g.fillRoundedRectangle([0, 0, 1e30, 1e30], 1e30);", "g.drawRoundedRectangle([1e30, 0, 1e30, 1e30], 1e30, 1e30);",
        "g.drawText(\"a\", [1e30, 1e30, 10, 10]);", "g.drawMultiLineText(\"a\", [1e30, 1e30], 1e30, \"left\", 1e30);",
        "g.drawTriangle([0, 0, 1e30, 1e30], 1, 1e30);", "g.fillTriangle([1e30, 1e30, 1e30, 1e30], 1);",
        "g.fillPath(p, [0, 0, 1e38, 1e38]);", "g.drawPath(p, [-1e30, 0, 1e30, 10], { Thickness: 1e30 });",
        "g.drawPath(p, [0, 0, 10, 10], { Thickness: 1e30 });", "g.fillPath(big, 0);", "g.drawPath(big, 0, 1);",
        "g.setGradientFill([1, 1e30, -1e30, 2, 1e30, 0]);",
        "g.drawAlignedTextShadow(\"a\", [0, 0, 50, 20], \"left\", { Radius: 3, Offset: [1e20, -1e20] });",
        "g.drawDropShadow([2e9, 2e9, 2e9, 2e9], 5, 3);", "g.drawFittedText(\"a\", [2e9, 0, 2e9, 10], \"left\", 1, 1);",
        "g.drawDropShadowFromPath(p, [0, 0, 10, 10], 5, 3, [1e30, 1e30]);",
    };

    for (auto* c : calls)
        EXPECT_EQ (f.script.run (c), "") << c;

    // Rotations about far centres and flips over huge areas: each alone, and many in a row.
    juce::String turns;

    // Three transforms in each of 50 rounds, 150 in all. The centre of the last rotation moves on
    // by 4e5 per round, up to 1.96e7, so the offsets would add up even if each single turn were
    // acceptable.
    for (int i = 0; i < 50; ++i)
        turns << "g.rotate(3.14159, [1e30, 1e30]); g.flip(true, [0, 0, 2e9, 2e9]); g.rotate(1.5, [" << (i * 4.0e5) << ", -9e5]);";

    EXPECT_EQ (f.script.run (turns), "");
    f.graphics->flush();

    // Rebuilds the transform in force during the replay, starting from the identity.
    juce::AffineTransform accumulated;
    int numChecked = 0, numPaths = 0, numTransforms = 0;
    DrawActions::Handler::Iterator it (&f.graphics->getDrawHandler());

    while (auto a = it.getNextAction())
    {
        const auto type = typeOf (a.get());
        ++numChecked;

        if (auto* t = dynamic_cast<A::addTransform*> (a.get()))
        {
            ++numTransforms;
            // A transform added later acts on the coordinates first and the earlier ones follow,
            // the same order in which juce::Graphics::addTransform combines them. The other way
            // round would check positions that do not occur in the replay.
            accumulated = t->transform.followedBy (accumulated);
            // Tested after each step and not just at the end, since a drawing call may come
            // between any two transforms. Rotations and flips keep lengths, so the translation is
            // the part that can grow.
            EXPECT_LE (std::abs (accumulated.getTranslationX()), L);
            EXPECT_LE (std::abs (accumulated.getTranslationY()), L);
        }
        else if (auto* r = dynamic_cast<A::fillRect*> (a.get()))        EXPECT_TRUE (inRange (r->area)) << type;
        else if (auto* dr = dynamic_cast<A::drawRect*> (a.get()))       EXPECT_TRUE (inRange (dr->area) && std::abs (dr->borderSize) <= T) << type;
        else if (auto* fe = dynamic_cast<A::fillEllipse*> (a.get()))    EXPECT_TRUE (inRange (fe->area)) << type;
        else if (auto* de = dynamic_cast<A::drawEllipse*> (a.get()))    EXPECT_TRUE (inRange (de->area) && de->thickness <= T) << type;
        else if (auto* fr = dynamic_cast<A::fillRoundedRect*> (a.get())) EXPECT_TRUE (inRange (fr->area) && fr->cornerSize <= T) << type;
        else if (auto* rr = dynamic_cast<A::drawRoundedRectangle*> (a.get()))
            EXPECT_TRUE (inRange (rr->area) && rr->cornerSize <= T && rr->borderSize <= T) << type;
        else if (auto* l = dynamic_cast<A::drawLine*> (a.get()))
            EXPECT_TRUE (inRange ({ l->x1, l->y1, 0, 0 }) && inRange ({ l->x2, l->y2, 0, 0 }) && l->thickness <= T) << type;
        else if (auto* hl = dynamic_cast<A::drawHorizontalLine*> (a.get()))
            EXPECT_TRUE (inRange ({ hl->left, (float) hl->y, hl->right - hl->left, 1 })) << type;
        else if (auto* vl = dynamic_cast<A::drawVerticalLine*> (a.get()))
            EXPECT_TRUE (inRange ({ (float) vl->x, vl->top, 1, vl->bottom - vl->top })) << type;
        else if (auto* tx = dynamic_cast<A::drawText*> (a.get()))        EXPECT_TRUE (inRange (tx->area)) << type;
        else if (auto* ml = dynamic_cast<A::drawMultiLineText*> (a.get()))
            EXPECT_TRUE (inRange ({ (float) ml->startX, (float) ml->baselineY, 0, 0 }) && std::abs ((float) ml->maxLineWidth) <= L
                         && ml->leading <= T) << type;
        else if (auto* fp = dynamic_cast<A::fillPath*> (a.get()))        { ++numPaths; EXPECT_TRUE (inRange (fp->path.getBounds())) << type; }
        else if (auto* dp = dynamic_cast<A::drawPath*> (a.get()))
        {
            ++numPaths;
            EXPECT_TRUE (inRange (dp->path.getBounds()) && dp->stroke.getStrokeThickness() <= T) << type;
        }
        else if (auto* gr = dynamic_cast<A::setGradientFill*> (a.get()))
            EXPECT_TRUE (inRange ({ gr->gradient.point1.x, gr->gradient.point1.y, 0, 0 }) && inRange ({ gr->gradient.point2.x, gr->gradient.point2.y, 0, 0 })) << type;
        else if (auto* ts = dynamic_cast<A::drawTextShadow*> (a.get()))
            EXPECT_TRUE (inRange ({ (float) ts->shadow.offset.x, (float) ts->shadow.offset.y, 0, 0 })) << type;
        else if (auto* ds = dynamic_cast<A::drawDropShadow*> (a.get()))  EXPECT_TRUE (inRange (ds->area.toFloat())) << type;
        else if (auto* ft = dynamic_cast<A::drawFittedText*> (a.get()))  EXPECT_TRUE (inRange (ft->area.toFloat())) << type;
        else if (auto* sp = dynamic_cast<A::drawDropShadowFromPath*> (a.get())) EXPECT_TRUE (inRange (sp->area)) << type;
        else
        {
            // An action without a branch above is a failure, so a new kind of call in the list
            // can't pass without a range check being written for it.
            ADD_FAILURE() << "unchecked action " << type;
            --numChecked;
        }
    }

    EXPECT_EQ (numChecked, it.getNumActions());
    // The five are drawTriangle, fillTriangle and the three calls that fit "p" to an area. The two
    // calls with "big" and no area are the ones dropped.
    EXPECT_EQ (numPaths, 5) << "the two paths of unbounded extent are not recorded; fitted ones are";
    // Together with the next line this shows that the limit is applied to single transforms: some
    // are kept and some are left out, instead of the whole series being refused.
    EXPECT_GT (numTransforms, 0);
    EXPECT_LT (numTransforms, 150) << "the turns that would move the drawing too far are left out";

    // A sane drawing keeps its exact values.
    auto* e = f.single<A::fillEllipse> ("g.fillEllipse([0.1, 0.3, 10.7, 999999.5]);");
    ASSERT_NE (e, nullptr);
    // Compared exactly: limiting must leave values that are already inside the range unchanged,
    // even close to a million.
    EXPECT_EQ (e->area, juce::Rectangle<float> (0.1f, 0.3f, 10.7f, 999999.5f));

    // The whole hostile recording replays at scale 2 (the sanitizer build checks the renderer).
    EXPECT_EQ (f.script.run (juce::String (calls[0]) + calls[2] + turns + calls[4] + calls[8] + calls[14]), "");
    f.graphics->flush();
    juce::Image img (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (img);
    // Set before the replay, so the recorded transforms are combined with it and coordinates reach
    // the renderer at twice their recorded size.
    g.addTransform (juce::AffineTransform::scale (2.0f));
    DrawActions::Handler::Iterator replay (&f.graphics->getDrawHandler());

    while (auto a = replay.getNextAction())
        a->perform (g);

    // Five drawing calls with one action each, plus the turns. That the same number of turns is
    // kept as before shows that the accumulated transform starts again from the identity with each
    // recording.
    EXPECT_EQ (replay.getNumActions(), numTransforms + 5);
}

} // namespace
