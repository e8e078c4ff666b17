/*
 * Runs two threads against one set of modulators: one feeds events and renders blocks, as an audio
 * thread would, while the other keeps changing attributes. The atomic block count ties them
 * together: the setter works until 200 blocks are done and then raises the stop flag, which ends
 * the rendering. What goes wrong is counted in atomics and judged after both threads have been
 * joined. Rendering has to stay finite and free of allocations throughout.
 */
#include "core/main_controller/MainController.h"
#include "modules/modulators/ControlModulator.h"
#include "modules/modulators/EventDataEnvelope.h"
#include "modules/modulators/LfoModulator.h"
#include "modules/modulators/MacroModulator.h"
#include "modules/modulators/MPEModulator.h"
#include "modules/modulators/PitchwheelModulator.h"
#include "modules/modulators/TableEnvelope.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quor;

TEST (ModulatorThreads, AttributesChangeWhileTheAudioThreadRenders)
{
    // Declared before the modulators, which are given its address, so it is destroyed after them.
    MainController mc;
    LfoModulator lfo (&mc, "lfo", Modulation::GainMode);
    ControlModulator cc (&mc, "cc", Modulation::GainMode);
    PitchwheelModulator wheel (&mc, "wheel", Modulation::PitchMode);
    MacroModulator macro (&mc, "macro", Modulation::GainMode);
    TableEnvelope table (&mc, "table", 4, Modulation::GainMode);
    EventDataEnvelope data (&mc, "data", 4, Modulation::GainMode);
    MPEModulator mpe (&mc, "MPEStress", 4, Modulation::GainMode);

    std::vector<TimeVariantModulator*> timeVariant { &lfo, &cc, &wheel, &macro };
    std::vector<EnvelopeModulator*> envelopes { &table, &data, &mpe };

    // Preparation is finished before either thread starts. The 256 is also the buffer size and the
    // length of each render below.
    for (auto* m : timeVariant)
        m->prepareToPlay (48000.0, 256);

    for (auto* e : envelopes)
        e->prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, nonFinite { 0 }, allocations { 0 };

    std::thread audio ([&] {
        std::vector<float> values (256), scratch (256);
        int n = 0;

        // The thread can't leave before the setter raises the flag, so each attribute change falls
        // into a time of rendering.
        while (! stop.load() || n < 200)
        {
            // Starts after the two buffers have been allocated, so they don't count, and covers
            // the events as well as the renders of one block.
            const test::ScopedAllocationCounter counter;
            const QuorEvent note (n % 2 == 0 ? QuorEvent::Type::NoteOn : QuorEvent::Type::NoteOff, (uint8_t) (60 + n % 4), 90, (uint8_t) (1 + n % 3));
            const QuorEvent controller (QuorEvent::Type::Controller, 1, (uint8_t) (n % 128), 1);

            for (auto* m : timeVariant)
            {
                m->handleQuorEvent (note);
                m->handleQuorEvent (controller);
                // Refilled for each modulator, so a bad value from one can't be carried into the
                // next and counted again.
                std::fill (values.begin(), values.end(), 1.0f);
                m->render (values.data(), scratch.data(), 0, 256);

                for (float v : values)
                    if (! std::isfinite (v))
                        nonFinite.fetch_add (1);
            }

            for (auto* e : envelopes)
            {
                e->handleQuorEvent (note);

                // Block 0 starts voice 0 and block 1 stops (1 + 3) % 4 = 0, the voice started one
                // block earlier. Blocks 2 and 3 do the same with voice 2.
                if (note.isNoteOn())
                    e->startVoice (n % 4);
                else
                    e->stopVoice ((n + 3) % 4);

                // All four voices are rendered whatever their state, so voices 1 and 3, which are
                // never started, have to give finite values too.
                for (int voice = 0; voice < 4; ++voice)
                {
                    std::fill (values.begin(), values.end(), 1.0f);
                    e->render (voice, values.data(), scratch.data(), 0, 256);

                    for (float v : values)
                        if (! std::isfinite (v))
                            nonFinite.fetch_add (1);
                }
            }

            allocations.fetch_add (counter.getNumAllocations());
            // Published as the last step, so the count the setter sees covers finished blocks.
            blocks.store (++n);
        }
    });

    std::thread setter ([&] {
        juce::Random r (7);
        const float specials[] = { std::numeric_limits<float>::quiet_NaN(), 1.0e9f, -1.0f, 0.0f };

        while (blocks.load() < 200)
        {
            // About one value in eight is a special one, such as NaN or 1.0e9; the rest lie from 0
            // up to 20.
            auto value = [&] { return r.nextInt (8) == 0 ? specials[r.nextInt (4)] : r.nextFloat() * 20.0f; };

            lfo.setAttributeDirect (r.nextInt (LfoModulator::numParameters), value());
            cc.setAttributeDirect (r.nextInt (5), value());
            wheel.setAttributeDirect (r.nextInt (3), value());
            macro.setAttributeDirect (1 + r.nextInt (3), value()); // not the macro index: no broadcaster work here
            // The offset leaves attributes 0 and 1 alone: 2 + nextInt (2) gives 2 or 3.
            table.setAttributeDirect (2 + r.nextInt (2), value());
            data.setAttributeDirect (2 + r.nextInt (3), value());
            mpe.setAttributeDirect (3 + r.nextInt (2), value()); // the intensity belongs to the message thread
            std::this_thread::yield();
        }

        stop.store (true);
    });

    setter.join();
    audio.join();

    EXPECT_GE (blocks.load(), 200);
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_EQ (allocations.load(), 0);
}
