#include "scripting/api_objects/ScriptExpansionHandler.h"

#include "core/main_controller/MainController.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptFile.h"

namespace quor
{

ScriptExpansionReference::ScriptExpansionReference (ScriptObjectOwner* owner, Expansion* e)
    : ConstScriptingObject (owner, 0),
      expansion (e)
{
    using R = ScriptExpansionReference;
    api_wrapper::add<&R::getProperties> (*this, "getProperties");
    api_wrapper::add<&R::getRootFolder> (*this, "getRootFolder");
    api_wrapper::add<&R::getExpansionType> (*this, "getExpansionType");
    api_wrapper::add<&R::getWildcardReference> (*this, "getWildcardReference");
    api_wrapper::add<&R::getSampleMapList> (*this, "getSampleMapList");
    api_wrapper::add<&R::getImageList> (*this, "getImageList");
    api_wrapper::add<&R::getAudioFileList> (*this, "getAudioFileList");
    api_wrapper::add<&R::getMidiFileList> (*this, "getMidiFileList");
    api_wrapper::add<&R::getUserPresetList> (*this, "getUserPresetList");
}

juce::var ScriptExpansionReference::getProperties() const
{
    auto* object = new juce::DynamicObject();
    const auto tree = expansion != nullptr ? expansion->getPropertyTree() : juce::ValueTree();

    for (int i = 0; i < tree.getNumProperties(); ++i)
        object->setProperty (tree.getPropertyName (i), tree.getProperty (tree.getPropertyName (i)));

    return juce::var (object);
}

juce::var ScriptExpansionReference::getRootFolder()
{
    if (expansion == nullptr)
        return {};

    return juce::var (new ScriptingObjects::ScriptFile (getOwner(), expansion->getFolder()));
}

int ScriptExpansionReference::getExpansionType() const
{
    return expansion != nullptr ? expansion->getEncodingKind() : (int) Expansion::FileBased;
}

juce::String ScriptExpansionReference::getWildcardReference (juce::String relativePath) const
{
    return expansion != nullptr ? expansion->getWildcard() + relativePath : juce::String();
}

juce::var ScriptExpansionReference::listReferences (int folderKind) const
{
    juce::Array<juce::var> references;

    if (expansion != nullptr)
    {
        const auto folder = expansion->getSubDirectory (folderKind);
        const auto prefix = expansion->getWildcard();

        for (const auto& f : expansion->getFileList (folderKind))
            references.add (prefix + f.getRelativePathFrom (folder).replaceCharacter ('\\', '/'));
    }

    return references;
}

//==============================================================================
ScriptExpansionHandler::ScriptExpansionHandler (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 0),
      ControlledObject (api_owner::getMainController (owner)),
      handler (ExpansionHandler::getFrom (api_owner::getMainController (owner))),
      errorFunction (owner, this, 1)
{
    using H = ScriptExpansionHandler;
    api_wrapper::add<&H::getExpansionList> (*this, "getExpansionList");
    api_wrapper::add<&H::getExpansion> (*this, "getExpansion");
    api_wrapper::add<&H::getCurrentExpansion> (*this, "getCurrentExpansion");
    api_wrapper::add<&H::setCurrentExpansion> (*this, "setCurrentExpansion");
    api_wrapper::add<&H::refreshExpansions> (*this, "refreshExpansions");
    api_wrapper::add<&H::setErrorFunction> (*this, "setErrorFunction");
    api_wrapper::add<&H::setErrorMessage> (*this, "setErrorMessage");

    if (auto* h = handler.get())
        h->addListener (this);
}

ScriptExpansionHandler::~ScriptExpansionHandler()
{
    if (auto* h = handler.get())
        h->removeListener (this);
}

juce::var ScriptExpansionHandler::makeReference (Expansion* e)
{
    return e != nullptr ? juce::var (new ScriptExpansionReference (getOwner(), e)) : juce::var();
}

juce::var ScriptExpansionHandler::getExpansionList()
{
    juce::Array<juce::var> list;

    if (auto* h = handler.get())
        for (int i = 0; i < h->getNumExpansions(); ++i)
            if (auto* e = h->getExpansion (i))
                list.add (makeReference (e));

    return list;
}

juce::var ScriptExpansionHandler::getExpansion (juce::String name)
{
    auto* h = handler.get();
    return makeReference (h != nullptr ? h->getExpansionFromName (name) : nullptr);
}

juce::var ScriptExpansionHandler::getCurrentExpansion()
{
    auto* h = handler.get();
    return makeReference (h != nullptr ? h->getCurrentExpansion() : nullptr);
}

bool ScriptExpansionHandler::setCurrentExpansion (juce::String name)
{
    auto* h = handler.get();
    return h != nullptr && h->setCurrentExpansion (name);
}

bool ScriptExpansionHandler::refreshExpansions()
{
    auto* h = handler.get();
    return h != nullptr && h->scanExpansionFolder();
}

void ScriptExpansionHandler::setErrorFunction (juce::var newErrorFunction)
{
    if (errorFunction.set (getOwner(), this, newErrorFunction, 1, "onError", true))
        return;

    if (auto* mc = getMainController())
        mc->getConsoleHandler().writeToConsole ("ExpansionHandler.setErrorFunction: the argument is not a function; the previous one stays", 1);
}

void ScriptExpansionHandler::setErrorMessage (juce::String message)
{
    messageReported (message, false);
}

void ScriptExpansionHandler::messageReported (const juce::String& message, bool isCritical)
{
    if (auto h = errorFunction.getLive (getOwner()))
    {
        // Two arguments although one is expected: the check only refuses too few.
        const juce::var args[] = { message, isCritical };
        h->call (args, 2);
    }
}

} // namespace quor
