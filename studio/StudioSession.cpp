#include "studio/StudioSession.h"

#include "components/node_graph/ParameterSlider.h"
#include "node_network/editors/ModulationSourceBaseComponent.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/JavascriptMidiProcessor.h"

#include <iostream>
#include <thread>

namespace quor::studio
{

namespace
{
/** The graph's knob of the node's parameter, found among the components below root. */
nodeflow::ParameterSlider* findSlider (juce::Component* root, const juce::String& nodeId, const juce::String& parameterId)
{
    if (root == nullptr)
        return nullptr;

    if (auto* s = dynamic_cast<nodeflow::ParameterSlider*> (root))
        if (auto* p = s->getParameter(); p != nullptr && p->getId() == parameterId && p->getParentNode() != nullptr
                                          && p->getParentNode()->getId() == nodeId)
            return s;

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

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* b = search (desktop.getComponent (i)))
            return b;

    return nullptr;
}
} // namespace

StudioSession::StudioSession (StudioProject& p, StudioWindow& w, std::ostream& o) : project (p), window (w), out (o) {}

void StudioSession::say (const juce::String& line)
{
    const juce::ScopedLock sl (outLock);
    out << line << std::endl;
}

bool StudioSession::handleCommand (const juce::String& lineIn)
{
    const auto line = lineIn.trim();
    auto tokens = juce::StringArray::fromTokens (line, " ", "\"");
    tokens.removeEmptyStrings();

    if (tokens.isEmpty())
        return true;

    for (auto& t : tokens)
        t = t.unquoted();

    const auto command = tokens[0];
    auto& content = window.getContent();

    if (command == "quit")
    {
        window.saveLayout();
        say ("bye");
        return false;
    }

    if (command == "window")
    {
        auto* peer = window.getPeer();
        const auto b = window.getScreenBounds();
        say ("window " + juce::String ((juce::int64) (juce::pointer_sized_int) (peer != nullptr ? peer->getNativeHandle() : nullptr)) + " "
             + juce::String (b.getX()) + " " + juce::String (b.getY()) + " " + juce::String (b.getWidth()) + " " + juce::String (b.getHeight()));
    }
    else if (command == "tab" && tokens.size() == 1)
    {
        say ("tab " + content.getCurrentTabName());
    }
    else if (command == "tab" && tokens.size() == 2)
    {
        say (content.showTab (tokens[1]) ? "ok" : "error no tab " + tokens[1]);
    }
    else if (command == "screenshot" && tokens.size() == 2)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (tokens[1]);
        const auto image = content.createComponentSnapshot (content.getLocalBounds());
        juce::TemporaryFile temp (file);
        bool written = false;

        {
            juce::FileOutputStream stream (temp.getFile());
            juce::PNGImageFormat png;
            written = stream.openedOk() && png.writeImageToStream (image, stream);
        }

        say (written && temp.overwriteTargetFileWithTemporary() ? "screenshot " + file.getFullPathName() : "error cannot write " + file.getFullPathName());
    }
    else if (command == "compile")
    {
        content.getScriptPanel().compile ([this] (juce::Result r)
        {
            say (r.wasOk() ? juce::String ("compiled ok") : "compiled error " + r.getErrorMessage().replace ("\n", " "));
        });
    }
    else if (command == "save" && tokens.size() == 1)
    {
        const auto r = content.getScriptPanel().save();
        say (r.wasOk() ? juce::String ("saved") : "error " + r.getErrorMessage());
    }
    else if (command == "save" && tokens.size() == 2 && tokens[1] == "network")
    {
        const auto r = content.getNetworkPanel().save();
        say (r.wasOk() ? juce::String ("saved") : "error " + r.getErrorMessage());
    }
    else if (command == "slider" && tokens.size() == 3)
    {
        if (auto* slider = findSlider (content.getNetworkPanel().getGraphWrapper(), tokens[1], tokens[2]); slider != nullptr && slider->isShowing())
        {
            const auto b = slider->getScreenBounds();
            say ("slider " + tokens[1] + " " + tokens[2] + " " + juce::String (b.getX()) + " " + juce::String (b.getY()) + " "
                 + juce::String (b.getWidth()) + " " + juce::String (b.getHeight()) + " " + juce::String (slider->getValue()));
        }
        else
        {
            say ("error no knob " + tokens[2] + " of " + tokens[1] + " is shown");
        }
    }
    else if (command == "button" && tokens.size() == 2)
    {
        if (auto* b = findButton (tokens[1]))
        {
            const auto r = b->getScreenBounds();
            say ("button " + tokens[1].replace (" ", "_") + " " + juce::String (r.getX()) + " " + juce::String (r.getY()) + " "
                 + juce::String (r.getWidth()) + " " + juce::String (r.getHeight()));
        }
        else
        {
            say ("error no button " + tokens[1] + " is shown");
        }
    }
    else if (command == "keyboard")
    {
        const auto b = content.getKeyboard().getScreenBounds();
        say ("keyboard " + juce::String (b.getX()) + " " + juce::String (b.getY()) + " " + juce::String (b.getWidth()) + " "
             + juce::String (b.getHeight()) + " " + juce::String (content.getPlayer().getNumNotesPlayed()));
    }
    else if (command == "networks")
    {
        juce::StringArray ids;

        for (int i = 0; i < project.getNumNetworks(); ++i)
            if (auto* n = project.getNetwork (i))
                ids.add (n->getValueTree()["ID"].toString());

        say ("networks " + ids.joinIntoString (" "));
    }
    else if (command == "page")
    {
        auto* preview = content.getDocumentationPanel().getPreview();
        say (preview != nullptr ? "page " + preview->getRenderer().getCurrentLink().toString (MarkdownLink::UrlWithAnchor)
                                : juce::String ("error the project has no documentation"));
    }
    else if (command == "dragsource" && tokens.size() == 2)
    {
        if (auto* source = findDragSource (content.getNetworkPanel().getGraphWrapper(), tokens[1]))
        {
            const auto b = source->getScreenBounds();
            say ("dragsource " + tokens[1] + " " + juce::String (b.getX()) + " " + juce::String (b.getY()) + " "
                 + juce::String (b.getWidth()) + " " + juce::String (b.getHeight()));
        }
        else
        {
            say ("error no output of " + tokens[1] + " is shown");
        }
    }
    else if (command == "caret")
    {
        const auto p = content.getScriptPanel().getCaretLineAndColumn();
        say ("caret " + juce::String (p.x) + " " + juce::String (p.y));
    }
    else if (command == "controls")
    {
        juce::StringArray ids;

        if (auto* jmp = project.getInterfaceProcessor())
            if (auto* c = jmp->getScriptingContent())
                for (int i = 0; i < c->getNumComponents(); ++i)
                    if (auto* sc = c->getComponentAt (i))
                        ids.add (sc->getName().toString());

        say ("controls " + ids.joinIntoString (" "));
    }
    else if (command == "watch" && tokens.size() == 2)
    {
        auto* table = content.getScriptPanel().getWatchTable();
        juce::String answer = "error no row " + tokens[1];

        if (table != nullptr)
        {
            table->rebuildAll();

            for (int i = 0; i < table->getNumRows(); ++i)
                if (auto* row = table->getRow (i); row != nullptr && row->name.trim() == tokens[1])
                {
                    row->refreshValue();
                    answer = "watch " + tokens[1] + " " + row->getValue();
                    break;
                }
        }

        say (answer);
    }
    else if (command == "console")
    {
        content.getConsole().update();

        for (const auto& l : content.getConsole().getLines())
            say ("console " + l);

        say ("end");
    }
    else if (command == "dialog" && tokens.size() == 2)
    {
        content.openDialog (project.getFolder().getChildFile ("Dialogs").getChildFile (tokens[1] + ".json"));
        say ("ok");
    }
    else if (command == "play" && tokens.size() == 2 && (tokens[1] == "on" || tokens[1] == "off"))
    {
        auto& player = content.getPlayer();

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
    }
    else if (command == "wait" && tokens.size() == 2)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jlimit (0, 60000, tokens[1].getIntValue()));
        say ("ok");
    }
    else
    {
        say ("error unknown command: " + line);
    }

    return true;
}

int StudioSession::run (std::istream& in)
{
    // Lines are read on their own thread; the message loop runs them in order. The reader is
    // detached (a blocking read cannot be interrupted) and shares only the inbox with us.
    struct Inbox
    {
        juce::CriticalSection lock;
        juce::StringArray lines;
    };

    auto inbox = std::make_shared<Inbox>();

    std::thread ([inbox, &in]
    {
        std::string text;

        while (std::getline (in, text))
        {
            const juce::ScopedLock sl (inbox->lock);
            inbox->lines.add (juce::String::fromUTF8 (text.c_str()));
        }
    }).detach();

    say ("ready");

    while (! finished.load())
    {
        juce::String next;
        bool hasLine = false;

        {
            const juce::ScopedLock sl (inbox->lock);

            if (! inbox->lines.isEmpty())
            {
                next = inbox->lines[0];
                inbox->lines.remove (0);
                hasLine = true;
            }
        }

        if (hasLine)
        {
            if (! handleCommand (next))
                break;
        }
        else
        {
            // Without input (started from a desktop) the window stays until it is closed.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
    }

    return 0;
}

} // namespace quor::studio
