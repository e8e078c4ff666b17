// The main() of every test program: JUCE's message manager lives on the main
// thread for the whole run, so tests can pump the message loop, create
// components and rely on callAsync, timers and async updaters.
#include <gtest/gtest.h>

#include <optional>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tools/platform/HeadlessApplication.h"
#include "tools/platform/XDisplayName.h"
#include "quor_test/RealInputGuard.h"
#include "quor_test/TemporaryAppData.h"

int main (int argc, char** argv)
{
    // A run without a display (none named) has none: JUCE would open ":0.0" in its place.
    quor::XDisplayName::keepNoneWhenUnnamed();
    quor::installHeadlessApplicationFactory();
    ::testing::InitGoogleTest (&argc, argv);

    if (quor::test::isRealInputGuarded())
        ::testing::UnitTest::GetInstance()->listeners().Append (quor::test::createRealInputGuard().release());

    // The engine's per-user files of every test go into a folder of this run's own, which goes
    // after everything JUCE deletes at its end (what writes its settings as it goes, too): a
    // test that makes no folder of its own never writes into the user's own settings. A copy of
    // the program that a test starts (one that ends through _Exit, its library's threads
    // running) uses its parent's folder, which the parent removes.
    std::optional<quor::test::TemporaryAppData> applicationData;

    if (! quor::test::TemporaryAppData::isInheritedFromATestProgram())
    {
        applicationData.emplace();
        applicationData->markForTestPrograms();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
