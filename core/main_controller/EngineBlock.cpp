// The engine block of MainController: preparing, splitting host blocks into chunks and
// rendering one chunk under the kill state and the audio lock.

#include "MainController.h"
#include "tools/midi/BoundedMidiCopy.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"

#include "core/processors/ModulatorSynthChain.h"
#include "core/settings/GlobalSettingManager.h"
#include "tools/audio/PlayPosition.h"
#include "tools/text/TempoRule.h"

#include <cmath>

namespace quor
{

namespace
{
constexpr int midiBufferBytes = 4096;

// Every pending keyboard message as a stored short message.
constexpr int keyboardNotesBytes = CustomKeyboardState::maxPendingInput * getStoredMidiEventBytes (3);
}

void MainController::prepareToPlay (double sampleRate, int blockSize)
{
    if (! (sampleRate > 0.0) || blockSize < 1)
        return;

    const auto previousRate = internalSampleRate.load();
    const auto previousSize = internalBlockSize.load();

    hostBlockSize.store (blockSize);
    hostSampleRate.store (sampleRate);

    // The settings' tempo is the override: a restored host state or a script sets it there.
    if (auto* settings = dynamic_cast<GlobalSettingManager*> (this))
        setTempoOverrideSource (&settings->globalBPM);

    const auto factor = oversamplingFactor.load();
    const auto newBlockSize = juce::jmin (blockSize, maximumBlockSize.load()) * factor;
    const auto newSampleRate = sampleRate * factor;

    {
        LockHelpers::ScopedTypeLock il (*this, LockHelpers::IteratorLock);
        LockHelpers::ScopedTypeLock al (*this, LockHelpers::AudioLock);

        internalBlockSize.store (newBlockSize);
        internalSampleRate.store (newSampleRate);

        if (auto* root = getMainSynthChain())
        {
            root->setLiveFlagRecursive (true);
            root->prepareToPlay (newSampleRate, newBlockSize);
        }

        for (auto& o : oversamplers)
            o->initProcessing ((size_t) juce::jmin (blockSize, maximumBlockSize.load()));

        // The clock counts the host's samples: each chunk the engine hands it, the offsets of
        // its steps and a script's transport requests are the host's, oversampled or not.
        clock.prepare (sampleRate, juce::jmin (blockSize, maximumBlockSize.load()));
        clock.updateGridLength();
        resizeMultiChannelBuffer (newBlockSize);
    }

    if (newSampleRate != previousRate || newBlockSize != previousSize)
        codeHandler.writeToConsole ("New Buffer Specifications: Samplerate: " + juce::String (newSampleRate)
                                    + ", Buffersize: " + juce::String (newBlockSize));

    chunkMidi.ensureSize (midiBufferBytes);
    chunkOutput.ensureSize (midiBufferBytes);
    keyboardMidi.ensureSize (midiBufferBytes);
    keyboardNotes.ensureSize (keyboardNotesBytes);
    hostMidiKept.ensureSize (midiBufferBytes);
    outputMidi.ensureSize (midiBufferBytes);

    processingSpecBroadcaster.sendMessage (juce::sendNotificationSync, newSampleRate, newBlockSize);
}

void MainController::numSourceChannelsChanged (int numSourceChannels)
{
    numRootChannels.store (juce::jlimit (1, maxRootChannels, numSourceChannels));

    if (const int blockSize = internalBlockSize.load(); blockSize > 0)
    {
        const LockHelpers::ScopedTypeLock al (*this, LockHelpers::AudioLock);
        resizeMultiChannelBuffer (blockSize);
    }
}

void MainController::resizeMultiChannelBuffer (int blockSize)
{
    multiChannelBuffer.setSize (numRootChannels.load(), blockSize, true, true, true);
}

void MainController::reprepareFromHost()
{
    prepareToPlay (hostSampleRate.load(), hostBlockSize.load());
}

void MainController::setMaximumBlockSize (int newMaximum)
{
    if (newMaximum == maximumBlockSize.load())
        return;

    maximumBlockSize.store (juce::jlimit (16, defaultMaximumBlockSize, newMaximum));

    if (hostBlockSize.load() > 0)
        reprepareFromHost();
}

//==============================================================================
void MainController::processBlockChunked (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int midiRoomBytes)
{
    const auto numSamples = buffer.getNumSamples();

    // Before the first prepare there is no chunk length: output silence rather than loop.
    if (internalBlockSize.load() < 1 || hostBlockSize.load() < 1)
    {
        buffer.clear();
        midi.clear();
        return;
    }

    const auto maxChunk = juce::jmin (hostBlockSize.load(), maximumBlockSize.load());

    if (numSamples <= maxChunk)
    {
        processEngineBlock (buffer, midi, midiRoomBytes);
        return;
    }

    // The chunks refer to the channels the engine renders; the rest are output silent, as
    // processEngineBlock leaves them.
    const auto numChannels = buffer.getNumChannels();
    float* channels[maxBlockChannels] = {};
    const auto usedChannels = juce::jmin (numChannels, maxBlockChannels);

    for (int c = 0; c < usedChannels; ++c)
        channels[c] = buffer.getWritePointer (c);

    for (int c = usedChannels; c < numChannels; ++c)
        buffer.clear (c, 0, numSamples);

    // The host's buffer keeps the memory of what it held: the chunks' events go back into it.
    const auto hostMidiBytes = getKnownMidiRoom (midi, midiRoomBytes);

    for (int offset = 0; offset < numSamples;)
    {
        const auto length = juce::jmin (maxChunk, numSamples - offset);
        chunkOffset = offset;

        juce::AudioBuffer<float> chunk (channels, usedChannels, offset, length);

        // The chunk buffers were sized when preparing: a burst beyond them is cut, not grown
        // into on the audio thread.
        chunkMidi.clear();
        countMidiEventsLeftOut (addEventsWithinCapacity (chunkMidi, midi, offset, length, -offset, midiBufferBytes));

        processEngineBlock (chunk, chunkMidi, midiBufferBytes);
        countDroppedMidiOutput (addEventsWithinCapacity (chunkOutput, chunkMidi, 0, length, offset, midiBufferBytes));
        offset += length;
    }

    chunkOffset = 0;
    midi.clear();
    countDroppedMidiOutput (addEventsWithinCapacity (midi, chunkOutput, 0, numSamples, 0, hostMidiBytes));
    chunkOutput.clear();
}

namespace
{
/** Ends the kill state's block however the block returns. */
struct BlockScope
{
    explicit BlockScope (KillStateHandler& k) : handler (k) {}
    ~BlockScope() { handler.endOfBlock(); }
    KillStateHandler& handler;
};

/** The factor the block's root renders its events at, for the whole block. */
struct BlockRenderFactorScope
{
    BlockRenderFactorScope (std::atomic<int>& f, int factor) : stored (f) { stored.store (factor); }
    ~BlockRenderFactorScope() { stored.store (1); }
    std::atomic<int>& stored;
};

/** Marks the root's render while it runs. */
struct RootRenderingScope
{
    explicit RootRenderingScope (std::atomic<bool>& r) : rendering (r) { rendering.store (true); }
    ~RootRenderingScope() { rendering.store (false); }
    std::atomic<bool>& rendering;
};

/** Names the thread inside the engine block while it runs. */
struct EngineBlockThreadScope
{
    explicit EngineBlockThreadScope (std::atomic<juce::Thread::ThreadID>& t) : thread (t) { thread.store (juce::Thread::getCurrentThreadId()); }
    ~EngineBlockThreadScope() { thread.store (nullptr); }
    std::atomic<juce::Thread::ThreadID>& thread;
};

} // namespace

void MainController::processEngineBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int reservedMidiBytes)
{
    const auto numSamples = buffer.getNumSamples();

    // The block's output goes back into midi, only as far as it is known to have room: taken
    // before the block's input is cleared from it.
    const auto midiRoomBytes = getKnownMidiRoom (midi, reservedMidiBytes);
    pluginBypassHandler.onAudioCallback();

    // A host restoring its state must not hear the engine half-built (nor dry input): silence.
    if (killStateHandler.isRestoringState())
    {
        buffer.clear();
        midi.clear();
        return;
    }

    // The log learns the block's settings and whether another thread holds the audio lock (a
    // priority inversion; the holder's stack trace was stored when it took the lock).
    if (debugLogger.isLogging())
    {
        const auto* processor = getAudioProcessor();
        debugLogger.checkCallbackProperties (processor != nullptr ? processor->getSampleRate() : hostSampleRate.load(), currentBlockLength);
        debugLogger.checkPriorityInversion (audioLock);
    }

    const juce::ScopedNoDenormals noDenormals;

    const auto shouldRender = killStateHandler.advanceKillState();
    const BlockScope blockScope (killStateHandler);

    if (! shouldRender)
    {
        buffer.clear();
        midi.clear();
        return;
    }

    if (numSamples != currentBlockLength)
    {
        currentBlockLength = numSamples;

        if (blockSizeBroadcaster.getNumListeners() > 0)
            blockSizeBroadcaster.sendMessage (juce::sendNotificationAsync, numSamples);
    }

    const auto hostRate = hostSampleRate.load();
    const auto secondsOfBlock = hostRate > 0.0 ? numSamples / hostRate : 0.0;

    const juce::ScopedTryLock audioSection (audioLock);

    if (! audioSection.isLocked())
    {
        cpuUsage.store (0.0f);
        buffer.clear();
        midi.clear();

        if (internalSampleRate.load() > 0.0)
            uptime.store (uptime.load() + secondsOfBlock);

        return;
    }

    const bool alreadyRecorded = killStateHandler.isLockHeldByCurrentThread (LockHelpers::AudioLock);

    if (! alreadyRecorded)
        killStateHandler.setLockState (LockHelpers::AudioLock, true);

    // Only the thread inside the audio lock reads and records the non-realtime flag: during
    // an offline render the host's callback keeps calling this function beside the render
    // thread, which holds the lock, and both would write the last seen flag (and both send
    // the change).
    sampleManager->handleNonRealtimeState();

    if (buffer.getNumChannels() <= maxBlockChannels)
    {
        renderBlockInsideAudioLock (buffer, midi, midiRoomBytes, secondsOfBlock);
    }
    else
    {
        // The channels past the rendered ones are output silent; a view of fewer than 32
        // channels refers to the rest without allocating.
        for (int c = maxBlockChannels; c < buffer.getNumChannels(); ++c)
            buffer.clear (c, 0, numSamples);

        juce::AudioBuffer<float> rendered (buffer.getArrayOfWritePointers(), maxBlockChannels, numSamples);
        renderBlockInsideAudioLock (rendered, midi, midiRoomBytes, secondsOfBlock);
    }

    if (! alreadyRecorded)
        killStateHandler.setLockState (LockHelpers::AudioLock, false);
}

/** The block itself, inside the audio lock: the block's events (carried ones first, then the
    host's), the position and tempo, the root's render, the preview voice and the fades, the
    meters, and the block's MIDI output back into midi. */
void MainController::renderBlockInsideAudioLock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int midiRoomBytes,
                                                 double secondsOfBlock)
{
    const auto numSamples = buffer.getNumSamples();
    const EngineBlockThreadScope blockThreadScope (engineBlockThread);
    const BlockRenderFactorScope renderFactorScope (blockRenderFactor, getRootRenderFactor());

    hostBlockSizeInProgress.store (hostBlockSize.load());
    const auto startSeconds = juce::Time::getMillisecondCounterHiRes() * 0.001;
    blockStartTime.store (startSeconds);

    masterEventBuffer.clear();

    // A channel of 0 reaches the voices of every channel.
    if (allNotesOffRequested.exchange (false))
        masterEventBuffer.addEvent (QuorEvent (QuorEvent::Type::AllNotesOff, 0, 0, 0));

    // The sound-ending events an earlier block had no room for come first.
    blockEventCarry.moveInto (masterEventBuffer);

    const auto& input = mergeKeyboardInput (midi);
    handleHostMidi (input, numSamples);

    // An offline render hands its own events to the engine block as MIDI: unlike a host's
    // input they are the notes to render, so they join the block's events.
    if (killStateHandler.isExportThread())
        addMidiToBlockEvents (input);

    handleControllerInput (input);

    double hostTempo = -1.0;
    const auto position = updatePosition (numSamples, hostTempo);
    updateCurrentBpm (chooseTempo (hostTempo, position));

    renderRoot (buffer);

    // The preview voice plays into the live output only, never into an offline render.
    if (! killStateHandler.isExportThread())
        previewVoice.process (buffer);

    // The fades shape what the block outputs, so a generating root fades as well.
    if (killStateHandler.getCurrentState() != KillStateHandler::Suspended)
        killStateHandler.handleKillState (buffer);

    measureCpu (startSeconds, numSamples);

    if (internalSampleRate.load() > 0.0)
        uptime.store (uptime.load() + secondsOfBlock);

    midi.clear();
    drainMidiOutput (midi, numSamples, midiRoomBytes);
}

//==============================================================================
namespace
{
MainController::PositionInfo toPositionInfo (const juce::AudioPlayHead::PositionInfo& p, const MainController::PositionInfo& defaults)
{
    auto info = defaults;
    info.bpm = p.getBpm().orFallback (0.0);

    if (auto sig = p.getTimeSignature())
    {
        info.timeSigNumerator = sig->numerator;
        info.timeSigDenominator = sig->denominator;
    }

    info.timeInSamples = p.getTimeInSamples().orFallback (0);
    info.timeInSeconds = p.getTimeInSeconds().orFallback (0.0);
    info.ppqPosition = p.getPpqPosition().orFallback (0.0);
    info.ppqPositionOfLastBarStart = p.getPpqPositionOfLastBarStart().orFallback (0.0);
    info.editOriginTime = p.getEditOriginTime().orFallback (0.0);
    info.isPlaying = p.getIsPlaying();
    info.isRecording = p.getIsRecording();
    info.isLooping = p.getIsLooping();

    if (auto frameRate = p.getFrameRate())
        info.frameRate = *frameRate;

    if (auto loop = p.getLoopPoints())
    {
        info.ppqLoopStart = loop->ppqStart;
        info.ppqLoopEnd = loop->ppqEnd;
    }

    return info;
}

/** The host's position numSamples after the start of its block, as the host's next block would
    carry it had its block ended there (quor::PlayPosition): the position of a chunk that starts
    there. Where the host gives no tempo, the quarter note moves on at the engine's default one. */
juce::AudioPlayHead::PositionInfo hostPositionAfter (const juce::AudioPlayHead::PositionInfo& p, int numSamples, double sampleRate,
                                                     double defaultTempo) noexcept
{
    PlayPosition start;
    start.sampleRate = sampleRate;
    start.playing = p.getIsPlaying();
    start.samples = p.getTimeInSamples().orFallback (0);
    start.seconds = p.getTimeInSeconds().orFallback (0.0);
    start.hasClock = p.getHostTimeNs().hasValue();
    start.clockNanoseconds = (int64_t) p.getHostTimeNs().orFallback (0);
    const auto bpm = p.getBpm().orFallback (0.0);
    start.hasTempo = true;
    start.tempo = bpm > 0.0 ? bpm : defaultTempo;
    start.hasQuarters = p.getPpqPosition().hasValue();
    start.quarters = p.getPpqPosition().orFallback (0.0);
    start.hasBarStart = p.getPpqPositionOfLastBarStart().hasValue();
    start.barStart = p.getPpqPositionOfLastBarStart().orFallback (0.0);

    if (const auto sig = p.getTimeSignature())
    {
        start.hasTimeSignature = true;
        start.numerator = sig->numerator;
        start.denominator = sig->denominator;
    }

    start.cycleActive = p.getIsLooping();

    if (const auto loop = p.getLoopPoints())
    {
        start.hasCycle = true;
        start.cycleStart = loop->ppqStart;
        start.cycleEnd = loop->ppqEnd;
    }

    const auto moved = start.after (numSamples);
    auto info = p;

    if (p.getTimeInSamples().hasValue())
        info.setTimeInSamples (moved.samples);

    if (p.getTimeInSeconds().hasValue())
        info.setTimeInSeconds (moved.seconds);

    if (p.getHostTimeNs().hasValue())
        info.setHostTimeNs ((uint64_t) moved.clockNanoseconds);

    if (p.getPpqPosition().hasValue())
        info.setPpqPosition (moved.quarters);

    if (p.getPpqPositionOfLastBarStart().hasValue())
        info.setPpqPositionOfLastBarStart (moved.barStart);

    return info;
}
} // namespace

MainController::PositionInfo MainController::updatePosition (int numSamples, double& hostTempo)
{
    const auto defaults = makeDefaultPosition();

    auto position = defaults;
    bool gotHost = false;
    const bool isExport = killStateHandler.isExportThread();
    auto* playHead = getEnginePlayHead();

    if (clock.allowsHostPosition() && playHead != nullptr)
    {
        if (! isExport)
        {
            if (auto p = playHead->getPosition())
            {
                // The host's position is its block's: a chunk inside the block gets the one the
                // host's next block would carry, had the block ended at the chunk's start (on
                // while it plays, back into its cycle past the end; its rate is the host's).
                position = toPositionInfo (chunkOffset != 0 ? hostPositionAfter (*p, chunkOffset, hostSampleRate.load(), defaults.bpm) : *p,
                                           defaults);
                gotHost = true;
                hostTempo = position.bpm;
            }
        }

        // Without the host's position the clock's own one: the clock has moved it on by each
        // chunk before this one itself, so the chunk's offset is in it already.
        if (! gotHost)
            position = clock.makePositionInfo();
    }

    const auto last = lastPosition;
    PositionInfo used;

    // The clock's own position, playing while its internal transport runs, is no host's: taken
    // for one, the host-preferring mode would switch the clock to follow it and stand still.
    blockHostPosition = gotHost ? position : defaults;

    if (! isExport && ! clock.useInternalPosition (blockHostPosition))
    {
        const auto grid = clock.followHost (position, numSamples);

        if (gotHost)
        {
            sendMusicalUpdates (position, last, grid);
            used = position;
        }
        else
        {
            used = defaults;
        }
    }
    else
    {
        if (isExport)
            position.bpm = currentTempo.load();

        const auto grid = clock.advanceInternal (numSamples, position);
        used = clock.makePositionInfo();

        if (! isExport)
            clock.handleHostStop (used, position);

        sendMusicalUpdates (used, last, grid);
    }

    if (hostTempo == -1.0 && isExport)
        hostTempo = position.bpm;

    // The block's frame rate is the host's where it gives one, else the engine's own: the
    // internal clock's position has no frame rate of its own to tell.
    blockFrameRate = gotHost ? position.frameRate : defaults.frameRate;

    // A clock that does not follow the host still hears its tempo (for the preference rule)
    // and its frame rate.
    if (hostTempo == -1.0 && ! isExport && playHead != nullptr)
    {
        if (auto p = playHead->getPosition())
        {
            const auto heard = toPositionInfo (*p, defaults);
            hostTempo = heard.bpm;
            blockFrameRate = heard.frameRate;
        }
    }

    used.frameRate = blockFrameRate;
    storeBlockPosition (used);
    return used;
}

void MainController::storeBlockPosition (const PositionInfo& used) noexcept
{
    {
        const juce::SpinLock::ScopedTryLockType sl (positionLock);

        // A reader copying the record this very moment only delays the shared copy a block.
        if (sl.isLocked())
            lastPosition = used;
    }

    if (hostPlaying.load() != used.isPlaying)
        hostPlaying.store (used.isPlaying);

    lastPpqPosition.store (used.ppqPosition);
}

bool MainController::isInsideEngineBlock() const noexcept
{
    const auto t = engineBlockThread.load();
    return t != nullptr && t == juce::Thread::getCurrentThreadId();
}

bool MainController::processClockInsideBlock() noexcept
{
    // The block runs the internal clock by the host's position it chose by, never by the
    // clock's own (playing while the internal transport runs): the host-preferring mode took
    // that for a playing host's and left a stop inside the block to the next one.
    if (! isInsideEngineBlock() || killStateHandler.isExportThread() || ! clock.useInternalPosition (blockHostPosition))
        return false;

    // The default position, but with the block's tempo: the engine's own 120 would shorten or
    // stretch the first grid step whenever the tempo is another.
    auto position = makeDefaultPosition();
    position.bpm = currentTempo.load();

    const auto grid = clock.advanceInternal (currentBlockLength, position);
    auto used = clock.makePositionInfo();
    used.frameRate = blockFrameRate;
    sendClockChanges (used, grid);
    return true;
}

int MainController::getEventTimeFactor() const noexcept
{
    return isInsideEngineBlock() && rootRendering.load() ? blockRenderFactor.load() : 1;
}

bool MainController::isInsideEngineBlockOutsideRender() const noexcept
{
    return isInsideEngineBlock() && ! rootRendering.load();
}

int MainController::getRenderEventTimeFactor() const noexcept
{
    return isInsideEngineBlockOutsideRender() ? blockRenderFactor.load() : 1;
}

void MainController::sendClockChanges (const PositionInfo& used, const EngineClock::GridEvent& grid)
{
    const auto last = lastPosition;
    sendMusicalUpdates (used, last, grid);
    storeBlockPosition (used);
}

double MainController::chooseTempo (double hostTempo, const PositionInfo&) const
{
    const auto* source = tempoOverrideSource.load();
    const auto o = source != nullptr ? source->load() : -1.0;

    // With both set, the host's tempo wins unless the clock keeps its own in an internal mode.
    return ::quor::chooseTempo (hostTempo, std::isfinite (o) ? o : -1.0, clock.isBpmLinkedToSyncMode(), clock.getSyncMode());
}

void MainController::addMidiToBlockEvents (const juce::MidiBuffer& midi)
{
    for (const auto m : midi)
    {
        QuorEvent e (m.getMessage());
        e.setTimestamp (m.samplePosition);

        if (e.isNoteOn())
        {
            // A note-on without room takes no id: it never starts, and the note-offs of its
            // key that follow carry the id of the key's last note that did.
            if (masterEventBuffer.getNumUsed() >= QuorEventBuffer::bufferSize)
            {
                countMidiEventsLeftOut (1);
                continue;
            }

            eventIdHandler.assignEventId (e);
            eventIdHandler.getRealNoteOnEvent (e.getChannel(), e.getNoteNumber()) = e;
        }
        else if (e.isNoteOff())
        {
            // The key's note ends with this note-off: a later note-off of the key without a
            // new note-on matches no voice.
            e.setEventId (eventIdHandler.getEventIdForNoteOff (e));
            eventIdHandler.getRealNoteOnEvent (e.getChannel(), e.getNoteNumber()) = {};
        }

        addBlockEvent (e, isMidiEventThatEndsSounds (m.data, m.numBytes));
    }
}

void MainController::addBlockEvent (const QuorEvent& e, bool endsSounds) noexcept
{
    if (masterEventBuffer.addEvent (e))
        return;

    if (! endsSounds || ! blockEventCarry.carry (e))
        countMidiEventsLeftOut (1);
}

void MainController::MidiLeftOutReporter::timerCallback()
{
    const auto total = mc.numMidiEventsLeftOut.load (std::memory_order_relaxed);

    if (total == numReported)
        return;

    mc.codeHandler.writeToConsole (juce::String (total - numReported)
                                       + " incoming MIDI events did not fit the engine's block buffers and were left out"
                                         " (note-offs and the other events that end sounds are kept)",
                                   1);
    numReported = total;
}

void MainController::handleControllerInput (const juce::MidiBuffer& midi) noexcept
{
    auto& automation = macroManager.getMidiControlAutomationHandler();

    // Raw bytes: no MidiMessage is built for the host's events.
    for (const auto m : midi)
        if (m.numBytes >= 3 && (m.data[0] & 0xf0) == 0xb0)
            automation.handleControllerEvent (m.data[1] & 0x7f, m.data[2] & 0x7f);

    // The pending keyboard input (the keyboard's notes, the MPE reset messages) joins the
    // block's events, as played on the keyboard; mergeKeyboardInput also showed its notes in
    // the block's MIDI buffer.
    for (int i = 0; i < numPendingKeyboardInput; ++i)
    {
        QuorEvent e (pendingKeyboardInput[(size_t) i]);

        if (e.getType() == QuorEvent::Type::Controller)
            automation.handleControllerEvent (e);

        const auto& m = pendingKeyboardInput[(size_t) i];
        addBlockEvent (e, isMidiEventThatEndsSounds (m.getRawData(), m.getRawDataSize()));
    }
}

const juce::MidiBuffer& MainController::mergeKeyboardInput (const juce::MidiBuffer& midi)
{
    // The slots are preallocated and short messages copy without allocating; a busy queue
    // waits a block. The notes of the on-screen keyboard join the block's MIDI at its start,
    // as a host's input would, in the buffers sized when preparing: the host's own buffer may
    // have no room to grow into here.
    numPendingKeyboardInput = keyboardState.tryTakePendingInput (pendingKeyboardInput.data(), (int) pendingKeyboardInput.size());
    const juce::MidiBuffer* input = &midi;

    if (numPendingKeyboardInput > 0)
    {
        keyboardNotes.clear();
        int keyboardEndingBytes = 0;

        for (int i = 0; i < numPendingKeyboardInput; ++i)
        {
            const auto& m = pendingKeyboardInput[(size_t) i];

            if (! m.isNoteOnOrOff())
                continue;

            keyboardNotes.addEvent (m, 0);

            if (isMidiEventThatEndsSounds (m.getRawData(), m.getRawDataSize()))
                keyboardEndingBytes += getStoredMidiEventBytes (m.getRawDataSize());
        }

        // The host's events first, in the room the keyboard's note-offs leave: a near-full
        // burst keeps its own note-offs and the keyboard's, and loses note-ons. The keyboard's
        // other notes take what room is left after the host's.
        hostMidiKept.clear();
        int leftOut = addEventsWithinCapacity (hostMidiKept, midi, 0, -1, 0, midiBufferBytes - keyboardEndingBytes);

        keyboardMidi.clear();
        leftOut += addEventsWithinCapacity (keyboardMidi, keyboardNotes, 0, -1, 0, midiBufferBytes - hostMidiKept.data.size());

        // Written after the keyboard's notes, the host's events at the block's first sample
        // follow them there (the keyboard's were played before the block began); the room was
        // counted above, so this copy leaves nothing out.
        leftOut += addEventsWithinCapacity (keyboardMidi, hostMidiKept, 0, -1, 0, midiBufferBytes);
        countMidiEventsLeftOut (leftOut);
        input = &keyboardMidi;
    }

    if (! input->isEmpty())
        midiInputFlags.mark();

    return *input;
}

void MainController::renderRoot (juce::AudioBuffer<float>& buffer)
{
    auto* root = getMainSynthChain();

    if (root == nullptr)
        return;

    const auto numChannels = buffer.getNumChannels();
    const RootRenderingScope renderingScope (rootRendering);
    const auto factor = blockRenderFactor.load();

    if (factor == 1)
    {
        renderRootAtItsRate (*root, buffer);
        return;
    }

    masterEventBuffer.multiplyTimeStamps (factor);

    // Each host channel runs through its own oversampler, whatever the layout: the root was
    // prepared at the oversampled rate and renders at it, a block of no channels too, by the
    // block's length at that rate.
    const auto numSamples = (size_t) buffer.getNumSamples();
    const auto used = juce::jmin (numChannels, (int) oversamplers.size());
    float* const* hostChannels = buffer.getArrayOfWritePointers();
    float* channels[maxBlockChannels] = {};

    for (int c = 0; c < used; ++c)
    {
        auto up = oversamplers[(size_t) c]->processSamplesUp (juce::dsp::AudioBlock<float> (hostChannels + c, 1, numSamples));
        channels[c] = up.getChannelPointer (0);
    }

    juce::AudioBuffer<float> upBuffer (channels, used, (int) numSamples * factor);
    renderRootAtItsRate (*root, upBuffer);

    for (int c = 0; c < used; ++c)
    {
        juce::dsp::AudioBlock<float> hostChannel (hostChannels + c, 1, numSamples);
        oversamplers[(size_t) c]->processSamplesDown (hostChannel);
    }

    for (int c = used; c < numChannels; ++c)
        buffer.clear (c, 0, (int) numSamples);
}

int MainController::getRootRenderFactor() const noexcept
{
    return oversamplers.empty() ? 1 : oversamplingFactor.load();
}

void MainController::renderRootAtItsRate (ModulatorSynthChain& root, juce::AudioBuffer<float>& buffer)
{
    // A root matrix of more than two channels renders into the internal buffer and is routed
    // back; the buffer holds the block size at the root's rate.
    if (multiChannelBuffer.getNumChannels() > 2 && buffer.getNumSamples() <= multiChannelBuffer.getNumSamples())
    {
        renderRootMultiChannel (root, buffer);
        return;
    }

    root.renderNextBlock (buffer, masterEventBuffer);
}

void MainController::renderRootMultiChannel (ModulatorSynthChain& root, juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const int numInternal = multiChannelBuffer.getNumChannels();
    const int numCopied = juce::jmin (buffer.getNumChannels(), numInternal);

    // Refers to the preallocated channels: no allocation on the audio thread.
    juce::AudioBuffer<float> internal (multiChannelBuffer.getArrayOfWritePointers(), numInternal, numSamples);
    internal.clear();

    for (int c = 0; c < numCopied; ++c)
        internal.copyFrom (c, 0, buffer, c, 0, numSamples);

    root.renderNextBlock (internal, masterEventBuffer);
    buffer.clear();

    // The copied channels are routed: the root's channels past the host's stay silent, as the
    // projects made so far sound.
    const auto& matrix = root.getMatrix();

    for (int j = 0; j < numCopied; ++j)
    {
        if (j >= matrix.getNumSourceChannels())
            continue;

        const int destination = matrix.getConnectionForSourceChannel (j);

        if (juce::isPositiveAndBelow (destination, matrix.getNumDestinationChannels())
            && destination < buffer.getNumChannels())
            buffer.addFrom (destination, 0, internal, j, 0, numSamples);
    }
}

//==============================================================================
int MainController::computeOversamplingFactor (double minimumRate, double hostRate) noexcept
{
    if (! (hostRate > 0.0))
        return 1;

    const auto ratio = (int) (minimumRate / hostRate);

    if (ratio <= 1)
        return 1;

    return juce::jmin (8, (int) juce::nextPowerOfTwo (ratio));
}

void MainController::setMinimumSampleRate (double minimumRate)
{
    minimumSampleRate.store (juce::jlimit (1.0, 384000.0, minimumRate));
    updateOversampling();
}

bool MainController::updateOversampling()
{
    const auto factor = computeOversamplingFactor (minimumSampleRate.load(), hostSampleRate.load());

    if (factor == oversamplingFactor.load())
        return false;

    runWhenSilentOnLoadingThread (&engineTarget, [this, factor] (Dispatchable*)
    {
        rebuildOversampler (factor);
        return Dispatchable::OK;
    });

    return true;
}

void MainController::rebuildOversampler (int factor)
{
    std::vector<std::unique_ptr<juce::dsp::Oversampling<float>>> newOversamplers;

    if (factor > 1)
    {
        newOversamplers.reserve ((size_t) maxBlockChannels);

        for (int c = 0; c < maxBlockChannels; ++c)
            newOversamplers.push_back (std::make_unique<juce::dsp::Oversampling<float>> (
                1, (size_t) std::log2 (factor), juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true));
    }

    {
        LockHelpers::ScopedTypeLock il (*this, LockHelpers::IteratorLock);
        LockHelpers::ScopedTypeLock al (*this, LockHelpers::AudioLock);

        std::swap (oversamplers, newOversamplers);
        oversamplingFactor.store (factor);
        reprepareFromHost();
    }

    // The previous oversamplers are freed here, after the locks are released.
}

void MainController::measureCpu (double startSeconds, int numSamples) noexcept
{
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() * 0.001 - startSeconds;
    const auto blockSize = juce::jmax (1, hostBlockSizeInProgress.load(), numSamples);
    const auto load = (float) (elapsed * hostSampleRate.load() / blockSize * 100.0);
    const auto stored = cpuUsage.load();

    cpuUsage.store (load > stored ? load : stored * 0.99f);
}

//==============================================================================
void MainController::setGlobalPitchFactor (double ratio) noexcept
{
    if (std::isfinite (ratio) && ratio > 0.0)
        globalPitchFactor.store (ratio);
}

void MainController::addMidiOutputEvent (const QuorEvent& e) noexcept
{
    if (! pendingMidiOutput.push (e))
        countDroppedMidiOutput (1);
}

void MainController::drainMidiOutput (juce::MidiBuffer& midi, int blockLength, int roomBytes) noexcept
{
    QuorEvent pending;

    while (pendingMidiOutput.pop (pending))
        if (! midiOutputQueue.addEvent (pending))
            countDroppedMidiOutput (1);

    if (midiOutputQueue.isEmpty())
        return;

    drainedEvents.clear();
    midiOutputQueue.moveEventsBelow (drainedEvents, blockLength);
    outputMidi.clear();
    int dropped = 0;

    // The output queue's events as short messages fit the buffer sized when preparing; the
    // copy into midi keeps to its room, note-offs first.
    for (int i = 0; i < drainedEvents.getNumUsed(); ++i)
    {
        const auto e = drainedEvents.getEvent (i);

        if (e.isIgnored())
            continue;

        const auto m = e.toMidiMessage();

        if (outputMidi.data.size() + getStoredMidiEventBytes (m.getRawDataSize()) <= midiBufferBytes)
            outputMidi.addEvent (m, e.getTimestamp());
        else
            ++dropped;
    }

    dropped += addEventsWithinCapacity (midi, outputMidi, 0, -1, 0, roomBytes);
    countDroppedMidiOutput (dropped);

    midiOutputQueue.subtractFromTimeStamps (blockLength);
}

} // namespace quor
