/*
 * Words a finished measurement as one line for a test's message, with the growth to one decimal
 * and both times to four.
 */
#include "ManyNamesGrowth.h"

namespace quor::test
{

juce::String ManyNamesGrowth::figures() const
{
    static_assert (fewNames == 1250 && manyNames == 80000, "the text below names the two sizes");

    return juce::String (growth, 1) + " times as long for 80,000 names as for 1,250 (the last runs: " + juce::String (fewSeconds, 4)
         + " s and " + juce::String (manySeconds, 4) + " s)";
}

} // namespace quor::test
