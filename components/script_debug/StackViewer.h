#pragma once

#include "scripting_base/builtins/fixobj/Array.h"
#include "scripting_base/debug/ComponentForDebugInformation.h"
#include "tools/events/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor::fixobj
{

/** "FixObjectStack Viewer": the debugger's popup of a fixed-layout stack. A header row with
    the member names, then one row per slot (at most 16 shown): the slot index, and per
    member its current value, bright in the slots the stack counts and faint in the others.
    A value that changed lights up its cell, which then fades by 0.05 a tick.

    Size: 100 points per member plus 32 for the index column, by 24 points per shown row.

    On every tick of the engine's pooled updater (started at construction when there is one)
    it finds the stack again when a recompilation replaced it, reads the counted slots'
    single-value members under the debug holder's read lock (its own lock without a holder)
    and repaints. Members of several values are not read: their cells stay empty.

    Threads: message thread only.
*/
class Stack::Viewer : public juce::Component,
                      public ComponentForDebugInformation,
                      public PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int columnWidth = 100, indexWidth = 32, rowHeight = 24, maxShownRows = 16;
    static constexpr float fadePerTick = 0.05f;

    /** The holder and the updater may be null. */
    Viewer (Stack& stack, ApiProviderBase::Holder* holder, PooledUIUpdater* updater);
    ~Viewer() override;

    /** What a cell shows: the member's kind (LayoutBase's type code), its last value (void for
        members of several values) and how bright its change still is (0 ... 1). */
    struct Cell
    {
        int type = LayoutBase::Illegal;
        juce::var value;
        float highlight = 0.0f;
    };

    struct Row
    {
        int index = 0;
        bool inUse = false;
        juce::Array<Cell> cells;
    };

    /** One tick: reads the stack (see the class notes) and repaints. */
    void timerCallback() override;

    void paint (juce::Graphics& g) override;

    const juce::StringArray& getMemberNames() const noexcept { return memberNames; }
    const juce::Array<Row>& getRows() const noexcept { return rows; }

    /** The text of a cell: a float as code text with its "f", integers and booleans as
        integers, nothing for void. */
    static juce::String getCellText (const Cell& c);

    /** Makes the debugger's popup of every stack a viewer (the script tools' start-up). */
    static void registerAsStackPopup();

private:
    void readStack (Stack& stack);

    juce::StringArray memberNames;
    juce::Array<Row> rows;

    JUCE_DECLARE_NON_COPYABLE (Viewer)
};

} // namespace quor::fixobj
