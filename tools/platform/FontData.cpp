#include "tools/platform/FontData.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace quor
{

juce::Result FontData::check (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return juce::Result::fail ("the font data is empty");

    FT_Library library = nullptr;

    if (FT_Init_FreeType (&library) != 0)
        return juce::Result::fail ("FreeType could not be started");

    FT_Face face = nullptr;
    const auto error = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) numBytes, 0, &face);
    const bool opened = error == 0 && face != nullptr;

    if (face != nullptr)
        FT_Done_Face (face);

    FT_Done_FreeType (library);

    if (! opened)
        return juce::Result::fail ("the data is no font FreeType can read (error " + juce::String (error) + ")");

    return juce::Result::ok();
}

juce::Typeface::Ptr FontData::createTypeface (const void* data, size_t numBytes, juce::String* problem)
{
    if (auto r = check (data, numBytes); r.failed())
    {
        if (problem != nullptr)
            *problem = r.getErrorMessage();

        return nullptr;
    }

    return juce::Typeface::createSystemTypefaceFor (data, numBytes);
}

} // namespace quor
