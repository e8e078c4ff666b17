// Any bytes as an SFZ file's bytes through the importer, as every caller's file is read (the
// importer's own byte entry point: plain UTF-8, other text converted, malformed UTF-8 shown
// with replacement characters): every outcome is a tree or a parsing error.
#include "modules/sampler/SfzImporter.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/platform/UniqueFolder.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    try
    {
        // A file that does not exist in a folder of this process's own: a sample or include the
        // text names resolves there, never to another program's files.
        static const quor::ScopedUniqueFolder own ("quor-sfz-fuzz");
        quor::SfzImporter importer (own.getChildFile ("instrument.sfz"));
        const auto map = importer.importSfzBytes (data, size);

        if (! map.hasType ("samplemap") || (int) map["RRGroupAmount"] < 1)
            __builtin_trap();
    }
    catch (const quor::SfzImporter::SfzParsingError& e)
    {
        if (e.message.isEmpty())
            __builtin_trap();
    }

    return 0;
}
