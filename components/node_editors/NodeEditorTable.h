#pragma once

#include "node_network/editors/NodeEditorRegistry.h"

#include <vector>

namespace nodeflow
{

/** The node editors of the control, fader, MIDI and pad nodes, by factory path. The size each
    editor gives itself when it is made is the size table's (editors::findEditorSize). */
struct NodeEditorTableEntry
{
    const char* factoryPath;
    NodeEditorRegistry::ExtraEditorCreator creator;
};

/** The entries, in registration order. */
const std::vector<NodeEditorTableEntry>& getNodeEditorTable();

/** Enters every entry of the table in the editor table, and the boxes of the spec and
    neural nodes (once per process). */
void registerNodeEditorTable();

} // namespace nodeflow
