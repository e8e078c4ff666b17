#pragma once

#include "core/processors/ProcessorWithExternalData.h"

namespace quor
{

/** A holder of a fixed number of slider packs, made at construction (step modulators,
    arpeggiators). Same thread contract as its base. */
class SliderPackProcessor : public ProcessorWithSingleStaticExternalData
{
public:
    SliderPackProcessor (MainController* mc, int numSliderPacks)
        : ProcessorWithSingleStaticExternalData (mc, DataType::SliderPack, numSliderPacks) {}
};

} // namespace quor
