// The script routing manager's OSC, against liblo's oscsend and oscdump on the loopback
// address: callbacks by sub-address pattern, argument conversion, sending with its type
// rules, and the outside input the receiver refuses.

#include "ScriptObjectFixture.h"
#include "nodeflow/routing/QuorOSC.h"
#include "quor_test/OscTools.h"

namespace quor::script_processor_test
{
namespace
{
/** The interface processor with a routing manager whose receiver listens on a free port;
    "marker" hits tell that everything sent before the marker has been delivered. */
struct ScriptOSC : public ScriptObjectFixture
{
    void SetUp() override
    {
        ScriptObjectFixture::SetUp();

        if (! test::areOscToolsAvailable())
            GTEST_FAIL() << "liblo-tools is needed (scripts/setup.sh installs it)";

        ASSERT_TRUE (run ("const var rm = Engine.getGlobalRoutingManager();\n"
                          "rm.addOSCCallback(\"/marker\", function(a, v) { Test.hit(\"marker\", v); });")
                         .wasOk());
    }

    juce::Result connect (int targetPort = -1)
    {
        port = test::findFreeUdpPort();
        return run ("Test.hit(\"connected\", rm.connectToOSC({\"SourcePort\": " + juce::String (port)
                    + ", \"TargetPort\": " + juce::String (targetPort) + "}, function(e) { Test.hit(\"error\", e); }));");
    }

    void send (const juce::String& subAddress, const juce::StringArray& typesAndValues)
    {
        const auto r = test::sendWithOscsend (port, "/quor_osc_receiver" + subAddress, typesAndValues);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    /** Sends a marker and waits for its callback. */
    bool sync()
    {
        const int expected = ++numMarkers;
        send ("/marker", { "i", juce::String (expected) });
        return waitForHits ("marker", expected);
    }

    int port = 0;
    int numMarkers = 0;
};

TEST_F (ScriptOSC, MessagesReachTheCallbacksOfTheirSubAddress)
{
    // Added before the connection: their patterns follow the domain once it succeeds. A
    // reference that never connected hears nothing.
    ASSERT_TRUE (run ("rm.addOSCCallback(\"/fader/*\", function(a, v) { Test.hit(\"fader\", [a, v]); });\n"
                      "rm.addOSCCallback(\"/args\", function(a, v) { Test.hit(\"args\", v); });\n"
                      "rm.addOSCCallback(\"/args\", function(a, v) { Test.hit(\"args twice\", v); });\n"
                      "const var other = Engine.getGlobalRoutingManager();\n"
                      "other.addOSCCallback(\"/fader/*\", function(a, v) { Test.hit(\"other\", v); });")
                     .wasOk());
    ASSERT_TRUE (connect().wasOk());
    ASSERT_EQ (p.hitsNamed ("connected").size(), 1);
    ASSERT_TRUE ((bool) p.hitsNamed ("connected")[0].value);
    ASSERT_TRUE (run ("Test.hit(\"removed\", [rm.removeOSCCallback(\"/args\"), rm.removeOSCCallback(\"/never\")]);").wasOk());

    send ("/fader/1", { "f", "0.5" });
    send ("/fader", { "f", "0.25" });        // no sub-address below /fader
    send ("/fader/*", { "f", "0.75" });      // a message with a wildcard calls nothing
    send ("/args", { "isf", "3", "x", "0.25" });
    send ("/args", {});                      // no arguments: no call
    ASSERT_TRUE (sync());

    // A type JUCE reads but scripts have no value for arrives as undefined (oscsend cannot
    // send blobs: handed to the receiver as JUCE would hand it).
    auto* receiver = dynamic_cast<nodeflow::routing::QuorOSCReceiver*> (mc.getGlobalRoutingManager()->getOSCReceiver());
    ASSERT_NE (receiver, nullptr);
    juce::OSCMessage withBlob { juce::OSCAddressPattern ("/quor_osc_receiver/args") };
    withBlob.addBlob (juce::MemoryBlock (4, true));
    receiver->handleMessage (withBlob);
    ASSERT_TRUE (sync());

    const auto fader = p.hitsNamed ("fader");
    ASSERT_EQ (fader.size(), 1);
    EXPECT_EQ (fader[0].value[0].toString(), "/fader/*") << "the callback's own sub-address comes first";
    EXPECT_DOUBLE_EQ ((double) fader[0].value[1], 0.5);
    EXPECT_EQ (fader[0].threadName, "Javascript Thread");

    // The first of two callbacks for "/args" went; the second one hears both messages.
    EXPECT_TRUE (p.hitsNamed ("args").isEmpty());
    const auto args = p.hitsNamed ("args twice");
    ASSERT_EQ (args.size(), 2);
    ASSERT_TRUE (args[0].value.isArray());
    EXPECT_EQ ((int) args[0].value[0], 3);
    EXPECT_TRUE (args[0].value[0].isInt());
    EXPECT_EQ (args[0].value[1].toString(), "x");
    EXPECT_DOUBLE_EQ ((double) args[0].value[2], 0.25);
    EXPECT_TRUE (args[1].value.isUndefined());

    const auto removed = p.hitsNamed ("removed")[0].value;
    EXPECT_TRUE ((bool) removed[0]);
    EXPECT_FALSE ((bool) removed[1]);
    EXPECT_TRUE (p.hitsNamed ("other").isEmpty());

    // The cable bridge reports the values it cannot route (3, "x"); nothing failed to parse.
    for (const auto& e : p.hitsNamed ("error"))
        EXPECT_FALSE (e.value.toString().startsWith ("OSC parsing error")) << e.value.toString();
}

TEST_F (ScriptOSC, BrokenAndOversizedPacketsReachTheErrorFunctionOnly)
{
    ASSERT_TRUE (connect().wasOk());
    ASSERT_TRUE (run ("rm.addOSCCallback(\"/big\", function(a, v) { Test.hit(\"big\", v); });").wasOk());

    // A truncated packet: an address and a type tag whose float is missing.
    const char truncated[] = "/quor_osc_receiver/big\0\0,f\0\0";
    juce::DatagramSocket socket (false);
    ASSERT_GT (socket.write ("127.0.0.1", port, truncated, (int) sizeof (truncated) - 1), 0);

    // 65 arguments: one more than the receiver takes.
    juce::StringArray many { juce::String::repeatedString ("i", 65) };

    for (int i = 0; i < 65; ++i)
        many.add ("1");

    send ("/big", many);
    ASSERT_TRUE (sync());
    ASSERT_TRUE (waitForHits ("error", 2));

    const auto errors = p.hitsNamed ("error");
    EXPECT_TRUE (errors[0].value.toString().startsWith ("OSC parsing error: ")) << errors[0].value.toString();
    EXPECT_EQ (errors[1].value.toString(), "OSC message with more than 64 arguments ignored");

    // 10^5 arguments never fit in a datagram; handed to the receiver as JUCE would hand them.
    auto* receiver = dynamic_cast<nodeflow::routing::QuorOSCReceiver*> (mc.getGlobalRoutingManager()->getOSCReceiver());
    ASSERT_NE (receiver, nullptr);
    juce::OSCMessage huge { juce::OSCAddressPattern ("/quor_osc_receiver/big") };

    for (int i = 0; i < 100000; ++i)
        huge.addInt32 (i);

    receiver->handleMessage (huge);
    ASSERT_TRUE (waitForHits ("error", 3));
    ASSERT_TRUE (sync());
    EXPECT_TRUE (p.hitsNamed ("big").isEmpty());
}

TEST_F (ScriptOSC, SentMessagesArriveWithTheirTypes)
{
    ASSERT_TRUE (run ("Test.hit(\"unconnected\", rm.sendOSCMessage(\"/x\", 1.0));").wasOk());
    EXPECT_FALSE ((bool) p.hitsNamed ("unconnected")[0].value);

    ASSERT_TRUE (connect().wasOk());
    ASSERT_TRUE (run ("Test.hit(\"no target\", rm.sendOSCMessage(\"/x\", 1.0));").wasOk());
    EXPECT_FALSE ((bool) p.hitsNamed ("no target")[0].value) << "TargetPort -1: no sender";

    test::OscDump dump;
    ASSERT_TRUE (connect (dump.port).wasOk());
    ASSERT_TRUE (run ("Test.hit(\"sent\", [rm.sendOSCMessage(\"/pair\", [1.5, \"x\"]), rm.sendOSCMessage(\"/int\", 3),"
                      " rm.sendOSCMessage(\"/flag\", true)]);")
                     .wasOk());

    const auto sent = p.hitsNamed ("sent")[0].value;
    EXPECT_TRUE ((bool) sent[0] && (bool) sent[1] && (bool) sent[2]);

    const auto lines = dump.waitForLines (3);
    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[0], "/quor_osc_receiver/pair fs 1.500000 \"x\"");
    EXPECT_EQ (lines[1], "/quor_osc_receiver/int i 3");
    EXPECT_EQ (lines[2], "/quor_osc_receiver/flag i 1");

    const auto error = run ("rm.sendOSCMessage(\"/obj\", {\"a\": 1});");
    EXPECT_TRUE (error.getErrorMessage().contains ("illegal var type for OSC data")) << error.getErrorMessage();

    const auto badAddress = run ("rm.addOSCCallback(\"/a b\", function(a, v) {});");
    EXPECT_TRUE (badAddress.getErrorMessage().contains ("OSC format error: ")) << badAddress.getErrorMessage();
}

} // namespace
} // namespace quor::script_processor_test
