#pragma once

#include "core/main_controller/MainController.h"
#include "tools/events/QuorEventBuffer.h"

#include <thread>

namespace quor::bench
{

/** Lets the kill-state handler leave its initial state from a short-lived thread, so synths
    handle their events. */
inline void startEngine (MainController& mc)
{
    std::thread ([&mc] {
        mc.getKillStateHandler().advanceKillState();
        mc.getKillStateHandler().endOfBlock();
    }).join();
}

/** Note-ons of count notes from firstNote upwards, velocity 100, with event ids 1, 2, ... */
inline QuorEventBuffer makeNoteOns (int firstNote, int count)
{
    QuorEventBuffer events;

    for (int v = 0; v < count; ++v)
    {
        QuorEvent e (QuorEvent::Type::NoteOn, (uint8_t) (firstNote + v), 100, 1);
        e.setEventId (v + 1);
        events.addEvent (e);
    }

    return events;
}

} // namespace quor::bench
