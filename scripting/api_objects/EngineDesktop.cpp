/*
 * Gives scripts the clipboard, the browser and message windows. Clipboard calls run directly on
 * the calling thread and are bounded by length in both directions. Browser and window calls first
 * test for the audio thread and then only schedule their work, so they return before anything
 * opens. The yes/no answer comes back later through a callback holder, not as a return value.
 */
#include "scripting/api_objects/ScriptingApiEngine.h"

#include "core/main_controller/DelayedFunctionCaller.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "tools/platform/ClipboardText.h"

#include <memory>

namespace quor::ScriptingApi
{

namespace
{
// Clipboard texts beyond this are neither handed to scripts nor put on the clipboard.
constexpr int maxClipboardCharacters = 16 * 1024 * 1024;
constexpr int websiteDelayMilliseconds = 300;

// One launcher shared by every Engine in the process. It starts out empty, and an empty one means
// the default browser.
Engine::WebsiteLauncher& websiteLauncher()
{
    static Engine::WebsiteLauncher launcher;
    return launcher;
}

/** Windows and the browser are driven from the message thread; posting to it allocates, so
    the audio thread never starts either. */
bool isAudioThread (ProcessorWithScriptingContent* owner)
{
    // Without a controller the answer is false, so the callers' guards let the call through.
    auto* mc = api_owner::getMainController (owner);
    return mc != nullptr && mc->getKillStateHandler().getCurrentThread() == KillStateHandler::AudioThread;
}
} // namespace

// Hands back the launcher it replaces, so a caller can put the old one back afterwards.
Engine::WebsiteLauncher Engine::setWebsiteLauncher (WebsiteLauncher launcher)
{
    auto previous = websiteLauncher();
    websiteLauncher() = std::move (launcher);
    return previous;
}

juce::String Engine::getClipboardContent() const
{
    auto text = outside_data::readClipboardText();

    // Counts characters, not bytes: a text of exactly 16 * 1024 * 1024 = 16777216 characters still
    // passes, one more is refused and the script gets an empty string.
    if (text.length() > maxClipboardCharacters)
    {
        reportSoftError (ScriptSoftError::Id::text, 0, 0, "getClipboardContent: the clipboard text is longer than 16M characters");
        return {};
    }

    return text;
}

void Engine::copyToClipboard (juce::String textToCopy)
{
    if (textToCopy.length() > maxClipboardCharacters)
    {
        reportSoftError (ScriptSoftError::Id::text, 0, 0, "copyToClipboard: texts longer than 16M characters are not copied");
        return;
    }

    juce::SystemClipboard::copyTextToClipboard (textToCopy);
}

void Engine::openWebsite (juce::String url)
{
    const juce::URL target (url);

    // "?a=1" alone has parameters but no address.
    if (target.toString (false).isEmpty() || isAudioThread (getOwnerProcessor()))
        return;

    // The launcher is looked up when the delayed call runs, so one set during the 300 ms wait is
    // used. The local copy keeps the function alive for the call even if it is replaced meanwhile.
    new DelayedFunctionCaller ([target]
    {
        if (auto launcher = websiteLauncher())
            launcher (target);
        else
            target.launchInDefaultBrowser();
    }, websiteDelayMilliseconds);
}

void Engine::showMessageBox (juce::String title, juce::String markdownMessage, int type)
{
    if (isAudioThread (getOwnerProcessor()))
    {
        reportSoftError (ScriptSoftError::Id::text, 0, 0, "showMessageBox: windows are not opened from the audio thread");
        return;
    }

    // Captures copies of the arguments and not the Engine, so the box can still open after the
    // Engine has gone.
    juce::MessageManager::callAsync ([title, markdownMessage, type]
    {
        PresetHandler::showMessageWindow (title, markdownMessage, type);
    });
}

void Engine::showYesNoWindow (juce::String title, juce::String markdownMessage, juce::var callback)
{
    if (isAudioThread (getOwnerProcessor()))
    {
        reportSoftError (ScriptSoftError::Id::text, 0, 0, "showYesNoWindow: windows are not opened from the audio thread");
        return;
    }

    // Shared because callAsync stores a copyable function: the lambda's copy keeps the holder
    // alive until the window has been answered.
    auto holder = std::make_shared<WeakCallbackHolder> (getOwner(), this, callback, 1);
    holder->holdStrongReference();

    juce::MessageManager::callAsync ([title, markdownMessage, holder]
    {
        const bool answer = PresetHandler::showYesNoWindow (title, markdownMessage, 2);

        // After a recompile the answer reaches no function.
        if (holder->canCallNow())
            holder->call (juce::var (answer));
    });
}

} // namespace quor::ScriptingApi
