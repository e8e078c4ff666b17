/*
 * Renders queued events offline into one output buffer. prepareRender measures the events, sizes
 * the output and starts the thread, whose body calls renderAudio. That waits for the live audio to
 * fade, switches the engine to its offline state, and runs the pre-roll, the event blocks and the
 * closing blocks in this order. Scope-bound objects undo each step, so an early return cleans up
 * like a full render. Events are used up by a render and have to be added again for the next one.
 */
#include "AudioRendererBase.h"

#include "MainController.h"
#include "tools/midi/BoundedMidiCopy.h"
#include "tools/threading/ThreadStopping.h"

namespace quor
{

AudioRendererBase::AudioRendererBase (MainController* mc)
    : juce::Thread ("AudioExportThread"), ControlledObject (mc)
{
}

AudioRendererBase::~AudioRendererBase()
{
    // The thread has to end before the event buffers it reads are cleared. A derived class must
    // also stop it in its own destructor, because its reportProgress is already gone when this one
    // runs.
    quor::stopThreadWithoutKilling (*this);
    resetAfterRender();
}

void AudioRendererBase::addEventBuffer (const QuorEventBuffer& events)
{
    eventBuffers.push_back (std::make_unique<QuorEventBuffer>());
    eventBuffers.back()->copyFrom (events);
}

// Not to be called while a render runs: it resizes the output and rewrites plain fields that the
// thread reads without a lock. They are all set before startThread, so the new thread sees them
// complete.
bool AudioRendererBase::prepareRender (int threadPriority)
{
    auto* mc = getMainController();

    if (mc == nullptr || eventBuffers.empty())
        return false;

    eventLength = 0;

    // Only the last event of each buffer is looked at, which gives the latest timestamp as long as
    // the buffer is in time order.
    for (const auto& b : eventBuffers)
        if (! b->isEmpty())
            eventLength = juce::jmax (eventLength, b->getEvent (b->getNumUsed() - 1).getTimestamp());

    numEvents = 0;

    for (const auto& b : eventBuffers)
        numEvents += b->getNumUsed();

    const bool anyEvent = numEvents > 0;

    // The engine block's length in the host's samples, which the render's events and output
    // count in: the engine's own block size is oversampled, longer than its oversampler takes.
    blockSize = mc->getBlockSize() > 0 ? juce::jmin (mc->getHostBlockSize(), mc->getMaximumBlockSize()) : 0;

    if (! anyEvent || blockSize <= 0)
        return false;

    // At 44100 Hz, blocks of 64 samples give 55 pre-roll blocks, while blocks of 512 would give 7
    // and are raised to 12.
    preRollBlocks = juce::jmax (minPreRollBlocks, juce::roundToInt (mc->getHostSampleRate() * 0.08 / blockSize));

    // Long enough that the last event lies inside the render: no event is moved.
    renderLength = (eventLength / blockSize + 1) * blockSize;

    auto* processor = mc->getAudioProcessor();
    // The upper limit keeps the channel count within the slots of chunkPointers; without a
    // processor the render is stereo.
    numChannels = juce::jlimit (1, maxChannels, processor != nullptr ? processor->getTotalNumOutputChannels() : 2);

    output.setSize (numChannels, renderLength);
    output.clear();
    outputLength = 0;
    numRendered.store (0);

    // The old 0 ... 10 scale: 8 (a render) is high, 5 (the debug dump) normal.
    startThread (threadPriority >= 8 ? juce::Thread::Priority::high : juce::Thread::Priority::normal);
    return true;
}

juce::AudioBuffer<float> AudioRendererBase::getOutput()
{
    // Refers to the output's memory without copying it, so the result is valid only while the
    // renderer lives and until the next prepareRender.
    return juce::AudioBuffer<float> (output.getArrayOfWritePointers(), output.getNumChannels(), outputLength);
}

juce::AudioBuffer<float> AudioRendererBase::getRenderedPart()
{
    return juce::AudioBuffer<float> (output.getArrayOfWritePointers(), output.getNumChannels(), getNumRenderedSamples());
}

juce::AudioBuffer<float> AudioRendererBase::getChunkBuffer (int offset, int numSamples)
{
    // The engine writes straight into the output through these pointers, so offset plus numSamples
    // must not exceed renderLength.
    for (int c = 0; c < numChannels; ++c)
        chunkPointers[c] = output.getWritePointer (c, offset);

    return juce::AudioBuffer<float> (chunkPointers, numChannels, numSamples);
}

void AudioRendererBase::moveEventsBelowIntoMidi (juce::MidiBuffer& midi, int blockStart, int limit)
{
    // Each buffer holds at most the 256 events that one moved buffer takes. Equal positions
    // keep the buffers' order (a MIDI buffer adds an event after those at its position).
    for (auto& b : eventBuffers)
    {
        QuorEventBuffer moved;
        b->moveEventsBelow (moved, limit);

        QuorEventBuffer::Iterator it (moved);
        QuorEvent e;
        int position = 0;

        // Event positions count from the start of the render, MIDI positions from the start of the
        // block: with blockStart 512, an event at 600 lands at 88.
        while (it.getNextEvent (e, position))
            midi.addEvent (e.toMidiMessage(), juce::jmax (0, position - blockStart));
    }
}

void AudioRendererBase::run()
{
    // By the time finished is reported, renderAudio's scope has ended, so the engine is restored
    // and the ticket returned. A render that was stopped never reports finished.
    if (renderAudio())
        reportProgress (true, 1.0);

    resetAfterRender();
}

namespace
{
// The engine's state for an offline render, undone when the render ends for any reason, an
// abort included.
struct EngineState
{
    EngineState (MainController& m, juce::AudioProcessor* p, bool notify) : mc (m), processor (p), notifyTransport (notify)
    {
        // Registers the calling thread, so this object has to be made on the thread that renders.
        mc.getKillStateHandler().setAudioExportThread (ThreadIdentity::current());
        setNonRealtime (true);

        if (notifyTransport)
            mc.notifyTransportChange (true);
    }

    ~EngineState()
    {
        if (notifyTransport)
            mc.notifyTransportChange (false);

        mc.getKillStateHandler().setAudioExportThread (ThreadIdentity::none);
        setNonRealtime (false);
    }

    void setNonRealtime (bool nonRealtime)
    {
        mc.getSampleManager().setNonRealtime (nonRealtime);

        if (processor != nullptr)
            processor->setNonRealtime (nonRealtime);
    }

    MainController& mc;
    juce::AudioProcessor* processor;
    // A copy taken at the start, so setNotifyTransport called during the render cannot leave a
    // start without its stop.
    const bool notifyTransport;
};
} // namespace

bool AudioRendererBase::renderAudio()
{
    auto* mc = getMainController();

    if (mc == nullptr || blockSize <= 0)
        return false;

    auto& ks = mc->getKillStateHandler();
    // Zero stands for no ticket taken, and the returner below then does nothing.
    uint16_t ticket = 0;

    if (ks.isActive() && ! mc->isBeingDeleted() && ks.getCurrentState() != KillStateHandler::ShutdownComplete)
        ticket = ks.requestTicket();

    // Declared before the other guards and so destroyed last: the audio lock is released, the
    // engine state restored and the suspension lifted before the ticket goes back.
    struct TicketReturner
    {
        ~TicketReturner() { if (ticket != 0) handler.returnTicket (ticket); }
        KillStateHandler& handler;
        uint16_t ticket;
    } ticketReturner { ks, ticket };

    reportProgress (false, 0.0);

    auto* processor = mc->getAudioProcessor();
    bool suspendedHere = false;

    if (! waitForLiveAudioToFade (*mc, processor, suspendedHere))
        return false;

    // Lifts only a suspension made by this render; a processor that was already suspended stays
    // so.
    struct SuspensionUndo
    {
        ~SuspensionUndo() { if (suspended && processor != nullptr) processor->suspendProcessing (false); }
        juce::AudioProcessor* processor;
        bool suspended;
    } suspensionUndo { processor, suspendedHere };

    const EngineState engineState (*mc, processor, notifyTransport);
    const LockHelpers::ScopedTypeLock audioLock (*mc, LockHelpers::AudioLock);

    juce::AudioBuffer<float> scratch (numChannels, blockSize);
    scratch.clear();

    // Room for every event of the render in one block (the events are short messages).
    const auto midiRoomBytes = juce::jmax (renderMidiBytes, numEvents * getStoredMidiEventBytes (3));
    juce::MidiBuffer midi;
    midi.ensureSize ((size_t) midiRoomBytes);

    // The pre-roll goes into scratch and is discarded, so it does not shift the events' positions
    // in the output.
    for (int i = 0; i < preRollBlocks; ++i)
    {
        if (threadShouldExit())
            return false;

        midi.clear();
        mc->processEngineBlock (scratch, midi, midiRoomBytes);
    }

    if (! renderEventBlocks (*mc, midi, midiRoomBytes))
        return false;

    // The closing blocks get the render's buffer, emptied: the processor's own entry takes
    // the room its wrapper reserves in the buffer it hands over, which this one has too.
    for (int i = 0; i < closingBlocks; ++i)
    {
        midi.clear();
        scratch.clear();

        if (processor != nullptr)
            processor->processBlock (scratch, midi);
        else
            mc->processEngineBlock (scratch, midi, midiRoomBytes);
    }

    // Whole blocks are rendered, but only the samples up to the last event are handed out: with
    // that event at 1000 and blocks of 512, 1024 samples are rendered and 1000 returned.
    outputLength = eventLength;
    return true;
}

bool AudioRendererBase::waitForLiveAudioToFade (MainController& mc, juce::AudioProcessor* processor, bool& suspendedHere)
{
    auto& ks = mc.getKillStateHandler();
    // The counter is unsigned, so the difference taken from it below stays right when it wraps.
    const auto waitStart = juce::Time::getMillisecondCounter();

    // Relies on the order of the state values: everything below Suspended means keep waiting.
    while (ks.isActive() && ! mc.isBeingDeleted() && ks.getCurrentState() < KillStateHandler::Suspended)
    {
        if (threadShouldExit())
            return false;

        // A host that stopped calling the audio callback never lets the live audio fade:
        // render anyway, with the plug-in's processing suspended.
        const auto waited = (int) (juce::Time::getMillisecondCounter() - waitStart);

        if (waited >= maxFadeWaitMs)
        {
            mc.getConsoleHandler().writeToConsole ("The live audio did not fade out within " + juce::String (maxFadeWaitMs / 1000)
                                                        + " seconds (the host may have stopped processing): rendering with the plug-in suspended",
                                                    1);

            if (processor != nullptr && ! processor->isSuspended())
            {
                processor->suspendProcessing (true);
                suspendedHere = true;
            }

            break;
        }

        // Checks again at least every 400 ms, and sleeps only for the rest near the limit: after
        // 1900 ms it waits 100. The time is always positive here, as a negative one would wait
        // without end.
        wait (juce::jmin (400, maxFadeWaitMs - waited));
    }

    return true;
}

bool AudioRendererBase::renderEventBlocks (MainController& mc, juce::MidiBuffer& midi, int midiRoomBytes)
{
    auto lastProgressTime = juce::Time::getMillisecondCounter();

    for (int offset = 0; offset < renderLength;)
    {
        if (threadShouldExit())
            return false;

        const auto n = juce::jmin (blockSize, renderLength - offset);
        auto chunk = getChunkBuffer (offset, n);

        midi.clear();
        moveEventsBelowIntoMidi (midi, offset, offset + n);

        mc.processEngineBlock (chunk, midi, midiRoomBytes);
        offset += n;
        // Stored after the block is written, with release order, so a reader that loads the count
        // also sees those samples. With an event length of 1000 and blocks of 512 it goes 512,
        // then 1000.
        numRendered.store (juce::jmin (offset, eventLength), std::memory_order_release);

        const auto now = juce::Time::getMillisecondCounter();

        // Throttled, the thread pauses up to 60 ms after a report; otherwise it pauses 5 ms after
        // each block. Progress reaches 1.0 here with finished still false, because the closing
        // blocks follow.
        if (! throttleProgress || now - lastProgressTime > 90)
        {
            reportProgress (false, (double) offset / (double) renderLength);
            lastProgressTime = now;
            wait (throttleProgress ? 60 : 5);
        }
    }

    return true;
}

// Runs at the end of the thread and again from the destructor, so it must tolerate having nothing
// left to clear. The output is kept for getOutput.
void AudioRendererBase::resetAfterRender()
{
    if (auto* mc = getMainController())
        if (mc->getKillStateHandler().isExportThread())
            mc->getKillStateHandler().setAudioExportThread (ThreadIdentity::none);

    std::fill (std::begin (chunkPointers), std::end (chunkPointers), nullptr);
    eventBuffers.clear();
}

//==============================================================================
DebugRenderer::DebugRenderer (MainController* mc, FinishCallback onFinish)
    : AudioRendererBase (mc), finishCallback (std::move (onFinish))
{
}

void DebugRenderer::reportProgress (bool finished, double)
{
    // The callback gets a view of the output and has to copy what it needs beyond the renderer's
    // life.
    if (finished && finishCallback)
        finishCallback (getOutput());
}

} // namespace quor
