/*
 * Checks that the switch has a note table only while it is on, first on one thread and then with a
 * reader racing the thread that switches. The switching side looks at the table through
 * getTableForWriter(), the reader through a ScopedAudioAccess that it holds for as long as it uses
 * the table.
 */
#include "core/processors/AttachedNoteSwitch.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quor;

TEST (AttachedNoteSwitch, TableExistsExactlyWhileTheSwitchIsOn)
{
    AttachedNoteSwitch s;
    EXPECT_FALSE (s.isFixNoteOnAfterNoteOffEnabled());
    EXPECT_EQ (s.getTableForWriter(), nullptr);

    s.setFixNoteOnAfterNoteOff (false); // off when never on: nothing happens
    EXPECT_EQ (s.getTableForWriter(), nullptr);

    s.setFixNoteOnAfterNoteOff (true);
    auto* table = s.getTableForWriter();
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->numUsed, 0);
    EXPECT_EQ (table->entries[255].ids[15], 0);

    table->entries[0].ids[15] = 7;
    table->numUsed = 1;
    s.setFixNoteOnAfterNoteOff (true); // on again: a new, empty table
    // The table is fetched afresh, since the pointer taken before the second switch-on may refer
    // to a freed one.
    ASSERT_NE (s.getTableForWriter(), nullptr);
    EXPECT_EQ (s.getTableForWriter()->numUsed, 0);
    EXPECT_EQ (s.getTableForWriter()->entries[0].ids[15], 0);

    s.setFixNoteOnAfterNoteOff (false);
    s.setFixNoteOnAfterNoteOff (false);
    EXPECT_EQ (s.getTableForWriter(), nullptr);
    EXPECT_FALSE (s.isFixNoteOnAfterNoteOffEnabled());
}

// Run under the thread sanitizer: the audio thread reads tables while another thread
// switches them on and off; no table may be freed under a reader.
TEST (AttachedNoteSwitch, AudioThreadNeverReadsAFreedTable)
{
    AttachedNoteSwitch s;
    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };

    std::thread audio ([&] {
        while (! done.load())
        {
            // Scoped to one pass of the loop, so access is given up and taken again between reads
            // and the writer gets its turn.
            const AttachedNoteSwitch::ScopedAudioAccess access (s);

            if (auto* t = access.get())
            {
                // Summing touches the table's memory so the sanitizer can see a bad read; nobody
                // writes to these tables, so the sum must be 0.
                int sum = t->numUsed;

                for (const auto& e : t->entries)
                    sum += e.ids[15];

                if (sum != 0)
                    ADD_FAILURE() << "a new table must be empty";
            }

            ++reads;
        }
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 3000;

    // Runs at least 2000 switches, then goes on until the reader has made 2000 passes or 3 seconds
    // are over. The pattern is off, on, on, so a table is both removed and replaced by another
    // while being read.
    for (int i = 0; i < 2000 || (reads.load() < 2000 && juce::Time::getMillisecondCounter() < deadline); ++i)
        s.setFixNoteOnAfterNoteOff ((i % 3) != 0);

    // Must come before join(), which would otherwise wait for a loop that never ends.
    done = true;
    audio.join();
    EXPECT_GT (reads.load(), 0);
}
