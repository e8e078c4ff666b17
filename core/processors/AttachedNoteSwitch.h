#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace quor
{

/** Sixteen event ids: positions 0 to 14 hold the ids of the notes attached to one note
    (0 marks a free position; attached ids fill from position 0), position 15 holds the id
    of that note. */
struct AttachedNoteEntry
{
    static constexpr int numAttached = 15;
    static constexpr int noteIdPosition = 15;

    std::array<uint16_t, 16> ids {};
};

/** A fixed table of 256 entries of which the first numUsed are in use. */
struct AttachedNoteTable
{
    static constexpr int capacity = 256;

    std::array<AttachedNoteEntry, capacity> entries {};
    int32_t numUsed = 0;
};

/** The "fix note-on after note-off" switch of a MIDI processor chain and the attached-note
    table that exists exactly while it is on.

    Thread contract: setFixNoteOnAfterNoteOff runs on the script or message thread, never
    on the audio thread. The audio thread reads the table only through a ScopedAudioAccess,
    which takes no lock and allocates nothing. A replaced or dropped table is freed only
    after every access that could have seen it has ended (the switching thread waits for
    the block in progress), so the audio thread never reads a freed table.
*/
class AttachedNoteSwitch
{
public:
    AttachedNoteSwitch() = default;
    ~AttachedNoteSwitch();

    /** Stores the switch; on installs a new empty table (replacing any earlier one, whose
        attachments are lost), off frees the table. */
    void setFixNoteOnAfterNoteOff (bool shouldBeOn);

    bool isFixNoteOnAfterNoteOffEnabled() const noexcept { return fixNoteOnAfterNoteOff.load(); }

    /** Audio thread: the table (or null) stays valid while this object lives. */
    class ScopedAudioAccess
    {
    public:
        explicit ScopedAudioAccess (AttachedNoteSwitch& s) noexcept : owner (s)
        {
            owner.numReaders.fetch_add (1);
            table = owner.attachedNotes.load();
        }

        ~ScopedAudioAccess() { owner.numReaders.fetch_sub (1); }

        AttachedNoteTable* get() const noexcept { return table; }

    private:
        AttachedNoteSwitch& owner;
        AttachedNoteTable* table = nullptr;
    };

    /** For the thread that switches (script interface): the installed table or null. */
    AttachedNoteTable* getTableForWriter() const noexcept { return attachedNotes.load(); }

private:
    void replaceTable (AttachedNoteTable* newTable);

    std::atomic<bool> fixNoteOnAfterNoteOff { false };
    std::atomic<AttachedNoteTable*> attachedNotes { nullptr };
    std::atomic<int> numReaders { 0 };
};

} // namespace quor
