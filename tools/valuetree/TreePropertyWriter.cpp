/*
 * Whether to collect properties or write them through is decided once, at construction; a
 * collecting writer stores them only in its destructor, so the tree has no properties until then.
 */
#include "tools/valuetree/TreePropertyWriter.h"

#include "juce_lib/ValueTreeProperties.h"

namespace quor
{

TreePropertyWriter::TreePropertyWriter (juce::ValueTree& target)
    : tree (target), buildsTheSet (target.isValid() && target.getNumProperties() == 0)
{
}

TreePropertyWriter::~TreePropertyWriter()
{
    if (buildsTheSet && builder.size() > 0)
        value_tree_properties::setAll (tree, builder.take());
}

void TreePropertyWriter::set (const juce::Identifier& name, juce::var&& value)
{
    if (buildsTheSet)
        builder.set (name, std::move (value));
    else
        tree.setProperty (name, value, nullptr);
}

} // namespace quor
