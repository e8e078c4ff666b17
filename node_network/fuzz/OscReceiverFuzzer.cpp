// libFuzzer entry: what reaches the OSC receiver from outside. The bytes are read as a
// small program that builds messages and nested bundles (address text, argument types and
// values, nesting depth) the way JUCE hands parsed packets to the receiver, plus the raw
// bytes as an unparsable packet. Cables exist for some addresses; values must stay in
// 0..1, reports must stay bounded and nothing may be created from OSC.
// Build with -DQUOR_BUILD_FUZZERS=ON and clang.

#include "node_network/fuzz/FuzzSetup.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "nodeflow/routing/QuorOSC.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
using Manager = nodeflow::routing::GlobalRoutingManager;

struct Reader
{
    const uint8_t* data;
    size_t size, pos = 0;

    bool atEnd() const { return pos >= size; }
    uint8_t byte() { return atEnd() ? 0 : data[pos++]; }

    juce::String text()
    {
        const auto n = (size_t) byte() % 40;
        juce::String s;

        for (size_t i = 0; i < n && ! atEnd(); ++i)
            s << (juce::juce_wchar) juce::jlimit (32, 126, (int) byte());

        return s;
    }

    float number()
    {
        uint32_t bits = 0;

        for (int i = 0; i < 4; ++i)
            bits = (bits << 8) | byte();

        float f;
        std::memcpy (&f, &bits, sizeof (f));
        return f;
    }
};

struct Reports : public Manager::OSCErrorHandler
{
    void onOSCError (const juce::String& m) override
    {
        if (m.length() > 2000)
            std::abort();
    }
};

juce::OSCMessage makeMessage (Reader& r)
{
    const auto address = (r.byte() % 2 == 0 ? juce::String ("/quor_osc_receiver/") : juce::String ("/")) + r.text();
    juce::OSCMessage m { juce::OSCAddressPattern (address) };
    const int numArguments = r.byte() % 80;

    for (int i = 0; i < numArguments && ! r.atEnd(); ++i)
    {
        switch (r.byte() % 4)
        {
            case 0:  m.addFloat32 (r.number()); break;
            case 1:  m.addInt32 ((int32_t) (r.byte() << 8 | r.byte()) - 32768); break;
            case 2:  m.addString (r.text()); break;
            default: m.addBlob (juce::MemoryBlock (r.data, juce::jmin<size_t> (r.size, 8))); break;
        }
    }

    return m;
}

juce::OSCBundle makeBundle (Reader& r, int depth)
{
    juce::OSCBundle b;
    const int numElements = r.byte() % 4;

    for (int i = 0; i < numElements && ! r.atEnd(); ++i)
    {
        if (r.byte() % 3 == 0 && depth < 20)
            b.addElement (makeBundle (r, depth + 1));
        else
            b.addElement (makeMessage (r));
    }

    return b;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    nodeflow::fuzz::setUpOnce();

    if (size > 4096)
        return 0;

    static Manager::Ptr manager = [] {
        Manager::Ptr m = new Manager();
        m->connectToOSC (new nodeflow::OSCConnectionData (juce::JSON::parse (
            R"({"SourcePort": 0, "Parameters": {"/a": {"MinValue": 0, "MaxValue": 100}, "/b": {"MinValue": 1, "MaxValue": 0}}})")));

        for (auto id : { "/a", "/b", "/xy[0]", "/xy[1]", "plain" })
            m->getOrCreateSlot (id, Manager::SlotType::Cable);

        return m;
    }();

    static Reports reports;
    manager->setOSCErrorHandler (&reports);

    auto* receiver = dynamic_cast<nodeflow::routing::QuorOSCReceiver*> (manager->getOSCReceiver());

    if (receiver == nullptr)
        std::abort();

    receiver->connected = true; // as if bound: the messages below come from the fuzzer

    Reader r { data, size };

    try
    {
        if (r.byte() % 2 == 0)
            receiver->handleMessage (makeMessage (r));
        else
            receiver->handleBundle (makeBundle (r, 1), 1);
    }
    catch (const juce::OSCException&)
    {
        // Invalid address patterns and the like never reach the receiver from JUCE.
    }

    manager->onOSCParseError (reinterpret_cast<const char*> (data), (int) size);

    for (auto* c : manager->getCables())
        if (c->getValue() < 0.0 || c->getValue() > 1.0)
            std::abort();

    if (manager->getIdList (Manager::SlotType::Cable).size() != 5)
        std::abort();

    return 0;
}
