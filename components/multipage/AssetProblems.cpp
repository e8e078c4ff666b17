/*
 * Decides whether an asset can be used and answers with the first problem found, as a sentence for
 * the user, or with an empty string. The overload that takes a reference finds the asset in the
 * State and hands it to the overload that takes an asset. That one runs the cheap tests first
 * (load error, operating system, emptiness, kind) and then has readProblem read the bytes on
 * trial. The decoded result is dropped and no state is kept, so a repeated call does the whole
 * work again.
 */
#include "components/multipage/AssetProblems.h"

#include "components/multipage/MultipageState.h"
#include "tools/audio/AudioFileLoading.h"
#include "tools/image/ImageDecoder.h"
#include "tools/platform/FontData.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/ZipArchiveCheck.h"
#include "tools/simple_css/Parser.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace quor::multipage
{

namespace
{
// The words carry their article because they are put into "is X, not Y", for example "is a font,
// not an archive".
const char* kindName (Asset::Type t)
{
    switch (t)
    {
        case Asset::Type::Image: return "an image";
        case Asset::Type::Font: return "a font";
        case Asset::Type::Text: return "a text";
        case Asset::Type::CSS: return "a style sheet";
        case Asset::Type::Archive: return "an archive";
        case Asset::Type::File:
        case Asset::Type::numTypes: break;
    }

    return "a file";
}

/** Texts and style sheets are read the same way (the State's text lookup takes both). */
bool isOfKind (Asset::Type actual, Asset::Type expected)
{
    // A Text asset passes where CSS is expected and the other way round; an Image in either place
    // does not.
    const auto textual = [] (Asset::Type t) { return t == Asset::Type::Text || t == Asset::Type::CSS; };
    return actual == expected || (textual (actual) && textual (expected));
}

// Expects data that is not empty, which the caller has tested. The asset's own type picks the
// test, not the expected one.
juce::String readProblem (const Asset& a, const juce::String& reference)
{
    const void* bytes = a.data.getData();
    const auto size = a.data.getSize();

    switch (a.type)
    {
        case Asset::Type::Image:
        {
            juce::Image image;

            if (auto r = ImageDecoder::decode (bytes, size, image); r.failed() || ! image.isValid())
                return "The asset " + reference + " is not an image that can be read";

            return {};
        }

        case Asset::Type::Font:
        {
            if (FontData::check (bytes, size).failed())
                return "The asset " + reference + " is not a font that can be read";

            return {};
        }

        case Asset::Type::Text:
        case Asset::Type::CSS:
        {
            juce::String text;

            // The bytes must become text before a style sheet can be parsed, so a CSS asset passes
            // two tests and a Text asset one.
            if (auto r = outside_data::toText (bytes, size, text); r.failed())
                return "The asset " + reference + " is not text: " + r.getErrorMessage();

            if (a.type == Asset::Type::CSS)
            {
                simple_css::Parser parser (text);

                if (auto r = parser.parse(); r.failed())
                    return "The style sheet " + reference + " does not parse: " + r.getErrorMessage();
            }

            return {};
        }

        case Asset::Type::Archive:
        {
            // The false makes the stream read the asset's block in place instead of copying it;
            // the asset must outlive the stream.
            juce::MemoryInputStream in (a.data, false);
            ZipArchiveCheck::Summary summary;

            if (auto r = ZipArchiveCheck::check (in, {}, summary); r.failed())
                return "The asset " + reference + " is not a zip archive that can be read: " + r.getErrorMessage();

            return {};
        }

        case Asset::Type::File:
        case Asset::Type::numTypes: break;
    }

    // Reached by plain files alone, as the other kinds return inside the switch. A file without an
    // audio extension passes with its bytes unread.
    if (isAudioFileName (a.filename))
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The chunks walked first: a WAV asset whose chunk list runs past its end would hang
        // JUCE's reader.
        juce::String problem;
        const auto reader = quor::audio_file_loading::createWalkedReader (formats, std::make_unique<juce::MemoryInputStream> (a.data, false), problem);

        if (reader == nullptr)
            return "The asset " + reference + " is not audio that can be read: " + problem;

        // A reader can exist and still describe no playable audio.
        if (reader->numChannels < 1 || reader->sampleRate <= 0.0)
            return "The asset " + reference + " is not audio that can be read";
    }

    return {};
}
} // namespace

bool isAudioFileName (const juce::String& filename)
{
    // The formats registerBasicFormats() reads in this build (JUCE's MP3 reader is off): a file
    // of another format is copied unread rather than refused.
    const auto extension = filename.fromLastOccurrenceOf (".", true, false).toLowerCase();
    // "Take.1.WAV" gives ".wav" and matches; "take.mp3" does not.
    return filename.containsChar ('.') && juce::StringArray { ".wav", ".aif", ".aiff", ".flac", ".ogg" }.contains (extension);
}

juce::String describeAssetProblem (const Asset& a, Asset::Type expected)
{
    const auto reference = Asset::createReference (a.id);

    // Comes before the emptiness test, so that the reason for a failed load is not hidden behind
    // "is empty".
    if (a.loadError.isNotEmpty())
        return a.loadError;

    if (! a.isAvailableOnThisSystem())
        return "The asset " + reference + " isn't included in the current OS";

    if (a.data.isEmpty())
        return "The asset " + reference + " is empty";

    if (! isOfKind (a.type, expected))
    {
        // The images' text was there first: an image slot names what it cannot show the same way.
        if (expected == Asset::Type::Image)
            return "The asset " + reference + " is not an image that can be read";

        return "The asset " + reference + " is " + kindName (a.type) + ", not " + kindName (expected);
    }

    return readProblem (a, reference);
}

juce::String describeAssetProblem (const State& state, const juce::String& reference, Asset::Type expected)
{
    // Text that does not start like a reference names no asset, so there is nothing to report.
    if (! reference.startsWith ("${"))
        return {};

    if (Asset::getIdFromReference (reference).isEmpty())
        return "Asset reference without closing \"}\": " + reference;

    if (auto a = state.getAssetForReference (reference))
        return describeAssetProblem (*a, expected);

    return "No asset " + reference;
}

} // namespace quor::multipage
