/*
 * Builds a property set name by name, scanning while it is small and using a map from name address
 * to position once it has grown. ObjectPropertyWriter puts this builder behind a plain object,
 * borrowing its set on construction and returning it on destruction.
 */
#include "tools/containers/PropertySetBuilder.h"
#include "tools/containers/NamedValueStorage.h"

#include <typeinfo>

namespace quor
{

PropertySetBuilder::PropertySetBuilder (juce::NamedValueSet&& start) : properties (std::move (start))
{
    if (properties.size() > scanThreshold)
        indexAll();
}

void PropertySetBuilder::indexAll()
{
    const auto& storage = storageOf (properties);
    positions.reserve ((size_t) storage.size() * 2);

    for (int i = 0; i < storage.size(); ++i)
        positions.emplace (keyOf (storage.getReference (i).name), i);
}

void PropertySetBuilder::set (const juce::Identifier& name, juce::var&& value)
{
    auto& storage = storageOf (properties);

    // An empty map means scanning. The 17th name makes indexAll enter all 17, and later calls skip
    // this branch.
    if (positions.empty())
    {
        for (auto& p : storage)
        {
            if (p.name == name)
            {
                p.value = std::move (value);
                return;
            }
        }

        storage.add (juce::NamedValueSet::NamedValue (name, std::move (value)));

        if (storage.size() > scanThreshold)
            indexAll();

        return;
    }

    // The size before the add is the position a new name will get, so one map lookup both finds
    // and enters it.
    const auto [found, isNew] = positions.try_emplace (keyOf (name), storage.size());

    if (! isNew)
    {
        storage.getReference (found->second).value = std::move (value);
        return;
    }

    storage.add (juce::NamedValueSet::NamedValue (name, std::move (value)));
}

juce::NamedValueSet PropertySetBuilder::take() noexcept
{
    positions.clear();
    return std::move (properties);
}

// typeid compares the exact dynamic type, so a derived class keeps its own setProperty.
ObjectPropertyWriter::ObjectPropertyWriter (juce::DynamicObject& target)
    : object (target), buildsTheSet (typeid (target) == typeid (juce::DynamicObject))
{
    if (buildsTheSet)
        builder = PropertySetBuilder (std::move (object.getProperties()));
}

ObjectPropertyWriter::~ObjectPropertyWriter()
{
    if (buildsTheSet)
        object.getProperties() = builder.take();
}

void ObjectPropertyWriter::set (const juce::Identifier& name, juce::var&& value)
{
    if (buildsTheSet)
        builder.set (name, std::move (value));
    else
        object.setProperty (name, value);
}

} // namespace quor
