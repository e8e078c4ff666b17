/*
 * Fills the parameter record and converts it to and from a value tree. Names go through setName
 * and ranges through setRange, so the length check and the narrowing of the range to float each
 * sit in one place. A tree carries the name, range and default but neither the callback nor the
 * value names; the index is read back from the tree's position in its parent.
 */
#include "nodeflow/core/ParameterDescription.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>
#include <cstring>

namespace nodeflow
{

namespace parameterids
{
static const juce::Identifier& parameter()    { static const juce::Identifier id ("Parameter"); return id; }
static const juce::Identifier& id()           { static const juce::Identifier i ("ID"); return i; }
static const juce::Identifier& value()        { static const juce::Identifier id ("Value"); return id; }
static const juce::Identifier& defaultValue() { static const juce::Identifier id ("DefaultValue"); return id; }
} // namespace parameterids

ParameterDescription::ParameterDescription() = default;

ParameterDescription::ParameterDescription (const juce::String& n)
{
    setName (n);
    hasName = n.isNotEmpty();
}

ParameterDescription::ParameterDescription (const juce::String& n, const InvertibleParameterRange& range)
    : ParameterDescription (n)
{
    setRange (range);
}

ParameterDescription::ParameterDescription (const juce::ValueTree& tree)
{
    const auto parent = tree.getParent();
    index = parent.isValid() ? parent.indexOf (tree) : -1;
    hasName = setName (tree[parameterids::id()].toString());
    setRange (InvertibleParameterRange::fromTree (tree, InvertibleParameterRange::NodeTreeIds));
    // Only "Value" is read back as the default, although createValueTree writes the default under
    // "DefaultValue" too.
    defaultValue = (float) quor::parser_text::toDouble (tree[parameterids::value()]);
}

bool ParameterDescription::setName (const juce::String& newName)
{
    const auto bytes = newName.getNumBytesAsUTF8();

    if (bytes == 0 || bytes >= sizeof (name))
        return false;

    // The extra byte is the terminating zero that getName and strcmp rely on; the check above
    // leaves room for it, so 31 bytes is the longest name kept.
    std::memcpy (name, newName.toRawUTF8(), bytes + 1);
    return true;
}

void ParameterDescription::setValueNames (const juce::StringArray& names)
{
    valueNames = names;

    if (names.size() < 2)
        return;

    min = 0.0f;
    // Three names give the range 0..2, so a value is directly an index into the list.
    max = (float) (names.size() - 1);
    interval = 1.0f;
    skew = 1.0f;
    inverted = false;
}

void ParameterDescription::setSkewForCentre (double centre)
{
    // Needs the final min and max and a centre strictly between them. For the range 0..1 and
    // centre 0.25 the skew is log 0.5 / log 0.25 = 0.5.
    skew = (float) (std::log (0.5) / std::log ((centre - (double) min) / ((double) max - (double) min)));
}

InvertibleParameterRange ParameterDescription::getRange() const
{
    return { (double) min, (double) max, (double) interval, (double) skew, inverted };
}

void ParameterDescription::setRange (const InvertibleParameterRange& r)
{
    min = (float) r.rng.start;
    max = (float) r.rng.end;
    interval = (float) r.rng.interval;
    skew = (float) r.rng.skew;
    inverted = r.inverted;
}

juce::ValueTree ParameterDescription::createValueTree() const
{
    juce::ValueTree tree (parameterids::parameter());
    InvertibleParameterRange::storeInTree (getRange(), tree);
    tree.setProperty (parameterids::id(), getName(), nullptr);
    tree.setProperty (parameterids::value(), defaultValue, nullptr);
    tree.setProperty (parameterids::defaultValue(), defaultValue, nullptr);
    return tree;
}

bool ParameterDescription::operator< (const ParameterDescription& other) const noexcept
{
    if (index != other.index)
        return index < other.index;

    return std::strcmp (name, other.name) < 0;
}

} // namespace nodeflow
