#include "scripting/api_objects/ScriptingApiEngine.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptUndoableAction.h"

namespace quor::ScriptingApi
{

namespace
{
/** Undoes or redoes at once when the step is a script transaction, else later on the message
    thread (for the controller of the processor, if it still exists then). */
void undoOrRedo (ProcessorWithScriptingContent* owner, bool isUndo)
{
    auto* mc = api_owner::getMainController (owner);

    if (mc == nullptr)
        return;

    auto* um = mc->getControlUndoManager();
    const auto name = isUndo ? um->getUndoDescription() : um->getRedoDescription();

    if (name == ScriptUndoableAction::scriptTransactionName)
    {
        isUndo ? um->undo() : um->redo();
        return;
    }

    juce::WeakReference<Processor> processor (api_owner::asProcessor (owner));

    juce::MessageManager::callAsync ([processor, isUndo]
    {
        if (auto* p = processor.get())
        {
            auto* undoManager = p->getMainController()->getControlUndoManager();
            isUndo ? undoManager->undo() : undoManager->redo();
        }
    });
}
} // namespace

void Engine::undo() { undoOrRedo (getOwnerProcessor(), true); }
void Engine::redo() { undoOrRedo (getOwnerProcessor(), false); }

void Engine::clearUndoHistory()
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (mc != nullptr && ! mc->getControlUndoManager()->isPerformingUndoRedo())
        mc->getControlUndoManager()->clearUndoHistory();
}

bool Engine::performUndoAction (juce::var thisObject, juce::var undoAction)
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (mc == nullptr)
        return false;

    // An action stored from the audio thread would never have run its function: it is
    // refused before anything is allocated.
    const auto thread = mc->getKillStateHandler().getCurrentThread();

    if (thread != KillStateHandler::MessageThread && thread != KillStateHandler::ScriptingThread
        && thread != KillStateHandler::SampleLoadingThread)
        return false;

    auto* um = mc->getControlUndoManager();

    // Performing inside an undo or redo would corrupt the history: refused.
    if (um->isPerformingUndoRedo())
        return false;

    return um->perform (new ScriptUndoableAction (mc, getOwner(), thisObject, undoAction));
}

} // namespace quor::ScriptingApi
