/*
 * Supplies the effects and the fixture that the effect chain tests share. The effects do something
 * easily predicted, such as inverting or delaying, or only write down the pieces they are given,
 * and they count their resets where a test needs it. The fixture owns a controller, a parent and a
 * chain; effects are added through its template and audio is run through its process method.
 * Records are plain public members, so read them when no other thread is rendering.
 */
#pragma once

#include "core/processors/EffectProcessorChain.h"
#include "core/tests/TestProcessors.h"

#include <vector>

namespace quor::test
{

/** Master effect that multiplies by -1 and counts its calls. */
class InvertFx : public MasterEffectProcessor
{
public:
    InvertFx (MainController* mc, const juce::String& id, bool suspendOnSilence = true)
        : MasterEffectProcessor (mc, id), suspends (suspendOnSilence) {}

    juce::Identifier getType() const override { return "InvertFx"; }
    juce::String getDescription() const override { return "gain -1"; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    bool hasTail() const override { return false; }
    bool isSuspendedOnSilence() const override { return suspends; }
    void reset() override { ++numResets; }

    // The call count tells an effect that was skipped from one whose output merely looks
    // unchanged, as with a silent block.
    void applyEffect (juce::AudioBuffer<float>& b, int start, int n) override
    {
        ++numApplied;
        b.applyGain (start, n, -1.0f);
    }

    bool suspends;
    int numApplied = 0;
    int numResets = 0;
};

/** Master effect that delays each channel by a fixed number of samples (a tail). */
class DelayFx : public MasterEffectProcessor
{
public:
    // There are two delay lines, so the effect handles at most two channels. The delay has to be
    // at least one sample, because the position wraps at the line's length.
    DelayFx (MainController* mc, const juce::String& id, int delaySamples)
        : MasterEffectProcessor (mc, id), lines (2, std::vector<float> ((size_t) delaySamples, 0.0f)) {}

    juce::Identifier getType() const override { return "DelayFx"; }
    juce::String getDescription() const override { return "delay"; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    bool hasTail() const override { return true; }

    // Clears the stored samples but leaves the positions alone: in a line full of zeros it makes
    // no difference where reading goes on.
    void reset() override
    {
        ++numResets;

        for (auto& l : lines)
            std::fill (l.begin(), l.end(), 0.0f);
    }

    // Each line is a ring that holds the last samples of its channel. With a delay of 4, the input
    // at sample 0 is written to slot 0 and read back at sample 4, when the position has wrapped.
    // The positions are members, so the delay carries on across blocks.
    void applyEffect (juce::AudioBuffer<float>& b, int start, int n) override
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
        {
            auto& line = lines[(size_t) c];
            auto* d = b.getWritePointer (c, start);

            for (int i = 0; i < n; ++i)
            {
                // Read before the overwrite: this slot holds the oldest sample, and writing first
                // would turn the delay into a plain pass-through.
                const float out = line[pos[c]];
                line[pos[c]] = d[i];
                pos[c] = (pos[c] + 1) % line.size();
                d[i] = out;
            }
        }
    }

    std::vector<std::vector<float>> lines;
    size_t pos[2] = { 0, 0 };
    int numResets = 0;
};

class CountingMonoFx : public MonophonicEffectProcessor
{
public:
    CountingMonoFx (MainController* mc, const juce::String& id) : MonophonicEffectProcessor (mc, id) {}
    juce::Identifier getType() const override { return "CountingMonoFx"; }
    juce::String getDescription() const override { return "mono"; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    bool hasTail() const override { return false; }
    // Leaves the audio alone and notes the start and length of the piece, which shows how the base
    // class divides a block.
    void applyEffect (juce::AudioBuffer<float>&, int start, int n) override { pieces.push_back ({ start, n }); }
    std::vector<std::pair<int, int>> pieces;
};

// Records voice, start and length for each piece it is asked to process. The block render is
// empty, so entries come from the per-voice path alone.
class TestVoiceFx : public VoiceEffectProcessor
{
public:
    TestVoiceFx (MainController* mc, const juce::String& id, int voices = 4) : VoiceEffectProcessor (mc, id, voices) {}
    juce::Identifier getType() const override { return "TestVoiceFx"; }
    juce::String getDescription() const override { return "voice"; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    bool hasTail() const override { return tail; }
    bool isSuspendedOnSilence() const override { return true; }
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}
    void applyEffect (int voice, juce::AudioBuffer<float>&, int start, int n) override { pieces.push_back ({ voice, start, n }); }

    // The comparison is what allows whole vectors of pieces to be checked against an expected
    // list.
    struct Piece { int voice, start, length; bool operator== (const Piece& o) const { return voice == o.voice && start == o.start && length == o.length; } };
    std::vector<Piece> pieces;
    bool tail = true;
};

/** A controller, a parent module and its effect chain prepared at 44.1 kHz. */
struct EffectChainFixture
{
    // Prepares the chain straight away, so effects are added to a chain that already knows its
    // rate and block size.
    explicit EffectChainFixture (int blockSize = 512)
        : parent (&mc, "Synth"), chain (std::make_unique<EffectProcessorChain> (&parent, "FX", 1))
    {
        chain->prepareToPlay (44100.0, blockSize);
    }

    ~EffectChainFixture()
    {
        // Deletes the chain while parent and controller still exist, then waits for the deletions
        // that were put off.
        chain.reset();
        TreeFixture::waitForDeferredDeletions();
    }

    // Builds the effect with the controller as first argument and passes the rest on. The null
    // sibling appends it to its family. The returned pointer is for inspection and must not be
    // deleted by the test.
    template <class T, class... Args>
    T* add (Args&&... args)
    {
        auto* p = new T (&mc, std::forward<Args> (args)...);
        chain->getHandler()->add (p, nullptr);
        return p;
    }

    /** One block under the audio lock, as the controller runs it. */
    void process (juce::AudioBuffer<float>& b)
    {
        // The same lock guards changes made from other threads, so the chain stays as it is for
        // the whole block.
        const juce::ScopedLock sl (mc.getAudioLockSection());
        // Comes before the effects are processed and covers the whole buffer.
        chain->preRenderCallback (b, 0, b.getNumSamples());
        chain->processMasterEffects (b, events);
    }

    // Members are constructed in this order and destroyed in reverse: the parent needs the
    // controller, and the chain needs the parent.
    MainController mc;
    TestGain parent;
    std::unique_ptr<EffectProcessorChain> chain;
    QuorEventBuffer events;
};

} // namespace quor::test
