#include "core/processors/ProcessorTree.h"

#include "core/processors/Processor.h"
#include "core/processors/TreeServices.h"

namespace quor
{

namespace processor_tree_detail
{
Processor* getRoot (const Processor& p)
{
    auto* mc = p.getMainController();
    return mc != nullptr ? tree_services::getRootProcessor (*mc) : nullptr;
}

/** Pre-order walk; the visitor returns false to stop. Returns false when stopped. */
template <typename Visitor>
bool walk (Processor* p, Visitor&& visit)
{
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
        taken = &other != &p && other.getId() == candidate;
        return ! taken;
    });

    return taken;
}
} // namespace processor_tree_detail

Processor* findParentProcessor (Processor* p)
{
    using namespace processor_tree_detail;

    if (p == nullptr)
        return nullptr;

    auto* root = getRoot (*p);

    if (p == root)
        return nullptr;

    if (auto* parent = p->getParentProcessor())
        return parent;

    Processor* found = nullptr;

    walk (root, [&] (Processor& candidate) {
        for (int i = 0; i < candidate.getNumChildProcessors(); ++i)
            if (candidate.getChildProcessor (i) == p)
                found = &candidate;

        return found == nullptr;
    });

    return found;
}

juce::String stripTrailingNumber (const juce::String& id)
{
    int end = id.length();

    while (end > 0 && juce::CharacterFunctions::isDigit (id[end - 1]))
        --end;

    if (end == id.length())
        return id;

    if (end > 0 && id[end - 1] == '-')
        --end;

    return id.substring (0, end);
}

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

    while (isIdTakenByAnother (root, *p, base + juce::String (ordinal)))
        ++ordinal;

    return base + juce::String (ordinal);
}

void makeSubtreeIdsUnique (Processor* p)
{
    processor_tree_detail::walk (p, [] (Processor& each) {
        each.setId (makeUniqueProcessorId (&each));
        return true;
    });
}

Processor* findProcessorWithId (Processor* start, const juce::String& id)
{
    Processor* found = nullptr;

    processor_tree_detail::walk (start, [&] (Processor& p) {
        if (p.getId() == id)
            found = &p;

        return found == nullptr;
    });

    return found;
}

juce::String getParameterDisplayName (const Processor* p, int index)
{
    return p != nullptr ? p->getAttributeId (index).toString() : juce::String();
}

} // namespace quor
