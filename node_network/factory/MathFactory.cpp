/*
 * Registers the math family: most entries wrap an operation type in OpNode, and the operation
 * supplies its own id. Table and pack add a data slot, and neural uses its own create functions.
 */
#include "node_network/factory/LibraryFactory.h"

#include "node_network/data/DataWrapper.h"
#include "node_network/instances/NodeCreation.h"
#include "node_network/nodes/math/NeuralNode.h"
#include "nodeflow/nodes/math/MathLookup.h"
#include "nodeflow/nodes/math/OpNode.h"

namespace nodeflow::math
{

Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    using namespace Operations;

    const auto pair = [this] (auto tag) {
        using OpType = decltype (tag);
        addPair (OpType::getId(), &instances::createSignalNode<OpNode<OpType, 256>>, &instances::createSignalNode<OpNode<OpType, 1>>);
    };

    // The operation is hosted with one voice and its id goes into the monophonic list only.
    const auto mono = [this] (auto tag) {
        using OpType = decltype (tag);
        addMono (OpType::getId(), &instances::createSignalNode<OpNode<OpType, 1>>);
    };

    pair (add {});
    mono (fill1 {});
    // The qualified names select the operation types; several, such as tanh, fmod, sin and pow,
    // are also C library functions.
    pair (Operations::tanh {});
    pair (Operations::fmod {});
    pair (mul {});
    pair (sub {});
    pair (Operations::div {});
    pair (clip {});
    mono (clear {});
    mono (Operations::sin {});
    mono (Operations::pi {});
    mono (sig2mod {});
    mono (mod2sig {});
    mono (rect {});
    mono (mod_inv {});
    mono (inv {});
    mono (Operations::abs {});
    pair (square {});
    pair (Operations::sqrt {});
    pair (Operations::pow {});
    pair (Operations::intensity {});
    addMono ("map", &instances::createSignalNode<map>);
    addMono ("table", &instances::createSignalNode<wrap::data<complex_data_lut<512>, data::dynamic::table>, instances::NoEditor, true>);
    addMono ("pack", &instances::createSignalNode<wrap::data<complex_data_lut<0>, data::dynamic::sliderpack>, instances::NoEditor, true>);
    addPair ("neural", &NeuralNode<256>::createNode, &NeuralNode<1>::createNode);

    // Has to stay last, since an entry registered after it would not be in sorted position.
    sortItemsById();
}

} // namespace nodeflow::math
