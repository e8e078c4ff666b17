#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

class DebugInformationBase;

/** Base of every object that the script tools (watch table, autocomplete, value popups)
    can show: scripting objects, namespaces, functions, callbacks.

    Every question has a harmless default, so a subclass answers only what it knows;
    only the object name is required. The tools never own these objects: they hold them
    weakly and fall back to fixed texts once an object is gone.

    Threads: asked on the message thread while the owning script processor keeps the
    object alive; the script thread replaces objects only inside the holder's rebuild
    scope (see ApiProviderBase::Holder).
*/
class DebugableObjectBase
{
public:
    /** A source location: the file (empty for the main script) and a character offset. */
    struct Location
    {
        juce::String fileName;
        int charNumber = 0;
    };

    virtual ~DebugableObjectBase();

    /** The class name as scripts know it, such as "Engine" or "Function". */
    virtual juce::Identifier getObjectName() const = 0;
    virtual juce::String getDebugValue() const { return {}; }
    virtual juce::String getDebugName() const { return getInstanceName().toString(); }
    virtual juce::String getDebugDataType() const { return getDebugName(); }
    virtual juce::AttributedString getDescription() const;
    virtual juce::String getCategory() const { return {}; }

    /** Internal objects are skipped when the tools look an object up by name. */
    virtual bool isInternalObject() const noexcept { return false; }
    virtual int getTypeNumber() const { return 0; }
    virtual bool isWatchable() const { return true; }
    virtual bool isAutocompleteable() const { return true; }

    /** -1 means no children at all. */
    virtual int getNumChildElements() const { return -1; }

    /** A new entry that the caller takes a reference to; null when there is none. */
    virtual DebugInformationBase* getChildElement (int /*index*/) { return nullptr; }

    virtual juce::Identifier getInstanceName() const { return getObjectName(); }

    /** A new entry owned by the caller, or null. */
    virtual DebugInformationBase* getChildElementByName (const juce::Identifier&) { return nullptr; }
    virtual void getAllFunctionNames (juce::Array<juce::Identifier>& /*names*/) const {}
    virtual void getAllConstants (juce::Array<juce::Identifier>& /*names*/) const {}
    virtual juce::var getConstantValue (int /*index*/) const { return juce::var::undefined(); }
    virtual void doubleClickCallback (const juce::MouseEvent&, juce::Component* /*componentToNotify*/) {}

    /** A popup that shows the object, owned by the caller; null when it has none. */
    virtual juce::Component* createPopupComponent (const juce::MouseEvent&, juce::Component* /*parent*/) { return nullptr; }
    virtual Location getLocation() const { return {}; }

    /** The code text of the entry that last asked this object for a popup. */
    juce::String currentExpression;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DebugableObjectBase)
};

/** Debuggable base of the engine's own objects (namespaces, function objects,
    callbacks); the array summary writes such elements by their debug name. */
class DebugableObject : public DebugableObjectBase
{
public:
    ~DebugableObject() override = default;
};

} // namespace quor
