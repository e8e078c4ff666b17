#pragma once

#include "nodeflow/routing/GlobalRoutingManager.h"

namespace nodeflow::routing
{

/** The OSC input of a routing manager: listens on one UDP port and sends the values of
    the messages under its domain into the cables named by the rest of the address.

    The socket is bound to the source URL's address ("localhost" standing for 127.0.0.1);
    only "0.0.0.0" listens on every interface. A port that cannot be bound leaves the
    receiver unconnected: it then ignores everything.

    What arrives is outside input: messages with more than maxOSCArguments arguments,
    addresses longer than maxOSCAddressLength bytes and bundles nested deeper than
    maxOSCBundleDepth are refused with a report; no cable is ever created from OSC.

    Thread contract: made and destroyed on the scripting thread; the destructor stops the
    receiving thread before anything goes. Messages are handled on the receiving thread
    ("OSC Receive: " + domain), which reads the manager's cable list under its lock and
    sends cable values (so cable targets may be called on it).
*/
class QuorOSCReceiver : public GlobalRoutingManager::OSCBase,
                        private juce::OSCReceiver
{
public:
    QuorOSCReceiver (const juce::String& domain, const juce::String& sourceUrl, int port, GlobalRoutingManager* m);
    ~QuorOSCReceiver() override;

    bool matches (const juce::String& text, int p) const override { return p == port && text == domain; }

    /** The bundle's messages and nested bundles in order (depth counts the nesting). */
    void handleBundle (const juce::OSCBundle& bundle, int depth);

    /** Sends the message's arguments into the cables they name. */
    void handleMessage (const juce::OSCMessage& message);

private:
    class InternalListener;

    void handleArgument (GlobalRoutingManager& m, const juce::String& name, const juce::OSCArgument& argument);

    std::unique_ptr<InternalListener> listener;
    std::unique_ptr<juce::DatagramSocket> socket;
    const juce::String domain;
    const int port;
};

/** The OSC output of a routing manager: owns one OSCCableTarget per "/" cable and sends
    their values to the target URL and port, below the domain.

    Thread contract: a cable target may hear values on any thread, the audio thread
    included, so it never sends itself: it stores the value (an atomic) and the sender's
    own thread ("OSC Send: " + domain) sends every stored value once. sendMessage (script
    messages) sends on the calling thread. Targets are added on the scripting thread under
    the target lock, which the sending thread takes while it walks them; the destructor
    stops the thread, then detaches every target from its cable before deleting it.
*/
class QuorOSCSender : public GlobalRoutingManager::OSCBase,
                      private juce::OSCSender,
                      private juce::Thread
{
public:
    QuorOSCSender (const juce::String& domain, const juce::String& targetUrl, int targetPort, GlobalRoutingManager* m);
    ~QuorOSCSender() override;

    bool matches (const juce::String& text, int p) const override { return p == targetPort && text == targetUrl; }

    /** A cable's OSC output: address = the sender's domain + the cable id; its range
        comes from the connection data's parameter of the cable's id (the last one wins). */
    class OSCCableTarget : public GlobalRoutingManager::CableTargetBase
    {
    public:
        OSCCableTarget (QuorOSCSender& s, GlobalRoutingManager::Cable& c, const OSCConnectionData* data);

        /** Stores the value converted into the range; the sender's thread sends it. */
        void sendValue (double v) override;
        juce::String getTargetId() const override { return "OSC Output"; }

        bool belongsTo (const QuorOSCSender* s) const noexcept { return sender.get() == s; }

    private:
        friend class QuorOSCSender;

        juce::WeakReference<QuorOSCSender> sender;
        GlobalRoutingManager::Cable::Ptr cable;
        juce::OSCAddressPattern pattern;
        InvertibleParameterRange range { 0.0, 1.0 };
        std::atomic<float> pendingValue { 0.0f };
        std::atomic<bool> pending { false };
    };

    /** Makes, owns and attaches an output target for the cable. */
    void addTarget (GlobalRoutingManager::Cable& cable, const OSCConnectionData* data);

    /** Sends a message to the target now (script messages); false when it failed. */
    bool sendMessage (const juce::OSCMessage& m)
    {
        // The socket is not safe to write from two threads: this thread's messages and the
        // cable values sent by the sender thread go out one at a time.
        const juce::ScopedLock sl (targetLock);
        return send (m);
    }

    const juce::String& getDomain() const noexcept { return domain; }

    /** Sends every stored target value now (the thread's work; tests call it too). */
    void flushPendingValues();

private:
    void run() override;

    const juce::String domain, targetUrl;
    const int targetPort;

    juce::CriticalSection targetLock;
    juce::OwnedArray<OSCCableTarget> targets;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QuorOSCSender)
};

} // namespace nodeflow::routing
