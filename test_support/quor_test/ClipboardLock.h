#pragma once

namespace quor::test
{

/** Holds the X display's clipboard for the scope of one test.

    Test programs run side by side on one display, and its clipboard belongs to whichever
    program copied last: a copy made by one test between another's copy and its paste replaces
    what that one reads back. Every test that copies to or reads from the system clipboard takes
    this lock first (an flock on a file named after the display), so those tests take turns
    while all others still run in parallel. */
class ClipboardLock
{
public:
    ClipboardLock();
    ~ClipboardLock();

    ClipboardLock (const ClipboardLock&) = delete;
    ClipboardLock& operator= (const ClipboardLock&) = delete;

private:
    int fd = -1;
};

} // namespace quor::test
