#include "scripting/processors/ScriptingTypes.h"

// The product registers the script types at start-up, before it builds a main controller.
// The test programs that build controllers with script processors (or front ends) link this
// file's object (quor_scripting_types_registration), so the registration runs once before main.
static const bool scriptingTypesRegistered = [] { quor::registerScriptingTypes(); return true; }();
