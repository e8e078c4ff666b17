#pragma once

#include "scripting_base/debug/DebugableObject.h"

#include <atomic>

namespace quor
{

/** One entry of the script tools' tree (watch table rows, autocomplete rows, value
    popups). Most entries wrap a live DebugableObjectBase and forward each question to
    it; once the object is gone they answer with fixed texts ("undefined", "empty").

    Entries are shared by reference count and built by an API provider when a script is
    compiled; the tools hold them only while they show them (message thread).
*/
class DebugInformationBase : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DebugInformationBase>;

    ~DebugInformationBase() override = default;

    virtual void doubleClickCallback (const juce::MouseEvent& e, juce::Component* componentToNotify);

    /** Owned by the caller. Stores the code text in the action object first, so a popup
        can find its object again after a recompilation. */
    virtual juce::Component* createPopupComponent (const juce::MouseEvent& e, juce::Component* parent);
    virtual int getType() const;
    virtual int getNumChildElements() const;
    virtual Ptr getChildElement (int index);
    virtual juce::String getTextForName() const;
    virtual juce::String getCategory() const;
    virtual DebugableObjectBase::Location getLocation() const;
    virtual juce::String getTextForDataType() const { return "unknown"; }
    virtual juce::String getTextForType() const;
    virtual juce::String getTextForValue() const;
    virtual bool isWatchable() const;
    virtual bool isAutocompleteable() const;
    virtual juce::String getCodeToInsert() const { return {}; }
    virtual juce::AttributedString getDescription() const;

    /** The object whose texts this entry shows. */
    virtual DebugableObjectBase* getObject() { return nullptr; }

    /** The object that receives double-clicks, popup requests and child requests. */
    virtual DebugableObjectBase* getActionObject() { return nullptr; }

    const DebugableObjectBase* getObject() const { return const_cast<DebugInformationBase*> (this)->getObject(); }
};

/** An engine entry that answers its questions itself: a kind number and the value it
    shows (getVariantCopy). */
class DebugInformation : public DebugInformationBase
{
public:
    enum Type
    {
        RegisterVariable = 0,
        Variables,
        Constant,
        InlineFunction,
        Globals,
        Callback,
        ApiClass,
        ExternalFunction,
        Namespace,
        numTypes
    };

    explicit DebugInformation (int typeNumber) : type (typeNumber) {}

    /** The kind text of a type number; empty for 6 and unknown numbers. */
    static juce::String getTypeName (int typeNumber);

    virtual juce::var getVariantCopy() const { return juce::var::undefined(); }

    void doubleClickCallback (const juce::MouseEvent& e, juce::Component* componentToNotify) override;
    juce::Component* createPopupComponent (const juce::MouseEvent& e, juce::Component* parent) override;
    int getType() const override { return type; }
    juce::String getTextForDataType() const override;
    juce::String getTextForType() const override { return getTypeName (type); }
    juce::String getCodeToInsert() const override { return getTextForName(); }
    juce::AttributedString getDescription() const override;
    DebugableObjectBase* getObject() override { return nullptr; }
    DebugableObjectBase* getActionObject() override { return nullptr; }

    const int type;
};

/** Lets a plain JSON-like object act as a debuggable object: its method properties are
    its functions, its other properties its constants. */
class DynamicDebugableObjectWrapper : public DebugableObjectBase
{
public:
    DynamicDebugableObjectWrapper (juce::DynamicObject::Ptr objectToWrap, const juce::String& objectName,
                                   const juce::String& instanceName);

    /** Drops the object level by level: after a recompile the wrapper may hold the only
        reference to a script value nested a million deep. */
    ~DynamicDebugableObjectWrapper() override;

    juce::Identifier getObjectName() const override { return juce::Identifier (objectName); }
    juce::Identifier getInstanceName() const override { return juce::Identifier (instanceName); }
    juce::String getDebugValue() const override { return instanceName; }
    void getAllFunctionNames (juce::Array<juce::Identifier>& names) const override;
    void getAllConstants (juce::Array<juce::Identifier>& names) const override;
    juce::var getConstantValue (int index) const override;

    /** The object's properties, each as an entry of its own (nested objects expand). */
    int getNumChildElements() const override;
    DebugInformationBase* getChildElement (int index) override;

    juce::DynamicObject::Ptr object;
    const juce::String objectName, instanceName;
};

/** Shows one property of a JSON-like object (a root variable, a global). Holds the
    parent object strongly. An object value is wrapped once per entry: the wrapper that
    getActionObject() hands out lives as long as the entry and follows the property's
    current object, so a pointer found through it stays valid. Its children are the
    wrapped object's properties. */
class DynamicObjectDebugInformation : public DebugInformation
{
public:
    /** propertyIndex: where the property is in the parent's list as the entry is made (its
        maker walks that list), so that not even the first read looks it up by name. */
    DynamicObjectDebugInformation (juce::DynamicObject::Ptr parentObject, const juce::Identifier& propertyId, int typeNumber,
                                   int propertyIndex = -1);

    /** Drops the parent object level by level, as the wrapper drops its object. */
    ~DynamicObjectDebugInformation() override;

    juce::String getTextForName() const override { return id.toString(); }
    juce::String getTextForType() const override;
    juce::String getTextForValue() const override;
    bool isWatchable() const override;
    juce::AttributedString getDescription() const override;
    DebugableObjectBase* getObject() override { return nullptr; }
    DebugableObjectBase* getActionObject() override;
    juce::var getVariantCopy() const override;
    int getNumChildElements() const override;
    Ptr getChildElement (int index) override;

    juce::DynamicObject::Ptr parent;
    const juce::Identifier id;
    std::unique_ptr<DynamicDebugableObjectWrapper> wrapper;

private:
    /** The property's value, found at the place it had last time when it is still there: a
        lookup by name walks the object's whole list, and a watch table reads thousands of
        such entries of one object (each one's type, value and children). Every read of the
        property goes through here. */
    juce::var getPropertyValue() const;
    mutable std::atomic<int> indexHint { -1 };
};

/** An entry whose texts its creator fills in (the constants of API classes). */
class SettableDebugInfo : public DebugInformationBase
{
public:
    int getType() const override { return type; }
    juce::String getTextForName() const override { return name; }
    juce::String getCategory() const override { return category; }
    juce::String getTextForDataType() const override { return dataType; }
    juce::String getTextForType() const override { return typeName; }
    juce::String getTextForValue() const override { return value; }
    bool isWatchable() const override { return watchable; }
    bool isAutocompleteable() const override { return autocompleteable; }
    juce::String getCodeToInsert() const override { return codeToInsert; }
    DebugableObjectBase::Location getLocation() const override { return location; }
    juce::AttributedString getDescription() const override { return description; }

    int type = 0;
    juce::String name, typeName, dataType, value, codeToInsert, category;
    DebugableObjectBase::Location location;
    juce::AttributedString description;
    bool watchable = true;
    bool autocompleteable = true;
};

/** An entry over a weakly held object. A negative type asks the object for its kind. */
class ObjectDebugInformation : public DebugInformationBase
{
public:
    ObjectDebugInformation (DebugableObjectBase* objectToShow, int typeNumber);

    int getType() const override;
    juce::String getCodeToInsert() const override;
    DebugableObjectBase* getObject() override { return object.get(); }
    DebugableObjectBase* getActionObject() override { return object.get(); }

    juce::WeakReference<DebugableObjectBase> object;
    const int type;
};

/** As ObjectDebugInformation, shown under a name of the creator's choice (which may
    start with "%PARENT%."). */
class ObjectDebugInformationWithCustomName : public ObjectDebugInformation
{
public:
    ObjectDebugInformationWithCustomName (DebugableObjectBase* objectToShow, int typeNumber, const juce::String& customName);

    juce::String getTextForName() const override { return name; }
    juce::String getCodeToInsert() const override { return name; }

    const juce::String name;
};

/** Weak list of debuggable objects kept by namespaces and the engine's special data;
    script callback holders register their function here. */
class DebugObjectList
{
public:
    /** Adds the value's object once; values without a debuggable object are ignored. */
    void add (const juce::var& value);

    /** The live objects in list order (dead entries are skipped, not removed). */
    juce::var getAsArray() const;

    /** The number of entries, dead ones included. */
    int size() const noexcept { return objects.size(); }

private:
    juce::Array<juce::WeakReference<DebugableObjectBase>> objects;
};

//==============================================================================
/** "undefined", "Array", "bool", "int", "Buffer", the object's data type or "Object",
    "double", "String", "function"; void gives "undefined". */
juce::String getVarType (const juce::var& value);

DebugableObjectBase* getDebugableObject (const juce::var& value);

/** The object's debug value, an array summary, a buffer's text or var::toString(). */
juce::String getValueText (const juce::var& value);

/** The most characters of a value the script tools show in one place (a watch table cell,
    its hover box, the autocomplete's info, a value box): a script's text may be hundreds of
    megabytes, and laying it out took the message thread seconds at every paint. */
constexpr int maxShownValueLength = 1000;

/** The text itself when it has at most maxShownValueLength characters, else its first ones
    and "..."; reads no further than that. */
juce::String cutValueForDisplay (const juce::String& text);

/** "[a, b, c, d, (...)]": at most four elements, nested arrays summarised too, four levels
    deep; deeper arrays and an array inside itself show as "[...]". */
juce::String getArraySummary (const juce::var& arrayValue);
juce::String getArraySummary (const juce::Array<juce::var>& values);

/** Replaces everything up to the last "%PARENT%" by the parent's name. */
juce::String replaceParentWildcard (const juce::String& name, const juce::String& parentName);

/** A deep copy for display: buffers and debuggable objects become texts, and so do an object
    or array met again inside itself and anything nested deeper than 64 levels (the copy of a
    self-holding script object ends). */
juce::var convertToDisplayableJSON (const juce::var& value);

/** Makes the read-only JSON view of a value. The view component lives with the interface
    components, above the script engine, so they install it (setJSONViewerFactory); any
    thread may install or read it. */
using JSONViewerFactory = juce::Component* (*) (const juce::var& displayableValue);
void setJSONViewerFactory (JSONViewerFactory f) noexcept;

/** The JSON view of an array or object (owned by the caller): the value made displayable,
    named "Show Array: " or "Show Object: " plus the name, 500 x 500. Null while no view
    factory is installed. */
juce::Component* createJSONViewer (const juce::var& value, const juce::String& name);

/** The description of script and inline functions: comment and parameter list. */
juce::AttributedString createFunctionDescription (const juce::String& comment, const juce::StringArray& parameterNames);

/** The child name "%PARENT%[i]" of list objects. */
juce::Identifier getIndexedChildName (int index);

} // namespace quor
