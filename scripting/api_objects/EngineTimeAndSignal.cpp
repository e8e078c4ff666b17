// The Engine's factories and entries of the objects on musical time and signal: the neural
// network, the FFT, the transport handler, the routing manager, offline rendering and the
// buffer preview.

#include "scripting/api_objects/ScriptingApiEngine.h"

#include "core/main_controller/AudioRendererBase.h"
#include "core/main_controller/MainController.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/GlobalRoutingManagerReference.h"
#include "scripting/api_objects/ScriptFFT.h"
#include "scripting/api_objects/ScriptNeuralNetwork.h"
#include "scripting/api_objects/ScriptingMessageHolder.h"
#include "scripting/api_objects/TransportHandler.h"
#include "tools/complex_data/VariantBuffer.h"

namespace quor::ScriptingApi
{

/** The renderer of renderAudio: reports go to the script function as queued high-priority
    calls. Progress reports carry no buffers (the render thread still writes them); the
    final report carries copies of the rendered channels, one "Buffer" each.

    Threads: made and destroyed on the scripting thread (destruction stops the render
    thread first); reportProgress runs on the render thread and only queues calls. */
class Engine::AudioRenderer : public AudioRendererBase
{
public:
    AudioRenderer (Engine& engine, MainController* mc, const juce::var& function)
        : AudioRendererBase (mc),
          finishFunction (engine.getOwner(), &engine, function, 1)
    {
        finishFunction.holdStrongReference();
        finishFunction.setHighPriority (true);
    }

    ~AudioRenderer() override { stopThread (1000); }

private:
    void reportProgress (bool finished, double progress) override
    {
        if (! finishFunction.canCallNow())
            return;

        juce::Array<juce::var> channels;

        if (finished)
        {
            const auto output = getOutput();

            for (int c = 0; c < output.getNumChannels(); ++c)
            {
                auto* b = new VariantBuffer (output.getNumSamples());
                juce::FloatVectorOperations::copy (b->getWritePointer(), output.getReadPointer (c), output.getNumSamples());
                channels.add (juce::var (b));
            }
        }

        auto* result = new juce::DynamicObject();
        result->setProperty ("channels", channels);
        result->setProperty ("finished", finished);
        result->setProperty ("progress", progress);
        finishFunction.call (juce::var (result));
    }

    WeakCallbackHolder finishFunction;
};

Engine::~Engine()
{
    // The render thread stops before the rest of the Engine goes.
    renderer.reset();
}

void Engine::renderAudio (juce::var eventList, juce::var finishCallback)
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    // A new call always ends the previous render.
    renderer.reset();

    if (mc == nullptr || ! eventList.isArray())
        return;

    std::vector<QuorEventBuffer> buffers (1);
    int lastTimestamp = 0;

    for (const auto& element : *eventList.getArray())
    {
        auto* holder = dynamic_cast<ScriptingObjects::ScriptingMessageHolder*> (element.getObject());

        if (holder == nullptr)
            continue;

        const auto e = holder->getMessageCopy();
        lastTimestamp = juce::jmax (lastTimestamp, e.getTimestamp());
        buffers.back().addEvent (e);

        if (buffers.back().getNumUsed() >= QuorEventBuffer::bufferSize)
            buffers.emplace_back();
    }

    // The render is as long as its last event: refuse what would need gigabytes, before
    // anything is allocated.
    const auto rate = mc->getSampleRate() > 0.0 ? mc->getSampleRate() : 44100.0;
    const auto maxLength = (int64_t) (rate * maxRenderSeconds);

    if ((int64_t) lastTimestamp > maxLength)
        throw juce::String ("renderAudio: the events span " + juce::String (lastTimestamp) + " samples; at most "
                            + juce::String (maxRenderSeconds / 60) + " minutes (" + juce::String (maxLength) + " samples) can be rendered");

    auto newRenderer = std::make_shared<AudioRenderer> (*this, mc, finishCallback);

    for (const auto& b : buffers)
        if (! b.isEmpty())
            newRenderer->addEventBuffer (b);

    // Without events nothing starts and the function is never called.
    if (newRenderer->prepareRender (8))
        renderer = std::move (newRenderer);
}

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
