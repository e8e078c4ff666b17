/*
 * Checks how a slider turns the modifier flags of a click into an action, and which properties a
 * key press hands to a script. Modifier settings are made by compiled scripts, read back from the
 * slider as a var and given to SliderModifierActions::findAction together with the flags of a
 * simulated click. Key presses go straight into KeyPressEventObject::create, and the resulting
 * object is compared property by property.
 */
#include "ContentTestProcessor.h"
#include "scripting/content/KeyPressEventObject.h"
#include "scripting/content/ScriptSlider.h"
#include "scripting/content/SliderModifierActions.h"

using namespace quor;
using quor::content_test::ContentTestProcessor;
using Action = SliderModifierActions::Action;

namespace
{
    constexpr int shift = juce::ModifierKeys::shiftModifier, cmd = juce::ModifierKeys::commandModifier,
                  alt = juce::ModifierKeys::altModifier, left = juce::ModifierKeys::leftButtonModifier,
                  right = juce::ModifierKeys::rightButtonModifier;

    // Runs the buttons and keys through getClickFlags, which also works out the double-click and
    // no-key flags, so the tables below need to name only what is pressed.
    int click (int mods, bool doubleClick = false) { return SliderModifierActions::getClickFlags (juce::ModifierKeys (mods), doubleClick); }
}

TEST (SliderModifiers, ConstantsMatchTheMouseFlags)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var k = Content.addKnob(\"K\");\n"
                            "const var m1 = k.createModifiers(); const var m2 = k.createModifiers();\n").wasOk());

    EXPECT_NE (p.eval ("m1").getObject(), p.eval ("m2").getObject()) << "a new object on every call";

    struct Row { const char* name; juce::var value; };
    // disabled is 0 and so shares no bit with any click. ctrlDown has the same value as cmdDown,
    // so a script can't tell the two apart.
    const Row rows[] = {
        { "TextInput", "TextInput" }, { "FineTune", "FineTune" }, { "ResetToDefault", "ResetToDefault" },
        { "ContextMenu", "ContextMenu" }, { "disabled", 0 }, { "noKeyModifier", SliderModifierActions::noKeyModifierFlag },
        { "shiftDown", shift }, { "rightClick", right }, { "cmdDown", cmd }, { "altDown", alt }, { "ctrlDown", cmd },
        { "doubleClick", SliderModifierActions::doubleClickFlag },
    };

    for (auto& r : rows)
    {
        EXPECT_EQ (p.eval (juce::String ("m1.") + r.name), r.value) << r.name;
        EXPECT_EQ (p.eval (juce::String ("m2.") + r.name), r.value) << r.name;
    }

    auto* modifiers = dynamic_cast<ScriptSlider::ModifierObject*> (p.eval ("m1").getObject());
    ASSERT_NE (modifiers, nullptr);
    EXPECT_EQ (modifiers->getObjectName().toString(), "Modifiers");
}

TEST (SliderModifiers, ClickMatchingTable)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var plain = Content.addKnob(\"Plain\");\n"
                            "const var custom = Content.addKnob(\"Custom\"); const var m = custom.createModifiers();\n"
                            "custom.setModifiers(m.TextInput, m.disabled);\n"
                            "custom.setModifiers(m.ResetToDefault, [m.shiftDown, m.doubleClick]);\n"
                            "custom.setModifiers(m.ContextMenu, m.cmdDown + m.rightClick);\n").wasOk());

    const auto defaults = dynamic_cast<ScriptSlider*> (p.component ("Plain"))->getModifiersObject();
    const auto custom = dynamic_cast<ScriptSlider*> (p.component ("Custom"))->getModifiersObject();
    // A void var stands for "nothing configured", and findAction has to accept it as well as an
    // object.
    ASSERT_TRUE (defaults.isVoid()) << "never set: every action takes its default";
    ASSERT_NE (custom.getDynamicObject(), nullptr);
    EXPECT_TRUE (custom.getDynamicObject()->hasProperty ("TextInput")) << "a later setModifiers keeps earlier entries";

    struct Row { bool useCustom; int flags; Action expected; const char* what; };
    // Actions are tried in a fixed order, and the first match wins: shift with a double click fits
    // both TextInput and ResetToDefault and gives TextInput. A number matches if any of its flags
    // is set, so cmdDown + rightClick accepts a plain right click. An array needs a match in each
    // of its groups, so [shiftDown, doubleClick] rejects shift or a double click alone.
    const Row rows[] = {
        { false, click (left), Action::None, "plain click goes on as a drag" },
        { false, click (left, true), Action::ResetToDefault, "double click resets" },
        { false, click (left | shift), Action::TextInput, "shift click types" },
        { false, click (left | alt), Action::FineTune, "alt is taken by FineTune before ResetToDefault" },
        { false, click (left | cmd), Action::FineTune, "cmd fine-tunes" },
        { false, click (right), Action::ContextMenu, "right click opens the menu" },
        { false, click (left | shift, true), Action::TextInput, "TextInput is tested first" },
        { true, click (left | shift), Action::None, "disabled TextInput; the reset needs both groups" },
        { true, click (left, true), Action::None, "double click without shift" },
        { true, click (left | shift, true), Action::ResetToDefault, "shift double click resets" },
        { true, click (right), Action::ContextMenu, "any flag of a number matches" },
        { true, click (left | alt), Action::FineTune, "FineTune keeps its default" },
    };

    for (auto& r : rows)
        EXPECT_EQ (SliderModifierActions::findAction (r.useCustom ? custom : defaults, r.flags), r.expected) << r.what;

    // The flag is about keys only: a held mouse button leaves it set, while shift clears it.
    EXPECT_EQ (click (left) & SliderModifierActions::noKeyModifierFlag, SliderModifierActions::noKeyModifierFlag);
    EXPECT_EQ (click (left | shift) & SliderModifierActions::noKeyModifierFlag, 0);

    // Arrays read up to three groups; values that are not numbers never match.
    auto* object = new juce::DynamicObject();
    // The var takes shared ownership of the new object, so the raw pointer stays usable for as
    // long as odd lives and must not be deleted.
    juce::var odd (object);
    object->setProperty ("TextInput", juce::Array<juce::var> { shift, alt, cmd, 999999 });
    object->setProperty ("FineTune", "shiftDown");
    object->setProperty ("ResetToDefault", juce::Array<juce::var>());
    object->setProperty ("ContextMenu", std::numeric_limits<double>::quiet_NaN());
    // All three keys are held, so the shift, alt and cmd groups each find their flag.
    EXPECT_EQ (SliderModifierActions::findAction (odd, click (shift | alt | cmd)), Action::TextInput);
    // Without cmd, the third group of TextInput fails. Alt would normally give FineTune, but the
    // entry holding a string replaces that default and matches nothing.
    EXPECT_EQ (SliderModifierActions::findAction (odd, click (shift | alt)), Action::None);
    // By default a double click resets and a right click opens the menu. Here the empty array must
    // not pass as "every group matched", and NaN must not turn into flags, so no action is left.
    EXPECT_EQ (SliderModifierActions::findAction (odd, click (right, true)), Action::None);
}

TEST (KeyPressEvents, PropertiesTable)
{
    struct Row { juce::KeyPress key; const char* character; bool special, white, letter, digit; };
    // The up key has no character and counts as special. Return is both special and whitespace,
    // and its character is reported as empty although the key press carries a line feed.
    const Row rows[] = {
        { juce::KeyPress ('a', juce::ModifierKeys(), 'a'), "a", false, false, true, false },
        { juce::KeyPress ('7', juce::ModifierKeys(), '7'), "7", false, false, false, true },
        { juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys(), ' '), " ", false, true, false, false },
        { juce::KeyPress (juce::KeyPress::upKey), "", true, false, false, false },
        { juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys(), '\n'), "", true, true, false, false },
    };

    for (auto& r : rows)
    {
        const auto o = KeyPressEventObject::create (r.key);
        // The key's text description labels each failure and is also the expected value of the
        // description property.
        const auto d = r.key.getTextDescription();
        EXPECT_FALSE ((bool) o["isFocusChange"]) << d;
        EXPECT_EQ (o["character"].toString(), r.character) << d;
        EXPECT_EQ ((bool) o["specialKey"], r.special) << d;
        EXPECT_EQ ((bool) o["isWhitespace"], r.white) << d;
        EXPECT_EQ ((bool) o["isLetter"], r.letter) << d;
        EXPECT_EQ ((bool) o["isDigit"], r.digit) << d;
        EXPECT_EQ ((int) o["keyCode"], r.key.getKeyCode()) << d;
        EXPECT_EQ (o["description"].toString(), d);
    }

    // auto copies the property set here. The object belongs to the temporary var that create
    // returns and goes away with it, so a reference would dangle.
    const auto names = KeyPressEventObject::create (juce::KeyPress ('a')).getDynamicObject()->getProperties();
    const char* order[] = { "isFocusChange", "character", "specialKey", "isWhitespace", "isLetter", "isDigit",
                            "keyCode", "description", "shift", "cmd", "alt" };
    // The size is asserted first because the loop reads eleven names by index.
    ASSERT_EQ (names.size(), 11);

    // The names are compared by position, so moving a property in create fails this test even if
    // its value stays right.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (names.getName (i).toString(), order[i]);

    // Two of the three keys are held, so the false cmd shows that each property reads its own flag
    // and not just whether some key is down.
    const auto withKeys = KeyPressEventObject::create (juce::KeyPress ('b', juce::ModifierKeys (shift | alt), 'B'));
    EXPECT_TRUE ((bool) withKeys["shift"]);
    EXPECT_TRUE ((bool) withKeys["alt"]);
    EXPECT_FALSE ((bool) withKeys["cmd"]);
}
