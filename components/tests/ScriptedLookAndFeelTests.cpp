// Widgets drawn by an interface script's look-and-feel functions: knobs, linear sliders and
// toggle buttons painted into images and probed; the property object the function receives;
// the base look when no function draws; separate recordings per widget; a failing function;
// a busy script engine (compile or callback) showing the previous drawing; the fonts; the
// controller's global look-and-feel drawing through the global script object.

#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"
#include "components/look_and_feel/ScriptedStyleSheetLookAndFeel.h"
#include "WidgetTestSupport.h"
#include "quor_test/ExternalProgram.h"
#include "components/look_and_feel/WidgetColourIds.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/PanelWithProcessorConnection.h"
#include "core/processors/EffectProcessorChain.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/tests/SynthTestProcessors.h"
#include "tools/complex_data/AhdsrGraph.h"
#include "tools/complex_data/FilterGraph.h"
#include "components/widgets/CustomKeyboard.h"
#include "components/widgets/IndexComboBox.h"
#include "components/widgets/QuComboBox.h"
#include "core/main_controller/MainController.h"
#include "quor_test/MessagePump.h"
#include "scripting/api_objects/InterfaceApiRegistration.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/graphics/PathObject.h"
#include "tools/complex_data/QuorAudioThumbnail.h"
#include "tools/complex_data/TableEditor.h"
#include "tools/simple_css/CSSRootComponent.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>

namespace
{
using namespace quor;
using ScriptingObjects::ScriptedLookAndFeel;

/** The interface processor with the API objects and a "Test" object: keep(name, value)
    stores a value, hit(name) counts calls by name (from any thread). */
struct LafProcessor : public JavascriptMidiProcessor
{
    // The constructor just stores the registration callback; LafFixture compiles afterwards. The
    // methods it puts on the "Test" object capture this processor by pointer, so an engine that
    // holds them must not outlive it, which is why the destructor clears the engine first.
    explicit LafProcessor (MainController* mc) : JavascriptMidiProcessor (mc, "Interface")
    {
        apiObjectRegistration = [this] (JavascriptMidiProcessor& p, QuorJavascriptEngine& engine)
        {
            registerInterfaceApiObjects (engine, p, nullptr);
            auto* test = new juce::DynamicObject();

            test->setMethod ("keep", [this] (const juce::var::NativeFunctionArgs& a)
            {
                const juce::ScopedLock sl (lock);
                // The value goes in under its name and replaces what was there, so a test that
                // paints several times reads the object of the last call. Without arguments the
                // name is the empty string, and with one argument the stored value is void.
                kept[a.numArguments > 0 ? a.arguments[0].toString() : juce::String()] = a.numArguments > 1 ? a.arguments[1] : juce::var();
                return juce::var();
            });
            test->setMethod ("hit", [this] (const juce::var::NativeFunctionArgs& a)
            {
                const juce::ScopedLock sl (lock);
                ++hits[a.numArguments > 0 ? a.arguments[0].toString() : juce::String()];
                return juce::var();
            });

            engine.registerNativeObject ("Test", juce::var (test));
        };
    }

    // Cleaning the engine up here, in the body of the most derived destructor, means that lock,
    // kept and hits still exist while script objects are released. Members are destroyed after
    // this body, and the "Test" methods reach them through the captured pointer.
    ~LafProcessor() override { cleanupEngine(); }

    // The value is returned as a var copy, which keeps its own reference to an object it holds, so
    // it stays usable after the lock is released and after a later keep of the same name. An
    // unknown name is inserted with a void value, hence the lock even for a lookup.
    juce::var get (const juce::String& name)
    {
        const juce::ScopedLock sl (lock);
        return kept[name];
    }

    int hitsOf (const juce::String& name)
    {
        const juce::ScopedLock sl (lock);
        return hits[name];
    }

    // Gives null when nothing was kept under the name or when the kept value is another kind of
    // object. The pointer carries no reference: it stays valid while the entry in kept or the
    // script holds the object, so resetting the processor can leave it dangling.
    ScriptedLookAndFeel* lafObject (const juce::String& name)
    {
        return dynamic_cast<ScriptedLookAndFeel*> (get (name).getObject());
    }

    // Guards both maps below. Drawing functions may run on the scripting thread while the test
    // thread reads counts and properties.
    juce::CriticalSection lock;
    // The entries are owning references. A look-and-feel object kept here lives at least until its
    // entry is replaced or the processor goes, and one test relies on that by destroying the
    // processor to make the object die.
    std::map<juce::String, juce::var> kept;
    std::map<juce::String, int> hits;
};

// Appends empty bodies for the other callbacks to the given init code, so a test writes just the
// part it needs. The newline before the first function keeps it separate from init code that ends
// without one, or that ends in a line comment.
juce::String withCallbacks (const juce::String& onInit)
{
    juce::String s = onInit;
    s << "\nfunction onNoteOn()\n{\n}\nfunction onNoteOff()\n{\n}\nfunction onController()\n{\n}\n"
      << "function onTimer()\n{\n}\nfunction onControl(number, value)\n{\n}\n";
    return s;
}

/** A controller with the interface processor, its script compiled. */
struct LafFixture
{
    // Parses, compiles and then waits until drawing functions can run, so a test can paint as soon
    // as the fixture exists. Failures are recorded with EXPECT, since gtest's fatal assertions
    // cannot return from a constructor; the test body therefore still runs after a failed compile.
    explicit LafFixture (const juce::String& onInit)
    {
        processor = std::make_unique<LafProcessor> (&mc);
        EXPECT_TRUE (processor->parseSnippetsFromString (withCallbacks (onInit))) << processor->getLastParseError();

        // The three results are shared with the callback by value. If the wait below gives up
        // after its 20 seconds, this constructor moves on and its locals disappear, but a late
        // callback still writes to memory that it owns a share of.
        auto done = std::make_shared<std::atomic<bool>> (false);
        auto ok = std::make_shared<std::atomic<bool>> (false);
        auto message = std::make_shared<juce::String>();

        processor->compileScript ([done, ok, message] (const JavascriptProcessor::SnippetResult& r)
        {
            ok->store (r.r.wasOk());
            *message = r.r.getErrorMessage();
            // Stored last on purpose: message is a plain String, and the atomic store is what
            // publishes it. Once the waiting thread sees done as true, it also sees the outcome
            // and the complete error text.
            done->store (true);
        });

        EXPECT_TRUE (test::pumpUntil ([done] { return done->load(); }, 20000)) << "no compile result";
        EXPECT_TRUE (ok->load()) << *message;

        // The result arrives while the compile still holds the render lock's write side and
        // the script lock; a look-and-feel function runs only once both are free.
        EXPECT_TRUE (test::pumpUntil ([this]
        {
            // Both locks are tried rather than waited for, because this runs inside the message
            // pump and must return so that messages continue to be handled. The two guards let go
            // again at the end of each poll, so the wait itself leaves nothing locked.
            ReadWriteSpinLock::ScopedTryReadLock rl (mc.getJavascriptThreadPool().getLookAndFeelRenderLock());
            const juce::ScopedTryLock sl (processor->getScriptLock());
            return rl.ok() && sl.isLocked();
        }, 20000));
    }

    // The processor was built with a pointer to mc, so it has to be destroyed before the
    // controller. The order of the members below gives the same result; the explicit reset makes
    // the dependency visible.
    ~LafFixture() { processor.reset(); }

    MainController mc;
    std::unique_ptr<LafProcessor> processor;
};

/** The text label JUCE gives every combo box. */
juce::Label& labelOf (juce::ComboBox& box)
{
    // Looks at direct children and takes the first label. The function returns a reference, so
    // there is no null for callers to check; a box without a label ends in the exception below,
    // which gtest reports as a failed test.
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return *label;

    throw std::logic_error ("a combo box without its label");
}

// Renders a component and its children without a window. The image starts fully transparent and
// has the size of the component, so bounds must be set before the call, and a pixel that nothing
// painted reads as 0.
juce::Image paint (juce::Component& c)
{
    juce::Image img (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (img);
    c.paintEntireComponent (g, false);
    return img;
}

/** The width of the run of red pixels from the left edge on the middle row. */
int redRunWidth (const juce::Image& img)
{
    // Counts from x = 0 until the first pixel that is not exactly opaque red, so a blended edge
    // pixel ends the run. A picture without red at the left gives 0 and a fully red row gives the
    // image width.
    const int y = img.getHeight() / 2;
    int x = 0;

    while (x < img.getWidth() && img.getPixelAt (x, y).getARGB() == 0xFFFF0000u)
        ++x;

    return x;
}

/** A knob function that fills the left part by valueNormalized: red on black. */
const char* fillByValue =
    "function(g, obj)\n"
    "{\n"
    "    Test.hit(\"draw\");\n"
    "    Test.keep(\"props\", obj);\n"
    "    if (obj.value > 8) missingFunction();\n"
    "    g.fillAll(0xFF000000);\n"
    "    g.setColour(0xFFFF0000);\n"
    "    g.fillRect([0, 0, obj.area[2] * obj.valueNormalized, obj.area[3]]);\n"
    "}\n";

// Registers one function for rotary and linear sliders and keeps the object as "laf" so C++ can
// fetch it. The function counts the call and keeps its property object before it can fail, so a
// failing call is counted as well. At value 3 of 0 to 10 and a width of 100 it fills 100 * 0.3 =
// 30 pixels.
juce::String localKnobScript()
{
    return juce::String ("const var laf = Content.createLocalLookAndFeel();\n"
                         "Test.keep(\"laf\", laf);\n"
                         "laf.registerFunction(\"drawRotarySlider\", ")
           + fillByValue + ");\n"
                           "laf.registerFunction(\"drawLinearSlider\", "
           + fillByValue + ");\n";
}

// The range is set before the value because a slider constrains its value to the current range.
// With 0 to 10 over a width of 100 pixels, each unit of value is worth 10 red pixels, which is
// where the expected widths in the tests come from.
void makeKnob (juce::Slider& s, double value)
{
    s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s.setRange (0.0, 10.0, 0.01);
    s.setValue (value, juce::dontSendNotification);
    s.setBounds (0, 0, 100, 40);
}

/** The skewed proportion as python computes it. */
double pythonProportion (double value, double start, double end, double skew)
{
    // Has a separate interpreter evaluate the formula, so the expected number does not come from
    // the code under test. For 2.5 in 0 to 10 with skew 0.3 this is 0.25 ** 0.3, about 0.6598. The
    // 17 decimal places keep the inputs close enough for the 1e-12 comparisons.
    const auto code = "print(repr(((" + juce::String (value, 17) + " - " + juce::String (start, 17) + ") / (" + juce::String (end, 17)
                      + " - " + juce::String (start, 17) + ")) ** " + juce::String (skew, 17) + "))";

    juce::String out;

    // NaN marks a python3 that is absent or fails. Callers assert on it before comparing, so the
    // failure points at the helper program and not at the mapping.
    if (test::runProgram ({ "python3", "-c", code }, &out) != 0)
        return std::nan ("");

    return out.trim().getDoubleValue();
}

//==============================================================================
TEST (ScriptedLookAndFeelDrawing, KnobFillsByItsValueAndTheFunctionSeesTheWidgetState)
{
    LafFixture f (localKnobScript());
    auto* object = f.processor->lafObject ("laf");
    ASSERT_NE (object, nullptr);
    EXPECT_FALSE (object->isGlobal());

    // Declared before the widgets that use it, so it is destroyed after them. JUCE expects a
    // look-and-feel to outlive its last use by a component, and the knob also drops it explicitly
    // at the end of the test.
    ScriptedLookAndFeel::LocalLaf laf (object);
    juce::Component parent;
    parent.setName ("Frame");
    juce::Slider knob;
    parent.addAndMakeVisible (knob);
    makeKnob (knob, 3.0);

    struct Case { double value; int expectedRed; };

    // Expected widths are 100 * value / 10, so 5.5 gives 55. The cases stop at 8.0 because the
    // script function calls a missing function for values above 8; exactly 8 still draws.
    for (auto c : { Case { 0.0, 0 }, Case { 3.0, 30 }, Case { 5.5, 55 }, Case { 8.0, 80 } })
    {
        knob.setValue (c.value, juce::dontSendNotification);
        knob.setLookAndFeel (&laf);
        const auto img = paint (knob);
        EXPECT_EQ (redRunWidth (img), c.expectedRed) << c.value;
        // The last column stays black even at 80 red pixels, which shows that the script's own
        // background fill reached the right edge and that the width above was not cut off by
        // another drawing.
        EXPECT_EQ (img.getPixelAt (99, 20).getARGB(), 0xFF000000u) << c.value;
    }

    // The function draws the whole knob: the text box is gone.
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);

    // The property object, with a skewed range, colours, an ID and component properties.
    knob.setRange (0.0, 10.0, 0.01);
    knob.setSkewFactor (0.3);
    knob.setValue (2.5, juce::dontSendNotification);
    knob.setName ("Cutoff");
    knob.setComponentID ("Knob1");
    knob.setTextValueSuffix (" Hz");
    knob.setColour (itemColour1Id, juce::Colour (0xFF112233));
    knob.setColour (textColourId, juce::Colour (0x80FFFFFF));
    // A component property named like one of the built-in ones must not replace it: "area" below
    // is still expected to be the knob's bounds. The unrelated "custom" property is expected to be
    // passed through to the script.
    knob.getProperties().set ("area", "not mine");
    knob.getProperties().set ("custom", 42);
    paint (knob);

    const auto props = f.processor->get ("props");
    auto* o = props.getDynamicObject();
    ASSERT_NE (o, nullptr);

    const auto expectedNormalized = pythonProportion (2.5, 0.0, 10.0, 0.3);
    ASSERT_FALSE (std::isnan (expectedNormalized));
    EXPECT_NEAR ((double) o->getProperty ("valueNormalized"), expectedNormalized, 1e-12);

    // The properties are added in the order in which the look is expected to write them. A
    // DynamicObject keeps insertion order and the comparison is made on JSON text, so a change in
    // order fails the test just like a missing or additional property.
    juce::DynamicObject::Ptr expected (new juce::DynamicObject());
    expected->setProperty ("id", "Knob1");
    expected->setProperty ("enabled", true);
    expected->setProperty ("text", "Cutoff");
    expected->setProperty ("area", juce::Array<juce::var> { 0.0, 0.0, 100.0, 40.0 });
    // The slider's interval of 0.01 gives two decimals, and the suffix set above is appended: 2.5
    // becomes "2.50 Hz".
    expected->setProperty ("valueAsText", "2.50 Hz");
    expected->setProperty ("value", 2.5);
    // Copied from the received object because the JSON comparison would otherwise demand equal
    // digits down to the last one. The number itself has already been compared with python's
    // result within 1e-12.
    expected->setProperty ("valueNormalized", o->getProperty ("valueNormalized"));
    expected->setProperty ("valueSuffixString", "2.50 Hz");
    expected->setProperty ("suffix", " Hz");
    expected->setProperty ("skew", 0.3);
    expected->setProperty ("min", 0.0);
    expected->setProperty ("max", 10.0);
    expected->setProperty ("clicked", false);
    expected->setProperty ("hover", false);
    // Colours travel as 64-bit integers so that a value with a high alpha, such as 0xFF112233,
    // stays positive instead of wrapping to a negative 32-bit integer. A colour that was not set
    // on the knob is expected as 0.
    expected->setProperty ("bgColour", (juce::int64) 0);
    expected->setProperty ("itemColour1", (juce::int64) 0xFF112233u);
    expected->setProperty ("itemColour2", (juce::int64) 0);
    expected->setProperty ("textColour", (juce::int64) 0x80FFFFFFu);
    expected->setProperty ("parentName", "Frame");
    expected->setProperty ("custom", 42);

    EXPECT_EQ (juce::JSON::toString (props, true), juce::JSON::toString (juce::var (expected.get()), true));

    knob.setLookAndFeel (nullptr);
}

TEST (ScriptedLookAndFeelDrawing, LinearSliderPropertiesAndTwoValueRange)
{
    LafFixture f (localKnobScript());
    ScriptedLookAndFeel::LocalLaf laf (f.processor->lafObject ("laf"));

    struct Case
    {
        juce::Slider::SliderStyle style;
        double min, max, expectedMin, expectedMax;
    };

    // The plain slider is expected to report 0 and 1 for the range properties, although its value
    // is 4, and its min and max entries here are not used. The two-value slider reports its real
    // handles, 2 and 6. Divided by the slider range of 10, the normalized values are 0 and 0.1,
    // then 0.2 and 0.6.
    for (auto c : { Case { juce::Slider::LinearHorizontal, 2.0, 6.0, 0.0, 1.0 },
                    Case { juce::Slider::TwoValueHorizontal, 2.0, 6.0, 2.0, 6.0 } })
    {
        juce::Slider s;
        s.setSliderStyle (c.style);
        s.setRange (0.0, 10.0, 0.0);
        s.setBounds (0, 0, 100, 20);

        // A two-value slider has two handles and no single main value, so it has to be set through
        // its own call. The interval of 0 in the range leaves the values unsnapped.
        if (c.style == juce::Slider::TwoValueHorizontal)
            s.setMinAndMaxValues (c.min, c.max, juce::dontSendNotification);
        else
            s.setValue (4.0, juce::dontSendNotification);

        s.setLookAndFeel (&laf);
        paint (s);
        s.setLookAndFeel (nullptr);

        auto* o = f.processor->get ("props").getDynamicObject();
        ASSERT_NE (o, nullptr);
        EXPECT_EQ ((int) o->getProperty ("style"), (int) c.style);
        EXPECT_DOUBLE_EQ ((double) o->getProperty ("valueRangeStyleMin"), c.expectedMin);
        EXPECT_DOUBLE_EQ ((double) o->getProperty ("valueRangeStyleMax"), c.expectedMax);
        EXPECT_DOUBLE_EQ ((double) o->getProperty ("valueRangeStyleMinNormalized"), c.expectedMin / 10.0);
        EXPECT_DOUBLE_EQ ((double) o->getProperty ("valueRangeStyleMaxNormalized"), c.expectedMax / 10.0);
    }
}

TEST (ScriptedLookAndFeelDrawing, WithoutAFunctionTheBaseLookDrawsPixelForPixel)
{
    // The object does have a function, but under a name that none of these widgets asks for. It
    // would fill everything red, so calling it by mistake would show up in each comparison below.
    LafFixture f ("const var laf = Content.createLocalLookAndFeel();\nTest.keep(\"laf\", laf);\n"
                  "laf.registerFunction(\"drawSomethingElse\", function(g, obj) { g.fillAll(0xFFFF0000); });\n");
    ScriptedLookAndFeel::LocalLaf laf (f.processor->lafObject ("laf"));
    GlobalQuorLookAndFeel base;

    // Each widget in this test comes as a pair with identical state that differs in its look
    // alone. One is drawn by the scripted look and the other by the base look, so any differing
    // pixel comes from the look.
    juce::Slider a, b;

    for (auto* s : { &a, &b })
    {
        makeKnob (*s, 6.5);
        // The text box is a child component and would be painted too. Switching it off on both
        // knobs leaves the slider drawing itself as the thing being compared.
        s->setTextBoxStyle (juce::Slider::NoTextBox, false, -1, -1);
    }

    a.setLookAndFeel (&laf);
    b.setLookAndFeel (&base);
    EXPECT_TRUE (test::samePixels (paint (a), paint (b)));

    juce::ToggleButton ta ("On"), tb ("On");

    for (auto* t : { &ta, &tb })
    {
        t->setBounds (0, 0, 80, 24);
        t->setToggleState (true, juce::dontSendNotification);
    }

    ta.setLookAndFeel (&laf);
    tb.setLookAndFeel (&base);
    EXPECT_TRUE (test::samePixels (paint (ta), paint (tb)));

    // A combo box keeps the base look's box and its label's text.
    juce::ComboBox ca, cb;

    for (auto* c : { &ca, &cb })
    {
        c->setBounds (0, 0, 120, 28);
        c->addItemList ({ "One", "Two" }, 1);
        // addItemList numbers the items from the given offset of 1, so ID 2 selects "Two" and both
        // labels have text to show.
        c->setSelectedId (2, juce::dontSendNotification);
    }

    ca.setLookAndFeel (&laf);
    cb.setLookAndFeel (&base);
    EXPECT_TRUE (test::samePixels (paint (ca), paint (cb)));
    EXPECT_TRUE (labelOf (ca).isVisible()) << "the label shows the text when the script draws no box";

    for (auto* c : std::initializer_list<juce::Component*> { &a, &b, &ta, &tb, &ca, &cb })
        c->setLookAndFeel (nullptr);
}

/** Two knobs at 3 and 7 drawn by the object's local look-and-feel. */
struct TwoKnobs
{
    explicit TwoKnobs (ScriptedLookAndFeel* object) : laf (object)
    {
        makeKnob (a, 3.0);
        makeKnob (b, 7.0);
        a.setLookAndFeel (&laf);
        b.setLookAndFeel (&laf);
    }

    ~TwoKnobs()
    {
        a.setLookAndFeel (nullptr);
        b.setLookAndFeel (nullptr);
    }

    // Declared before the two sliders, because members are destroyed in reverse order and the look
    // must still exist when they go.
    ScriptedLookAndFeel::LocalLaf laf;
    juce::Slider a, b;
};

TEST (ScriptedLookAndFeelDrawing, TwoKnobsKeepSeparateRecordingsAndABusyEngineShowsThePreviousDrawing)
{
    LafFixture f (localKnobScript());
    auto* object = f.processor->lafObject ("laf");
    TwoKnobs knobs (object);
    auto& a = knobs.a;
    auto& b = knobs.b;

    EXPECT_EQ (redRunWidth (paint (a)), 30);
    EXPECT_EQ (redRunWidth (paint (b)), 70);
    // The object holds one recording for each widget, not one for each function. If both knobs
    // shared a recording, the second paint would overwrite the first and the busy rounds below
    // would show 70 for both.
    EXPECT_EQ (object->getNumCachedGraphics(), 2);

    // Another thread holds the render lock's write side (as a compile does), then the
    // script lock (as a callback does): the script is not called, each knob shows its
    // own previous drawing.
    for (int busy = 0; busy < 2; ++busy)
    {
        // Two flags form a handshake with the helper thread: held tells the test that the lock is
        // really taken, and release tells the thread to give it back. Without the first, the
        // paints could run before the lock is held and call the script after all.
        std::atomic<bool> held { false }, release { false };

        std::thread other ([&]
        {
            if (busy == 0)
            {
                ReadWriteSpinLock::ScopedWriteLock sl (f.mc.getJavascriptThreadPool().getLookAndFeelRenderLock());
                held = true;

                while (! release.load())
                    std::this_thread::yield();
            }
            else
            {
                const juce::ScopedLock sl (f.processor->getScriptLock());
                held = true;

                while (! release.load())
                    std::this_thread::yield();
            }
        });

        while (! held.load())
            std::this_thread::yield();

        // The new values would give widths of 50 and 10 if the function ran. Seeing 30 and 70
        // together with an unchanged call count shows that the old recordings were replayed and
        // the script was left alone.
        const int callsBefore = f.processor->hitsOf ("draw");
        a.setValue (5.0, juce::dontSendNotification);
        b.setValue (1.0, juce::dontSendNotification);
        EXPECT_EQ (redRunWidth (paint (a)), 30) << busy;
        EXPECT_EQ (redRunWidth (paint (b)), 70) << busy;
        // The checks made while the helper thread runs are non-fatal. An ASSERT would return from
        // the test with the thread still joinable, and destroying a joinable std::thread
        // terminates the program.
        EXPECT_EQ (f.processor->hitsOf ("draw"), callsBefore) << busy;

        // The release has to come before the join, since the other thread spins on this flag while
        // it holds the lock.
        release = true;
        other.join();

        // Free again: the functions run and draw the new values.
        EXPECT_EQ (redRunWidth (paint (a)), 50) << busy;
        EXPECT_EQ (redRunWidth (paint (b)), 10) << busy;
        // Puts back the starting values and paints both knobs, so the recordings again show 30 and
        // 70 when the second round takes the script lock.
        a.setValue (3.0, juce::dontSendNotification);
        b.setValue (7.0, juce::dontSendNotification);
        paint (a);
        paint (b);
    }

}

TEST (ScriptedLookAndFeelDrawing, AFailingFunctionShowsItsLastDrawingOnceThenTheBaseLookAndIsReportedOnce)
{
    LafFixture f (localKnobScript());
    auto* object = f.processor->lafObject ("laf");
    ScriptedLookAndFeel::LocalLaf laf (object);
    GlobalQuorLookAndFeel base;

    juce::Slider knob, twin;
    makeKnob (knob, 4.0);
    // The twin is given the value that the failing knob will have later, 9.0, so that once the
    // script has failed both should show the same base drawing.
    makeKnob (twin, 9.0);
    knob.setLookAndFeel (&laf);
    EXPECT_EQ (redRunWidth (paint (knob)), 40);

    // Installs itself as the JUCE logger for the rest of the test and puts the previous one back
    // in its destructor, so an early exit cannot leave a pointer to a dead logger behind. It
    // collects the lines so that the reports can be counted.
    struct Log : public juce::Logger
    {
        Log() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
        ~Log() override { juce::Logger::setCurrentLogger (previous); }
        void logMessage (const juce::String& m) override { lines.add (m); }
        juce::Logger* previous;
        juce::StringArray lines;
    } log;

    knob.setValue (9.0, juce::dontSendNotification); // the function fails above 8
    // The script would have to fill 90 pixels here. The failed call instead shows the last
    // successful recording, made at value 4, so the width stays at 40 for this one paint.
    EXPECT_EQ (redRunWidth (paint (knob)), 40);
    EXPECT_TRUE (object->getLastError().contains ("not a function")) << object->getLastError();

    // From now on the base look, and the function is not called again.
    const int calls = f.processor->hitsOf ("draw");
    // The scripted look has taken the text box off the knob, so the twin needs the same setting
    // before their pixels can match.
    twin.setTextBoxStyle (juce::Slider::NoTextBox, false, -1, -1);
    twin.setLookAndFeel (&base);
    EXPECT_TRUE (test::samePixels (paint (knob), paint (twin)));
    // The comparison is made twice because the failure must stay in force: a second paint must
    // neither try the function again nor return to the old recording. The call count below
    // confirms it.
    EXPECT_TRUE (test::samePixels (paint (knob), paint (twin)));
    EXPECT_EQ (f.processor->hitsOf ("draw"), calls);

    // The error was reported once, with the function's name.
    int reports = 0;

    // Only lines that contain both the function's name and the error text are counted, so
    // unrelated log output does not disturb the result.
    for (auto& l : log.lines)
        if (l.contains ("drawRotarySlider") && l.contains ("not a function"))
            ++reports;

    EXPECT_EQ (reports, 1) << log.lines.joinIntoString ("\n");

    knob.setLookAndFeel (nullptr);
    twin.setLookAndFeel (nullptr);
}

TEST (ScriptedLookAndFeelDrawing, ToggleButtonFollowsItsStateAndSeesItsProperties)
{
    LafFixture f ("const var laf = Content.createLocalLookAndFeel();\nTest.keep(\"laf\", laf);\n"
                  "laf.registerFunction(\"drawToggleButton\", function(g, obj)\n"
                  "{\n"
                  "    Test.keep(\"props\", obj);\n"
                  "    g.fillAll(obj.value ? 0xFF00FF00 : 0xFF0000FF);\n"
                  "    if (obj.over) { g.setColour(0xFFFFFFFF); g.fillRect([0, 0, 4, 4]); }\n"
                  "});\n");
    ScriptedLookAndFeel::LocalLaf laf (f.processor->lafObject ("laf"));

    juce::ToggleButton button ("Bypass");
    button.setBounds (0, 0, 60, 20);
    button.setComponentID ("Button1");
    button.setLookAndFeel (&laf);

    struct Case { bool state; juce::uint32 centre; };

    // The state goes off, on and off again, so a recording that was made once and then reused for
    // the other state would fail on the second or third paint.
    for (auto c : { Case { false, 0xFF0000FFu }, Case { true, 0xFF00FF00u }, Case { false, 0xFF0000FFu } })
    {
        button.setToggleState (c.state, juce::dontSendNotification);
        const auto img = paint (button);
        EXPECT_EQ (img.getPixelAt (30, 10).getARGB(), c.centre);
        // The script paints a white square of 4 by 4 pixels in this corner when obj.over is true.
        // Seeing the background colour here shows that the flag arrived as false.
        EXPECT_EQ (img.getPixelAt (1, 1).getARGB(), c.centre); // not highlighted
    }

    auto* o = f.processor->get ("props").getDynamicObject();
    ASSERT_NE (o, nullptr);
    EXPECT_EQ (o->getProperty ("id").toString(), "Button1");
    EXPECT_EQ (o->getProperty ("text").toString(), "Bypass");
    EXPECT_EQ (juce::JSON::toString (o->getProperty ("area"), true), "[0.0, 0.0, 60.0, 20.0]");
    EXPECT_FALSE ((bool) o->getProperty ("down"));
    EXPECT_FALSE ((bool) o->getProperty ("parentName").isString()); // no parent
    EXPECT_FALSE (o->hasProperty ("parentType"));

    button.setEnabled (false);
    paint (button);
    // The fallback for a missing property is true, so this passes just when "enabled" was really
    // delivered as false.
    EXPECT_FALSE ((bool) f.processor->get ("props").getProperty ("enabled", true));

    button.setLookAndFeel (nullptr);
}

//==============================================================================
/** Every kind of combo box the framework shows: JUCE's own, the submenu box of node
    editors, the index box and the script interface's box. */
std::vector<std::unique_ptr<juce::ComboBox>> everyKindOfComboBox()
{
    // The boxes are held by pointer because components cannot be copied and the list mixes
    // subclasses. Each one gets a name of its own, which the test prints to tell which kind
    // failed.
    std::vector<std::unique_ptr<juce::ComboBox>> boxes;
    boxes.push_back (std::make_unique<juce::ComboBox> ("Plain"));
    boxes.push_back (std::make_unique<SubmenuComboBox> ("Submenu"));
    boxes.push_back (std::make_unique<IndexComboBox> ("Index"));
    boxes.push_back (std::make_unique<QuComboBox> ("Script"));
    return boxes;
}

TEST (ScriptedLookAndFeelDrawing, ComboBoxesOfEveryKindDrawThroughTheScriptWithTheirStateAndHideTheirLabel)
{
    LafFixture f ("const var laf = Content.createLocalLookAndFeel();\nTest.keep(\"laf\", laf);\n"
                  "laf.registerFunction(\"drawComboBox\", function(g, obj)\n"
                  "{\n"
                  "    Test.keep(\"props\", obj);\n"
                  "    g.fillAll(obj.active ? 0xFF00FF00 : 0xFF0000FF);\n"
                  "    if (obj.enabled) { g.setColour(0xFFFFFFFF); g.fillRect([0, 0, 4, 4]); }\n"
                  "});\n");
    ScriptedLookAndFeel::LocalLaf laf (f.processor->lafObject ("laf"));

    struct Case
    {
        const char* name;
        juce::StringArray items;
        int selectedId;
        bool enabled;
        const char* text;
        bool active, enabledProperty;
    };

    // The property "enabled" is not simply the component's state: a box without items is enabled
    // as a component but reaches the script as disabled. "active" follows the selection alone, so
    // the disabled box with "One" chosen is still active and its centre is painted green.
    const Case cases[] = {
        { "no items", {}, 0, true, "(no choices)", false, false },
        { "nothing chosen", { "One", "Two" }, 0, true, "Pick one", false, true },
        { "second chosen", { "One", "Two" }, 2, true, "Two", true, true },
        { "disabled", { "One", "Two" }, 1, false, "One", true, false },
    };

    for (auto& box : everyKindOfComboBox())
    {
        SCOPED_TRACE (box->getName().toStdString());
        box->setBounds (0, 0, 120, 28);
        box->setComponentID ("Box1");
        box->setTextWhenNothingSelected ("Pick one");
        box->setTextWhenNoChoicesAvailable ("(no choices)");
        box->setColour (itemColour3Id, juce::Colour (0xFF123456));
        box->setColour (textColourId, juce::Colour (0xFF654321));
        box->setLookAndFeel (&laf);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // The same box goes through all cases one after another. Clearing the list first
            // removes the previous items and selection, so a case does not inherit the choice of
            // the one before it.
            box->clear (juce::dontSendNotification);
            box->addItemList (c.items, 1);
            box->setSelectedId (c.selectedId, juce::dontSendNotification);
            box->setEnabled (c.enabled);

            const auto img = paint (*box);
            EXPECT_EQ (img.getPixelAt (60, 14).getARGB(), c.active ? 0xFF00FF00u : 0xFF0000FFu);
            // The corner is white when the script saw "enabled" as true; otherwise it shows the
            // same fill as the centre. Together the two pixels tell all combinations of the two
            // flags apart.
            EXPECT_EQ (img.getPixelAt (1, 1).getARGB(), c.enabledProperty ? 0xFFFFFFFFu : (c.active ? 0xFF00FF00u : 0xFF0000FFu));

            auto* o = f.processor->get ("props").getDynamicObject();
            ASSERT_NE (o, nullptr);
            EXPECT_EQ (o->getProperty ("id").toString(), "Box1");
            EXPECT_EQ (o->getProperty ("text").toString(), c.text);
            EXPECT_EQ ((bool) o->getProperty ("active"), c.active);
            EXPECT_EQ ((bool) o->getProperty ("enabled"), c.enabledProperty);
            EXPECT_FALSE ((bool) o->getProperty ("hover"));
            // The colour set under itemColour3Id is the one the script receives as "bgColour" for
            // a combo box; the text colour keeps its name.
            EXPECT_EQ ((juce::int64) o->getProperty ("bgColour"), (juce::int64) 0xFF123456);
            EXPECT_EQ ((juce::int64) o->getProperty ("textColour"), (juce::int64) 0xFF654321);
            EXPECT_EQ (juce::JSON::toString (o->getProperty ("area"), true), "[0.0, 0.0, 120.0, 28.0]");
            EXPECT_FALSE (o->hasProperty ("parentType"));

            // The function draws the text: the label never shows over it.
            box->resized();
            EXPECT_FALSE (labelOf (*box).isVisible());
        }

        box->setLookAndFeel (nullptr);
    }
}

TEST (ScriptedLookAndFeelDrawing, DeadWidgetsLeaveTheGraphicsCacheAndADestroyedObjectDrawsTheBase)
{
    LafFixture f (localKnobScript());
    auto* object = f.processor->lafObject ("laf");
    ScriptedLookAndFeel::LocalLaf laf (object);

    // Each knob lives for one round, paints once and is destroyed. With value 1 the width is 10,
    // and a recording left over from an earlier knob at the same address must not count as an
    // additional entry afterwards.
    for (int i = 0; i < 20; ++i)
    {
        juce::Slider knob;
        makeKnob (knob, 1.0);
        knob.setLookAndFeel (&laf);
        EXPECT_EQ (redRunWidth (paint (knob)), 10);
        knob.setLookAndFeel (nullptr);
    }

    // Each new knob finds the entries of the dead ones gone.
    EXPECT_LE (object->getNumCachedGraphics(), 1);

    // The object goes with the script values that hold it: the local look-and-feel then
    // draws the base look.
    GlobalQuorLookAndFeel base;
    juce::Slider knob, twin;
    makeKnob (knob, 5.0);
    makeKnob (twin, 5.0);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, -1, -1);
    twin.setTextBoxStyle (juce::Slider::NoTextBox, false, -1, -1);
    knob.setLookAndFeel (&laf);
    twin.setLookAndFeel (&base);

    // Destroying the processor releases the script engine and the kept map, and with them the
    // references to the object. The raw pointer taken at the start of the test dangles from here
    // on, so the test now asks the look, which is expected to report null.
    f.processor.reset();
    EXPECT_EQ (laf.getLookAndFeelObject().get(), nullptr);
    EXPECT_TRUE (test::samePixels (paint (knob), paint (twin)));

    knob.setLookAndFeel (nullptr);
    twin.setLookAndFeel (nullptr);
}

TEST (ScriptedLookAndFeelDrawing, GlobalObjectIsOnePerControllerAndDrawsThroughTheControllersLookAndFeel)
{
    LafFixture f ("const var a = Engine.createGlobalScriptLookAndFeel();\n"
                  "const var b = Engine.createGlobalScriptLookAndFeel();\n"
                  "Test.keep(\"a\", a); Test.keep(\"b\", b);\n"
                  "a.setGlobalFont(\"Default\", 22.0);\n"
                  "a.registerFunction(\"drawRotarySlider\", function(g, obj) { g.fillAll(0xFFFF0000); });\n");

    auto* a = f.processor->lafObject ("a");
    ASSERT_NE (a, nullptr);
    // The script calls the factory twice and gets the same object both times. The controller's
    // current object is that one as well, so a function registered through one variable applies to
    // both.
    EXPECT_EQ (a, f.processor->lafObject ("b"));
    EXPECT_TRUE (a->isGlobal());
    EXPECT_EQ (f.mc.getCurrentScriptLookAndFeel().get(), a);

    auto& global = GlobalQuorLookAndFeel::getGlobalFor (f.mc);
    // The controller's global look is itself a forwarding look that finds its object through the
    // controller. That is why a knob with this look draws red although the look was never given
    // the object directly.
    auto* laf = dynamic_cast<ScriptedLookAndFeel::Laf*> (&global);
    ASSERT_NE (laf, nullptr);
    EXPECT_EQ (laf->getLookAndFeelObject().get(), a);

    juce::Slider knob;
    makeKnob (knob, 2.0);
    knob.setLookAndFeel (&global);
    EXPECT_EQ (paint (knob).getPixelAt (90, 30).getARGB(), 0xFFFF0000u);
    knob.setLookAndFeel (nullptr);

    // The font queries answer with the script's global font.
    juce::ComboBox box;
    juce::TextButton button;
    EXPECT_FLOAT_EQ (laf->getComboBoxFont (box).getHeight(), 22.0f);
    EXPECT_FLOAT_EQ (laf->getPopupMenuFont().getHeight(), 22.0f);
    EXPECT_FLOAT_EQ (laf->getTextButtonFont (button, 30).getHeight(), 22.0f);
    EXPECT_FLOAT_EQ (laf->getAlertWindowTitleFont().getHeight(), 22.0f);
    EXPECT_FLOAT_EQ (laf->getAlertWindowMessageFont().getHeight(), 22.0f);
    EXPECT_FLOAT_EQ (laf->getAlertWindowFont().getHeight(), 22.0f);

    // Without a script object the fonts are the base look's.
    MainController plain;
    // This look belongs to a controller in which no script ran, so it has no object to ask. Its
    // fonts are compared with a plain base look, not with fixed numbers, and stay correct if the
    // base sizes change.
    ScriptedLookAndFeel::Laf none (&plain);
    GlobalQuorLookAndFeel base;
    EXPECT_EQ (none.getLookAndFeelObject().get(), nullptr);
    EXPECT_FLOAT_EQ (none.getComboBoxFont (box).getHeight(), base.getComboBoxFont (box).getHeight());
    EXPECT_FLOAT_EQ (none.getPopupMenuFont().getHeight(), base.getPopupMenuFont().getHeight());
}

TEST (ScriptedLookAndFeelDrawing, NormalisedValueIsThePlainSkewedMapping)
{
    struct Case { double value, start, end, skew; };

    // The reference is (value - start) / (end - start) raised to the skew. For 7 in 5 to 9 with
    // skew 2 this is (2 / 4) squared = 0.25. A start other than zero and skews on both sides of 1
    // are covered.
    for (auto c : { Case { 2.5, 0.0, 10.0, 1.0 }, Case { 2.5, 0.0, 10.0, 0.3 }, Case { 500.0, 20.0, 20000.0, 0.2299 },
                    Case { 7.0, 5.0, 9.0, 2.0 } })
    {
        const auto expected = pythonProportion (c.value, c.start, c.end, c.skew);
        ASSERT_FALSE (std::isnan (expected));
        EXPECT_NEAR (ScriptedLookAndFeel::Laf::normalise (c.value, c.start, c.end, c.skew), expected, 1e-12) << c.value;
    }

    // Clamped to 0..1, and no NaN from an empty range or NaN input.
    EXPECT_EQ (ScriptedLookAndFeel::Laf::normalise (-4.0, 0.0, 10.0, 0.5), 0.0);
    // Without clamping, 40 in 0 to 10 at skew 0.5 would be the square root of 4, so 2. The case of
    // -4 above would raise -0.4 to a fractional power, which is NaN, and the empty range 3 to 3
    // below would divide by zero.
    EXPECT_EQ (ScriptedLookAndFeel::Laf::normalise (40.0, 0.0, 10.0, 0.5), 1.0);
    EXPECT_EQ (ScriptedLookAndFeel::Laf::normalise (1.0, 3.0, 3.0, 1.0), 0.0);
    EXPECT_EQ (ScriptedLookAndFeel::Laf::normalise (std::nan (""), 0.0, 1.0, 1.0), 0.0);
}

} // namespace

namespace
{
TEST (ScriptedLookAndFeelDrawing, TableRowsAndCellsDrawThroughTheScriptOrTheirDefaults)
{
    LafFixture f ("const var laf = Content.createLocalLookAndFeel();\nTest.keep(\"laf\", laf);\n"
                  "laf.registerFunction(\"drawTableCell\", function(g, obj)\n"
                  "{\n"
                  "    Test.keep(\"cell\", obj);\n"
                  "    g.fillAll(obj.columnIndex == 0 ? 0xFFFF0000 : 0xFF00FF00);\n"
                  "});\n");
    ScriptedLookAndFeel::LocalLaf laf (f.processor->lafObject ("laf"));

    ScriptTableListModel::LookAndFeelData data;
    data.bgColour = juce::Colour (0xFF000000);
    data.itemColour = juce::Colour (0xFF445566);
    data.textColour = juce::Colour (0xFFFFFFFF);

    // Row, size and flags are fixed and just the column varies: row 3, 40 by 20 pixels, selected,
    // not clicked, hovered. The script picks red for column 0 and green for the others, so the
    // pixel shows which index arrived.
    auto drawCell = [&] (int column)
    {
        juce::Image img (juce::Image::ARGB, 40, 20, true);
        juce::Graphics g (img);
        laf.drawTableCell (g, data, "Cell", 3, column, 40, 20, true, false, true);
        return img;
    };

    EXPECT_EQ (drawCell (0).getPixelAt (20, 10).getARGB(), 0xFFFF0000u);
    EXPECT_EQ (drawCell (1).getPixelAt (20, 10).getARGB(), 0xFF00FF00u);

    const auto cell = f.processor->get ("cell");
    // The kept object belongs to the last cell drawn, so columnIndex is 1. The expected text is
    // parsed and printed again so that both sides have the same number format. The data has no
    // second item colour set, hence the 0.
    EXPECT_EQ (juce::JSON::toString (cell, true),
               juce::JSON::toString (juce::JSON::parse (juce::String ("{\"bgColour\": ") + juce::String (0xFF000000u)
                                                        + ", \"itemColour\": " + juce::String (0xFF445566u)
                                                        + ", \"itemColour2\": 0, \"textColour\": " + juce::String (0xFFFFFFFFu)
                                                        + ", \"text\": \"Cell\", \"rowIndex\": 3, \"columnIndex\": 1,"
                                                          " \"selected\": true, \"clicked\": false, \"hover\": true,"
                                                          " \"area\": [0.0, 0.0, 40.0, 20.0]}"),
                                     true));

    // No row function: the default rows. Odd rows show bgColour, even rows a grey tint on it,
    // selected rows a stronger one.
    auto drawRow = [&] (int row, bool selected)
    {
        juce::Image img (juce::Image::ARGB, 40, 20, true);
        juce::Graphics g (img);
        laf.drawTableRowBackground (g, data, row, 40, 20, selected, false);
        return img.getPixelAt (20, 10);
    };

    // The four rows are compared by brightness on a black background, which checks the order and
    // not exact shades: plain odd, plain even, selected odd, selected even. The last one is
    // brightest because the even tint and the selection add up.
    const auto odd = drawRow (1, false), even = drawRow (2, false), evenSelected = drawRow (2, true), oddSelected = drawRow (1, true);
    EXPECT_EQ (odd.getARGB(), 0xFF000000u);
    EXPECT_GT (even.getRed(), odd.getRed());
    EXPECT_GT (oddSelected.getRed(), even.getRed());
    EXPECT_GT (evenSelected.getRed(), oddSelected.getRed());
    EXPECT_EQ (even.getRed(), even.getBlue());

    // The default cell: text in textColour inside the 3-pixel inset, nothing outside it.
    ScriptTableListModel::LookAndFeelMethods defaults;
    juce::Image img (juce::Image::ARGB, 60, 20, true);
    {
        juce::Graphics g (img);
        defaults.drawTableCell (g, data, "WWWW", 0, 0, 60, 20, false, false, false);
    }

    // With a 3-pixel inset in 60 by 20, text may touch x from 3 to 56 and y from 3 to 16. The
    // image starts transparent, so a nonzero alpha anywhere else is ink outside that box. The
    // count afterwards rules out passing because nothing was drawn.
    int inked = 0;

    for (int y = 0; y < 20; ++y)
    {
        for (int x = 0; x < 60; ++x)
        {
            const bool inside = x >= 3 && x < 57 && y >= 3 && y < 17;

            if (img.getPixelAt (x, y).getAlpha() > 0)
            {
                EXPECT_TRUE (inside) << x << "," << y;
                ++inked;
            }
        }
    }

    EXPECT_GT (inked, 20);
}

TEST (ScriptedLookAndFeelDrawing, ThumbnailOptionsComeBackFromTheScriptSanitised)
{
    struct Case
    {
        const char* answer;
        float gain;
        bool lines;
        int symmetry;
        float downSample;
    };

    // The cases pair a script's return value with the options expected to come out. Infinity and
    // NaN turn into 0, and so does 1e-320, which is too small for a float. 2.7 is cut to 2. An
    // answer that is not an object leaves all options at their defaults of gain 1 and factor -1.
    const Case cases[] = {
        { "undefined", 1.0f, false, 0, -1.0f },                                       // unchanged
        { "{\"displayGain\": 2.0}", 2.0f, false, 0, -1.0f },                          // only the gain
        { "{\"displayGain\": Math.sqrt(-1)}", 0.0f, false, 0, -1.0f },                // NaN
        { "{\"displayGain\": 1.0 / 0.0, \"manualDownSampleFactor\": 1e-320}", 0.0f, false, 0, 0.0f },
        { "{\"drawHorizontalLines\": 1, \"forceSymmetry\": 2.7}", 1.0f, true, 2, -1.0f }, // truth and integers
        { "5", 1.0f, false, 0, -1.0f },                                               // no object: unchanged
        { "[1, 2]", 1.0f, false, 0, -1.0f },
        { "\"text\"", 1.0f, false, 0, -1.0f },
        // Number texts: an exponent past what an int sums reads as the text "0" does.
        { "{\"displayGain\": \"0\", \"manualDownSampleFactor\": \"0\"}", 0.0f, false, 0, 0.0f },
        { "{\"displayGain\": \"1e4294967306\", \"manualDownSampleFactor\": \"1e4294967306\"}", 0.0f, false, 0, 0.0f },
        { "{\"displayGain\": \"2.5\", \"manualDownSampleFactor\": \"-1e4294967306\"}", 2.5f, false, 0, 0.0f },
    };

    juce::String script;
    int i = 0;

    // Builds one script that creates a look per case, with the index in the variable name and in
    // the kept name, such as l0 and "laf0". Separate objects are needed because each registers its
    // own function under the same function name.
    for (const auto& c : cases)
    {
        const auto n = juce::String (i++);
        script << "const var l" << n << " = Content.createLocalLookAndFeel();\nTest.keep(\"laf" << n << "\", l" << n << ");\n"
               << "l" << n << ".registerFunction(\"getThumbnailRenderOptions\", function(obj) { Test.keep(\"asked\", obj); return "
               << c.answer << "; });\n";
    }

    LafFixture f (script);
    QuorAudioThumbnail thumb;
    thumb.setComponentID ("Thumb");
    const QuorAudioThumbnail::RenderOptions defaults;
    // The counter starts again so that the loop below fetches "laf0", "laf1" and so on in the
    // order in which the script was written, which pairs each answer with its expected row.
    i = 0;

    for (const auto& c : cases)
    {
        ScriptedLookAndFeel::LocalLaf laf (f.processor->lafObject ("laf" + juce::String (i++)));
        const auto o = laf.getThumbnailRenderOptions (thumb, defaults);
        SCOPED_TRACE (c.answer);
        EXPECT_EQ (o.displayGain, c.gain);
        EXPECT_EQ (o.drawHorizontalLines, c.lines);
        EXPECT_EQ (o.forceSymmetry, c.symmetry);
        EXPECT_EQ (o.manualDownSampleFactor, c.downSample);
        // No case returns this option, so it must come through with its default even when others
        // in the same answer were changed. The same holds for the display mode.
        EXPECT_EQ (o.multithreadThreshold, 44100);
        EXPECT_EQ (o.displayMode, 0);
    }

    // The function sees the current options, in order, without "id".
    EXPECT_EQ (juce::JSON::toString (f.processor->get ("asked"), true),
               "{\"displayMode\": 0, \"manualDownSampleFactor\": -1.0, \"drawHorizontalLines\": false, \"scaleVertically\": false, "
               "\"displayGain\": 1.0, \"useRectList\": false, \"forceSymmetry\": 0, \"multithreadThreshold\": 44100, "
               "\"dynamicOptions\": false}");

    // Without the function the options stay as they are.
    LafFixture none ("const var l = Content.createLocalLookAndFeel();\nTest.keep(\"laf\", l);\n");
    ScriptedLookAndFeel::LocalLaf plain (none.processor->lafObject ("laf"));
    QuorAudioThumbnail::RenderOptions custom;
    // A value that differs from the default is needed here: with a gain of 1 the test could not
    // tell options that were left alone from options that were reset.
    custom.displayGain = 3.0f;
    EXPECT_EQ (plain.getThumbnailRenderOptions (thumb, custom).displayGain, 3.0f);
}

/** What the drawing leaves in a transparent 100 x 60 image. */
template <typename Draw>
juce::Image drawInto (Draw&& draw)
{
    juce::Image img (juce::Image::ARGB, 100, 60, true);
    juce::Graphics g (img);
    draw (g);
    return img;
}

TEST (ScriptedLookAndFeelDrawing, TableEditorAndThumbnailPartsDrawThroughTheScriptOrTheirDefaults)
{
    LafFixture f ("const var l = Content.createLocalLookAndFeel();\nTest.keep(\"laf\", l);\n"
                  "l.registerFunction(\"drawTableBackground\", function(g, obj) { Test.keep(\"table\", obj); g.fillAll(0xFFFF0000); });\n"
                  "l.registerFunction(\"drawThumbnailPath\", function(g, obj) { Test.keep(\"path\", obj); g.fillAll(0xFF00FF00); });\n"
                  "l.registerFunction(\"drawThumbnailRange\", function(g, obj) { Test.keep(\"range\", obj); g.fillAll(0xFF0000FF); });\n"
                  "const var none = Content.createLocalLookAndFeel();\nTest.keep(\"none\", none);\n");
    ScriptedLookAndFeel::LocalLaf laf (f.processor->lafObject ("laf"));
    ScriptedLookAndFeel::LocalLaf plain (f.processor->lafObject ("none"));

    // The table background: the editor's name as "id" even with a component ID.
    TableEditor editor;
    // The name and the component ID differ on purpose. A table background reports the name as
    // "id", while the thumbnail further down reports its component ID.
    editor.setName ("Curve");
    editor.setComponentID ("EditorId");
    editor.setSize (100, 60);
    // Set by its numeric colour ID; the script is expected to receive this colour as "bgColour".
    editor.setColour (1024, juce::Colour (0xFF112233));
    const juce::Rectangle<float> area (5.0f, 5.0f, 90.0f, 50.0f);
    const auto drawn = drawInto ([&] (juce::Graphics& g) { laf.drawTableBackground (g, editor, area, 0.25); });
    EXPECT_EQ (drawn.getPixelAt (50, 30).getARGB(), 0xFFFF0000u);
    const auto table = f.processor->get ("table");
    EXPECT_EQ (table["id"].toString(), "Curve");
    EXPECT_EQ ((double) table["position"], 0.25);
    EXPECT_EQ ((juce::int64) table["bgColour"], (juce::int64) 0xFF112233u);
    EXPECT_EQ (juce::JSON::toString (table["area"], true), "[5.0, 5.0, 90.0, 50.0]");

    // Without the function the editor's own background, pixel for pixel.
    TableEditor::LookAndFeelMethods defaults;
    const auto own = drawInto ([&] (juce::Graphics& g) { defaults.drawTableBackground (g, editor, area, 0.25); });
    const auto fallback = drawInto ([&] (juce::Graphics& g) { plain.drawTableBackground (g, editor, area, 0.25); });
    // Two tallies are kept because equality alone proves little: two empty images would also
    // match. The second one makes sure that the default drawing left something visible.
    int differing = 0, inked = 0;

    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
        {
            differing += own.getPixelAt (x, y) != fallback.getPixelAt (x, y) ? 1 : 0;
            inked += own.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        }

    EXPECT_EQ (differing, 0);
    EXPECT_GT (inked, 0) << "the default draws something";

    // The thumbnail path arrives as a script Path object with a copy of the path and its area.
    QuorAudioThumbnail thumb;
    thumb.setComponentID ("Thumb");
    thumb.setSize (100, 60);
    juce::Path wave;
    // The rectangle's bounds are what the script must get as "area", not the thumbnail's own 100
    // by 60. Its numbers differ from one another, so swapped coordinates would show.
    wave.addRectangle (10.0f, 20.0f, 30.0f, 10.0f);
    const auto pathImage = drawInto ([&] (juce::Graphics& g) { laf.drawThumbnailPath (g, thumb, true, wave); });
    EXPECT_EQ (pathImage.getPixelAt (50, 30).getARGB(), 0xFF00FF00u);
    const auto path = f.processor->get ("path");
    EXPECT_EQ (path["id"].toString(), "Thumb");
    EXPECT_EQ (juce::JSON::toString (path["area"], true), "[10.0, 20.0, 30.0, 10.0]");
    auto* pathObject = dynamic_cast<ScriptingObjects::PathObject*> (path["path"].getObject());
    ASSERT_NE (pathObject, nullptr);
    // The script receives its own object around the path. Comparing the bounds shows that the
    // geometry came across, without relying on both being the same instance.
    EXPECT_EQ (pathObject->getPath().getBounds(), wave.getBounds());
    EXPECT_FALSE (path.hasProperty ("parentType"));

    // A range: its index, colour and enabled state.
    const auto rangeImage = drawInto ([&] (juce::Graphics& g) { laf.drawThumbnailRange (g, thumb, area, 1, juce::Colour (0xFF336699), false); });
    EXPECT_EQ (rangeImage.getPixelAt (50, 30).getARGB(), 0xFF0000FFu);
    const auto range = f.processor->get ("range");
    EXPECT_EQ ((int) range["rangeIndex"], 1);
    EXPECT_EQ ((juce::int64) range["rangeColour"], (juce::int64) 0xFF336699u);
    EXPECT_FALSE ((bool) range["enabled"]);
}

/** A processor-connected panel holding whatever the test puts in it. */
struct HolderPanel : public PanelWithProcessorConnection
{
    using PanelWithProcessorConnection::PanelWithProcessorConnection;
    juce::Identifier getPanelTypeId() const override { return "Holder"; }
    juce::Identifier getProcessorTypeId() const override { return "TestGainFx"; }
    // The panel creates no content of its own; tests add their components to it directly. All that
    // matters here is that the panel can be found as a parent and that a processor can be
    // connected to it.
    juce::Component* createContentFor (int) override { return nullptr; }
    void listConnectableProcessors (juce::StringArray&) override {}
};

TEST (ScriptedLookAndFeelDrawing, MeterEnvelopeAnalyserAndFilterPartsDrawThroughTheScriptWithTheirProperties)
{
    LafFixture f ("const var l = Content.createLocalLookAndFeel();\nTest.keep(\"laf\", l);\n"
                  "l.registerFunction(\"drawMatrixPeakMeter\", function(g, obj) { Test.keep(\"meter\", obj); g.fillAll(0xFFFF0000); });\n"
                  "l.registerFunction(\"drawAhdsrBall\", function(g, obj) { Test.keep(\"ball\", obj); g.fillAll(0xFF00FF00); });\n"
                  "l.registerFunction(\"drawAhdsrPath\", function(g, obj) { Test.keep(\"ahdsrPath\", obj); g.fillAll(0xFF00FF00); });\n"
                  "l.registerFunction(\"drawAnalyserGrid\", function(g, obj) { Test.keep(\"grid\", obj); g.fillAll(0xFF0000FF); });\n"
                  "l.registerFunction(\"drawFilterPath\", function(g, obj) { Test.keep(\"filter\", obj); g.fillAll(0xFFFFFF00); });\n"
                  "const var none = Content.createLocalLookAndFeel();\nTest.keep(\"none\", none);\n");
    ScriptedLookAndFeel::LocalLaf laf (f.processor->lafObject ("laf"));
    ScriptedLookAndFeel::LocalLaf plain (f.processor->lafObject ("none"));

    auto json = [] (const juce::var& v) { return juce::JSON::toString (v, true); };

    // The meter's peak arrays: one number per channel, the markers' or none.
    juce::Component meter;
    meter.setComponentID ("Meter");
    meter.setSize (80, 20);
    meter.setColour (2, juce::Colour (0xFF00AA00));
    // 0.5 and 0.25 are exact as floats, so they can be checked as JSON text. 0.3 and 0.7 are not,
    // and print with additional digits once widened to double, so those are compared as numbers
    // further down.
    const float peaks[] = { 0.5f, 0.25f }, maxima[] = { 0.3f, 0.7f };

    struct MeterCase
    {
        const float* maxPeaks;
        int numChannels;
        const char* peaks;
        const char* maxima;
    };

    // Rows without a text for the maxima use the numeric comparison. Without marker data the
    // script gets an empty array, not a missing property. A channel count of 0 or -3 leaves both
    // arrays empty, and the count itself is expected as 0 in either case.
    const MeterCase meterCases[] = {
        { nullptr, 2, "[0.5, 0.25]", "[]" },
        { maxima, 2, "[0.5, 0.25]", nullptr },
        { maxima, 0, "[]", "[]" },
        { maxima, -3, "[]", "[]" },
    };

    for (const auto& c : meterCases)
    {
        SCOPED_TRACE (c.numChannels);
        const auto img = drawInto ([&] (juce::Graphics& g) { laf.drawMatrixPeakMeter (g, peaks, c.maxPeaks, c.numChannels, false, 3.0f, 1.0f, &meter); });
        EXPECT_EQ (img.getPixelAt (10, 10).getARGB(), 0xFFFF0000u);
        const auto obj = f.processor->get ("meter");
        EXPECT_EQ (obj["id"].toString(), "Meter");
        EXPECT_EQ ((int) obj["numChannels"], juce::jmax (0, c.numChannels));
        EXPECT_EQ (json (obj["peaks"]), c.peaks);

        if (c.maxima != nullptr)
            EXPECT_EQ (json (obj["maxPeaks"]), c.maxima);
        else
        {
            // each channel its own marker, the floats widened as they are
            ASSERT_EQ (obj["maxPeaks"].size(), 2);
            EXPECT_EQ ((double) obj["maxPeaks"][0], (double) 0.3f);
            EXPECT_EQ ((double) obj["maxPeaks"][1], (double) 0.7f);
        }

        EXPECT_FALSE ((bool) obj["isVertical"]);
        EXPECT_EQ ((double) obj["segmentSize"], 3.0);
        EXPECT_EQ ((juce::int64) obj["itemColour"], (juce::int64) 0xFF00AA00u);
        EXPECT_FALSE (obj.hasProperty ("processorId")) << "no panel around the meter";
        EXPECT_FALSE (obj.hasProperty ("parentType"));
    }

    // "processorId" comes from the nearest processor-connected panel above the meter.
    auto* effects = f.mc.getMainSynthChain()->getEffectChain()->getHandler();
    test::TestGainFx* gain = nullptr;
    effects->add (gain = new test::TestGainFx (&f.mc, "Gain1"), nullptr);
    FloatingTile tile (&f.mc, nullptr, juce::var());
    HolderPanel outer (&tile), inner (&tile);
    outer.setConnectedProcessor (gain);
    juce::Component between;
    outer.addAndMakeVisible (between);

    // Puts the meter into the given parent, draws it once and takes it out again, so that each
    // call has exactly one chain of parents. The text "<absent>" stands for a property that does
    // not exist, which is different from one that exists but is empty.
    auto processorIdFor = [&] (juce::Component& parent) -> juce::var
    {
        parent.addAndMakeVisible (meter);
        drawInto ([&] (juce::Graphics& g) { laf.drawMatrixPeakMeter (g, peaks, nullptr, 2, true, 3.0f, 1.0f, &meter); });
        parent.removeChildComponent (&meter);
        const auto obj = f.processor->get ("meter");
        return obj.hasProperty ("processorId") ? obj["processorId"] : juce::var ("<absent>");
    };

    EXPECT_EQ (processorIdFor (outer).toString(), "Gain1");
    EXPECT_EQ (processorIdFor (between).toString(), "Gain1") << "the walk goes up past other components";
    // The inner panel now sits between the meter and the connected outer panel. The search stops
    // at the first panel it meets, even when that one has no processor, so the meter reports
    // nothing until the inner panel is connected as well.
    between.addAndMakeVisible (inner);
    EXPECT_EQ (processorIdFor (inner).toString(), "<absent>") << "the nearest panel has no processor: nothing, not the outer one";
    inner.setConnectedProcessor (gain);
    EXPECT_EQ (processorIdFor (inner).toString(), "Gain1");
    between.removeChildComponent (&inner);

    // The envelope's ball: its position, the section of the play position, the graph's colours.
    AhdsrGraph graph;
    graph.setComponentID ("Env");
    graph.setSize (100, 60);
    graph.setColour (3, juce::Colour (0xFF445566));

    // The state expected by the script is the whole part of the ball position: 2.75 lies in
    // section 2 and 5.5 in section 5. A position of -1 gives state -1.
    for (const auto& [position, state] : std::vector<std::pair<float, int>> { { -1.0f, -1 }, { 0.0f, 0 }, { 2.75f, 2 }, { 5.5f, 5 } })
    {
        SCOPED_TRACE (position);
        graph.setBallPosition (position);
        const auto img = drawInto ([&] (juce::Graphics& g) { laf.drawAhdsrBall (g, graph, { 12.0f, 34.0f }); });
        EXPECT_EQ (img.getPixelAt (50, 30).getARGB(), 0xFF00FF00u);
        const auto ball = f.processor->get ("ball");
        EXPECT_EQ (ball["id"].toString(), "Env");
        EXPECT_EQ (json (ball["position"]), "[12.0, 34.0]");
        EXPECT_EQ ((int) ball["currentState"], state);
        EXPECT_EQ (json (ball["area"]), "[0.0, 0.0, 100.0, 60.0]");
        EXPECT_EQ ((juce::int64) ball["itemColour3"], (juce::int64) 0xFF445566u);
    }

    juce::Path segment;
    // Bounds of 10, 5, 20 and 30 make the path cover x from 10 to 30 and y from 5 to 35. Later
    // checks use that: the pixel at 20, 20 lies inside and the one at 5, 50 outside.
    segment.addRectangle (10.0f, 5.0f, 20.0f, 30.0f);
    drawInto ([&] (juce::Graphics& g) { laf.drawAhdsrPath (g, graph, segment, true); });
    const auto envelopePath = f.processor->get ("ahdsrPath");
    EXPECT_TRUE ((bool) envelopePath["isActive"]);
    EXPECT_EQ (json (envelopePath["area"]), "[10.0, 5.0, 20.0, 30.0]");
    ASSERT_NE (dynamic_cast<ScriptingObjects::PathObject*> (envelopePath["path"].getObject()), nullptr);

    // Without a function: the graph's own background and the analyser's own path, pixel for pixel.
    graph.setColour (12, juce::Colour (0xFF203040));
    graph.setColour (13, juce::Colour (0xFFA0B0C0));
    AhdsrGraph::DefaultLookAndFeel defaults;
    const auto ownBackground = drawInto ([&] (juce::Graphics& g) { defaults.drawAhdsrBackground (g, graph); });
    const auto fallbackBackground = drawInto ([&] (juce::Graphics& g) { plain.drawAhdsrBackground (g, graph); });
    const auto ownPath = drawInto ([&] (juce::Graphics& g) { static_cast<RingBufferComponentBase::LookAndFeelMethods&> (defaults).drawAnalyserPath (g, graph, segment); });
    const auto fallbackPath = drawInto ([&] (juce::Graphics& g) { plain.drawAnalyserPath (g, graph, segment); });
    int differing = 0;

    // One tally covers both pairs of images, background and path. Each pixel can add 2, but as 0
    // is expected it does not matter which pair contributed.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            differing += (ownBackground.getPixelAt (x, y) != fallbackBackground.getPixelAt (x, y) ? 1 : 0)
                         + (ownPath.getPixelAt (x, y) != fallbackPath.getPixelAt (x, y) ? 1 : 0);

    EXPECT_EQ (differing, 0);
    EXPECT_NE (fallbackPath.getPixelAt (20, 20).getARGB(), 0u) << "the default fills the path";
    EXPECT_EQ (fallbackPath.getPixelAt (5, 50).getARGB(), 0u) << "and nothing beside it";

    // The analyser grid (the graph is a ring-buffer display too) and the filter's response.
    juce::Path grid;
    // A single horizontal line is enough here, because the test just needs a path that arrives as
    // a "grid" object. The function fills the whole image, so the line itself is not looked for.
    grid.startNewSubPath (0.0f, 30.0f);
    grid.lineTo (100.0f, 30.0f);
    graph.setColour (14, juce::Colour (0xFF0F0F0F));
    const auto gridImage = drawInto ([&] (juce::Graphics& g) { laf.drawAnalyserGrid (g, graph, grid); });
    EXPECT_EQ (gridImage.getPixelAt (50, 10).getARGB(), 0xFF0000FFu);
    const auto gridObject = f.processor->get ("grid");
    // This is the colour set earlier on the same graph under ID 12, before the comparison of the
    // default drawings. The second item colour is the one set under ID 14 just above.
    EXPECT_EQ ((juce::int64) gridObject["bgColour"], (juce::int64) 0xFF203040u);
    EXPECT_EQ ((juce::int64) gridObject["itemColour2"], (juce::int64) 0xFF0F0F0Fu);
    EXPECT_NE (dynamic_cast<ScriptingObjects::PathObject*> (gridObject["grid"].getObject()), nullptr);
    EXPECT_FALSE (gridObject.hasProperty ("parentType"));

    FilterGraph filter;
    filter.setComponentID ("Filter");
    filter.setSize (100, 60);
    filter.setColour (1028, juce::Colour (0xFF999999));
    const auto filterImage = drawInto ([&] (juce::Graphics& g) { laf.drawFilterPath (g, filter, segment); });
    EXPECT_EQ (filterImage.getPixelAt (50, 10).getARGB(), 0xFFFFFF00u);
    const auto filterObject = f.processor->get ("filter");
    EXPECT_EQ (filterObject["id"].toString(), "Filter");
    EXPECT_EQ (json (filterObject["area"]), "[0.0, 0.0, 100.0, 60.0]");
    // For the filter, "area" is the whole component and the bounds of the path come separately as
    // "pathArea". This differs from the envelope path above, whose "area" is the bounds of the
    // path.
    EXPECT_EQ (json (filterObject["pathArea"]), "[10.0, 5.0, 20.0, 30.0]");
    EXPECT_EQ ((juce::int64) filterObject["textColour"], (juce::int64) 0xFF999999u);
    // Item colour 1 was not set in this test, so the script is expected to get whatever the
    // component's own lookup finds. Asking findColour for the expected value avoids fixing that
    // default here.
    EXPECT_EQ ((juce::int64) filterObject["itemColour1"], (juce::int64) filter.findColour (1025).getARGB()) << "the graph's own default";
}

// The threads of scripted graphics at once: the scripting thread paints a panel frame by
// frame while the message thread replays the panel's recording and draws two knobs through
// the script's look-and-feel (each try of the script lock that finds it busy replays the
// knob's previous drawing). Run under the thread sanitizer.
TEST (ScriptedLookAndFeelDrawing, AThousandPanelFramesWhileTheMessageThreadReplaysAndKnobsDraw)
{
    LafFixture f (localKnobScript()
                  + "const var Panel = Content.addPanel(\"Panel\", 0, 0);\n"
                    "Panel.set(\"width\", 16); Panel.set(\"height\", 8);\n"
                    "var frame = 0;\n"
                    "Panel.setPaintRoutine(function(g) { frame++; g.fillAll(frame % 2 == 0 ? 0xFF0000FF : 0xFFFF0000); });\n");

    auto* panel = dynamic_cast<ScriptPanel*> (f.processor->getScriptingContent()->getComponentWithName ("Panel"));
    ASSERT_NE (panel, nullptr);
    auto* object = f.processor->lafObject ("laf");
    TwoKnobs knobs (object);
    auto& a = knobs.a;
    auto& b = knobs.b;

    constexpr int numFrames = 1000;
    std::atomic<bool> done { false };
    // The count is taken before the job is queued, so paints from compiling the script do not
    // distort the comparison with the number of frames at the end.
    const int callsBefore = panel->getNumPaintRoutineCalls();

    // The job captures done by reference and the panel by pointer, both local to this test. The
    // loop below does not end before the job has set done, which is its last access to either of
    // them.
    f.mc.getJavascriptThreadPool().addJob (JavascriptThreadPool::Task::LowPriorityCallback, f.processor.get(),
                                           [panel, &done] (JavascriptProcessor*)
    {
        for (int i = 0; i < numFrames; ++i)
            panel->internalRepaint (true);

        done = true;
        return juce::Result::ok();
    });

    int replays = 0, mixed = 0, knobDraws = 0;

    // The second condition makes at least one replay happen even when the scripting thread
    // finishes all its frames before this thread gets here.
    while (! done.load() || replays == 0)
    {
        juce::Image img (juce::Image::ARGB, 16, 8, true);

        {
            juce::Graphics g (img);
            // The iterator takes the recorded actions from the panel's handler while the scripting
            // thread may be delivering the next frame. Actions are performed inside this block, so
            // the Graphics object is gone before the pixels are read.
            DrawActions::Handler::Iterator it (panel->getDrawActionHandler());

            while (auto action = it.getNextAction())
                action->perform (g);
        }

        ++replays;
        const auto colour = img.getPixelAt (0, 0).getARGB();

        // A transparent corner means that no frame has been delivered yet and is accepted.
        // Otherwise opposite corners must agree and be one of the two frame colours; anything else
        // would mean that parts of two frames were combined.
        if (colour != 0 && (colour != img.getPixelAt (15, 7).getARGB() || (colour != 0xFF0000FFu && colour != 0xFFFF0000u)))
            ++mixed;

        a.setValue ((replays % 10) * 1.0, juce::dontSendNotification);
        const auto run = redRunWidth (paint (a));
        paint (b);
        knobDraws += run >= 0 ? 1 : 0;
        // Runs the message loop briefly in each round, so that work posted to the message thread
        // is handled while the other thread is still painting.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    EXPECT_EQ (panel->getNumPaintRoutineCalls() - callsBefore, numFrames);
    EXPECT_EQ (mixed, 0) << "every replay shows one whole frame";
    EXPECT_GT (knobDraws, 0);

    // Once the painter is done, a knob draws its current value again.
    a.setValue (6.0, juce::dontSendNotification);
    // The scripting thread may still hold its lock for a moment after done is set, and a paint in
    // that time replays the old picture. So the knob is painted again and again until value 6
    // shows its 60 pixels, for at most 5 seconds.
    EXPECT_TRUE (test::pumpUntil ([&] { return redRunWidth (paint (a)) == 60; }, 5000));

}

TEST (ScriptedLookAndFeelDrawing, KeyboardKeysDrawThroughTheScriptWithTheirKeyColour)
{
    LafFixture f ("const var laf = Content.createLocalLookAndFeel();\nTest.keep(\"laf\", laf);\n"
                  "laf.registerFunction(\"drawWhiteNote\", function(g, obj)\n"
                  "{\n"
                  "    if (obj.noteNumber == 127) Test.keep(\"top\", obj);\n"
                  "    g.fillAll(obj.keyColour != 0 ? 0xFFFF0000 : 0xFF00FF00);\n"
                  "});\n");
    ScriptedLookAndFeel::LocalLaf laf (f.processor->lafObject ("laf"));
    auto& state = f.mc.getKeyboardState();
    // The colour is set on note 127, the highest MIDI note, so that an upper bound that is one too
    // low would show. Other notes stay without a colour.
    state.setColourForSingleKey (127, juce::Colour (0xff123456));

    // Draws one white key of 20 by 60 pixels as hovered but not pressed. No keyboard component is
    // passed, so the script's properties have to come from the state and the arguments alone.
    auto drawWhite = [&] (int note)
    {
        return test::drawToImage (20, 60, [&] (juce::Graphics& g)
        {
            laf.drawWhiteNote (&state, nullptr, note, g, 0, 0, 20, 60, false, true, juce::Colours::black, juce::Colours::black);
        });
    };

    EXPECT_EQ (drawWhite (127).getPixelAt (10, 30).getARGB(), 0xFFFF0000u) << "the top note has its colour";
    // The script keeps its object for note 127 only, so drawing note 60 here does not replace what
    // is examined below.
    EXPECT_EQ (drawWhite (60).getPixelAt (10, 30).getARGB(), 0xFF00FF00u) << "keyColour 0 for a note without one";

    auto* o = f.processor->get ("top").getDynamicObject();
    ASSERT_NE (o, nullptr);
    EXPECT_EQ ((juce::int64) o->getProperty ("keyColour"), (juce::int64) 0xff123456);
    EXPECT_EQ ((int) o->getProperty ("noteNumber"), 127);
    EXPECT_TRUE ((bool) o->getProperty ("hover"));
    EXPECT_FALSE ((bool) o->getProperty ("down"));
    EXPECT_EQ (juce::JSON::toString (o->getProperty ("area"), true), "[0.0, 0.0, 20.0, 60.0]");

    // Without a function for them, black keys take the look's own drawing.
    const auto black = test::drawToImage (12, 40, [&] (juce::Graphics& g)
    {
        laf.drawBlackNote (&state, nullptr, 61, g, 0, 0, 12, 40, false, false, juce::Colours::black);
    });
    EXPECT_EQ (black.getPixelAt (6, 2).getARGB(), 0xff333333u);
}
} // namespace

namespace
{
/** The number of pixels where two drawings differ, and how many the first one inks. */
std::pair<int, int> displayDrawingDifference (const juce::Image& a, const juce::Image& b)
{
    // The second image is read at the coordinates of the first, so both should have the same size.
    // Callers check both results: no differing pixels, and some ink, because two blank images
    // would be equal too.
    int differing = 0, inked = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
            inked += a.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        }

    return { differing, inked };
}

TEST (ScriptedLookAndFeelDrawing, DragHandlesAndTheWaterfallDrawThroughTheScriptOrTheirDefaults)
{
    LafFixture f ("const var l = Content.createLocalLookAndFeel();\nTest.keep(\"laf\", l);\n"
                  "l.registerFunction(\"drawFilterDragHandle\", function(g, obj) { Test.keep(\"handle\", obj); g.fillAll(0xFFFF0000); });\n"
                  "l.registerFunction(\"drawWavetableBackground\", function(g, obj) { Test.keep(\"wtBack\", obj); g.fillAll(0xFF00FF00); });\n"
                  "l.registerFunction(\"drawWavetablePath\", function(g, obj) { Test.hit(\"wtPath\"); Test.keep(\"wtPath\", obj); g.fillAll(0xFF0000FF); });\n"
                  "const var none = Content.createLocalLookAndFeel();\nTest.keep(\"none\", none);\n");
    ScriptedLookAndFeel::LocalLaf laf (f.processor->lafObject ("laf"));
    ScriptedLookAndFeel::LocalLaf plain (f.processor->lafObject ("none"));
    auto json = [] (const juce::var& v) { return juce::JSON::toString (v, true); };

    // A handle of the drag overlay: its index, bounds, the band's state and the filter colours.
    juce::Component overlay;
    overlay.setComponentID ("Overlay");
    overlay.setSize (100, 60);
    overlay.setColour (FilterDragHandleLookAndFeelMethods::handleTextColourId, juce::Colour (0xFFE0E0E0));
    // The script is expected to get this colour as its "textColour", and not the handle's own text
    // colour set in the line above, which is there for the default drawing.
    overlay.setColour (1028, juce::Colour (0xFF123456));
    const juce::Rectangle<float> handleArea (20.0f, 10.0f, 24.0f, 24.0f);

    struct HandleCase
    {
        FilterDragHandleState state;
        int index;
    };

    // The second row has each of the four flags reversed, along with another index, frequency, Q,
    // gain and type. A property that is stuck at a constant or left over from the first draw would
    // fail in the second row.
    const HandleCase handleCases[] = {
        { { true, true, false, false, 1000.0, 0.7, -3.5, "Peak" }, 0 },
        { { false, false, true, true, 20.0, 4.0, 12.0, "Low Shelf" }, 3 },
    };

    for (const auto& c : handleCases)
    {
        SCOPED_TRACE (c.index);
        const auto img = drawInto ([&] (juce::Graphics& g) { laf.drawFilterDragHandle (g, overlay, c.index, handleArea, c.state); });
        // This pixel is outside the handle, which starts at 20, 10. The scripted drawing may cover
        // the whole overlay, whereas the default drawing further down must leave the same pixel
        // transparent.
        EXPECT_EQ (img.getPixelAt (5, 5).getARGB(), 0xFFFF0000u);
        const auto obj = f.processor->get ("handle");
        EXPECT_EQ (obj["id"].toString(), "Overlay");
        EXPECT_EQ (json (obj["area"]), "[0.0, 0.0, 100.0, 60.0]");
        EXPECT_EQ ((int) obj["index"], c.index);
        EXPECT_EQ (json (obj["handle"]), "[20.0, 10.0, 24.0, 24.0]");
        EXPECT_EQ ((bool) obj["selected"], c.state.selected);
        EXPECT_EQ ((bool) obj["enabled"], c.state.enabled);
        EXPECT_EQ ((bool) obj["drag"], c.state.drag);
        EXPECT_EQ ((bool) obj["hover"], c.state.hover);
        EXPECT_EQ ((double) obj["frequency"], c.state.frequency);
        EXPECT_EQ ((double) obj["Q"], c.state.q);
        EXPECT_EQ ((double) obj["gain"], c.state.gain);
        EXPECT_EQ (obj["type"].toString(), c.state.type);
        EXPECT_EQ ((juce::int64) obj["textColour"], (juce::int64) 0xFF123456u);
        EXPECT_EQ ((juce::int64) obj["bgColour"], (juce::int64) 0) << "the overlay does not set colour 1024";
        EXPECT_FALSE (obj.hasProperty ("parentType"));
    }

    // Without a function: the interface's handle, pixel for pixel.
    FilterDragHandleLookAndFeelMethods handleDefaults;
    const auto ownHandle = drawInto ([&] (juce::Graphics& g) { handleDefaults.drawFilterDragHandle (g, overlay, 2, handleArea, handleCases[0].state); });
    const auto fallbackHandle = drawInto ([&] (juce::Graphics& g) { plain.drawFilterDragHandle (g, overlay, 2, handleArea, handleCases[0].state); });
    const auto [handleDiff, handleInk] = displayDrawingDifference (ownHandle, fallbackHandle);
    EXPECT_EQ (handleDiff, 0);
    EXPECT_GT (handleInk, 0);
    EXPECT_EQ (fallbackHandle.getPixelAt (5, 5).getAlpha(), 0) << "nothing outside the handle";

    // The waterfall: "processorId" of the inner of two connected panels, its colours.
    auto* effects = f.mc.getMainSynthChain()->getEffectChain()->getHandler();
    test::TestGainFx* outerGain = nullptr;
    test::TestGainFx* innerGain = nullptr;
    effects->add (outerGain = new test::TestGainFx (&f.mc, "Outer"), nullptr);
    effects->add (innerGain = new test::TestGainFx (&f.mc, "Inner"), nullptr);
    // The two panels are nested and connected to processors with different names, so the reported
    // name tells which of them the search found.
    FloatingTile tile (&f.mc, nullptr, juce::var());
    HolderPanel outer (&tile), inner (&tile);
    outer.setConnectedProcessor (outerGain);
    inner.setConnectedProcessor (innerGain);
    outer.addAndMakeVisible (inner);

    juce::Component waterfall;
    waterfall.setComponentID ("Waves");
    waterfall.setSize (100, 60);
    waterfall.setColour (WavetableWaterfallLookAndFeelMethods::waterfallBackgroundColourId, juce::Colour (0xFF222222));
    waterfall.setColour (WavetableWaterfallLookAndFeelMethods::waterfallPathColourId, juce::Colours::white);
    waterfall.setColour (WavetableWaterfallLookAndFeelMethods::waterfallBorderColourId, juce::Colour (0x0DFFFFFF));
    waterfall.setColour (WavetableWaterfallLookAndFeelMethods::waterfallHighlightColourId, juce::Colour (0x80FFFFFF));

    const auto background = drawInto ([&] (juce::Graphics& g) { laf.drawWavetableBackground (g, waterfall, true); });
    EXPECT_EQ (background.getPixelAt (50, 30).getARGB(), 0xFF00FF00u);
    auto back = f.processor->get ("wtBack");
    EXPECT_EQ (back["id"].toString(), "Waves");
    EXPECT_TRUE ((bool) back["isEmpty"]);
    EXPECT_EQ (json (back["area"]), "[0.0, 0.0, 100.0, 60.0]");
    EXPECT_FALSE (back.hasProperty ("processorId")) << "outside any panel";
    EXPECT_FALSE (back.hasProperty ("parentType")) << "outside any tile";
    EXPECT_EQ ((juce::int64) back["bgColour"], (juce::int64) 0xFF222222u);
    EXPECT_EQ ((juce::int64) back["itemColour"], (juce::int64) 0xFFFFFFFFu);
    EXPECT_EQ ((juce::int64) back["itemColour2"], (juce::int64) 0x0DFFFFFFu);
    EXPECT_EQ ((juce::int64) back["textColour"], (juce::int64) 0x80FFFFFFu);

    inner.addAndMakeVisible (waterfall);
    drawInto ([&] (juce::Graphics& g) { laf.drawWavetableBackground (g, waterfall, false); });
    // The object has to be fetched again, because each call of the function keeps a new one. The
    // variable still referred to the object of the first draw, made outside any panel.
    back = f.processor->get ("wtBack");
    EXPECT_FALSE ((bool) back["isEmpty"]);
    EXPECT_EQ (back["processorId"].toString(), "Inner") << "the nearest panel, not the outer one";

    // One call per table with its index, the path as a Path object and its area.
    juce::Array<juce::Path> tables;

    for (int i = 0; i < 3; ++i)
    {
        // Each table's line is shifted 4 to the right and 3 up, so that the bounds differ. For i =
        // 1 it runs from 14, 37 to 64, 17, which gives an area of 14, 17, 50, 20.
        juce::Path p;
        p.startNewSubPath (10.0f + 4.0f * (float) i, 40.0f - 3.0f * (float) i);
        p.lineTo (60.0f + 4.0f * (float) i, 20.0f - 3.0f * (float) i);
        tables.add (p);
    }

    for (int i = 0; i < tables.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto img = drawInto ([&] (juce::Graphics& g) { laf.drawWavetablePath (g, waterfall, tables[i], i, true, 1, tables.size()); });
        EXPECT_EQ (img.getPixelAt (50, 30).getARGB(), 0xFF0000FFu);
        const auto obj = f.processor->get ("wtPath");
        EXPECT_EQ ((int) obj["tableIndex"], i);
        EXPECT_EQ ((int) obj["currentTableIndex"], 1);
        EXPECT_EQ ((int) obj["numTables"], 3);
        EXPECT_TRUE ((bool) obj["isStereo"]);
        const auto b = tables[i].getBounds();
        // The expected area is built from the same floats and printed by the same JSON writer, so
        // the comparison does not depend on how a number is formatted.
        EXPECT_EQ (json (obj["area"]), json (juce::Array<juce::var> { b.getX(), b.getY(), b.getWidth(), b.getHeight() }));
        auto* pathObject = dynamic_cast<ScriptingObjects::PathObject*> (obj["path"].getObject());
        ASSERT_NE (pathObject, nullptr);
        EXPECT_EQ (pathObject->getPath().getBounds(), b);
        EXPECT_EQ (obj["processorId"].toString(), "Inner");
        EXPECT_EQ ((juce::int64) obj["itemColour"], (juce::int64) 0xFFFFFFFFu);
    }

    // Three tables and three calls: the function runs once per table and not several times for one
    // drawing.
    EXPECT_EQ (f.processor->hitsOf ("wtPath"), 3);

    // Without the functions: the interface's background (with its empty text) and paths.
    WavetableWaterfallLookAndFeelMethods waterfallDefaults;

    for (const bool empty : { true, false })
    {
        SCOPED_TRACE (empty);
        const auto own = drawInto ([&] (juce::Graphics& g) { waterfallDefaults.drawWavetableBackground (g, waterfall, empty); });
        const auto fallback = drawInto ([&] (juce::Graphics& g) { plain.drawWavetableBackground (g, waterfall, empty); });
        const auto [diff, ink] = displayDrawingDifference (own, fallback);
        EXPECT_EQ (diff, 0);
        EXPECT_GT (ink, 0);
        EXPECT_EQ (fallback.getPixelAt (50, 5).getARGB(), 0xFF222222u) << "the background colour";
    }

    // Table 0 is drawn once as the current table and once as another one, so the default look is
    // compared for both the highlighted and the ordinary path.
    for (const int current : { 0, 1 })
    {
        SCOPED_TRACE (current);
        const auto own = drawInto ([&] (juce::Graphics& g) { waterfallDefaults.drawWavetablePath (g, waterfall, tables[0], 0, false, current, 3); });
        const auto fallback = drawInto ([&] (juce::Graphics& g) { plain.drawWavetablePath (g, waterfall, tables[0], 0, false, current, 3); });
        const auto [diff, ink] = displayDrawingDifference (own, fallback);
        EXPECT_EQ (diff, 0);
        EXPECT_GT (ink, 0);
    }

    inner.removeChildComponent (&waterfall);
    outer.removeChildComponent (&inner);
}
//==============================================================================
// A look object dies on whichever thread drops its last reference (the script's thread, at a
// recompile) while widgets on the message thread still draw through it. A thread here makes
// objects one after another and destroys each as soon as the message thread has a look that
// holds it; meanwhile the message thread reads the object through the look. Each object's
// global font height is its number, so a read can tell which object it reached and whether
// that object's destruction had already ended.

/** The objects a thread makes and destroys, one at a time. */
struct ObjectChurn
{
    enum class Kind { local, global, styleSheet };

    ObjectChurn (LafProcessor& p, Kind k, int numObjects) : processor (p), kind (k), rounds (numObjects)
    {
        // The thread is started in the body, when all members have been initialised, because run()
        // uses the atomics straight away.
        thread = std::thread ([this] { run(); });
    }

    // Sets stop before joining, since the thread may be waiting for the reader to take an object.
    // Both its loop and that wait check the flag.
    ~ObjectChurn()
    {
        stop = true;
        thread.join();
    }

    void run()
    {
        // The script functions are fetched once and held for the whole run. The objects register
        // copies of these references, so the death of one object does not take the functions away
        // from the next.
        const auto draw = processor.get ("draw");
        const auto options = processor.get ("options");

        for (int n = 1; n <= rounds && ! stop.load(); ++n)
        {
            // A raw pointer with a hand-counted reference is used so that the moment of
            // destruction is under control: the object is deleted further down, on this thread,
            // while the render lock is held.
            auto* o = new ScriptedLookAndFeel (&processor, kind == Kind::global);
            o->incReferenceCount(); // the churn's reference
            o->registerFunction ("drawRotarySlider", draw);
            o->registerFunction ("drawFilterPath", draw);
            o->registerFunction ("getThumbnailRenderOptions", options);

            if (kind == Kind::styleSheet)
                o->setInlineStyleSheet (".scriptslider { background-color: #FFFF0000; }");

            o->setGlobalFont ("Default", (double) (fontOfFirst + n)); // last: the object is set up

            // The pointer is stored before the number. The reader waits for made to change and
            // then loads current, so it cannot see the new number together with the pointer of an
            // older object.
            current = o;
            made = n;

            // The object must survive until the reader has a look that refers to it. Without this
            // wait, the reader could build its look from a pointer that has already been deleted.
            while (taken.load() < n && ! stop.load())
                std::this_thread::yield();

            {
                // As at a recompile, which drops the script's objects holding the render lock's
                // write side: a widget then draws without calling the script.
                const ReadWriteSpinLock::ScopedWriteLock wl (processor.getMainController()->getJavascriptThreadPool().getLookAndFeelRenderLock());
                current = nullptr;

                // The controller holds a reference to the global object. It has to be dropped here
                // as well, otherwise the count would not reach zero and the object would not die
                // in this round.
                if (kind == Kind::global)
                    processor.getMainController()->setCurrentScriptLookAndFeel (nullptr);

                // Destroyed here when this is the last reference (a reader of the global
                // object may hold one more, and destroys it when its read ends).
                if (! o->decReferenceCountWithoutDeleting())
                    continue;

                // The delete runs inside the block, while the write lock is held, so the whole
                // destruction happens in the state that a recompile creates.
                delete o;
            }

            // Set after the destructor has returned. A reader that finds this number at or above
            // that of its own object knows that the object was already gone. The continue above
            // skips this line when somebody else still held a reference.
            destroyed = n;
        }

        finished = true;
    }

    /** Object n has the global font height fontOfFirst + n; one with the default height is
        still being set up (a global object is installed as it is made). */
    static constexpr int fontOfFirst = 1000;

    /** The number of the object, 0 while it is set up. */
    static int numberOf (ScriptedLookAndFeel& o) { return juce::jmax (0, juce::roundToInt (o.getGlobalFont().getHeight()) - fontOfFirst); }

    LafProcessor& processor;
    const Kind kind;
    const int rounds;
    // Carries no reference. It may be used between the moment made shows a new number and the
    // moment taken is set to that number.
    std::atomic<ScriptedLookAndFeel*> current { nullptr };
    // The two numbers form the handshake: made goes up when an object is ready, and taken follows
    // when the reader allows its destruction. For object 5, the churn waits until taken is at
    // least 5.
    std::atomic<int> made { 0 }, taken { 0 };
    std::atomic<int> destroyed { 0 }; // the last object whose destruction this thread ended
    std::atomic<bool> stop { false }, finished { false };
    std::thread thread;
};

/** A content root with one knob, for the style-sheet look. */
struct StyledRoot : public juce::Component, public simple_css::CSSRootComponent
{
    StyledRoot()
    {
        setSize (100, 40);
        addAndMakeVisible (knob);
    }

    juce::Slider knob;
};

/** The look of each kind for the churn's current object, and the knob that uses it. */
struct ChurnedLook
{
    // The global look belongs to the controller and finds the current object by itself, so it is
    // attached once here. For the other kinds there is no look until attach is called.
    ChurnedLook (MainController& mc, ObjectChurn::Kind k) : kind (k)
    {
        makeKnob (root.knob, 5.0);
        // The class matches the selector in the sheet that the churn gives its objects, so the
        // rule with the red background applies to this knob.
        styleTree.setProperty ("class", ".scriptslider", nullptr);
        root.knob.setTextBoxStyle (juce::Slider::NoTextBox, false, -1, -1);

        if (kind == ObjectChurn::Kind::global)
        {
            look = &GlobalQuorLookAndFeel::getGlobalFor (mc);
            root.knob.setLookAndFeel (look);
        }
    }

    // The knob has to let go of its look first: owned is declared after root and so is destroyed
    // before it, which would leave the knob with a look that no longer exists.
    ~ChurnedLook() { root.knob.setLookAndFeel (nullptr); }

    /** Message thread, while the churn still holds the object. */
    void attach (ScriptedLookAndFeel* object)
    {
        if (kind == ObjectChurn::Kind::global)
            return;

        std::unique_ptr<juce::LookAndFeel> next;

        if (kind == ObjectChurn::Kind::local)
            next = std::make_unique<ScriptedLookAndFeel::LocalLaf> (object);
        else
            next = std::make_unique<ScriptedLookAndFeel::CSSLaf> (object, root, root.knob, componentTree,
                                                                  std::make_shared<valuetree::PropertyChangeRelay> (componentTree),
                                                                  styleTree, std::make_shared<valuetree::PropertyChangeRelay> (styleTree));

        // The knob gets the new look before owned is overwritten. The assignment destroys the
        // previous look, which the knob was using until this line.
        root.knob.setLookAndFeel (next.get());
        owned = std::move (next);
        look = owned.get();
    }

    // Dereferences the result of the cast, so a look must already be set: attach has to come first
    // for the local and style-sheet kinds.
    ScriptedLookAndFeel::LafBase& base() { return *dynamic_cast<ScriptedLookAndFeel::LafBase*> (look); }

    /** True when the look's object now is the one with that number. */
    bool drawsThrough (int number)
    {
        // The reference is held for the length of the check, so that reading the font does not
        // race with the release of the object. No object, or another one, gives false.
        const auto object = base().getLookAndFeelObject();
        return object != nullptr && ObjectChurn::numberOf (*object.get()) == number;
    }
    // The readers use this for the local and global kinds; the style-sheet reader goes through
    // base() instead.
    ScriptedLookAndFeel::Laf* forwarding() { return dynamic_cast<ScriptedLookAndFeel::Laf*> (look); }

    const ObjectChurn::Kind kind;
    StyledRoot root;
    juce::ValueTree componentTree { "Component" }, styleTree { "StyleSheet" };
    // Empty for the global kind, whose look belongs to the controller.
    std::unique_ptr<juce::LookAndFeel> owned;
    juce::LookAndFeel* look = nullptr;
};

/** What the reads through a churned look found. */
struct ChurnCounts
{
    int live = 0;  // the object was whole and answered as it should
    int wrong = 0; // the object was whole but the read did not get its answer
    int late = 0;  // the read reached an object whose destruction had ended
};

/** Reads the churn's objects through a look of its kind until every object was made: each
    read holds what getLookAndFeelObject gives while `read` asks the look (true when the
    answer was the object's). */
ChurnCounts readWhileObjectsDie (LafFixture& f, ObjectChurn::Kind kind, int numObjects,
                                 const std::function<bool (ChurnedLook&, int number)>& read)
{
    // Declared before the churn, so it is destroyed after it: the churn's destructor joins its
    // thread first, and the look goes away when no more objects are being made or deleted.
    ChurnedLook look (f.mc, kind);
    ChurnCounts counts;
    ObjectChurn churn (*f.processor, kind, numObjects);
    int seen = 0;

    while (! churn.finished.load())
    {
        const int n = churn.made.load();

        // The number has not changed, so there is no new object to look at. Going on would attach
        // a look to a pointer that may have been cleared or deleted in the meantime.
        if (n == seen)
        {
            std::this_thread::yield();
            continue;
        }

        seen = n;
        // The churn is still waiting for taken to reach this number, so the pointer is valid while
        // the look is built from it.
        look.attach (churn.current.load());

        for (int i = 0; i < 4; ++i)
        {
            // The first read comes before the churn may destroy the object (so some reads
            // meet a free engine, however the threads are scheduled); the others race with
            // its destruction.
            if (i == 1)
                churn.taken = n;

            const auto object = look.base().getLookAndFeelObject();

            // The object is gone, or the controller has none at the moment. Further tries would
            // find nothing either, so the loop moves on to the next object.
            if (object == nullptr)
                break;

            const int number = ObjectChurn::numberOf (*object.get());

            // A global object can be found while the churn is still setting it up and has not
            // given it its font height. It has no number yet, so its answers are not judged.
            if (number == 0)
                continue;

            const bool answered = read (look, number);
            // The destroyed count is read after the answer, while object is still held. If it has
            // reached the number of this object, holding it did not keep it alive, and that counts
            // as late whatever the answer was. Otherwise the answer decides between live and
            // wrong.
            ++(churn.destroyed.load() >= number ? counts.late : (answered ? counts.live : counts.wrong));
        }

        // Needed when the loop ended at its first read, before taken was set. The churn would
        // otherwise wait for this object without end, and this loop would wait for finished.
        churn.taken = n;

        // The repaint polls of draws that met a busy engine hold their objects weakly too.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    return counts;
}

/** The script functions the churned objects register. */
const char* churnScript = "Test.keep(\"draw\", function(g, obj) { g.fillAll(0xFFFF0000); });\n"
                          "Test.keep(\"options\", function(current) { return { \"displayGain\": 0.5 }; });\n";

TEST (ScriptedLookAndFeelLifetime, ObjectsDestroyedOnAnotherThreadWhileKnobsPaintThroughThem)
{
    LafFixture f (churnScript);

    struct Row { const char* name; ObjectChurn::Kind kind; };

    for (const auto& row : { Row { "local look", ObjectChurn::Kind::local }, Row { "global look", ObjectChurn::Kind::global },
                             Row { "style-sheet look", ObjectChurn::Kind::styleSheet } })
    {
        SCOPED_TRACE (row.name);

        const auto counts = readWhileObjectsDie (f, row.kind, 300, [] (ChurnedLook& look, int number)
        {
            // Red is the object's drawing (the script's function, the replay of its last
            // picture, or the object's sheet); a draw that met the engine busy (the object
            // being destroyed under the render lock) shows a stand-in and says so; and the
            // global look draws the base once the controller has no object (or another).
            ScriptedLookAndFeel::StandInRecorder recorder;
            const ScriptedLookAndFeel::StandInRecorder::Scope scope (recorder);
            const auto pixel = paint (look.root.knob).getPixelAt (5, 20).getARGB();
            return pixel == 0xFFFF0000u || recorder.hadStandIns() || ! look.drawsThrough (number);
        });

        EXPECT_EQ (counts.late, 0) << "a knob drew through an object whose destruction had ended";
        EXPECT_EQ (counts.wrong, 0) << "a knob whose object lived did not draw through it";
        // The other two counts would also be 0 if no read had found an object at all, so at least
        // one read must have reached a whole object.
        EXPECT_GT (counts.live, 0);
    }
}
// Every way the looks reach their object, each while objects die on another thread: the
// function query every drawing starts with, the font queries, a drawing whose property object
// gets a Path object made from the object, the thumbnail's value function, and the style-sheet
// look's own query. A read that finds its object gets that object's answer.
TEST (ScriptedLookAndFeelLifetime, EveryReaderOfTheObjectGetsAWholeObjectOrNone)
{
    LafFixture f (churnScript);
    using Kind = ObjectChurn::Kind;

    juce::ComboBox box;
    QuorAudioThumbnail thumb;
    FilterGraph filter;
    filter.setSize (100, 60);
    juce::Path segment;
    segment.addRectangle (10.0f, 5.0f, 20.0f, 30.0f);
    // Counts the reads in which the script's own value came back. The value reader updates it by
    // reference, and it is reset before each row so that one row cannot satisfy the check of
    // another.
    int scriptAnswers = 0;

    struct Reader
    {
        const char* name;
        Kind kind;
        std::function<bool (ChurnedLook&, int)> read;
        bool asksTheScript = false; // some reads must come back with the script's answer
    };

    // The function is registered on each object, so "not defined" is acceptable just when the look
    // no longer reaches the object with that number. That is asked second, because the object can
    // disappear between the two calls.
    const auto functionQuery = [] (ChurnedLook& look, int number)
    {
        return look.forwarding()->functionDefined ("drawRotarySlider") || ! look.drawsThrough (number);
    };

    // The answer identifies its object: number 5 has a font height of 1005. Another height is
    // accepted if the look has meanwhile lost that object, because the base font or the next
    // object's font is then correct.
    const auto fontQuery = [&box] (ChurnedLook& look, int number)
    {
        const auto height = juce::roundToInt (look.forwarding()->getComboBoxFont (box).getHeight());
        return height == ObjectChurn::fontOfFirst + number || ! look.drawsThrough (number);
    };

    const auto pathDrawing = [&] (ChurnedLook& look, int number)
    {
        ScriptedLookAndFeel::StandInRecorder recorder;
        const ScriptedLookAndFeel::StandInRecorder::Scope scope (recorder);
        const auto img = drawInto ([&] (juce::Graphics& g) { look.forwarding()->drawFilterPath (g, filter, segment); });
        // The probed pixel at 5, 50 lies outside the path, which covers x from 10 to 30 and y from
        // 5 to 35. The script fills the whole image, so red here comes from the script and not
        // from a default drawing of the path.
        return img.getPixelAt (5, 50).getARGB() == 0xFFFF0000u || recorder.hadStandIns() || ! look.drawsThrough (number);
    };

    // The script's answer, or the options unchanged while the engine is busy (a value
    // function is never replayed); never anything else.
    const auto valueFunction = [&] (ChurnedLook& look, int)
    {
        const auto gain = look.forwarding()->getThumbnailRenderOptions (thumb, {}).displayGain;
        scriptAnswers += gain == 0.5f ? 1 : 0;
        return gain == 0.5f || gain == QuorAudioThumbnail::RenderOptions().displayGain;
    };

    const auto styleSheetQuery = [] (ChurnedLook& look, int)
    {
        const auto object = look.base().getLookAndFeelObject();
        return object != nullptr && object->usesStyleSheet();
    };

    // Each row runs against its own series of objects. The two value-function rows set the last
    // flag, because that reader also accepts unchanged options and would pass without the script
    // ever having answered.
    const Reader readers[] = {
        { "local look: function query", Kind::local, functionQuery },
        { "global look: function query", Kind::global, functionQuery },
        { "local look: font query", Kind::local, fontQuery },
        { "global look: font query", Kind::global, fontQuery },
        { "local look: drawing with a path", Kind::local, pathDrawing },
        { "global look: drawing with a path", Kind::global, pathDrawing },
        { "local look: value function", Kind::local, valueFunction, true },
        { "global look: value function", Kind::global, valueFunction, true },
        { "style-sheet look: its object", Kind::styleSheet, styleSheetQuery },
    };

    for (const auto& r : readers)
    {
        SCOPED_TRACE (r.name);
        scriptAnswers = 0;
        const auto counts = readWhileObjectsDie (f, r.kind, 200, r.read);

        EXPECT_EQ (counts.late, 0) << "a read reached an object whose destruction had ended";
        EXPECT_EQ (counts.wrong, 0) << "a read of a whole object did not get its answer";
        EXPECT_GT (counts.live, 0);

        if (r.asksTheScript)
        {
            EXPECT_GT (scriptAnswers, 0) << "the script answered some reads";
        }
    }
}
} // namespace
