#pragma once

#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/content/ScriptComponent.h"
#include "tools/events/LambdaBroadcaster.h"

namespace quor
{

/** A multi-page dialog (wizard) inside a script interface ("ScriptMultipageDialog", made by
    Content.addMultipageDialog). The script adds pages and elements by integer handle, binds
    functions the dialog's code calls ("{BIND::name}"), and shows or closes the dialog through
    visibilityBroadcaster (0 closed, 1 shown: built again, 2 refresh). Each build asks for the
    dialog description (createDialogDescription).

    The dialog itself, its element types and its data files belong to the interface side, which
    this area may not include. What is kept here is plain data (the element objects, the values
    object the dialog's state works on) and two small interfaces the interface side fills:
    Environment (the element types, property ids, data-file reader and export writer, registered
    once per program) and DisplayLink (the shown dialog, for modal pages, navigation and element
    updates).

    Threads: script methods on the script thread; visibilityBroadcaster delivers asynchronously
    on the message thread (several sends between two deliveries act as the last one); the
    display reads the description and the values on the message thread while the script is
    idle (the same contract as every other component's properties). */
class ScriptMultipageDialog : public NamedScriptComponent<ScriptMultipageDialog>
{
public:
    enum Properties
    {
        Font = numBaseProperties, FontSize, EnableConsoleOutput, DialogWidth, DialogHeight,
        UseViewport, StyleSheet, ConfirmClose, numMultipageProperties
    };

    /** What the interface side offers the script dialog. */
    struct Environment
    {
        virtual ~Environment() = default;
        virtual juce::StringArray getElementTypes() const = 0;
        virtual juce::var createPropertyIds() const = 0;
        /** The root object of a dialog data file; a file that is not one gives void and the reason. */
        virtual juce::var readDataFile (const juce::File& file, juce::String& error) const = 0;
        /** Writes the dialog's export stream (description, values) to out. */
        virtual juce::Result writeMonolith (const juce::var& description, const juce::var& values,
                                            juce::OutputStream& out) const = 0;
    };

    /** Set once by the interface side before scripts run; null leaves "types" and "ids" empty. */
    static void setEnvironment (Environment* e);
    static Environment* getEnvironment();

    /** The shown dialog as the script dialog sees it. Message thread. */
    struct DisplayLink
    {
        virtual ~DisplayLink();
        virtual void showModalPage (const juce::var& page, const juce::var& stateObject,
                                    std::function<void()> onFinish) = 0;
        virtual void navigate (int pageIndex, bool submit) = 0;
        virtual void elementPropertyChanged (const juce::var& element, const juce::Identifier& id) = 0;
        virtual void elementValueChanged (const juce::var& element) = 0;
        JUCE_DECLARE_WEAK_REFERENCEABLE (DisplayLink)
    };

    /** A bound function: 2 synchronous, 3 asynchronous, 4 asynchronous with high priority
        (called synchronously like 2). */
    struct ValueCallback
    {
        ValueCallback (ScriptMultipageDialog& owner, const juce::String& id, const juce::var& function, int dispatchType);
        juce::var operator() (const juce::var::NativeFunctionArgs& args);

        const juce::String id;
        const juce::var idVar;
        WeakCallbackHolder callback;
        const int dispatchType;
    };

    ScriptMultipageDialog (ProcessorWithScriptingContent* owner, ScriptingApi::Content* content,
                           const juce::Identifier& name, int x, int y);
    ~ScriptMultipageDialog() override;

    static constexpr const char* typeName = "ScriptMultipageDialog";

    void hideUnusedProperties() override;
    void handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                               juce::NotificationType notification) override;
    juce::var getValue() const override { return {}; }
    void setValue (const juce::var&) override {}
    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    void resetBeforeRecompile() override;
    void onRepaintRequest() override;

    // Script methods ==============================================================
    void resetDialog();
    int addPage();
    int addModalPage();
    int add (int parent, const juce::String& type, const juce::var& properties);
    juce::String bindCallback (const juce::String& id, const juce::var& function, const juce::var& notification);
    void show (bool clearState);
    void showModalPage (int page, const juce::var& stateObject, const juce::var& finishFunction);
    bool navigate (int pageIndex, bool submit);
    void cancel();
    void setElementProperty (int handle, const juce::String& id, const juce::var& value);
    void setElementValue (int handle, const juce::var& value);
    juce::var getState();
    void loadFromDataFile (const juce::var& file);
    juce::var exportAsMonolith (const juce::var& target);

    // For the display =============================================================

    /** The dialog description for a build (see the class comment); void with the reason in
        error when the data file cannot be read. Message thread. */
    juce::var createDialogDescription (juce::String& error) const;

    /** The bindings, for the state's custom functions. */
    const juce::OwnedArray<ValueCallback>& getBindings() const noexcept { return bindings; }

    /** The values object of the dialog's state (created on first use). */
    juce::var getStateValues();

    /** The state's page index that navigate sets. */
    int getCurrentPageIndex() const noexcept { return currentPageIndex.load(); }

    void setDisplayLink (DisplayLink* l) { displayLink = l; }

    /** Writes a line to the script console (the discarded script errors go here). */
    void logToConsole (const juce::String& text) const;

    juce::String getDataFilePath() const { return dataFilePath; }
    int getNumElements() const noexcept { return elements.size(); }
    juce::var getElement (int handle) const { return juce::isPositiveAndBelow (handle, elements.size()) ? elements[handle] : juce::var(); }

    LambdaBroadcaster<int> visibilityBroadcaster;

    static constexpr const char* companyName = "KELVOR";
    static constexpr const char* projectName = "KLV ORVO VIVA";
    static constexpr const char* versionText = "1.0.0";

private:
    int sentVisibility() const { return std::get<0> (visibilityBroadcaster.getLastValue()); }
    juce::var addToList (juce::Array<juce::var>& list);

    juce::String dataFilePath;
    std::unique_ptr<ValueCallback> modalFinishBinding;
    juce::OwnedArray<ValueCallback> bindings;
    juce::Array<juce::var> modalPages, pages, elements;
    juce::var stateValues;
    juce::var typesObject, idsObject;
    std::atomic<int> currentPageIndex { 0 };
    juce::WeakReference<DisplayLink> displayLink;

};

} // namespace quor
