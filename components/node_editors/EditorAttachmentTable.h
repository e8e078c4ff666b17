#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace nodeflow
{
class DspNetwork;
}

namespace nodeflow::editors
{

/** The initial size an editor sets for itself, by the factory path of its node (both the
    monophonic and the polyphonic registration of an id share it). The editors read their
    size from here, so the table and what a box shows cannot drift apart. */
struct EditorSize
{
    const char* path;
    const char* editor;
    int width, height;
};

/** Every row: the displays of the control, dynamics, effect, envelope and analyser nodes. */
const std::vector<EditorSize>& getEditorSizeTable();

/** The row of the path; null when the table has none. */
const EditorSize* findEditorSize (const juce::String& factoryPath);

/** The kinds of node data an editor can show in a box. */
enum class DataEditorKind
{
    table,
    sliderPack,
    audioFile,
    filter,
    displayBuffer
};

/** A node whose box shows the editor of its data slot: the slot kind and whether the
    editor adds the drag handle of the node's modulation output. The node library points
    the object address of these nodes at their data slot. */
struct DataEditorEntry
{
    juce::String path;
    DataEditorKind kind;
    bool withHandle;
};

const std::vector<DataEditorEntry>& getDataEditorTable();

/** The paths that show an editor in their box, whatever area builds it: the data editors,
    every row of the size table and the curve, fader, MIDI and envelope displays. */
const juce::StringArray& getPathsWithEditor();

/** The one list of node paths that keep no editor (their box shows none): every path the
    network can create that is not in getPathsWithEditor(). */
juce::StringArray getPathsWithoutEditor (const DspNetwork& network);

/** Enters the data editors of getDataEditorTable() in the node editor table (once). */
void registerDataEditors();

} // namespace nodeflow::editors
