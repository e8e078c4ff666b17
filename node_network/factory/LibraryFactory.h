#pragma once

#include "nodeflow/factory/NodeFactory.h"

namespace nodeflow
{

/** The base of the node library's family factories: the registration kinds of the
    families, over NodeFactory's two lists.

    - mono: one creator, monophonic list only;
    - voice pair: the 256-voice creator into the polyphonic list, the 1-voice one into
      the monophonic list, under the same id;
    - shared pair: one creator (not templated on voices) in both lists;
    - mono-only pair: the polyphonic list gets the creator of the illegal_poly stand-in.
    Node types whose own node class is not built yet register a creator that returns no
    node, in the lists their type will use, so ids, order and counts hold already.

    Filled in the family's constructor; read-only afterwards.
*/
class LibraryFactory : public NodeFactory
{
public:
    using Creator = NodeBase* (*) (DspNetwork*, juce::ValueTree);

    explicit LibraryFactory (DspNetwork* network) : NodeFactory (network) {}

protected:
    void addMono (const juce::Identifier& id, Creator mono) { registerNode (id, mono); }
    void addPair (const juce::Identifier& id, Creator poly, Creator mono) { registerPolyNode (id, poly, mono); }
    void addShared (const juce::Identifier& id, Creator both) { registerPolyNode (id, both, both); }

    /** The voice pair of a signal node type over its voice count: T<256> and T<1>. */
    template <template <int> class T>
    void addVoicePair (const juce::Identifier& id);

    /** Not built yet: monophonic only / with a polyphonic variant. */
    void addMonoUnavailable (const juce::Identifier& id);
    void addPairUnavailable (const juce::Identifier& id);
};

namespace filters
{
struct Factory : public LibraryFactory
{
    explicit Factory (DspNetwork*);
    juce::Identifier getId() const override { return "filters"; }

private:
    /** The voice pair of a filter node type (F<1> and F<256>) with its filter data slot. */
    template <template <int> class F> void addFilter();
};
}
namespace jdsp     { struct Factory : public LibraryFactory { explicit Factory (DspNetwork*); juce::Identifier getId() const override { return "jdsp"; } }; }
namespace envelope { struct Factory : public LibraryFactory { explicit Factory (DspNetwork*); juce::Identifier getId() const override { return "envelope"; } }; }
namespace core     { struct Factory : public LibraryFactory { explicit Factory (DspNetwork*); juce::Identifier getId() const override { return "core"; } }; }
namespace control  { struct Factory : public LibraryFactory { explicit Factory (DspNetwork*); juce::Identifier getId() const override { return "control"; } }; }
namespace fx       { struct Factory : public LibraryFactory { explicit Factory (DspNetwork*); juce::Identifier getId() const override { return "fx"; } }; }
namespace dynamics { struct Factory : public LibraryFactory { explicit Factory (DspNetwork*); juce::Identifier getId() const override { return "dynamics"; } }; }
namespace analyse  { struct Factory : public LibraryFactory { explicit Factory (DspNetwork*); juce::Identifier getId() const override { return "analyse"; } }; }

/** The math family: its lists are sorted by id after the last registration (the only
    family that sorts). */
namespace math     { struct Factory : public LibraryFactory { explicit Factory (DspNetwork*); juce::Identifier getId() const override { return "math"; } }; }

} // namespace nodeflow
