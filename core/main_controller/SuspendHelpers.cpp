#include "SuspendHelpers.h"

#include "core/main_controller/MainController.h"

#include <utility>

namespace quor
{

SuspendHelpers::ScopedTicket::ScopedTicket (MainController* m) : mc (m)
{
    if (mc != nullptr && mc->getKillStateHandler().isActive())
        ticket = mc->getKillStateHandler().requestTicket();
}

SuspendHelpers::ScopedTicket::~ScopedTicket()
{
    release();
}

SuspendHelpers::ScopedTicket::ScopedTicket (ScopedTicket&& other) noexcept
{
    std::swap (mc, other.mc);
    std::swap (ticket, other.ticket);
}

SuspendHelpers::ScopedTicket& SuspendHelpers::ScopedTicket::operator= (ScopedTicket&& other) noexcept
{
    std::swap (mc, other.mc);
    std::swap (ticket, other.ticket);
    return *this;
}

void SuspendHelpers::ScopedTicket::release()
{
    // A ticket is returned even when the handler went inactive meanwhile (a host-state
    // restore): a ticket left behind would keep the audio muted once it is active again.
    if (mc != nullptr && ticket != 0)
        mc->getKillStateHandler().returnTicket (ticket);

    mc = nullptr;
    ticket = 0;
}

} // namespace quor
