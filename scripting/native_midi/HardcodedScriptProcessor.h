#pragma once

#include <initializer_list>
#include <utility>

#include "core/processors/ProcessorWithExternalData.h"
#include "scripting/api_objects/ScriptApiHost.h"
#include "scripting/api_objects/ScriptingApiConsole.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/api_objects/ScriptingApiMessage.h"
#include "scripting/api_objects/ScriptingApiSampler.h"
#include "scripting/api_objects/ScriptingApiSynth.h"
#include "scripting/processors/ScriptBaseMidiProcessor.h"

#include <atomic>

namespace quor
{

class ScriptSlider;
class ScriptButton;
class ScriptComboBox;
class ScriptTable;

/** The base of the MIDI processors whose logic is native code written against the script
    objects (legato, CC swapper, release trigger ...). Each owns an interface content with
    script components, and a Message, Synth, Engine, Console and Sampler object, builds its
    interface in onInit and handles events in native callbacks named like the script ones.
    Attribute i is the value of content component i, so presets, host parameters and
    editors treat these processors like script processors.

    Life: the factory (HardcodedScriptFactoryType) constructs, then calls initialise(),
    which runs onInit with the content open for creation and names one parameter per
    component. A restore runs onInit again (components of an existing name are handed back),
    loads the saved control values and then calls onControl once per component, in order.

    Errors: a juce::String thrown by a callback is caught around every callback and
    reported to the console (from the audio thread through the lock-free soft-error queue);
    the event goes on as far as the callback changed it.

    Threads: processQuorEvent and the note, controller, timer and all-notes-off callbacks
    run on the audio thread; onControl runs on the thread that changes the control. What
    both sides share, subclasses keep in atomics; onInit runs on the message or loading
    thread while the processor is not processing. The processors take no lock of their own.
*/
class HardcodedScriptProcessor : public ScriptBaseMidiProcessor,
                                 public ProcessorWithDynamicExternalData,
                                 public ScriptApiHost
{
public:
    /** ownerSynth: the synth whose MIDI chain will hold the processor (may be null). */
    HardcodedScriptProcessor (MainController* mc, const juce::String& id, Processor* ownerSynth);
    ~HardcodedScriptProcessor() override;

    /** Runs onInit and declares the component names as the parameter names. The factory
        calls it once, after construction. */
    virtual void initialise();

    //==============================================================================
    // Processor

    void processQuorEvent (QuorEvent& e) override;
    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    //==============================================================================
    // ScriptBaseMidiProcessor: attribute i is component i

    float getControlValue (int index) const override { return getComponentValue (index); }
    void setControlValue (int index, float value) override { setComponentValue (index, value); }

    //==============================================================================
    // ProcessorWithScriptingContent

    /** Calls onControl inside the callback guard (replaces the script dispatch). */
    void dispatchControlChange (ScriptComponent* component, const juce::var& value) override;

    /** The kill-state handler's view of the calling thread; lock- and allocation-free. */
    CallingThread getCallingThread() const override;

    /** Soft errors and thrown messages go to the controller's console. */
    void writeSoftError (const juce::String& text) override;

    //==============================================================================
    // ScriptApiHost

    bool objectsCanBeCreated() const override { return inOnInit.load(); }
    const QuorEvent* getCurrentMidiEvent() const override { return currentEvent; }
    void setCompileProgress (double) override {}

    ScriptingApi::Content* getContent() const noexcept { return content; }
    Processor* getOwnerSynth() const noexcept { return ownerSynth.get(); }

protected:
    //==============================================================================
    // Native callbacks (all empty here)

    virtual void onInit() {}
    virtual void onNoteOn() {}
    virtual void onNoteOff() {}
    virtual void onController() {}

    /** offset: the timer event's timestamp within the block (28 bits). */
    virtual void onTimer (int /*offset*/) {}
    virtual void onControl (ScriptComponent* /*component*/, const juce::var& /*value*/) {}
    virtual void onAllNotesOff() {}

    //==============================================================================
    // Interface building, for onInit

    ScriptSlider* addKnob (const juce::Identifier& name, int x, int y);
    ScriptButton* addButton (const juce::Identifier& name, int x, int y);
    ScriptComboBox* addComboBox (const juce::Identifier& name, int x, int y);
    ScriptTable* addTable (const juce::Identifier& name, int x, int y);

    /** Sets a property as a script's set() does (without notification during onInit). */
    static void setProperty (ScriptComponent* c, const juce::String& propertyName, const juce::var& value);

    /** Sets properties in the order given, each as setProperty does. */
    static void setProperties (ScriptComponent* c, std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        for (const auto& [name, value] : properties)
            setProperty (c, name, value);
    }

    /** A control value as an integer within minimum ... maximum (truncated like a script's
        integer read); the fallback for values that are not finite numbers. */
    static int toBoundedInt (const juce::var& value, int minimum, int maximum, int fallback) noexcept;

    /** A control value within minimum ... maximum; the fallback when it is not finite. */
    static double toBoundedDouble (const juce::var& value, double minimum, double maximum, double fallback) noexcept;

    /** Reports a message thrown by a callback (any thread; allocation-free). */
    void reportThrownMessage (const juce::String& message);

    // The script objects, made in the constructor in this order.
    juce::ReferenceCountedObjectPtr<ScriptingApi::Message> Message;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Synth> Synth;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Console> Console;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Engine> Engine;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Sampler> Sampler;

    /** The content the holder owns; components are added to it only inside onInit. */
    ScriptingApi::Content* content = nullptr;

private:
    void runOnInit();
    void dispatchEvent (QuorEvent& e);

    template <typename Function>
    void runGuarded (Function&& f)
    {
        try
        {
            f();
        }
        catch (const juce::String& message)
        {
            reportThrownMessage (message);
        }
    }

    juce::WeakReference<Processor> ownerSynth;
    std::atomic<bool> inOnInit { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (HardcodedScriptProcessor)
};

} // namespace quor
