#pragma once

#include "core/main_controller/Dispatchable.h"
#include "core/main_controller/ExternalScriptFile.h"
#include "tools/events/LambdaBroadcaster.h"

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

struct QuorSettings;

/** Told after a script processor compiled (the processor is passed as its dispatch target). */
class GlobalScriptCompileListener
{
public:
    virtual ~GlobalScriptCompileListener() { masterReference.clear(); }
    virtual void onScriptCompiled (Dispatchable* scriptProcessor) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalScriptCompileListener)
};

/** The controller's desk for scripts: compile notifications, the script files that scripts
    include (on disk or embedded in the plug-in, with "{DEVICE}" resolved), and the script
    settings "EnableCallstack" and "CompileTimeout".

    Thread contract: notifications, lookups and writes run on the thread that compiles or
    includes scripts; the lists take no lock of their own.
*/
class GlobalScriptCompileBroadcaster
{
public:
    static constexpr const char* deviceWildcard = "{DEVICE}";

    GlobalScriptCompileBroadcaster() = default;
    virtual ~GlobalScriptCompileBroadcaster() = default;

    /** Adds to the first list (notified first) or the second; once per list. */
    void addScriptListener (GlobalScriptCompileListener* l, bool firstList = false);
    void removeScriptListener (GlobalScriptCompileListener* l);

    /** Calls every live listener, first list then second; dead entries are dropped. */
    void notifyScriptCompiled (Dispatchable* scriptProcessor);

    void setCompileMessagesEnabled (bool enabled) noexcept { compileMessagesEnabled = enabled; }

    /** The entry whose path equals the file's (ignoring case), else a new file-based entry. */
    ExternalScriptFile::Ptr findOrCreateExternalScriptFile (const juce::File& f);
    ExternalScriptFile::Ptr getExternalScriptFileAt (int index) const;
    int getExternalScriptFileCount() const noexcept { return scriptFiles.size(); }

    /** Saves every file-based script file; embedded ones are never written. Each file is
        tried; the result names every one that was not saved and why (saveFile's words), one
        line each. */
    juce::Result writeExternalScriptFiles();

    /** Children with "FileName" and "Content" (the plug-in's embedded scripts). A child with
        "Problem" in place of "Content" names a file that exists but could not be read, and
        why ("can't be read: ..."). */
    void setExternallyDefinedScripts (const juce::ValueTree& scripts) { embeddedScripts = scripts; }

    /** What findEmbeddedFile found for a name: the file's content, or that no embedded file
        has the name, or that the file exists but could not be read, and why. */
    struct EmbeddedFile
    {
        enum class Kind { found, notFound, unreadable };

        Kind kind = Kind::notFound;
        juce::String content;   ///< the text when found (empty for an empty file), else empty
        juce::String problem;   ///< the child's "Problem" when unreadable ("can't be read: ..."), else empty

        /** ok when found; else the reason: notFound, or the problem. */
        juce::Result toResult() const;
    };

    /** The embedded file whose name (backslashes read as slashes, "{DEVICE}" replaced by the
        device name) equals the given one. */
    EmbeddedFile findEmbeddedFile (const juce::String& fileName) const;

    /** The reason toResult() gives for a name no embedded file has. */
    static constexpr const char* notFound = "not found";

    /** "Desktop", "iPad", "iPadAUv3", "iPhone", "iPhoneAUv3" for device types 0 ... 4. */
    static juce::String getDeviceName (int deviceType);
    void setDeviceType (int t) noexcept { deviceType = t; }

    /** The expansion name of a "{EXP::name}path" reference, else empty. */
    static juce::String getExpansionNameFromReference (const juce::String& reference);

    /** "EnableCallstack" of the settings (false without settings). */
    bool isCallstackEnabled() const;

    /** "CompileTimeout" of the settings, at least 2. */
    double getCompileTimeout() const;

    /** The compile time-out for a "CompileTimeout" setting value (a number or its text): 5 s
        when unset or not a finite number, otherwise held to 2 s ... 1 hour. */
    static double getCompileTimeout (const juce::var& compileTimeoutSetting);
    static constexpr double defaultCompileTimeout = 5.0;
    static constexpr double minimumCompileTimeout = 2.0;
    /** An hour: a larger typed value (1e308) would overflow the engine's millisecond limit. */
    static constexpr double maximumCompileTimeout = 3600.0;

    void setSettingsSource (const std::function<juce::var (const juce::Identifier&)>& source) { settingsSource = source; }

    /** The font size of the console, the code editors and the script watch table ("CodeFontSize",
        17 by default). Setting it tells codeFontSizeBroadcaster's listeners at once (a
        non-finite or non-positive size is refused). Message thread. */
    void setCodeFontSize (float newSize);
    float getCodeFontSize() const noexcept { return codeFontSize; }
    LambdaBroadcaster<float> codeFontSizeBroadcaster;

    /** Hands a changed "EnableCallstack" or "EnableOptimizations" value to every script
        processor that listens (synchronously, on the message thread). */
    void sendCallstackSetting (bool enabled) { callstackBroadcaster.sendMessage (juce::sendNotificationSync, enabled); }
    void sendOptimizationSetting (bool enabled) { optimizationBroadcaster.sendMessage (juce::sendNotificationSync, enabled); }
    LambdaBroadcaster<bool> callstackBroadcaster, optimizationBroadcaster;

    /** Where the scripting area keeps the engine's web views by name: it makes the registry on
        the first ask and keeps it here for the controller's life (this area cannot name its
        type). Any thread but the audio thread: the slot is read and filled under its lock. */
    struct WebViewSlot
    {
        juce::CriticalSection lock;
        juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> registry;
    };

    WebViewSlot& getWebViewSlot() noexcept { return webViewSlot; }

private:
    using ListenerList = juce::Array<juce::WeakReference<GlobalScriptCompileListener>>;

    static void notifyList (ListenerList& list, Dispatchable* p);

    bool compileMessagesEnabled = true;
    int deviceType = 0;
    juce::ValueTree embeddedScripts;
    juce::ReferenceCountedArray<ExternalScriptFile> scriptFiles;
    ListenerList firstListeners, secondListeners;
    std::function<juce::var (const juce::Identifier&)> settingsSource;
    float codeFontSize = 17.0f;
    WebViewSlot webViewSlot;
};

} // namespace quor
