#pragma once

#include "scripting/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor::ScriptingApi
{

/** "Server": HTTP calls of scripts. The global server and its thread are not built yet, so
    the calls are fallbacks (nothing is queued, nothing is online); isEmailAddress works.

    Threads: the thread of the calling script.
*/
class Server : public ApiClass,
               public ScriptingObject
{
public:
    explicit Server (ProcessorWithScriptingContent* owner);
    ~Server() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Server"); return id; }

    bool isEmailAddress (juce::String text) const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Server)
};

} // namespace quor::ScriptingApi
