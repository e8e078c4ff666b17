#pragma once

// Fixtures for the script modules that carry audio: a node family "modtest" (a per-voice
// oscillator with a gate that ends its voice, a constant writer and an event probe), the
// modules with the test families added to their networks, and a module script builder.

#include "MidiScriptTestSupport.h"
#include "node_network/tests/TestNodeFamily.h"
#include "scripting/processors/NetworkVoiceList.h"
#include "scripting/processors/ScriptModuleBase.h"
#include "quor_test/SameSamples.h"

#include <array>
#include <atomic>
#include <cmath>

namespace quor::script_module_test
{

namespace ids = nodeflow::PropertyIds;
using nodeflow::PlaybackSpecs;
using nodeflow::ProcessBlockData;
using nodeflow::VoiceIndexHandler;

/** The voice a per-voice node acts on: the rendered voice, 0 without a polyphonic handler. */
inline int currentVoiceOf (const VoiceIndexHandler* h) { return juce::jmax (0, VoiceIndexHandler::getCurrentVoice (h)); }

/** A sine per voice at the frequency of the voice's note-on (amplitude 0.5), with a gate:
    a NoteOff fades the voice out over "Release" samples, then the node asks the host to
    end the voice (the voice manager's gate closing) and stays silent. A reset for a voice
    silences it. */
struct PolyOsc
{
    struct Voice
    {
        double phase = 0.0, delta = 0.0;
        bool gate = false;
        int releaseLeft = -1; // -1: not releasing
    };

    void prepare (PlaybackSpecs specs) { handler = specs.voiceIndex; rate = specs.sampleRate > 0.0 ? specs.sampleRate : 44100.0; }

    void reset()
    {
        const int v = VoiceIndexHandler::getCurrentVoice (handler);

        if (v < 0)
            voices.fill ({});
        else if (v < 256)
            voices[(size_t) v] = {};
    }

    void handleEvent (quor::QuorEvent& e)
    {
        auto& v = voices[(size_t) currentVoiceOf (handler) % 256];

        if (e.isNoteOn())
        {
            v.delta = juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (e.getNoteNumber()) / rate;
            v.gate = true;
            v.releaseLeft = -1;
        }
        else if (e.isNoteOff() && v.gate)
        {
            v.releaseLeft = releaseSamples;
        }
    }

    void process (ProcessBlockData& d)
    {
        auto& v = voices[(size_t) currentVoiceOf (handler) % 256];

        for (int i = 0; i < d.numSamples; ++i)
        {
            float s = 0.0f;

            if (v.gate)
            {
                float gain = 0.5f;

                if (v.releaseLeft >= 0)
                {
                    gain *= (float) v.releaseLeft / (float) juce::jmax (1, releaseSamples);

                    if (--v.releaseLeft < 0)
                    {
                        v.gate = false;

                        if (handler != nullptr)
                            handler->sendVoiceResetMessage();
                    }
                }

                s = gain * (float) std::sin (v.phase);
                v.phase += v.delta;
            }

            for (int c = 0; c < d.numChannels; ++c)
                d.data[c][i] = s;
        }
    }

    void setRelease (double samples) { releaseSamples = (int) samples; }

    void createParameters (nodeflow::ParameterDataList& list)
    {
        nodeflow::ParameterDescription p ("Release", nodeflow::InvertibleParameterRange (0.0, 44100.0));
        p.defaultValue = 256.0f;
        p.callback.bind<&PolyOsc::setRelease> (*this);
        list.add (p);
    }

    VoiceIndexHandler* handler = nullptr;
    double rate = 44100.0;
    int releaseSamples = 256;
    std::array<Voice, 256> voices {};
};

/** Writes "Value" (-4..4, default 0.5) into every sample. */
struct Constant
{
    void process (ProcessBlockData& d)
    {
        for (int c = 0; c < d.numChannels; ++c)
            juce::FloatVectorOperations::fill (d.data[c], value.load(), d.numSamples);
    }

    void setValue (double v) { value.store ((float) v); }

    void createParameters (nodeflow::ParameterDataList& list)
    {
        nodeflow::ParameterDescription p ("Value", nodeflow::InvertibleParameterRange (-4.0, 4.0));
        p.defaultValue = 0.5f;
        p.callback.bind<&Constant::setValue> (*this);
        list.add (p);
    }

    std::atomic<float> value { 0.5f };
};

/** Records events and resets with the voice they were meant for (no allocation). */
struct VoiceProbe
{
    struct Entry
    {
        char kind = 0; // 'e' event, 'r' reset
        QuorEvent::Type type = QuorEvent::Type::Empty;
        int voice = -2, eventId = -1, number = -1;
    };

    void prepare (PlaybackSpecs specs) { handler = specs.voiceIndex; }
    void process (ProcessBlockData&) {}

    void reset() { add ({ 'r', QuorEvent::Type::Empty, VoiceIndexHandler::getCurrentVoice (handler), -1, -1 }); }

    void handleEvent (quor::QuorEvent& e)
    {
        add ({ 'e', e.getType(), VoiceIndexHandler::getCurrentVoice (handler), e.getEventId(), e.getNoteNumber() });
    }

    void add (const Entry& e)
    {
        const int i = count.load();

        if (i < (int) entries.size())
        {
            entries[(size_t) i] = e;
            count.store (i + 1);
        }
    }

    std::vector<Entry> take (char kind)
    {
        std::vector<Entry> result;

        for (int i = 0; i < count.load(); ++i)
            if (entries[(size_t) i].kind == kind)
                result.push_back (entries[(size_t) i]);

        count.store (0);
        return result;
    }

    VoiceIndexHandler* handler = nullptr;
    std::array<Entry, 4096> entries {};
    std::atomic<int> count { 0 };
};

class Factory : public nodeflow::NodeFactory
{
public:
    explicit Factory (nodeflow::DspNetwork* n) : NodeFactory (n)
    {
        add<PolyOsc> ("poly_osc");
        add<Constant> ("constant");
        add<VoiceProbe> ("voice_probe");
    }

    juce::Identifier getId() const override { return "modtest"; }

private:
    template <typename T>
    void add (const char* id)
    {
        registerNode (id, [] (nodeflow::DspNetwork* network, juce::ValueTree t) -> nodeflow::NodeBase*
                      { return new nodeflow::testfamily::OpaqueTestNode<T> (network, t); });
    }
};

/** A module whose networks also know the "test" and "modtest" families. */
template <class Module>
class WithTestNodes : public Module
{
public:
    using Module::Module;

    ~WithTestNodes() override { this->clearAllNetworks(); }

    void addExtraFactories (nodeflow::DspNetwork& n, juce::OwnedArray<nodeflow::NodeFactory>& factories) override
    {
        factories.add (new nodeflow::testfamily::Factory (&n));
        factories.add (new Factory (&n));
    }

    /** The network "net" made from the children (a chain root), active. */
    nodeflow::DspNetwork* setNetwork (const juce::Array<juce::ValueTree>& children, const juce::String& id = "net")
    {
        juce::ValueTree processor ("Processor");
        juce::ValueTree networks (ids::Networks);
        networks.appendChild (nodeflow::testfamily::makeNetworkTree (id, children), nullptr);
        processor.appendChild (networks, nullptr);
        this->restoreNetworks (processor);
        return this->getActiveNetwork();
    }

    /** The compiled object of the network node with the id. */
    template <typename T>
    T& nodeObject (const juce::String& nodeId)
    {
        auto* node = dynamic_cast<nodeflow::testfamily::OpaqueTestNode<T>*> (this->getActiveNetwork()->getNodeWithId (nodeId));
        jassert (node != nullptr);
        return node->getObject();
    }
};

/** A joined script for the module: onInit first, then "function name(args)" blocks for
    every further snippet, with the bodies given by name (empty ones stay empty). */
inline juce::String makeModuleScript (const JavascriptProcessor& p, const std::map<juce::String, juce::String>& bodies)
{
    auto body = [&] (const juce::String& name)
    {
        auto it = bodies.find (name);
        return it != bodies.end() ? it->second : juce::String();
    };

    juce::String s = body ("onInit") + "\n";

    for (int i = 1; i < p.getNumSnippets(); ++i)
    {
        const auto* snippet = p.getSnippet (i);
        s << "function " << snippet->getCallbackName().toString() << "(" << snippet->getParameterNames().joinIntoString (", ")
          << ")\n{\n" << body (snippet->getCallbackName().toString()) << "\n}\n";
    }

    return s;
}

/** Sets the script and compiles it; the result of the compile. */
inline JavascriptProcessor::SnippetResult compileModule (JavascriptProcessor& p, const std::map<juce::String, juce::String>& bodies)
{
    if (! p.parseSnippetsFromString (makeModuleScript (p, bodies)))
        return { juce::Result::fail ("parse: " + p.getLastParseError()), -1 };

    return script_processor_test::compileAndWait (p);
}

inline juce::ValueTree makeConstantTree (const juce::String& id, double value)
{
    auto node = nodeflow::testfamily::makeNodeTree ("modtest.constant", id);
    juce::ValueTree parameters (ids::Parameters);
    juce::ValueTree p (ids::Parameter);
    p.setProperty (ids::ID, "Value", nullptr);
    p.setProperty (ids::MinValue, -4.0, nullptr);
    p.setProperty (ids::MaxValue, 4.0, nullptr);
    p.setProperty (ids::Value, value, nullptr);
    parameters.appendChild (p, nullptr);
    node.appendChild (parameters, nullptr);
    return node;
}

/** Deterministic noise in -1..1. */
inline void fillNoise (juce::AudioBuffer<float>& b, int seed)
{
    juce::Random r (seed);

    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, 2.0f * r.nextFloat() - 1.0f);
}

using quor::test::sameSamples;

} // namespace quor::script_module_test
