#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

class Chain;
class Processor;

/** The "Processor" module tree: the persistent form of a processor and its subtree.

    | element           | kind               | content                                       |
    |-------------------|--------------------|-----------------------------------------------|
    | "Processor"       | tree type          | one node per processor                        |
    | "Type"            | first property     | the module's type id                          |
    | "ID"              | second property    | the processor id                              |
    | "Bypassed"        | third property     | the bypass flag                               |
    | module properties | further properties | attributes by name, then the module's keys    |
    | "EditorStates"    | first child        | each editor-state flag set so far, "1"/"0"    |
    | "ChildProcessors" | second child       | one "Processor" per child, in child order     |
    | module children   | further children   | "RoutingMatrix", ...                          |

    A restore never trusts the tree: nodes that are not "Processor" nodes, unknown or
    forbidden types and types that do not match the processor they would restore are
    skipped and logged with their id, and the rest is restored. Nesting deeper than
    maxDepth and more than maxChildrenPerChain children are not restored (logged).
*/
namespace module_tree
{
namespace ids
{
static const juce::Identifier Processor ("Processor");
static const juce::Identifier Type ("Type");
static const juce::Identifier ID ("ID");
static const juce::Identifier Bypassed ("Bypassed");
static const juce::Identifier EditorStates ("EditorStates");
static const juce::Identifier ChildProcessors ("ChildProcessors");
} // namespace ids

constexpr int maxDepth = 64;
constexpr int maxChildrenPerChain = 4096;

/** Largest decompressed text-form tree that an import accepts. */
constexpr size_t maxImportBytes = 32 * 1024 * 1024;

/** The base part of a processor's module tree (what Processor::saveToValueTree writes). */
juce::ValueTree saveBase (const Processor& p);

/** The base restore: bypass state (without notification), editor states, then the
    children. A tree without "ChildProcessors" leaves the children as they are. */
void restoreBase (Processor& p, const juce::ValueTree& v);

/** Reads the text form; an invalid tree for text that does not decode (or expands past
    maxImportBytes). */
juce::ValueTree readStateFromBase64 (const juce::String& text);

/** Imports a module state in the text form into the processor: its "Type" must be the
    processor's type, the tree's id is used during the restore and the processor keeps its
    own id afterwards. Fails with a message (and changes nothing) for undecodable text or
    another type. */
juce::Result importStateFromBase64 (Processor& p, const juce::String& text);
} // namespace module_tree

/** Re-creates the dynamic children of a chain from its "ChildProcessors" node: empties
    the chain, then creates and adds a processor for every node after the internal chains
    whose type the chain's factory lists and allows. Returns true when every node was
    created (or is an internal chain's node). */
bool restoreChainChildren (Chain& chain, const juce::ValueTree& childProcessors);

/** The text form: the binary value tree, zlib-compressed at level 9, as MemoryBlock
    Base64 text. */
juce::String exportStateAsBase64 (const juce::ValueTree& v);


} // namespace quor
