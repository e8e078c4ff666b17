#pragma once

namespace quor
{

/** What a debug entry's double-click (a watch-table row) reaches above this layer, as two
    small interfaces the higher layers implement:

    - an object that the double-click selects for editing (a script interface component
      puts itself into the interface designer's selection);
    - a component inside which the double-click does nothing (a panel connected to one
      processor shows that processor, not the script's interface, so it must not change
      the designer's selection).

    Message thread only.
*/
class SelectableByDoubleClick
{
public:
    virtual ~SelectableByDoubleClick() = default;

    /** Makes this object the only one selected for editing in its processor's designer. */
    virtual void selectForEditing() = 0;
};

class DoubleClickSelectionBarrier
{
public:
    virtual ~DoubleClickSelectionBarrier() = default;
};

} // namespace quor
