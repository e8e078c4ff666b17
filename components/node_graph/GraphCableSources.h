#pragma once

#include "node_network/editors/MultiOutputDragSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodeflow
{

class NodeBase;
class Parameter;

/** What the graph canvas asks of the editor that a send or receive node ("routing.send",
    "routing.receive") shows in its box: nothing but being one. The canvas takes the node
    from the box around the editor and draws a cable from every send editor to the editor of
    each receive node listed in the send's "Connection" property, from pin to pin.

    The least the canvas needs; the send and receive editors implement it.

    Thread contract: the message thread only. */
class LocalCableEditorEnd
{
public:
    virtual ~LocalCableEditorEnd() = default;
};

} // namespace nodeflow
