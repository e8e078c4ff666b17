#pragma once

#include "components/widgets/BorderPanel.h"
#include "core/main_controller/GlobalScriptCompileBroadcaster.h"
#include "core/main_controller/UpdateDispatcher.h"
#include "core/processors/Processor.h"
#include "scripting/content/ScriptingApiContent.h"
#include "tools/simple_css/CSSRootComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

class ProcessorWithScriptingContent;
class ScriptCreatedComponentWrapper;

/** The on-screen form of one script processor's interface content: one wrapper (and so one
    widget) per script component, in content order, rebuilt whenever the content rebuilds its
    component list (a compile of this processor, a restore of the content tree, the content's
    rebuild announcement) and emptied when the processor goes away. It keeps the widgets'
    visibility, enablement, parent, position and value in step with the model; it stores no
    interface state of its own.

    Model to display:
    - properties: each wrapper watches its component's property tree; changes are coalesced
      per (tree, id) and reach the widget at the next 30 ms tick of this component's update
      dispatcher (the content has none of its own);
    - values: attribute-bound widgets hear the processor's attribute notifications (host and
      widget changes); a value the script sets with setValue is picked up by a 30 ms check of
      every component's value against the value last shown, so nothing on the audio or host
      thread has to reach the display.
    Display to model: attribute-bound widgets write the processor's attribute at the
    component's index (the road host automation takes too); labels write their value and run
    the control callback through the processor.

    It also hosts what scripts open over the interface: the modal overlay behind a modal
    popup panel, the text input of Content.showModalTextInput, the drag of a component onto
    another (Panel.startInternalDrag, see ComponentDragInfo), and it writes the screenshots
    of Content.createScreenshot.

    It is the style-sheet root of every widget under it: its collection styles each widget
    only with the sheets registered for that widget (by a style-sheet look-and-feel), and a
    rebuild forgets the cached sheets.

    Thread contract: construction, rebuilds, refreshes, value delivery and destruction on the
    message thread. A rebuild announced on another thread is moved to the message thread by
    the rebuild notifier (repeated announcements collapse into one rebuild). Rebuilds run with
    every dispatch notification of the main controller suspended. The script's requests
    (drags, screenshots, visual guides) arrive on the scripting thread and are posted to the
    message thread; nothing here takes the message-manager lock or waits for the message
    thread.
*/
class ScriptContentComponent : public juce::Component,
                               public GlobalScriptCompileListener,
                               public ScriptingApi::Content::RebuildListener,
                               public Processor::DeleteListener,
                               public ScreenshotListener,
                               public juce::DragAndDropContainer,
                               public juce::DragAndDropTarget,
                               public BorderPanel::PopupHost,
                               public simple_css::CSSRootComponent,
                               private juce::Timer
{
public:
    class ComponentDragInfo;

    /** What the scripting thread holds of a drag (see ComponentDragInfo.h). */
    struct DragScriptPart;

    /** Lies over the whole interface while a panel is shown as modal popup: black at alpha
        0x99, and a mouse-down on it closes the popup. The shown popup is reached through the
        least interface a modal panel offers. */
    class ModalOverlay : public juce::Component
    {
    public:
        /** What the overlay needs of the panel it shows (a script panel implements it). */
        struct PopupTarget
        {
            virtual ~PopupTarget() = default;

            /** Marks the panel as shown (true) or closed (false) and repaints it. */
            virtual void setShownAsPopup (bool isShown) = 0;

            JUCE_DECLARE_WEAK_REFERENCEABLE (PopupTarget)
        };

        explicit ModalOverlay (ScriptContentComponent& owner);

        /** Shows the overlay and the widget in front of everything; nothing when the target is
            already the current popup. */
        void show (PopupTarget* target, juce::Component* widget);

        /** Clears the shown flag, hides the overlay and the widget. */
        void close();

        PopupTarget* getCurrentPopup() const { return currentPopup.get(); }

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent&) override { close(); }

    private:
        ScriptContentComponent& parent;
        juce::WeakReference<PopupTarget> currentPopup;
        juce::Component::SafePointer<juce::Component> currentWidget;
    };

    /** Moves a rebuild request to the message thread: at once when already there, otherwise
        through an async update; requests before that run collapse into one rebuild of the
        content stored last. */
    class ContentRebuildNotifier : public juce::AsyncUpdater
    {
    public:
        explicit ContentRebuildNotifier (ScriptContentComponent& owner) : parent (owner) {}
        void notify (ScriptingApi::Content* c);
        void handleAsyncUpdate() override;

    private:
        ScriptContentComponent& parent;
        juce::WeakReference<ScriptingApi::Content> content;
    };

    static constexpr int valueCheckIntervalMs = 30;
    static constexpr juce::uint32 backgroundColour = 0xff252525;

    /** The largest width and height and the farthest position a widget takes; a script that
        asks for more is clamped, with one console line per component. */
    static constexpr int maxWidgetExtent = 16384;

    explicit ScriptContentComponent (ProcessorWithScriptingContent* p);
    ~ScriptContentComponent() override;

    /** Null once the processor is gone. */
    ProcessorWithScriptingContent* getScriptProcessor() const { return processorRef.get() != nullptr ? processor.get() : nullptr; }
    ScriptingApi::Content* getContent() const { return content.get(); }

    /** Drops every wrapper and builds one per component of the given content (null: nothing). */
    void rebuildComponentWrappers (ScriptingApi::Content* c);
    void deleteAllWrappers();

    /** Removes macro connections to this processor's attributes that were made under
        another component's name (the component at that index changed since): the macro
        loses the connection and the macro chain announces the change. */
    void removeStaleMacroConnections();

    /** Orders sibling widgets by their components' z-levels (setZLevel). */
    void applyZLevels();

    void refreshAllComponents();
    void refreshComponent (int index);

    void updateComponentVisibility (ScriptCreatedComponentWrapper* w);
    void updateComponentParent (ScriptCreatedComponentWrapper* w);
    void updateComponentPosition (ScriptCreatedComponentWrapper* w);
    void updateComponentValue (int index);

    /** The script component whose wrapper holds this widget, or null. */
    ScriptComponent* getScriptComponentFor (juce::Component* widget) const;

    int getNumWrappers() const noexcept { return wrappers.size(); }
    ScriptCreatedComponentWrapper* getWrapper (int index) const { return wrappers[index]; }
    juce::Component* getWidget (int index) const;
    juce::Component* getWidgetFor (const juce::Identifier& componentName) const;

    /** The shared properties of the value popups of this interface (null before the first rebuild). */
    juce::ReferenceCountedObject* getValuePopupProperties() const { return valuePopupProperties.get(); }

    UpdateDispatcher& getUpdateDispatcher() noexcept { return updateDispatcher; }
    ModalOverlay& getModalOverlay() noexcept { return modalOverlay; }

    /** Writes a PNG of the area (in this component's coordinates, scaled by the transforms
        above it) to the file, on the message thread (posted from any other thread). A file
        or an empty folder at the target is replaced (a file only by a whole new one, through
        SiblingFileWriter; a failure is said on the console); a folder with content is left as
        it is (no file written). The callback, when given, hears whether the file was written. */
    void makeScreenshot (const juce::File& target, juce::Rectangle<float> area,
                         std::function<void (bool)> onDone);
    void makeScreenshot (const juce::File& target, juce::Rectangle<float> area) override { makeScreenshot (target, area, {}); }

    /** Asks for a repaint before a screenshot; from any thread, never blocking (the repaint is
        posted to the message thread). */
    void prepareScreenshot() override;

    /** The visual guides changed: a repaint, posted. */
    void visualGuidesChanged() override;

    // Text input, drags, popups ======================================================

    /** Keeps the input as the current one (a different earlier one closes silently) and shows
        it over the widget its "parentComponent" names, or over the whole interface. */
    void showTextInput (ScriptingApi::Content::TextInputDataBase::Ptr input);
    ScriptingApi::Content::TextInputDataBase* getCurrentTextInput() const { return currentTextInput.get(); }

    /** The running drag (null when none). Message thread. */
    ComponentDragInfo* getCurrentDragInfo() const noexcept { return currentDragInfo.get(); }

    /** Starts the drag of a script part made on the scripting thread (posted there). */
    void beginDrag (std::shared_ptr<DragScriptPart> part);

    /** Stops and deletes the running drag (the drop, or the end of the drag operation). */
    void endDrag();

    bool onDragAction (ScriptingApi::Content::DragAction action, ScriptComponent* source, juce::var& data) override;
    void repaintRequested() override;

    // juce::DragAndDropTarget, juce::DragAndDropContainer
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    void dragOperationEnded (const SourceDetails& details) override;

    /** The close button of a popup panel's widget. */
    bool closePopupOfPanel (juce::Component& panelComponent) override;

    /** Writes one line to the script processor's console. */
    void reportToConsole (const juce::String& text) const;

    /** The same, once per key until the next rebuild (a problem that every property change
        would report again). */
    void reportToConsoleOnce (const juce::String& key, const juce::String& text);

    int getNumRebuilds() const noexcept { return numRebuilds; }

    // juce::Component
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    /** Keys the script registered on the content (Content.setKeyPressCallback): the first
        entry with the key's code and modifiers runs, asynchronously; other keys pass on. */
    bool keyPressed (const juce::KeyPress& key) override;

    // Listeners
    void onScriptCompiled (Dispatchable* scriptProcessor) override;
    void contentWasRebuilt() override;

    /** True: the widgets go at once and "Rebuilding..." shows; false clears it. Both repaint
        100 ms later. From any thread (moved to the message thread). */
    void suspendStateChanged (bool isSuspended) override;
    bool isRebuilding() const noexcept { return rebuilding; }
    void processorDeleted (Processor* deletedProcessor) override;
    void updateChildEditorList (bool) override {}

private:
    void timerCallback() override;
    juce::Rectangle<int> getSafePosition (ScriptComponent& sc);
    void forgetContent (ScriptingApi::Content& c);

    juce::WeakReference<ProcessorWithScriptingContent> processor;
    juce::WeakReference<Processor> processorRef;
    juce::WeakReference<ScriptingApi::Content> content;
    MainController* mainController = nullptr;

    UpdateDispatcher updateDispatcher;
    ModalOverlay modalOverlay { *this };
    ContentRebuildNotifier rebuildNotifier { *this };

    std::shared_ptr<DragScriptPart> getCurrentDragScript() const;

    // Made on the message thread; the scripting thread copies it (a drag request).
    juce::WeakReference<ScriptContentComponent> selfReference;

    ScriptingApi::Content::TextInputDataBase::Ptr currentTextInput;
    std::unique_ptr<ComponentDragInfo> currentDragInfo;

    // Set when a script starts a drag (scripting thread), cleared when it ends (message thread).
    mutable juce::SpinLock dragLock;
    std::shared_ptr<DragScriptPart> currentDragScript;

    juce::OwnedArray<ScriptCreatedComponentWrapper> wrappers;
    juce::Array<juce::var> shownValues;
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> valuePopupProperties;
    juce::StringArray reportedProblems;
    int numRebuilds = 0;
    bool rebuilding = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptContentComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptContentComponent)
};

} // namespace quor
