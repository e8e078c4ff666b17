// Fuzzes the reader of "LinkWindows" redirect files: any bytes give either a path without
// control characters or a reason, never both; a usable redirect target is an absolute path
// that never climbs out of the folder written with "..".

#include "compression/pools/FileHandlerBase.h"
#include "tools/text/Utf8.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using quor::FileHandlerBase;

    juce::String problem;
    const auto text = FileHandlerBase::checkLinkFileBytes (data, size, problem);

    if (text.isEmpty() == problem.isEmpty())
        __builtin_trap();

    // The other helpers see stored sample paths of any shape, so they take the raw text too
    // (as a string: only valid UTF-8 ever becomes one).
    const auto* chars = reinterpret_cast<const char*> (data);

    if (quor::utf8::isValid (chars, size))
    {
        const auto raw = juce::String::fromUTF8 (chars, (int) size);
        (void) FileHandlerBase::isAbsolutePathCrossPlatform (raw);
        (void) FileHandlerBase::getFileReferenceFromPath (raw);
    }

    if (text.isEmpty())
        return 0;

    for (auto c : text)
        if (c < 0x20 || c == 0x7f)
            __builtin_trap();

    const auto target = FileHandlerBase::getRedirectTarget (text);

    if (target == juce::File())
        return 0;

    const auto path = target.getFullPathName();

    if (! juce::File::isAbsolutePath (path) || path.contains ("/../") || path.endsWith ("/.."))
        __builtin_trap();

    return 0;
}
