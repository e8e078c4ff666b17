/*
 * Carries script failures from the audio thread to the message thread through one slot per
 * callback. Each slot moves from empty through writing and written to reported, and its state
 * decides who may touch the report. record fills a slot and queues a change message; reportNew
 * later claims the written slots and forms their texts. mayRun needs only the time-out flag and
 * the bit mask, and clear returns everything to the start.
 */
#include "scripting/processors/AudioCallbackStops.h"

#include "core/main_controller/MainController.h"

namespace quor
{

AudioCallbackStops::AudioCallbackStops (MainController* mc, std::function<juce::String (int)> nameOf,
                                        std::function<void (const juce::String&)> report)
    : callbackName (std::move (nameOf)), reportFunction (std::move (report))
{
    if (mc != nullptr)
        sender.setHandler (mc->getGlobalUIUpdater());

    sender.addPooledListener (this);

    // The updater's queue holds weak references: the first one made to the sender makes its
    // shared record, which must not happen on the audio thread at the first stop.
    const juce::WeakReference<PooledUIUpdater::Broadcaster> madeNow (&sender);
}

AudioCallbackStops::~AudioCallbackStops()
{
    sender.removePooledListener (this);
}

bool AudioCallbackStops::mayRun (int callbackIndex) const noexcept
{
    if (timedOut.load())
        return false;

    if (! juce::isPositiveAndBelow (callbackIndex, maxCallbacks))
        return true;

    // Each callback owns one bit: index 3 tests 1 << 3 = 8, so a mask of 8 stops callback 3 alone.
    return (stoppedMask.load() & (1u << (juce::uint32) callbackIndex)) == 0;
}

void AudioCallbackStops::record (int callbackIndex, const Report& report) noexcept
{
    if (report.kind == Report::Kind::none)
        return;

    // The flag and the mask are set before the slot is claimed, so a time-out still stops
    // everything when this callback's slot already holds an earlier report.
    if (report.kind == Report::Kind::timedOut)
        timedOut.store (true);

    const int slotIndex = juce::isPositiveAndBelow (callbackIndex, maxCallbacks) ? callbackIndex : 0;
    stoppedMask.fetch_or (1u << (juce::uint32) slotIndex);

    auto& slot = slots[(size_t) slotIndex];
    int expected = empty;

    // The first report of the callback in this compile is kept; later ones are the same
    // callback stopping again and are not reported again.
    if (! slot.state.compare_exchange_strong (expected, writing))
        return;

    slot.report = report;
    // The release store publishes the report copied above; a reader that sees writing skips the
    // slot and never reads a half-copied report.
    slot.state.store (written, std::memory_order_release);

    int noFirst = -1;
    // Succeeds only while no first slot is set. It comes after the slot is written, so
    // getFirstText finds a readable report.
    firstSlot.compare_exchange_strong (noFirst, slotIndex);
    sender.sendPooledChangeMessage();
}

// The old reports stay in the slots, but an empty state keeps getText from reading them. This must
// not overlap record, which could be partway through a slot.
void AudioCallbackStops::clear() noexcept
{
    timedOut.store (false);
    stoppedMask.store (0);
    firstSlot.store (-1);

    for (auto& s : slots)
        s.state.store (empty, std::memory_order_release);
}

juce::String AudioCallbackStops::getText (int slotIndex) const
{
    const auto& slot = slots[(size_t) slotIndex];
    const auto state = slot.state.load (std::memory_order_acquire);

    // Reported slots still count, since reportNew marks a slot before asking for its text and
    // getFirstText may ask later.
    if (state != written && state != reported)
        return {};

    const auto& r = slot.report;
    auto name = callbackName ? callbackName (slotIndex) : juce::String();

    if (name.isEmpty())
        name = "callback";

    const auto message = r.kind == Report::Kind::timedOut ? juce::String ("Execution timed out")
                                                          : juce::String (juce::CharPointer_UTF8 (r.message));

    // A report without a line gives a text such as "onNoteOn() - Execution timed out".
    if (r.line <= 0)
        return name + "() - " + message;

    return name + "() - Line " + juce::String (r.line) + ", column " + juce::String (r.column) + ": " + message;
}

juce::String AudioCallbackStops::getFirstText() const
{
    const auto first = firstSlot.load();
    return first >= 0 ? getText (first) : juce::String();
}

int AudioCallbackStops::reportNew()
{
    int numReported = 0;

    for (int i = 0; i < maxCallbacks; ++i)
    {
        int expected = written;

        // The exchange lets just one call take a written slot, so a second change message for the
        // same stop finds nothing to report.
        if (! slots[(size_t) i].state.compare_exchange_strong (expected, reported, std::memory_order_acq_rel))
            continue;

        ++numReported;

        if (reportFunction)
            reportFunction (getText (i));
    }

    return numReported;
}

} // namespace quor
