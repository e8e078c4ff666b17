// Cost of the seven built-in MIDI processors: a chain of all seven (CC swapper, channel
// filter, channel setter, muter, legato, release trigger with time attenuation, CC to note)
// in the root chain's MIDI chain against the same root with an empty MIDI chain, both fed
// 256 events per 512-sample block and rendered on a thread the controller counts as its
// audio thread. Prints the median of 9 paired rounds of thread CPU time as a ratio
// (measured / baseline).

#include "bench/PairedRatio.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "scripting/native_midi/NativeMidiTypes.h"
#include "scripting/processors/ScriptingTypes.h"

#include <cstdio>
#include <memory>
#include <thread>

namespace
{
using quor::native_midi::TypeIndex;

constexpr int blockSize = 512;
constexpr int eventsPerBlock = 256;
constexpr int numBlocks = 400;

/** A controller whose root MIDI chain holds the given built-in processors. */
struct Rig
{
    explicit Rig (std::initializer_list<TypeIndex> types)
    {
        mc = std::make_unique<quor::MainController>();
        mc->prepareToPlay (44100.0, blockSize);
        auto* chain = mc->getMainSynthChain()->getMidiProcessorChain();

        for (auto type : types)
        {
            auto* p = chain->getFactoryType()->createProcessor ((int) type, "p" + juce::String ((int) type));
            chain->getHandler()->add (p, nullptr);
            p->prepareToPlay (44100.0, blockSize);
            configure (type, *p);
        }

        for (int i = 0; i < eventsPerBlock; ++i)
            events.addEvent (makeEvent (i));
    }

    static void configure (TypeIndex type, quor::Processor& p)
    {
        auto set = [&p] (int index, float value) { p.setAttribute (index, value, quor::dispatch::DispatchType::dontDispatch); };

        switch (type)
        {
            case TypeIndex::ccSwapper: set (0, 1.0f); set (1, 11.0f); break;
            case TypeIndex::channelFilter: set (0, 1.0f); break;
            case TypeIndex::channelSetter: set (0, 1.0f); break;
            case TypeIndex::midiMuter: set (1, 1.0f); break;
            case TypeIndex::releaseTrigger: set (0, 1.0f); set (1, 2.0f); break;
            case TypeIndex::ccToNote: set (1, 20.0f); break;
            default: break;
        }
    }

    /** Note-ons, note-offs of the keys before them and controllers, in turn. */
    static quor::QuorEvent makeEvent (int i)
    {
        using T = quor::QuorEvent::Type;
        const int key = 36 + (i / 3) % 48;
        const int kind = i % 3;
        quor::QuorEvent e (kind == 0 ? T::NoteOn : (kind == 1 ? T::NoteOff : T::Controller),
                           (uint8_t) (kind == 2 ? (i % 2 == 0 ? 20 : 1) : key), (uint8_t) (kind == 1 ? 0 : 100), 1);
        e.setEventId (20000 + i / 3);
        e.setTimestamp (i * blockSize / eventsPerBlock);
        return e;
    }

    void run()
    {
        auto& root = *mc->getMainSynthChain();
        juce::AudioBuffer<float> out (2, blockSize);

        for (int b = 0; b < numBlocks; ++b)
        {
            auto& k = mc->getKillStateHandler();
            k.advanceKillState();
            const juce::ScopedTryLock sl (mc->getAudioLockSection());
            root.renderNextBlock (out, events);
            k.endOfBlock();
        }
    }

    std::unique_ptr<quor::MainController> mc;
    quor::QuorEventBuffer events;
};
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    quor::registerScriptingTypes();

    Rig empty ({});
    Rig seven ({ TypeIndex::ccSwapper, TypeIndex::channelFilter, TypeIndex::channelSetter, TypeIndex::midiMuter,
                 TypeIndex::legato, TypeIndex::releaseTrigger, TypeIndex::ccToNote });

    double ratio = 0.0;

    // The audio work runs on a thread of its own, which the controllers count as audio thread.
    std::thread audio ([&] { ratio = quor::bench::medianPairedRatio (9, [&] { empty.run(); }, [&] { seven.run(); }); });
    audio.join();

    std::printf ("root with the seven built-in MIDI processors / root with an empty MIDI chain: %.2f\n", ratio);
    std::printf ("  (%d events per block of %d samples, %d blocks per round, median of 9 paired rounds)\n", eventsPerBlock, blockSize, numBlocks);
    std::printf ("  dropped injections: %d\n", seven.mc->getMainSynthChain()->getMidiProcessorChain()->getNumDroppedEvents());
    return 0;
}
