// The product as a host runs it, against the clipper node alone in the same process:
// - instantiation: load the VST3 instance, prepare it, process the first block; time and
//   heap and resident-memory growth, against building, preparing and running the bare node;
// - CPU per second of stereo audio through the whole plug-in (wrapper, front end, engine,
//   master effect) against the node alone on the same signal with the same settings, idle
//   (the bench signal at the shipped settings) and driven (noise at +6 dBFS into Input
//   +6 dB, Drive 6 dB into both stages, ceiling -6 dB, true-peak guard, link on);
// - a burst of 10,000 MIDI events in one block (idle and driven, through the VST3 layers and
//   the processor alone): the output stays finite, the processing thread allocates nothing
//   (malloc counted as well as new) once the layers' event lists have grown to the burst,
//   and the CPU time of a burst block against the same block without MIDI;
// - the plug-in's file size.
// Each figure is printed with its ratio to the node measured in the same run, beside the
// machine's load average.
//
// Usage: bench_plugin_in_host [rounds, default 9]
//        bench_plugin_in_host --start [rounds]
//            the instantiation figures only (time, its split, memory)
//        bench_plugin_in_host --burst [rounds]
//            the MIDI burst rows only
//        bench_plugin_in_host --hold plugin|direct <instances>
//            makes the instances and ends the process with them alive, for a heap profiler's
//            list of what they hold (heaptrack: its "leaked" allocations).
//        bench_plugin_in_host --run plugin|direct|node idle|driven <oversample 0..4> [blocks]
//            runs one workload only, for an instruction count of its processing
//            (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*runSignal*').

#include "tools/audio/RealtimeTestSignal.h"
#include "bench/BenchSignal.h"
#include "HostedPlugin.h"
#include "project/frontend/PluginCreation.h"
#include "project/nodes/Factory.h"
#include "tools/platform/HeadlessApplication.h"
#include "test_support/quor_test/AllocationCounter.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 190; // about 2 s of stereo audio per run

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

const Workload idle { "idle", false, {}, {} };
const Workload driven { "driven",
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

double millisecondsSince (Clock::time_point start)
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

double residentMegabytes()
{
    long pages = 0, resident = 0;

    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (f);
    }

    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

/** Heap bytes in use (small blocks and mapped ones), in MB: unlike the resident size it
    does not hide an allocation behind memory freed earlier. */
double heapMegabytes()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

juce::AudioBuffer<float> makeSignal (const Workload& w)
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

/** The bare clipper node, as the node runner builds it: display rings bound, the given
    plain parameter values set, prepared. */
struct BareNode
{
    BareNode (float oversample, const Workload& w = idle)
    {
        factory.initOpaqueNode (&node, 0, false);

        for (int i = 0; i < node.numDataObjects[(int) sigex::ExternalData::DataType::DisplayBuffer]; ++i)
        {
            auto* ring = rings.add (new quor::SimpleRingBuffer());
            ring->setRingBufferSize (1, 512);
            node.setExternalData (sigex::ExternalData (ring), i);
        }

        for (const auto& p : node.parameters)
        {
            auto value = p.getName() == "Oversample" ? oversample : (double) p.defaultValue;

            for (const auto& [name, setting] : w.nodeSettings)
                if (p.getName() == name)
                    value = setting;

            p.callback.call (value);
        }

        node.prepare ({ sampleRate, blockSize, 2, nullptr });
    }

    ~BareNode() { node.destroyObject(); }

    void process (juce::AudioBuffer<float>& block)
    {
        float* ch[2] = { block.getWritePointer (0), block.getWritePointer (1) };
        nodeflow::ProcessBlockData d { ch, nullptr, block.getNumSamples(), 0, 2 };
        node.process (d);
    }

    project::Factory factory;
    nodeflow::OpaqueNode node;
    juce::ReferenceCountedArray<quor::SimpleRingBuffer> rings;
};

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
}

/** Where the plug-in's instantiation time goes: loading the instance (the front end with its
    module tree and interface script), preparing, the first block. */
void splitPluginInstantiation (int rounds)
{
    std::vector<double> create, createCpu, prepare, firstBlock;

    for (int r = 0; r < rounds; ++r)
    {
        auto start = Clock::now();
        const auto cpuStart = threadCpuMilliseconds();
        quor::host::HostedPlugin hosted (QUOR_VST3_BUNDLE, sampleRate, blockSize);
        create.push_back (millisecondsSince (start));
        createCpu.push_back (threadCpuMilliseconds() - cpuStart);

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

/** What a broken or hostile MIDI source sends in one block: 10,000 events spread over its
    samples, of every channel message kind on all 16 channels (notes on and off, controllers
    including the channel-mode ones, pitch bends, channel and key pressure, program changes). */
juce::MidiBuffer makeMidiBurst (int numEvents)
{
    juce::MidiBuffer burst;

    for (int i = 0; i < numEvents; ++i)
    {
        const auto channel = 1 + i % 16;
        const auto number = (i * 7) % 128;
        const auto value = (i * 13) % 128;
        const auto position = (int) ((long long) i * blockSize / numEvents);
        juce::MidiMessage m;

        switch (i % 8)
        {
            case 0: case 1: m = juce::MidiMessage::noteOn (channel, number, (juce::uint8) juce::jmax (1, value)); break;
            case 2: case 3: m = juce::MidiMessage::noteOff (channel, (number + 121) % 128, (juce::uint8) value); break;
            case 4: m = juce::MidiMessage::controllerEvent (channel, number, value); break;
            case 5: m = juce::MidiMessage::pitchWheel (channel, (i * 331) % 16384); break;
            case 6: m = i % 16 < 8 ? juce::MidiMessage::channelPressureChange (channel, value) : juce::MidiMessage::aftertouchChange (channel, number, value); break;
            default: m = juce::MidiMessage::programChange (channel, number); break;
        }

        burst.addEvent (m, position);
    }

    return burst;
}

bool isFinite (const juce::AudioBuffer<float>& block)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (! std::isfinite (block.getSample (c, i)))
                return false;

    return true;
}

/** Blocks of the workload's signal with a 10,000-event burst in every one, against the same
    blocks without MIDI, in the same instance. The first burst of the instance's life is run and
    counted apart: the event lists of the VST3 layers (the host's and the wrapper's, JUCE code
    that grows them to the largest burst seen and keeps them) may grow then. After it, a burst
    block must allocate no more than a block without MIDI: through the VST3 layers JUCE 7.0.5's
    wrapper itself allocates once a block (it copies each input bus's channel map by value
    before processing), which the rows without MIDI show. Only the processing call is timed
    (the thread's CPU time) and counted; refilling the host's MIDI buffer is outside it, as it
    is in a host. */
template <typename Product>
void measureMidiBurst (float oversample, const char* label, const Workload& w, int rounds)
{
    constexpr int burstEvents = 10000;
    constexpr int blocksPerRun = 40;
    Product product (oversample, w);
    const auto signal = makeSignal (w);
    const auto burst = makeMidiBurst (burstEvents);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer events;
    events.ensureSize ((size_t) burst.data.size() * 2);
    const auto loadBefore = loadAverage();

    bool finite = true;
    int blockIndex = 0;

    const auto runBlock = [&] (bool withBurst, int& allocations)
    {
        const auto b = blockIndex++ % numBlocks;
        block.copyFrom (0, 0, signal, 0, b * blockSize, blockSize);
        block.copyFrom (1, 0, signal, 1, b * blockSize, blockSize);
        events.clear();

        if (withBurst)
            events.addEvents (burst, 0, -1, 0);

        const auto start = threadCpuMilliseconds();
        {
            const quor::test::ScopedAllocationCounter counter;
            product.process (block, events);
            allocations += counter.getNumAllocations();
        }
        const auto elapsed = threadCpuMilliseconds() - start;
        finite = finite && isFinite (block);
        return elapsed;
    };

    int firstBurstAllocations = 0, laterAllocations = 0, plainAllocations = 0;
    runBlock (true, firstBurstAllocations);

    std::vector<double> ratios;

    for (int r = 0; r < rounds + 1; ++r)
    {
        double withBurst = 0.0, without = 0.0;

        // Burst and plain blocks alternate, so drifts of the machine reach both alike.
        for (int i = 0; i < blocksPerRun; ++i)
        {
            if ((i + r) % 2 == 0)
                withBurst += runBlock (true, laterAllocations), without += runBlock (false, plainAllocations);
            else
                without += runBlock (false, plainAllocations), withBurst += runBlock (true, laterAllocations);
        }

        if (r > 0) // the first round warms up
            ratios.push_back (withBurst / juce::jmax (1.0e-9, without));
    }

    const auto numBlocksEach = (rounds + 1) * blocksPerRun;
    std::printf ("MIDI burst of %d events a block, %s, %s: burst / no MIDI %.3f, output %s, allocations on the processing thread: "
                 "%d in the instance's first burst block, %d in %d later burst blocks, %d in as many blocks without MIDI "
                 "(the burst's own: %d); load average %.1f-%.1f\n",
                 burstEvents, label, w.name, median (ratios), finite ? "finite" : "NOT FINITE", firstBurstAllocations, laterAllocations,
                 numBlocksEach, plainAllocations, laterAllocations - plainAllocations, loadBefore, loadAverage());
}

void measureMidiBursts (int rounds)
{
    std::printf ("a MIDI burst (bad input), through the VST3 layers and the processor alone:\n");

    for (const auto* w : { &idle, &driven })
    {
        measureMidiBurst<HostedProduct> (0.0f, "VST3, 1x", *w, rounds);
        measureMidiBurst<HostedProduct> (2.0f, "VST3, 4x linear phase", *w, rounds);
        measureMidiBurst<DirectProduct> (0.0f, "processor alone, 1x", *w, rounds);
        measureMidiBurst<DirectProduct> (2.0f, "processor alone, 4x linear phase", *w, rounds);
    }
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
void printResidentByMapping (const std::vector<MappingTotal>& before = {})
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

    for (size_t i = 0; i < std::min<size_t> (totals.size(), 14); ++i)
        std::printf ("  resident %s%7.2f MB (written %6.2f MB, anonymous %6.2f MB)  %s\n", before.empty() ? "" : "+", (double) totals[i].residentKb / 1024.0,
                     (double) totals[i].dirtyKb / 1024.0, (double) totals[i].anonymousKb / 1024.0, totals[i].name.c_str());
}

void printFileSize()
{
    const juce::File bundle (QUOR_VST3_BUNDLE);
    const auto library = bundle.getChildFile ("Contents/x86_64-linux").findChildFiles (juce::File::findFiles, false, "*.so");

    if (! library.isEmpty())
        std::printf ("plug-in file: %s, %.1f MB\n", library.getFirst().getFileName().toRawUTF8(), (double) library.getFirst().getSize() / (1024.0 * 1024.0));
}
} // namespace

int main (int argc, char** argv)
{
    quor::installHeadlessApplicationFactory();
    const juce::ScopedJuceInitialiser_GUI juce;

    // The plug-in writes its settings when it goes: keep them out of the user's folder.
    const auto appData = juce::File::createTempFile ("bench-plugin-appdata");
    appData.createDirectory();
    setenv ("QUOR_APPDATA_DIR", appData.getFullPathName().toRawUTF8(), 1);

    try
    {
        if (argc >= 4 && std::strcmp (argv[1], "--hold") == 0)
        {
            // Instances made one after another, each prepared and run for a block, then the
            // process ends with them alive: a heap profiler's list of what was never freed
            // is then what they hold.
            std::vector<std::unique_ptr<DirectProduct>> direct;
            std::vector<std::unique_ptr<HostedProduct>> hosted;
            juce::AudioBuffer<float> block (2, blockSize);
            const auto residentBefore = residentMegabytes();
            const auto mappingsBefore = residentByMapping();

            for (int i = 0; i < juce::jmax (1, std::atoi (argv[3])); ++i)
            {
                block.clear();

                if (std::strcmp (argv[2], "direct") == 0)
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

        if (argc >= 5 && std::strcmp (argv[1], "--run") == 0)
        {
            const auto result = runOne (argv[2], std::strcmp (argv[3], "driven") == 0 ? driven : idle, (float) std::atof (argv[4]),
                                        argc > 5 ? std::atoi (argv[5]) : numBlocks);
            appData.deleteRecursively();
            juce::DeletedAtShutdown::deleteAll();
            return result;
        }

        const bool startOnly = argc > 1 && std::strcmp (argv[1], "--start") == 0;
        const bool burstOnly = argc > 1 && std::strcmp (argv[1], "--burst") == 0;
        const auto* roundsArgument = startOnly || burstOnly ? (argc > 2 ? argv[2] : nullptr) : (argc > 1 ? argv[1] : nullptr);
        const int rounds = roundsArgument != nullptr ? juce::jmax (1, juce::String (roundsArgument).getIntValue()) : 9;
        std::printf ("load average at the start: %.1f\n", loadAverage());
        printFileSize();

        if (burstOnly)
        {
            measureMidiBursts (rounds);
            appData.deleteRecursively();
            juce::DeletedAtShutdown::deleteAll();
            return 0;
        }

        measureInstantiation (rounds);
        splitPluginInstantiation (rounds);

        if (startOnly)
        {
            appData.deleteRecursively();
            juce::DeletedAtShutdown::deleteAll();
            return 0;
        }

        std::printf ("through the VST3 layers (the plug-in's wrapper and the host's classes, as a DAW runs it):\n");

        for (const auto* w : { &idle, &driven })
        {
            measureProcessing<HostedProduct> (0.0f, "1x", *w, rounds);
            measureProcessing<HostedProduct> (2.0f, "4x linear phase (as shipped)", *w, rounds);
        }

        std::printf ("the plug-in's processor alone (front end, engine, master effect and node; no VST3 layer):\n");

        for (const auto* w : { &idle, &driven })
        {
            measureProcessing<DirectProduct> (0.0f, "1x", *w, rounds);
            measureProcessing<DirectProduct> (2.0f, "4x linear phase (as shipped)", *w, rounds);
        }

        measureMidiBursts (rounds);
    }
    catch (const quor::host::HostError& e)
    {
        std::printf ("cannot load the plug-in: %s\n", e.what());
        appData.deleteRecursively();
        return 1;
    }

    appData.deleteRecursively();
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
