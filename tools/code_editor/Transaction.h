#pragma once

#include "tools/code_editor/Selection.h"

#include <functional>

namespace mcl
{
class TextDocument;

/** One text edit: the text of selection is replaced by content. A content ending in
    backspaceCode or deleteKeyCode is a key command that first extends an empty selection by
    one character backwards or forwards. Plain value type.
*/
struct Transaction
{
    /** The key codes of a key-command content. The delete code is fixed on every platform
        (JUCE's own deleteKey differs between platforms and is no valid character on Linux). */
    static constexpr juce::juce_wchar backspaceCode = 8;
    static constexpr juce::juce_wchar deleteKeyCode = 0x1002E;

    enum class Direction
    {
        forwards,
        reverse
    };

    class Undoable;

    /** A new undo step holding a copy of this transaction, owned by the caller (or by the
        undo manager it is handed to). */
    std::unique_ptr<Undoable> toUndoableAction (TextDocument& doc, std::function<void (const Transaction&)> f) const;

    /** A copy with a key-command content turned into a plain replacement. */
    Transaction resolveKeyCommand (TextDocument& doc) const;

    /** The selection from (0, 0) that a text occupies: (line feeds, characters after the last). */
    static Selection extentOf (const juce::String& text);

    Selection selection;
    juce::String content;
    juce::Rectangle<float> affectedArea;
    Direction direction = Direction::forwards;
};

/** An undo step over a transaction: perform applies forward and keeps its inverse in reverse,
    undo applies reverse and keeps its inverse in forward; after each step the callback receives
    the transaction that would revert it. An action made without a callback skips the call.
    Message thread only.
*/
class Transaction::Undoable : public juce::UndoableAction
{
public:
    Undoable (TextDocument& d, std::function<void (const Transaction&)> f, const Transaction& t);

    bool perform() override;
    bool undo() override;

    TextDocument& doc;
    std::function<void (const Transaction&)> callback;
    Transaction forward, reverse;
};

} // namespace mcl
