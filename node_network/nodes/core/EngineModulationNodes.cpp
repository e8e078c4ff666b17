/*
 * Lets network nodes read modulation signals that the surrounding engine computes for its own
 * audio block. A shared base keeps one fractional read position per voice, counted in host
 * samples, and the derived nodes supply the host lookup, the host check and the value at a
 * position. Initialising finds the host, so it has to come before preparing, which checks that
 * host and takes over its rate and block size. After that a note-on places the voice's position,
 * and each advance moves it, reads the host there and stores the result as the voice's modulation
 * value.
 */
#include "node_network/nodes/core/EngineModulationNodes.h"

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTree.h"
#include "core/processors/VoiceStartModulator.h"
#include "nodeflow/core/NodePropertyRegistry.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkHolder.h"

#include <cmath>

namespace nodeflow::core
{

namespace
{
const char* const extraModError = "the extra_mod node must only be used in a nodeflow synthesiser";
const char* const pitchModContainerError = "the pitch_mod node cannot be used in a container";
const char* const pitchModHostError = "the pitch_mod node must only be used in a sound generator with a pitch chain";
const char* const globalModError = "You need a global modulator container in your signal path";

// Gives null as soon as one link from node to network to holder is missing, so callers need to
// test only the result.
quor::Processor* getNetworkProcessor (NodeBase& n)
{
    auto* network = n.getRootNetwork();
    auto* holder = network != nullptr ? network->getParentHolder() : nullptr;
    return holder != nullptr ? holder->getNetworkProcessor() : nullptr;
}

/** The first processor of the subtree (depth first, the start first) that is a host of
    type T. */
template <typename T>
T* findHostInTree (quor::Processor* p)
{
    if (p == nullptr)
        return nullptr;

    // The start itself is tested before its children, so a matching parent wins over a match
    // deeper down.
    if (auto* host = dynamic_cast<T*> (p))
        return host;

    for (int i = 0; i < p->getNumChildProcessors(); ++i)
        if (auto* host = findHostInTree<T> (p->getChildProcessor (i)))
            return host;

    return nullptr;
}
} // namespace

//==============================================================================
quor_mod_base::quor_mod_base()
{
    static const juce::Identifier uncompileable ("UncompileableNode");
    auto r = NodePropertyRegistry::get();

    for (const auto* id : { "extra_mod", "pitch_mod", "global_mod" })
        r->addNodeIdToProperty (id, uncompileable);
}

quor_mod_base::~quor_mod_base()
{
    // The controller is held weakly: if it is already gone there is no broadcaster left to
    // unregister from.
    if (auto* mc = controller.get())
        mc->blockSizeBroadcaster.removeListener (*this);

    masterReference.clear();
}

void quor_mod_base::initialise (NodeBase* n)
{
    parentNode = n;

    if (n == nullptr)
        return;

    auto* network = n->getRootNetwork();
    auto* mc = network != nullptr ? network->getMainController() : nullptr;

    if (mc != nullptr)
    {
        controller = mc;

        // A block-size change of the engine freezes the read position until the next
        // prepare sets the increment again.
        mc->blockSizeBroadcaster.addListener (*this, [] (quor_mod_base& self, int blockSize) {
            self.increment = 0.0;
            self.wrapLength = juce::jmax (1, blockSize);
        });
    }

    // Runs after parentNode is set; the host found here is what checkHost tests at each
    // preparation.
    findHost (*n);
}

void quor_mod_base::prepare (PlaybackSpecs specs)
{
    display_buffer_base::prepare (specs);
    voiceHandler = specs.voiceIndex;
    values.prepare (specs);
    positions.prepare (specs);
    positions.forEachCurrent ([] (double& p) { p = 0.0; });

    // checkHost also sets the timing when it succeeds. On an error the increment and block length
    // keep their previous values.
    if (const auto error = checkHost (specs); error.isNotEmpty())
        reportError (error);
    else
        clearError();
}

void quor_mod_base::reportError (const juce::String& message)
{
    if (auto* n = parentNode.get())
        if (auto* network = n->getRootNetwork())
            network->getErrorRegistry().addError (n, Error { Error::NoText }, message);
}

// Removes the entry under the same NoText code that reportError uses, so a successful preparation
// takes back an earlier message.
void quor_mod_base::clearError()
{
    if (auto* n = parentNode.get())
        if (auto* network = n->getRootNetwork())
            network->getErrorRegistry().removeError (n, Error::NoText);
}

// The increment is host samples per node sample: a host at 48000 and a node at 96000 give 0.5, so
// 128 node samples move the position by 64. Rates that are zero, negative or NaN leave the old
// timing in place.
void quor_mod_base::setTiming (double hostRate, int hostBlockSize, double sampleRate) noexcept
{
    if (! (sampleRate > 0.0) || ! (hostRate > 0.0))
        return;

    // At least 1, because it is the divisor of the fmod in advance, while validEnd may be 0 to
    // mark that no sample is readable.
    wrapLength = juce::jmax (1, hostBlockSize);
    increment = hostRate / sampleRate;
    validEnd = juce::jmax (hostBlockSize, 0);
}

// Position -1 stands for no particular sample; each node maps it to its own fallback. The value
// goes to every voice that forEachCurrent visits.
void quor_mod_base::reset() noexcept
{
    const auto v = (float) getModulationValue (-1);
    values.forEachCurrent ([v] (ModValue& m) { m.setModValue (v); });
}

void quor_mod_base::handleEvent (quor::QuorEvent& e) noexcept
{
    // The masked timestamp is scaled to host samples: timestamp 64 with an increment of 0.5 starts
    // the voice at 32.
    if (e.isNoteOn())
        positions.get() = (double) (e.getRawTimestampWord() & quor::QuorEvent::timestampMask) * increment;
}

// The position moves first, so the value is the one at the end of the processed samples. With a
// wrap length of 512 and an increment of 1, position 448 plus 128 samples gives 576, which wraps
// to 64.
void quor_mod_base::advance (int numSamples) noexcept
{
    auto& p = positions.get();
    p = std::fmod (numSamples * increment + p, wrapLength);

    // A NaN would otherwise stay in the position through every later fmod.
    if (! std::isfinite (p))
        p = 0.0;

    const auto v = (float) getModulationValue ((int) std::lround (p));
    values.get().setModValueIfChanged (v);

    // The display shows voice 0 (or the only one).
    if (VoiceIndexHandler::getCurrentVoice (voiceHandler) <= 0)
        updateBuffer (getDisplayValue (v), numSamples);
}

//==============================================================================
void extra_mod::createParameters (ParameterDataList& list)
{
    addNodeParameter<&extra_mod::setIndex> (list, *this, "Index", 0.0, 1.0, 0.0, 1.0).setValueNames ({ "Extra 1", "Extra 2" });
}

void extra_mod::setIndex (double v)
{
    if (! std::isfinite (v))
        return;

    const auto i = (int) std::lround (v);

    // Index 0 selects chain 2 and index 1 chain 3; any other rounded value keeps the current
    // choice.
    if (i == 0 || i == 1)
        chainIndex.store (i + 2);
}

void extra_mod::findHost (NodeBase& n)
{
    synth = dynamic_cast<ExtraModulationHost*> (getNetworkProcessor (n));
}

juce::String extra_mod::checkHost (const PlaybackSpecs& specs)
{
    auto* s = synth.get();

    if (s == nullptr)
        return extraModError;

    setTiming (s->getHostSampleRate(), s->getHostBlockSize(), specs.sampleRate);
    return {};
}

double extra_mod::getModulationValue (int position) const noexcept
{
    auto* s = synth.get();
    const auto chain = chainIndex.load();

    // A negative chain index means that none is selected.
    if (s == nullptr || chain < 0)
        return 0.0;

    // The host's block has wrapLength samples: its last one is read at the end.
    return s->getChainValueForNode (chain, position < 0 ? -1 : juce::jmin (position, juce::jmax (0, validEnd - 1)));
}

//==============================================================================
void pitch_mod::findHost (NodeBase& n)
{
    auto* p = getNetworkProcessor (n);

    if (dynamic_cast<quor::ModulatorSynth*> (p) == nullptr)
    {
        p = p != nullptr ? quor::findParentProcessor (p) : nullptr;

        // Climbs until a synthesiser or the root is passed, so synth holds either null or a
        // ModulatorSynth. The static_cast in getModulationValue relies on this.
        while (p != nullptr && dynamic_cast<quor::ModulatorSynth*> (p) == nullptr)
            p = quor::findParentProcessor (p);
    }

    synth = p;
}

juce::String pitch_mod::checkHost (const PlaybackSpecs& specs)
{
    auto* s = dynamic_cast<quor::ModulatorSynth*> (synth.get());

    if (s == nullptr)
        return pitchModHostError;

    // The search stops at the nearest synthesiser, which may be a container; it is refused before
    // the timing is set.
    if (dynamic_cast<quor::ModulatorSynthChain*> (s) != nullptr)
        return pitchModContainerError;

    setTiming (s->getSampleRate(), s->getLargestBlockSize(), specs.sampleRate);
    return {};
}

double pitch_mod::getDisplayValue (double value) const noexcept
{
    // Maps pitch factors to the display by octaves: 0.5 gives 0, 1 gives 0.5 and 2 gives 1. Zero
    // and negative factors have no usable logarithm and show as 0.
    return value > 0.0 && std::isfinite (value) ? (std::log2 (value) + 1.0) * 0.5 : 0.0;
}

double pitch_mod::getModulationValue (int position) const noexcept
{
    auto* s = static_cast<quor::ModulatorSynth*> (synth.get());

    if (s == nullptr)
        return 0.0;

    // Positions outside the block, -1 from reset among them, and a voice without pitch values use
    // the constant factor below.
    if (position >= 0 && position < validEnd)
        if (const auto* values = s->getPitchValuesForVoice())
            return (double) values[position];

    return (double) s->getConstantPitchModValue();
}

//==============================================================================
void global_mod::createParameters (ParameterDataList& list)
{
    addNodeParameter<&global_mod::setIndex> (list, *this, "Index", 0.0, 16.0, 0.0, 1.0);
}

void global_mod::findHost (NodeBase& n)
{
    auto* network = n.getRootNetwork();
    auto* mc = network != nullptr ? network->getMainController() : nullptr;
    container = mc != nullptr ? findHostInTree<GlobalModulatorHost> (mc->getMainSynthChain()) : nullptr;
}

void global_mod::setIndex (double v)
{
    if (! std::isfinite (v))
        return;

    auto* c = container.get();

    if (c == nullptr)
        return;

    // Limiting before rounding keeps large inputs within the integer range.
    auto* m = c->getGlobalModulator ((int) std::lround (juce::jlimit (-1.0, 1000.0, v)));
    const auto voiceStart = dynamic_cast<quor::VoiceStartModulator*> (m) != nullptr;
    // Pointer and voice-start flag share one atomic word, so a reader gets a matching pair. This
    // needs the lowest address bit to be zero, which the alignment of Processor provides.
    selection.store (reinterpret_cast<uintptr_t> (m) | (voiceStart ? 1u : 0u));
}

void global_mod::prepare (PlaybackSpecs specs)
{
    noteNumbers.prepare (specs);
    quor_mod_base::prepare (specs);
}

juce::String global_mod::checkHost (const PlaybackSpecs& specs)
{
    auto* c = container.get();

    if (c == nullptr)
        return globalModError;

    setTiming (c->getHostSampleRate(), c->getHostBlockSize(), specs.sampleRate);
    return {};
}

void global_mod::handleEvent (quor::QuorEvent& e) noexcept
{
    quor_mod_base::handleEvent (e);

    // The transposed note is kept per voice because voice-start modulators are looked up by note
    // number, not by sample position.
    if (e.isNoteOn())
        noteNumbers.get() = e.getNoteNumber() + e.getTransposeAmount();
}

double global_mod::getModulationValue (int position) const noexcept
{
    auto* c = container.get();
    const auto s = selection.load();
    auto* m = reinterpret_cast<const quor::Processor*> (s & ~(uintptr_t) 1);

    if (c == nullptr || m == nullptr)
        return 0.0;

    if ((s & 1u) != 0)
    {
        const auto note = noteNumbers.get();
        // A note outside 0 to 127 gives the neutral factor 1.
        return juce::isPositiveAndBelow (note, 128) ? c->getConstantVoiceValue (m, note) : 1.0;
    }

    // The last sample of the host's block is the last one read.
    const auto index = juce::jlimit (0, juce::jmax (0, validEnd - 1), position);

    // The index is already part of the request, so the first element is the wanted sample.
    if (const auto* values = c->getModulationValues (m, index))
        return (double) values[0];

    return 0.0;
}

} // namespace nodeflow::core
