// A plug-in for the tests of the VST3 wrapper the product is built with (plugin/CMakeLists.txt):
// the same wrapper around a processor that passes its input through and keeps, for each block
// the wrapper runs it in, the block's length and the play position the block reached it with.
// Its state is that record (a value tree), so a host reads what each block saw with the
// ordinary getState call. A new prepare or any state given to it starts a new record, but for
// the four texts that suspend or resume its processing and have a thread of its own hold or
// release its callback lock (plugin/CMakeLists.txt names them), which keep the record. Suspending
// or resuming takes the lock as suspendProcessing does: give either before the lock is held or
// after it is let go, never in between (the message thread would wait for the probe's thread).
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace
{
/** Holds a lock on a thread of its own, from hold() until release(), as another thread of a
    plug-in does while it changes what its audio depends on. Both calls come from one thread (the
    host's message thread, through the probe's state) and return once the lock is held or let go,
    so the blocks a host sends in between find it held. */
class LockHolder
{
public:
    explicit LockHolder (const juce::CriticalSection& l) : lock (l) {}
    ~LockHolder() { release(); }

    void hold()
    {
        if (thread.joinable())
            return;

        thread = std::thread ([this]
        {
            const juce::ScopedLock sl (lock);
            held.signal();
            released.wait();
        });

        held.wait();
    }

    void release()
    {
        if (! thread.joinable())
            return;

        released.signal();
        thread.join();
    }

private:
    const juce::CriticalSection& lock;
    juce::WaitableEvent held, released;
    std::thread thread;
};

/** True when the bytes are exactly the text given (no terminating zero). */
bool areText (const void* data, int size, const char* text)
{
    return size >= 0 && (size_t) size == std::strlen (text) && std::memcmp (data, text, (size_t) size) == 0;
}

class PositionProbe : public juce::AudioProcessor
{
public:
    PositionProbe()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return JucePlugin_Name; }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        const auto in = layout.getMainInputChannelSet(), out = layout.getMainOutputChannelSet();
        return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
    }

    void prepareToPlay (double, int) override
    {
        // Room for every block of a test's run, taken before the audio runs: the audio thread
        // only fills it (a block past its end is not kept).
        blocks.clear();
        blocks.reserve (maxBlocks);
    }

    void releaseResources() override {}

    bool supportsDoublePrecisionProcessing() const override { return true; }

    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer&) override { keep (audio.getNumSamples(), false); }
    void processBlock (juce::AudioBuffer<double>& audio, juce::MidiBuffer&) override { keep (audio.getNumSamples(), false); }
    void processBlockBypassed (juce::AudioBuffer<float>& audio, juce::MidiBuffer&) override { keep (audio.getNumSamples(), true); }
    void processBlockBypassed (juce::AudioBuffer<double>& audio, juce::MidiBuffer&) override { keep (audio.getNumSamples(), true); }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override
    {
        juce::ValueTree record ("Blocks");

        for (const auto& b : blocks)
        {
            juce::ValueTree block ("Block");
            block.setProperty ("samples", b.numSamples, nullptr);
            block.setProperty ("bypassed", b.bypassed, nullptr);

            if (b.position.has_value())
                writePosition (*b.position, block);

            record.appendChild (block, nullptr);
        }

        juce::MemoryOutputStream out (destination, false);
        record.writeToStream (out);
    }

    void setStateInformation (const void* data, int size) override
    {
        if (areText (data, size, QUOR_PROBE_SUSPEND_PROCESSING))
            suspendProcessing (true);
        else if (areText (data, size, QUOR_PROBE_RESUME_PROCESSING))
            suspendProcessing (false);
        else if (areText (data, size, QUOR_PROBE_HOLD_CALLBACK_LOCK))
            callbackLockHolder.hold();
        else if (areText (data, size, QUOR_PROBE_RELEASE_CALLBACK_LOCK))
            callbackLockHolder.release();
        else
            blocks.clear();
    }

private:
    static constexpr size_t maxBlocks = 1 << 16;

    struct Block
    {
        int numSamples = 0;
        bool bypassed = false;
        std::optional<juce::AudioPlayHead::PositionInfo> position;
    };

    void keep (int numSamples, bool bypassed)
    {
        if (blocks.size() >= blocks.capacity())
            return;

        Block b;
        b.numSamples = numSamples;
        b.bypassed = bypassed;

        if (auto* head = getPlayHead())
            if (auto p = head->getPosition())
                b.position = *p;

        blocks.push_back (b);
    }

    static void writePosition (const juce::AudioPlayHead::PositionInfo& p, juce::ValueTree& block)
    {
        const auto optional = [&] (const char* name, auto value)
        {
            if (value.hasValue())
                block.setProperty (name, *value, nullptr);
        };

        // 64-bit counts as text: a var keeps them whole, a value tree's stream as they are.
        if (auto samples = p.getTimeInSamples())
            block.setProperty ("timeInSamples", juce::String (*samples), nullptr);

        if (auto ns = p.getHostTimeNs())
            block.setProperty ("hostTimeNs", juce::String (*ns), nullptr);

        optional ("timeInSeconds", p.getTimeInSeconds());
        optional ("bpm", p.getBpm());
        optional ("ppq", p.getPpqPosition());
        optional ("barStart", p.getPpqPositionOfLastBarStart());

        if (auto sig = p.getTimeSignature())
        {
            block.setProperty ("numerator", sig->numerator, nullptr);
            block.setProperty ("denominator", sig->denominator, nullptr);
        }

        if (auto loop = p.getLoopPoints())
        {
            block.setProperty ("loopStart", loop->ppqStart, nullptr);
            block.setProperty ("loopEnd", loop->ppqEnd, nullptr);
        }

        block.setProperty ("playing", p.getIsPlaying(), nullptr);
        block.setProperty ("recording", p.getIsRecording(), nullptr);
        block.setProperty ("looping", p.getIsLooping(), nullptr);
    }

    std::vector<Block> blocks;
    LockHolder callbackLockHolder { getCallbackLock() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PositionProbe)
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PositionProbe();
}
