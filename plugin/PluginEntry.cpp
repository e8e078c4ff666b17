// The entry point JUCE's VST3 wrapper calls to create one plug-in instance.
#include "core/frontend/FrontendProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new quor::FrontendProcessor();
}
