#include "InteractiveSession.h"
#include "tools/text/ArgumentNumber.h"

#include "EditorScreenshot.h"
#include "tools/text/InputLines.h"

#include <cmath>
#include <iostream>
#include <memory>

namespace quor::host
{

InteractiveSession::InteractiveSession (HostedPlugin& p, std::ostream& o, double rate, int block)
    : plugin (p), out (o), sampleRate (rate), blockSize (block),
      counts (std::make_unique<Counts[]> ((size_t) p.getInstance().getParameters().size())),
      numCounts (p.getInstance().getParameters().size())
{
    requireXDisplay();
    auto& instance = plugin.getInstance();

    if (! instance.hasEditor())
        throw HostError ("the plug-in has no editor");

    editor.reset (instance.createEditorIfNeeded());

    if (editor == nullptr)
        throw HostError ("the plug-in did not create its editor");

    window = std::make_unique<EditorWindow> (instance.getName(), *editor);

    instance.addListener (this);
}

InteractiveSession::~InteractiveSession()
{
    audio.reset();
    plugin.getInstance().removeListener (this);

    window.reset();
    editor.reset();
}

juce::String InteractiveSession::describeFormat() const
{
    // What the hosted instance was prepared with, not what was asked for: a test of this line
    // shows that the plug-in plays at the command line's rate.
    auto& instance = plugin.getInstance();
    return juce::String (instance.getSampleRate(), 0) + " Hz, " + juce::String (instance.getBlockSize()) + " samples a block";
}

void InteractiveSession::say (const juce::String& line)
{
    const juce::ScopedLock sl (outLock);
    out << line << std::endl;
}

InteractiveSession::Counts* InteractiveSession::countsOf (int index) noexcept
{
    return juce::isPositiveAndBelow (index, numCounts) ? &counts[(size_t) index] : nullptr;
}

void InteractiveSession::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    if (auto* c = countsOf (index))
    {
        c->changes.fetch_add (1);

        // No gesture open: as many (or more) ends as begins, an end without its begin included.
        if (c->begins.load() <= c->ends.load())
            c->outside.fetch_add (1);
    }
}

void InteractiveSession::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (auto* c = countsOf (index))
        c->begins.fetch_add (1);
}

void InteractiveSession::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (auto* c = countsOf (index))
        c->ends.fetch_add (1);
}

namespace
{
// Names are printed with '_' for spaces, so every answer splits at spaces.
juce::String idOf (juce::AudioProcessorParameter& p)
{
    return p.getName (128).replace (" ", "_");
}
} // namespace

void InteractiveSession::setParameter (const juce::String& id, const juce::String& value)
{
    auto& instance = plugin.getInstance();
    auto& p = plugin.findParameter (id);
    double v = 0.0;

    if (quor::argument_number::read ("set", value, 0.0, 1.0, v).failed())
        throw HostError ("set needs a normalised value 0..1");

    p.setValue ((float) v);

    // Parameter changes reach the plug-in with its next block: without audio running,
    // one silent block delivers it.
    if (audio == nullptr)
    {
        juce::AudioBuffer<float> silent (2, blockSize);
        silent.clear();
        juce::MidiBuffer midi;
        instance.processBlock (silent, midi);
    }

    say ("ok");
}

void InteractiveSession::setPlaying (bool on)
{
    auto& instance = plugin.getInstance();

    if (on)
    {
        if (audio == nullptr)
        {
            audio = std::make_unique<RealtimeTestSignal> (instance, sampleRate, blockSize);
            audio->startThread (juce::Thread::Priority::highest);
        }

        say ("playing at " + describeFormat());
    }
    else
    {
        const auto blocks = audio != nullptr ? audio->blocks.load() : 0;
        const auto peak = audio != nullptr ? audio->peak.load() : 0.0f;
        audio.reset();
        say ("stopped " + juce::String (blocks) + " blocks, peak " + juce::String (juce::Decibels::gainToDecibels (peak, -200.0f), 2));
    }
}

void InteractiveSession::writeScreenshot (const juce::String& name)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
    const auto image = window->grabContent();

    // Through a sibling whose write is checked, as the screenshot command does: the PNG writer
    // does not look at what its writes did, so a picture cut by a full disk took the file's place.
    // No folder is made for it.
    if (! file.getParentDirectory().isDirectory())
        throw HostError ("cannot write " + file.getFullPathName().toStdString());

    writeFileAtomically (file, [&image] (juce::OutputStream& out) {
        juce::PNGImageFormat png;
        return png.writeImageToStream (image, out);
    });

    say ("screenshot " + file.getFullPathName());
}

void InteractiveSession::reportGestures()
{
    const auto& params = plugin.getInstance().getParameters();

    // Each parameter something was heard of, in index order.
    for (int index = 0; index < numCounts; ++index)
    {
        const auto& c = counts[(size_t) index];
        const auto begins = c.begins.load(), ends = c.ends.load(), changes = c.changes.load(), outside = c.outside.load();

        if (begins + ends + changes == 0)
            continue;

        if (auto* p = params[index])
            say ("gesture " + idOf (*p) + " begins " + juce::String (begins) + " ends " + juce::String (ends)
                 + " changes " + juce::String (changes) + " outside " + juce::String (outside));
    }

    say ("end");
}

bool InteractiveSession::handleCommand (const juce::String& lineIn)
{
    const auto line = lineIn.trim();
    auto tokens = juce::StringArray::fromTokens (line, " ", "\"");
    tokens.removeEmptyStrings();

    if (tokens.isEmpty())
        return true;

    const auto command = tokens[0];

    for (auto& t : tokens)
        t = t.unquoted();

    try
    {
        if (command == "quit")
        {
            audio.reset();
            say ("bye");
            return false;
        }

        if (command == "window" && tokens.size() == 1)
        {
            auto* peer = editor->getPeer();
            const auto b = editor->getScreenBounds();
            say ("window " + juce::String ((juce::int64) (juce::pointer_sized_int) (peer != nullptr ? peer->getNativeHandle() : nullptr))
                 + " " + juce::String (b.getX()) + " " + juce::String (b.getY()) + " " + juce::String (b.getWidth()) + " "
                 + juce::String (b.getHeight()));
        }
        else if (command == "get" && tokens.size() == 2)
        {
            auto& p = plugin.findParameter (tokens[1]);
            say ("value " + idOf (p) + " " + juce::String (p.getValue(), 6) + " " + p.getCurrentValueAsText().replace (" ", "_"));
        }
        else if (command == "set" && tokens.size() == 3)
        {
            setParameter (tokens[1], tokens[2]);
        }
        else if (command == "play" && tokens.size() == 2 && (tokens[1] == "on" || tokens[1] == "off"))
        {
            setPlaying (tokens[1] == "on");
        }
        else if (command == "screenshot" && tokens.size() == 2)
        {
            writeScreenshot (tokens[1]);
        }
        else if (command == "gestures" && tokens.size() == 1)
        {
            reportGestures();
        }
        else if (command == "blocks" && tokens.size() == 1)
        {
            say ("blocks " + juce::String (audio != nullptr ? audio->blocks.load() : 0));
        }
        else if (command == "wait" && tokens.size() == 2)
        {
            int ms = 0;

            if (const auto r = quor::argument_number::readWhole ("wait", tokens[1], 0, 60000, ms); r.failed())
                throw HostError (r.getErrorMessage().toStdString());

            juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
            say ("ok");
        }
        else
        {
            say ("error unknown command or arguments: " + line);
        }
    }
    catch (const HostError& e)
    {
        say (juce::String ("error ") + e.what());
    }

    return true;
}

int InteractiveSession::run (std::istream& in)
{
    // Lines are read on their own thread; the message loop runs them in order. The end of the
    // input quits; a line that is not UTF-8 text is answered as such.
    InputLines lines (in, "quit");
    say ("ready at " + describeFormat());

    for (;;)
    {
        InputLines::Line next;

        if (! lines.next (next))
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        else if (next.error.isNotEmpty())
            say ("error " + next.error);
        else if (! handleCommand (next.text))
            break;
    }

    return 0;
}

} // namespace quor::host
