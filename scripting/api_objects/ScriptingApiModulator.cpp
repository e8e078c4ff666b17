/*
 * Forwards two script calls, a depth and a bypass switch, to the module passed to the constructor,
 * holding it under two pointers to the same object.
 */
#include "scripting/api_objects/ScriptingApiModulator.h"

#include "core/processors/Modulation.h"
#include "core/processors/Modulator.h"
#include "scripting/api_objects/ApiMethodWrapper.h"

namespace quor::ScriptingApi
{

ModulatorApi::ModulatorApi (Modulator* modulatorToUse)
    : ApiClass (0),
      modulator (modulatorToUse),
      modulation (dynamic_cast<Modulation*> (modulatorToUse))
{
    using M = ModulatorApi;
    api_wrapper::add<&M::setIntensity> (*this, "setIntensity");
    api_wrapper::add<&M::setBypassed> (*this, "setBypassed");
}

ModulatorApi::~ModulatorApi() = default;

void ModulatorApi::setIntensity (double newIntensity)
{
    // modulation stays null when the module's class is no Modulation, and the call then changes
    // nothing.
    if (modulation != nullptr)
        modulation->setIntensity ((float) newIntensity);
}

void ModulatorApi::setBypassed (bool shouldBeBypassed)
{
    if (modulator != nullptr)
        modulator->setBypassed (shouldBeBypassed, dispatch::DispatchType::dontDispatch);
}

} // namespace quor::ScriptingApi
