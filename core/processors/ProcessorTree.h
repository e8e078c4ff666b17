#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

class Processor;

/** Walks over the module tree: parents, unique ids and display names.
    All run on the message thread (or with the iterator lock held). */

/** The parent of the processor, also when its parent link is not set: its own link
    first, else the first processor of the tree (depth first from the root) that holds it
    as a direct child. Null for the root and for processors outside the tree. */
Processor* findParentProcessor (Processor* p);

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

/** The first processor of the subtree (the start itself first, then depth first through the
    children in order) whose id equals the text; null when none does. */
Processor* findProcessorWithId (Processor* start, const juce::String& id);

/** The attribute's display name: the processor's attribute id as text (empty for a null
    processor). */
juce::String getParameterDisplayName (const Processor* p, int index);

} // namespace quor
