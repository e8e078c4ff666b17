/*
 * Searches the module tree for parents, ids and parameter names, nearly always through one
 * recursive pre-order walk or the iterator's snapshot. Id making builds on the strip helper: a
 * base is cut from the text, earlier processors with that base are counted, and the ordinal is
 * raised until the id is free. The walk itself takes no lock, so callers must keep the tree from
 * changing, while the id lookup and the id list collect under the iterator lock. The only state
 * kept here is the pair of script callbacks, which the display names consult first.
 */
#include "core/processors/ProcessorTree.h"

#include "core/processors/Chain.h"
#include "core/processors/Modulator.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/Processor.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "core/processors/TreeServices.h"

#include <atomic>

namespace quor
{

namespace processor_tree_detail
{
// Null when the processor has no controller. Callers pass that null on to walk, which then visits
// nothing.
Processor* getRoot (const Processor& p)
{
    auto* mc = p.getMainController();
    return mc != nullptr ? tree_services::getRootProcessor (*mc) : nullptr;
}

/** Pre-order walk; the visitor returns false to stop. Returns false when stopped. */
template <typename Visitor>
bool walk (Processor* p, Visitor&& visit)
{
    // An empty child slot counts as finished, not as stopped, so its later siblings are still
    // visited.
    if (p == nullptr)
        return true;

    if (! visit (*p))
        return false;

    for (int i = 0; i < p->getNumChildProcessors(); ++i)
        if (! walk (p->getChildProcessor (i), visit))
            return false;

    return true;
}

bool isIdTakenByAnother (Processor* root, const Processor& p, const juce::String& candidate)
{
    bool taken = false;

    walk (root, [&] (Processor& other) {
        // Overwritten on each visit, but the walk stops at the first true, so the last value
        // written is the answer.
        taken = &other != &p && other.getId() == candidate;
        return ! taken;
    });

    return taken;
}
} // namespace processor_tree_detail

Processor* findParentProcessor (Processor* p, bool getFirstSynth)
{
    using namespace processor_tree_detail;

    if (p == nullptr)
        return nullptr;

    auto* root = getRoot (*p);

    if (p == root)
        return nullptr;

    // The processor's own link wins; the walks below only serve processors whose link gives
    // nothing.
    if (auto* linked = p->findParentProcessor (getFirstSynth))
        return linked;

    Processor* found = nullptr;

    if (! getFirstSynth)
    {
        walk (root, [&] (Processor& candidate) {
            for (int i = 0; i < candidate.getNumChildProcessors(); ++i)
                if (candidate.getChildProcessor (i) == p)
                    found = &candidate;

            return found == nullptr;
        });

        return found;
    }

    if (dynamic_cast<ModulatorSynth*> (p) != nullptr)
    {
        // A synth's parent synth is the chain (or group) whose handler holds it.
        walk (root, [&] (Processor& candidate) {
            if (auto* chain = dynamic_cast<Chain*> (&candidate))
                if (auto* handler = chain->getHandler())
                    for (int i = 0; i < handler->getNumProcessors(); ++i)
                        if (handler->getProcessor (i) == p)
                            found = &candidate;

            return found == nullptr;
        });

        return found;
    }

    // Holds the latest synth in visiting order and is handed over only once the processor itself
    // is met, so a processor outside the tree gives null.
    Processor* lastSynth = nullptr;

    walk (root, [&] (Processor& candidate) {
        if (&candidate == p)
        {
            found = lastSynth;
            return false;
        }

        if (dynamic_cast<ModulatorSynth*> (&candidate) != nullptr)
            lastSynth = &candidate;

        return true;
    });

    return found;
}

Processor* findParentSynth (Processor* p)
{
    return findParentProcessor (p, true);
}

juce::String stripTrailingNumber (const juce::String& id)
{
    int end = id.length();

    while (end > 0 && juce::CharacterFunctions::isDigit (id[end - 1]))
        --end;

    // Without digits the text stays whole, even when it ends in '-': "Pad-" is unchanged. For
    // "LFO-12" the end moves from 6 to 4, then past the '-' to 3, leaving "LFO". Only one '-'
    // goes, so "A--2" gives "A-".
    if (end == id.length())
        return id;

    if (end > 0 && id[end - 1] == '-')
        --end;

    return id.substring (0, end);
}

// The target is counted before the walk stops at it. The count is added to, not reset, so the
// caller sets its start value; with a null target the whole subtree is visited and the result is
// true.
bool countProcessorsWithBaseId (int& count, Processor* start, const Processor* target, const juce::String& base)
{
    return processor_tree_detail::walk (start, [&] (Processor& p) {
        if (stripTrailingNumber (p.getId()) == base)
            ++count;

        return &p != target;
    });
}

juce::String makeUniqueProcessorId (Processor* p, juce::String name)
{
    using namespace processor_tree_detail;

    if (p == nullptr)
        return {};

    auto* root = getRoot (*p);

    // The root's id is returned even when a name was passed in.
    if (p == root)
        return p->getId();

    const auto base = stripTrailingNumber (name.isEmpty() ? p->getId() : name);

    // The ordinal counts the processor itself whether or not its current id has the base,
    // so it never repeats the ordinal of a processor before it.
    int numBefore = 0;
    walk (root, [&] (Processor& other) {
        if (&other == p)
            return false;

        if (stripTrailingNumber (other.getId()) == base)
            ++numBefore;

        return true;
    });

    int ordinal = numBefore + 1;

    // The ordinal only looks at processors earlier in the walk, so a later one may already hold
    // the id. With Gain1 and Gain2 before this processor the ordinal is 3; if a later processor is
    // called Gain3, the result is Gain4.
    while (isIdTakenByAnother (root, *p, base + juce::String (ordinal)))
        ++ordinal;

    return base + juce::String (ordinal);
}

// Each id is set before the next is worked out, so later processors count the new ones: three
// siblings all called "LFO" become LFO1, LFO2 and LFO3. Ordinals are counted from the tree's root,
// so the subtree should be attached first.
void makeSubtreeIdsUnique (Processor* p)
{
    processor_tree_detail::walk (p, [] (Processor& each) {
        each.setId (makeUniqueProcessorId (&each));
        return true;
    });
}

Processor* findProcessorWithId (Processor* root, const juce::String& id)
{
    if (root == nullptr)
        return nullptr;

    if (root->getId() == id)
        return root;

    if (auto* mc = root->getMainController(); mc != nullptr && tree_services::isAudioThread (*mc))
        return nullptr;

    ProcessorTypeIterator<Processor> it (root);

    while (auto* p = it.getNext())
        if (p->getId() == id)
            return p;

    return nullptr;
}

int getParameterIndexForName (const Processor* p, const juce::Identifier& name)
{
    static const juce::Identifier intensity ("Intensity"), bypass ("Bypass"), enabled ("Enabled");

    // The fixed names are tested before the null check, so they give their index without a
    // processor. They start at -2 because -1 means not found.
    if (name == intensity) return -2;
    if (name == bypass)    return -3;
    if (name == enabled)   return -4;

    return p != nullptr && name.isValid() ? p->getAttributeIndex (name) : -1;
}

juce::StringArray getParameterNames (const Processor* p)
{
    if (p == nullptr)
        return {};

    // Positions in this list are not attribute indexes: attribute 0 stands at position 2, or at 3
    // for a modulator.
    juce::StringArray names { "Bypass", "Enabled" };

    if (dynamic_cast<const Modulator*> (p) != nullptr)
        names.add ("Intensity");

    for (int i = 0; i < p->getNumAttributes(); ++i)
        names.add (p->getAttributeId (i).toString());

    return names;
}

juce::StringArray getAllProcessorIds (Processor* p)
{
    juce::StringArray ids { " " };
    auto* mc = p != nullptr ? p->getMainController() : nullptr;
    auto* root = mc != nullptr ? tree_services::getRootProcessor (*mc) : nullptr;

    if (root == nullptr || tree_services::isAudioThread (*mc))
        return ids;

    ProcessorTypeIterator<Processor> it (root);

    while (auto* other = it.getNext())
    {
        // A synth can be a chain as well, so the second cast keeps such synths in the list.
        const bool isPlainChain = dynamic_cast<Chain*> (other) != nullptr && dynamic_cast<ModulatorSynth*> (other) == nullptr;

        if (other != p && ! isPlainChain)
            ids.add (other->getId());
    }

    return ids;
}

juce::String getParameterDisplayName (const Processor* p, int index)
{
    if (p == nullptr)
        return {};

    if (auto f = getScriptedAttributeAccess().getPluginParameterName)
        if (auto name = f (*p, index); name.isNotEmpty())
            return name;

    return p->getAttributeId (index).toString();
}

namespace processor_tree_detail
{
std::atomic<int (*) (const Processor&)> scriptedCount { nullptr };
std::atomic<juce::String (*) (const Processor&, int)> scriptedName { nullptr };
} // namespace processor_tree_detail

void setScriptedAttributeAccess (const ScriptedAttributeAccess& access) noexcept
{
    // The entries are stored one after the other, so a reader in between could see a mixed pair;
    // setting them before the first module exists rules that out.
    processor_tree_detail::scriptedCount.store (access.getNumAttributes);
    processor_tree_detail::scriptedName.store (access.getPluginParameterName);
}

ScriptedAttributeAccess getScriptedAttributeAccess() noexcept
{
    return { processor_tree_detail::scriptedCount.load(), processor_tree_detail::scriptedName.load() };
}

} // namespace quor
