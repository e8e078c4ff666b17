/*
 * Turns live script values and objects into the names, types, values, children and popups that the
 * script tools show in rows. An entry passes a question on to its object or, for a property of a
 * plain object, reads the property afresh from the parent it holds. Rows expand one level at a
 * time: an entry finds its action object, and that object makes a new child entry which holds its
 * own parent. The free functions below turn values into short text or a displayable copy, and they
 * bound depth because a script value may contain itself. Entries may be the last holders of deep
 * script values, so their destructors release these in a set order.
 */
#include "scripting_base/debug/DebugInformation.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "scripting_base/debug/DoubleClickSelection.h"
#include "scripting_base/debug/ScriptValueKinds.h"
#include "tools/containers/PropertySetBuilder.h"

#include <atomic>

namespace quor
{

namespace debug_information_detail
{
    // Gives the layout settings without any text, so entries that have nothing to describe still
    // return a usable string. Both the base entry and the property entry fall back to it.
    juce::AttributedString emptyDescription()
    {
        juce::AttributedString s;
        s.setJustification (juce::Justification::left);
        s.setWordWrap (juce::AttributedString::byWord);
        s.setReadingDirection (juce::AttributedString::natural);
        s.setLineSpacing (0.0f);
        return s;
    }

    /** Drops an object an entry holds as a script drops a value: a million-deep nesting that
        only the entry still holds (the script was recompiled) goes without using up the stack
        of the thread that lets the entry go. */
    void releaseLevelByLevel (juce::DynamicObject::Ptr& object)
    {
        // The var must take its own reference before the pointer is cleared. In the other order
        // the clearing could drop the last reference and destroy the whole nesting recursively,
        // before the release below gets to see it.
        juce::var value (object.get());
        object = nullptr;
        ScriptValueGraph::release (value);
    }

    // Names that DynamicObjectDebugInformation::isWatchable() keeps out of the watch table. The
    // match is on the property name alone, so a script's own property called "Buffer" is left out
    // too, whatever it holds.
    const juce::Array<juce::Identifier>& getHiddenPropertyNames()
    {
        static const juce::Array<juce::Identifier> names { "Array", "String", "Buffer", "Libraries" };
        return names;
    }
}

//==============================================================================
void DebugInformationBase::doubleClickCallback (const juce::MouseEvent& e, juce::Component* componentToNotify)
{
    if (auto* o = getActionObject())
        o->doubleClickCallback (e, componentToNotify);
}

juce::Component* DebugInformationBase::createPopupComponent (const juce::MouseEvent& e, juce::Component* parent)
{
    auto* o = getActionObject();

    // Without an action object there is no popup here. The override in DebugInformation goes on to
    // the JSON view instead.
    if (o == nullptr)
        return nullptr;

    o->currentExpression = getCodeToInsert();
    return o->createPopupComponent (e, parent);
}

// Without an object the answer is 0, which is the same number as
// DebugInformation::RegisterVariable.
int DebugInformationBase::getType() const
{
    auto* o = getObject();
    return o != nullptr ? o->getTypeNumber() : 0;
}

int DebugInformationBase::getNumChildElements() const
{
    auto* o = getObject();
    // A negative count from the object is raised to 0, so callers can loop up to the result.
    return o != nullptr ? juce::jmax (0, o->getNumChildElements()) : 0;
}

// The object returns a raw pointer and the Ptr takes the reference that keeps the new entry alive.
// The request goes to the action object while the count comes from getObject(), so a subclass
// where the two differ has to override both, as DynamicObjectDebugInformation does.
DebugInformationBase::Ptr DebugInformationBase::getChildElement (int index)
{
    auto* o = getActionObject();
    return o != nullptr ? Ptr (o->getChildElement (index)) : Ptr();
}

juce::String DebugInformationBase::getTextForName() const
{
    auto* o = getObject();
    return o != nullptr ? o->getDebugName() : juce::String ("undefined");
}

juce::String DebugInformationBase::getCategory() const
{
    auto* o = getObject();
    return o != nullptr ? o->getCategory() : juce::String();
}

DebugableObjectBase::Location DebugInformationBase::getLocation() const
{
    auto* o = getObject();
    return o != nullptr ? o->getLocation() : DebugableObjectBase::Location();
}

juce::String DebugInformationBase::getTextForType() const
{
    auto* o = getObject();
    return o != nullptr ? o->getDebugDataType() : juce::String ("undefined");
}

juce::String DebugInformationBase::getTextForValue() const
{
    auto* o = getObject();
    return o != nullptr ? o->getDebugValue() : juce::String ("empty");
}

bool DebugInformationBase::isWatchable() const
{
    auto* o = getObject();
    // An entry without an object counts as watchable, so its row can stay and show the fallback
    // texts.
    return o == nullptr || o->isWatchable();
}

bool DebugInformationBase::isAutocompleteable() const
{
    auto* o = getObject();
    return o == nullptr || o->isAutocompleteable();
}

juce::AttributedString DebugInformationBase::getDescription() const
{
    auto* o = getObject();
    return o != nullptr ? o->getDescription() : debug_information_detail::emptyDescription();
}

//==============================================================================
juce::String DebugInformation::getTypeName (int typeNumber)
{
    switch (typeNumber)
    {
        case RegisterVariable: return "Register";
        case Variables:        return "Variables";
        case Constant:         return "Constant";
        case InlineFunction:   return "InlineFunction";
        case Globals:          return "Globals";
        case Callback:         return "Callback";
        case ExternalFunction: return "ExternalFunction";
        case Namespace:        return "Namespace";
        default:               return {};
    }
}

juce::String DebugInformation::getTextForDataType() const
{
    // Reads the value through the virtual getVariantCopy(), so a subclass that overrides only that
    // one gets the right data type here. The default copy is undefined and gives "undefined".
    return getVarType (getVariantCopy());
}

juce::AttributedString DebugInformation::getDescription() const
{
    return debug_information_detail::emptyDescription();
}

void DebugInformation::doubleClickCallback (const juce::MouseEvent&, juce::Component* componentToNotify)
{
    // Inside a panel that shows one processor the click selects nothing.
    for (auto* c = componentToNotify; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<DoubleClickSelectionBarrier*> (c) != nullptr)
            return;

    // A script interface component becomes the one selected for editing; no other kind of
    // object reacts.
    if (auto* selectable = dynamic_cast<SelectableByDoubleClick*> (getActionObject()))
        selectable->selectForEditing();
}

// Asks the action object first and uses its popup if it makes one. A null from it is no final
// answer: the entry's own value is tried next.
juce::Component* DebugInformation::createPopupComponent (const juce::MouseEvent& e, juce::Component* parent)
{
    if (auto* o = getActionObject())
    {
        o->currentExpression = getCodeToInsert();

        if (auto* c = o->createPopupComponent (e, parent))
            return c;
    }

    // Plain arrays and objects (not buffers) open in the JSON view.
    const auto v = getVariantCopy();

    if (! isBufferValue (v) && (v.isObject() || v.isArray()))
        return createJSONViewer (v, getTextForName());

    return nullptr;
}

//==============================================================================
DynamicDebugableObjectWrapper::DynamicDebugableObjectWrapper (juce::DynamicObject::Ptr objectToWrap,
                                                              const juce::String& objectName_,
                                                              const juce::String& instanceName_)
    : object (std::move (objectToWrap)), objectName (objectName_), instanceName (instanceName_)
{
}

DynamicDebugableObjectWrapper::~DynamicDebugableObjectWrapper()
{
    debug_information_detail::releaseLevelByLevel (object);
}

void DynamicDebugableObjectWrapper::getAllFunctionNames (juce::Array<juce::Identifier>& names) const
{
    if (object != nullptr)
        for (const auto& p : object->getProperties())
            if (p.value.isMethod())
                names.add (p.name);
}

void DynamicDebugableObjectWrapper::getAllConstants (juce::Array<juce::Identifier>& names) const
{
    if (object != nullptr)
        for (const auto& p : object->getProperties())
            if (! p.value.isMethod())
                names.add (p.name);
}

juce::var DynamicDebugableObjectWrapper::getConstantValue (int index) const
{
    if (object == nullptr)
        return {};

    // The index counts the constants (the properties that are no methods), as
    // getAllConstants lists them.
    int n = 0;

    // The && short-circuits, so n moves on only at properties that are no methods. With the
    // properties a = 1, f = a function, b = 2, index 1 passes a (n becomes 1), skips f without
    // counting it, and returns b's value 2. A negative index or one past the last constant matches
    // nothing and ends in the empty var below.
    for (const auto& p : object->getProperties())
        if (! p.value.isMethod() && n++ == index)
            return p.value;

    return {};
}

// Counts methods as well, so child indices are places in the full property list and not the
// constant indices that getConstantValue() takes.
int DynamicDebugableObjectWrapper::getNumChildElements() const
{
    return object != nullptr ? object->getProperties().size() : 0;
}

DebugInformationBase* DynamicDebugableObjectWrapper::getChildElement (int index)
{
    if (object == nullptr || ! juce::isPositiveAndBelow (index, object->getProperties().size()))
        return nullptr;

    // The new entry has no reference yet, so the caller must put it in a Ptr. It holds the object
    // strongly and can therefore outlive this wrapper. The index goes along as the hint for its
    // first read.
    return new DynamicObjectDebugInformation (object, object->getProperties().getName (index), DebugInformation::Variables, index);
}

//==============================================================================
DynamicObjectDebugInformation::DynamicObjectDebugInformation (juce::DynamicObject::Ptr parentObject,
                                                              const juce::Identifier& propertyId, int typeNumber, int propertyIndex)
    : DebugInformation (typeNumber), parent (std::move (parentObject)), id (propertyId), indexHint (propertyIndex)
{
}

DynamicObjectDebugInformation::~DynamicObjectDebugInformation()
{
    // The wrapper's object is inside the parent: it goes first, or the parent's release would
    // find it still held and leave its levels to the wrapper's plain destruction.
    wrapper.reset();
    debug_information_detail::releaseLevelByLevel (parent);
}

// The hint is only a guess, checked against the name before use, so relaxed ordering is enough: no
// other data depends on it. If "b" was at 2 and an earlier property is removed, the name at 2 no
// longer matches, the loop finds "b" at 1 and stores 1 for the next read. A property that has
// disappeared gives an empty var and leaves the hint alone, so later reads walk the list again.
juce::var DynamicObjectDebugInformation::getPropertyValue() const
{
    if (parent == nullptr)
        return {};

    const auto& properties = parent->getProperties();
    const auto hint = indexHint.load (std::memory_order_relaxed);

    if (juce::isPositiveAndBelow (hint, properties.size()) && properties.getName (hint) == id)
        return properties.getValueAt (hint);

    for (int i = 0; i < properties.size(); ++i)
    {
        if (properties.getName (i) == id)
        {
            indexHint.store (i, std::memory_order_relaxed);
            return properties.getValueAt (i);
        }
    }

    return {};
}

juce::String DynamicObjectDebugInformation::getTextForType() const
{
    // "dangling" means there is no parent. A parent that has lost the property gives an empty var,
    // which getVarType() reports as "undefined".
    return parent != nullptr ? getVarType (getPropertyValue()) : juce::String ("dangling");
}

juce::String DynamicObjectDebugInformation::getTextForValue() const
{
    return parent != nullptr ? getValueText (getPropertyValue()) : juce::String();
}

bool DynamicObjectDebugInformation::isWatchable() const
{
    return ! debug_information_detail::getHiddenPropertyNames().contains (id);
}

juce::AttributedString DynamicObjectDebugInformation::getDescription() const
{
    if (parent != nullptr)
        if (auto* o = getDebugableObject (getPropertyValue()))
            return o->getDescription();

    return debug_information_detail::emptyDescription();
}

// Returns null unless the value is a juce::DynamicObject. The pointer belongs to this entry, so
// callers must not delete it or use it after the entry is gone.
DebugableObjectBase* DynamicObjectDebugInformation::getActionObject()
{
    if (parent == nullptr)
        return nullptr;

    auto value = getPropertyValue();

    if (auto* o = value.getDynamicObject())
    {
        // One wrapper per entry, pointed at the property's current object.
        if (wrapper == nullptr)
            wrapper = std::make_unique<DynamicDebugableObjectWrapper> (o, id.toString(), id.toString());
        else
            wrapper->object = o;

        return wrapper.get();
    }

    // When the property no longer holds such an object the answer is null, but the wrapper is kept
    // with its last object, so a pointer handed out earlier stays valid.
    return nullptr;
}

// Counts straight from the value without making a wrapper, so rows that are never expanded don't
// need one. The number must agree with the wrapper's own count, because getChildElement() passes
// its index on to the wrapper.
int DynamicObjectDebugInformation::getNumChildElements() const
{
    if (parent == nullptr)
        return 0;

    auto* o = getPropertyValue().getDynamicObject();
    return o != nullptr ? o->getProperties().size() : 0;
}

DebugInformationBase::Ptr DynamicObjectDebugInformation::getChildElement (int index)
{
    // getActionObject() points the wrapper at the current value first, so the child is taken from
    // what the property holds now. Only one level is built per call, so an object that contains
    // itself can be expanded step by step without endless recursion.
    auto* o = getActionObject();
    return o != nullptr ? Ptr (o->getChildElement (index)) : Ptr();
}

juce::var DynamicObjectDebugInformation::getVariantCopy() const
{
    // Undefined stands for a missing parent, while a missing property gives an empty var.
    return parent != nullptr ? getPropertyValue() : juce::var::undefined();
}

//==============================================================================
ObjectDebugInformation::ObjectDebugInformation (DebugableObjectBase* objectToShow, int typeNumber)
    : object (objectToShow), type (typeNumber)
{
}

int ObjectDebugInformation::getType() const
{
    // A number given by the creator wins over the object's own kind and stays the same after the
    // object is gone.
    if (type >= 0)
        return type;

    // A negative type without object has nothing to ask: report a plain variable.
    auto* o = object.get();
    return o != nullptr ? o->getTypeNumber() : DebugInformation::Variables;
}

juce::String ObjectDebugInformation::getCodeToInsert() const
{
    // Empty when the object is gone, unlike getTextForName(), whose "undefined" is meant for
    // display and would be wrong as inserted code.
    auto* o = object.get();
    return o != nullptr ? o->getDebugName() : juce::String();
}

ObjectDebugInformationWithCustomName::ObjectDebugInformationWithCustomName (DebugableObjectBase* objectToShow,
                                                                            int typeNumber,
                                                                            const juce::String& customName)
    : ObjectDebugInformation (objectToShow, typeNumber), name (customName)
{
}

//==============================================================================
void DebugObjectList::add (const juce::var& value)
{
    auto* o = getDebugableObject (value);

    if (o == nullptr)
        return;

    // Compares live pointers. A dead entry yields null, which can't equal o, so a new object is
    // added even if it happens to sit at the address of a deleted one.
    for (auto& existing : objects)
        if (existing.get() == o)
            return;

    objects.add (o);
}

juce::var DebugObjectList::getAsArray() const
{
    juce::Array<juce::var> live;

    for (auto& w : objects)
        if (auto* o = w.get())
            if (auto* rc = dynamic_cast<juce::ReferenceCountedObject*> (o))
                live.add (juce::var (rc));

    return juce::var (live);
}

//==============================================================================
juce::String getVarType (const juce::var& value)
{
    // The order of the tests decides the answer. Buffers are tested before objects, because the
    // object branch returns for whatever reaches it. The number 5 gives "int" and 5.0 gives
    // "double". An empty var passes all tests and ends at the last line.
    if (value.isUndefined())                   return "undefined";
    if (value.isArray())                       return "Array";
    if (value.isBool())                        return "bool";
    if (value.isInt() || value.isInt64())      return "int";
    if (isBufferValue (value))                 return "Buffer";

    if (value.isObject())
    {
        if (auto* o = getDebugableObject (value))
            return o->getDebugDataType();

        return "Object";
    }

    if (value.isDouble())                      return "double";
    if (value.isString())                      return "String";
    if (value.isMethod())                      return "function";

    return "undefined";
}

DebugableObjectBase* getDebugableObject (const juce::var& value)
{
    // A value that is no object gives null, and casting null gives null again. The pointer is
    // borrowed: something must go on holding the object while it is used.
    return dynamic_cast<DebugableObjectBase*> (value.getObject());
}

juce::String getValueText (const juce::var& value)
{
    // Debuggable objects come first, so their own debug value wins over the general texts below.
    if (auto* o = getDebugableObject (value))
        return o->getDebugValue();

    if (value.isArray())
        return getArraySummary (value);

    if (isBufferValue (value))
        return getBufferText (value);

    return value.toString();
}

juce::String cutValueForDisplay (const juce::String& text)
{
    // Steps through whole characters, not bytes, so a multi-byte character is never split. For
    // 1500 characters end stops after the first 1000 and the result has 1003 with the dots. At
    // exactly 1000 end has reached the terminator and the text is returned unchanged.
    auto end = text.getCharPointer();

    for (int i = 0; i < maxShownValueLength && ! end.isEmpty(); ++i)
        ++end;

    return end.isEmpty() ? text : juce::String (text.getCharPointer(), end) + "...";
}

namespace
{
/** Nested arrays are summarised this many levels deep; below that, and for an array met again
    inside itself (a script may push an array into itself), the summary says "[...]". */
constexpr int maxSummaryDepth = 4;

juce::String getArraySummary (const juce::var& arrayValue, juce::Array<const void*>& path)
{
    auto* a = arrayValue.getArray();

    if (a == nullptr)
        return "[]";

    // The path holds just the arrays that enclose this one. With four of them open, a fifth level
    // becomes "[...]". The same array twice side by side is written out both times, because it
    // doesn't contain itself.
    if (path.size() >= maxSummaryDepth || path.contains (a))
        return "[...]";

    path.add (a);
    // For [1, [2, 3], 4, 5, 6] four of the five elements are shown and the result is "[1, [2, 3],
    // 4, 5, (...)]". An empty array shows 0 of 0 and closes as "[]".
    const auto numToShow = juce::jmin (a->size(), 4);
    juce::String s ("[");

    for (int i = 0; i < numToShow; ++i)
    {
        const auto& element = a->getReference (i);

        // Only arrays are followed. A DebugableObject adds its name without its value, which keeps
        // the summary short.
        if (element.isArray())
            s << getArraySummary (element, path);
        else if (auto* o = dynamic_cast<DebugableObject*> (element.getObject()))
            s << o->getDebugName();
        else
            s << element.toString();

        if (i != numToShow - 1)
            s << ", ";
    }

    // Each array that was added must be taken off again, or a later sibling would seem to be
    // nested deeper or inside itself.
    path.removeLast();
    s << (numToShow == a->size() ? "]" : ", (...)]");
    return s;
}
} // namespace

juce::String getArraySummary (const juce::var& arrayValue)
{
    juce::Array<const void*> path;
    return getArraySummary (arrayValue, path);
}

juce::String getArraySummary (const juce::Array<juce::var>& values)
{
    return getArraySummary (juce::var (values));
}

// "%PARENT%[2]" with the parent "list" becomes "list[2]". Text in front of the last wildcard is
// dropped, so "x%PARENT%.b" becomes "list.b". A name without the wildcard is returned as it is.
juce::String replaceParentWildcard (const juce::String& name, const juce::String& parentName)
{
    static const juce::String wildcard ("%PARENT%");

    if (! name.contains (wildcard))
        return name;

    return parentName + name.fromLastOccurrenceOf (wildcard, false, false);
}

namespace
{
/** A script may hold an object inside itself (a.self = a) or nest far deeper than a view can
    show: the copy names a value that is already on its path, or lies deeper than this, as a
    text instead of following it, so the copy always ends. */
constexpr int maxDisplayableDepth = 64;

juce::var convertToDisplayableJSON (const juce::var& value, juce::Array<const void*>& path)
{
    // Buffers and debuggable objects become text before the container tests, so their contents are
    // never walked and they take no place on the path.
    if (isBufferValue (value))
        return getBufferText (value);

    if (auto* o = getDebugableObject (value))
        return o->getDebugName() + ": " + o->getDebugValue();

    auto* d = value.getDynamicObject();
    auto* a = value.getArray();
    // One untyped pointer serves objects and arrays alike, so a single path finds cycles that run
    // through both, such as an object in an array that is one of its own properties.
    const void* container = d != nullptr ? (const void*) d : (const void*) a;

    // Numbers, texts, methods and objects of other classes are passed on as they are. For such an
    // object the result refers to the same instance, not to a copy.
    if (container == nullptr)
        return value;

    if (path.contains (container))
        return juce::var ("(reference to a containing value)");

    // With 64 containers open, the 65th level becomes a text. This also bounds the recursion, so a
    // very deep script value can't use up the stack here.
    if (path.size() >= maxDisplayableDepth)
        return juce::var ("(nested deeper than " + juce::String (maxDisplayableDepth) + " levels)");

    path.add (container);
    juce::var result;

    if (d != nullptr)
    {
        juce::DynamicObject::Ptr copy (new juce::DynamicObject());

        {
            // The inner block ends the writer's life before the copy is put into the result.
            ObjectPropertyWriter properties (*copy);

            for (const auto& p : d->getProperties())
                properties.set (p.name, convertToDisplayableJSON (p.value, path));
        }

        result = juce::var (copy.get());
    }
    else
    {
        juce::Array<juce::var> copy;

        for (const auto& element : *a)
            copy.add (convertToDisplayableJSON (element, path));

        result = juce::var (copy);
    }

    // Leaves the path as it was on entry, so a value used in two places side by side is copied
    // twice and not reported as containing itself.
    path.removeLast();
    return result;
}
} // namespace

juce::var convertToDisplayableJSON (const juce::var& value)
{
    // Each call starts with an empty path, so the depth counts from the value passed in.
    juce::Array<const void*> path;
    return convertToDisplayableJSON (value, path);
}

juce::AttributedString createFunctionDescription (const juce::String& comment, const juce::StringArray& parameterNames)
{
    const juce::Font bold ("Lato", 14.0f, juce::Font::bold);
    const juce::Font regular ("Lato", 13.0f, juce::Font::plain);
    const juce::Font mono ("Consolas", "Regular", 14.0f);
    const juce::Colour black (0xff000000);

    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.append ("Description: ", bold, black);
    s.append (comment, regular, black.withBrightness (0.2f));
    s.append ("\nParameters: ", bold, black);

    // The names "a" and "b" give "Parameters: a, b", with the separator left out after the last
    // one. Without parameters the heading stands alone.
    for (int i = 0; i < parameterNames.size(); ++i)
    {
        s.append (parameterNames[i], mono, juce::Colour (0xff00008b));

        if (i != parameterNames.size() - 1)
            s.append (", ", bold, black);
    }

    return s;
}

juce::Identifier getIndexedChildName (int index)
{
    // Index 3 gives "%PARENT%[3]". The placeholder is kept because the child doesn't know its
    // parent's name; replaceParentWildcard() fills it in.
    return juce::Identifier ("%PARENT%[" + juce::String (index) + "]");
}

//==============================================================================
namespace
{
// Null until a factory is installed. The constant initialisation happens before constructors of
// static objects run, so a factory installed from one of those isn't overwritten.
std::atomic<JSONViewerFactory> jsonViewerFactory { nullptr };
} // namespace

void setJSONViewerFactory (JSONViewerFactory f) noexcept
{
    jsonViewerFactory.store (f);
}

juce::Component* createJSONViewer (const juce::var& value, const juce::String& name)
{
    // Loaded once, so the null test and the call below use the same pointer even if another thread
    // changes the factory in between. The test comes before the conversion, which saves copying a
    // large value that nobody could show.
    const auto factory = jsonViewerFactory.load();

    if (factory == nullptr)
        return nullptr;

    auto* c = factory (convertToDisplayableJSON (value));

    if (c != nullptr)
    {
        // The title is chosen from the original value, since the converted one may have become a
        // plain text.
        c->setName ((value.isArray() ? "Show Array: " : "Show Object: ") + name);
        c->setSize (500, 500);
    }

    return c;
}

} // namespace quor
