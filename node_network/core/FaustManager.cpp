/*
 * Runs a Faust compile job over the registered listeners and spreads its outcome. startCompileJob
 * hands the job to the kill-state handler, compileFaustFile stores the result under stateLock and
 * posts a message, and notifyListeners then passes file and result on. Listeners are called from a
 * copy of the list with no lock held, and both deferred steps refer to the manager weakly.
 */
#include "node_network/core/FaustManager.h"

#include "core/main_controller/MainController.h"

namespace nodeflow
{

FaustManager::FaustManager (quor::MainController* mc) : mainController (mc)
{
    listenerLock.setEnabled (true);
}

FaustManager::~FaustManager()
{
    // A job or message that starts after this finds a null manager and does nothing.
    masterReference.clear();
}

void FaustManager::addFaustListener (FaustListener* l)
{
    const quor::ReadWriteSpinLock::ScopedWriteLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (l);
}

void FaustManager::removeFaustListener (FaustListener* l)
{
    const quor::ReadWriteSpinLock::ScopedWriteLock sl (listenerLock);
    listeners.removeAllInstancesOf (l);
}

void FaustManager::setFaustFile (const juce::File& f)
{
    const juce::ScopedLock sl (stateLock);
    currentFile = f;
}

juce::File FaustManager::getFaustFile() const
{
    const juce::ScopedLock sl (stateLock);
    return currentFile;
}

juce::Result FaustManager::getLastCompileResult() const
{
    const juce::ScopedLock sl (stateLock);
    return lastCompileResult;
}

juce::String FaustManager::getFileNameForStatus (const juce::String& path)
{
    // A missing separator gives -1, so a bare name starts at index 0. "a/b/synth.v2.dsp" becomes
    // "synth.v2", and ".dsp" becomes an empty text.
    const auto lastSeparator = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    const auto name = path.substring (lastSeparator + 1);
    const auto dot = name.lastIndexOfChar ('.');
    return dot >= 0 ? name.substring (0, dot) : name;
}

quor::Dispatchable::Status FaustManager::compileFaustFile (FaustManager* manager)
{
    if (manager == nullptr)
        return quor::Dispatchable::Cancelled; // the object is gone

    const auto file = manager->getFaustFile();

    if (auto* mc = manager->mainController)
        mc->getSampleManager().setPreloadMessage (statusPrefix + getFileNameForStatus (file.getFullPathName()));

    juce::Array<juce::WeakReference<FaustListener>> copy;
    {
        // Held only for the copy: compiling can take long, and a listener that adds or removes
        // itself meanwhile needs the write side of this lock.
        const quor::ReadWriteSpinLock::ScopedReadLock sl (manager->listenerLock);
        copy = manager->listeners;
    }

    // Stays ok when the list is empty or every listener in it has been deleted.
    auto result = juce::Result::ok();

    for (auto& l : copy)
    {
        if (auto* listener = l.get())
        {
            result = listener->compileFaustCode (file);

            if (result.failed())
                break;
        }
    }

    {
        const juce::ScopedLock sl (manager->stateLock);
        manager->lastCompileResult = result;
    }

    // The manager may be deleted between this post and its delivery, so the message checks the
    // weak reference again.
    juce::WeakReference<FaustManager> weak (manager);
    juce::MessageManager::callAsync ([weak]() {
        if (auto* m = weak.get())
            m->notifyListeners();
    });

    return quor::Dispatchable::OK;
}

bool FaustManager::startCompileJob (quor::Dispatchable* target)
{
    if (mainController == nullptr || target == nullptr)
        return false;

    juce::WeakReference<FaustManager> weak (this);

    return mainController->getKillStateHandler().runOnThreadWhenSilent (
        target, [weak] (quor::Dispatchable*) { return compileFaustFile (weak.get()); },
        quor::KillStateHandler::SampleLoadingThread);
}

void FaustManager::notifyListeners()
{
    juce::Array<juce::WeakReference<FaustListener>> copy;
    {
        const quor::ReadWriteSpinLock::ScopedReadLock sl (listenerLock);
        copy = listeners;
    }

    const auto file = getFaustFile();
    const auto result = getLastCompileResult();

    for (auto& l : copy)
        if (auto* listener = l.get())
            listener->faustCodeCompiled (file, result);
}

} // namespace nodeflow
