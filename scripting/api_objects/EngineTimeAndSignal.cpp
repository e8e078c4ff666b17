// The Engine's factories and entries of the objects on musical time and signal: the neural
// network, the FFT, the transport handler, the routing manager, offline rendering and the
// buffer preview.

#include "scripting/api_objects/ScriptingApiEngine.h"

#include "core/main_controller/MainController.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/GlobalRoutingManagerReference.h"
#include "scripting/api_objects/ScriptFFT.h"
#include "scripting/api_objects/ScriptNeuralNetwork.h"
#include "scripting/api_objects/TransportHandler.h"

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

juce::var Engine::createTransportHandler()
{
    return juce::var (new TransportHandler (getOwnerProcessor()));
}

juce::var Engine::getPlayHead()
{
    if (playHeadObject.getDynamicObject() == nullptr)
        playHeadObject = juce::var (new juce::DynamicObject());

    auto* mc = api_owner::getMainController (getOwnerProcessor());
    const auto p = mc != nullptr ? mc->getLastPosition() : MainController::makeDefaultPosition();
    auto* o = playHeadObject.getDynamicObject();
    o->setProperty ("bpm", p.bpm);
    o->setProperty ("isPlaying", p.isPlaying);
    o->setProperty ("ppqPosition", p.ppqPosition);
    o->setProperty ("ppqPositionOfLastBarStart", p.ppqPositionOfLastBarStart);
    o->setProperty ("timeInSamples", (double) p.timeInSamples);
    o->setProperty ("timeInSeconds", p.timeInSeconds);
    o->setProperty ("timeSigNumerator", p.timeSigNumerator);
    o->setProperty ("timeSigDenominator", p.timeSigDenominator);
    return playHeadObject;
}

} // namespace quor::ScriptingApi
