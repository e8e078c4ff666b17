/*
 * Stores the first index and the entries in the order given.
 */
#include "PanelWithPropertyTable.h"

namespace quor
{

PanelPropertyTable::PanelPropertyTable (int first, std::initializer_list<Entry> list) : firstIndex (first), entries (list)
{
}

} // namespace quor
