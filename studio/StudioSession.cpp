/*
 * Lets another program drive the studio window through lines of text: run() takes commands from an
 * input stream and handleCommand() splits each one and finds its handler in a table. The handlers
 * look at the live window and project, act on them, and answer through say(). A handler returns
 * false when the arguments don't fit, and the line is then answered as unknown; true means that it
 * has answered, or handed its answer to a callback. Places are given as "x y width height" in
 * screen coordinates, so that a caller can aim at what is shown. Answers of several lines close
 * with "end".
 */
#include "studio/StudioSession.h"

#include "components/node_graph/GraphToolbar.h"
#include "components/node_graph/NodeComponent.h"
#include "components/node_graph/ParameterSlider.h"
#include "components/panels/DeactiveOverlay.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTree.h"
#include "frontend/FrontendProcessorEditor.h"
#include "node_network/editors/ModulationSourceBaseComponent.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/text/ArgumentNumber.h"
#include "tools/text/InputLines.h"

#include <iostream>

namespace quor::studio
{

namespace
{
/** The graph's knob of the node's parameter, found among the components below root. */
nodeflow::ParameterSlider* findSlider (juce::Component* root, const juce::String& nodeId, const juce::String& parameterId)
{
    // The callers pass getGraphWrapper() on unchecked, so a null root simply means that nothing
    // was found.
    if (root == nullptr)
        return nullptr;

    // Different nodes can have parameters with the same id, so the id of the owning node has to
    // match too. Whether the knob is showing is not tested here; sayKnob does that with the
    // result.
    if (auto* s = dynamic_cast<nodeflow::ParameterSlider*> (root))
        if (auto* p = s->getParameter(); p != nullptr && p->getId() == parameterId && p->getParentNode() != nullptr
                                          && p->getParentNode()->getId() == nodeId)
            return s;

    // Depth first in child order: the first match ends the whole search.
    for (auto* c : root->getChildren())
        if (auto* s = findSlider (c, nodeId, parameterId))
            return s;

    return nullptr;
}

/** The graph's drag area of a modulation node's output, found among the components below root. */
nodeflow::ModulationSourceBaseComponent* findDragSource (juce::Component* root, const juce::String& nodeId)
{
    if (root == nullptr)
        return nullptr;

    // Here isShowing() is part of the match, unlike in findSlider: a hidden source doesn't end the
    // search, which goes on through its children and siblings.
    if (auto* s = dynamic_cast<nodeflow::ModulationSourceBaseComponent*> (root))
        if (auto* n = s->getSourceNode(); n != nullptr && n->getId() == nodeId && s->isShowing())
            return s;

    for (auto* c : root->getChildren())
        if (auto* s = findDragSource (c, nodeId))
            return s;

    return nullptr;
}

/** The first showing button with the text in any of the program's windows (dialogs included). */
juce::Button* findButton (const juce::String& text)
{
    // A std::function rather than auto, because the lambda has to call itself by name. It captures
    // by reference and so must not outlive this call.
    std::function<juce::Button* (juce::Component*)> search = [&] (juce::Component* c) -> juce::Button*
    {
        if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->isShowing() && b->getButtonText() == text)
            return b;

        for (auto* child : c->getChildren())
            if (auto* b = search (child))
                return b;

        return nullptr;
    };

    auto& desktop = juce::Desktop::getInstance();

    // From the last desktop component to the first, which is front to back: a button in a dialog
    // is found before one with the same text in a window behind it.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* b = search (desktop.getComponent (i)))
            return b;

    return nullptr;
}
} // namespace

// Only references are kept, so the project, the window and the stream must outlive the session.
StudioSession::StudioSession (StudioProject& p, StudioWindow& w, std::ostream& o) : project (p), window (w), out (o) {}

void StudioSession::say (const juce::String& line)
{
    // The lock covers the text and its line end together, so that answers from different threads
    // can't mix within a line. std::endl also flushes, so a caller that waits at the other end of
    // a pipe gets each answer at once.
    const juce::ScopedLock sl (outLock);
    out << line << std::endl;
}

namespace
{
// A rectangle at (10, 20) that is 300 wide and 40 high becomes "10 20 300 40".
juce::String boundsText (juce::Rectangle<int> b)
{
    return juce::String (b.getX()) + " " + juce::String (b.getY()) + " " + juce::String (b.getWidth()) + " " + juce::String (b.getHeight());
}
} // namespace

// Returns false for "quit" only, which ends run(). Blank and unknown lines return true, so a
// mistyped command doesn't end the session.
bool StudioSession::handleCommand (const juce::String& lineIn)
{
    const auto line = lineIn.trim();
    // Spaces inside double quotes don't split: button "Save All" gives two tokens. The quotes are
    // still on the tokens when the empty ones (from doubled spaces) are removed, so an argument
    // written as "" survives as an empty one instead of vanishing and changing the argument count.
    auto tokens = juce::StringArray::fromTokens (line, " ", "\"");
    tokens.removeEmptyStrings();

    if (tokens.isEmpty())
        return true;

    for (auto& t : tokens)
        t = t.unquoted();

    // Handled ahead of the table because it is the one command that ends the loop. The layout is
    // saved before the answer, so saveLayout() has returned by the time "bye" can be read.
    if (tokens[0] == "quit")
    {
        window.saveLayout();
        say ("bye");
        return false;
    }

    // Each command checks its own arguments; a line no command takes is answered as unknown.
    using Handler = bool (StudioSession::*) (const juce::StringArray&);
    // Names are compared exactly, case included. A new command needs an entry here and a handler
    // with this signature, even if it ignores its tokens.
    static const std::pair<const char*, Handler> commands[] = {
        { "window", &StudioSession::sayWindow },         { "tab", &StudioSession::tab },
        { "screenshot", &StudioSession::screenshot },    { "compile", &StudioSession::compile },
        { "save", &StudioSession::save },                { "slider", &StudioSession::sayKnob },
        { "button", &StudioSession::sayButton },         { "keyboard", &StudioSession::sayKeyboard },
        { "networks", &StudioSession::sayNetworks },     { "page", &StudioSession::sayPage },
        { "dragsource", &StudioSession::sayDragSource }, { "caret", &StudioSession::sayCaret },
        { "controls", &StudioSession::sayControls },     { "watch", &StudioSession::sayWatchRow },
        { "console", &StudioSession::sayConsole },       { "dialog", &StudioSession::openDialog },
        { "play", &StudioSession::play },                { "wait", &StudioSession::wait },
        { "graphbutton", &StudioSession::sayGraphButton }, { "nodeheader", &StudioSession::sayNodeHeader },
        { "tokens", &StudioSession::sayTokens },         { "trust", &StudioSession::trust },
        { "scripts", &StudioSession::sayScripts },       { "nodebox", &StudioSession::sayNodeBox },
        { "graphview", &StudioSession::sayGraphView },   { "graphpopup", &StudioSession::sayGraphPopup },
        { "overlay", &StudioSession::sayOverlay },
    };

    for (const auto& [name, handler] : commands)
        if (tokens[0] == name)
        {
            // Leaving the loop leads to the "unknown command" answer below. A handler must
            // therefore return false only before it has said anything, or the line would get two
            // answers.
            if (! (this->*handler) (tokens))
                break;

            return true;
        }

    say ("error unknown command: " + line);
    return true;
}

// The native handle is printed as a decimal number, 0 while the window has no peer, followed by
// the bounds.
bool StudioSession::sayWindow (const juce::StringArray&)
{
    auto* peer = window.getPeer();
    say ("window " + juce::String ((juce::int64) (juce::pointer_sized_int) (peer != nullptr ? peer->getNativeHandle() : nullptr)) + " "
         + boundsText (window.getScreenBounds()));
    return true;
}

// Without an argument it tells the current tab; with one it switches to that tab. A name with
// spaces must be quoted, as a third token makes the line unknown.
bool StudioSession::tab (const juce::StringArray& tokens)
{
    auto& content = window.getContent();

    if (tokens.size() == 1)
        say ("tab " + content.getCurrentTabName());
    else if (tokens.size() == 2)
        say (content.showTab (tokens[1]) ? "ok" : "error no tab " + tokens[1]);
    else
        return false;

    return true;
}

bool StudioSession::screenshot (const juce::StringArray& tokens)
{
    if (tokens.size() != 2)
        return false;

    auto& content = window.getContent();
    // A relative path counts from the working directory of the process; an absolute one is taken
    // as it is. The picture holds the window's content without its title bar or frame.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (tokens[1]);
    const auto image = content.createComponentSnapshot (content.getLocalBounds());

    // Through a sibling whose write is checked: the PNG writer does not look at what its writes
    // did, so a picture cut by a full disk took the file's place. No folder is made for it.
    const auto written = file.getParentDirectory().isDirectory()
                         && SiblingFileWriter::write (file, [&image] (juce::OutputStream& out) {
                                // The lambda's parameter hides the session's own out, so the
                                // picture goes to the file and not among the answers.
                                juce::PNGImageFormat png;
                                return png.writeImageToStream (image, out);
                            }).wasOk();

    say (written ? "screenshot " + file.getFullPathName() : "error cannot write " + file.getFullPathName());
    return true;
}

bool StudioSession::compile (const juce::StringArray& tokens)
{
    // Line breaks in an error become spaces, since an answer is one line. The lambda holds a
    // pointer to the session and is copied into the compile callbacks, so the session must still
    // exist when a result arrives.
    const auto sayResult = [this] (const juce::Result& r)
    {
        say (r.wasOk() ? juce::String ("compiled ok") : "compiled error " + r.getErrorMessage().replace ("\n", " "));
    };

    if (tokens.size() == 1)
    {
        // The panel reports its early refusals (not trusted, no interface script, unreadable or
        // unsplittable text) through the same callback as the result of a compile, so those are
        // answered here too. If the panel is destroyed before the compile ends, no answer comes.
        window.getContent().getScriptPanel().compile (sayResult);
        return true;
    }

    if (tokens.size() != 2)
        return false;

    // The panel checks this for itself, but the path below goes straight to the processor and
    // needs its own check. It also hands over no text from the editor first, as the panel's
    // compile does.
    if (! project.isTrusted())
    {
        sayResult (juce::Result::fail (StudioProject::untrustedCompileMessage));
        return true;
    }

    // Any script processor of the module tree, with the included files as the last compile
    // (or the open) handed them to the engine.
    if (auto* p = dynamic_cast<JavascriptMidiProcessor*> (findProcessorWithId (project.getProcessor().getMainSynthChain(), tokens[1])))
        p->compileScript ([sayResult] (const JavascriptProcessor::SnippetResult& result) { sayResult (result.r); });
    else
        say ("error no script processor " + tokens[1]);

    return true;
}

// Without an argument this saves the script file shown in the panel, not every changed one; "save
// network" goes to the network panel instead.
bool StudioSession::save (const juce::StringArray& tokens)
{
    auto& content = window.getContent();
    juce::Result r = juce::Result::ok();

    if (tokens.size() == 1)
        r = content.getScriptPanel().save();
    else if (tokens.size() == 2 && tokens[1] == "network")
        r = content.getNetworkPanel().save();
    else
        return false;

    say (r.wasOk() ? juce::String ("saved") : "error " + r.getErrorMessage());
    return true;
}

bool StudioSession::sayKnob (const juce::StringArray& tokens)
{
    if (tokens.size() != 3)
        return false;

    // A knob that exists but is hidden, say on another tab, is answered like a missing one,
    // because its bounds would be of no use to a caller. The value follows the bounds: "slider
    // osc1 Gain 400 220 48 48 0.5".
    if (auto* slider = findSlider (window.getContent().getNetworkPanel().getGraphWrapper(), tokens[1], tokens[2]); slider != nullptr && slider->isShowing())
        say ("slider " + tokens[1] + " " + tokens[2] + " " + boundsText (slider->getScreenBounds()) + " " + juce::String (slider->getValue()));
    else
        say ("error no knob " + tokens[2] + " of " + tokens[1] + " is shown");

    return true;
}

// Searches all the program's windows, not just the main content. The text must match exactly; its
// spaces become underscores in the answer alone, so that it stays one field: "button Save_All 10
// 20 80 24".
bool StudioSession::sayButton (const juce::StringArray& tokens)
{
    if (tokens.size() != 2)
        return false;

    if (auto* b = findButton (tokens[1]))
        say ("button " + tokens[1].replace (" ", "_") + " " + boundsText (b->getScreenBounds()));
    else
        say ("error no button " + tokens[1] + " is shown");

    return true;
}

// A disabled button is still answered, with its state as the last field; only a missing or hidden
// one is an error.
bool StudioSession::sayGraphButton (const juce::StringArray& tokens)
{
    if (tokens.size() != 2)
        return false;

    auto* bar = dynamic_cast<nodeflow::DspNetworkGraph::WrapperWithMenuBar*> (window.getContent().getNetworkPanel().getGraphWrapper());

    if (auto* b = bar != nullptr ? bar->findButton (tokens[1]) : nullptr; b != nullptr && b->isShowing())
        say ("graphbutton " + tokens[1] + " " + boundsText (b->getScreenBounds()) + " " + (b->isActionEnabled() ? "enabled" : "disabled"));
    else
        say ("error no graph button " + tokens[1] + " is shown");

    return true;
}

// Null when there is no wrapper or it is of another type; callers have to check.
nodeflow::DspNetworkGraph* StudioSession::getGraph() const
{
    auto* bar = dynamic_cast<nodeflow::DspNetworkGraph::WrapperWithMenuBar*> (window.getContent().getNetworkPanel().getGraphWrapper());
    return bar != nullptr ? bar->getGraph() : nullptr;
}

// Goes from the index of the shown network to the network, then to the node with the id, then to
// the box the graph has for that node. A missing link anywhere gives null, as does a box that
// isn't showing, so callers need a single check.
nodeflow::NodeComponent* StudioSession::findShownBox (const juce::String& nodeId) const
{
    auto* graph = getGraph();
    auto* network = project.getNetwork (window.getContent().getNetworkPanel().getShownNetwork());
    auto* node = network != nullptr ? network->getNodeWithId (nodeId) : nullptr;
    auto* box = graph != nullptr && node != nullptr ? graph->findNodeComponent (node) : nullptr;
    return box != nullptr && box->isShowing() ? box : nullptr;
}

// Same lookup and error as sayNodeBox, but measures the header alone.
bool StudioSession::sayNodeHeader (const juce::StringArray& tokens)
{
    if (tokens.size() != 2)
        return false;

    if (auto* box = findShownBox (tokens[1]))
        say ("nodeheader " + tokens[1] + " " + boundsText (box->getHeader().getScreenBounds()));
    else
        say ("error no node " + tokens[1] + " is shown");

    return true;
}

bool StudioSession::sayNodeBox (const juce::StringArray& tokens)
{
    if (tokens.size() != 2)
        return false;

    if (auto* box = findShownBox (tokens[1]))
        say ("nodebox " + tokens[1] + " " + boundsText (box->getScreenBounds()));
    else
        say ("error no node " + tokens[1] + " is shown");

    return true;
}

// The bounds are those of the component that holds the graph, not of the graph itself, whose size
// can differ from them.
bool StudioSession::sayGraphView (const juce::StringArray&)
{
    auto* graph = getGraph();
    auto* view = graph != nullptr ? graph->getParentComponent() : nullptr;

    if (view != nullptr && view->isShowing())
        say ("graphview " + boundsText (view->getScreenBounds()));
    else
        say ("error no graph is shown");

    return true;
}

bool StudioSession::sayGraphPopup (const juce::StringArray&)
{
    auto* graph = getGraph();

    if (auto* popup = graph != nullptr ? graph->getKeyboardPopup() : nullptr; popup != nullptr && popup->isShowing())
        say ("graphpopup " + boundsText (popup->getScreenBounds()));
    else
        say ("error no node-creation popup is open");

    return true;
}

// The last field is the player's note count, the same one that "play off" reports, so a caller can
// compare it before and after a click on a key.
bool StudioSession::sayKeyboard (const juce::StringArray&)
{
    auto& content = window.getContent();
    say ("keyboard " + boundsText (content.getKeyboard().getScreenBounds()) + " " + juce::String (content.getPlayer().getNumNotesPlayed()));
    return true;
}

bool StudioSession::sayOverlay (const juce::StringArray&)
{
    auto& content = window.getContent();
    auto* editor = dynamic_cast<FrontendProcessorEditor*> (content.getInterfaceEditor());
    auto* overlay = editor != nullptr ? editor->getOverlay() : nullptr;

    // An overlay can exist and be showing without an active state; it then has no message, and
    // that is an error here too.
    if (overlay == nullptr || ! overlay->isShowing() || ! overlay->hasActiveStates())
    {
        say ("error no overlay message shows");
        return true;
    }

    // The message's text where the label draws it (as LookAndFeel_V2::drawLabel fits it into
    // the label's border), then on the screen through the editor's scale.
    const auto& label = overlay->getLabel();
    // The look-and-feel calls take a non-const Label, hence the casts. Font and border come from
    // the label's own look-and-feel, so the layout below follows the one that is drawn.
    auto& laf = label.getLookAndFeel();
    const auto font = laf.getLabelFont (const_cast<juce::Label&> (label));
    const auto textArea = laf.getLabelBorderSize (const_cast<juce::Label&> (label)).subtractedFrom (label.getLocalBounds());
    juce::GlyphArrangement glyphs;
    // The line limit is the number of whole lines that fit: an area 60 high with a font 14 high
    // gives 60 / 14 = 4.28, so 4. At least 1 is passed, even when the area is lower than the font.
    glyphs.addFittedText (font, label.getText(), (float) textArea.getX(), (float) textArea.getY(), (float) textArea.getWidth(),
                          (float) textArea.getHeight(), label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())), label.getMinimumHorizontalScale());
    // From glyph 0, with -1 for all of them and white space included. The box is rounded outwards
    // to whole pixels, so no glyph sticks out of it.
    const auto text = label.localAreaToGlobal (glyphs.getBoundingBox (0, -1, true).getSmallestIntegerContainer());

    auto& view = content.getInterfaceViewport();
    // The part of the viewport that can show content, without its scroll bars. It is sent after
    // the text's bounds so that a caller can tell whether the message lies inside it; the message
    // comes last because it may contain spaces.
    const auto shown = view.localAreaToGlobal (juce::Rectangle<int> (view.getMaximumVisibleWidth(), view.getMaximumVisibleHeight()));
    say ("overlay " + boundsText (text) + " " + boundsText (shown) + " " + label.getText().replace ("\n", " "));
    return true;
}

bool StudioSession::sayNetworks (const juce::StringArray&)
{
    juce::StringArray ids;

    // Null networks are skipped, so a position in the answer need not be the network's index in
    // the project.
    for (int i = 0; i < project.getNumNetworks(); ++i)
        if (auto* n = project.getNetwork (i))
            ids.add (n->getValueTree()["ID"].toString());

    say ("networks " + ids.joinIntoString (" "));
    return true;
}

bool StudioSession::sayPage (const juce::StringArray&)
{
    auto& panel = window.getContent().getDocumentationPanel();
    // Without a preview there is no page to name, and the panel's own message becomes the error.
    auto* preview = panel.getPreview();
    say (preview != nullptr ? "page " + preview->getRenderer().getCurrentLink().toString (MarkdownLink::UrlWithAnchor)
                            : "error " + panel.getMessage());
    return true;
}

bool StudioSession::sayDragSource (const juce::StringArray& tokens)
{
    if (tokens.size() != 2)
        return false;

    // No isShowing() test is needed here, as findDragSource returns showing components only.
    if (auto* source = findDragSource (window.getContent().getNetworkPanel().getGraphWrapper(), tokens[1]))
        say ("dragsource " + tokens[1] + " " + boundsText (source->getScreenBounds()));
    else
        say ("error no output of " + tokens[1] + " is shown");

    return true;
}

bool StudioSession::sayCaret (const juce::StringArray&)
{
    // The point is a line and a column, not a place on the screen: x is the line and y the column,
    // both counted from 1.
    const auto p = window.getContent().getScriptPanel().getCaretLineAndColumn();
    say ("caret " + juce::String (p.x) + " " + juce::String (p.y));
    return true;
}

bool StudioSession::sayControls (const juce::StringArray&)
{
    juce::StringArray ids;

    // Without an interface processor or content the list stays empty and the answer is "controls"
    // with no names, not an error.
    if (auto* jmp = project.getInterfaceProcessor())
        if (auto* c = jmp->getScriptingContent())
            for (int i = 0; i < c->getNumComponents(); ++i)
                if (auto* sc = c->getComponentAt (i))
                    ids.add (sc->getName().toString());

    say ("controls " + ids.joinIntoString (" "));
    return true;
}

bool StudioSession::sayWatchRow (const juce::StringArray& tokens)
{
    if (tokens.size() != 2)
        return false;

    auto* table = window.getContent().getScriptPanel().getWatchTable();
    // Stands when there is no table or no row matches; the steps below replace it with something
    // more exact.
    juce::String answer = "error no row " + tokens[1];

    if (table != nullptr)
    {
        // A rebuild too big for one slice of the message thread's time (an object of many
        // keys) goes on in later messages and keeps the old rows, which after a compile are
        // none: the answer waits for its end, so a variable the table is about to show is not
        // answered as missing.
        table->rebuildAll();

        // The rest of a rebuild arrives as messages on this very thread, so the wait has to run
        // the message loop in slices of 10 ms; a plain sleep would hold up what it waits for.
        // After 60 seconds it gives up and answers from the rows there are.
        for (const auto deadline = juce::Time::getMillisecondCounter() + 60000u;
             table->isRebuildRunning() && juce::Time::getMillisecondCounter() < deadline;)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        // A table cut at its budget shows "more..." where the rest of its rows would be: a
        // name not among the rows it made may lie there, so the answer says what it shows.
        if (table->isCutByRowBudget())
            answer = "error no row " + tokens[1] + " among the watch table's first " + juce::String (table->rowBudget)
                     + " rows, which end in its \"" + ScriptWatchTable::getMoreRowName() + "\" row";

        // The first row whose trimmed name matches wins, and its value also replaces the "row
        // budget" answer set above.
        for (int i = 0; i < table->getNumRows(); ++i)
            if (auto* row = table->getRow (i); row != nullptr && row->name.trim() == tokens[1])
            {
                // Refreshed just before it is read, so that the answer doesn't rest on an earlier
                // refresh.
                row->refreshValue();
                answer = "watch " + tokens[1] + " " + row->getValue();
                break;
            }
    }

    say (answer);
    return true;
}

bool StudioSession::sayTokens (const juce::StringArray&)
{
    auto& editor = window.getContent().getScriptPanel().getEditor();
    auto* tokeniser = editor.getScriptTokeniser();
    const auto origin = editor.getScreenPosition();
    const auto shown = editor.getScreenBounds();
    // Without a tokeniser the scheme has no types, so every run fails the range check below and
    // the answer is just the editor's line and "end".
    const auto scheme = tokeniser != nullptr ? tokeniser->getDefaultColourScheme() : juce::CodeEditorComponent::ColourScheme();

    say ("token editor " + boundsText (shown));

    // One row more than the count of lines on screen, to reach a line that is cut at the bottom
    // edge; the containment test below drops what isn't wholly visible.
    for (int row = 0; row <= editor.getNumLinesOnScreen(); ++row)
    {
        const auto lineNumber = editor.getFirstLineOnScreen() + row;
        const auto* line = editor.getLineRuns().getLine (lineNumber);

        if (line == nullptr)
            break;

        // Column 0 of the line on screen (the gutter and the horizontal scroll included).
        const auto start = editor.getCharacterBounds ({ editor.getDocument(), lineNumber, 0 }) + origin;

        for (size_t i = 0; i < line->runs.size(); ++i)
        {
            const auto& run = line->runs[i];
            // A run ends where the next one starts, and the last one at the end of the line.
            const auto end = i + 1 < line->runs.size() ? line->runs[i + 1].column : line->getNumColumns();
            const auto text = line->text.substr ((size_t) run.column, (size_t) (end - run.column));
            // Blanks at both ends are left out of the area. Take a run at column 4 with the text "
            // int   " and characters 8 wide: first is 2 and last is 4, so the area goes from (4 +
            // 2) * 8 = 48 to (4 + 4 + 1) * 8 = 72 past the line's start.
            const auto first = text.find_first_not_of (U' '), last = text.find_last_not_of (U' ');

            // A run of nothing but spaces has no first character, so it must be skipped before
            // first and last are used as columns. The type is checked because it indexes the
            // scheme below.
            if (first == std::u32string::npos || ! juce::isPositiveAndBelow (run.tokenType, scheme.types.size()))
                continue;

            const auto x0 = start.getX() + juce::roundToInt ((float) (run.column + (int) first) * editor.getCharWidth());
            const auto x1 = start.getX() + juce::roundToInt ((float) (run.column + (int) last + 1) * editor.getCharWidth());
            const juce::Rectangle<int> area (x0, start.getY(), x1 - x0, editor.getLineHeight());

            // A token that is partly scrolled out of the editor is left out rather than clipped.
            if (shown.contains (area))
                say ("token " + scheme.types.getReference (run.tokenType).name.replace (" ", "_") + " " + boundsText (area));
        }
    }

    say ("end");
    return true;
}

bool StudioSession::sayConsole (const juce::StringArray&)
{
    auto& console = window.getContent().getConsole();
    // Must come before getLines(), so that the lines are read after the console's update. Each is
    // sent with a "console " prefix, which keeps a console line that reads "end" apart from the
    // closing one.
    console.update();

    for (const auto& l : console.getLines())
        say ("console " + l);

    say ("end");
    return true;
}

bool StudioSession::sayScripts (const juce::StringArray&)
{
    // In the selector's order, with the interface script first. The name takes the rest of the
    // line, spaces included.
    for (const auto& name : window.getContent().getScriptPanel().getFileNames())
        say ("script " + name);

    say ("end");
    return true;
}

bool StudioSession::openDialog (const juce::StringArray& tokens)
{
    if (tokens.size() != 2)
        return false;

    const auto r = window.getContent().openDialog (project.getDialogFile (tokens[1]));
    say (r.wasOk() ? juce::String ("ok") : "error " + r.getErrorMessage());
    return true;
}

bool StudioSession::play (const juce::StringArray& tokens)
{
    // Checked before the player is touched, so a wrong word leaves playback as it was.
    if (tokens.size() != 2 || (tokens[1] != "on" && tokens[1] != "off"))
        return false;

    auto& player = window.getContent().getPlayer();

    if (tokens[1] == "on")
    {
        player.start();
        say ("playing");
    }
    else
    {
        const auto blocks = player.getNumBlocks();
        player.stop();
        say ("stopped " + juce::String (blocks) + " blocks, " + juce::String (player.getNumNotesPlayed()) + " notes");
    }

    return true;
}

bool StudioSession::wait (const juce::StringArray& tokens)
{
    if (tokens.size() != 2)
        return false;

    int ms = 0;

    // A number that is malformed or outside 0 to 60000 is answered with its own error, so the
    // handler returns true and the line doesn't count as unknown.
    if (const auto r = quor::argument_number::readWhole ("wait", tokens[1], 0, 60000, ms); r.failed())
    {
        say ("error " + r.getErrorMessage());
        return true;
    }

    // The message loop keeps running during the wait, so repaints, timers and callbacks go on. The
    // next command is not taken until it ends, because run() is still inside this handler.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    say ("ok");
    return true;
}

bool StudioSession::trust (const juce::StringArray& tokens)
{
    auto& content = window.getContent();

    // "trust" alone changes nothing and just tells the state. Any other word than yes or no makes
    // the line unknown.
    if (tokens.size() == 2 && (tokens[1] == "yes" || tokens[1] == "no"))
        content.answerTrust (tokens[1] == "yes");
    else if (tokens.size() != 1)
        return false;

    // Read after the answer was given, so the reply tells the state the content is really in and
    // doesn't echo the argument.
    const auto state = content.getTrustState();
    say (state == StudioTrust::Answer::trusted ? "trust yes" : state == StudioTrust::Answer::refused ? "trust no" : "trust asked");
    return true;
}

// Must run on the message thread, as it runs the message loop and the handlers touch components
// directly.
int StudioSession::run (std::istream& in)
{
    // Lines are read on their own thread; the message loop runs them in order. A line that is
    // not UTF-8 text is answered as such.
    InputLines lines (in);
    say ("ready");

    // Tested between commands, so one that has started is completed before the loop ends.
    while (! finished.load())
    {
        InputLines::Line next;

        // Messages are dispatched here only when no line is waiting. Commands that arrive together
        // run back to back, with no repaint between them unless a handler runs the loop itself; a
        // "wait" between them gives the window time to catch up.
        if (! lines.next (next))
        {
            // Without input (started from a desktop) the window stays until it is closed.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        else if (next.error.isNotEmpty())
        {
            // The bad line is answered and dropped; the lines after it are still handled.
            say ("error " + next.error);
        }
        else if (! handleCommand (next.text))
        {
            break;
        }
    }

    return 0;
}

} // namespace quor::studio
