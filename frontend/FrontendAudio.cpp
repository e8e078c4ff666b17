// The front end's audio callbacks: prepare, process (with the mono path) and bypass.
#include "frontend/FrontendProcessor.h"
#include "core/main_controller/KillStateHandler.h"
#include "frontend/WrapperMidiRoom.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tools/midi/BoundedMidiCopy.h"

namespace quor
{

FrontendProcessor::ScopedOfflineHostCall::ScopedOfflineHostCall (FrontendProcessor& processor) noexcept
    : killState (processor.getKillStateHandler()),
      tookAudioThreadOff (processor.isNonRealtime() && killState.removeCurrentAudioThreadId())
{
}

FrontendProcessor::ScopedOfflineHostCall::~ScopedOfflineHostCall()
{
    if (tookAudioThreadOff)
        killState.addAudioThreadId();
}

void FrontendProcessor::prepareToPlay (double sampleRate, int announcedBlockSize)
{
    const auto samplesPerBlock = blockSizeToPrepare (announcedBlockSize);

    // Being prepared is what a host waits for: the controls it set before are in effect
    // (and the engine is prepared with them) when this returns, unless the host prepares
    // on its real-time audio thread, or on the message thread while a script runs elsewhere;
    // then the script thread applies them.
    const ScopedOfflineHostCall hostCall (*this);
    runQueuedControlCallbacks();

    MainController::prepareToPlay (sampleRate, juce::jmin (samplesPerBlock, getMaximumBlockSize()));
    prepareBypassDelays (sampleRate, samplesPerBlock);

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

bool FrontendProcessor::runQueuedControlCallbacks()
{
    // Asked before the processors are collected: on the audio thread nothing is run (nor
    // allocated for it).
    const auto thread = getKillStateHandler().getCurrentThread();

    if (thread == KillStateHandler::AudioThread)
        return false;

    // A host's own thread (the one a host without an open editor prepares and restores on)
    // may wait for a script running elsewhere: the host relies on the controls being in
    // effect when the call returns. The engine's own threads only try: the script thread
    // may be waiting for the message thread, and the loading thread serves the script's.
    const auto mayWait = thread == KillStateHandler::UnknownThread || thread == KillStateHandler::ScriptingThread;
    bool allRan = true;

    for (auto* sp : collectScriptProcessors())
    {
        if (mayWait)
            sp->runQueuedControlCallbacks();
        else
            allRan = sp->tryToRunQueuedControlCallbacks() && allRan;
    }

    return allRan;
}

double FrontendProcessor::getTailLengthSeconds() const
{
    const auto rate = getSampleRate();

    if (! (rate > 0.0))
        return audioPathTailSeconds;

    return (juce::jmax (0, getLatencySamples()) + audioPathTailSamples) / rate + audioPathTailSeconds;
}

void FrontendProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processWithHostBypass (buffer, midi, false);
}

void FrontendProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processWithHostBypass (buffer, midi, true);
}

void FrontendProcessor::processUnbypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    // A block before the first prepare passes through: nothing is sized for it yet.
    if (getHostSampleRate() <= 0.0)
        return;

    // The engine's MIDI output goes back into the host's buffer only as far as it is known
    // to have room: what the wrapper that calls reserved in it, or what it holds now.
    const auto hostMidiBytes = getKnownMidiRoom (midi, getMidiRoomReservedByWrapper (wrapperType));

    if (buffer.getNumChannels() == 1)
        processMonoBlock (buffer, midi, hostMidiBytes);
    else
        processBlockChunked (buffer, midi, hostMidiBytes);
}

void FrontendProcessor::processMonoBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int hostMidiBytes) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto pieceLength = scratchBuffer.getNumSamples();

    if (numSamples <= 0 || pieceLength <= 0)
        return;

    // The engine renders stereo: the mono input goes to both scratch channels and the left
    // result comes back. A host that sends more than it announced is served in pieces of
    // the scratch buffer's length, each with its MIDI in a buffer of the pieces' own room.
    // The pieces' MIDI output goes back into the host's buffer (in place of its input) within
    // hostMidiBytes; output a copy has no room for is counted as dropped output, input as
    // events left out.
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
            processBlockChunked (stereo, midi, hostMidiBytes);
        }
        else
        {
            // Sized when preparing: a burst beyond it is cut, not grown into here.
            pieceMidi.clear();
            countMidiEventsLeftOut (addEventsWithinCapacity (pieceMidi, midi, start, n, -start, pieceMidiBytes));
            processBlockChunked (stereo, pieceMidi, pieceMidiBytes);
            countDroppedMidiOutput (addEventsWithinCapacity (pieceOutput, pieceMidi, 0, n, start, pieceMidiBytes));
            servedInPieces = true;
        }

        buffer.copyFrom (0, start, scratchBuffer, 0, 0, n);
    }

    if (servedInPieces)
    {
        midi.clear();
        countDroppedMidiOutput (addEventsWithinCapacity (midi, pieceOutput, 0, numSamples, 0, hostMidiBytes));
        pieceOutput.clear();
    }
}

} // namespace quor
