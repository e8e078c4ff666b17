#pragma once

#include "core/main_controller/KillStateHandler.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/ScopedTypeLock.h"
#include "core/processors/ProcessorTree.h"
#include "core/processors/ProcessorTypeIterator.h"

namespace quor::api_search
{

/** The processors of type T below the root (the root first, depth first, parents before
    children), collected under the controller's iterator lock and handed out after it is
    released; processors that die in between are skipped by the iterator. A null root
    gives an empty iterator. Single processors by id: quor::findProcessorWithId, which keeps
    the same lock and audio-thread rules.

    Threads: takes the iterator lock (not again when the thread already holds it). The
    audio thread never waits for it: a search from an immediate MIDI callback finds nothing
    (a deliberate deviation; those searches belong in onInit).
*/
template <class T>
ProcessorTypeIterator<T> collect (MainController* mc, Processor* root)
{
    if (mc == nullptr || root == nullptr || mc->getKillStateHandler().getCurrentThread() == KillStateHandler::AudioThread)
        return ProcessorTypeIterator<T> (nullptr);

    LockHelpers::ScopedTypeLock sl (*mc, LockHelpers::IteratorLock);
    return ProcessorTypeIterator<T> (root);
}

} // namespace quor::api_search
