/*
 * Gives scripts and the debugger access to one element's memory through named member references.
 * init binds the object to a layout and an address, writes the defaults and creates one
 * MemberReference per item; an array member adds a child per value. Reads and writes then go from
 * the member straight to the shared bytes through MemoryLayoutItem, without a cached copy. Until
 * init has run, and again after invalidate, the object counts as uninitialised.
 */
#include "scripting_base/builtins/fixobj/ObjectReference.h"

#include "scripting_base/debug/EngineDebugEntries.h"

namespace quor::fixobj
{

namespace object_reference_detail
{
    const char* getTypeName (int type)
    {
        switch (type)
        {
            case LayoutBase::Integer: return "int";
            case LayoutBase::Boolean: return "bool";
            case LayoutBase::Float:   return "float";
            default:                  return "";
        }
    }

    /** The JSON text of a member's value: integers and booleans in decimal, floats as JUCE's
        JSON writer gives their double (a text that reads back as the same float and double;
        null for an infinity), array members (and members without memory) as 0. */
    juce::String getJsonValueText (const ObjectReference::MemberReference& m)
    {
        // Has to come before getValue, which returns the member object itself for an array and not
        // a number.
        if (m.isWholeArrayMember() || m.data == nullptr)
            return "0";

        const auto v = m.getValue();

        switch (m.item->type)
        {
            case LayoutBase::Integer: return juce::String ((int) v);
            case LayoutBase::Boolean: return (bool) v ? "1" : "0";
            case LayoutBase::Float:   return juce::JSON::toString (v);
            default:                  return "0";
        }
    }
} // namespace object_reference_detail

//==============================================================================
ObjectReference::MemberReference::MemberReference (MemoryLayoutItem::Ptr itemToUse, juce::uint8* elementData, int valueIndex)
    : item (std::move (itemToUse)), data (elementData), index (valueIndex)
{
    // Index -1 stands for the member as a whole. The children get indices from 0 up, so they
    // create no children of their own and the recursion stops after one level. They share the item
    // and the element address with their parent.
    if (index == -1 && item->numElements > 1)
    {
        children.ensureStorageAllocated (item->numElements);

        for (int i = 0; i < item->numElements; ++i)
            children.add (new MemberReference (item, data, i));
    }
}

juce::var ObjectReference::MemberReference::getValue() const
{
    // An array member returns itself, so that the script can index it. The cast is needed because
    // a var holds a non-const object pointer.
    if (! children.isEmpty())
        return juce::var (const_cast<MemberReference*> (this));

    if (data == nullptr)
        return {};

    return MemoryLayoutItem::readValue (item->type, getAddress());
}

void ObjectReference::MemberReference::setValue (const juce::var& value)
{
    // Assigning to an array member as a whole does nothing; its values are written one by one
    // through assign.
    if (data == nullptr || isWholeArrayMember())
        return;

    MemoryLayoutItem::writeValue (item->type, getAddress(), value);
}

juce::var ObjectReference::MemberReference::getAssignedValue (int valueIndex) const
{
    // getObjectPointer returns null for an index out of range, so such a read gives void. A member
    // of one value has no children and gives void for any index.
    if (auto* child = children.getObjectPointer (valueIndex))
        return child->getValue();

    return {};
}

void ObjectReference::MemberReference::assign (int valueIndex, juce::var newValue)
{
    // A write outside the range is dropped silently, in line with the read above.
    if (auto* child = children.getObjectPointer (valueIndex))
        child->setValue (newValue);
}

juce::Identifier ObjectReference::MemberReference::getObjectName() const
{
    static const juce::Identifier id ("FixObjectMember");
    return id;
}

// Gives "float" for a single value and "float[4]" for an array of four.
juce::String ObjectReference::MemberReference::getDebugDataType() const
{
    juce::String t (object_reference_detail::getTypeName (item->type));

    if (isWholeArrayMember())
        t << "[" << item->numElements << "]";

    return t;
}

juce::String ObjectReference::MemberReference::getDebugValue() const
{
    if (isWholeArrayMember() || data == nullptr)
        return {};

    return getValue().toString();
}

// The index is checked against the children, so a member of one value has no entries to unfold.
DebugInformationBase* ObjectReference::MemberReference::getChildElement (int childIndex)
{
    if (! juce::isPositiveAndBelow (childIndex, children.size()))
        return nullptr;

    // Read through a weak reference: the entry shows void once the member is gone.
    juce::WeakReference<AssignableObject> self (this);

    auto value = [self, childIndex]() -> juce::var
    {
        if (auto* m = dynamic_cast<MemberReference*> (self.get()))
            return juce::var (m->children.getObjectPointer (childIndex));

        return {};
    };

    return new LambdaValueInformation (value, "%PARENT%[" + juce::String (childIndex) + "]", {}, DebugInformation::Variables, {});
}

//==============================================================================
ObjectReference::ObjectReference()
{
    // Marks the object as unusable until init replaces the result.
    initialisationResult = juce::Result::fail ("uninitialised");
}

ObjectReference::~ObjectReference() = default;

// elementData must have room for a whole element of the layout, and its previous contents are
// overwritten with the defaults. With a null layout the object stays uninitialised.
void ObjectReference::init (LayoutBase* ownerLayout, juce::uint8* elementData)
{
    if (ownerLayout == nullptr)
        return;

    allocator = ownerLayout->allocator;
    data = elementData;
    owner = ownerLayout;
    // Copies the list but shares the items, so their addresses still identify the layout when two
    // objects are compared.
    layout = ownerLayout->layout;
    layoutHash = ownerLayout->layoutHash; // the same layout, so the same hash
    initialisationResult = juce::Result::ok();

    if (data != nullptr)
    {
        for (const auto& item : layout)
        {
            item->resetValue (data);
            // The var holds the counted reference that keeps the member alive. Members are added
            // in layout order, so JSON output and debugger entries follow the prototype.
            members.set (item->id, juce::var (new MemberReference (item, data, -1)));
        }
    }

    // The size is summed over this object's own layout, so the layout must be assigned first.
    elementSize = getElementSizeInBytes();
}

// The unchecked cast relies on init putting nothing but MemberReference objects into members.
ObjectReference::MemberReference* ObjectReference::getMember (const juce::Identifier& name) const
{
    if (auto* v = members.getVarPointer (name))
        return static_cast<MemberReference*> (v->getObject());

    return nullptr;
}

// Returns false, with nothing changed, when both sides are valid but their layouts differ.
bool ObjectReference::copyFrom (const ObjectReference& source)
{
    // No bytes are copied in this case: the object takes over the source's address, so both refer
    // to the same memory from then on.
    if (! isValid())
    {
        data = source.data;
        elementSize = source.elementSize;
        owner = source.owner;
        initialisationResult = source.initialisationResult;
        allocator = source.allocator;
        return true;
    }

    // Copying from an uninitialised source makes this object uninitialised as well and still
    // counts as success.
    if (! source.isValid())
    {
        invalidate();
        return true;
    }

    // The size alone is not enough: { a: 1 } and { b: 1 } both take 4 bytes, but their hashes
    // differ because names and types enter them.
    if (source.elementSize != elementSize || source.layoutHash != layoutHash)
        return false;

    // Two references to the same memory already agree, so there is nothing to copy.
    if (source.data != data)
        copyElement (data, source.data, (size_t) elementSize);

    return true;
}

// Restores the defaults in place. The members point to the same bytes, so they show the new values
// at once.
void ObjectReference::resetToDefault()
{
    if (! isValid())
        return;

    for (const auto& item : layout)
        item->resetValue (data);
}

// Detaches the object from its memory without freeing or clearing it. The element size goes to 0
// along with the address, so that no later code reads a stale length.
void ObjectReference::invalidate()
{
    data = nullptr;
    owner = nullptr;
    elementSize = 0;
    initialisationResult = juce::Result::fail ("uninitialised");
}

// Writes members in declaration order with booleans as numbers, so gain 0.5 and a true "on" give
// "gain": 0.5 and "on": 1. The last argument is ignored.
void ObjectReference::writeAsJSON (juce::OutputStream& out, int indentLevel, bool allOnOneLine, int)
{
    const Whitespace ws (out, indentLevel, allOnOneLine);
    out << "{" << ws.newLine;

    for (int i = 0; i < members.size(); ++i)
    {
        auto* m = static_cast<MemberReference*> (members.getValueAt (i).getObject());
        out << ws.indent << "\"" << members.getName (i).toString() << "\": " << object_reference_detail::getJsonValueText (*m);

        // JSON allows no comma after the last member.
        if (i < members.size() - 1)
            out << ",";

        out << ws.newLine;
    }

    out << "}" << ws.newLine;
}

juce::Identifier ObjectReference::getObjectName() const
{
    static const juce::Identifier id ("FixObject");
    return id;
}

// The position in members serves as the child index. A member "gain" is listed as "%PARENT%.gain",
// and its own array values are reached through MemberReference::getChildElement.
DebugInformationBase* ObjectReference::getChildElement (int index)
{
    if (! juce::isPositiveAndBelow (index, members.size()))
        return nullptr;

    auto* m = static_cast<MemberReference*> (members.getValueAt (index).getObject());
    return new DebugableObjectInformation (m, "%PARENT%." + members.getName (index).toString(), DebugInformation::Variables);
}

} // namespace quor::fixobj
