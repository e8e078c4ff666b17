/*
 * Static helpers that a script processor calls from its content holder and compile hooks, so that
 * different processor types behave alike. Nothing is stored here: each function works on the
 * processor or holder it is given and hands on to the controller, the content or the engine.
 */
#include "scripting/processors/ScriptContentHooks.h"

#include "core/main_controller/MainController.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/JavascriptThreadPool.h"

namespace quor
{

bool ScriptContentHooks::addScriptJob (JavascriptProcessor& p, TaskType type, TaskFunction task)
{
    auto* mc = p.getMainControllerOfScript();

    if (mc->getKillStateHandler().getCurrentThread() == KillStateHandler::AudioThread)
        return false;

    // Any type other than HighPriorityCallback is queued as low priority, so a new TaskType value
    // would land there too.
    const auto poolType = type == TaskType::HighPriorityCallback ? JavascriptThreadPool::Task::HighPriorityCallback
                                                                 : JavascriptThreadPool::Task::LowPriorityCallback;
    mc->getJavascriptThreadPool().addJob (poolType, &p, task);
    return true;
}

ProcessorWithScriptingContent::CallingThread ScriptContentHooks::getCallingThread (const JavascriptProcessor& p)
{
    using CallingThread = ProcessorWithScriptingContent::CallingThread;

    switch (p.getMainControllerOfScript()->getKillStateHandler().getCurrentThread())
    {
        case KillStateHandler::MessageThread: return CallingThread::Message;
        case KillStateHandler::SampleLoadingThread: return CallingThread::Loading;
        case KillStateHandler::AudioThread: return CallingThread::Audio;
        case KillStateHandler::ScriptingThread: return CallingThread::Scripting;
        default: return CallingThread::Other;
    }
}

juce::ValueTree ScriptContentHooks::exportContentValues (ProcessorWithScriptingContent& holder)
{
    auto* c = holder.getScriptingContent();
    return c != nullptr && c->getNumComponents() > 0 ? c->saveToValueTree() : juce::ValueTree();
}

void ScriptContentHooks::prepareContentForRebuild (JavascriptProcessor& p, ProcessorWithScriptingContent& holder)
{
    // After a failed compile with no restored values pending neither branch runs, and the values
    // the holder already has stay as they are.
    if (p.areRestoredValuesPending())
        holder.setValuesToRestore (p.getRestoredValues());
    else if (p.wasLastCompileOK())
        holder.keepControlValuesForRecompile();

    // The controls' values are dealt with above, before the content is reset.
    // ScriptModuleBase::finishContentConstruction later closes the creation phase opened here with
    // endInitialization.
    if (auto* c = holder.getScriptingContent())
    {
        c->cleanJavascriptObjects();
        c->beginInitialization();
    }
}

void ScriptContentHooks::registerContent (ProcessorWithScriptingContent& holder, QuorJavascriptEngine& engine)
{
    if (auto* c = holder.getScriptingContent())
        engine.registerNativeObject ("Content", juce::var (c));
}

} // namespace quor
