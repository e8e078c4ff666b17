/*
 * Tells listeners about compiled scripts, keeps one document per included script path, looks up
 * embedded scripts and reads the script settings. Files on disk and embedded scripts are separate
 * stores: findOrCreateExternalScriptFile does not consult the embedded tree, and findEmbeddedFile
 * does not consult the documents. Settings come through a function that has to be installed first;
 * until then the defaults apply.
 */
#include "GlobalScriptCompileBroadcaster.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{

// Only the chosen list is checked for duplicates, so a listener added to both lists is told twice
// per compilation.
void GlobalScriptCompileBroadcaster::addScriptListener (GlobalScriptCompileListener* l, bool firstList)
{
    auto& list = firstList ? firstListeners : secondListeners;

    for (auto& existing : list)
        if (existing.get() == l)
            return;

    list.add (l);
}

void GlobalScriptCompileBroadcaster::removeScriptListener (GlobalScriptCompileListener* l)
{
    for (auto* list : { &firstListeners, &secondListeners })
        for (int i = list->size(); --i >= 0;)
            if (list->getReference (i).get() == l)
                list->remove (i);
}

void GlobalScriptCompileBroadcaster::notifyList (ListenerList& list, Dispatchable* p)
{
    // The index moves on only after a live entry, because a removal shifts the next one into its
    // place. With A, a dead entry and B, index 1 is visited twice: once to drop the dead entry,
    // once to call B.
    for (int i = 0; i < list.size();)
    {
        if (auto* l = list.getReference (i).get())
        {
            l->onScriptCompiled (p);
            ++i;
        }
        else
        {
            list.remove (i);
        }
    }
}

void GlobalScriptCompileBroadcaster::notifyScriptCompiled (Dispatchable* scriptProcessor)
{
    // A notification that arrives while messages are disabled is dropped, not queued for later.
    if (! compileMessagesEnabled)
        return;

    notifyList (firstListeners, scriptProcessor);
    notifyList (secondListeners, scriptProcessor);
}

ExternalScriptFile::Ptr GlobalScriptCompileBroadcaster::findOrCreateExternalScriptFile (const juce::File& f)
{
    for (auto* s : scriptFiles)
        if (s->getFile().getFullPathName().equalsIgnoreCase (f.getFullPathName()))
            return s;

    // The file is read here, in the constructor. Later lookups return the same document as it
    // stands, unsaved edits included, without reading the disk again.
    ExternalScriptFile::Ptr created (new ExternalScriptFile (f));
    scriptFiles.add (created);
    return created;
}

ExternalScriptFile::Ptr GlobalScriptCompileBroadcaster::getExternalScriptFileAt (int index) const
{
    return juce::isPositiveAndBelow (index, scriptFiles.size()) ? scriptFiles[index] : nullptr;
}

juce::Result GlobalScriptCompileBroadcaster::writeExternalScriptFiles()
{
    juce::StringArray unsaved;

    for (auto* s : scriptFiles)
        if (const auto r = s->saveFile(); r.failed())
            unsaved.add (r.getErrorMessage());

    return unsaved.isEmpty() ? juce::Result::ok() : juce::Result::fail (unsaved.joinIntoString ("\n"));
}

juce::String GlobalScriptCompileBroadcaster::getDeviceName (int type)
{
    static const char* const names[] = { "Desktop", "iPad", "iPadAUv3", "iPhone", "iPhoneAUv3" };
    // The bound must match the number of names. A type outside it gives an empty string, so the
    // wildcard then simply vanishes from a file name.
    return juce::isPositiveAndBelow (type, 5) ? names[type] : "";
}

juce::Result GlobalScriptCompileBroadcaster::EmbeddedFile::toResult() const
{
    switch (kind)
    {
        case Kind::found:      return juce::Result::ok();
        case Kind::unreadable: return juce::Result::fail (problem);
        case Kind::notFound:   break;
    }

    return juce::Result::fail (notFound);
}

GlobalScriptCompileBroadcaster::EmbeddedFile GlobalScriptCompileBroadcaster::findEmbeddedFile (const juce::String& fileName) const
{
    // For device type 1, "UI_{DEVICE}.js" becomes "UI_iPad.js".
    const auto name = fileName.replace (deviceWildcard, getDeviceName (deviceType));

    for (const auto& child : embeddedScripts)
    {
        // Only the stored name has its backslashes turned, so the caller must pass forward
        // slashes. Case counts, and the first match wins.
        if (child.getProperty ("FileName").toString().replaceCharacter ('\\', '/') != name)
            continue;

        // Tested before "Content" is read, so an unreadable file is not mistaken for an empty one.
        if (child.hasProperty ("Problem"))
            return { EmbeddedFile::Kind::unreadable, {}, child.getProperty ("Problem").toString() };

        return { EmbeddedFile::Kind::found, child.getProperty ("Content").toString(), {} };
    }

    return {};
}

juce::String GlobalScriptCompileBroadcaster::getExpansionNameFromReference (const juce::String& reference)
{
    if (! reference.startsWith ("{EXP::"))
        return {};

    // Six is the length of "{EXP::". From "{EXP::Strings}a.wav" the rest is "Strings}a.wav" and
    // the name "Strings"; without a closing brace the result is empty.
    const auto rest = reference.substring (6);
    const auto close = rest.indexOfChar ('}');
    return close >= 0 ? rest.substring (0, close) : juce::String();
}

bool GlobalScriptCompileBroadcaster::isCallstackEnabled() const
{
    return settingsSource ? (bool) settingsSource ("EnableCallstack") : false;
}

double GlobalScriptCompileBroadcaster::getCompileTimeout() const
{
    // An unset value gives the default (5 s), not the floor.
    return getCompileTimeout (settingsSource ? settingsSource ("CompileTimeout") : juce::var());
}

double GlobalScriptCompileBroadcaster::getCompileTimeout (const juce::var& compileTimeoutSetting)
{
    // This has to come before the conversion: a void value converts to 0, which the limit below
    // would raise to 2 s instead of giving the default.
    if (compileTimeoutSetting.isVoid() || compileTimeoutSetting.isUndefined())
        return defaultCompileTimeout;

    // A typed value arrives as text; one that is no finite number gives the default.
    const auto seconds = compileTimeoutSetting.isString() ? quor::parser_text::readNumber (compileTimeoutSetting.toString())
                                                          : (double) compileTimeoutSetting;

    if (! std::isfinite (seconds))
        return defaultCompileTimeout;

    // A setting of 0.5 becomes 2 and 90000 becomes 3600, while 30 stays as it is. Infinity does
    // not get this far and gives the default.
    return juce::jlimit (minimumCompileTimeout, maximumCompileTimeout, seconds);
}

void GlobalScriptCompileBroadcaster::setCodeFontSize (float newSize)
{
    if (! std::isfinite (newSize) || newSize <= 0.0f)
        return;

    // Stored before the message is sent, so a listener that calls getCodeFontSize already sees the
    // new size.
    codeFontSize = newSize;
    codeFontSizeBroadcaster.sendMessage (juce::sendNotificationSync, newSize);
}

} // namespace quor
