#pragma once

namespace quor
{

/** How often this process has read the displays for Content.getScreenBounds. A reading
    starts the window system's desktop where none exists (on Linux it asks the desktop's
    settings through a child process), so only the process's first content reads ahead of a
    script's ask; each ask on the message thread reads, and an ask on another thread gets the
    last reading and has the message thread read again. */
int getNumContentDisplayReadings() noexcept;

} // namespace quor
