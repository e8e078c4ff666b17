/*
 * Supplies JUCE with a factory for an application object whose callbacks do nothing; installing it
 * stores a function pointer and makes no object.
 */
#include "HeadlessApplication.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

namespace
{
class HeadlessApplication final : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "quor"; }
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

// Ownership of the new object passes to the caller.
juce::JUCEApplicationBase* createHeadlessApplication() { return new HeadlessApplication(); }
} // namespace

void installHeadlessApplicationFactory()
{
    // JUCEApplicationBase::isStandaloneApp() tests just this pointer for null, so setting it is
    // enough even when the factory is never called.
    juce::JUCEApplicationBase::createInstance = &createHeadlessApplication;
}

} // namespace quor
