#include "quor_test/ForeignClipboard.h"

#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor::test
{

bool ForeignClipboard::isAvailable()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr && isProgramAvailable ({ "xclip", "-version" });
}

bool ForeignClipboard::offer (const juce::String& printfBytes, const juce::String& target)
{
    // xclip starts as a process of its own and connects to the display: on a loaded machine
    // that has taken seconds, so the wait allows 30 s. It serves requests until another program
    // takes the clipboard (the next offer, or a copy of the test's own), up to a count no test
    // reaches: each paste asks more than once (the targets, UTF-8, then STRING), and a reader
    // that gave up on a slow answer (JUCE waits 200 ms) asks again. With 200, a loaded run of
    // 24 pastes used them up and every paste after it found the clipboard empty.
    constexpr int xclipWaitMs = 30000;

    if (! writer.start ({ "sh", "-c", "printf " + shellQuoted (printfBytes) + " | xclip -i -loops 100000 -selection clipboard -t " + shellQuoted (target) + " > /dev/null 2>&1" }))
        return false;

    // The shell ends once xclip has read the bytes and gone to the background.
    return pumpUntil ([&] { return ! writer.isRunning(); }, xclipWaitMs);
}

} // namespace quor::test
