// The pool side of the sample metadata, apart from the pure readers (which the fuzzer builds alone).
#include "modules/sampler/SampleMetadata.h"

#include "compression/pools/FileHandlerBase.h"
#include "compression/pools/PoolReference.h"
#include "core/main_controller/MainController.h"

namespace quor::sample_metadata
{

juce::ValueTree parseSampleFile (MainController& mc, const juce::String& reference)
{
    const PoolReference ref (mc.getResourcePoolHost(), reference, FileHandlerBase::Samples);
    auto tree = readMetadata (mc.getSampleManager().getModulatorSamplerSoundPool().getFormatManager(), ref.getFile());

    if (tree.isValid())
        tree.setProperty ("FileName", ref.getReferenceString(), nullptr);

    return tree;
}

} // namespace quor::sample_metadata
