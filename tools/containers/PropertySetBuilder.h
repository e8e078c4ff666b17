#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>

namespace quor
{

/** The properties of one object or tree node, set name by name as a reader meets them, in
    time in proportion to their number: juce::NamedValueSet::set (behind DynamicObject's and
    ValueTree's setProperty) compares each new name with every name the set holds, so a JSON
    object or a tree node of 80,000 names took 54 times as long as one of 10,000 (0.84 s). The
    names are compared as juce::Identifiers compare, by their pooled text's address: by a scan
    while the set is small, then through a hash index of their positions.

    The set comes out as juce::NamedValueSet::set leaves it: each name once, in the order it
    was first met, with the value it was given last.

    Thread contract: none; one reader owns one builder. */
class PropertySetBuilder
{
public:
    PropertySetBuilder() = default;

    /** Goes on from a set that holds properties already (each name once, as a set keeps them). */
    explicit PropertySetBuilder (juce::NamedValueSet&& start);

    /** As juce::NamedValueSet::set: a new name goes last, a name met again takes the value. */
    void set (const juce::Identifier& name, juce::var&& value);
    void set (const juce::Identifier& name, const juce::var& value) { set (name, juce::var (value)); }

    int size() const noexcept { return properties.size(); }

    /** The set built; the builder is empty after it. */
    juce::NamedValueSet take() noexcept;

private:
    /** Sets of at most this many names are scanned: for them a scan is as quick. */
    static constexpr int scanThreshold = 16;

    static const void* keyOf (const juce::Identifier& name) noexcept { return name.getCharPointer().getAddress(); }
    void indexAll();

    juce::NamedValueSet properties;
    std::unordered_map<const void*, int> positions; ///< empty while the set is scanned
};

/** Sets an object's properties one by one as a reader meets them, in time in proportion to
    their number, with what the object's own setProperty would leave: a plain
    juce::DynamicObject (whose setProperty scans every name) hands its set to a
    PropertySetBuilder while the writer lives and takes it back at its end; an object of
    another kind (one that indexes its names itself, or does more when a property is set) gets
    each property through its own setProperty at once.

    While the writer lives, a plain object's properties are the builder's: nothing but the
    writer may touch the object until it ends. Thread contract: as the object's. */
class ObjectPropertyWriter
{
public:
    explicit ObjectPropertyWriter (juce::DynamicObject& target);
    ~ObjectPropertyWriter();

    void set (const juce::Identifier& name, juce::var&& value);

private:
    juce::DynamicObject& object;
    const bool buildsTheSet;
    PropertySetBuilder builder;

    JUCE_DECLARE_NON_COPYABLE (ObjectPropertyWriter)
};

} // namespace quor
