// Every icon id of the processor-chain icons and of the node network toolbar draws the same
// shape it always drew: the same number of path elements, the same bounds, the same winding
// rule and the same coordinates bit for bit (a hash over the raw floats).
#include "components/look_and_feel/PathFactory.h"
#include "components/node_graph/GraphToolbar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace quor
{
namespace
{
// One expected icon. The bounds and the element count are there to make a failure readable, while
// the hash is what pins the shape exactly.
struct PinnedShape
{
    const char* id;
    int numElements;
    float x, y, width, height;
    juce::uint64 hash;
};

// Counts every element the iterator yields, closing ones included. The iterator starts in front of
// the first element, so next() has to be called before anything can be read, and an empty path
// gives 0.
int countElements (const juce::Path& path)
{
    int n = 0;

    for (juce::Path::Iterator it (path); it.next();)
        ++n;

    return n;
}

juce::String bitsOf (float v)
{
    juce::uint32 bits = 0;
    std::memcpy (&bits, &v, sizeof (bits));
    return juce::String::toHexString ((juce::int64) bits);
}

/** The winding rule and every element's type and coordinates, exact to the bit. */
juce::uint64 hashOf (const juce::Path& path)
{
    // The winding rule comes first, so two paths with equal coordinates but different fill rules
    // get different hashes. The letters, spaces and commas are part of what is hashed: changing
    // this text format invalidates every pinned hash.
    juce::String s (path.isUsingNonZeroWinding() ? "n" : "e");

    for (juce::Path::Iterator it (path); it.next();)
    {
        s << ' ' << (int) it.elementType;

        // All six values go in for each element, although a line uses only the first pair and a
        // close uses none. Leaving the unused ones out would change the hashes as well.
        for (auto v : { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 })
            s << ',' << bitsOf (v);
    }

    return (juce::uint64) s.hashCode64();
}

/** Prints a table row for a path; set QUOR_PRINT_ICON_SHAPES to see the rows of the
    running code (how the pinned rows below were taken). */
void printRow (const juce::String& id, const juce::Path& path)
{
    if (! juce::SystemStats::getEnvironmentVariable ("QUOR_PRINT_ICON_SHAPES", {}).isNotEmpty())
        return;

    // Formats a float so that it can be pasted back as a C++ literal. Nine significant digits are
    // enough to restore any float exactly. A whole number such as "100" has neither point nor
    // exponent and becomes "100.0f", while "0.770545959" only gets the "f".
    const auto literal = [] (float v)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.9g", (double) v);
        const juce::String s (text);
        return s.containsAnyOf (".e") ? s + "f" : s + ".0f";
    };

    const auto b = path.getBounds();
    std::printf ("        { \"%s\", %d, %s, %s, %s, %s, 0x%016llxull },\n", id.toRawUTF8(), countElements (path),
                 literal (b.getX()).toRawUTF8(), literal (b.getY()).toRawUTF8(), literal (b.getWidth()).toRawUTF8(),
                 literal (b.getHeight()).toRawUTF8(), (unsigned long long) hashOf (path));
}

void expectPinnedShape (const PinnedShape& pin, const juce::Path& path)
{
    // Printed before the checks, so a shape that no longer matches still gives its new row.
    printRow (pin.id, path);

    EXPECT_FALSE (path.isEmpty()) << pin.id;
    EXPECT_EQ (countElements (path), pin.numElements) << pin.id;
    const auto b = path.getBounds();
    // EXPECT_FLOAT_EQ lets the bounds differ by a few units in the last place. The hash below
    // allows no such slack for the coordinates.
    EXPECT_FLOAT_EQ (b.getX(), pin.x) << pin.id;
    EXPECT_FLOAT_EQ (b.getY(), pin.y) << pin.id;
    EXPECT_FLOAT_EQ (b.getWidth(), pin.width) << pin.id;
    EXPECT_FLOAT_EQ (b.getHeight(), pin.height) << pin.id;
    EXPECT_EQ (hashOf (path), pin.hash) << pin.id;
}

TEST (ChainBarIconShapes, EveryIdDrawsItsPinnedShape)
{
    // Two ids may share one shape: "pitch" and "osc" have the same row apart from the id, so a
    // change to that drawing has to update both.
    const PinnedShape pins[] = {
        { "midi", 47, 0.0f, 0.0f, 100.0f, 100.0f, 0xe89a425d6e66f2c7ull },
        { "gain", 10, 0.0f, 0.0f, 100.0f, 100.0f, 0x1eed185c3286d889ull },
        { "pitch", 132, -5.66398096f, 5.00423527f, 111.327957f, 89.9915314f, 0xea699e1f23682554ull },
        { "fx", 31, 0.0f, -5.68811035f, 105.68811f, 111.376221f, 0xbee0cb47f9311a6full },
        { "sample-start", 9, 0.0f, 0.0f, 100.0f, 100.0f, 0x142baf27361355ebull },
        { "group-fade", 16, -7.9832592f, 12.0167398f, 115.966522f, 75.9665222f, 0xf8652b4445d74812ull },
        { "speaker", 308, 0.0f, 5.0f, 95.4908905f, 90.0f, 0x398da145ce39e999ull },
        { "fft", 135, -3.31061125f, 7.00219393f, 106.621223f, 92.9978027f, 0x8c2a73e71d27176eull },
        { "stereo", 24, 0.0f, 18.0f, 100.0f, 64.0f, 0xa78b59e5d1d6c92bull },
        { "osc", 132, -5.66398096f, 5.00423527f, 111.327957f, 89.9915314f, 0xea699e1f23682554ull },
        { "cpu", 85, 0.0f, 0.0f, 100.0f, 100.0f, 0x2fa8e137a76328b3ull },
        { "master-effects", 30, 5.0f, 0.0f, 90.0100021f, 100.0f, 0x0792799eebe514bbull },
        { "script", 374, -3.0f, -3.16580057f, 106.0f, 106.331604f, 0x1539e88027615efeull },
        { "polyphonic-effects", 54, 0.0f, 0.0f, 100.0f, 100.0f, 0x85711e6a4e44e3f3ull },
        { "voice-start-modulator", 56, -3.0f, 12.0f, 106.0f, 76.0f, 0xe660b50a9cd60e0cull },
        { "time-variant-modulator", 150, 0.0f, 12.0020771f, 100.0f, 75.9958496f, 0x6d7e26a4c68568aaull },
        { "envelope", 125, 0.0f, 0.0f, 100.0f, 100.0f, 0x192ace76338a6a33ull },
    };

    ChainBarPathFactory f;
    // Must stop the test on a mismatch, because the loop indexes the id list with the positions of
    // the pins. It also makes a newly listed icon fail until it has a row.
    ASSERT_EQ (std::size (pins), (size_t) ChainBarPathFactory::getIconIds().size());

    for (size_t i = 0; i < std::size (pins); ++i)
    {
        EXPECT_EQ (ChainBarPathFactory::getIconIds()[(int) i], pins[i].id) << "the ids keep their order";
        expectPinnedShape (pins[i], f.createPath (pins[i].id));
    }

    EXPECT_TRUE (f.createPath ("no-such-icon").isEmpty());
    // This factory's ids are the fixed list and stay so after createPath calls, including the one
    // for an unknown icon. The toolbar's factory below behaves differently and collects what it
    // was asked for.
    EXPECT_EQ (f.ids, ChainBarPathFactory::getIconIds());
}

TEST (NetworkToolbarIconShapes, EveryIdDrawsItsPinnedShape)
{
    // The toolbar's listed ids (with "export" twice, as listed), then the three it draws
    // without listing them.
    const PinnedShape pins[] = {
        { "probe", 20, 0.0f, 0.0f, 15.370019f, 15.370019f, 0x778f4ae8c2f4c239ull },
        { "colour", 180, 0.770545959f, 0.0f, 11.228157f, 11.9997883f, 0x8be1862dcb5631a2ull },
        { "cable", 40, -1.0f, -1.0f, 14.0f, 14.0f, 0x24cc02d348ac0233ull },
        { "fold", 9, 0.0f, 0.0f, 12.0f, 10.0f, 0xf6a49e8f2cb848bbull },
        { "foldunselected", 14, 0.0f, 0.0f, 12.0f, 12.5f, 0x1c430816c3641a74ull },
        { "deselect", 22, -2.0f, -2.0f, 14.0f, 14.0f, 0xa5d573d830f4d7e1ull },
        { "undo", 24, -3.0f, -0.799193263f, 13.0359192f, 11.7991934f, 0x504197e525417babull },
        { "eject", 9, 0.0f, 0.0f, 12.0f, 11.5f, 0x57e1880bfbe582a7ull },
        { "redo", 24, -0.0359187983f, -0.799193263f, 13.0359192f, 11.7991934f, 0xfa5c72ae95a2d833ull },
        { "rebuild", 208, -0.799728036f, -2.0f, 13.5985079f, 14.8000097f, 0xa6f6da1fb92f4aa0ull },
        { "goto", 9, 0.0f, 0.0f, 12.0f, 12.0f, 0x9b5948940b21d67full },
        { "properties", 33, 0.0f, -1.25f, 13.0f, 13.0f, 0x6bbacd3418035b13ull },
        { "bypass", 213, 0.200195223f, 0.0f, 11.5987997f, 12.8000441f, 0xb4ef6071ac7fe9f9ull },
        { "profile", 15, 0.0f, 0.0f, 11.5f, 12.0f, 0x88f78f4bf5c9a069ull },
        { "swap-orientation", 18, 0.0f, 0.0f, 12.0f, 12.0f, 0xe84f02ca839907aaull },
        { "copy", 15, 0.0f, 0.0f, 12.0f, 12.0f, 0xf676ed77b30a8c16ull },
        { "delete", 12, -0.707106829f, -0.707106829f, 11.4142132f, 11.4142132f, 0xd59f76d1350b7088ull },
        { "duplicate", 20, 0.0f, 0.0f, 12.0f, 12.0f, 0x6ec14a6dc938313full },
        { "zoom", 30, 0.0f, 0.0f, 15.370019f, 15.370019f, 0x6a2dad73190284c1ull },
        { "zoom-out", 25, 0.0f, 0.0f, 15.370019f, 15.370019f, 0x10d1fa9188b76d73ull },
        { "zoom-fit", 10, 0.0f, 0.0f, 12.0f, 12.0f, 0xa187c842f5ccad83ull },
        { "zoom-sel", 20, 0.0f, 0.0f, 15.370019f, 15.370019f, 0x778f4ae8c2f4c239ull },
        { "signal", 40, -1.0f, -1.0f, 14.0f, 14.0f, 0x0b536f041bebc487ull },
        { "error", 14, 0.0f, 0.0f, 12.0f, 11.0f, 0x6617b292d804bc84ull },
        { "export", 15, 0.0f, 0.0f, 12.0f, 12.0f, 0xdf1e75092628b4e9ull },
        { "wrap", 23, 0.0f, 0.0f, 12.0f, 12.0f, 0xaf54caa71364b2d9ull },
        { "parameters", 18, 0.0f, 4.0f, 12.5f, 3.5f, 0x6dd90ebdf0791a84ull },
        { "surround", 18, 0.0f, 0.0f, 12.0f, 12.0f, 0x330a9ce365b3648cull },
        { "save", 15, 0.0f, 0.0f, 12.0f, 12.0f, 0xdf1e75092628b4e9ull },
        { "export", 15, 0.0f, 0.0f, 12.0f, 12.0f, 0xdf1e75092628b4e9ull },
        { "debug", 16, 0.0f, 2.0f, 12.0f, 9.0f, 0x3ca331014ea9004bull },
        { "comment", 13, 0.0f, 0.0f, 12.0f, 11.0f, 0xe7d38a6ce1dd310dull },
        { "lock", 139, 0.0f, 0.7506845f, 10.0f, 11.2493153f, 0x9f57766da0f51e8bull },
        { "add", 10, 0.0f, 0.0f, 12.0f, 12.0f, 0x0ad1408be421d09cull },
    };

    nodeflow::DspNetworkPathFactory f;
    const auto& listed = nodeflow::DspNetworkPathFactory::getIconIds();
    // The three extra rows are "comment", "lock" and "add". They have to stay at the end, since
    // the loop takes the first listed.size() rows to be the listed ids in order.
    ASSERT_EQ (std::size (pins), (size_t) listed.size() + 3);
    // Repeats the sequence of createPath calls, to be compared with what the factory recorded.
    juce::StringArray asked;

    for (size_t i = 0; i < std::size (pins); ++i)
    {
        // Keeps the three unlisted rows from reading past the end of the list. Their shapes are
        // still checked.
        if ((int) i < listed.size())
        {
            EXPECT_EQ (listed[(int) i], pins[i].id) << "the ids keep their order";
        }

        expectPinnedShape (pins[i], f.createPath (pins[i].id));
        asked.add (pins[i].id);
    }

    EXPECT_TRUE (f.createPath ("No Such Icon").isEmpty());
    // The factory was asked for "No Such Icon" but records the lower-case, hyphenated form, and
    // does so even though it has no shape for it.
    asked.add ("no-such-icon");
    // Has to come before the next check, whose two createPath calls would add further ids to
    // f.ids.
    EXPECT_EQ (f.ids, asked) << "every call records its sanitised id";
    EXPECT_EQ (hashOf (f.createPath ("Zoom Fit")), hashOf (f.createPath ("zoom-fit"))) << "ids are sanitised first";
}
} // namespace
} // namespace quor
