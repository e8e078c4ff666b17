// The main() of every test program: JUCE's message manager lives on the main
// thread for the whole run, so tests can pump the message loop, create
// components and rely on callAsync, timers and async updaters.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tools/platform/HeadlessApplication.h"
#include "tools/platform/XDisplayName.h"
#include "quor_test/RealInputGuard.h"

int main (int argc, char** argv)
{
    // A run without a display (none named) has none: JUCE would open ":0.0" in its place.
    quor::XDisplayName::keepNoneWhenUnnamed();
    quor::installHeadlessApplicationFactory();
    ::testing::InitGoogleTest (&argc, argv);

    if (quor::test::isRealInputGuarded())
        ::testing::UnitTest::GetInstance()->listeners().Append (quor::test::createRealInputGuard().release());

    juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
