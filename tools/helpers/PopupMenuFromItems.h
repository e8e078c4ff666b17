#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** Builds a popup menu from a flat list of item texts whose markup says what each is:

    | text                  | becomes                                                  |
    |-----------------------|----------------------------------------------------------|
    | exactly "%SKIP%"      | nothing, but the running item id still advances          |
    | contains "**"         | a section header (every "*" removed); takes no id        |
    | contains "___"        | a separator; takes no id                                 |
    | contains "~~"         | a disabled item                                          |
    | anything else         | an item                                                  |

    Items show their text without "~" and "|"; a text ending in "|" starts a new column
    after its item. Ids run from 1 in list order. An item is ticked when its id equals an
    entry of `tickedItems` plus one (the list holds zero-based item numbers).

    "A::B::item" puts item into sub-menu B inside sub-menu A. A sub-menu is placed where
    its first item appears, and its items take their ids there; a sub-menu holding a ticked
    item (at any depth) is shown ticked. Texts with an empty path or item ("::x", "A::")
    add nothing. The menu keeps a weak reference to the look-and-feel when one is given.
    Message thread (it builds juce::PopupMenu objects).
*/
juce::PopupMenu createPopupMenuFromItems (const juce::StringArray& items, juce::Array<int> tickedItems,
                                          juce::LookAndFeel* lookAndFeel = nullptr);

} // namespace quor
