#include "NodeGraphRegistration.h"

#include "ContainerComponent.h"

#include "components/node_editors/AnalyserDisplays.h"
#include "components/node_editors/CableEditors.h"
#include "components/node_editors/CloneCableEditor.h"
#include "components/node_editors/ComplexDataEditors.h"
#include "components/node_editors/ControlNodeEditors.h"
#include "components/node_editors/EditorAttachmentTable.h"
#include "components/node_editors/NodeEditorTable.h"
#include "components/node_editors/ParameterListEditors.h"
#include "components/node_editors/RoutingEditors.h"
#include "components/node_editors/SliderBankEditor.h"

#include "node_network/containers/SerialNode.h"
#include "node_network/editors/DataEditors.h"
#include "node_network/editors/NodeEditorRegistry.h"

#include <mutex>

namespace nodeflow
{

void registerNodeGraphComponents()
{
    static std::once_flag once;

    std::call_once (once, [] {
        NodeEditorRegistry::registerContainerComponent ({}, [] (NodeBase* n) -> juce::Component* {
            // A locked chain is shown closed: its knobs and the locked-container strip.
            if (ContainerComponent::isShownAsLockedBox (*n))
                return new DefaultParameterNodeComponent (n);

            if (auto* serial = dynamic_cast<SerialNode*> (n); serial != nullptr && serial->isVertical())
                return new SerialNodeComponent (n);

            return new ParallelNodeComponent (n);
        });

        NodeEditorRegistry::registerNodeComponent ({}, [] (NodeBase* n) -> juce::Component* {
            return new DefaultParameterNodeComponent (n);
        });

        // The data nodes whose object address is their data holder (the node library sets
        // the offset for them) show the holder's editor, with the graph editor's look.
        data::ui::pimpl::registerComplexDataEditorHooks();
        editors::registerDataEditors();
        analyse::ui::registerAnalyserEditors(); // after the generic display-buffer editors it replaces

        control::registerControlNodeEditors();
        registerNodeEditorTable();
        parameter::ui::registerParameterListEditors();
        cable::registerCableEditors();
        duplilogic::registerCloneCableEditor();
        routing::registerRoutingEditors();
        control::registerSliderBankEditor();
    });
}

} // namespace nodeflow
