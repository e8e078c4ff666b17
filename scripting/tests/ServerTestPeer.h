#pragma once

// The node.js HTTP peer of the scripts' server tests (server/ServerTestPeer.js), started on
// 127.0.0.1 at an ephemeral port for one test and killed after it.

#include "quor_test/BackgroundProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quor::script_processor_test
{

class ServerTestPeer
{
public:
    ServerTestPeer()
    {
        folder = test::createUniqueTemporaryFolder ("server-peer");
        logFile = folder.getChildFile ("requests.log");
        portFile = folder.getChildFile ("ports.json");

        const auto root = juce::File (juce::SystemStats::getEnvironmentVariable (
            "QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName()));
        const auto script = root.getChildFile ("scripting/tests/server/ServerTestPeer.js");

        if (! script.existsAsFile()
            || ! process.start ({ "node", script.getFullPathName(), logFile.getFullPathName(), portFile.getFullPathName() }))
            return;

        if (! test::pumpUntil ([this] { return portFile.existsAsFile(); }, 10000))
            return;

        const auto ports = juce::JSON::parse (portFile.loadFileAsString());
        port = (int) ports["port"];
        otherPort = (int) ports["otherPort"];
        recordPort (port);
        recordPort (otherPort);
    }

    ~ServerTestPeer()
    {
        stop();
        folder.deleteRecursively();
    }

    bool isRunning() const { return port > 0; }

    void stop() { process.end(); }

    juce::String url (const juce::String& path = "/") const { return "http://127.0.0.1:" + juce::String (port) + path; }

    /** Every request so far, as the peer logged it (method, path, query, headers, body,
        concurrent, address), in arrival order. */
    juce::Array<juce::var> requests() const
    {
        juce::Array<juce::var> list;

        for (const auto& line : juce::StringArray::fromLines (logFile.loadFileAsString()))
            if (auto entry = juce::JSON::parse (line); entry.isObject() && ! entry.hasProperty ("event"))
                list.add (entry);

        return list;
    }

    /** The responses that were written whole, as the peer logged their ends (id, url, bytes,
        start, end), in the order they ended. */
    juce::Array<juce::var> completedResponses() const
    {
        juce::Array<juce::var> list;

        for (const auto& line : juce::StringArray::fromLines (logFile.loadFileAsString()))
            if (auto entry = juce::JSON::parse (line); entry["event"].toString() == "end" && (bool) entry["complete"])
                list.add (entry);

        return list;
    }

    juce::Array<juce::var> requestsTo (const juce::String& path) const
    {
        juce::Array<juce::var> list;

        for (const auto& r : requests())
            if (r["path"].toString() == path)
                list.add (r);

        return list;
    }

    bool waitForRequestsTo (const juce::String& path, int count, int timeoutMs = 10000) const
    {
        return test::pumpUntil ([&] { return requestsTo (path).size() >= count; }, timeoutMs);
    }

    /** A port on 127.0.0.1 that nothing listens on: bound, then closed, without a connection
        (JUCE's listener would connect to itself on close). */
    static int findClosedPort()
    {
        const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        int p = 0;

        if (fd >= 0 && ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
            && ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) == 0)
            p = ntohs (address.sin_port);

        if (fd >= 0)
            ::close (fd);

        recordPort (p);
        return p;
    }

    /** Ports this process's tests use, for the connection trace (QUOR_SERVER_PORT_LOG). */
    static void recordPort (int p)
    {
        const auto log = juce::SystemStats::getEnvironmentVariable ("QUOR_SERVER_PORT_LOG", {});

        if (log.isNotEmpty())
            juce::File (log).appendText (juce::String (p) + "\n");
    }

    int port = 0, otherPort = 0;

private:
    juce::File folder, logFile, portFile;
    test::BackgroundProgram process;
};

} // namespace quor::script_processor_test
