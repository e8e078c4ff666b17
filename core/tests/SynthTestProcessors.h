#pragma once

#include "core/processors/EnvelopeModulator.h"
#include "core/processors/MasterEffectProcessor.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "core/processors/TreeServices.h"
#include "core/tests/MainControllerTestSupport.h"
#include "quor_test/MessagePump.h"

#include <array>
#include <atomic>
#include <cmath>
#include <thread>

namespace quor::test
{

/** An envelope that holds 1.0 from a voice's start to its stop: voices play until their
    note-off and end right after it. */
class GateEnvelope : public EnvelopeModulator
{
public:
    GateEnvelope (MainController* mc, const juce::String& id, int numVoices)
        : EnvelopeModulator (mc, id, numVoices, Modulation::GainMode) {}

    juce::Identifier getType() const override { return "GateEnvelope"; }
    juce::String getDescription() const override { return "gate"; }
    bool isPlaying (int v) const override { return juce::isPositiveAndBelow (v, 256) && playing[(size_t) v]; }
    ModulatorState* createSubclassedState (int v) const override { return new ModulatorState (v); }
    float startVoice (int v) override { if (juce::isPositiveAndBelow (v, 256)) playing[(size_t) v] = true; return 1.0f; }
    void stopVoice (int v) override { if (juce::isPositiveAndBelow (v, 256) && ! holdAfterStop) playing[(size_t) v] = false; }
    void reset (int v) override { if (juce::isPositiveAndBelow (v, 256)) playing[(size_t) v] = false; }

    void calculateBlock (int startSample, int numSamples) override
    {
        juce::FloatVectorOperations::fill (internalBuffer.getWritePointer (0, startSample), 1.0f, numSamples);
    }

    std::array<bool, 256> playing {};
    bool holdAfterStop = false; // a released voice rings on (a release stage that never ends)
};

/** Applies to every note, channel and velocity unless told otherwise. */
struct TestSineSound : public ModulatorSynthSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int c) override { return channel == 0 || c == channel; }
    bool appliesToVelocity (int) override { return true; }
    int channel = 0;
};

/** A sine at the note's frequency; sample k after the start is sin(k x 2 pi f / rate). */
class TestSineVoice : public ModulatorSynthVoice
{
public:
    using ModulatorSynthVoice::ModulatorSynthVoice;

    void startNote (int note, float velocity, juce::SynthesiserSound* s, int wheel) override
    {
        ModulatorSynthVoice::startNote (note, velocity, s, wheel);
        uptimeDelta = juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (note) / getSampleRate();
    }

    void calculateBlock (int startSample, int numSamples) override
    {
        auto* l = voiceBuffer.getWritePointer (0);
        auto* r = voiceBuffer.getWritePointer (1);
        const auto* pitch = getOwnerSynth()->getPitchValuesForVoice();

        for (int i = startSample; i < startSample + numSamples; ++i)
        {
            l[i] = r[i] = (float) std::sin (voiceUptime);
            voiceUptime += pitch != nullptr ? uptimeDelta * pitch[i] : uptimeDelta;
        }

        applyGainModulation (startSample, numSamples);
    }
};

/** A synth of test sine voices with a gate envelope in its gain chain. */
class TestSineSynth : public ModulatorSynth
{
public:
    TestSineSynth (MainController* mc, const juce::String& id, int numVoices = 8)
        : ModulatorSynth (mc, id, numVoices)
    {
        for (int i = 0; i < numVoices; ++i)
            addSynthVoice (new TestSineVoice (this));

        sound = new TestSineSound();
        addSound (sound);
        wireGainAndPitchChains();
        updateParameterSlots();

        envelope = new GateEnvelope (mc, "Gate", numVoices);
        getGainChain()->getHandler()->add (envelope, nullptr);
        setGain (1.0f);
    }

    juce::Identifier getType() const override { return "TestSineSynth"; }
    juce::String getDescription() const override { return "test sine"; }

    TestSineVoice* voice (int i) const { return static_cast<TestSineVoice*> (getVoice (i)); }

    juce::SynthesiserVoice* voiceToSteal (int note) const { return findVoiceToSteal (sound, 1, note); }

    /** A second sound makes every note-on start two voices. */
    void addSecondSound() { addSound (new TestSineSound()); }

    TestSineSound* sound = nullptr;
    GateEnvelope* envelope = nullptr;
};

/** A master effect with one attribute "Gain", saved in its module tree. */
class TestGainFx : public MasterEffectProcessor
{
public:
    TestGainFx (MainController* mc, const juce::String& id) : MasterEffectProcessor (mc, id)
    {
        parameterNames.add ("Gain");
        updateParameterSlots();
    }

    juce::Identifier getType() const override { return "TestGainFx"; }
    juce::String getDescription() const override { return "gain"; }
    float getAttribute (int i) const override { return i == 0 ? gain.load() : 0.0f; }
    void setAttributeDirect (int i, float v) override { if (i == 0) gain.store (v); }
    bool hasTail() const override { return false; }
    void applyEffect (juce::AudioBuffer<float>& b, int start, int n) override { b.applyGain (start, n, gain.load()); }

    juce::ValueTree saveToValueTree() const override
    {
        auto v = MasterEffectProcessor::saveToValueTree();
        v.setProperty ("Gain", (double) gain.load(), nullptr);
        return v;
    }

    void loadFromValueTree (const juce::ValueTree& v) override
    {
        MasterEffectProcessor::loadFromValueTree (v);
        gain.store ((float) (double) v.getProperty ("Gain", gain.load()));
    }

    std::atomic<float> gain { 1.0f }; // set by scripts and hosts while the audio reads it
};

/** The effect factory of the test trees: "TestGainFx". */
class TestFxFactory : public FactoryType
{
public:
    explicit TestFxFactory (Processor* owner) : FactoryType (owner) { types.add ({ "TestGainFx", "Test Gain FX" }); }

    Processor* createProcessor (int typeIndex, const juce::String& id) override
    {
        auto* o = getOwnerProcessor();
        return typeIndex == 0 && o != nullptr ? new TestGainFx (o->getMainController(), id) : nullptr;
    }

    const juce::Array<ProcessorEntry>& getTypeNames() const override { return types; }

private:
    juce::Array<ProcessorEntry> types;
};

/** Declared after the controller and before its processors: once they are gone, runs the
    message loop until their chains' deferred deletions ran, while the controller lives. */
struct DeferredDeletionWaiter
{
    ~DeferredDeletionWaiter() { pumpUntil ([] { return tree_services::getNumPendingDeletions() == 0; }, 5000); }
};

/** Lets the kill-state handler leave its initial state from a short-lived thread (the
    test thread must not count as an audio thread), so synths handle their events. */
inline void startEngineRunning (MainController& mc)
{
    std::thread ([&mc] {
        auto& k = mc.getKillStateHandler();
        k.advanceKillState();
        k.endOfBlock();
    }).join();
}

/** A controller with one prepared test sine synth, rendered directly under the audio lock. */
struct SineSynthFixture
{
    static constexpr double rate = 44100.0;
    static constexpr int blockSize = 512;

    explicit SineSynthFixture (int numVoices = 8)
    {
        synth = std::make_unique<TestSineSynth> (&mc, "Sine", numVoices);
        synth->prepareToPlay (rate, blockSize);
        startEngineRunning (mc);
    }

    ~SineSynthFixture() { synth.reset(); }

    /** One block of n samples with the events. */
    juce::AudioBuffer<float> render (const QuorEventBuffer& events, int n = blockSize)
    {
        juce::AudioBuffer<float> out (2, n);
        out.clear();
        const juce::ScopedLock sl (mc.getAudioLockSection());
        synth->renderNextBlock (out, events);
        return out;
    }

    juce::AudioBuffer<float> render (std::initializer_list<QuorEvent> events, int n = blockSize)
    {
        QuorEventBuffer b;

        for (const auto& e : events)
            b.addEvent (e);

        return render (b, n);
    }

    static QuorEvent noteOn (int note, int eventId, int timestamp, int channel = 1, int velocity = 127)
    {
        QuorEvent e (QuorEvent::Type::NoteOn, (uint8_t) note, (uint8_t) velocity, (uint8_t) channel);
        e.setEventId (eventId);
        e.setTimestamp (timestamp);
        return e;
    }

    static QuorEvent noteOff (int note, int eventId, int timestamp, int channel = 1)
    {
        QuorEvent e (QuorEvent::Type::NoteOff, (uint8_t) note, 0, (uint8_t) channel);
        e.setEventId (eventId);
        e.setTimestamp (timestamp);
        return e;
    }

    static double phaseStep (int note) { return juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (note) / rate; }

    int numActive() const { return synth->getNumActiveVoices(); }

    MainController mc;
    DeferredDeletionWaiter waiter;
    std::unique_ptr<TestSineSynth> synth;
};

} // namespace quor::test
