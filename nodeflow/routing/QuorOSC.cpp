/*
 * Moves values between OSC messages on UDP and the cables of a routing manager. On the way in,
 * bundles are unpacked into messages, each message is checked against the limits and the domain,
 * and its arguments are brought to 0..1 and sent into cables found by name. On the way out, a
 * cable target converts a value from 0..1 and leaves it in atomics, and the sender's thread polls
 * these and sends under a lock. Both directions take their ranges from the parameters of the
 * connection data.
 */
#include "nodeflow/routing/QuorOSC.h"

#include <cmath>
#include "tools/threading/ThreadStopping.h"

namespace nodeflow::routing
{

namespace osctext
{
static constexpr const char* outOfRange = "OSC value outside the 0...1 range";
static constexpr const char* illegalType = "Illegal OSC type: ";
static constexpr const char* tooManyArguments = "OSC message with more than 64 arguments ignored";
static constexpr const char* addressTooLong = "OSC address longer than 256 bytes ignored";
static constexpr const char* bundleTooDeep = "OSC bundle nested deeper than 8 levels ignored";

/** The address a source URL binds: "localhost" is the loopback address, "0.0.0.0" (and
    only that) every interface. */
static juce::String getBindAddress (const juce::String& url)
{
    // An empty address makes bindToPort listen on every interface. That is why an empty url must
    // not be passed on as it is and becomes the loopback address below.
    if (url == "0.0.0.0")
        return {};

    if (url.isEmpty() || url == "localhost")
        return "127.0.0.1";

    return url;
}
} // namespace osctext

//==============================================================================
class QuorOSCReceiver::InternalListener : public juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
{
public:
    explicit InternalListener (QuorOSCReceiver& r) : owner (r) {}

    void oscMessageReceived (const juce::OSCMessage& m) override { owner.handleMessage (m); }
    void oscBundleReceived (const juce::OSCBundle& b) override { owner.handleBundle (b, 1); }

private:
    QuorOSCReceiver& owner;
};

QuorOSCReceiver::QuorOSCReceiver (const juce::String& d, const juce::String& sourceUrl, int p, GlobalRoutingManager* m)
    : OSCBase (m), juce::OSCReceiver ("OSC Receive: " + d), domain (d), port (p)
{
    // The error handler holds a weak reference and not the raw pointer, so a format error that
    // arrives once the manager is gone is dropped.
    juce::WeakReference<GlobalRoutingManager> weakManager (m);

    registerFormatErrorHandler ([weakManager] (const char* data, int size)
    {
        if (auto* mm = weakManager.get())
            mm->onOSCParseError (data, size);
    });

    // Broadcasting is off. The socket is owned here because connectToSocket only borrows it: it
    // has to stay alive until disconnect has returned.
    socket = std::make_unique<juce::DatagramSocket> (false);

    // juce::OSCReceiver's listener list has no lock: the listener goes in before its
    // receiving thread starts and comes out after that thread has stopped.
    listener = std::make_unique<InternalListener> (*this);
    addListener (listener.get());
    // Raised before the receiving thread starts, since handleMessage drops everything while it is
    // false; lowered again if binding or connecting fails.
    connected = true;

    if (! (socket->bindToPort (port, osctext::getBindAddress (sourceUrl)) && connectToSocket (*socket)))
        connected = false;
}

QuorOSCReceiver::~QuorOSCReceiver()
{
    // This ends the receiving thread. Only then may the listener and the socket go, as that thread
    // uses both.
    disconnect();
    removeListener (listener.get());
    listener.reset();
    socket.reset();
}

void QuorOSCReceiver::handleBundle (const juce::OSCBundle& bundle, int depth)
{
    // The outermost bundle has depth 1. A bundle exactly at the limit is still handled; a deeper
    // one is dropped whole, while the elements after it in its parent go on.
    if (depth > GlobalRoutingManager::maxOSCBundleDepth)
    {
        if (auto* m = manager.get())
            m->reportOSCError (osctext::bundleTooDeep);

        return;
    }

    for (const auto& element : bundle)
    {
        if (element.isMessage())
            handleMessage (element.getMessage());
        else if (element.isBundle())
            handleBundle (element.getBundle(), depth + 1);
    }
}

void QuorOSCReceiver::handleMessage (const juce::OSCMessage& message)
{
    auto* m = manager.get();

    if (! connected || m == nullptr)
        return;

    const auto address = message.getAddressPattern().toString();

    // Tested before the domain, so an overlong address is reported even if it belongs to another
    // domain; the argument limit below is reported only for messages that match.
    if (address.getNumBytesAsUTF8() > (size_t) GlobalRoutingManager::maxOSCAddressLength)
    {
        m->reportOSCError (osctext::addressTooLong);
        return;
    }

    if (! address.startsWith (domain))
        return;

    if (message.size() > GlobalRoutingManager::maxOSCArguments)
    {
        m->reportOSCError (osctext::tooManyArguments);
        return;
    }

    // Listeners get the whole message before its arguments are checked, so they also see values
    // and types that handleArgument refuses.
    m->sendToOSCMessageListeners (message);

    const auto rest = address.substring (domain.length());

    // One argument uses the plain rest of the address. Several get an index: "/synth/xy" with two
    // arguments under the domain "/synth" feeds "/xy[0]" and "/xy[1]". A message without arguments
    // reaches the listeners only.
    if (message.size() == 1)
    {
        handleArgument (*m, rest, message[0]);
        return;
    }

    for (int i = 0; i < message.size(); ++i)
        handleArgument (*m, rest + "[" + juce::String (i) + "]", message[i]);
}

void QuorOSCReceiver::handleArgument (GlobalRoutingManager& m, const juce::String& name, const juce::OSCArgument& argument)
{
    double v = 0.0;

    if (argument.isFloat32())
        v = argument.getFloat32();
    else if (argument.isInt32())
        v = argument.getInt32();
    else if (! argument.isBlob())
    {
        m.reportOSCError (osctext::illegalType + juce::String ((int) argument.getType()));
        return;
    }

    // Ids are matched against the full name, slash and index included, so "/xy[1]" can have a
    // range of its own. Without a match the value has to arrive in 0..1 already.
    if (auto data = m.getOSCConnectionData())
        for (const auto& p : data->parameters)
            if (p.first == name)
                v = p.second.convertTo0to1 (v, true);

    // Non-finite values (NaN, or a zero-width range) never pass.
    if (! std::isfinite (v) || v < -0.1 || v > 1.1)
    {
        // The check leaves a margin of 0.1 on both sides: 1.05 passes and is not clamped here, 1.2
        // is reported.
        m.reportOSCError (osctext::outOfRange);
        return;
    }

    // Cable names start with a slash. Under the domain "/synth" the address "/synth2/gain" leaves
    // "2/gain", which names no cable.
    if (! name.startsWith ("/"))
        return;

    if (auto slot = m.getSlot (name, GlobalRoutingManager::SlotType::Cable))
    {
        auto* cable = static_cast<GlobalRoutingManager::Cable*> (slot.get());

        // An unchanged value is not sent again, so repeated messages do not run the cable's
        // targets.
        if (cable->getValue() != v)
            cable->sendValue (nullptr, v);
    }
}

//==============================================================================
QuorOSCSender::OSCCableTarget::OSCCableTarget (QuorOSCSender& s, GlobalRoutingManager::Cable& c, const OSCConnectionData* data)
    : sender (&s), cable (&c), pattern (s.getDomain() + c.id.toString())
{
    // Without connection data, or without a matching id, the range stays at 0..1.
    if (data != nullptr)
        for (const auto& p : data->parameters)
            if (p.first == c.id.toString())
                range = p.second;
}

void QuorOSCSender::OSCCableTarget::sendValue (double v)
{
    // The value is stored before the flag is raised, so a thread that sees the flag finds this
    // value or a newer one. Values that arrive between two polls collapse into the last: after
    // 0.2, 0.4 and 0.6 only 0.6 goes out.
    pendingValue.store ((float) range.convertFrom0to1 (v, true));
    pending.store (true);
}

QuorOSCSender::QuorOSCSender (const juce::String& d, const juce::String& url, int p, GlobalRoutingManager* m)
    : OSCBase (m), juce::Thread ("OSC Send: " + d), domain (d), targetUrl (url), targetPort (p)
{
    // The thread starts last, when the members it reads are set, and it starts even if connecting
    // failed.
    connected = connect (targetUrl, targetPort);
    startThread();
}

QuorOSCSender::~QuorOSCSender()
{
    // The thread is stopped before the lock is taken. The other way round, it could be waiting for
    // the lock in flushPendingValues while this thread waits for it to end.
    quor::stopThreadWithoutKilling (*this, 2000);
    // Turns the targets' weak sender pointers null, so belongsTo no longer matches this sender.
    masterReference.clear();

    const juce::ScopedLock sl (targetLock);

    for (auto* t : targets)
        t->cable->removeTarget (t);

    targets.clear();

    if (connected)
        disconnect();
}

void QuorOSCSender::addTarget (GlobalRoutingManager::Cable& cable, const OSCConnectionData* data)
{
    auto* t = new OSCCableTarget (*this, cable, data);

    {
        // The array owns the target before the cable learns of it. The lock covers the add alone,
        // so the sending thread is not held up while the cable calls the new target.
        const juce::ScopedLock sl (targetLock);
        targets.add (t);
    }

    // The new target hears the cable's value at once and sends it out once.
    cable.addTarget (t);
}

void QuorOSCSender::flushPendingValues()
{
    const juce::ScopedLock sl (targetLock);

    // The flag is cleared before the value is read. A value stored in between is sent now and, its
    // flag being up again, once more in the next round, but it is never lost that way. A failed
    // send is not repeated.
    for (auto* t : targets)
        if (t->pending.exchange (false))
            send (t->pattern, t->pendingValue.load());
}

void QuorOSCSender::run()
{
    // Cable values may arrive on the audio thread, which must not send or wake anybody:
    // this thread looks for stored values every two milliseconds.
    while (! threadShouldExit())
    {
        flushPendingValues();
        wait (2);
    }
}

} // namespace nodeflow::routing
