#pragma once

// What the plug-in benches share: the workloads, the product as a host loads it (through
// JUCE's hosting class) and as this process makes it (the processor alone), and the clocks.

#include "bench/BenchSignal.h"
#include "HostedPlugin.h"
#include "project/frontend/PluginCreation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace quor::bench::plugin_in_host
{
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 512;
inline constexpr int numBlocks = 190; // about 2 s of stereo audio per run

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

double loadAverage()
{
    double load[1] {};
    return getloadavg (load, 1) == 1 ? load[0] : -1.0;
}

using Clock = std::chrono::steady_clock;

inline double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** CPU time of the calling thread in ms: on a loaded machine the wall time of a start-up
    grows with the load, the creating thread's own work does not. */
double threadCpuMilliseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

inline double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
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
    message loop runs a moment before playback, as in a DAW's idle session. */
struct HostedProduct
{
    HostedProduct (float oversample, const Workload& w = idle) : hosted (QUOR_VST3_BUNDLE, sampleRate, blockSize)
    {
        if (! w.pluginSettings.empty() || oversample != 2.0f)
        {
            for (const auto& [name, normalised] : w.pluginSettings)
                set (name, normalised);

            set ("Oversampling", oversample / 4.0f);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
        }

        hosted.prepareStereo (sampleRate, blockSize);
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
        if (! w.pluginSettings.empty() || oversample != 2.0f)
        {
            for (const auto& [name, normalised] : w.pluginSettings)
                set (name, normalised);

            set ("Oversampling", oversample / 4.0f);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
        }

        processor->enableAllBuses();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    ~DirectProduct() { processor->releaseResources(); }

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
} // namespace quor::bench::plugin_in_host
