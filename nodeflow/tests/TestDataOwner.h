/*
 * Gives tests a data holder whose objects exist as soon as it is constructed. A caller asks for
 * the number of objects of a type, then fetches one by index.
 */
#pragma once

#include "nodeflow/data/ExternalData.h"
#include "tools/complex_data/SimpleRingBuffer.h"
#include "tools/complex_data/Table.h"

namespace nodeflow::testnodes
{

/** A processor-like owner of one table and two display buffers. */
struct DataOwner : public sigex::ExternalDataHolder
{
    DataOwner()
    {
        tables.add (new quor::SampleLookupTable());
        rings.add (new quor::SimpleRingBuffer());
        rings.add (new quor::SimpleRingBuffer());
    }

    int getNumDataObjects (int type) const override
    {
        // Types without objects count 0, which agrees with the getters below that return null.
        switch (type)
        {
            case 0: return tables.size();
            case 4: return rings.size();
            default: return 0;
        }
    }

    // The array keeps ownership, so the raw pointer is valid while the table stays in it; an index
    // out of range gives null.
    quor::Table* getTable (int i) override { return tables[i].get(); }
    quor::SliderPackData* getSliderPack (int) override { return nullptr; }
    quor::MultiChannelAudioBuffer* getAudioFile (int) override { return nullptr; }
    quor::FilterDataObject* getFilterData (int) override { return nullptr; }
    quor::SimpleRingBuffer* getDisplayBuffer (int i) override { return rings[i].get(); }

    juce::ReferenceCountedArray<quor::SampleLookupTable> tables;
    juce::ReferenceCountedArray<quor::SimpleRingBuffer> rings;
};

} // namespace nodeflow::testnodes
