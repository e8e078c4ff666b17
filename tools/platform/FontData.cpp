#include "tools/platform/FontData.h"

#include "tools/platform/OutsideData.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>

#include <mutex>

namespace quor
{
namespace
{
/** One FreeType library for every typeface made here, alive while one of them is. Opening
    and closing faces changes the library's lists, so both happen under its lock. */
struct SharedFreeType
{
    static std::shared_ptr<SharedFreeType> get()
    {
        static std::mutex instanceLock;
        static std::weak_ptr<SharedFreeType> instance;

        const std::lock_guard<std::mutex> sl (instanceLock);
        auto shared = instance.lock();

        if (shared == nullptr)
        {
            shared = std::make_shared<SharedFreeType>();

            if (shared->library == nullptr)
                return nullptr;

            instance = shared;
        }

        return shared;
    }

    SharedFreeType()
    {
        if (FT_Init_FreeType (&library) != 0)
            library = nullptr;
    }

    ~SharedFreeType()
    {
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    FT_Library library = nullptr;
    std::mutex lock;
};

/** A typeface over font bytes that its holder keeps alive. Glyph outlines, advances and
    kerning are read as JUCE's FreeType typeface reads them: unscaled, unhinted outlines scaled
    by 1 / (ascender - descender), y upwards turned downwards, kerning against every other
    character of the face. */
class InPlaceTypeface : public juce::CustomTypeface
{
public:
    static juce::Typeface::Ptr create (const void* data, size_t numBytes, std::shared_ptr<const void> holder)
    {
        auto freeType = SharedFreeType::get();

        if (freeType == nullptr)
            return nullptr;

        FT_Face face = nullptr;

        {
            const std::lock_guard<std::mutex> sl (freeType->lock);

            if (FT_New_Memory_Face (freeType->library, static_cast<const FT_Byte*> (data), (FT_Long) numBytes, 0, &face) != 0)
                return nullptr;

            // Every glyph is scaled by 1 / (ascender - descender): a face that gives no
            // height would make every outline and advance infinite or not a number.
            if (face->ascender - face->descender <= 0)
            {
                FT_Done_Face (face);
                return nullptr;
            }
        }

        return new InPlaceTypeface (std::move (freeType), std::move (holder), face);
    }

    ~InPlaceTypeface() override
    {
        const std::lock_guard<std::mutex> sl (freeType->lock);
        FT_Done_Face (face);
    }

protected:
    bool loadGlyphIfPossible (juce::juce_wchar character) override
    {
        const auto glyphIndex = FT_Get_Char_Index (face, (FT_ULong) character);

        if (FT_Load_Glyph (face, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
            || face->glyph->format != ft_glyph_format_outline)
            return false;

        // A glyph that reaches further from its origin than any font's does is left out: drawn,
        // its edge table would take a line for each pixel of its height (FT_Pos is 64 bits: the
        // limit and the box, which sums 16-bit steps, cannot overflow).
        const auto lineHeight = (FT_Pos) (face->ascender - face->descender);
        FT_BBox box;
        FT_Outline_Get_CBox (&face->glyph->outline, &box);

        if (std::max ({ -box.xMin, box.xMax, -box.yMin, box.yMax }) > (FT_Pos) FontData::maxGlyphExtent * lineHeight)
            return false;

        const auto scale = 1.0f / (float) lineHeight;
        juce::Path shape;

        if (! readOutline (shape, face->glyph->outline, scale))
            return false;

        addGlyph (character, shape, (float) face->glyph->metrics.horiAdvance * scale);

        if ((face->face_flags & FT_FACE_FLAG_KERNING) != 0)
            addKerning ((juce::uint32) character, glyphIndex);

        return true;
    }

private:
    InPlaceTypeface (std::shared_ptr<SharedFreeType> library, std::shared_ptr<const void> bytesHolder, FT_Face openedFace)
        : freeType (std::move (library)), holder (std::move (bytesHolder)), face (openedFace)
    {
        setCharacteristics (face->family_name, face->style_name, (float) face->ascender / (float) (face->ascender - face->descender), L' ');
    }

    /** The outline as a path: on-curve points joined by lines, conic (quadratic) and cubic
        control points as curves, an implied on-curve point between two conic ones. False for an
        outline whose cubic points do not come in pairs before an on-curve point. */
    static bool readOutline (juce::Path& shape, const FT_Outline& outline, float scaleX)
    {
        const auto scaleY = -scaleX;
        const auto* contours = outline.contours;
        const auto* tags = outline.tags;
        const auto* points = outline.points;

        for (int c = 0; c < outline.n_contours; ++c)
        {
            const int startPoint = c == 0 ? 0 : contours[c - 1] + 1;
            const int endPoint = contours[c];

            for (int p = startPoint; p <= endPoint; ++p)
            {
                const auto x = scaleX * (float) points[p].x;
                const auto y = scaleY * (float) points[p].y;

                if (p == startPoint)
                {
                    if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_Conic)
                    {
                        auto x2 = scaleX * (float) points[endPoint].x;
                        auto y2 = scaleY * (float) points[endPoint].y;

                        if (FT_CURVE_TAG (tags[endPoint]) != FT_Curve_Tag_On)
                        {
                            x2 = (x + x2) * 0.5f;
                            y2 = (y + y2) * 0.5f;
                        }

                        shape.startNewSubPath (x2, y2);
                    }
                    else
                    {
                        shape.startNewSubPath (x, y);
                    }
                }

                if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_On)
                {
                    if (p != startPoint)
                        shape.lineTo (x, y);
                }
                else if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_Conic)
                {
                    const int nextIndex = p == endPoint ? startPoint : p + 1;
                    auto x2 = scaleX * (float) points[nextIndex].x;
                    auto y2 = scaleY * (float) points[nextIndex].y;

                    if (FT_CURVE_TAG (tags[nextIndex]) == FT_Curve_Tag_Conic)
                    {
                        x2 = (x + x2) * 0.5f;
                        y2 = (y + y2) * 0.5f;
                    }
                    else
                    {
                        ++p;
                    }

                    shape.quadraticTo (x, y, x2, y2);
                }
                else if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_Cubic)
                {
                    const int next1 = p + 1;
                    const int next2 = p == endPoint - 1 ? startPoint : p + 2;

                    if (p >= endPoint || FT_CURVE_TAG (tags[next1]) != FT_Curve_Tag_Cubic || FT_CURVE_TAG (tags[next2]) != FT_Curve_Tag_On)
                        return false;

                    shape.cubicTo (x, y, scaleX * (float) points[next1].x, scaleY * (float) points[next1].y,
                                   scaleX * (float) points[next2].x, scaleY * (float) points[next2].y);
                    p += 2;
                }
            }

            shape.closeSubPath();
        }

        return true;
    }

    void addKerning (juce::uint32 character, juce::uint32 glyphIndex)
    {
        const auto height = (float) (face->ascender - face->descender);
        FT_UInt rightGlyphIndex = 0;
        auto rightCharCode = FT_Get_First_Char (face, &rightGlyphIndex);

        while (rightGlyphIndex != 0)
        {
            FT_Vector kerning;

            if (FT_Get_Kerning (face, glyphIndex, rightGlyphIndex, ft_kerning_unscaled, &kerning) == 0 && kerning.x != 0)
                addKerningPair ((juce::juce_wchar) character, (juce::juce_wchar) rightCharCode, (float) kerning.x / height);

            rightCharCode = FT_Get_Next_Char (face, rightCharCode, &rightGlyphIndex);
        }
    }

    std::shared_ptr<SharedFreeType> freeType;
    std::shared_ptr<const void> holder; // let go only after the destructor closed the face
    FT_Face face = nullptr;

    JUCE_DECLARE_NON_COPYABLE (InPlaceTypeface)
};
} // namespace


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
    if (data == nullptr || numBytes == 0)
        return createTypefaceInPlace (data, numBytes, nullptr, problem);

    // The copy lives in the holder, so both factories make the one kind of typeface.
    auto copy = std::make_shared<juce::MemoryBlock> (data, numBytes);
    const auto* bytes = copy->getData();
    return createTypefaceInPlace (bytes, numBytes, std::move (copy), problem);
}

juce::Typeface::Ptr FontData::createTypefaceInPlace (const void* data, size_t numBytes, std::shared_ptr<const void> holder, juce::String* problem)
{
    if (auto r = check (data, numBytes); r.failed())
    {
        if (problem != nullptr)
            *problem = r.getErrorMessage();

        return nullptr;
    }

    return InPlaceTypeface::create (data, numBytes, std::move (holder));
}

juce::Result FontData::readFile (const juce::File& file, juce::MemoryBlock& bytes)
{
    juce::MemoryBlock read;

    if (auto r = outside_data::readBytes (file, maxFileBytes, read); r.failed())
        return r;

    if (read.isEmpty())
        return juce::Result::fail ("the font file " + file.getFullPathName() + " is empty");

    bytes = std::move (read);
    return juce::Result::ok();
}

} // namespace quor
