/*
 * Exchanges OSC messages with outside programs: one oscsend run for each send, and one oscdump
 * kept running with its output in a temporary file. OscDump picks a port, starts the program and
 * waits for the port to be listed. After that, waitForLines rereads the file and uses numConsumed
 * to tell new lines from those already returned.
 */
#include "quor_test/OscTools.h"

#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"

namespace quor::test
{

int findFreeUdpPort()
{
    juce::DatagramSocket s (false);
    // Port 0 lets the system choose; the socket closes on return, which frees the port for the
    // program that is to bind it.
    s.bindToPort (0, "127.0.0.1");
    return s.getBoundPort();
}

bool areOscToolsAvailable()
{
    return juce::File ("/usr/bin/oscsend").existsAsFile() && juce::File ("/usr/bin/oscdump").existsAsFile();
}

juce::Result sendWithOscsend (int port, const juce::String& address, const juce::StringArray& typesAndValues)
{
    juce::StringArray args { "oscsend", "localhost", juce::String (port), address };
    args.addArray (typesAndValues);
    juce::String output;

    if (runProgram (args, &output) != 0)
        return juce::Result::fail ("oscsend failed: " + output);

    return juce::Result::ok();
}

OscDump::OscDump() : port (findFreeUdpPort())
{
    process.start ({ "sh", "-c", "exec oscdump -L " + juce::String (port) + " > " + file.getFile().getFullPathName().quoted ('\'') });
    juce::String listing;

    // Ready once the port is bound (ss lists it).
    pumpUntil ([&] {
        runProgram ({ "ss", "-uln" }, &listing);
        // The space after the number keeps port 5000 from matching a listed 50001.
        return listing.contains (":" + juce::String (port) + " ");
    }, 5000);
}

OscDump::~OscDump() = default; // the program's group ends with it

juce::StringArray OscDump::waitForLines (int count)
{
    auto newLines = [this] {
        auto all = juce::StringArray::fromLines (file.getFile().loadFileAsString().trim());
        all.removeEmptyStrings();
        // With numConsumed at 2, a file of five lines yields the last three.
        all.removeRange (0, numConsumed);
        return all;
    };

    pumpUntil ([&] { return newLines().size() >= count; }, 5000);
    pumpMessages (100);
    auto lines = newLines();
    numConsumed += lines.size();

    // Each line starts with the time tag; the message follows it.
    for (auto& l : lines)
        l = l.fromFirstOccurrenceOf (" ", false, false);

    return lines;
}

} // namespace quor::test
