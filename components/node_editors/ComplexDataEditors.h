#pragma once

#include "components/node_editors/ComplexDataLookAndFeel.h"
#include "components/node_editors/RingBufferPropertyEditor.h"
#include "node_network/editors/DataEditors.h"

namespace nodeflow::data::ui::pimpl
{

/** The size of the big popup of a data editor's content. */
static constexpr int bigPopupWidth = 600, bigPopupHeight = 400;

/** A second editor of the same slot (without drag handle) at 600 x 400 in the root popup
    of the tile the editor sits in; false when it sits in none or the slot is gone. */
bool showDataEditorInBigPopup (editor_base& editor);

/** Gives the node data editors what the graph editor adds (once, message thread): the
    complex-data look-and-feel of their content, the colour of the node box they sit in,
    the big popup and the ring buffer's JSON property popup. */
void registerComplexDataEditorHooks();

} // namespace nodeflow::data::ui::pimpl
