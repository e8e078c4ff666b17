#include "FrameworkFonts.h"

#include <array>

namespace quor
{
namespace embedded_fonts
{
// Generated at build time from the installed font files (components/CMakeLists.txt).
extern const unsigned char latoRegular[];
extern const std::size_t latoRegularSize;
extern const unsigned char latoBold[];
extern const std::size_t latoBoldSize;
extern const unsigned char sourceCodeProRegular[];
extern const std::size_t sourceCodeProRegularSize;
extern const unsigned char sourceCodeProBold[];
extern const std::size_t sourceCodeProBoldSize;
} // namespace embedded_fonts

namespace
{
struct FontBytes
{
    const unsigned char* data;
    const std::size_t& size;
};

FontBytes getBytes (FrameworkFonts::Face face)
{
    using namespace embedded_fonts;

    switch (face)
    {
        case FrameworkFonts::Face::latoBold:             return { latoBold, latoBoldSize };
        case FrameworkFonts::Face::sourceCodeProRegular: return { sourceCodeProRegular, sourceCodeProRegularSize };
        case FrameworkFonts::Face::sourceCodeProBold:    return { sourceCodeProBold, sourceCodeProBoldSize };
        case FrameworkFonts::Face::latoRegular:
        case FrameworkFonts::Face::numFaces:
        default:                                         return { latoRegular, latoRegularSize };
    }
}

using Faces = std::array<juce::Typeface::Ptr, (size_t) FrameworkFonts::Face::numFaces>;

const Faces& getFaces()
{
    static const Faces faces = []
    {
        Faces f;

        for (size_t i = 0; i < f.size(); ++i)
        {
            const auto bytes = getBytes ((FrameworkFonts::Face) i);

            if (bytes.size > 0)
                f[i] = juce::Typeface::createSystemTypefaceFor (bytes.data, bytes.size);
        }

        return f;
    }();

    return faces;
}
} // namespace

void FrameworkFonts::createTypefaces()
{
    getFaces();
}

juce::Typeface::Ptr FrameworkFonts::getTypeface (Face face)
{
    const auto index = (size_t) face;
    return index < getFaces().size() ? getFaces()[index] : nullptr;
}

const void* FrameworkFonts::getFontData (Face face, size_t& numBytes)
{
    const auto bytes = getBytes (face);
    numBytes = bytes.size;
    return bytes.data;
}

juce::Font FrameworkFonts::getFont (Face face, float height)
{
    if (auto t = getTypeface (face))
    {
        juce::Font f (t);
        f.setHeight (height);
        return f;
    }

    return juce::Font (height);
}

juce::Typeface::Ptr FrameworkFonts::findTypefaceFor (const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    const auto bold = font.isBold() || font.getTypefaceStyle().containsIgnoreCase ("Bold");

    if (name == "Lato")
        return getTypeface (bold ? Face::latoBold : Face::latoRegular);

    if (name == "Source Code Pro")
        return getTypeface (bold ? Face::sourceCodeProBold : Face::sourceCodeProRegular);

    return nullptr;
}

} // namespace quor
