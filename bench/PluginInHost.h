#pragma once

// What the plug-in benches share: the workloads, the product as a host loads it (through
// JUCE's hosting class) and as this process makes it (the processor alone), and the clocks.

#include "bench/BenchReport.h"
#include "bench/BenchSignal.h"
#include "bench/PairedRatio.h"
#include "HostedPlugin.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTree.h"
#include "project/frontend/PluginCreation.h"
#include "tools/platform/HeadlessApplication.h"
#include "tools/platform/XDisplayName.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quor::bench::plugin_in_host
{
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 512;
inline constexpr int numBlocks = 190; // about 2 s of stereo audio per run

using quor::bench::loadAverage;
using quor::bench::median;

/** A signal and the settings both the node and the plug-in run it with (the rest as shipped):
    the node's parameters by name with plain values, the plug-in's by parameter name with
    normalised values (the same settings). */
struct Workload
{
    const char* name;
    bool drivenNoise;
    std::vector<std::pair<const char*, double>> nodeSettings;
    std::vector<std::pair<const char*, float>> pluginSettings;
};

inline const Workload idle { "idle", false, {}, {} };
inline const Workload driven { "driven",
                        true,
                        { { "Input", 6.0 }, { "Drive", 6.0 }, { "Stage2", 6.0 }, { "Ceiling", -6.0 }, { "CeilingGuard", 2.0 }, { "StereoLink", 1.0 } },
                        { { "Input Gain", 0.75f }, { "Clipper 1 Drive", 0.5f }, { "Clipper 2 Drive", 1.0f }, { "Clipper 2 Ceiling", 0.5f },
                          { "Ceiling Guard", 1.0f }, { "Stereo Link", 1.0f } } };

using Clock = std::chrono::steady_clock;

inline double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** The longest a product may take to apply its settings: past it the bench says which
    setting did not arrive and measures anyway. */
inline constexpr int settleLimitMilliseconds = 5000;

/** Runs the message loop in short steps until applied() holds or settleLimitMilliseconds
    pass; returns whether it held. */
inline bool runMessageLoopUntil (const std::function<bool()>& applied)
{
    const auto end = Clock::now() + std::chrono::milliseconds (settleLimitMilliseconds);
    auto* mm = juce::MessageManager::getInstance();

    while (! applied())
    {
        if (Clock::now() >= end)
            return applied();

        mm->runDispatchLoopUntil (5);
    }

    return true;
}

/** Whether a value read back is the one that was set (a float's rounding apart). */
inline bool readsBack (double read, double set)
{
    return std::abs (read - set) <= 1.0e-4 * juce::jmax (1.0, std::abs (set));
}

/** The settings a workload gives, with the oversampling: the plug-in's by parameter name
    (normalised) and the node's by attribute name (plain). */
inline std::vector<std::pair<const char*, float>> pluginSettingsOf (const Workload& w, float oversample)
{
    auto settings = w.pluginSettings;
    settings.emplace_back ("Oversampling", oversample / 4.0f);
    return settings;
}

inline std::vector<std::pair<const char*, double>> nodeSettingsOf (const Workload& w, float oversample)
{
    auto settings = w.nodeSettings;
    settings.emplace_back ("Oversample", (double) oversample);
    return settings;
}

/** Whether a product runs with settings other than the shipped ones. */
inline bool changesSettings (const Workload& w, float oversample)
{
    return ! w.pluginSettings.empty() || oversample != 2.0f;
}

inline juce::AudioBuffer<float> makeSignal (const Workload& w)
{
    if (! w.drivenNoise)
        return quor::bench::makeBenchSignal (blockSize * numBlocks);

    juce::AudioBuffer<float> b (2, blockSize * numBlocks);
    juce::Random r (7);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, 2.0f * (2.0f * r.nextFloat() - 1.0f));

    return b;
}

/** The VST3 instance with a stereo layout, prepared, with the same settings as the node.
    Settings other than the shipped ones are applied by the plug-in's script thread, so the
    message loop runs before playback, as in a DAW's idle session, until the parameters read
    back what was set (at most settleLimitMilliseconds). */
struct HostedProduct
{
    HostedProduct (float oversample, const Workload& w = idle) : hosted (QUOR_VST3_BUNDLE, sampleRate, blockSize)
    {
        if (changesSettings (w, oversample))
        {
            const auto settings = pluginSettingsOf (w, oversample);

            for (const auto& [name, normalised] : settings)
                set (name, normalised);

            // The clipper inside the instance lies behind the VST3 layers: what the host can
            // read back is each parameter's value as the plug-in reports it.
            if (! runMessageLoopUntil ([this, &settings] { return settingsReadBack (settings); }))
                std::printf ("(the plug-in did not report its settings within %d ms: its figures may not be of the same settings)\n",
                             settleLimitMilliseconds);
        }

        hosted.prepareStereo (sampleRate, blockSize);
    }

    bool settingsReadBack (const std::vector<std::pair<const char*, float>>& settings) const
    {
        for (const auto& [name, normalised] : settings)
            for (auto* p : hosted.getAutomatableParameters())
                if (p->getName (128) == name && ! readsBack (p->getValue(), normalised))
                    return false;

        return true;
    }

    void set (const juce::String& name, float normalised)
    {
        try
        {
            hosted.findParameter (name).setValueNotifyingHost (normalised);
        }
        catch (const quor::host::HostError&)
        {
            std::printf ("(the plug-in has no parameter \"%s\": its figures are not of the same settings)\n", name.toRawUTF8());
        }
    }

    void process (juce::AudioBuffer<float>& block) { process (block, midi); }
    void process (juce::AudioBuffer<float>& block, juce::MidiBuffer& events) { hosted.getInstance().processBlock (block, events); }

    quor::host::HostedPlugin hosted;
    juce::MidiBuffer midi;
};

/** The product's processor made in this process, without the VST3 layers (the wrapper in the
    library and the host's VST3 classes, which keep a queue per parameter, the 2,080 MIDI CC
    stand-ins included): front end, engine, master effect and node. */
struct DirectProduct
{
    DirectProduct (float oversample, const Workload& w = idle) : processor (quor::createPluginFilterBody())
    {
        if (changesSettings (w, oversample))
        {
            for (const auto& [name, normalised] : pluginSettingsOf (w, oversample))
                set (name, normalised);

            // The interface script's control callbacks set the clipper's attributes on the
            // script thread: wait until each reads back the node's setting.
            const auto expected = nodeSettingsOf (w, oversample);

            if (! runMessageLoopUntil ([this, &expected] { return attributesReadBack (expected); }))
                std::printf ("(the clipper did not take its settings within %d ms: its figures may not be of the same settings)\n",
                             settleLimitMilliseconds);
        }

        processor->enableAllBuses();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    ~DirectProduct() { processor->releaseResources(); }

    /** The clipper effect of the product's module tree, or null. */
    quor::Processor* findClipper() const
    {
        auto* controller = dynamic_cast<quor::MainController*> (processor.get());
        return controller != nullptr ? quor::findProcessorWithId (controller->getMainSynthChain(), "OrvoClipFX") : nullptr;
    }

    bool attributesReadBack (const std::vector<std::pair<const char*, double>>& expected) const
    {
        auto* clipper = findClipper();

        if (clipper == nullptr)
            return false;

        for (const auto& [name, value] : expected)
        {
            const auto index = quor::getParameterIndexForName (clipper, name);

            if (index < 0 || ! readsBack (clipper->getAttribute (index), value))
                return false;
        }

        return true;
    }

    void set (const juce::String& name, float normalised)
    {
        for (auto* p : processor->getParameters())
            if (p->getName (128) == name)
                p->setValueNotifyingHost (normalised);
    }

    void process (juce::AudioBuffer<float>& block) { process (block, midi); }
    void process (juce::AudioBuffer<float>& block, juce::MidiBuffer& events) { processor->processBlock (block, events); }

    std::unique_ptr<juce::AudioProcessor> processor;
    juce::MidiBuffer midi;
};

/** The plug-in writes its settings when it goes: a temporary folder, named to the plug-in in
    the environment, keeps them out of the user's folder. Delete it before the process ends. */
inline juce::File makeTemporaryAppData()
{
    const auto folder = juce::File::createTempFile ("bench-plugin-appdata");
    folder.createDirectory();
    setenv ("QUOR_APPDATA_DIR", folder.getFullPathName().toRawUTF8(), 1);
    return folder;
}
/** Opens the host's own connection to the X display, when there is one, and keeps it until
    JUCE's shut-down objects go, as every host with a window of its own does. Without it the
    plug-in's message thread is the display's only client: when an instance that was alone
    goes, its connection closes, an X server without clients resets (Xvfb does unless started
    with -noreset), and the next instance's message thread waits in XOpenDisplay until the
    reset ends, about 35 ms of its creation that no host with a window sees. */
inline void holdHostDisplayConnection()
{
    if (! quor::XDisplayName::isNamed())
        return;

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        std::printf ("the host holds a connection to the display of its own, as a host with a window does\n");
}

/** Runs a plug-in bench's body as its program: a headless application with JUCE running, the
    host's own display connection (holdHostDisplayConnection) and the plug-in's settings in a
    temporary folder. A plug-in that cannot be loaded is said so and ends the program with 1;
    otherwise the body's result is the program's. The folder and JUCE's shut-down objects go
    before the program ends. */
template <typename Body>
int runPluginBench (Body&& body)
{
    quor::installHeadlessApplicationFactory();
    const juce::ScopedJuceInitialiser_GUI juce;
    holdHostDisplayConnection();
    const auto appData = makeTemporaryAppData();
    int result = 1;

    try
    {
        result = body();
    }
    catch (const quor::host::HostError& e)
    {
        std::printf ("cannot load the plug-in: %s\n", e.what());
    }

    appData.deleteRecursively();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
} // namespace quor::bench::plugin_in_host
