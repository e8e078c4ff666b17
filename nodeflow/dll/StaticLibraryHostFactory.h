#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/dll/FactoryBase.h"

#include <array>
#include <vector>

namespace nodeflow
{
namespace dll
{

/** The compiled-node factory whose entries are compiled into the plug-in. It is
    filled once when it is created and then only read (message thread). */
class StaticLibraryHostFactory : public FactoryBase
{
public:
    /** Fills an opaque node following the creator contract of OpaqueNode. */
    using CreateFunction = void (*) (OpaqueNode*);

    struct Entry
    {
        juce::String networkText;            // base-64 text of an embedded network; empty for a compiled node
        juce::String id;
        bool isModNode = false;
        CreateFunction monoCreator = nullptr;
        CreateFunction polyCreator = nullptr;
        std::array<int, sigex::ExternalData::numDataTypes> dataCounts {};
    };

    /** Appends an entry; ids are not checked for duplicates. */
    void registerNode (const Entry& entry) { entries.push_back (entry); }

    /** Appends an entry for a compiled node type (and its polyphonic variant,
        when not void) created with OpaqueNode::create. */
    template <typename MonoType, typename PolyType = void>
    void registerNodeType (const juce::String& id, std::array<int, sigex::ExternalData::numDataTypes> dataCounts = {}, bool isModNode = false)
    {
        Entry e;
        e.id = id;
        e.isModNode = isModNode;
        e.dataCounts = dataCounts;
        e.monoCreator = [] (OpaqueNode* n) { n->create<MonoType>(); };

        if constexpr (! std::is_void_v<PolyType>)
            e.polyCreator = [] (OpaqueNode* n) { n->create<PolyType>(); };

        registerNode (e);
    }

    /** The entry at the index, or an empty one (no id, creators or counts). */
    const Entry& getEntry (int index) const;

    int getNumNodes() const override { return (int) entries.size(); }
    juce::String getId (int index) const override { return getEntry (index).id; }
    bool initOpaqueNode (OpaqueNode* node, int index, bool polyphonicIfPossible) override;
    int getNumDataObjects (int index, int dataType) const override;
    int getWrapperType (int index) const override { return getEntry (index).isModNode ? 1 : 0; }
    int getHash (int) const override { return -1; }
    Error getError() const override { return {}; }
    void clearError() override {}
    bool isThirdPartyNode (int) const override { return false; }

private:
    std::vector<Entry> entries;
};

} // namespace dll
} // namespace nodeflow
