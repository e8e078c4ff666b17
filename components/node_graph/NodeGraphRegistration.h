#pragma once

namespace nodeflow
{

/** Fills the network's editor table (NodeEditorRegistry) with the graph editor's boxes:
    the default container box (a serial box for a vertical chain, else a side-by-side box),
    the default knob box for every other node, and the extra editors of the data nodes
    that edit one table or slider pack. Safe to call more than once (later calls do
    nothing); the boxes call it on first use, the front end at start-up.

    Thread contract: any thread (the table has its own lock). */
void registerNodeGraphComponents();

} // namespace nodeflow
