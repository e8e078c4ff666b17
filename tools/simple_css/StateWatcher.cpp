#include "tools/simple_css/StateWatcher.h"

namespace quor::simple_css
{

void StateWatcher::setPseudoState (juce::Component* c, StyleSheet::Ptr sheet, int stateFlags)
{
    entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.component == nullptr; }),
                   entries.end());

    for (auto& e : entries)
    {
        if (e.component == c)
        {
            e.sheet = sheet;
            e.state = stateFlags;
            return;
        }
    }

    entries.push_back ({ c, sheet, stateFlags });
}

int StateWatcher::getPseudoState (juce::Component* c) const
{
    for (const auto& e : entries)
        if (e.component == c && c != nullptr)
            return e.state;

    return 0;
}

} // namespace quor::simple_css
