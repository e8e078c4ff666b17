/*
 * Finds the objects behind a script processor by casting from the interface pointer the API
 * objects hold. The look-ups build on each other: settings and root go through the main
 * controller, which goes through the processor, and a null at one step is passed on as null.
 */
#include "scripting/api_objects/ApiObjectOwner.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"
#include "core/processors/TreeServices.h"
#include "core/settings/GlobalSettingManager.h"
#include "scripting/api_objects/ScriptApiHost.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"

namespace quor::api_owner
{

Processor* asProcessor (ProcessorWithScriptingContent* owner)
{
    return dynamic_cast<Processor*> (owner);
}

MainController* getMainController (ProcessorWithScriptingContent* owner)
{
    auto* p = asProcessor (owner);
    return p != nullptr ? p->getMainController() : nullptr;
}

ScriptApiHost* getHost (ProcessorWithScriptingContent* owner)
{
    return dynamic_cast<ScriptApiHost*> (owner);
}

// The null test is needed because the owner is dereferenced; the plain casts accept null by
// themselves.
QuorJavascriptEngine* getEngine (ProcessorWithScriptingContent* owner)
{
    return owner != nullptr ? dynamic_cast<QuorJavascriptEngine*> (owner->getCurrentScriptEngine()) : nullptr;
}

GlobalSettingManager* getSettings (ProcessorWithScriptingContent* owner)
{
    auto* mc = getMainController (owner);

    if (mc == nullptr)
        return nullptr;

    // The controller itself is tried before its audio processor.
    if (auto* s = dynamic_cast<GlobalSettingManager*> (mc))
        return s;

    return dynamic_cast<GlobalSettingManager*> (mc->getAudioProcessor());
}

Processor* getRoot (ProcessorWithScriptingContent* owner)
{
    auto* mc = getMainController (owner);
    return mc != nullptr ? tree_services::getRootProcessor (*mc) : nullptr;
}

bool objectsCanBeCreated (ProcessorWithScriptingContent* owner)
{
    // A host's answer is final, even when false; without a host or an engine the result is false.
    if (auto* host = getHost (owner))
        return host->objectsCanBeCreated();

    auto* engine = getEngine (owner);
    return engine != nullptr && engine->isInitialising();
}

} // namespace quor::api_owner
