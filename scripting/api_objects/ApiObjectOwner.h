#pragma once

#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{

class Processor;
class MainController;
class ScriptApiHost;
class QuorJavascriptEngine;
class GlobalSettingManager;

/** How an API object reaches what stands behind its owning script processor: the same
    object as a processor of the tree, its main controller, its host interface and the
    engine that runs its script. Every script processor derives from both
    ProcessorWithScriptingContent and Processor, so the look-ups are cross-casts; each
    gives null when the owner is gone or is not of that kind.

    Threads: any thread that runs script code; nothing here locks or allocates.
*/
namespace api_owner
{
Processor* asProcessor (ProcessorWithScriptingContent* owner);
MainController* getMainController (ProcessorWithScriptingContent* owner);
ScriptApiHost* getHost (ProcessorWithScriptingContent* owner);
QuorJavascriptEngine* getEngine (ProcessorWithScriptingContent* owner);

/** The global settings: the controller itself or its plug-in processor when either is
    one; null otherwise (a bare controller in tests and tools). */
GlobalSettingManager* getSettings (ProcessorWithScriptingContent* owner);

/** The root of the module tree of the owner's controller, null without one. */
Processor* getRoot (ProcessorWithScriptingContent* owner);

/** The onInit window: the host's flag, else whether the owner's engine initialises. */
bool objectsCanBeCreated (ProcessorWithScriptingContent* owner);
} // namespace api_owner

} // namespace quor
