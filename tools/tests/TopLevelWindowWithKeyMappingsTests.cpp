/*
 * Builds a window with two named commands, puts components below and outside it, and checks that
 * key lookups started from a component reach the mappings of the window above it. The static
 * lookups find that window themselves, so their answers depend on the parent chain and on the
 * addShortcut calls made before. The second test writes the mappings to a file and lets an outside
 * XML tool read them back. Both tests are skipped where there is no display.
 */
#include "tools/helpers/TopLevelWindowWithKeyMappings.h"

#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
// Being a component and the owner of the mappings at once, a Window can stand in a parent chain
// and be what findKeyMappingWindow returns. The file is a plain field so that a test can set it
// before writing.
struct Window : public juce::Component,
                public TopLevelWindowWithKeyMappings
{
    juce::File keyMapFile() const override { return file; }
    juce::File file;
};

TEST (TopLevelWindowWithKeyMappings, NamedCommandsAnswerForComponentsBelow)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Window window;
    juce::Component middle, inner, outside;
    window.addChildComponent (middle);
    middle.addChildComponent (inner);

    const juce::KeyPress ctrlF ('f', juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress f5 (juce::KeyPress::F5Key);
    EXPECT_EQ (window.addShortcut ("fold", "Tiles", "Fold a tile", ctrlF), 1);
    EXPECT_EQ (window.addShortcut ("focus", "Tiles", "Focus a panel", f5), 2);
    // Adding fold again gives it F5 as a second key and uses up no new id. F5 then belongs to both
    // fold and focus, which the table below relies on.
    EXPECT_EQ (window.addShortcut ("fold", "Tiles", "Fold a tile", f5), 1) << "a known name keeps its id";
    EXPECT_EQ (window.getCommandId ("focus"), 2);
    EXPECT_EQ (window.getCommandId ("nothing"), 0);

    EXPECT_EQ (TopLevelWindowWithKeyMappings::findKeyMappingWindow (&inner), &window);
    EXPECT_EQ (TopLevelWindowWithKeyMappings::findKeyMappingWindow (&window), &window);
    EXPECT_EQ (TopLevelWindowWithKeyMappings::findKeyMappingWindow (&outside), nullptr);
    EXPECT_EQ (TopLevelWindowWithKeyMappings::findKeyMappingWindow (nullptr), nullptr);

    struct Case
    {
        juce::Component* from;
        juce::KeyPress key;
        const char* name;
        bool expected;
    };

    const Case cases[] = {
        { &inner, ctrlF, "fold", true },
        { &inner, f5, "fold", true },     // the second key of the same command
        { &inner, f5, "focus", true },
        { &inner, ctrlF, "focus", false },
        { &inner, ctrlF, "nothing", false },
        { &outside, ctrlF, "fold", false }, // no window above
    };

    for (const auto& c : cases)
        EXPECT_EQ (TopLevelWindowWithKeyMappings::isKeyPressFor (c.from, c.key, c.name), c.expected)
            << c.key.getTextDescription() << " for " << c.name;

    // By now fold has Ctrl+F and F5; the key added first is the one returned.
    EXPECT_EQ (TopLevelWindowWithKeyMappings::firstKeyPressFor (&inner, "fold"), ctrlF);
    EXPECT_FALSE (TopLevelWindowWithKeyMappings::firstKeyPressFor (&outside, "fold").isValid());

    struct TextCase
    {
        juce::Component* from;
        const char* text;
        juce::KeyPress expected;
    };

    const TextCase texts[] = {
        { &inner, "", {} },
        { &inner, "$fold", ctrlF },
        { &inner, "$focus", f5 },
        { &inner, "$nothing", {} }, // a name no command uses
        { &inner, "$", {} },
        { &outside, "$fold", {} },
        { &outside, "ctrl + F", ctrlF }, // plain descriptions need no window
        { &inner, "F5", f5 },
    };

    // A default KeyPress stands for no key, so a text that resolves to nothing is expected to
    // equal {}.
    for (const auto& t : texts)
        EXPECT_EQ (TopLevelWindowWithKeyMappings::keyPressFromText (t.from, t.text), t.expected) << "'" << t.text << "'";
}

TEST (TopLevelWindowWithKeyMappings, KeyMapFileIsWellFormedXml)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    juce::TemporaryFile temp (".xml");
    Window window;
    window.file = temp.getFile();
    window.addShortcut ("fold", "Tiles", "Fold a tile", juce::KeyPress ('f', juce::ModifierKeys::ctrlModifier, 0));
    window.addShortcut ("focus", "Tiles", "Focus a panel", juce::KeyPress (juce::KeyPress::F5Key));

    // The shortcuts are added but not yet written, so the map counts as unsaved until a write
    // succeeds.
    EXPECT_FALSE (window.isKeyMapSaved());
    ASSERT_TRUE (window.writeKeyMapFile());
    EXPECT_TRUE (window.isKeyMapSaved());

    const auto text = window.file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;

    // This check runs only where xmllint is installed. Two names with one key each make 2 MAPPING
    // elements, and fold has id 1 as the first name added.
    if (test::isProgramAvailable ({ "xmllint", "--version" }))
    {
        juce::String out;
        EXPECT_EQ (test::runProgram ({ "xmllint", "--noout", window.file.getFullPathName() }, &out), 0) << out;
        EXPECT_EQ (test::runProgram ({ "xmllint", "--xpath", "count(//MAPPING)", window.file.getFullPathName() }, &out), 0);
        EXPECT_EQ (out.trim(), "2");
        EXPECT_EQ (test::runProgram ({ "xmllint", "--xpath", "string(//MAPPING[@commandId='1']/@key)", window.file.getFullPathName() }, &out), 0);
        EXPECT_EQ (out.trim(), "ctrl + F");
    }

    // a folder that does not exist: nothing written, not marked saved
    Window other;
    other.file = temp.getFile().getSiblingFile ("missing-folder").getChildFile ("keys.xml");
    EXPECT_FALSE (other.writeKeyMapFile());
    EXPECT_FALSE (other.isKeyMapSaved());
}

} // namespace
} // namespace quor
