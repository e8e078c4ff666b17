#include "modules/sampler/SampleStretcherEngine.h"

namespace quor
{

std::unique_ptr<TimeStretchEngine> createTimeStretchEngine (const juce::String&)
{
    // One engine is built in: every stored name selects it, so a file that names another
    // engine still plays stretched.
    return std::make_unique<SampleStretcherEngine>();
}

} // namespace quor
