/*
 * Helpers shared by the script references: they turn script values into paths, publish a script's
 * components as constants and hold the audio off during a rebuild. The suspension is tied to a
 * scope, so each part taken in the constructor is given back when the object dies.
 */
#include "scripting/api_objects/ScriptReferenceUtilities.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting_base/api/ApiClass.h"
#include "scripting/api_objects/ScriptFile.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor::ScriptingObjects
{

juce::String getFilePathFromVar (const juce::var& value)
{
    if (value.isString())
        return value.toString();

    if (auto* f = dynamic_cast<ScriptFile*> (value.getObject()))
        return f->getFile().getFullPathName();

    return {};
}

void addScriptParametersConstant (ApiClass& object, Processor* module)
{
    auto* parameters = new juce::DynamicObject();
    // The var takes a reference to the new object at once and so owns it until the constant does.
    const juce::var holder (parameters);

    if (auto* script = dynamic_cast<ProcessorWithScriptingContent*> (module))
        if (auto* content = script->getScriptingContent())
            for (int i = 0; i < content->getNumComponents(); ++i)
                if (auto* c = content->getComponentAt (i))
                    parameters->setProperty (c->getName(), i);

    object.addConstant ("ScriptParameters", holder);
}

ScopedAudioSuspension::ScopedAudioSuspension (MainController& controller, ProcessorWithScriptingContent* scriptProcessor)
    : mc (controller)
{
    if (mc.getKillStateHandler().isActive())
        ticket = SuspendHelpers::ScopedTicket (&mc);

    // The wait comes after the ticket is taken. silent records whether a suspension was obtained,
    // so the destructor releases exactly what was taken.
    silent = mc.hasScriptServices()
          && mc.getJavascriptThreadPool().suspendAudioAndExtendTimeOut (api_owner::getEngine (scriptProcessor));
}

ScopedAudioSuspension::~ScopedAudioSuspension()
{
    // Runs before the ticket goes, since members are destroyed after the destructor body.
    if (silent)
        mc.getKillStateHandler().releaseSuspension();
}

} // namespace quor::ScriptingObjects
