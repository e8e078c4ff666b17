#pragma once

#include <cstdint>

namespace quor
{

class MainController;

struct SuspendHelpers
{
    /** Holds one suspension ticket of a controller's kill-state handler for its lifetime:
        requested on construction while the handler is active, returned on destruction while
        it still is. Movable, not copyable. Any thread. */
    class ScopedTicket
    {
    public:
        ScopedTicket() noexcept = default;
        explicit ScopedTicket (MainController* mc);
        ~ScopedTicket();

        ScopedTicket (ScopedTicket&& other) noexcept;
        ScopedTicket& operator= (ScopedTicket&& other) noexcept;

        ScopedTicket (const ScopedTicket&) = delete;
        ScopedTicket& operator= (const ScopedTicket&) = delete;

        uint16_t getTicket() const noexcept { return ticket; }

        /** Returns the ticket now (the destructor then does nothing). */
        void release();

    private:
        MainController* mc = nullptr;
        uint16_t ticket = 0;
    };
};

} // namespace quor
