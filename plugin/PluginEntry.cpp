// The entry point JUCE's VST3 wrapper calls to create one plug-in instance.
#include "project/frontend/PluginCreation.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return quor::createPluginFilterBody();
}
