#pragma once

#include "NetworkTestFixture.h"

#include "node_network/data/DataWrapper.h"
#include "node_network/nodes/InterpretedNode.h"
#include "quor_test/ExternalProgram.h"

#include <cmath>
#include <cstring>
#include <vector>

/** Helpers of the audio node tests (filters, jdsp, fx, core): a fixture that makes one
    library node in a network of its own, runs signals through it, and calls sox and the
    python references (node_network/tests/fixtures/audio_nodes/reference.py). */
namespace nodeflow::testfamily
{

using Signal = std::vector<float>;
using Channels = std::vector<Signal>;

inline Signal noiseSignal (int n, int seed, float level = 0.5f)
{
    juce::Random r (seed);
    Signal x ((size_t) n);

    for (auto& s : x)
        s = (r.nextFloat() * 2.0f - 1.0f) * level;

    return x;
}

inline Signal impulseSignal (int n, int position = 0)
{
    Signal x ((size_t) n, 0.0f);
    x[(size_t) position] = 1.0f;
    return x;
}

inline void writeFloats (const juce::File& f, const Signal& x)
{
    f.replaceWithData (x.data(), sizeof (float) * x.size());
}

/** The first `expected` samples of a float file (sox's delay writes more). */
inline Signal readFloats (const juce::File& f, size_t expected)
{
    Signal y (expected, 0.0f);
    juce::MemoryBlock data;

    if (f.loadFileAsData (data) && data.getSize() >= sizeof (float) * expected)
        std::memcpy (y.data(), data.getData(), sizeof (float) * expected);
    else
        ADD_FAILURE() << "no " << expected << " samples in " << f.getFullPathName();

    return y;
}

/** sox over a mono float signal: `sox -t f32 -r <rate> -c 1 in -t f32 out <effects>`. */
inline Signal runSox (const Signal& x, double sampleRate, const juce::StringArray& effects)
{
    const juce::TemporaryFile in (".f32"), out (".f32");
    writeFloats (in.getFile(), x);

    juce::StringArray args { "sox", "-t", "f32", "-r", juce::String ((int) sampleRate), "-c", "1", in.getFile().getFullPathName(),
                             "-t", "f32", out.getFile().getFullPathName() };
    args.addArray (effects);
    juce::String output;
    EXPECT_EQ (quor::test::runProgram (args, &output, 60000), 0) << output;
    return readFloats (out.getFile(), x.size());
}

/** Runs a python reference script of the source tree (path below QUOR_SOURCE_DIR) as
    `script <input> <output> <command...>`: the signal goes in as float32 and the file the
    script wrote comes back (outSuffix names its kind for the script). */
inline juce::MemoryBlock runPythonReference (const char* scriptPath, const juce::StringArray& command, const Signal& x,
                                             const char* outSuffix)
{
    const auto script = juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {})).getChildFile (scriptPath);
    const juce::TemporaryFile in (".f32"), out (outSuffix);
    writeFloats (in.getFile(), x);

    juce::StringArray args { "/usr/bin/python3", script.getFullPathName(), in.getFile().getFullPathName(), out.getFile().getFullPathName() };
    args.addArray (command);
    juce::String output;
    EXPECT_EQ (quor::test::runProgram (args, &output, 60000), 0) << output;

    juce::MemoryBlock mb;
    out.getFile().loadFileAsData (mb);
    return mb;
}

/** The first `expected` float32 values of a block (zeros and a failure when it holds fewer). */
inline Signal floatsFrom (const juce::MemoryBlock& mb, size_t expected)
{
    Signal y (expected, 0.0f);

    if (mb.getSize() >= expected * sizeof (float))
        std::memcpy (y.data(), mb.getData(), expected * sizeof (float));
    else
        ADD_FAILURE() << "the reference wrote " << mb.getSize() << " bytes, fewer than " << expected << " floats";

    return y;
}

/** The python reference script with a command and arguments; the signal goes in as
    float32, the answer comes back as float32 of the expected length. */
inline Signal runReference (const juce::StringArray& command, const Signal& x, size_t expected)
{
    return floatsFrom (runPythonReference ("node_network/tests/fixtures/audio_nodes/reference.py", command, x, ".f32"), expected);
}

inline double rmsDifference (const Signal& a, const Signal& b, size_t from = 0)
{
    double sum = 0.0;
    size_t n = 0;

    for (size_t i = from; i < juce::jmin (a.size(), b.size()); ++i, ++n)
        sum += ((double) a[i] - (double) b[i]) * ((double) a[i] - (double) b[i]);

    return n > 0 ? std::sqrt (sum / (double) n) : 0.0;
}

inline double maxDifference (const Signal& a, const Signal& b, size_t from = 0)
{
    double d = 0.0;

    for (size_t i = from; i < juce::jmin (a.size(), b.size()); ++i)
        d = juce::jmax (d, std::abs ((double) a[i] - (double) b[i]));

    return d;
}

inline bool allFinite (const Channels& c)
{
    for (const auto& ch : c)
        for (auto s : ch)
            if (! std::isfinite (s))
                return false;

    return true;
}

/** One library node (by factory path) in a network of its own. */
struct AudioNodeFixture : public NetworkFixture
{
    /** Builds the network around the node and prepares it; the node is "n". */
    NodeBase* make (const juce::String& path, bool poly = false, double sampleRate = 44100.0, int blockSize = 512, int numChannels = 2)
    {
        build (makeNetworkTree ("net", { makeNodeTree (path, "n") }), poly);
        prepare (sampleRate, blockSize, numChannels);
        return node ("n");
    }

    OpaqueNode& opaque (NodeBase* n = nullptr)
    {
        n = n != nullptr ? n : node ("n");

        if (auto* s = dynamic_cast<InterpretedNode*> (n))
            return s->getOpaqueNode();

        return dynamic_cast<InterpretedModNode&> (*n).getOpaqueNode();
    }

    /** The hosted object as T (a node class or its data wrapper). */
    template <typename T>
    T& object (NodeBase* n = nullptr)
    {
        return *static_cast<T*> (opaque (n).getObjectPtr());
    }

    void setParameter (const juce::String& name, double value, NodeBase* n = nullptr)
    {
        n = n != nullptr ? n : node ("n");
        auto* p = n->getParameterFromName (name);
        ASSERT_NE (p, nullptr) << name;
        p->setValueNow (value);
    }

    /** Runs the channels through process (ProcessBlockData&) in blocks of blockSize. */
    template <typename Process>
    static Channels runInBlocks (Channels audio, int blockSize, Process&& process)
    {
        const int num = audio.empty() ? 0 : (int) audio[0].size();

        for (int start = 0; start < num; start += blockSize)
        {
            std::vector<float*> ptrs;

            for (auto& ch : audio)
                ptrs.push_back (ch.data() + start);

            ProcessBlockData d;
            d.data = ptrs.data();
            d.numChannels = (int) ptrs.size();
            d.numSamples = juce::jmin (blockSize, num - start);
            process (d);
        }

        return audio;
    }

    /** Runs the channels through the whole network in blocks of blockSize. */
    Channels runNetwork (Channels audio, int blockSize)
    {
        return runInBlocks (std::move (audio), blockSize, [this] (ProcessBlockData& d) { network->process (d.data, d.numChannels, d.numSamples); });
    }

    /** Runs the channels through the node's opaque node alone, in blocks of blockSize. */
    Channels runNode (Channels audio, int blockSize, NodeBase* n = nullptr)
    {
        auto& o = opaque (n);
        return runInBlocks (std::move (audio), blockSize, [&o] (ProcessBlockData& d) { o.process (d); });
    }

    /** Runs the channels (one or two) frame by frame through the opaque node. */
    Channels runFrames (Channels audio, NodeBase* n = nullptr)
    {
        auto& o = opaque (n);
        const size_t num = audio.empty() ? 0 : audio[0].size();

        for (size_t i = 0; i < num; ++i)
        {
            if (audio.size() == 1)
            {
                MonoFrame f { audio[0][i] };
                o.processMonoFrame (f);
                audio[0][i] = f[0];
            }
            else
            {
                StereoFrame f { audio[0][i], audio[1][i] };
                o.processStereoFrame (f);
                audio[0][i] = f[0];
                audio[1][i] = f[1];
            }
        }

        return audio;
    }
};

} // namespace nodeflow::testfamily
