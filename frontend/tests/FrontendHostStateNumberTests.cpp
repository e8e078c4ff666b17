// The host's saved state read back from XML holds its numbers as text. JUCE's number reader
// sums an exponent's digits in an int, so a text such as "1e4294967306" restores as the text
// "0" does (an unsafe text is 0), never as the wrapped sum.
#include "frontend/FrontendProcessor.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <memory>

namespace frontend_host_state_number_tests
{
struct PlainFrontend : quor::FrontendProcessor
{
    PlainFrontend() : quor::FrontendProcessor (Resources {}) {}
};

/** The host state of a fresh front end after restoring its own state with key set to text. */
juce::ValueTree restoredWith (const juce::Identifier& key, const juce::String& text)
{
    auto p = std::make_unique<PlainFrontend>();
    auto state = p->createHostState();
    state.setProperty (key, text, nullptr);
    const auto r = p->restoreHostState (state);
    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    return p->createHostState();
}
} // namespace frontend_host_state_number_tests

using namespace frontend_host_state_number_tests;

TEST (FrontendHostStateNumbers, AHostStateNumberTextWithAHugeExponentRestoresAsTheTextZero)
{
    quor::test::TemporaryAppData appData;

    for (const char* key : { "HostTempo" })
    {
        const auto fromZero = restoredWith (key, "0");
        const auto fromHuge = restoredWith (key, "1e4294967306");
        EXPECT_EQ (fromHuge[key].toString(), fromZero[key].toString()) << key;
        EXPECT_TRUE (fromHuge.isEquivalentTo (fromZero)) << key << "\n" << fromHuge.toXmlString() << "\n" << fromZero.toXmlString();
    }

    EXPECT_EQ ((double) restoredWith ("HostTempo", "120")["HostTempo"], 120.0) << "a plain tempo text still reads";
}
