// The main() of every test program: JUCE's message manager lives on the main
// thread for the whole run, so tests can pump the message loop, create
// components and rely on callAsync, timers and async updaters.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// A JUCEApplicationBase factory must exist, or JUCE does not install its X11
// error handlers and the first harmless X error ends the process.
class TestApplication final : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "quor tests"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String&) override {}
    void shutdown() override {}
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override {}
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}
};

juce::JUCEApplicationBase* createTestApplication() { return new TestApplication(); }
} // namespace

int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = &createTestApplication;
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
