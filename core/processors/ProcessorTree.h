#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

class Processor;

/** Walks over the module tree: parents, unique ids and display names.
    All run on the message thread (or with the iterator lock held). */

/** The parent of the processor, also when its parent link is not set: its own link
    first, else the first processor of the tree (depth first from the root) that holds it
    as a direct child. Null for the root and for processors outside the tree.

    With getFirstSynth, the nearest synth above it instead: its own links first, else, from
    the walk, the last synth met before the processor (for a synth: the first chain whose
    handler holds it). */
Processor* findParentProcessor (Processor* p, bool getFirstSynth = false);

/** findParentProcessor with the synth flag. */
Processor* findParentSynth (Processor* p);

/** The id text without its trailing number: the run of decimal digits at its end,
    together with a '-' directly before them ("Gain12" and "Gain-3" give "Gain",
    "Osc0Gain" stays whole, "12" gives ""). */
juce::String stripTrailingNumber (const juce::String& id);

/** Visits start and its subtree depth first in pre-order, adding 1 to count for every
    processor whose stripped id equals base; returns false once the target was visited
    (the walk stops there). */
bool countProcessorsWithBaseId (int& count, Processor* start, const Processor* target, const juce::String& base);

/** An id for the processor that no other processor of the tree holds: the base (the
    name, or the processor's id when the name is empty) without its trailing number,
    followed by the processor's ordinal among the processors of that base in walk order
    (1 for the first). When another processor already holds that id, the next free
    ordinal is taken. The root keeps its id. Changes nothing in the tree. */
juce::String makeUniqueProcessorId (Processor* p, juce::String name = {});

/** Gives the processor and every processor below it (pre-order) a unique id. */
void makeSubtreeIdsUnique (Processor* p);

/** The engine's one lookup of a processor by id: the root itself when its id equals the
    text, else the first processor below it (depth first, parents before their children)
    whose id equals it exactly; null when none does or the root is null.

    The processors are collected under the main controller's iterator lock (not again when
    the thread holds it) and compared after it is released. The audio thread never waits for
    that lock: there only the root itself is matched (searches belong in set-up code). */
Processor* findProcessorWithId (Processor* root, const juce::String& id);

/** The attribute index of a parameter name: "Intensity" gives -2, "Bypass" -3, "Enabled" -4
    (whatever attributes the processor has); else the index of the attribute with that
    Identifier, -1 when there is none or the processor is null. */
int getParameterIndexForName (const Processor* p, const juce::Identifier& name);

/** "Bypass", "Enabled", then "Intensity" for a modulator, then every attribute id in index
    order. Empty for a null processor. */
juce::StringArray getParameterNames (const Processor* p);

/** One blank entry (" "), then the ids of every processor of the processor's tree (depth
    first from the root of its controller, collected under the iterator lock) except the
    processor itself and except chains that are not synths. */
juce::StringArray getAllProcessorIds (Processor* p);

/** The attribute's display name: for a module with script controls the control's non-empty
    "pluginParameterName", else the processor's attribute id as text (empty for a null
    processor or an index outside the attributes). */
juce::String getParameterDisplayName (const Processor* p, int index);

/** What the processor tree asks of modules with script content (interface controls, a node
    network), which live in a higher area: that area fills the table in at start-up. Either
    entry may be empty, and a module without script content is answered as such.

    Thread contract: set once before the first module exists; read from any thread. */
struct ScriptedAttributeAccess
{
    /** The attribute count of a script module (its own attributes plus its network's
        parameters or its controls), or -1 for any other processor. */
    int (*getNumAttributes) (const Processor&) = nullptr;

    /** The "pluginParameterName" of the control behind the attribute, or empty. */
    juce::String (*getPluginParameterName) (const Processor&, int attributeIndex) = nullptr;
};

void setScriptedAttributeAccess (const ScriptedAttributeAccess& access) noexcept;
ScriptedAttributeAccess getScriptedAttributeAccess() noexcept;

} // namespace quor
