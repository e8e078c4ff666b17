#pragma once

// OSC peers for tests, from an independent implementation: liblo's oscsend and oscdump
// (Debian liblo-tools, installed by scripts/setup.sh). Traffic stays on the loopback address.

#include "BackgroundProgram.h"

#include <juce_core/juce_core.h>

namespace quor::test
{

/** A UDP port nobody uses right now on the loopback address. */
int findFreeUdpPort();

/** Whether oscsend and oscdump can be run. */
bool areOscToolsAvailable();

/** oscsend to the port on localhost: the address, then the type string and the values. */
juce::Result sendWithOscsend (int port, const juce::String& address, const juce::StringArray& typesAndValues);

/** oscdump on a free port, line-buffered into a file; waitForLines reads what it printed. */
struct OscDump
{
    OscDump();
    ~OscDump();

    /** Waits until at least count new lines arrived (and a little longer, so that a
        duplicate would show), then returns the new messages (without their time tags) and
        forgets them. */
    juce::StringArray waitForLines (int count);

    const int port;

private:
    juce::TemporaryFile file { ".txt" };
    BackgroundProgram process;
    int numConsumed = 0;
};

} // namespace quor::test
