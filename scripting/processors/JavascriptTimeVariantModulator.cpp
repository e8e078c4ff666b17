/*
 * Fills a control-rate-free block of modulation values either from an active DSP network or from
 * the script's processBlock callback, never from both in one block. Before either runs, the module
 * creates its script content, callbacks and API objects, and prepareToPlay readies the network and
 * then the script. Events take a different path from audio: they go to the network, when there is
 * one, and to the matching script callback as well.
 */
#include "scripting/processors/JavascriptTimeVariantModulator.h"

#include "core/processors/ModulatorSynth.h"
#include "scripting/processors/NetworkVoiceList.h"

namespace quor
{

JavascriptTimeVariantModulator::JavascriptTimeVariantModulator (MainController* mc, const juce::String& id, Mode m)
    : WithRoutedAttributes (mc, id, m),
      ScriptModuleBase (mc, onControl, 0, ParameterRule::Network),
      bufferObject (new VariantBuffer (0)),
      buffer (bufferObject.get())
{
    createContent();

    addSnippet ("onInit");
    addSnippet ("prepareToPlay", "sampleRate samplesPerBlock");
    addSnippet ("processBlock", "buffer");
    addSnippet ("onNoteOn");
    addSnippet ("onNoteOff");
    addSnippet ("onController");
    addSnippet ("onControl", "number value");

    editorStateIdentifiers.addArray (getScriptEditorStates (true));
}

// The engine goes first, while the networks and API objects that were set up for its script still
// exist; the objects are cleared last.
JavascriptTimeVariantModulator::~JavascriptTimeVariantModulator()
{
    cleanupEngine();
    clearAllNetworks();

    objects.clear();
}

void JavascriptTimeVariantModulator::registerApiObjects (QuorJavascriptEngine& engine)
{
    objects.create (*this, findParentSynth (*this));
    objects.registerObjects (engine, *this, *this, false);
    registerLibraries (engine);
}

// The value that stands for no modulation: 1.0 outside pitch and pan mode, 0.0 for unipolar pitch
// or pan, and 0.5, the middle of the 0 to 1 range, when they are bipolar.
float JavascriptTimeVariantModulator::getNeutralRawValue() const noexcept
{
    switch (getMode())
    {
        case PitchMode:
        case PanMode:
            return isBipolar() ? 0.5f : 0.0f;
        default:
            return 1.0f;
    }
}

void JavascriptTimeVariantModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);

    // One channel, matching the single channel pointer calculateBlock passes to process.
    if (auto* n = getActiveNetwork())
        prepareNetwork (*n, sampleRate, samplesPerBlock, 1);

    // The last result is not consulted here: a failed processBlock keeps its preparation.
    runAudioCallback (prepareToPlayCallback, { juce::var (sampleRate), juce::var (samplesPerBlock) }, false);
}

void JavascriptTimeVariantModulator::calculateBlock (int startSample, int numSamples)
{
    internalBuffer.setNotClear();
    float* values = internalBuffer.getWritePointer (0, startSample);

    const bool ran = withActiveNetwork ([&] (nodeflow::DspNetwork* network)
    {
        if (network != nullptr)
        {
            // The network works in place, so without this it would take the buffer's old content
            // as its input.
            juce::FloatVectorOperations::clear (values, numSamples);
            float* channels[1] = { values };
            network->process (channels, 1, numSamples);

            // Limits NaN to the range too (jlimit would keep it).
            for (int i = 0; i < numSamples; ++i)
                values[i] = values[i] > 0.0f ? (values[i] < 1.0f ? values[i] : 1.0f) : 0.0f;

            return;
        }

        // Filled before the empty check, so a missing processBlock body still yields neutral
        // output and a script starts from neutral values.
        juce::FloatVectorOperations::fill (values, getNeutralRawValue(), numSamples);

        if (getSnippet (processBlockCallback)->isSnippetEmpty())
            return;

        {
            // The inner block ends this reference before the clean-up below; the script's buffer
            // covers just the numSamples values from startSample.
            const ScopedBufferReference reference (*bufferObject, values, numSamples);
            runAudioCallback (processBlockCallback, { buffer }, true);
        }

        clearNonFiniteSamples (values, numSamples);
    });

    // The lambda was not run, so nothing has written this range yet and it would keep stale
    // values.
    if (! ran)
        juce::FloatVectorOperations::fill (values, getNeutralRawValue(), numSamples);
}

void JavascriptTimeVariantModulator::handleQuorEvent (const QuorEvent& e)
{
    withActiveNetwork ([&] (nodeflow::DspNetwork* network)
    {
        if (network != nullptr)
            NetworkVoiceList::sendEvent (*network, e, -1);
    });

    // Set before the switch so that the callback started there finds this event in its API
    // objects.
    objects.setEvent (e);

    switch (e.getType())
    {
        case QuorEvent::Type::NoteOn: runAudioCallback (onNoteOn, {}, false); break;
        case QuorEvent::Type::NoteOff: runAudioCallback (onNoteOff, {}, false); break;
        case QuorEvent::Type::Controller: runAudioCallback (onController, {}, false); break;
        default: break;
    }
}

juce::ValueTree JavascriptTimeVariantModulator::saveToValueTree() const
{
    auto v = TimeVariantModulator::saveToValueTree();
    saveModuleState (v);
    return v;
}

void JavascriptTimeVariantModulator::loadFromValueTree (const juce::ValueTree& v)
{
    TimeVariantModulator::loadFromValueTree (v);
    restoreModuleState (v);
}

} // namespace quor
