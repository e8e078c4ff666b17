#include "core/processors/AttachedNoteSwitch.h"

#include <thread>

namespace quor
{

AttachedNoteSwitch::~AttachedNoteSwitch()
{
    replaceTable (nullptr);
}

void AttachedNoteSwitch::setFixNoteOnAfterNoteOff (bool shouldBeOn)
{
    fixNoteOnAfterNoteOff.store (shouldBeOn);
    replaceTable (shouldBeOn ? new AttachedNoteTable() : nullptr);
}

void AttachedNoteSwitch::replaceTable (AttachedNoteTable* newTable)
{
    auto* old = attachedNotes.exchange (newTable);

    if (old == nullptr)
        return;

    // A reader that loaded the old pointer raised the count before loading it, so once the
    // count was seen at 0 after the exchange, nobody can still hold the old table.
    while (numReaders.load() != 0)
        std::this_thread::yield();

    delete old;
}

} // namespace quor
