#pragma once

#include "studio/StudioWindow.h"

#include <iosfwd>

namespace nodeflow
{
class DspNetworkGraph;
class NodeComponent;
} // namespace nodeflow

namespace quor::studio
{

/** quor-studio's command protocol: one command per line on standard input, each answered by
    one or more lines on standard output, so that tests and users can script the program:

    | command            | answer                                                                  |
    |--------------------|-------------------------------------------------------------------------|
    | window             | "window <X window id> <x> <y> <width> <height>" of the main window      |
    | tab NAME           | shows the tab (Interface, Script, Networks, Documentation); "ok"        |
    | tab                | "tab <name>" of the tab shown                                           |
    | screenshot FILE    | a PNG of the window's content; "screenshot <file>"                      |
    | compile            | compiles the interface script; "compiled ok" or "compiled error <text>" |
    | compile ID         | compiles the script processor of that ID (the module tree's, with the included files the last compile handed over); as "compile", or "error no script processor <ID>" |
    | save               | saves the file shown in the script editor; "saved" or "error <why>"     |
    | save network       | saves the shown network; "saved" or "error <why>"                       |
    | slider NODE PARAM  | "slider <node> <param> <x> <y> <w> <h> <value>": the graph's knob on screen |
    | button TEXT        | "button <text> <x> <y> <w> <h>" of a shown button of any window      |
    | networks           | "networks <id> ..." of the networks the graph editor offers            |
    | page               | "page <link>" of the page the documentation browser shows              |
    | dragsource NODE    | "dragsource <node> <x> <y> <w> <h>": the graph's drag area of the node's output |
    | caret              | "caret <line> <column>" of the script editor (from 1)                   |
    | controls           | "controls <id> ..." of the interface's components                       |
    | watch NAME         | "watch <name> <value>" of the watch table's row, or "error no row"      |
    | console            | "console <line>" for every console line, then "end"                     |
    | scripts            | "script <name>" for every file the script tab's selector offers, then "end" |
    | tokens             | "token editor <x> <y> <w> <h>" of the script editor, then "token <class> <x> <y> <w> <h>" of each coloured run on screen (blanks trimmed), then "end" |
    | dialog NAME        | opens Dialogs/NAME.json; "ok" (not while the folder is untrusted: a console line)                                          |
    | play on / play off | the engine in real time; "playing" / "stopped <blocks> blocks, <n> notes" |
    | keyboard           | "keyboard <x> <y> <w> <h> <notes>": the on-screen keyboard and the notes played |
    | graphbutton ID     | "graphbutton <id> <x> <y> <w> <h> enabled|disabled": a button of the graph's toolbar |
    | nodeheader NODE    | "nodeheader <node> <x> <y> <w> <h>": the header of the node's box in the graph |
    | nodebox NODE       | "nodebox <node> <x> <y> <w> <h>": the node's whole box in the graph      |
    | graphview          | "graphview <x> <y> <w> <h>": the graph's zoomable view (scroll bars included) |
    | graphpopup         | "graphpopup <x> <y> <w> <h>" of the graph's node-creation popup, or "error" while none is open |
    | overlay            | "overlay <x> <y> <w> <h> <vx> <vy> <vw> <vh> <text>": the message the interface's overlay shows (its text as drawn) and the part of the interface the Interface tab shows, on screen; "error" while no message shows |
    | trust              | "trust yes", "trust no" (refused, kept so) or "trust asked" (the question is open) |
    | trust yes / trust no | answers the folder's trust question as its buttons do; then as "trust" |
    | wait MS            | runs the message loop that long (a whole number, 0 to 60000); "ok"      |
    | quit               | keeps the layout, "bye", then the program ends without asking           |

    "ready" is written once the window shows. A line that is not a command answers
    "error <why>". Commands run on the message thread; a reader thread takes the lines.
*/
class StudioSession
{
public:
    StudioSession (StudioProject& project, StudioWindow& window, std::ostream& out);

    /** Runs the lines of the stream until "quit" or the window's own quit. The stream must
        outlive the process's reading thread (standard input does). */
    int run (std::istream& in);

    /** One command; false after "quit". Message thread. */
    bool handleCommand (const juce::String& line);

    /** Ends run() (the window's close button after the user agreed). */
    void requestQuit() { finished.store (true); }

private:
    void say (const juce::String& line);

    // The commands of the table above; each answers and returns true, or returns false when
    // its arguments do not fit (the line is then an unknown command).
    bool sayWindow (const juce::StringArray& tokens);
    bool tab (const juce::StringArray& tokens);
    bool screenshot (const juce::StringArray& tokens);
    bool compile (const juce::StringArray& tokens);
    bool save (const juce::StringArray& tokens);
    bool sayKnob (const juce::StringArray& tokens);
    bool sayButton (const juce::StringArray& tokens);
    bool sayKeyboard (const juce::StringArray& tokens);
    bool sayOverlay (const juce::StringArray& tokens);
    bool sayGraphButton (const juce::StringArray& tokens);
    bool sayNodeHeader (const juce::StringArray& tokens);
    bool sayNodeBox (const juce::StringArray& tokens);
    bool sayGraphView (const juce::StringArray& tokens);
    bool sayGraphPopup (const juce::StringArray& tokens);

    /** The graph editor's canvas of the network tab (null without one). */
    nodeflow::DspNetworkGraph* getGraph() const;

    /** The box of the shown network's node with the id, when it is on screen. */
    nodeflow::NodeComponent* findShownBox (const juce::String& nodeId) const;
    bool sayNetworks (const juce::StringArray& tokens);
    bool sayPage (const juce::StringArray& tokens);
    bool sayDragSource (const juce::StringArray& tokens);
    bool sayCaret (const juce::StringArray& tokens);
    bool sayControls (const juce::StringArray& tokens);
    bool sayWatchRow (const juce::StringArray& tokens);
    bool sayConsole (const juce::StringArray& tokens);
    bool sayScripts (const juce::StringArray& tokens);
    bool sayTokens (const juce::StringArray& tokens);
    bool openDialog (const juce::StringArray& tokens);
    bool play (const juce::StringArray& tokens);
    bool wait (const juce::StringArray& tokens);
    bool trust (const juce::StringArray& tokens);

    StudioProject& project;
    StudioWindow& window;
    std::ostream& out;
    std::atomic<bool> finished { false };
    juce::CriticalSection outLock;
};

} // namespace quor::studio
