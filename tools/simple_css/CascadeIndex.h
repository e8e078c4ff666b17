#pragma once

namespace quor::simple_css
{

/** Style lookups pick the rules a component can match through a rule index: the rules of a
    sheet list bucketed as browsers do, each complex selector under the id, else a class, else
    the type its own part requires (a component without it can never match), the rest tried
    for every component. An index is built once per sheet list and kept (per thread, a few
    dozen lists) while a list holds the same sheets; parsed selectors never change.

    Switched off, every rule is tried in turn: the reference the tests hold the index to. */
void setCascadeRuleIndexEnabled (bool shouldUseIndex);
bool isCascadeRuleIndexEnabled();

} // namespace quor::simple_css
