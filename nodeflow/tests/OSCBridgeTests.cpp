// The OSC bridge against an independent OSC implementation: liblo's oscsend and oscdump
// (Debian liblo-tools, installed by scripts/setup.sh). Traffic stays on the loopback address.

#include "nodeflow/routing/QuorOSC.h"

#include "quor_test/ExternalProgram.h"
#include "quor_test/MalformedUtf8.h"
#include "quor_test/MessagePump.h"
#include "quor_test/OscTools.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

using namespace nodeflow;
using namespace nodeflow::routing;

namespace oscbridge_test
{
using Manager = GlobalRoutingManager;
using SlotType = Manager::SlotType;

/** Keeps the error texts the bridge reports (from the receiving thread). */
struct ErrorRecorder : public Manager::OSCErrorHandler
{
    // The handler runs on the receiving thread while the test thread reads, so both sides take the
    // lock around the array.
    void onOSCError (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        messages.add (message);
    }

    // Returns a copy made while the lock is held. A test can count and index the snapshot even if
    // another error arrives meanwhile, which a reference to the member would not allow.
    juce::StringArray get() const
    {
        const juce::ScopedLock sl (lock);
        return messages;
    }

    juce::CriticalSection lock;
    juce::StringArray messages;
};

/** Records every value a cable hands it (from any thread). */
struct ValueRecorder : public Manager::CableTargetBase
{
    void sendValue (double v) override
    {
        const juce::ScopedLock sl (lock);
        values.push_back (v);
    }

    juce::String getTargetId() const override { return "Recorder"; }

    // Hands out a snapshot for the same reason as the error recorder: a push_back on another
    // thread may reallocate the vector while a test compares it.
    std::vector<double> get() const
    {
        const juce::ScopedLock sl (lock);
        return values;
    }

    juce::CriticalSection lock;
    std::vector<double> values;
};

/** A manager with a receiver on a free port, an error recorder and the cables a test
    asks for (each with a recorder attached, so it stays in use). */
struct OSCBridge : public ::testing::Test
{
    // GTEST_FAIL returns from SetUp as a fatal failure, so GoogleTest skips the test body but
    // still runs TearDown, which then finds no recorders. The error handler is set before a test
    // connects, so errors from the first connection on are recorded.
    void SetUp() override
    {
        if (! quor::test::areOscToolsAvailable())
            GTEST_FAIL() << "liblo-tools is needed (scripts/setup.sh installs it)";

        manager->setOSCErrorHandler (&errors);
    }

    // Detaches each recorder while it still exists, because the manager is declared first and so
    // outlives the recorder arrays. Index i pairs a cable with its own recorder, which holds
    // because cable() adds exactly one entry to both arrays.
    void TearDown() override
    {
        for (int i = 0; i < recorders.size(); ++i)
            cables[i]->removeTarget (recorders[i]);
    }

    // Picks a new port on each call and keeps it in the fixture, so send() and sync() reach this
    // receiver; call it before either of them. The parameter text is pasted in unchanged and must
    // be a JSON object. A plain connect() yields a SourcePort, a TargetPort of -1 and empty
    // Parameters.
    bool connect (const juce::String& parametersJson = "{}", int targetPort = -1)
    {
        port = quor::test::findFreeUdpPort();
        const auto json = "{\"SourcePort\": " + juce::String (port) + ", \"TargetPort\": " + juce::String (targetPort)
                          + ", \"Parameters\": " + parametersJson + "}";
        return manager->connectToOSC (new OSCConnectionData (juce::JSON::parse (json)));
    }

    // Adds to both arrays in step, as TearDown needs. The returned reference stays valid when more
    // cables follow, because the array owns pointers to the recorders and only the pointers move.
    // Attaching delivers the cable's current value, so a recorder on a new cable starts with 0.0.
    ValueRecorder& cable (const juce::String& id)
    {
        auto c = manager->getOrCreateSlot (id, SlotType::Cable);
        cables.add (static_cast<Manager::Cable*> (c.get()));
        auto* r = recorders.add (new ValueRecorder());
        cables.getLast()->addTarget (r);
        return *r;
    }

    // A missing cable gives -1.0, which lies outside the 0 to 1 range of cable values and so
    // cannot be mistaken for a cable resting at 0.
    double valueOf (const juce::String& id) const
    {
        auto c = manager->getSlot (id, SlotType::Cable);
        return c != nullptr ? static_cast<Manager::Cable*> (c.get())->getValue() : -1.0;
    }

    /** oscsend to the receiver's port on localhost; the arguments follow the address. */
    void send (const juce::String& address, const juce::StringArray& typesAndValues)
    {
        // A failed ASSERT returns from send() only, not from the test that called it. The test is
        // marked as failed but carries on with its next line.
        const auto r = quor::test::sendWithOscsend (port, address, typesAndValues);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    /** Sends a value to the marker cable and waits for it: everything sent before it on
        this port has been handled by then. */
    bool sync()
    {
        // The value is static, so it runs on across tests in the same process. Every step differs
        // from the one before, so a marker left at its old value cannot satisfy the wait. It
        // climbs by 0.1 and restarts at 0.1 after reaching 0.9. Rounding leaves the ninth sum just
        // below 0.9, so a tenth step to about 1.0 comes first.
        static double next = 0.0;
        next = next >= 0.9 ? 0.1 : next + 0.1;
        // The "f" argument travels as a 32-bit float, so the expected value is narrowed in the
        // same way before it is compared.
        const auto expected = (float) next;
        send ("/quor_osc_receiver/marker", { "f", juce::String (expected) });
        // A test must have created the "/marker" cable first. Without it valueOf() stays at -1 and
        // the wait runs into its timeout.
        return quor::test::pumpUntil ([&] { return std::abs (valueOf ("/marker") - expected) < 1e-6; }, 5000);
    }

    Manager::Ptr manager { new Manager() };
    ErrorRecorder errors;
    juce::OwnedArray<ValueRecorder> recorders;
    // Holds a counted reference to each cable, so the pointers used in TearDown remain valid.
    juce::ReferenceCountedArray<Manager::Cable> cables;
    int port = 0;
};

using OSCDump = quor::test::OscDump;
} // namespace oscbridge_test

using namespace oscbridge_test;

TEST_F (OSCBridge, ValuesUnderTheDomainReachTheirCables)
{
    // A zero-width range is read as 5 to 5.01, so no value divides by zero.
    ASSERT_TRUE (connect (R"({"/ranged": {"MinValue": 0, "MaxValue": 100}, "/inverted": {"MinValue": 100, "MaxValue": 0},
                             "/flat": {"MinValue": 5, "MaxValue": 5}})"));
    // Cables are created before anything is sent, since a message whose address has no cable is
    // dropped and does not create one.
    cable ("/flat");
    cable ("/marker");
    auto& gain = cable ("/gain");
    cable ("/ranged");
    cable ("/inverted");
    cable ("/int");
    cable ("/xy[0]");
    cable ("/xy[1]");

    // The expected value is (value - min) / (max - min). "/ranged" gives 50 / 100 = 0.5,
    // "/inverted" gives (80 - 100) / (0 - 100) = 0.2 and "/flat" gives 0.005 / 0.01 = 0.5. A
    // message with two arguments is spread over the cables "/xy[0]" and "/xy[1]", so it is listed
    // once for each.
    const struct { const char* address; juce::StringArray args; const char* cableId; double expected; } cases[] = {
        { "/quor_osc_receiver/gain", { "f", "0.5" }, "/gain", 0.5 },
        { "/quor_osc_receiver/ranged", { "f", "50" }, "/ranged", 0.5 },
        { "/quor_osc_receiver/inverted", { "f", "80" }, "/inverted", 0.2 },
        { "/quor_osc_receiver/int", { "i", "1" }, "/int", 1.0 },
        { "/quor_osc_receiver/flat", { "f", "5.005" }, "/flat", 0.5 },
        { "/quor_osc_receiver/xy", { "ff", "0.1", "0.9" }, "/xy[0]", 0.1 },
        { "/quor_osc_receiver/xy", { "ff", "0.1", "0.9" }, "/xy[1]", 0.9 },
    };

    for (const auto& c : cases)
    {
        send (c.address, c.args);
        ASSERT_TRUE (sync()) << c.address;
        // The tolerance allows for "/flat": near 5 a float can be off by about 2.4e-7, and
        // dividing by the 0.01 range turns that into about 2.4e-5.
        EXPECT_NEAR (valueOf (c.cableId), c.expected, 1e-4) << c.address << " " << c.args.joinIntoString (" ");
    }

    // 1.05 passes the check and is clamped by the cable; the same value is not sent again.
    send ("/quor_osc_receiver/gain", { "f", "1.05" });
    send ("/quor_osc_receiver/gain", { "f", "1" });
    ASSERT_TRUE (sync());
    EXPECT_EQ (valueOf ("/gain"), 1.0);
    // 0.0 comes from attaching the recorder, 0.5 from the table and 1.0 from the clamped 1.05. The
    // later 1 adds no fourth entry.
    EXPECT_EQ (gain.get(), std::vector<double> ({ 0.0, 0.5, 1.0 }));
    EXPECT_TRUE (errors.get().isEmpty()) << errors.get().joinIntoString ("\n");
}

TEST_F (OSCBridge, BadValuesAreReportedAndNothingIsCreated)
{
    ASSERT_TRUE (connect());
    cable ("/marker");
    cable ("/gain");
    auto& plain = cable ("gain");

    // The "nan" row matters because comparisons with NaN are false, so a check that only looks for
    // values below 0 or above 1 would let it pass. 115 is the character code of the type tag "s".
    // The "d" row fails earlier, while the packet is parsed.
    const struct { const char* address; juce::StringArray args; const char* error; } cases[] = {
        { "/quor_osc_receiver/gain", { "f", "1.2" }, "OSC value outside the 0...1 range" },
        { "/quor_osc_receiver/gain", { "f", "nan" }, "OSC value outside the 0...1 range" },
        { "/quor_osc_receiver/gain", { "s", "hello" }, "Illegal OSC type: 115" },
        { "/quor_osc_receiver/gain", { "d", "0.5" }, "OSC parsing error: " },
    };

    for (const auto& c : cases)
    {
        // The count taken before sending is also the index of the one new report. Comparing sizes
        // after sync() shows that the message caused exactly one error, neither none nor two.
        const auto before = errors.get().size();
        send (c.address, c.args);
        ASSERT_TRUE (sync()) << c.address;
        const auto reported = errors.get();
        ASSERT_EQ (reported.size(), before + 1) << c.args.joinIntoString (" ");
        EXPECT_TRUE (reported[before].startsWith (c.error)) << reported[before];
    }

    // Another domain, a cable id without "/", an address without a cable: nothing.
    send ("/other_domain/gain", { "f", "0.7" });
    send ("/quor_osc_receiver/unknown", { "f", "0.7" });
    // Waiting for the marker gives the negative checks their meaning: the earlier messages have
    // been handled by now, so an unchanged value means they were dropped, not that they are late.
    ASSERT_TRUE (sync());
    EXPECT_EQ (valueOf ("/gain"), 0.0);
    EXPECT_EQ (plain.get(), std::vector<double> ({ 0.0 }));
    EXPECT_EQ (manager->getIdList (SlotType::Cable), juce::StringArray ({ "/marker", "/gain", "gain" }));

    // Outside input limits: too many arguments, too long an address.
    juce::StringArray many { juce::String::repeatedString ("f", 65) };

    // The first element holds 65 type letters, and one value per letter follows, the form in which
    // send() passes typed arguments.
    for (int i = 0; i < 65; ++i)
        many.add ("0.5");

    const auto before = errors.get().size();
    send ("/quor_osc_receiver/gain", many);
    send ("/quor_osc_receiver/" + juce::String::repeatedString ("x", 300), { "f", "0.5" });
    ASSERT_TRUE (sync());
    // One report for each of the two oversized messages.
    EXPECT_EQ (errors.get().size(), before + 2) << errors.get().joinIntoString ("\n");
    EXPECT_EQ (valueOf ("/gain"), 0.0);
}

TEST_F (OSCBridge, TheReceiverListensOnTheSourceAddressOnly)
{
    ASSERT_TRUE (connect());
    juce::String listing;
    ASSERT_EQ (quor::test::runProgram ({ "ss", "-uln" }, &listing), 0);
    // The trailing space ends the port number. Without it, port 5000 would also match a line for
    // port 50001.
    EXPECT_TRUE (listing.contains ("127.0.0.1:" + juce::String (port) + " ")) << listing;
    EXPECT_FALSE (listing.contains ("0.0.0.0:" + juce::String (port) + " ")) << listing;

    // Equal settings keep the connection; a port in use fails without a crash.
    auto* receiver = manager->getOSCReceiver();
    // Only the port is given. This counts as equal to the first settings because a TargetPort of
    // -1 and empty Parameters are what missing entries mean. The unchanged receiver pointer then
    // shows that nothing was rebuilt.
    const auto json = "{\"SourcePort\": " + juce::String (port) + "}";
    EXPECT_TRUE (manager->connectToOSC (new OSCConnectionData (juce::JSON::parse (json))));
    EXPECT_EQ (manager->getOSCReceiver(), receiver);

    // A plain socket without address reuse holds the port, so binding it again fails.
    const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE (fd, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back below. It is in
    // network byte order, so ntohs converts it before it goes into the JSON.
    address.sin_port = 0;
    ASSERT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    socklen_t length = sizeof (address);
    ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length);

    const auto taken = "{\"SourcePort\": " + juce::String (ntohs (address.sin_port)) + "}";
    EXPECT_FALSE (manager->connectToOSC (new OSCConnectionData (juce::JSON::parse (taken))));
    // A failed connection still leaves a receiver object to query; its connected flag tells the
    // failure apart.
    EXPECT_FALSE (manager->getOSCReceiver()->connected);
    ::close (fd);
}

TEST_F (OSCBridge, ANewTargetHearsEverySlashCableOnceAndScriptMessages)
{
    // The dump comes first because UDP keeps nothing for a later listener: values sent on
    // connecting would be lost if its port were not open yet.
    OSCDump dump;
    ASSERT_TRUE (connect());
    cable ("/gain");
    cable ("/pan");
    cable ("plain");
    // Both values are set while the target port is still -1, so what the dump prints later comes
    // from connecting to the new target.
    static_cast<Manager::Cable*> (manager->getSlot ("/gain", SlotType::Cable).get())->sendValue (nullptr, 0.5);
    static_cast<Manager::Cable*> (manager->getSlot ("/pan", SlotType::Cable).get())->sendValue (nullptr, 0.25);

    // The source port is the same, but the changed target port makes the settings differ, so this
    // call does not just keep the old connection.
    const auto json = "{\"SourcePort\": " + juce::String (port) + ", \"TargetPort\": " + juce::String (dump.port) + "}";
    ASSERT_TRUE (manager->connectToOSC (new OSCConnectionData (juce::JSON::parse (json))));

    auto lines = dump.waitForLines (2);
    // Sorted because the test does not depend on the order in which cables are sent.
    lines.sort (false);
    EXPECT_EQ (lines.joinIntoString ("\n"), "/quor_osc_receiver/gain f 0.500000\n/quor_osc_receiver/pan f 0.250000");

    // Each array element picks its own type tag: 1.5 becomes f, 2 becomes i and "x" becomes s. The
    // domain is put in front of "/a".
    EXPECT_TRUE (manager->sendOSCMessage ("/a", juce::var (juce::Array<juce::var> { 1.5, 2, "x" })));
    EXPECT_EQ (dump.waitForLines (1).joinIntoString ("\n"), "/quor_osc_receiver/a fis 1.500000 2 \"x\"");

    // EXPECT_THROW checks only the type of the exception, so the call is repeated below to compare
    // its text. This line also covers the case where nothing is thrown, which the try block would
    // pass over silently.
    EXPECT_THROW (manager->sendOSCMessage ("/a", juce::var (new juce::DynamicObject())), juce::String);

    try
    {
        manager->sendOSCMessage ("/a", juce::var (new juce::DynamicObject()));
    }
    catch (const juce::String& e)
    {
        EXPECT_EQ (e, "illegal var type for OSC data");
    }
}

TEST_F (OSCBridge, BundlesNestDeepestEightLevelsAndReportsAreBounded)
{
    ASSERT_TRUE (connect());
    auto& gain = cable ("/gain");
    auto* receiver = dynamic_cast<QuorOSCReceiver*> (manager->getOSCReceiver());
    ASSERT_NE (receiver, nullptr);

    // Depth counts the innermost bundle too. A depth of 1 is the message in a single bundle, and 8
    // adds seven wrappers around it.
    auto nested = [] (int depth, float value)
    {
        juce::OSCBundle bundle;
        bundle.addElement (juce::OSCMessage ("/quor_osc_receiver/gain", value));

        for (int d = 1; d < depth; ++d)
        {
            juce::OSCBundle outer;
            outer.addElement (bundle);
            bundle = outer;
        }

        return bundle;
    };

    // Calling the receiver directly runs on this thread, so the result can be read at once without
    // sync(). 0.25 and 0.75 are exact as floats, which permits comparing them for equality.
    receiver->handleBundle (nested (8, 0.25f), 1);
    EXPECT_EQ (gain.get().back(), 0.25);

    receiver->handleBundle (nested (9, 0.75f), 1);
    EXPECT_EQ (gain.get().back(), 0.25);
    EXPECT_EQ (errors.get().size(), 1);

    // Undecodable bytes are reported as Base64 of at most 1 KB.
    std::vector<char> junk (5000, (char) 0xff);
    // 0xff never occurs in UTF-8, so these bytes must take the Base64 route.
    manager->onOSCParseError (junk.data(), (int) junk.size());
    const auto report = errors.get().strings.getLast();
    ASSERT_TRUE (report.startsWith ("OSC parsing error: ")) << report;
    ASSERT_TRUE (report.endsWith ("(converted to Base64)"));

    juce::MemoryBlock decoded;
    // Cuts out the Base64 text between the first ": " of the prefix and the last "(" of the
    // suffix.
    ASSERT_TRUE (decoded.fromBase64Encoding (report.fromFirstOccurrenceOf (": ", false, false).upToLastOccurrenceOf ("(", false, false)));
    // The limit counts raw bytes before encoding: 1024 of the 5000 are kept, and the encoded text
    // itself is longer.
    EXPECT_EQ (decoded.getSize(), 1024u);
}

// Over the malformed UTF-8 forms that JUCE's own check lets through: undecodable bytes are
// reported as Base64 of the bytes, well-formed text as it is.
TEST_F (OSCBridge, ParseErrorsReportTextOnlyWhenItIsStrictlyUtf8)
{
    for (const auto& c : quor::test::utf8Cases())
    {
        SCOPED_TRACE (c.name);
        // No connection is needed, since the manager passes the report straight to the error
        // handler. The newest entry is therefore the one for this case.
        manager->onOSCParseError (c.bytes.data(), (int) c.bytes.size());
        const auto report = errors.get().strings.getLast();

        if (c.wellFormed)
        {
            EXPECT_EQ (report, "OSC parsing error: " + c.text());
            continue;
        }

        ASSERT_TRUE (report.endsWith ("(converted to Base64)")) << report;
        juce::MemoryBlock decoded;
        ASSERT_TRUE (decoded.fromBase64Encoding (report.fromFirstOccurrenceOf (": ", false, false).upToLastOccurrenceOf ("(", false, false)));
        // Decoding must give back exactly the input bytes, so the report of a malformed packet
        // loses nothing.
        EXPECT_EQ (decoded, juce::MemoryBlock (c.bytes.data(), c.bytes.size()));
    }
}
