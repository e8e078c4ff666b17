#pragma once

// Fixtures for the built-in MIDI processor tests: the processors made by the MIDI chain's
// factory in the chain of a test sine synth, rendered block by block on a thread that the
// controller counts as its audio thread.

#include "MidiScriptTestSupport.h"
#include "core/processors/RoundRobinGroups.h"
#include "scripting/native_midi/HardcodedScriptProcessor.h"
#include "scripting/native_midi/NativeMidiTypes.h"

#include <cmath>
#include <vector>

namespace quor::native_midi_test
{

using native_midi::TypeIndex;

/** A sine synth that stands for a sampler: attribute 7 answers a round-robin group count,
    as a sampler's "RRGroupAmount" would, and it has round-robin groups (it refuses a group
    above that count and counts the refusals). */
struct RoundRobinTestSynth : public test::TestSineSynth,
                             public RoundRobinGroups
{
    using TestSineSynth::TestSineSynth;

    float getAttribute (int index) const override { return index == 7 ? groupAmount.load() : TestSineSynth::getAttribute (index); }

    void enableRoundRobin (bool shouldAdvance) noexcept override { roundRobin = shouldAdvance; }
    bool isRoundRobinEnabled() const noexcept override { return roundRobin; }

    bool setActiveGroup (int group) noexcept override
    {
        const float amount = groupAmount.load();

        if (! std::isfinite (amount) || group > (int) amount)
        {
            ++numRefused;
            return false;
        }

        activeGroup = group;
        return true;
    }

    int getActiveRRGroup() const noexcept override { return activeGroup; }

    std::atomic<float> groupAmount { 8.0f };
    std::atomic<bool> roundRobin { true };
    std::atomic<int> activeGroup { 1 }, numRefused { 0 };
};

struct NativeMidiFixture
{
    static constexpr double rate = 44100.0;
    static constexpr int blockSize = 512;

    NativeMidiFixture()
    {
        synth = std::make_unique<RoundRobinTestSynth> (&mc, "Sine", 16);
        synth->prepareToPlay (rate, blockSize);
    }

    ~NativeMidiFixture()
    {
        audio.reset();
        synth.reset();
    }

    /** Creates the type through the MIDI chain's factory and appends it to the chain. */
    template <class ProcessorType = HardcodedScriptProcessor>
    ProcessorType* add (TypeIndex type, const juce::String& id)
    {
        auto* chain = synth->getMidiProcessorChain();
        auto* p = chain->getFactoryType()->createProcessor ((int) type, id);

        if (p == nullptr)
            return nullptr;

        chain->getHandler()->add (p, nullptr);
        p->prepareToPlay (rate, blockSize);
        return dynamic_cast<ProcessorType*> (p);
    }

    /** One block with the events, rendered on the audio thread; returns every event the
        synth handled after its MIDI chain (ignored ones included, in order). */
    std::vector<QuorEvent> render (const QuorEventBuffer& events)
    {
        juce::AudioBuffer<float> output (2, blockSize);
        output.clear();

        audio->run ([&]
        {
            const juce::ScopedTryLock sl (mc.getAudioLockSection());
            synth->renderNextBlock (output, events);
        });

        std::vector<QuorEvent> handled;
        auto& b = synth->getEventBuffer();

        for (int i = 0; i < b.getNumUsed(); ++i)
            handled.push_back (b.getEvent (i));

        return handled;
    }

    std::vector<QuorEvent> render (std::initializer_list<QuorEvent> events)
    {
        QuorEventBuffer b;

        for (const auto& e : events)
            b.addEvent (e);

        return render (b);
    }

    /** The events of a render that went on (not ignored). */
    std::vector<QuorEvent> renderPassed (std::initializer_list<QuorEvent> events)
    {
        std::vector<QuorEvent> passed;

        for (const auto& e : render (events))
            if (! e.isIgnored())
                passed.push_back (e);

        return passed;
    }

    /** Every console line so far (taken out of the console), after the soft errors that wait
        in the processors' queues were written. */
    juce::StringArray takeConsole()
    {
        auto* chain = synth->getMidiProcessorChain();

        for (int i = 0; i < chain->getHandler()->getNumProcessors(); ++i)
            if (auto* p = dynamic_cast<HardcodedScriptProcessor*> (chain->getHandler()->getProcessor (i)))
                p->getSoftErrorQueue().drain();

        juce::StringArray lines;
        mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
        return lines;
    }

    static QuorEvent event (QuorEvent::Type type, int number, int value, int channel, int timestamp, int eventId = 0)
    {
        QuorEvent e (type, (uint8_t) number, (uint8_t) value, (uint8_t) channel);
        e.setTimestamp (timestamp);
        e.setEventId (eventId);
        return e;
    }

    static QuorEvent noteOn (int note, int velocity, int timestamp, int eventId, int channel = 1)
    {
        return event (QuorEvent::Type::NoteOn, note, velocity, channel, timestamp, eventId);
    }

    static QuorEvent noteOff (int note, int timestamp, int eventId, int channel = 1, int velocity = 0)
    {
        return event (QuorEvent::Type::NoteOff, note, velocity, channel, timestamp, eventId);
    }

    static QuorEvent controller (int number, int value, int timestamp, int channel = 1)
    {
        return event (QuorEvent::Type::Controller, number, value, channel, timestamp);
    }

    MainController mc;
    test::DeferredDeletionWaiter waiter;
    std::unique_ptr<RoundRobinTestSynth> synth;
    std::unique_ptr<midi_script_test::AudioThreadRunner> audio { std::make_unique<midi_script_test::AudioThreadRunner> (mc) };
};

/** "NoteOn 60 v100 ch1 @0" (with " art" for artificial events): a compact form for event tables. */
inline std::string describe (const QuorEvent& e)
{
    static const char* const names[] = { "Empty", "NoteOn", "NoteOff", "Controller", "PitchBend", "Aftertouch", "AllNotesOff",
                                         "SongPosition", "MidiStart", "MidiStop", "VolumeFade", "PitchFade", "TimerEvent", "ProgramChange" };
    const auto type = (int) e.getType();
    juce::String s;
    s << (juce::isPositiveAndBelow (type, (int) std::size (names)) ? names[type] : "?") << " " << e.getNoteNumber() << " v"
      << e.getVelocity() << " ch" << e.getChannel() << " @" << e.getTimestamp() << (e.isArtificial() ? " art" : "");
    return s.toStdString();
}

inline std::vector<std::string> describeAll (const std::vector<QuorEvent>& events)
{
    std::vector<std::string> result;

    for (const auto& e : events)
        result.push_back (describe (e));

    return result;
}

} // namespace quor::native_midi_test
