// The Engine's factories and entries of the objects on musical time and signal: the neural
// network, the FFT, the transport handler, the routing manager, offline rendering and the
// buffer preview.

#include "scripting/api_objects/ScriptingApiEngine.h"

#include "core/main_controller/AudioRendererBase.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/GlobalRoutingManagerReference.h"
#include "scripting/api_objects/ScriptFFT.h"
#include "scripting/api_objects/ScriptNeuralNetwork.h"
#include "scripting/api_objects/ScriptingMessageHolder.h"
#include "scripting/api_objects/TransportHandler.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/threading/ThreadStopping.h"

namespace quor::ScriptingApi
{

/** The renderer of renderAudio: reports go to the script function as queued high-priority
    calls, each with copies of the rendered channels, one "Buffer" each: a progress report
    copies the part the render thread has written so far (it goes on writing behind it),
    the final report the whole render.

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

    ~AudioRenderer() override { quor::stopThreadWithoutKilling (*this); }

private:
    void reportProgress (bool finished, double progress) override
    {
        if (! finishFunction.canCallNow())
            return;

        juce::Array<juce::var> channels;
        const auto output = finished ? getOutput() : getRenderedPart();

        for (int c = 0; c < output.getNumChannels(); ++c)
        {
            auto* b = new VariantBuffer (output.getNumSamples());

            if (output.getNumSamples() > 0)
                juce::FloatVectorOperations::copy (b->getWritePointer(), output.getReadPointer (c), output.getNumSamples());

            channels.add (juce::var (b));
        }

        auto* result = new juce::DynamicObject();
        result->setProperty ("channels", channels);
        result->setProperty ("finished", finished);
        result->setProperty ("progress", progress);

        // The render thread counts as an audio thread while it renders, and the scripting
        // thread takes no work from audio threads: it leaves the list while it posts.
        auto& ks = getMainController()->getKillStateHandler();
        const bool wasAudioThread = ! ks.isMessageThread() && ks.removeCurrentAudioThreadId();

        finishFunction.call (juce::var (result));

        if (wasAudioThread && ! finished)
            ks.addAudioThreadId();
    }

    WeakCallbackHolder finishFunction;
};

/** playBuffer's side of the controller's preview: one job per preview, the current one
    reporting its position at every interface tick and its end once.

    Threads: play runs on the calling (scripting or message) thread; the job timers tick and
    the end arrives (handleAsyncUpdate) on the message thread; previewStateChanged may come
    from the thread that stops or starts a preview. The lock guards `current` and
    `endedJobId` against those threads. A job is deleted on the message thread only (its
    timer may be ticking there).

    Lock order: the updater's timer lock, then the controller's preview lock, then this
    handler's lock. A tick holds the timer lock while it reads the preview position, and the
    controller holds its preview lock while it tells this handler of a change; so nothing that
    takes the timer lock (starting, stopping or deleting a job) runs under this handler's
    lock: a job leaves `current` under the lock and is stopped or deleted after it. */
class Engine::PreviewHandler : public ControlledObject,
                               public juce::AsyncUpdater,
                               public BufferPreviewListener
{
public:
    class Job : public ControlledObject,
                public PooledUIUpdater::SimpleTimer
    {
    public:
        Job (Engine& engine, MainController* mc, const juce::var& data, const juce::var& function, double rate, int id)
            : ControlledObject (mc),
              SimpleTimer (mc->getGlobalUIUpdater(), false),
              bufferData (data),
              callback (engine.getOwner(), &engine, function, 2),
              fileSampleRate (rate),
              jobId (id)
        {
            callback.holdStrongReference();
            args.add (false, 0.0);

            // One buffer, or the first two buffers of an array; a mono preview plays on both
            // sides. The shortest buffer sets the length, so every channel has its samples.
            auto take = [this] (const juce::var& v)
            {
                if (auto* b = VariantBuffer::fromVar (v); b != nullptr && numChannels < 2)
                {
                    channels[numChannels++] = b->getWritePointer();
                    length = length < 0 ? b->size : juce::jmin (length, b->size);
                }
            };

            if (auto* list = bufferData.getArray())
                for (const auto& v : *list)
                    take (v);
            else
                take (bufferData);

            if (numChannels == 1)
            {
                channels[1] = channels[0];
                numChannels = 2;
            }
        }

        ~Job() override { detachFromUpdater(); }

        bool canPlay() const noexcept { return numChannels > 0 && length > 0 && channels[0] != nullptr; }

        juce::AudioSampleBuffer getBuffer() { return juce::AudioSampleBuffer (channels, numChannels, length); }

        void sendCallback (bool isPlaying, double progress)
        {
            args.set (0, isPlaying);
            args.set (1, progress);

            if (callback.canCallNow())
                callback.call (args.getRawDataPointer(), 2);

            if (! isPlaying)
                stop();
        }

        void timerCallback() override
        {
            const auto position = getMainController()->getPreviewBufferPosition();

            // -1: the preview has ended; its end report follows from the handler.
            if (position >= 0 && length > 0)
                sendCallback (true, (double) position / (double) length);
        }

        int length = -1;
        float* channels[2] = {};
        int numChannels = 0;
        juce::Array<juce::var> args;
        juce::var bufferData; // keeps the script buffers alive while they play
        WeakCallbackHolder callback;
        double fileSampleRate = 0.0;
        const int jobId;
    };

    explicit PreviewHandler (MainController* mc) : ControlledObject (mc)
    {
        mc->addPreviewListener (this);
    }

    ~PreviewHandler() override
    {
        cancelPendingUpdate();

        if (auto* mc = getMainController())
        {
            mc->removePreviewListener (this);
            mc->stopBufferToPlay();
        }

        std::unique_ptr<Job> last;

        {
            const juce::ScopedLock sl (lock);
            last = std::move (current);
        }

        deleteOnMessageThread (std::move (last));
    }

    void play (Engine& engine, const juce::var& bufferData, const juce::var& function, double rate)
    {
        auto* mc = getMainController();
        mc->stopBufferToPlay();

        auto job = std::make_unique<Job> (engine, mc, bufferData, function, rate, ++lastJobId);

        if (! job->canPlay())
        {
            deleteOnMessageThread (std::move (job));
            return;
        }

        // The controller copies the samples (a long one first here, then on the loading
        // thread), so the script may change or drop its buffers afterwards.
        mc->setBufferToPlay (job->getBuffer(), rate);
        job->start();

        std::unique_ptr<Job> previous;

        {
            const juce::ScopedLock sl (lock);
            previous = std::move (current);
            current = std::move (job);
        }

        deleteOnMessageThread (std::move (previous));
    }

    void previewStateChanged (bool isPlaying, const juce::AudioSampleBuffer&) override
    {
        if (isPlaying)
            return;

        // The end belongs to the job that is current now; a job made later never hears it.
        {
            const juce::ScopedLock sl (lock);
            endedJobId = current != nullptr ? current->jobId : 0;
        }

        triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override
    {
        Job* ended = nullptr;

        {
            const juce::ScopedLock sl (lock);

            if (current != nullptr && current->jobId == endedJobId)
            {
                endedJobId = 0;
                ended = current.get();
            }
        }

        // Called after the lock is released (see the lock order above): the report stops the
        // job's timer. The job stays alive meanwhile: jobs are deleted on the message thread
        // only, which is this thread.
        if (ended != nullptr)
            ended->sendCallback (false, 1.0);
    }

private:
    static void deleteOnMessageThread (std::unique_ptr<Job> job)
    {
        if (job == nullptr)
            return;

        if (juce::MessageManager::existsAndIsCurrentThread())
            return;

        std::shared_ptr<Job> shared (std::move (job));
        juce::MessageManager::callAsync ([shared] {});
    }

    juce::CriticalSection lock;
    std::unique_ptr<Job> current;
    int endedJobId = 0;
    int lastJobId = 0;
};

Engine::~Engine()
{
    // The render thread stops and the preview ends before the rest of the Engine goes.
    renderer.reset();
    previewHandler.reset();
}

void Engine::playBuffer (juce::var bufferData, juce::var callback, double fileSampleRate)
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (mc == nullptr)
        return;

    if (! (fileSampleRate > 0.0))
    {
        auto* root = mc->getMainSynthChain();
        fileSampleRate = root != nullptr && root->getSampleRate() > 0.0 ? root->getSampleRate() : mc->getSampleRate();
    }

    if (previewHandler == nullptr)
        previewHandler = std::make_shared<PreviewHandler> (mc);

    previewHandler->play (*this, bufferData, callback, fileSampleRate);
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
