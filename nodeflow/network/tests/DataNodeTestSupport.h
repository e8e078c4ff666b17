#pragma once

#include "AudioNodeTestSupport.h"

#include <atomic>
#include <thread>

/** Helpers of the data-driven node tests (lookups, data control nodes, audio-file nodes):
    the numpy reference script of fixtures/data_nodes and a writer that holds a data lock on
    another thread. */
namespace nodeflow::testfamily
{

/** fixtures/data_nodes/reference.py with a command; the signal goes in as float32, the
    answer comes back as float32 of the expected length. */
inline Signal runDataReference (const juce::StringArray& command, const Signal& x, size_t expected)
{
    const auto script = juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
                            .getChildFile ("nodeflow/network/tests/fixtures/data_nodes/reference.py");
    const juce::TemporaryFile in (".f32"), out (".f32");
    writeFloats (in.getFile(), x);
    juce::StringArray args { "/usr/bin/python3", script.getFullPathName(), in.getFile().getFullPathName(), out.getFile().getFullPathName() };
    args.addArray (command);
    juce::String output;
    EXPECT_EQ (quor::test::runProgram (args, &output, 60000), 0) << output;
    return readFloats (out.getFile(), expected);
}

/** The script's answers that are float64 (peak_hz, drand48), count of them. */
inline std::vector<double> runDataReferenceDoubles (const juce::StringArray& command, const Signal& x, size_t count)
{
    const auto script = juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
                            .getChildFile ("nodeflow/network/tests/fixtures/data_nodes/reference.py");
    const juce::TemporaryFile in (".f32"), out (".f64");
    writeFloats (in.getFile(), x);
    juce::StringArray args { "/usr/bin/python3", script.getFullPathName(), in.getFile().getFullPathName(), out.getFile().getFullPathName() };
    args.addArray (command);
    juce::String output;
    EXPECT_EQ (quor::test::runProgram (args, &output, 60000), 0) << output;
    std::vector<double> result (count, 0.0);
    juce::MemoryBlock mb;

    if (out.getFile().loadFileAsData (mb) && mb.getSize() == count * sizeof (double))
        std::memcpy (result.data(), mb.getData(), mb.getSize());
    else
        ADD_FAILURE() << "the reference wrote no " << count << " doubles";

    return result;
}

/** Holds the lock's write side on another thread for the scope. */
struct ForeignWriter
{
    explicit ForeignWriter (quor::ReadWriteSpinLock& l)
        : thread ([this, &l] {
              const quor::ReadWriteSpinLock::ScopedWriteLock sl (l);
              locked = true;

              while (! release.load())
                  std::this_thread::yield();
          })
    {
        while (! locked.load())
            std::this_thread::yield();
    }

    ~ForeignWriter()
    {
        release = true;
        thread.join();
    }

    std::atomic<bool> locked { false }, release { false };
    std::thread thread;
};

} // namespace nodeflow::testfamily
