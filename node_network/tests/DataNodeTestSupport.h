#pragma once

#include "AudioNodeTestSupport.h"

#include <atomic>
#include <thread>

/** Helpers of the data-driven node tests (lookups, data control nodes, audio-file nodes):
    the numpy reference script of fixtures/data_nodes and a writer that holds a data lock on
    another thread. */
namespace nodeflow::testfamily
{

inline constexpr const char* dataReferenceScript = "node_network/tests/fixtures/data_nodes/reference.py";

/** fixtures/data_nodes/reference.py with a command; the signal goes in as float32, the
    answer comes back as float32 of the expected length. */
inline Signal runDataReference (const juce::StringArray& command, const Signal& x, size_t expected)
{
    return floatsFrom (runPythonReference (dataReferenceScript, command, x, ".f32"), expected);
}

/** The script's answers that are float64 (peak_hz, drand48), count of them. */
inline std::vector<double> runDataReferenceDoubles (const juce::StringArray& command, const Signal& x, size_t count)
{
    const auto mb = runPythonReference (dataReferenceScript, command, x, ".f64");
    std::vector<double> result (count, 0.0);

    if (mb.getSize() == count * sizeof (double))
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
