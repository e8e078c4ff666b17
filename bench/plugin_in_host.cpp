// The product as a host runs it, against the clipper node alone in the same process:
// - instantiation: load the VST3 instance, prepare it, process the first block; time and
//   heap and resident-memory growth, against building, preparing and running the bare node;
// - CPU per second of stereo audio through the whole plug-in (wrapper, front end, engine,
//   master effect; through JUCE's hosting class, through the plug-in's own layers only, and
//   the processor alone) against the node alone on the same signal with the same settings, idle
//   (the bench signal at the shipped settings) and driven (noise at +6 dBFS into Input
//   +6 dB, Drive 6 dB into both stages, ceiling -6 dB, true-peak guard, link on);
// - the plug-in's file size.
// Each figure is printed with its ratio to the node measured in the same run, beside the
// machine's load average.
//
// Usage: bench_plugin_in_host [rounds, default 9]
//        bench_plugin_in_host --start [rounds]
//            the instantiation figures only (time, its split, memory)
//        bench_plugin_in_host --hold plugin|direct <instances>
//            makes the instances and ends the process with them alive, for a heap profiler's
//            list of what they hold (heaptrack: its "leaked" allocations).
//        bench_plugin_in_host --steps
//            the first instance's resident growth by step (the library loaded, the host's
//            scan, create, prepare, first block), each with the mappings that grew most, and
//            how the library's resident code lies in the 64 kB windows a page fault maps.
//        bench_plugin_in_host --run plugin|layers|direct|node idle|driven <oversample 0..4> [blocks]
//            runs one workload only, for an instruction count of its processing
//            (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*runSignal*').

#include "tools/audio/RealtimeTestSignal.h"
#include "bench/BareClipperNode.h"
#include "bench/BenchArguments.h"
#include "bench/BenchSignal.h"
#include "bench/PluginInHost.h"
#include "bench/ResidentSize.h"
#include "project/nodes/Factory.h"
#include "test_support/quor_test/ResidentCode.h"
#include "test_support/quor_test/ThreadCpuTime.h"
#include "tools/platform/HeadlessApplication.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace quor::bench::plugin_in_host;

double residentMegabytes()
{
    return (double) quor::bench::residentKilobytes() / 1024.0;
}

/** Heap bytes in use (small blocks and mapped ones), in MB: unlike the resident size it
    does not hide an allocation behind memory freed earlier. */
double heapMegabytes()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

/** The bare clipper node, as the node runner builds it, with the workload's settings. */
struct BareNode : quor::bench::BareClipperNode
{
    BareNode (float oversample, const Workload& w = idle) : BareClipperNode (sampleRate, blockSize, nodeSettingsOf (w, oversample)) {}
};

/** The plug-in's own layers, called as a host calls them but without JUCE's hosting class:
    the VST3 instance's audio processor interface gets the block straight (no parameter
    changes, no events), so its wrapper, front end, engine, master effect and node run and
    nothing else. JUCE's hosting class walks the change flag of every parameter each block,
    153 of them with the wrapper's 130 MIDI controller stand-ins (2,103 while the wrapper had one
    per channel and controller); that walk is the host's, not the plug-in's. One block through the hosting class first delivers the
    workload's settings, which travel with the host's parameter changes. */
struct PluginLayers
{
    PluginLayers (float oversample, const Workload& w = idle) : product (oversample, w)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        product.process (block);

        struct FindComponent : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } found;

        product.hosted.getInstance().getExtensions (found);
        auto* component = found.component;

        if (component == nullptr || component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) != Steinberg::kResultOk
            || processor == nullptr)
            throw quor::host::HostError ("the plug-in's component has no audio processor interface");
    }

    ~PluginLayers()
    {
        if (processor != nullptr)
            processor->release();
    }

    void process (juce::AudioBuffer<float>& block)
    {
        float* channels[2] = { block.getWritePointer (0), block.getWritePointer (1) };
        Steinberg::Vst::AudioBusBuffers input {}, output {};
        input.numChannels = output.numChannels = 2;
        input.channelBuffers32 = output.channelBuffers32 = channels;

        Steinberg::Vst::ProcessData data {};
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = block.getNumSamples();
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        processor->process (data);
    }

    HostedProduct product;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
};

template <typename Processor>
double runSignal (Processor& processor, const juce::AudioBuffer<float>& signal, juce::AudioBuffer<float>& block)
{
    const auto start = Clock::now();

    for (int b = 0; b < numBlocks; ++b)
    {
        block.copyFrom (0, 0, signal, 0, b * blockSize, blockSize);
        block.copyFrom (1, 0, signal, 1, b * blockSize, blockSize);
        processor.process (block);
    }

    return millisecondsSince (start);
}

/** The product's limits for an instance's start and memory. */
constexpr double instantiationLineMilliseconds = 60.0, firstResidentLineMB = 20.0, heapPerInstanceLineMB = 10.0;

struct Instantiation
{
    double milliseconds = 0.0, residentMB = 0.0, heapMB = 0.0;
};

/** Creates, prepares and runs the first block with the shipped settings; the memory is
    read while the object lives. */
template <typename Processor>
Instantiation instantiate()
{
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();

    const auto residentBefore = residentMegabytes();
    const auto heapBefore = heapMegabytes();
    const auto start = Clock::now();
    Processor processor (2.0f);
    processor.process (block);
    Instantiation result { millisecondsSince (start), 0.0, 0.0 };
    result.residentMB = residentMegabytes() - residentBefore;
    result.heapMB = heapMegabytes() - heapBefore;
    return result;
}

void measureInstantiation (int rounds)
{
    // The first instance also loads the library into the process and scans it (JUCE's scan
    // builds and destroys one instance), as a host's first insert of a new plug-in does; the
    // host keeps the scanned description for every later instance, as a DAW's list does.
    const auto firstNode = instantiate<BareNode>();
    const auto firstPlugin = instantiate<HostedProduct>();

    std::vector<double> nodeTimes, pluginTimes, nodeMemory, pluginMemory;

    for (int r = 0; r < rounds; ++r)
    {
        const auto n = instantiate<BareNode>();
        const auto p = instantiate<HostedProduct>();
        nodeTimes.push_back (n.milliseconds);
        pluginTimes.push_back (p.milliseconds);
        nodeMemory.push_back (n.heapMB);
        pluginMemory.push_back (p.heapMB);
    }

    const auto nodeTime = median (nodeTimes), pluginTime = median (pluginTimes);
    std::printf ("instantiation (create, prepare, first block), first in the process: plug-in %.1f ms, node alone %.2f ms\n",
                 firstPlugin.milliseconds, firstNode.milliseconds);
    std::printf ("instantiation, median of %d: plug-in %.1f ms, node alone %.2f ms, plug-in / node %.1f\n", rounds, pluginTime, nodeTime,
                 pluginTime / juce::jmax (1.0e-6, nodeTime));
    std::printf ("memory growth, first in the process: resident plug-in %.1f MB, node alone %.1f MB; heap plug-in %.2f MB, node alone %.2f MB\n",
                 firstPlugin.residentMB, firstNode.residentMB, firstPlugin.heapMB, firstNode.heapMB);
    std::printf ("heap in use per instance, median of %d: plug-in %.2f MB, node alone %.2f MB, plug-in / node %.1f\n", rounds,
                 median (pluginMemory), median (nodeMemory), median (pluginMemory) / juce::jmax (0.001, median (nodeMemory)));

    // The product's lines: each figure as a share of its limit (at most 1.00 meets it).
    const auto line = [] (const char* what, double figure, double limit, const char* unit)
    {
        std::printf ("  %s %.1f %s of its line %.0f %s: %.2f (%s)\n", what, figure, unit, limit, unit, figure / limit,
                     figure <= limit ? "within" : "over");
    };
    line ("instantiation median", pluginTime, instantiationLineMilliseconds, "ms");
    line ("first-instance resident growth", firstPlugin.residentMB, firstResidentLineMB, "MB");
    line ("heap per instance", median (pluginMemory), heapPerInstanceLineMB, "MB");
}

/** Where the plug-in's instantiation time goes: loading the instance (the front end with its
    module tree and interface script), preparing, the first block. */
void splitPluginInstantiation (int rounds)
{
    std::vector<double> create, createCpu, prepare, firstBlock;

    for (int r = 0; r < rounds; ++r)
    {
        auto start = Clock::now();
        std::unique_ptr<quor::host::HostedPlugin> made;
        const auto cpuSeconds = quor::test::threadSecondsFor ([&made]
        {
            made = std::make_unique<quor::host::HostedPlugin> (QUOR_VST3_BUNDLE, sampleRate, blockSize);
        });
        create.push_back (millisecondsSince (start));
        createCpu.push_back (1000.0 * cpuSeconds);
        auto& hosted = *made;

        auto& p = hosted.getInstance();
        start = Clock::now();
        quor::prepareStereo (p, sampleRate, blockSize);
        prepare.push_back (millisecondsSince (start));

        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        juce::MidiBuffer midi;
        start = Clock::now();
        p.processBlock (block, midi);
        firstBlock.push_back (millisecondsSince (start));
    }

    std::printf ("plug-in instantiation split, median of %d: create %.1f ms (CPU time of the creating thread %.1f ms), prepare %.1f ms, "
                 "first block %.2f ms\n",
                 rounds, median (create), median (createCpu), median (prepare), median (firstBlock));
}

template <typename Product>
void measureProcessing (float oversample, const char* label, const Workload& w, int rounds)
{
    BareNode node (oversample, w);
    Product product (oversample, w);
    const auto signal = makeSignal (w);
    juce::AudioBuffer<float> block (2, blockSize);
    const auto audioSeconds = (double) signal.getNumSamples() / sampleRate;
    const auto loadBefore = loadAverage();

    // Pairs of adjacent runs in alternating order; the median of the pair ratios resists
    // the load of other processes.
    std::vector<double> ratios, nodeTimes;

    for (int r = 0; r < rounds + 1; ++r)
    {
        double n = 0.0, p = 0.0;

        if (r % 2 == 0)
        {
            n = runSignal (node, signal, block);
            p = runSignal (product, signal, block);
        }
        else
        {
            p = runSignal (product, signal, block);
            n = runSignal (node, signal, block);
        }

        if (r == 0)
            continue; // warm-up

        ratios.push_back (p / n);
        nodeTimes.push_back (n);
    }

    const auto ratio = median (ratios);
    const auto nodeMsPerSecond = median (nodeTimes) / audioSeconds;
    std::printf ("CPU per second of stereo audio, %s, %s: node alone %.2f ms, plug-in / node %.4f (overhead %+.2f %%), load average %.1f-%.1f\n",
                 label, w.name, nodeMsPerSecond, ratio, (ratio - 1.0) * 100.0, loadBefore, loadAverage());
}

/** JUCE's hosting class's share: the plug-in through it against the plug-in's own layers alone
    (the same instance type, the same signal), as thread CPU time paired in turns. Its line is
    2 % at 1x, where the node is cheapest and a fixed cost per block weighs most. The figure
    scatters by a point or more; bench/hosting_class_instructions.sh counts it in instructions. */
void measureHostingClassShare (float oversample, const char* label, const Workload& w, int rounds)
{
    HostedProduct hosted (oversample, w);
    PluginLayers layers (oversample, w);
    const auto signal = makeSignal (w);
    juce::AudioBuffer<float> block (2, blockSize);
    const auto loadBefore = loadAverage();
    const auto ratio = quor::bench::medianPairedRatio (rounds, [&] { runSignal (layers, signal, block); },
                                                       [&] { runSignal (hosted, signal, block); });
    constexpr double linePercent = 2.0;
    const auto share = (ratio - 1.0) * 100.0;
    std::printf ("JUCE's hosting class, %s, %s: through it / the plug-in's layers alone %.4f, share %+.2f %% of its line %.0f %% (%s), "
                 "load average %.1f-%.1f\n",
                 label, w.name, ratio, share, linePercent, share <= linePercent ? "within" : "over", loadBefore, loadAverage());
}

/** One workload through the plug-in or the node only, for an instruction count. */
int runOne (const char* which, const Workload& w, float oversample, int blocks)
{
    const auto signal = makeSignal (w);
    juce::AudioBuffer<float> block (2, blockSize);

    for (int b = 0; b < blocks / numBlocks + 1; ++b)
    {
        if (std::strcmp (which, "plugin") == 0)
        {
            HostedProduct product (oversample, w);
            runSignal (product, signal, block);
        }
        else if (std::strcmp (which, "direct") == 0)
        {
            DirectProduct product (oversample, w);
            runSignal (product, signal, block);
        }
        else if (std::strcmp (which, "layers") == 0)
        {
            PluginLayers product (oversample, w);
            runSignal (product, signal, block);
        }
        else
        {
            BareNode node (oversample, w);
            runSignal (node, signal, block);
        }
    }

    return 0;
}

/** The process's resident memory by what is mapped (a file, the heap, anonymous memory,
    thread stacks), with the part of it that is written to (a library's relocated data, the
    heap) as against pages read from the file: where a resident figure comes from. */
struct MappingTotal
{
    std::string name;
    long residentKb = 0, dirtyKb = 0, anonymousKb = 0;
};

std::vector<MappingTotal> residentByMapping()
{
    std::vector<MappingTotal> totals;
    MappingTotal* current = nullptr;

    if (auto* f = std::fopen ("/proc/self/smaps", "r"))
    {
        char line[4096];

        while (std::fgets (line, sizeof (line), f) != nullptr)
        {
            long kb = 0;

            if (std::sscanf (line, "Rss: %ld kB", &kb) == 1)
            {
                if (current != nullptr)
                    current->residentKb += kb;
            }
            else if (std::sscanf (line, "Private_Dirty: %ld kB", &kb) == 1)
            {
                if (current != nullptr)
                    current->dirtyKb += kb;
            }
            else if (std::sscanf (line, "Anonymous: %ld kB", &kb) == 1)
            {
                if (current != nullptr)
                    current->anonymousKb += kb;
            }
            else if (const char *dash = std::strchr (line, '-'), *space = std::strchr (line, ' ');
                     dash != nullptr && space != nullptr && dash < space && std::isxdigit ((unsigned char) line[0]))
            {
                // A mapping's first line: address range, permissions, offset, device, inode, path.
                // A library's mappings are told apart by their permissions (code, read-only
                // data, relocated data).
                char permissions[8] = "", path[4096] = "";
                std::sscanf (line, "%*s %7s %*s %*s %*s %4095[^\n]", permissions, path);
                const std::string name = path[0] != 0 ? std::string (path) + (path[0] == '/' ? std::string (" ") + permissions : std::string())
                                                      : std::string ("(anonymous)");
                auto it = std::find_if (totals.begin(), totals.end(), [&] (const MappingTotal& t) { return t.name == name; });
                current = it != totals.end() ? &*it : &totals.emplace_back (MappingTotal { name });
            }
        }

        std::fclose (f);
    }

    return totals;
}

/** Prints the largest resident mappings; with an earlier snapshot, what each grew by since. */
void printResidentByMapping (const std::vector<MappingTotal>& before = {}, size_t rows = 14)
{
    auto totals = residentByMapping();

    for (auto& t : totals)
    {
        auto it = std::find_if (before.begin(), before.end(), [&] (const MappingTotal& b) { return b.name == t.name; });

        if (it != before.end())
        {
            t.residentKb -= it->residentKb;
            t.dirtyKb -= it->dirtyKb;
            t.anonymousKb -= it->anonymousKb;
        }
    }

    std::sort (totals.begin(), totals.end(), [] (const MappingTotal& a, const MappingTotal& b) { return a.residentKb > b.residentKb; });

    for (size_t i = 0; i < std::min (totals.size(), rows); ++i)
        std::printf ("  resident %s%7.2f MB (written %6.2f MB, anonymous %6.2f MB)  %s\n", before.empty() ? "" : "+", (double) totals[i].residentKb / 1024.0,
                     (double) totals[i].dirtyKb / 1024.0, (double) totals[i].anonymousKb / 1024.0, totals[i].name.c_str());
}

/** How the library's resident code lies (see quor::test::ResidentCode): after the
    instantiation rounds, what a host's first steps with the plug-in brought into memory. */
void printLibraryCodeWindows (const juce::File& library)
{
    const auto code = quor::test::residentCodeOf (library.getFullPathName().toStdString());
    std::printf ("the library's code: %.1f of %.1f MB resident, in %lu of its %lu 64 kB windows (%lu of them resident in full)\n",
                 (double) code.residentBytes / (1024.0 * 1024.0), (double) code.codeBytes / (1024.0 * 1024.0), code.touchedWindows,
                 code.windows, code.fullWindows);
}

/** The bundle's library file (Contents/x86_64-linux/<name>.so); a file that does not exist
    when the bundle has none. */
juce::File findPluginLibrary()
{
    const auto found = juce::File (QUOR_VST3_BUNDLE).getChildFile ("Contents/x86_64-linux").findChildFiles (juce::File::findFiles, false, "*.so");
    return found.isEmpty() ? juce::File() : found.getFirst();
}

/** The first instance's steps one by one, as a host takes them (load the library, scan it,
    create an instance from the scanned description, prepare, run a block), with the resident
    memory each step adds and the mappings that grew most in it. */
void printResidentGrowthBySteps()
{
    const juce::File bundle (QUOR_VST3_BUNDLE);
    const auto library = findPluginLibrary();
    auto mappings = residentByMapping();
    auto resident = residentMegabytes();
    auto heap = heapMegabytes();
    const auto step = [&] (const char* what)
    {
        std::printf ("%s: resident +%.1f MB, heap in use +%.2f MB\n", what, residentMegabytes() - resident, heapMegabytes() - heap);
        printResidentByMapping (mappings, 6);
        mappings = residentByMapping();
        resident = residentMegabytes();
        heap = heapMegabytes();
    };

    // The host's own load comes later and finds the library in the process: loaded here first,
    // its static initialisers and relocations are a step of their own.
    // Out of the page cache first (where no other process maps it), so that what the steps
    // bring in is read by their own page faults, not mapped whole from the large folios a
    // library just linked or copied is cached in (quor::test::dropFromPageCache).
    juce::DynamicLibrary loaded;
    quor::test::dropFromPageCache (library.getFullPathName().toStdString());

    if (! library.existsAsFile() || ! loaded.open (library.getFullPathName()))
        throw quor::host::HostError ("the plug-in's library could not be loaded");

    step ("library loaded");

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
        throw quor::host::HostError ("no VST3 plug-in could be loaded from the bundle");

    step ("scanned (an instance made and destroyed)");

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);

    if (instance == nullptr)
        throw quor::host::HostError ("the plug-in could not be instantiated: " + error.toStdString());

    step ("created");
    quor::prepareStereo (*instance, sampleRate, blockSize);
    step ("prepared");

    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    juce::MidiBuffer midi;
    instance->processBlock (block, midi);
    step ("first block");
    printLibraryCodeWindows (library);
    instance->releaseResources();
}

void printFileSize()
{
    const auto library = findPluginLibrary();

    if (library.existsAsFile())
        std::printf ("plug-in file: %s, %.1f MB\n", library.getFileName().toRawUTF8(), (double) library.getSize() / (1024.0 * 1024.0));
}
} // namespace

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);

    return runPluginBench ([&arguments]
    {
        if (arguments.size() >= 4 && arguments.is (1, "--hold"))
        {
            // Instances made one after another, each prepared and run for a block, then the
            // process ends with them alive: a heap profiler's list of what was never freed
            // is then what they hold.
            std::vector<std::unique_ptr<DirectProduct>> direct;
            std::vector<std::unique_ptr<HostedProduct>> hosted;
            juce::AudioBuffer<float> block (2, blockSize);
            const auto residentBefore = residentMegabytes();
            const auto mappingsBefore = residentByMapping();

            for (int i = 0; i < arguments.wholeNumber (3, 1, 1); ++i)
            {
                block.clear();

                if (arguments.is (2, "direct"))
                    direct.emplace_back (std::make_unique<DirectProduct> (2.0f))->process (block);
                else
                    hosted.emplace_back (std::make_unique<HostedProduct> (2.0f))->process (block);
            }

            std::printf ("heap in use with %d instances: %.2f MB, resident %.1f MB (grown by %.1f MB)\n", (int) (direct.size() + hosted.size()),
                         heapMegabytes(), residentMegabytes(), residentMegabytes() - residentBefore);
            printResidentByMapping();
            std::printf ("grown since before the first instance:\n");
            printResidentByMapping (mappingsBefore);
            std::fflush (stdout);
            std::_Exit (0);
        }

        if (arguments.is (1, "--steps"))
        {
            printResidentGrowthBySteps();
            return 0;
        }

        if (arguments.size() >= 5 && arguments.is (1, "--run"))
        {
            const auto result = runOne (arguments.word (2), arguments.is (3, "driven") ? driven : idle, (float) arguments.number (4, 0.0),
                                        arguments.wholeNumber (5, numBlocks, 1));
            return result;
        }

        const bool startOnly = arguments.is (1, "--start");
        const int rounds = arguments.wholeNumber (startOnly ? 2 : 1, 9, 1);
        std::printf ("load average at the start: %.1f\n", loadAverage());
        printFileSize();

        measureInstantiation (rounds);
        printLibraryCodeWindows (findPluginLibrary());
        splitPluginInstantiation (rounds);

        if (startOnly)
        {
            return 0;
        }

        std::printf ("through the VST3 layers (the plug-in's wrapper and the host's classes, as a DAW runs it):\n");

        for (const auto* w : { &idle, &driven })
        {
            measureProcessing<HostedProduct> (0.0f, "1x", *w, rounds);
            measureProcessing<HostedProduct> (2.0f, "4x linear phase (as shipped)", *w, rounds);
        }

        std::printf ("the plug-in's own layers (its VST3 wrapper, front end, engine, master effect and node; not the host's class):\n");

        for (const auto* w : { &idle, &driven })
        {
            measureProcessing<PluginLayers> (0.0f, "1x", *w, rounds);
            measureProcessing<PluginLayers> (2.0f, "4x linear phase (as shipped)", *w, rounds);
        }

        for (const auto* w : { &idle, &driven })
            measureHostingClassShare (0.0f, "1x", *w, rounds);

        std::printf ("the plug-in's processor alone (front end, engine, master effect and node; no VST3 layer):\n");

        for (const auto* w : { &idle, &driven })
        {
            measureProcessing<DirectProduct> (0.0f, "1x", *w, rounds);
            measureProcessing<DirectProduct> (2.0f, "4x linear phase (as shipped)", *w, rounds);
        }

        return 0;
    });
}
