// Cost of injecting notes from a MIDI script: an onNoteOn that adds a note an octave up and
// its delayed note-off, against an onNoteOn that only reads Message.getNoteNumber(), both in
// the root chain's MIDI chain, rendered on a thread the controller counts as its audio thread.
// Prints the median of 7 paired rounds of CPU time as a ratio (measured / baseline).

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/ScriptingTypes.h"
#include "bench/PairedRatio.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr int notesPerBlock = 32;
constexpr int numBlocks = 2000;

const char* const callbacks = "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\n"
                              "function onTimer()\n{\n}\nfunction onControl(number, value)\n{\n}\n";

double cpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** A controller whose root chain holds one script MIDI processor with the given onNoteOn. */
struct Rig
{
    explicit Rig (const juce::String& onNoteOnBody)
    {
        mc = std::make_unique<quor::MainController>();
        mc->prepareToPlay (44100.0, blockSize);
        auto* script = new quor::JavascriptMidiProcessor (mc.get(), "Script");
        mc->getMainSynthChain()->getMidiProcessorChain()->getHandler()->add (script, nullptr);
        script->parseSnippetsFromString ("var id = 0;\nfunction onNoteOn()\n{\n" + onNoteOnBody + "\n}\n" + callbacks);
        script->compileScript(); // at once: no audio block has run yet
        ok = script->wasLastCompileOK();

        for (int i = 0; i < notesPerBlock; ++i)
        {
            quor::QuorEvent e (quor::QuorEvent::Type::NoteOn, (uint8_t) (36 + i), 100, 1);
            e.setEventId (30000 + i);
            e.setTimestamp (i * (blockSize / notesPerBlock));
            events.addEvent (e);
        }
    }

    /** Renders the blocks as the audio thread; the CPU seconds they took. */
    double run (int blocks)
    {
        auto& root = *mc->getMainSynthChain();
        juce::AudioBuffer<float> out (2, blockSize);
        const auto start = cpuSeconds();

        for (int b = 0; b < blocks; ++b)
        {
            auto& k = mc->getKillStateHandler();
            k.advanceKillState();
            const juce::ScopedTryLock sl (mc->getAudioLockSection());
            root.renderNextBlock (out, events);
            k.endOfBlock();
        }

        return cpuSeconds() - start;
    }

    std::unique_ptr<quor::MainController> mc;
    quor::QuorEventBuffer events;
    bool ok = false;
};
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    quor::registerScriptingTypes();

    Rig baseline ("\tid = Message.getNoteNumber();");
    Rig injecting ("\tid = Synth.addNoteOn(1, Message.getNoteNumber() + 12, 100, 0);\n"
                   "\tSynth.noteOffDelayedByEventId(id, 200);");

    if (! baseline.ok || ! injecting.ok)
    {
        std::printf ("the bench scripts did not compile\n");
        return 1;
    }

    std::vector<double> ratios;

    // The audio work runs on a thread of its own, which the controllers count as audio thread.
    std::thread audio ([&]
    {
        baseline.run (50);
        injecting.run (50);

        for (int round = 0; round < 7; ++round)
        {
            const double b = baseline.run (numBlocks);
            const double m = injecting.run (numBlocks);
            ratios.push_back (m / b);
        }
    });
    audio.join();

    std::printf ("onNoteOn injecting a note and its delayed note-off / reading the note number: %.2f\n", quor::bench::median (ratios));
    std::printf ("  (%d note-ons per block of %d samples, %d blocks per round, median of 7 rounds)\n", notesPerBlock, blockSize, numBlocks);
    std::printf ("  dropped injections: %d\n", injecting.mc->getMainSynthChain()->getMidiProcessorChain()->getNumDroppedEvents());
    return 0;
}
