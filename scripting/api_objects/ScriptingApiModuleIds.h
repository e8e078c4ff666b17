#pragma once

#include "scripting_base/api/ApiClass.h"

namespace quor
{
class Processor;
}

namespace quor::ScriptingApi
{

/** "ModuleIds": one text constant per module type that the owner synth's chains accept,
    fixed at construction. An owner with the usual internal chains gets the 61 type ids
    (the factories that would constrain them do not exist yet); an owner without chains,
    or no owner, gives an object without constants.

    Threads: any; no state after construction.
*/
class ModuleIds : public ApiClass
{
public:
    explicit ModuleIds (Processor* ownerSynth);
    ~ModuleIds() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("ModuleIds"); return id; }

    static const char* const typeIds[61];
};

} // namespace quor::ScriptingApi
