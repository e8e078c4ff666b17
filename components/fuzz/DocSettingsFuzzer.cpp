// Feeds arbitrary bytes to the reader of the documentation settings file ("DocSettings.xml",
// the repository folder the browser's editing mode keeps): it must give an absolute folder or
// none, and never crash or hang.
#include "components/markdown/QuorMarkdownPreview.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;

    const auto folder = quor::QuorMarkdownPreview::parseRepositoryFolder (data, size);

    if (folder != juce::File() && ! juce::File::isAbsolutePath (folder.getFullPathName()))
        __builtin_trap();

    return 0;
}
