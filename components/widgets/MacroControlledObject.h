#pragma once

#include "components/look_and_feel/NumberTag.h"
#include "core/main_controller/automation/Learnable.h"
#include "core/main_controller/automation/MacroControlBroadcaster.h"
#include "core/processors/UndoableControlEvent.h"
#include "tools/dispatch/library/ProcessorNotifications.h"
#include "tools/helpers/ValueToTextConverter.h"

#include <functional>
#include <memory>

namespace quor
{

class MainController;
class Processor;

/** The mixin that ties one interface widget to one attribute of one processor. QuSlider,
    QuToggleButton, QuComboBox and MouseCallbackComponent derive from it; the script
    interface display attaches them to the script processor with the control's index as the
    attribute index, framework editors to any processor attribute.

    For its widget it:
    - listens to the attribute through the dispatch library (asynchronous level, so changes
      from any thread arrive on the message thread after the dispatch flush) and calls
      refreshFromAttribute;
    - writes user changes with setAttributeUndoable: one undoable action of the main
      controller's control undo manager (perform sets the new value, undo the old), or a
      plain internal set without any notification when useUndoManager is false;
    - shows a NumberTag badge with the macro number (index + 1) while one of the eight
      macros controls the attribute, and moves that macro when the user moves the widget;
    - joins the macro that waits to learn a control when the user touches the widget;
    - keeps the enabled, undo and learn flags its owner sets from the control's properties.

    The deriving class must also be a juce::Component: the badge is added as its invisible
    child and takes its colours from it.

    Thread contract: message thread only. Engine state is reached through the processor
    (held weakly: after it is deleted every engine step is skipped and the widget keeps its
    last value) and the macro broadcaster, which takes its own locks.
*/
class MacroControlledObject : public MacroControlBroadcaster::MacroConnectionListener,
                              public dispatch::ListenerOwner,
                              public Learnable
{
public:
    /** One user change of an attribute, as the control undo manager stores it. */
    using UndoableControlEvent = quor::UndoableControlEvent;

    /** Makes the look-and-feel of a widget's macro badge for a main controller. The scripted
        look-and-feel installs its own factory; until then the badge gets a global
        look-and-feel that draws number tags in the default style. */
    using BadgeLookAndFeelFactory = std::function<std::unique_ptr<juce::LookAndFeel> (MainController*)>;
    static void setBadgeLookAndFeelFactory (BadgeLookAndFeelFactory f);

    MacroControlledObject();
    ~MacroControlledObject() override;

    //==============================================================================
    void onMacroConnectionChange (int macroIndex, Processor* p, int parameterIndex, bool wasAdded) override;

    /** Binds the widget: replaces the attribute listener (none for index -1, which leaves the
        index as it was), the badge's look-and-feel and the name, registers with the macro
        broadcaster (once) and refreshes synchronously. Widgets extend it: they then take the
        main controller's global look-and-feel and the default widget colours. */
    virtual void attachToProcessor (Processor* p, int attributeIndex, const juce::String& name);

    virtual void showMacroNumber (int macroIndex);
    virtual void hideMacroNumber();

    /** Reads the attribute and shows it; each widget first enables itself exactly when
        isLocked() is false. */
    virtual void refreshFromAttribute (juce::NotificationType n) = 0;
    virtual juce::NormalisableRange<double> getAttributeRange() const = 0;
    virtual ValueToTextConverter getTextConverter() const = 0;

    //==============================================================================
    /** The one write path of user gestures (see the class description). */
    void setAttributeUndoable (float newValue, bool useGivenOldValue = false, float givenOldValue = 0.0f);

    /** When a macro waits to learn a control, connects this attribute to it and returns true. */
    bool connectToLearningMacro();

    /** The macro that controls the attribute (or the custom automation slot), -1 when none. */
    int getConnectedMacroIndex() const;

    /** The read-only flag of the controlling macro's connection (true when it is missing),
        false without a processor or a controlling macro. */
    bool isMacroConnectionReadOnly() const;

    /** The attribute index, or the index of the custom automation slot named by
        customAutomationId (-1 when there is none). */
    int getEffectiveAttributeIndex() const;

    /** True when disabled, or when a macro controls the attribute read-only. */
    bool isLocked() const;

    /** True when the first global modulator container of the tree has a parameter
        connection whose targets hold the attribute. Message thread. */
    bool isDrivenByGlobalModulator() const;

    /** The hook of a learn and macro menu: empty in this system. */
    void openLearnMenu() {}

    juce::String getAttachmentName() const { return name; }
    int getAttributeIndex() const noexcept { return attributeIndex; }
    Processor* getProcessor() const noexcept { return processor.get(); }
    MainController* getMainController() const;
    int getShownMacroIndex() const noexcept { return shownMacroIndex; }
    NumberTag& getNumberTag() noexcept { return *numberTag; }

    /** Moves the macro that controls the attribute (not read-only) to the 0..1 value times
        127 and sends the macro-change notification; nothing when none controls it. */
    void driveMacro (double normalisedValue);

    //==============================================================================
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> attachedObject;
    juce::Identifier customAutomationId;
    bool learnEnabled = true;
    bool useUndoManager = true;
    bool enabled = true;

protected:
    /** Positions the badge over the whole widget; widgets call it from resized(). */
    void updateNumberTagBounds();

    /** Adds the badge as an invisible child; widgets call it from their constructor. */
    void addNumberTagTo (juce::Component& c);

    /** Widgets call it from attachToProcessor: the global look-and-feel and default colours. */
    void applyGlobalLookAndFeel (juce::Component& c);

private:
    void onAttributeChange (dispatch::library::Processor* source, uint16_t index);
    void removeAttributeListener();
    MacroControlBroadcaster* getMacroChain() const;
    juce::Component* asComponent() { return dynamic_cast<juce::Component*> (this); }

    std::unique_ptr<dispatch::library::ProcessorHandler::AttributeListener> attributeListener;
    int attributeIndex = -1;
    std::unique_ptr<NumberTag> numberTag;
    std::unique_ptr<juce::LookAndFeel> numberTagLookAndFeel;
    juce::WeakReference<Processor> processor;
    int shownMacroIndex = -1;
    juce::String name;
};

} // namespace quor
