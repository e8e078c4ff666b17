// The Engine's factories and entries of the objects on musical time and signal: the neural
// network, the FFT, the transport handler, the routing manager, offline rendering and the
// buffer preview.

#include "scripting/api_objects/ScriptingApiEngine.h"

#include "scripting/api_objects/GlobalRoutingManagerReference.h"
#include "scripting/api_objects/ScriptFFT.h"
#include "scripting/api_objects/ScriptNeuralNetwork.h"

namespace quor::ScriptingApi
{

juce::var Engine::createNeuralNetwork (juce::String id)
{
    return juce::var (new ScriptingObjects::ScriptNeuralNetwork (getOwnerProcessor(), id));
}

juce::var Engine::getGlobalRoutingManager()
{
    return juce::var (new ScriptingObjects::GlobalRoutingManagerReference (getOwnerProcessor()));
}

juce::var Engine::createFFT()
{
    return juce::var (new ScriptingObjects::ScriptFFT (getOwnerProcessor()));
}

} // namespace quor::ScriptingApi
