#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

class ModulatorSampler;

/** The console lines of one pass over many sounds (a map's preload, a change applied to a
    selection): a warning that many sounds share is one line with its count, not a line per
    sound.

    add() takes the sound's name and the text that sounds may share; write() gives each
    distinct text one line: "<name>: <text>" for one sound, "<text> (<n> samples)" for more.
    Past maxDistinct texts, further distinct texts are dropped (their sounds still count in
    getNumAdded()).

    Threads: a value of the thread that makes the pass. */
class SoundWarnings
{
public:
    static constexpr int maxDistinct = 64;

    void add (const juce::String& soundName, const juce::String& text);

    /** One line per distinct text, to the sampler's console and its debug log; then empty. */
    void write (ModulatorSampler& sampler);

    juce::StringArray getLines() const;
    int getNumAdded() const noexcept { return numAdded; }
    bool isEmpty() const noexcept { return numAdded == 0; }

private:
    struct Entry
    {
        juce::String text, firstSound;
        int count = 0;
    };

    juce::Array<Entry> entries;
    int numAdded = 0;
};

} // namespace quor
