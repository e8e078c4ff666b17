// Send effects and send containers: what a send gives its container, what the container plays,
// the connection by id (pending, deleted), their state and their audio callbacks' allocations.

#include "core/main_controller/MainController.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/tests/SynthTestProcessors.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/SendEffect.h"
#include "modules/synths/AudioLooper.h"
#include "modules/synths/SendContainer.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quor;

namespace send_container_tests
{
// Makes send effects and send containers in a bare MainController and runs their audio callbacks
// by hand, so that each output sample can be worked out beforehand. A send is fed a block first
// and the container is rendered after it, because a render plays what the sends have given since
// the last one. Both calls are made under the audio lock. The two are tied by the container's id:
// connectTo and a loaded state look it up at once, and prepareToPlay looks again for a container
// that was made later. The block length is shared by the preparation, the buffers and the gain
// ramp.
constexpr int blockSize = 256;

struct SendFixture : public ::testing::Test
{
    // Declared above mc, so C++ constructs it first: the module types are registered before the
    // controller exists and before a test asks a chain for one.
    struct Registration
    {
        Registration() { registerModuleTypes(); }
    } registration;

    // Gives null when the chain makes no module or one of another type, and sets the id only on a
    // real container. Sends find the container by this id. The tests don't delete the pointer; the
    // chain's handler removes the module.
    SendContainer* addContainer (const juce::String& id)
    {
        auto* c = dynamic_cast<SendContainer*> (createModuleInChain (mc.getMainSynthChain(), "SendContainer", -1));

        if (c != nullptr)
            c->setId (id);

        return c;
    }

    /** A send in the effect chain of its own silent synth (so the main chain never runs it). */
    SendEffect* addSend()
    {
        auto* holder = createModuleInChain (mc.getMainSynthChain(), "SilentSynth", -1);
        return dynamic_cast<SendEffect*> (createModuleInChain (holder, "SendFX", ModulatorSynth::EffectChain));
    }

    // Left rises from 0 to 255/256 while right stays at -0.5, so the channels differ at every
    // sample and a swapped or dropped channel shows. At i = 128 the pair is 0.5 and -0.5.
    static juce::AudioBuffer<float> ramp()
    {
        juce::AudioBuffer<float> b (2, blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            b.setSample (0, i, (float) i / blockSize);
            b.setSample (1, i, -0.5f);
        }

        return b;
    }

    /** What the container adds to a cleared buffer in one block. */
    juce::AudioBuffer<float> renderContainer (SendContainer& c)
    {
        juce::AudioBuffer<float> out (2, blockSize);
        // The container adds to what the buffer holds, so it has to start at zero for the result
        // to be the container's part alone.
        out.clear();
        const juce::ScopedLock sl (mc.getAudioLockSection());
        c.renderNextBlock (out, QuorEventBuffer());
        return out;
    }

    // Works in place on the caller's buffer, which lets a test check afterwards that the send left
    // the signal as it was.
    void sendBlock (SendEffect& s, juce::AudioBuffer<float>& b)
    {
        const juce::ScopedLock sl (mc.getAudioLockSection());
        s.applyEffect (b, 0, b.getNumSamples());
    }

    MainController mc;
};

// The tests stay inside the namespace: a using-directive here would reach the files compiled
// after this one in the same unity batch.

TEST_F (SendFixture, TheContainerPlaysWhatItsSendsGiveIt)
{
    auto* container = addContainer ("Return");
    auto* send = addSend();
    ASSERT_NE (container, nullptr) << "the synth chain's factory makes the type";
    ASSERT_NE (send, nullptr) << "the effect chain's factory makes the type";
    EXPECT_EQ (container->getName(), "Send Container");
    EXPECT_EQ (container->getNumVoices(), 0) << "it plays no notes";
    EXPECT_FLOAT_EQ (container->getAttribute (ModulatorSynth::Gain), 1.0f);
    EXPECT_FALSE (container->getEffectChain()->getFactoryType()->allowType ("HarmonicFilter")) << "no effects that need voices";
    EXPECT_TRUE (container->getEffectChain()->getFactoryType()->allowType ("SimpleGain"));

    EXPECT_TRUE (send->connectTo ("Return"));
    mc.prepareToPlay (44100.0, blockSize);
    EXPECT_EQ (send->getConnectedContainer(), container);

    // Expected output: left = leftGain * left in, right = rightFromLeft * left in + rightGain *
    // right in. With offset 1 at i = 128, left gives 0 and right gives 0.5, and the -0.5 of the
    // right input goes nowhere.
    struct Case { float gainDb; int offset; float leftGain; float rightFromLeft; float rightGain; };
    // A gain of -6.0206 dB is 10^(-6.0206 / 20), which is 0.5. At -100 dB the factor would be
    // 0.00001, which stays within the tolerance for samples below 1, so that row accepts both true
    // silence and this tiny rest.
    const Case cases[] = {
        { 0.0f, 0, 1.0f, 0.0f, 1.0f },
        { -6.0206f, 0, 0.5f, 0.0f, 0.5f },
        { -100.0f, 0, 0.0f, 0.0f, 0.0f },
        { 0.0f, 1, 0.0f, 1.0f, 0.0f }, // left into the right channel, right dropped
        { 5.0f, 0, 1.0f, 0.0f, 1.0f }, // the gain is at most 0 dB
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.gainDb) + " dB, offset " + juce::String (c.offset));
        send->setAttribute (SendEffect::Gain, c.gainDb, dispatch::DispatchType::dontDispatch);
        send->setAttribute (SendEffect::ChannelOffset, (float) c.offset, dispatch::DispatchType::dontDispatch);

        auto first = ramp(); // the block that ramps to the new gain
        sendBlock (*send, first);
        // Rendered only to take the ramped block out of the container, so that it can't mix with
        // the block measured next.
        renderContainer (*container);

        auto in = ramp();
        sendBlock (*send, in);
        auto out = renderContainer (*container);
        const auto original = ramp();

        for (int i = 0; i < blockSize; ++i)
        {
            // Compared exactly, since the send must not touch its input; the container's output
            // gets a tolerance because its gain is converted from decibels.
            ASSERT_EQ (in.getSample (0, i), original.getSample (0, i)) << "the send passes its signal unchanged";
            ASSERT_NEAR (out.getSample (0, i), c.leftGain * original.getSample (0, i), 1.0e-5f) << i;
            ASSERT_NEAR (out.getSample (1, i), c.rightFromLeft * original.getSample (0, i) + c.rightGain * original.getSample (1, i), 1.0e-5f) << i;
        }

        // No send ran since the last render, so this also shows that a block once played is not
        // played again.
        EXPECT_EQ (renderContainer (*container).getMagnitude (0, blockSize), 0.0f) << "a block without sends is silent";
    }

    // Two sends add up; a gain change ramps within its first block.
    send->setAttribute (SendEffect::ChannelOffset, 0.0f, dispatch::DispatchType::dontDispatch);
    send->setAttribute (SendEffect::Gain, 0.0f, dispatch::DispatchType::dontDispatch);
    auto* second = addSend();
    second->connectTo ("Return");
    // Prepared again so that the send added since the first preparation is ready to run too.
    mc.prepareToPlay (44100.0, blockSize);
    // Set after the preparation, so the change is ramped over the next block: the sum starts at 1
    // + 1 = 2 and ends near 1 + 0.5 = 1.5. One step of that ramp is about 0.5 / 256 = 0.002, hence
    // the wider tolerance for the last sample.
    second->setAttribute (SendEffect::Gain, -6.0206f, dispatch::DispatchType::dontDispatch);

    juce::AudioBuffer<float> ones (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, blockSize);

    auto a = ones, b = ones;
    sendBlock (*send, a);
    sendBlock (*second, b);
    auto sum = renderContainer (*container);
    EXPECT_NEAR (sum.getSample (0, 0), 2.0f, 1.0e-5f) << "the second send starts its ramp at 0 dB";
    EXPECT_NEAR (sum.getSample (0, blockSize - 1), 1.5f, 0.01f);

    // The ramp is over in this second block, so a sample from its middle already has the final
    // 1.5, now within the narrow tolerance.
    a = ones, b = ones;
    sendBlock (*send, a);
    sendBlock (*second, b);
    EXPECT_NEAR (renderContainer (*container).getSample (1, 100), 1.5f, 1.0e-5f);
}

TEST_F (SendFixture, AContainerBuiltLaterConnectsAtPreparationAndADeletedOneLeavesTheSendAlone)
{
    auto* send = addSend();
    ASSERT_NE (send, nullptr);
    EXPECT_EQ (send->getConnectionId(), "");

    // A ValueTree is a handle to shared data, so the edits below are made on a copy.
    auto stored = send->saveToValueTree().createCopy();
    stored.setProperty ("Connection", "Later", nullptr);
    stored.setProperty ("Gain", -12.0, nullptr);
    stored.setProperty ("ChannelOffset", 1.0, nullptr);
    send->loadFromValueTree (stored);
    EXPECT_EQ (send->getConnectedContainer(), nullptr);
    EXPECT_EQ (send->getConnectionId(), "Later") << "the id is kept while it waits";
    EXPECT_TRUE (send->saveToValueTree().isEquivalentTo (stored)) << send->saveToValueTree().toXmlString();

    auto* container = addContainer ("Later");
    mc.prepareToPlay (44100.0, blockSize);
    EXPECT_EQ (send->getConnectedContainer(), container);

    // The round trip of a connected send, and of the container.
    auto restored = std::make_unique<SendEffect> (&mc, send->getId());
    // The container exists by now, so loading alone connects this send, without the preparation
    // that the waiting one needed. It sits in no chain.
    restored->loadFromValueTree (send->saveToValueTree());
    EXPECT_EQ (restored->getConnectedContainer(), container);
    EXPECT_TRUE (restored->saveToValueTree().isEquivalentTo (send->saveToValueTree()));

    // Moved away from the default of 1, so that the copy can only match by reading the value from
    // the tree.
    container->setAttribute (ModulatorSynth::Gain, 0.5f, dispatch::DispatchType::dontDispatch);
    const auto containerTree = container->saveToValueTree();
    SendContainer copy (&mc, "Later");
    copy.loadFromValueTree (containerTree);
    EXPECT_TRUE (copy.saveToValueTree().isEquivalentTo (containerTree)) << copy.saveToValueTree().toXmlString();
    // Destroyed before the container goes, so that the send in the chain is the one connected send
    // left at the removal.
    restored.reset();

    // The container deleted: the send is unconnected and still passes its signal.
    mc.getMainSynthChain()->getHandler()->remove (container);
    // From here on the container pointer is dangling; only the send may be asked.
    EXPECT_EQ (send->getConnectedContainer(), nullptr);
    auto in = ramp();
    sendBlock (*send, in);
    EXPECT_EQ (in.getSample (0, 100), ramp().getSample (0, 100));

    // The answer tells whether a container is connected now, not whether the id was taken: both
    // calls give false, yet the first keeps its id to wait for and the second clears it.
    EXPECT_FALSE (send->connectTo ("NoSuchContainer"));
    EXPECT_EQ (send->getConnectionId(), "NoSuchContainer") << "pending";
    EXPECT_FALSE (send->connectTo (""));
    EXPECT_EQ (send->getConnectionId(), "") << "an empty id disconnects";
}

TEST_F (SendFixture, TheReturnDoublesALooperThatSendsAtFullGain)
{
    test::startEngineRunning (mc);
    auto* looper = dynamic_cast<AudioLooper*> (createModuleInChain (mc.getMainSynthChain(), "AudioLooper", -1));
    // In the looper's own effect chain, unlike addSend's, so rendering the looper also runs the
    // send.
    auto* send = dynamic_cast<SendEffect*> (createModuleInChain (looper, "SendFX", ModulatorSynth::EffectChain));
    auto* container = addContainer ("Return");
    ASSERT_TRUE (looper != nullptr && send != nullptr && container != nullptr);

    // One second of constant level at the rate prepared below, so the reading doesn't depend on
    // the position. A call of level plays 8 * 256 = 2048 of the 48000 samples.
    juce::AudioBuffer<float> ones (2, 48000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 0.5f, ones.getNumSamples());

    looper->getAudioFileBuffer().loadFromBuffer (ones, 48000.0);
    looper->setAttribute (AudioLooper::LoopEnabled, 1.0f, dispatch::DispatchType::dontDispatch);
    looper->setAttribute (ModulatorSynth::Gain, 1.0f, dispatch::DispatchType::dontDispatch);
    send->connectTo ("Return");
    mc.prepareToPlay (48000.0, blockSize);

    int eventId = 0;
    // Plays one note for eight blocks and gives a left sample from the middle of the last, by when
    // the start of the note and the ramp of the send gain are past.
    auto level = [&] (float sendGainDb)
    {
        send->setAttribute (SendEffect::Gain, sendGainDb, dispatch::DispatchType::dontDispatch);
        QuorEventBuffer events;
        QuorEvent note (QuorEvent::Type::NoteOn, 60, 127, 1);
        note.setEventId (++eventId);
        events.addEvent (note);
        juce::AudioBuffer<float> out (2, blockSize);
        double last = 0.0;

        for (int block = 0; block < 8; ++block)
        {
            out.clear();
            const juce::ScopedLock sl (mc.getAudioLockSection());
            // The order of the synth chain: the looper (and its send), then the container.
            looper->renderNextBlock (out, block == 0 ? events : QuorEventBuffer());
            // Adds to the buffer the looper has just written, so the sample read is the dry signal
            // plus its returned copy.
            container->renderNextBlock (out, QuorEventBuffer());
            last = out.getSample (0, blockSize / 2);
        }

        // Ends the note, so that the next call doesn't measure two notes on top of each other.
        looper->killAllVoices();
        return last;
    };

    const double dry = level (-100.0f);
    const double withReturn = level (0.0f);
    // Guards the division below: a silent looper would make the ratio meaningless.
    ASSERT_GT (std::abs (dry), 1.0e-4);
    EXPECT_NEAR (withReturn / dry, 2.0, 1.0e-3);

    // The callbacks of a connected send and of the container never allocate.
    auto in = ramp();
    juce::AudioBuffer<float> out (2, blockSize);
    const juce::ScopedLock sl (mc.getAudioLockSection());
    // Made after the buffers and the lock, so that their allocations aren't counted.
    test::ScopedAllocationCounter counter;
    send->applyEffect (in, 0, blockSize);
    container->renderNextBlock (out, QuorEventBuffer());
    EXPECT_EQ (counter.getNumAllocations(), 0);
}

} // namespace send_container_tests
