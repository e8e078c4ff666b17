/*
 * Checks three helpers by comparing plain values. Menus built from marked-up strings are flattened
 * by the two describe overloads into text lines, one per entry, so that a whole menu can be
 * compared as one string. Link ids are compared directly. The device simulator keeps its chosen
 * type in static state, so its test sets a type before reading it and resets it at the end.
 */
#include "tools/helpers/LinkIdSanitizer.h"
#include "tools/helpers/PopupMenuFromItems.h"
#include "tools/helpers/QuorDeviceSimulator.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
// One line per entry: "<depth><kind> id text [ticked] [off] [break]", kinds: i item, h header, s separator, m sub-menu.
void describe (const juce::PopupMenu& m, juce::StringArray& out, int depth = 0)
{
    // The iterator stays on one level here, so sub-menus are entered by the recursive call below,
    // which puts a parent's line before its children's.
    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
    {
        const auto& item = it.getItem();
        juce::String line (depth);

        if (item.isSectionHeader)
            line << "h " << item.text;
        else if (item.isSeparator)
            line << "s";
        else if (item.subMenu != nullptr)
            line << "m " << item.text;
        else
            line << "i " << item.itemID << " " << item.text;

        if (item.isTicked)
            line << " ticked";
        if (! item.isEnabled)
            line << " off";
        if (item.shouldBreakAfter)
            line << " break";

        out.add (line);

        if (item.subMenu != nullptr)
            describe (*item.subMenu, out, depth + 1);
    }
}

// Ticked holds zero-based positions while item ids start at 1, so { 2 } ticks the item with id 3.
juce::StringArray describe (const juce::StringArray& items, juce::Array<int> ticked = {})
{
    juce::StringArray out;
    describe (createPopupMenuFromItems (items, ticked), out);
    return out;
}

TEST (PopupMenuFromItems, MarkupTable)
{
    struct Case
    {
        juce::StringArray items;
        juce::Array<int> ticked;
        juce::StringArray expected;
    };

    // A skipped entry still uses up an id (B gets 3), but headers, separators and paths with an
    // empty part do not. Ids follow the finished menu, not the input: A::z joins A's sub-menu and
    // gets 2, ahead of B::y. Ticks follow the same numbering, so in the last row 0 ticks Snare,
    // which is listed second but placed before the nested Kicks.
    const Case cases[] = {
        { { "A", "%SKIP%", "B" }, {}, { "0i 1 A", "0i 3 B" } },
        { { "**Group**", "A", "___", "B" }, {}, { "0h Group", "0i 1 A", "0s", "0i 2 B" } },
        { { "~~Off~~", "On" }, {}, { "0i 1 Off off", "0i 2 On" } },
        { { "One|", "Two" }, {}, { "0i 1 One break", "0i 2 Two" } },
        { { "A::x", "B::y", "A::z" }, {}, { "0m A", "1i 1 x", "1i 2 z", "0m B", "1i 3 y" } },
        { { "A::B::c" }, {}, { "0m A", "1m B", "2i 1 c" } },
        { { "::x", "A::", "C" }, {}, { "0i 1 C" } },
        { { "A::x", "b" }, { 0 }, { "0m A ticked", "1i 1 x ticked", "0i 2 b" } },
        { { "a", "b", "c" }, { 2 }, { "0i 1 a", "0i 2 b", "0i 3 c ticked" } },
        { { "Drums::Kicks::Item", "Drums::Snare" }, { 0 }, { "0m Drums ticked", "1i 1 Snare ticked", "1m Kicks", "2i 2 Item" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describe (c.items, c.ticked).joinIntoString (" | "), c.expected.joinIntoString (" | "))
            << c.items.joinIntoString (", ");
}

TEST (LinkIdSanitizer, NormalisesNames)
{
    EXPECT_EQ (sanitiseLinkId ("Getting Started (Intro).md"), "getting-started-intro");
    // The part after the last slash is dropped, and earlier folders stay.
    EXPECT_EQ (sanitiseLinkId ("docs/Page One"), "docs");
    EXPECT_EQ (sanitiseLinkId ("a/b/c d"), "a/b");
    EXPECT_EQ (sanitiseLinkId (""), "");
}

TEST (QuorDeviceSimulator, NamesSizesAndTheMobileFlag)
{
    const struct { QuorDeviceSimulator::DeviceType type; const char* name; int w; int h; bool mobile; } cases[] = {
        { QuorDeviceSimulator::Desktop, "Desktop", 1024, 768, false },
        { QuorDeviceSimulator::iPad, "iPad", 1024, 768, true },
        { QuorDeviceSimulator::iPadAUv3, "iPadAUv3", 1024, 335, true },
        { QuorDeviceSimulator::iPhone, "iPhone", 568, 320, true },
        { QuorDeviceSimulator::iPhoneAUv3, "iPhoneAUv3", 568, 172, true },
    };

    for (const auto& c : cases)
    {
        QuorDeviceSimulator::setDeviceType (c.type);
        EXPECT_EQ (QuorDeviceSimulator::getDeviceName(), c.name);
        EXPECT_EQ (QuorDeviceSimulator::getDisplayResolution(), juce::Rectangle<int> (0, 0, c.w, c.h));
        EXPECT_EQ (QuorDeviceSimulator::isMobileDevice(), c.mobile);
    }

    // The loop leaves iPhoneAUv3 set, which would carry over into later tests in this process.
    QuorDeviceSimulator::resetDeviceType();
    EXPECT_EQ (QuorDeviceSimulator::getDeviceType(), QuorDeviceSimulator::Desktop);
    // An explicit index is looked up regardless of the current type, and one out of range gives an
    // empty name.
    EXPECT_EQ (QuorDeviceSimulator::getDeviceName (7), "");
    EXPECT_EQ (QuorDeviceSimulator::getDeviceName (3), "iPhone");
}

} // namespace
} // namespace quor
