#pragma once

#include "quor_test/BackgroundProgram.h"

#include <juce_core/juce_core.h>

namespace quor::test
{

/** Puts bytes on the X display's clipboard from another program, as a text someone copied
    elsewhere: xclip, which serves the selection from a process of its own while this object
    lives (the destructor ends it; a later copy by anyone ends it too). Take a ClipboardLock
    first.

    Message thread: offer pumps the message loop while it waits for xclip to own the clipboard. */
class ForeignClipboard
{
public:
    /** False without a display or without xclip: the tests skip themselves then. */
    static bool isAvailable();

    /** Offers the bytes (printf's escapes: "\\200" is the byte 0x80, "\\000" a zero byte) as
        the clipboard's text of the one target given: "UTF8_STRING", or "STRING" (Latin-1) as a
        program offers that knows no UTF-8; true once xclip serves them from the background (a
        reader may still find the clipboard empty for a moment: wait for the text). */
    bool offer (const juce::String& printfBytes, const juce::String& target = "UTF8_STRING");

private:
    BackgroundProgram writer;
};

} // namespace quor::test
