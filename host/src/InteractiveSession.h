#pragma once

#include "EditorWindow.h"
#include "HostedPlugin.h"
#include "tools/audio/RealtimeTestSignal.h"

#include <atomic>
#include <iosfwd>
#include <memory>

namespace quor::host
{

/** quor-host interactive: the plug-in's editor in a window at (0, 0) and one command per line
    on standard input, each answered by one or more lines on standard output:

    | command              | answer                                                             |
    |----------------------|--------------------------------------------------------------------|
    | window               | "window <X window id> <x> <y> <width> <height>" of the editor       |
    | get NAME             | "value <name> <normalised> <text>" (NAME: name or id, quoted when it has spaces) |
    | set NAME VALUE       | host automation to the normalised value; "ok"                      |
    | play on / play off   | audio in real time (a 440 Hz sine at -6 dBFS); "playing at <rate> Hz, <n> samples a block" / "stopped <blocks> blocks, peak <dBFS>" |
    | screenshot FILE      | a PNG of the editor as its window shows it, once painted; "screenshot <file>" |
    | gestures             | "gesture <name> begins <n> ends <n> changes <n> outside <n>" per touched parameter (outside: the changes heard while none of its gestures was open), then "end" |
    | blocks               | "blocks <n>": the blocks the real-time audio of "play on" has run (0 when it does not play) |
    | wait MS              | runs the message loop that long (a whole number, 0 to 60000); "ok" |
    | quit                 | closes the editor; "bye"                                           |

    The session starts with "ready at <rate> Hz, <n> samples a block": the instance is prepared
    at that rate and block size before the first command.
    Names in answers have '_' for spaces. A line that is not a command answers "error <why>". Commands run on the message thread; a
    reader thread takes the lines. Parameter changes and gestures that the plug-in reports
    are counted on whatever thread reports them, without a lock or an allocation: JUCE's
    hosting reports the MIDI controllers of a block on the thread that runs it. The counts let a test that
    drives real input wait for what its input must cause, rather than for a time: the editor is
    the plug-in's own window, whose mouse events this program never sees.
*/
class InteractiveSession : private juce::AudioProcessorListener
{
public:
    /** The plug-in must already be prepared (stereo) at sampleRate and blockSize. */
    InteractiveSession (HostedPlugin& plugin, std::ostream& out, double sampleRate, int blockSize);
    ~InteractiveSession() override;

    /** Runs the lines of the stream until "quit" or its end. */
    int run (std::istream& in);

    /** One command; false after "quit". Message thread. */
    bool handleCommand (const juce::String& line);

private:
    /** One parameter's counts, each written by the thread that reports it. */
    struct Counts { std::atomic<int> begins { 0 }, ends { 0 }, changes { 0 }, outside { 0 }; };

    /** The counts of the parameter, or nullptr for an index the instance does not have. */
    Counts* countsOf (int index) noexcept;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    void say (const juce::String& line);
    void setParameter (const juce::String& id, const juce::String& value);
    void setPlaying (bool on);
    void writeScreenshot (const juce::String& name);
    void reportGestures();
    juce::String describeFormat() const;

    HostedPlugin& plugin;
    std::ostream& out;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<EditorWindow> window;
    std::unique_ptr<RealtimeTestSignal> audio;
    const double sampleRate;
    const int blockSize;
    juce::CriticalSection outLock;
    /** One per parameter of the instance, made before it is listened to. */
    const std::unique_ptr<Counts[]> counts;
    const int numCounts;
};

} // namespace quor::host
