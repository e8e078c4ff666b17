// The entry point JUCE's VST3 wrapper calls to create one plug-in instance.
#include "core/frontend/FrontendProcessor.h"
#include "modules/ModuleTypes.h"
#include "project/nodes/Factory.h"

#include <mutex>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The module types and the product's compiled nodes are known before the first
    // instance builds its module tree.
    static std::once_flag registered;
    std::call_once (registered, []
    {
        quor::registerModuleTypes();
        project::Factory::registerWithFrontendHost();
    });

    return new quor::FrontendProcessor (quor::FrontendProcessor::Resources {});
}
