/*
 * Queues console messages under the caller's level and source, then hands them to the consumer's
 * callback; a message that finds the queue full is only counted.
 */
#include "CodeHandler.h"

namespace quor
{

void CodeHandler::writeToConsole (const juce::String& text, int level, Dispatchable* source)
{
    if (! messages.push (ConsoleMessage { level, source, text }))
        numDropped.fetch_add (1);
}

int CodeHandler::drainConsole (const std::function<void (const ConsoleMessage&)>& f)
{
    int n = 0;
    ConsoleMessage m;

    while (messages.pop (m))
    {
        ++n;

        if (f)
            f (m);
    }

    return n;
}

} // namespace quor
