#pragma once

#include "components/multipage/MultipageDialog.h"

#include <optional>

namespace quor::multipage::factory
{

/** The base of elements that do something instead of asking for a value. An action runs when its
    page is built ("OnPageLoad", or posted with "OnPageLoadAsync"), when the page is submitted
    ("OnSubmit") or only when called ("OnCall"); its element value (default true, inverted by
    "SkipIfTrue") switches it on and off, and the result of its last run is the page check's result.
    Built, run and checked on the message thread; posted runs go through a weak reference. */
class Action : public Dialog::PageBase
{
public:
    enum class TriggerType
    {
        OnPageLoad = 0,
        OnPageLoadAsync,
        OnSubmit,
        OnCall
    };

    using ActionCallback = std::function<juce::Result (Action&, const juce::var&)>;

    Action (Dialog& d, int width, const juce::var& description);
    ~Action() override;

    /** A short script-like text of what the action does (log lines, placeholder). */
    virtual juce::String getActionDescription() const = 0;
    virtual void setActive (bool) {}
    virtual bool skipIfStateIsFalse() const { return true; }

    void refreshContent() override;
    juce::Result checkState (const juce::var& globalState) override;
    void paint (juce::Graphics& g) override;

    /** Runs the action once with its on/off switch. */
    void perform();

    static juce::StringArray getEventTriggerNames() { return { "OnPageLoad", "OnPageLoadAsync", "OnSubmit", "OnCall" }; }

    TriggerType getTriggerType() const noexcept { return triggerType; }
    juce::Result getLastResult() const { return lastResult; }

protected:
    void logAction (const juce::String& text);

    juce::Result lastResult = juce::Result::ok();
    ActionCallback actionCallback;
    TriggerType triggerType = TriggerType::OnPageLoad;

private:
    /** The trigger from "EventTrigger", or from the older "CallOnNext" and "ManualAction"
        (which it replaces by "EventTrigger"). */
    void readTriggerType();

    JUCE_DECLARE_WEAK_REFERENCEABLE (Action)
};

/** An action that does its work at once on the message thread and takes no room on the page. */
class ImmediateAction : public Action
{
public:
    ImmediateAction (Dialog& d, int width, const juce::var& description);

    virtual juce::Result onAction() = 0;

    /** Whether the work is skipped for the global state's value under the element's ID (not
        for OnCall, without an ID, or where skipIfStateIsFalse() is false): a missing value
        counts as false, and the work runs only when the value's truth differs from
        "SkipIfTrue". A skip logs "Skip because value is false". */
    bool skipsForItsValue (const juce::var& globalState) const;
};

/** Passes over its page in the current direction, or jumps to page "Target" when called. */
class Skip : public ImmediateAction
{
public:
    Skip (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "Skip"; }

    juce::String getActionDescription() const override { return "skipPage()"; }
    juce::Result onAction() override;
};

/** Checks, deletes, copies, moves, reads or writes a file ("ActionType"), or only logs what it
    would do ("SimulateFileAction"). Deleting refuses relative paths, roots and the home folder;
    deleting, writing, copying and moving reach only the dialog's own folders. */
class FileAction : public ImmediateAction
{
public:
    FileAction (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "FileAction"; }

    static juce::StringArray getActionTypeNames()
    {
        return { "CheckIfExists", "DeleteFile", "CopyFile", "MoveFile", "LoadAsString", "LoadAsObject", "WriteString", "WriteObject" };
    }

    juce::String getActionDescription() const override { return "FileAction"; }
    juce::Result onAction() override;

private:
    juce::Result perform (int type, const juce::String& source, const juce::String& target, const juce::File& sourceFile,
                          const juce::File& targetFile, const juce::String& detail, const juce::var& loaded);
    /** The dialog's own folders, with the project's application-data folder when the dialog names one. */
    juce::Array<juce::File> getOwnFolders() const;
    juce::Result deleteTarget (const juce::String& target, const juce::File& targetFile);
    juce::Result writeTarget (bool asObject, const juce::String& source, const juce::File& targetFile);
};

/** Resolves a folder ("SpecialLocation", by name) and a relative path in it into the element's
    value, unless that value is already set; "Required" fails when nothing exists there. */
class RelativeFileLoader : public ImmediateAction
{
public:
    RelativeFileLoader (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "RelativeFileLoader"; }

    static juce::StringArray getLocationNames();

    /** The folder or file of a location name; none for an unknown name or one this system lacks. */
    static std::optional<juce::File> resolveLocation (const juce::String& name, const juce::var& dialogProperties);

    juce::String getActionDescription() const override { return "FileLoader"; }
    bool skipIfStateIsFalse() const override { return false; }
    juce::Result onAction() override;
};

/** Writes the element's value (text assets and $-variables expanded, no carriage returns) into
    a file of the project's application-data folder ("LinkLinux" for "Target": "LinkFile"),
    through a temporary file, and reports a failed write. */
class AppDataFileWriter : public ImmediateAction
{
public:
    AppDataFileWriter (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "AppDataFileWriter"; }

    juce::String getActionDescription() const override { return "writeAppDataFile(" + description["ID"].toString() + ")"; }
    bool skipIfStateIsFalse() const override { return false; }
    juce::Result onAction() override;

    const juce::File targetFile;
};

/** Opens a web page in the browser, shows a folder, or starts a file: without "Args" through the
    desktop's opener, with "Args" as a program with that one argument. "$" names are expanded in
    the URL and the argument, never in a program's path; every launch is logged. A relative path
    or a plain word does nothing. */
class Launch : public ImmediateAction
{
public:
    Launch (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "Launch"; }

    juce::String getActionDescription() const override { return "launch(\"" + expandText (text) + "\")"; }
    juce::Result onAction() override;

    /** The program that opens URLs, folders and files ("xdg-open"). */
    static juce::String getOpenerProgram() { return "xdg-open"; }

    const juce::String text, args;
};

/** Runs "Code" in the State's script engine (a "${...}" text asset is read first), or calls the
    native callback "{BIND::name}" with the element's ID and the global state. */
class JavascriptFunction : public ImmediateAction
{
public:
    JavascriptFunction (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "JavascriptFunction"; }

    juce::String getActionDescription() const override { return "function() {...}"; }
    bool skipIfStateIsFalse() const override { return false; }
    juce::Result onAction() override;
};

/** Stores the system clipboard's text in the global state under "Target" and refreshes the element
    of that ID so it shows the value. */
class ClipboardLoader : public ImmediateAction
{
public:
    ClipboardLoader (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "ClipboardLoader"; }

    juce::String getActionDescription() const override { return "loadClipboard(" + juce::JSON::toString (description[juce::Identifier ("Target")], true) + ")"; }
    bool skipIfStateIsFalse() const override { return false; }
    juce::Result onAction() override;
};

} // namespace quor::multipage::factory
