// Tempo, musical-position and preview listeners of MainController.

#include "MainController.h"

namespace quor
{

TempoListener::~TempoListener()
{
    // Turns the weak references in the controller's lists null, so callEach skips a listener that
    // died without being removed.
    masterReference.clear();
}

BufferPreviewListener::~BufferPreviewListener()
{
    masterReference.clear();
}

namespace
{
// Takes no lock itself, so the caller must keep the list stable. The function passed in must not
// add or remove entries of the same list, because the loop runs over the array's own storage.
template <typename ListType, typename Function>
void callEach (const ListType& list, Function&& f)
{
    for (const auto& l : list)
        if (auto* listener = l.get())
            f (*listener);
}

template <typename ListType, typename T>
void removeAllEntriesOf (ListType& list, T* l)
{
    // Runs backwards so that a removal does not shift entries still to be visited. Entries of
    // deleted listeners read as null and don't match a live pointer, so they stay in the list.
    for (int i = list.size(); --i >= 0;)
        if (list.getReference (i).get() == l)
            list.remove (i);
}

template <typename ListType, typename T>
bool containsEntryOf (const ListType& list, T* l)
{
    for (const auto& e : list)
        if (e.get() == l)
            return true;

    return false;
}
} // namespace

//==============================================================================
void MainController::addTempoListener (TempoListener* l)
{
    {
        // The inner scope ends before the first callbacks, so this guard does not keep the audio
        // thread waiting while the listener handles them.
        LockHelpers::ScopedTypeLock sl (*this, LockHelpers::AudioLock);

        if (! containsEntryOf (tempoListeners, l))
            tempoListeners.add (l);
    }

    // Also reached on a repeated add: the listener is not listed twice, but it is sent the current
    // state again.
    const auto tempo = currentTempo.load();
    const auto last = getLastPosition();

    l->tempoChanged (tempo > 0.0 ? tempo : 120.0);
    l->onSignatureChange (last.timeSigNumerator, last.timeSigDenominator);
    l->onTransportChange (last.isPlaying, last.ppqPosition);
}

void MainController::removeTempoListener (TempoListener* l)
{
    LockHelpers::ScopedTypeLock sl (*this, LockHelpers::AudioLock);
    removeAllEntriesOf (tempoListeners, l);
}

void MainController::addMusicalUpdateListener (TempoListener* l)
{
    LockHelpers::ScopedTypeLock sl (*this, LockHelpers::AudioLock);

    if (! containsEntryOf (musicalUpdateListeners, l))
        musicalUpdateListeners.add (l);
}

void MainController::removeMusicalUpdateListener (TempoListener* l)
{
    LockHelpers::ScopedTypeLock sl (*this, LockHelpers::AudioLock);
    removeAllEntriesOf (musicalUpdateListeners, l);
}

void MainController::updateCurrentBpm (double newTempo)
{
    if (newTempo == currentTempo.load())
        return;

    // The clock and the stored tempo are updated before the callbacks, so a listener that reads
    // them back finds the new value.
    clock.setBpm (newTempo);
    clock.updateGridLength();
    currentTempo.store (newTempo);

    callEach (tempoListeners, [newTempo] (TempoListener& l) { l.tempoChanged (newTempo); });
}

// Reports position 0.0 whatever the real one is; sendMusicalUpdates passes the actual position.
void MainController::notifyTransportChange (bool isPlaying)
{
    callEach (tempoListeners, [isPlaying] (TempoListener& l) { l.onTransportChange (isPlaying, 0.0); });
}

void MainController::sendMusicalUpdates (const PositionInfo& p, const PositionInfo& last, const EngineClock::GridEvent& g)
{
    if (g.resync)
        callEach (tempoListeners, [&p] (TempoListener& l) { l.onResync (p.ppqPosition); });

    // The first grid event of a playback repeats the transport call even when the playing flag is
    // the same as in the last position.
    if (p.isPlaying != last.isPlaying || (g.changed && g.isFirst))
        callEach (tempoListeners, [&p] (TempoListener& l) { l.onTransportChange (p.isPlaying, p.ppqPosition); });

    if (p.timeSigNumerator != last.timeSigNumerator || p.timeSigDenominator != last.timeSigDenominator)
        callEach (tempoListeners, [&p] (TempoListener& l) { l.onSignatureChange (p.timeSigNumerator, p.timeSigDenominator); });

    if (musicalUpdateListeners.isEmpty())
        return;

    // Beats are counted in units of the signature's denominator: in 6/8 there are 8 * 0.25 = 2 per
    // quarter, so position 1.5 is beat 3.
    const auto beatsPerQuarter = p.timeSigDenominator * 0.25;
    const auto beat = (int) (beatsPerQuarter * p.ppqPosition);
    const auto previous = (int) (beatsPerQuarter * last.ppqPosition);

    // One call per update, even when several beats were passed: going from beat 3 to 5 reports
    // just 5. A zero denominator makes both beats 0, so the division below is not reached.
    if (beat != previous)
    {
        bool newBar;

        // With a known bar start, a beat opens the bar if it lies less than one beat after it: in
        // 6/8 a beat is 0.5 quarters, so with a bar start of 3.0, position 3.1 is a new bar and
        // 3.6 is not. A bar start of 0.0 falls back to counting, where beats 0, 6 and 12 open
        // bars.
        if (p.ppqPositionOfLastBarStart != 0.0)
            newBar = (1.0 / beatsPerQuarter) > (p.ppqPosition - p.ppqPositionOfLastBarStart);
        else
            newBar = p.timeSigNumerator > 0 && (beat % p.timeSigNumerator) == 0;

        callEach (musicalUpdateListeners, [beat, newBar] (TempoListener& l) { l.onBeatChange (beat, newBar); });
    }

    if (g.changed)
        callEach (musicalUpdateListeners, [&g] (TempoListener& l) { l.onGridChange (g.gridIndex, g.timestamp, g.isFirst); });
}

//==============================================================================
void MainController::setBufferToPlay (const juce::AudioSampleBuffer& b, double bufferSampleRate, const PreviewCallback& f)
{
    // The thread test ends the recursion: the queued job calls this method again on the loading
    // thread, where even a long buffer takes the direct path below.
    if (b.getNumSamples() > maxPreviewCopyOnCallingThread
        && killStateHandler.getCurrentThread() != KillStateHandler::SampleLoadingThread)
    {
        // An owned copy: b may refer to samples its caller frees before the job runs.
        juce::AudioSampleBuffer owned;
        owned.makeCopyOf (b);

        auto job = [this, copy = std::move (owned), bufferSampleRate, f] (Dispatchable*)
        {
            setBufferToPlay (copy, bufferSampleRate, f);
            return Dispatchable::OK;
        };

        runWhenSilentOnLoadingThread (&engineTarget, job);
        return;
    }

    // Copied before the listener lock is taken, so that the allocation does not hold up other
    // users of the lock.
    juce::AudioSampleBuffer copy;
    copy.makeCopyOf (b);

    const auto hostRate = hostSampleRate.load();
    // A 44100 Hz buffer on an 88200 Hz host gives 0.5; if either rate is unknown the ratio is 1.0.
    const auto ratio = hostRate > 0.0 && bufferSampleRate > 0.0 ? bufferSampleRate / hostRate : 1.0;

    // The listener lock serialises the control side of the voice (the loading thread takes
    // this path for long buffers); the audio thread picks the copy up without a lock.
    const juce::ScopedLock listenerSection (previewListenerLock);
    previewVoice.start (std::move (copy), ratio, f);

    callEach (previewListeners, [this] (BufferPreviewListener& l) { l.previewStateChanged (true, previewVoice.getLatestBuffer()); });
}

void MainController::stopBufferToPlay()
{
    const juce::ScopedLock listenerSection (previewListenerLock);

    // A position of -1.0 means that no preview is active, so there is no end to report.
    if (previewVoice.getPosition() == -1.0)
        return;

    // The first stop of a playing preview only fades it out; the listeners hear of its end
    // from the audio thread's end, or from a second stop.
    if (previewVoice.requestFadeOut())
        return;

    // This path tells the listeners but does not call the preview's callback; that happens in
    // deliverPreviewEnd.
    if (previewVoice.markEndDelivered())
        callEach (previewListeners, [this] (BufferPreviewListener& l) { l.previewStateChanged (false, previewVoice.getLatestBuffer()); });
}

// Gathers what the callback needs under the listener lock but calls it after the lock is released,
// so a callback that takes other locks or waits for another thread does not do so while holding
// this one.
void MainController::deliverPreviewEnd()
{
    PreviewCallback onEnd;
    int length = 0;

    {
        const juce::ScopedLock listenerSection (previewListenerLock);

        if (! previewVoice.takeEnd())
            return;

        // Read under the lock, since a new preview could replace the latest buffer once it is
        // released.
        length = previewVoice.getLatestBuffer().getNumSamples();

        // Only a preview that played to its end (not a faded one) calls its function.
        if (! previewVoice.wasFadedOut())
            onEnd = previewVoice.getLatestCallback();

        callEach (previewListeners, [this] (BufferPreviewListener& l) { l.previewStateChanged (false, previewVoice.getLatestBuffer()); });
    }

    if (onEnd)
        onEnd (length);
}

int MainController::getPreviewBufferPosition() const noexcept
{
    const juce::ScopedLock sl (previewListenerLock);
    // The cast drops the fraction; an idle voice gives -1.
    return (int) previewVoice.getPosition();
}

void MainController::addPreviewListener (BufferPreviewListener* l)
{
    const juce::ScopedLock sl (previewListenerLock);

    if (! containsEntryOf (previewListeners, l))
        previewListeners.add (l);

    // Called while the lock is still held, so no start or stop can reach the new listener ahead of
    // this initial state.
    l->previewStateChanged (previewVoice.getPosition() != -1.0, previewVoice.getLatestBuffer());
}

void MainController::removePreviewListener (BufferPreviewListener* l)
{
    const juce::ScopedLock sl (previewListenerLock);
    removeAllEntriesOf (previewListeners, l);
}

} // namespace quor
