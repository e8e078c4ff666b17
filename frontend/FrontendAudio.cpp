// The front end's audio callbacks: prepare, process (with the mono path) and bypass.
#include "frontend/FrontendProcessor.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tools/midi/BoundedMidiCopy.h"

namespace quor
{

void FrontendProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Being prepared is what a host waits for: the controls it set before are in effect
    // (and the engine is prepared with them) when this returns.
    runQueuedControlCallbacks();

    MainController::prepareToPlay (sampleRate, juce::jmin (samplesPerBlock, getMaximumBlockSize()));
    prepareBypassDelays (sampleRate);

    // The scratch buffer only grows: a host may announce a smaller block after a larger one
    // and still send the larger one.
    if (samplesPerBlock > scratchBuffer.getNumSamples())
    {
        scratchBuffer.setSize (2, samplesPerBlock, true, true, false);
        scratchBuffer.clear();
    }

    pieceMidi.ensureSize (pieceMidiBytes);
    pieceOutput.ensureSize (pieceMidiBytes);
}

void FrontendProcessor::runQueuedControlCallbacks()
{
    for (auto* sp : collectScriptProcessors())
        sp->runQueuedControlCallbacks();
}

void FrontendProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A block before the first prepare passes through: nothing is sized for it yet.
    if (getHostSampleRate() <= 0.0)
        return;

    if (buffer.getNumChannels() == 1)
        processMonoBlock (buffer, midi);
    else
        processBlockChunked (buffer, midi);
}

void FrontendProcessor::processMonoBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto pieceLength = scratchBuffer.getNumSamples();

    if (numSamples <= 0 || pieceLength <= 0)
        return;

    // The engine renders stereo: the mono input goes to both scratch channels and the left
    // result comes back. A host that sends more than it announced is served in pieces of
    // the scratch buffer's length. The pieces' MIDI output goes back into the host's buffer
    // (in place of its input) as far as it is known to have room; what the pieces' copies
    // leave out is counted with the events left out of the buffers sized when preparing.
    const auto hostMidiBytes = juce::jmax (midi.data.size(), getHostMidiBufferRoom());
    bool servedInPieces = false;

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const auto n = juce::jmin (pieceLength, numSamples - start);

        scratchBuffer.copyFrom (0, 0, buffer, 0, start, n);
        scratchBuffer.copyFrom (1, 0, buffer, 0, start, n);
        scratchBuffer.setNotClear(); // the engine writes through the wrapper below

        juce::AudioBuffer<float> stereo (scratchBuffer.getArrayOfWritePointers(), 2, n);

        if (start == 0 && n == numSamples)
        {
            processBlockChunked (stereo, midi);
        }
        else
        {
            // Sized when preparing: a burst beyond it is cut, not grown into here.
            pieceMidi.clear();
            countMidiEventsLeftOut (addEventsWithinCapacity (pieceMidi, midi, start, n, -start, pieceMidiBytes));
            processBlockChunked (stereo, pieceMidi);
            countMidiEventsLeftOut (addEventsWithinCapacity (pieceOutput, pieceMidi, 0, n, start, pieceMidiBytes));
            servedInPieces = true;
        }

        buffer.copyFrom (0, start, scratchBuffer, 0, 0, n);
    }

    if (servedInPieces)
    {
        midi.clear();
        countMidiEventsLeftOut (addEventsWithinCapacity (midi, pieceOutput, 0, numSamples, 0, hostMidiBytes));
        pieceOutput.clear();
    }
}

void FrontendProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBypassed (buffer);
}

} // namespace quor
