#include "modules/sampler/SfzImporter.h"
#include "tools/platform/KeptText.h"
#include "tools/platform/RegularFile.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace quor
{

namespace
{
enum class Conversion
{
    Text,
    Note,
    Integer,
    LoopMode,
    Double
};

struct Opcode
{
    std::string_view name;
    Conversion conversion;
    const char* property; // nullptr: no sample property of its own
};

// The order matters: later opcodes win when several write one property ("key" last of the notes).
constexpr Opcode opcodes[] = {
    { "sample", Conversion::Text, "FileName" },
    { "lokey", Conversion::Note, "LoKey" },
    { "hikey", Conversion::Note, "HiKey" },
    { "lovel", Conversion::Integer, "LoVel" },
    { "hivel", Conversion::Integer, "HiVel" },
    { "offset", Conversion::Integer, "SampleStart" },
    { "end", Conversion::Integer, "SampleEnd" },
    { "loop_mode", Conversion::LoopMode, "LoopEnabled" },
    { "loop_start", Conversion::Integer, "LoopStart" },
    { "loop_end", Conversion::Integer, "LoopEnd" },
    { "tune", Conversion::Integer, "Pitch" },
    { "pitch_keycenter", Conversion::Note, "Root" },
    { "volume", Conversion::Integer, "Volume" },
    { "group_volume", Conversion::Integer, nullptr },
    { "pan", Conversion::Integer, "Pan" },
    { "group_label", Conversion::Text, nullptr },
    { "key", Conversion::Note, "Root" },
    { "default_path", Conversion::Text, nullptr },
    { "lorand", Conversion::Double, nullptr },
    { "hirand", Conversion::Double, nullptr },
    { "seq_length", Conversion::Integer, nullptr },
    { "seq_position", Conversion::Integer, nullptr },
};

enum OpcodeIndex
{
    opSample = 0,
    opVolume = 12,
    opGroupVolume = 13,
    opGroupLabel = 15,
    opKey = 16,
    opDefaultPath = 17,
    opLoRand = 18,
    opHiRand = 19,
    opSeqLength = 20,
    opSeqPosition = 21
};

constexpr int numOpcodes = (int) (sizeof (opcodes) / sizeof (opcodes[0]));

// "RRGroup" holds 0..127: a sequence or random range may name no larger group.
constexpr int maxGroup = 127;

/** The sample properties as identifiers, made once: pooling a name for every property of a
    hundred thousand regions would cost more than the import itself. */
struct Ids
{
    Ids()
    {
        for (int i = 0; i < numOpcodes; ++i)
            properties[i] = opcodes[i].property != nullptr ? juce::Identifier (opcodes[i].property) : juce::Identifier();
    }

    static const Ids& get()
    {
        static const Ids ids;
        return ids;
    }

    juce::Identifier properties[numOpcodes];
    const juce::Identifier id { "ID" }, loVel { "LoVel" }, hiVel { "HiVel" }, fileName { "FileName" }, root { "Root" }, loKey { "LoKey" },
        hiKey { "HiKey" }, volume { "Volume" }, rrGroup { "RRGroup" }, sample { "sample" };
};

/** The most properties a sample gets: "ID" and "RRGroup" besides the distinct names the
    opcodes write. */
constexpr int countSampleProperties()
{
    int n = 2;

    for (int i = 0; i < numOpcodes; ++i)
    {
        bool seen = opcodes[i].property == nullptr;

        for (int j = 0; j < i && ! seen; ++j)
            seen = opcodes[j].property != nullptr && std::string_view (opcodes[j].property) == opcodes[i].property;

        n += seen ? 0 : 1;
    }

    return n;
}

constexpr int maxSampleProperties = countSampleProperties();

using NamedValue = juce::NamedValueSet::NamedValue;

template <size_t... I>
juce::ValueTree treeWithProperties (const juce::Identifier& type, const juce::Identifier* const* names, juce::var* values,
                                    std::index_sequence<I...>)
{
    return juce::ValueTree (type, std::initializer_list<NamedValue> { NamedValue (*names[I], std::move (values[I]))... });
}

/** A sample's properties gathered before its tree is made, in the order they are first
    written; writing one again replaces its value where it stands, as setProperty does. The
    tree is then made with all of them at once: setting them one by one on a new tree would
    search its property set, grow it and send a change message for every one. */
class SampleProperties
{
public:
    void set (const juce::Identifier& name, juce::var value) noexcept
    {
        for (int i = 0; i < size; ++i)
        {
            if (*names[(size_t) i] == name)
            {
                values[(size_t) i] = std::move (value);
                return;
            }
        }

        // Every name is one of the importer's own (countSampleProperties counts them all); a
        // name past them would be a fault of this code, never written past the arrays.
        jassert (size < maxSampleProperties);

        if (size >= maxSampleProperties)
            return;

        names[(size_t) size] = &name;
        values[(size_t) size++] = std::move (value);
    }

    /** The tree of the given type with the properties gathered, which are moved into it. */
    juce::ValueTree makeTree (const juce::Identifier& type)
    {
        return makeTree (type, std::make_index_sequence<maxSampleProperties + 1>());
    }

private:
    template <size_t... N>
    juce::ValueTree makeTree (const juce::Identifier& type, std::index_sequence<N...>)
    {
        // An initializer list has its length fixed when compiled: one maker for each count.
        using Maker = juce::ValueTree (*) (const juce::Identifier&, const juce::Identifier* const*, juce::var*);
        static constexpr Maker makers[] = { [] (const juce::Identifier& t, const juce::Identifier* const* n, juce::var* v) {
            return treeWithProperties (t, n, v, std::make_index_sequence<N>());
        }... };

        return makers[size] (type, names.data(), values.data());
    }

    // The names are the importer's own identifiers, which outlive every import.
    std::array<const juce::Identifier*, (size_t) maxSampleProperties> names {};
    std::array<juce::var, (size_t) maxSampleProperties> values;
    int size = 0;
};

// The format's section names; the four the importer knows act, the others are passed over.
constexpr std::string_view knownHeaders[] = { "control", "global", "group", "region", "master", "curve", "effect", "midi", "sample" };

bool isBlank (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

std::string_view trimmed (std::string_view s) noexcept
{
    while (! s.empty() && isBlank (s.front()))
        s.remove_prefix (1);

    while (! s.empty() && isBlank (s.back()))
        s.remove_suffix (1);

    return s;
}

juce::String toString (std::string_view s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

int findOpcode (std::string_view name) noexcept
{
    for (int i = 0; i < numOpcodes; ++i)
        if (name == opcodes[i].name)
            return i;

    return -1;
}

/** A "<name>" at pos whose name is one of the format's headers: the name and the length of the
    whole header; an empty name otherwise. */
std::pair<std::string_view, size_t> readHeader (std::string_view line, size_t pos) noexcept
{
    // Header names are short: looking no further keeps a long line without ">" linear.
    const auto window = line.substr (pos, 18);
    const auto close = window.find ('>');

    if (close == std::string_view::npos)
        return {};

    const auto name = window.substr (1, close - 1);

    for (auto known : knownHeaders)
        if (name == known)
            return { name, close + 1 };

    return {};
}

inline std::pair<std::string_view, size_t> headerAt (std::string_view line, size_t pos) noexcept
{
    return line[pos] == '<' ? readHeader (line, pos) : std::pair<std::string_view, size_t> {};
}

/** The text of a line before its first "//", without blanks around it. */
std::string_view contentOf (std::string_view line) noexcept
{
    const auto comment = line.find ("//");
    return trimmed (comment == std::string_view::npos ? line : line.substr (0, comment));
}

} // namespace

static_assert (numOpcodes == std::tuple_size<std::array<juce::uint32, 22>>::value, "one resolved slot per opcode");

//==============================================================================
SfzImporter::SfzImporter (const juce::File& f) : sfzFile (f) {}

//==============================================================================
int SfzImporter::parseLeadingInt (std::string_view text)
{
    size_t i = 0;

    while (i < text.size() && isBlank (text[i]))
        ++i;

    bool negative = false;

    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';

    juce::int64 value = 0;

    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = juce::jmin ((juce::int64) std::numeric_limits<int>::max() + 1, value * 10 + (text[i] - '0'));

    value = negative ? -value : value;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), value);
}

int SfzImporter::convertNoteValue (std::string_view text)
{
    const auto t = trimmed (text);
    static constexpr int pitchClasses[] = { 9, 11, 0, 2, 4, 5, 7 }; // a..g

    if (! t.empty())
    {
        const char letter = (char) (t[0] | 0x20);

        if (letter >= 'a' && letter <= 'g')
        {
            size_t i = 1;
            int accidental = 0;

            if (i < t.size() && (t[i] == '#' || t[i] == 'b'))
                accidental = t[i++] == '#' ? 1 : -1;

            auto octaveText = t.substr (i);
            const bool negative = ! octaveText.empty() && octaveText[0] == '-';

            if (negative)
                octaveText.remove_prefix (1);

            const bool digitsOnly = ! octaveText.empty() && octaveText.size() <= 2
                                    && octaveText.find_first_not_of ("0123456789") == std::string_view::npos;

            if (! digitsOnly)
                return -1; // a letter that is no note name names no note

            const int octave = parseLeadingInt (octaveText) * (negative ? -1 : 1);
            const int note = (octave + 1) * 12 + pitchClasses[letter - 'a'] + accidental;
            return juce::isPositiveAndBelow (note, 128) ? note : -1;
        }
    }

    return parseLeadingInt (t);
}

SfzImporter::OpcodeValue SfzImporter::convertOpcodeValue (int index, std::string_view valueText) const
{
    OpcodeValue v;
    v.opcode = (juce::uint8) index;

    switch (opcodes[index].conversion)
    {
        case Conversion::Text:
            // Kept as the range of the text; backslashes are read as "/" when it is used.
            v.isText = true;
            v.text.start = (juce::uint32) (valueText.data() - text.data());
            v.text.length = (juce::uint32) valueText.size();
            break;
        case Conversion::Note: v.integer = convertNoteValue (valueText); break;
        case Conversion::Integer: v.integer = parseLeadingInt (valueText); break;
        case Conversion::LoopMode: v.integer = valueText == "loop_continuous" ? 1 : 0; break;
        case Conversion::Double:
        {
            if (const auto check = parser_text::checkNumber (valueText); ! check.wasOk())
                throw SfzParsingError { lineNumber, toString (opcodes[index].name) + ": " + check.message };

            const auto d = parser_text::readNumber (toString (valueText));
            v.real = std::isfinite (d) ? d : 0.0;
            break;
        }
    }

    return v;
}

//==============================================================================
namespace
{
SfzImporter::SfzParsingError sfzFileTooLarge()
{
    return { 0, "The file is larger than " + juce::String (SfzImporter::maxFileBytes / (1024 * 1024)) + " MB" };
}
} // namespace

std::string SfzImporter::readSfzBytes (const juce::File& f)
{
    // A saved state or preset names the file: only a regular file is read (a device never
    // ends, a FIFO blocks), and at most maxFileBytes of it.
    RegularFile::Refusal refusal;
    const auto in = RegularFile::open (f, maxFileBytes, refusal);

    switch (refusal)
    {
        case RegularFile::Refusal::tooLarge:   throw sfzFileTooLarge();
        case RegularFile::Refusal::missing:    throw SfzParsingError { 0, f.getFullPathName() + " can't be found" };
        case RegularFile::Refusal::notRegular: throw SfzParsingError { 0, f.getFullPathName() + " is not a regular file" };
        case RegularFile::Refusal::unreadable: throw SfzParsingError { 0, f.getFullPathName() + " can't be read" };
        case RegularFile::Refusal::linkLoop:
        case RegularFile::Refusal::danglingLink: throw SfzParsingError { 0, f.getFullPathName() + " can't be read: " + RegularFile::describe (refusal, 0) };
        case RegularFile::Refusal::none:       break;
    }

    std::string bytes ((size_t) in->getTotalLength(), '\0');
    bytes.resize ((size_t) juce::jmax (0, in->read (bytes.data(), (int) bytes.size())));
    return bytes;
}

std::string SfzImporter::textOfBytes (std::string bytes)
{
    // Plain UTF-8 is the text as it is, with no copy of what may be 64 MB.
    const auto plain = bytes.find ('\0') == std::string::npos && bytes.compare (0, 3, "\xef\xbb\xbf") != 0
                       && utf8::isValid (bytes.data(), bytes.size());

    if (plain)
        return bytes;

    // Values become strings of the text, so it is read whole and well-formed whatever the
    // bytes hold (a zero byte or a lone UTF-16 surrogate taken as it was ended the text or
    // gave a name that is no UTF-8).
    return outside_data::toKeptText (bytes.data(), bytes.size()).toStdString();
}

juce::ValueTree SfzImporter::importSfzFile()
{
    return importText (textOfBytes (readSfzBytes (sfzFile)));
}

juce::ValueTree SfzImporter::importSfzBytes (const void* data, size_t numBytes)
{
    if ((juce::int64) numBytes > maxFileBytes)
        throw sfzFileTooLarge();

    return importText (textOfBytes (numBytes > 0 ? std::string (static_cast<const char*> (data), numBytes) : std::string()));
}

juce::ValueTree SfzImporter::importSfzText (const juce::String& t)
{
    if ((juce::int64) t.getNumBytesAsUTF8() > maxFileBytes)
        throw sfzFileTooLarge();

    return importText (t.toStdString());
}

juce::ValueTree SfzImporter::importText (std::string newText)
{
    text = std::move (newText);
    lineNumber = 0;
    current = -1;
    activeControl = -1;
    controlInsideGroup = false;
    groupAmount = 1;
    sections.clear();
    values.clear();
    resolved.clear();
    hasLastPath = false;

    map = juce::ValueTree ("samplemap");
    map.setProperty ("RelativePath", 0, nullptr);
    map.setProperty ("FileName", sfzFile.getFullPathName(), nullptr);
    map.setProperty ("SaveMode", 1, nullptr);

    parseOpcodes();

    if (current >= 0 && sections[(size_t) current].kind == SectionKind::region)
        finishRegion (current, false);

    // Only regions may sit directly inside a group.
    if (controlInsideGroup)
        throw SfzParsingError { 0, "type mismatch" };

    map.setProperty ("RRGroupAmount", groupAmount, nullptr);
    return std::exchange (map, {});
}

//==============================================================================
int SfzImporter::nearest (int section, SectionKind kind) const noexcept
{
    for (; section >= 0; section = sections[(size_t) section].parent)
        if (sections[(size_t) section].kind == kind)
            return section;

    return -1;
}

int SfzImporter::addSection (SectionKind kind, int parent)
{
    // A region is complete once the next section opens: its sample is made now, and its
    // values go unless the next section is a control that hangs below it (and inherits them).
    if (current >= 0 && sections[(size_t) current].kind == SectionKind::region)
        finishRegion (current, parent == current);

    if ((int) sections.size() >= maxSections)
        throw SfzParsingError { lineNumber, "More than " + juce::String (maxSections) + " sections" };

    const int depth = parent >= 0 ? sections[(size_t) parent].depth + 1 : 0;

    if (depth >= maxDepth)
        throw SfzParsingError { lineNumber, "Sections nested too deeply" };

    if (kind == SectionKind::control && parent >= 0 && sections[(size_t) parent].kind == SectionKind::group)
        controlInsideGroup = true;

    Section s;
    s.kind = kind;
    s.depth = (juce::uint8) depth;
    s.parent = parent;
    s.control = kind == SectionKind::region ? activeControl : -1;
    s.firstValue = (juce::uint32) values.size();
    sections.push_back (s);

    current = (int) sections.size() - 1;
    return current;
}

void SfzImporter::ensureImplicitGlobal()
{
    if (current < 0)
        addSection (SectionKind::global, -1);
}

void SfzImporter::handleHeader (std::string_view name, bool nothingFollows)
{
    if (name == "control")
    {
        ensureImplicitGlobal();
        activeControl = addSection (SectionKind::control, current);
    }
    else if (name == "global")
    {
        addSection (SectionKind::global, nearest (current, SectionKind::control));
    }
    else if (name == "group")
    {
        ensureImplicitGlobal();
        const auto parent = nearest (current, SectionKind::global);

        if (parent < 0)
            throw SfzParsingError { lineNumber, "no valid parent for group" };

        if (nothingFollows)
            throw SfzParsingError { lineNumber - 1, "Empty Group" };

        addSection (SectionKind::group, parent);
    }
    else if (name == "region")
    {
        if (current < 0)
        {
            ensureImplicitGlobal();
            addSection (SectionKind::group, current);
        }

        const auto group = nearest (current, SectionKind::group);

        if (group < 0)
            throw SfzParsingError { lineNumber, "No Group for region" };

        addSection (SectionKind::region, group);
    }
}

void SfzImporter::parseOpcode (std::string_view token)
{
    const auto eq = token.find ('=');

    if (eq == std::string_view::npos || token.find ('=', eq + 1) != std::string_view::npos)
        throw SfzParsingError { lineNumber, "No opcode found" };

    const int index = findOpcode (token.substr (0, eq));

    if (index < 0)
        return;

    if (index == opGroupLabel)
    {
        // The label names the group for a reader of the file; the map has no place for it.
        if (current < 0 || sections[(size_t) current].kind != SectionKind::group)
            throw SfzParsingError { 0, "type mismatch" };

        return;
    }

    if (current < 0)
        throw SfzParsingError { lineNumber, "No Region for opcode" };

    // The section opened last owns the values at the end; a repeated opcode replaces its
    // value, so a section holds at most one value per opcode.
    auto& section = sections[(size_t) current];
    const auto value = convertOpcodeValue (index, token.substr (eq + 1));

    for (auto i = section.firstValue; i < section.firstValue + section.numValues; ++i)
    {
        if (values[i].opcode == value.opcode)
        {
            values[i] = value;
            return;
        }
    }

    values.push_back (value);
    ++section.numValues;
}

void SfzImporter::parseLine (std::string_view line, bool isLastLine)
{
    // An opcode's value runs on over the pieces without "=" that follow it, blanks included.
    std::string_view pending;
    size_t pendingStart = 0;
    bool hasPending = false;

    const auto flush = [&] {
        if (hasPending)
            parseOpcode (pending);

        hasPending = false;
    };

    // A group is empty when no region can follow it: on the last line, after the last region.
    const auto lastRegion = isLastLine ? line.rfind ("<region>") : std::string_view::npos;
    size_t pos = 0;

    while (pos < line.size())
    {
        while (pos < line.size() && isBlank (line[pos]))
            ++pos;

        if (pos >= line.size())
            break;

        if (auto [name, length] = headerAt (line, pos); ! name.empty())
        {
            flush();
            handleHeader (name, isLastLine && (lastRegion == std::string_view::npos || lastRegion < pos + length));
            pos += length;
            continue;
        }

        auto end = pos;

        while (end < line.size() && ! isBlank (line[end]) && (end == pos || headerAt (line, end).first.empty()))
            ++end;

        const auto token = line.substr (pos, end - pos);

        if (token.find ('=') != std::string_view::npos)
        {
            flush();
            pending = token;
            pendingStart = pos;
            hasPending = true;
        }
        else if (hasPending)
        {
            pending = line.substr (pendingStart, end - pendingStart);
        }
        else
        {
            throw SfzParsingError { lineNumber, "Invalid token!" };
        }

        pos = end;
    }

    flush();
}

void SfzImporter::parseOpcodes()
{
    const std::string_view all (text);

    // The offset of the first c at or after from; the text's length when there is none.
    const auto nextOf = [&all] (char c, size_t from) noexcept {
        const auto* found = static_cast<const char*> (std::memchr (all.data() + from, c, all.size() - from));
        return found != nullptr ? (size_t) (found - all.data()) : all.size();
    };

    // Calls f (line number, start offset, content) for every line: the text before its first
    // "//", without the blanks around it. A line ends at the next "\n" or "\r", whichever
    // comes first; each is looked for again only once the lines have passed the one found, so
    // the text is searched once for each whatever the line endings.
    const auto forEachLine = [&all, &nextOf] (auto&& f) {
        int number = 0;
        size_t nextLf = nextOf ('\n', 0), nextCr = nextOf ('\r', 0);

        for (size_t start = 0; start <= all.size();)
        {
            if (nextLf < start)
                nextLf = nextOf ('\n', start);

            if (nextCr < start)
                nextCr = nextOf ('\r', start);

            auto end = std::min (nextLf, nextCr);

            f (++number, start, contentOf (all.substr (start, end - start)));

            if (end < all.size() && all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n')
                ++end;

            start = end + 1;
        }
    };

    // Every "<region>" of a line's content is a region header (tokens end where a header
    // starts): a file with too many is refused before anything is built from it. The last
    // line with content is found on the way: a group there is empty unless a region follows
    // it on that line.
    size_t lastContentStart = std::string_view::npos;
    int regionCount = 0;

    forEachLine ([&] (int number, size_t start, std::string_view content) {
        if (content.empty())
            return;

        lastContentStart = start;

        for (auto pos = content.find ("<region>"); pos != std::string_view::npos; pos = content.find ("<region>", pos + 8))
            if (++regionCount > maxRegions)
                throw SfzParsingError { number, "too many regions (limit " + juce::String (maxRegions) + ")" };
    });

    forEachLine ([&] (int number, size_t start, std::string_view content) {
        lineNumber = number;

        if (! content.empty())
            parseLine (content, start == lastContentStart);
    });
}

//==============================================================================
void SfzImporter::addOwnValues (const Section& s, Resolved& target) const noexcept
{
    for (auto i = s.firstValue; i < s.firstValue + s.numValues; ++i)
        target[values[i].opcode] = i + 1;
}

const SfzImporter::Resolved& SfzImporter::resolveSection (int index)
{
    auto& s = sections[(size_t) index];

    if (s.inherited < 0)
    {
        // The closest section wins: its own values over those of the sections around it.
        Resolved r {};

        if (s.parent >= 0)
            r = resolveSection (s.parent);

        addOwnValues (sections[(size_t) index], r);
        resolved.push_back (r);
        sections[(size_t) index].inherited = (int) resolved.size() - 1;
    }

    return resolved[(size_t) sections[(size_t) index].inherited];
}

SfzImporter::Resolved SfzImporter::resolveRegion (int index)
{
    const auto& region = sections[(size_t) index];
    auto r = resolveSection (region.parent);

    // The last control before the region fills in what its sections leave open, also when it
    // is no ancestor (a "<group>" after it hangs beside it).
    if (region.control >= 0)
    {
        Resolved control {};
        addOwnValues (sections[(size_t) region.control], control);

        for (size_t i = 0; i < r.size(); ++i)
            if (r[i] == 0)
                r[i] = control[i];
    }

    addOwnValues (region, r);
    return r;
}

const SfzImporter::OpcodeValue* SfzImporter::find (const Resolved& r, int index) const noexcept
{
    return r[(size_t) index] != 0 ? &values[r[(size_t) index] - 1] : nullptr;
}

int SfzImporter::intOf (const Resolved& r, int index) const noexcept
{
    const auto* v = find (r, index);
    return v != nullptr && ! v->isText ? v->integer : 0;
}

double SfzImporter::doubleOf (const Resolved& r, int index) const noexcept
{
    const auto* v = find (r, index);
    return v != nullptr && ! v->isText ? v->real : 0.0;
}

std::string_view SfzImporter::rawTextOf (const Resolved& r, int index) const noexcept
{
    const auto* v = find (r, index);
    return v != nullptr && v->isText ? std::string_view (text).substr (v->text.start, v->text.length) : std::string_view();
}

juce::String SfzImporter::getSamplePath (const Resolved& region)
{
    const auto defaultPath = rawTextOf (region, opDefaultPath);
    const auto sampleText = rawTextOf (region, opSample);

    if (hasLastPath && defaultPath == lastDefaultPath && sampleText == lastSample)
        return lastPath;

    // "default_path" + "/" (unless it ends with one) + "sample" without one leading "/",
    // then without one leading "/" of the whole; backslashes read as "/".
    std::string path (defaultPath);

    if (path.empty() || (path.back() != '/' && path.back() != '\\'))
        path += '/';

    path.append (sampleText.substr (! sampleText.empty() && (sampleText[0] == '/' || sampleText[0] == '\\') ? 1 : 0));
    std::replace (path.begin(), path.end(), '\\', '/');

    if (! path.empty() && path[0] == '/')
        path.erase (0, 1);

    lastDefaultPath = defaultPath;
    lastSample = sampleText;
    lastPath = resolveAgainstFolder (path);
    hasLastPath = true;
    return lastPath;
}

juce::String SfzImporter::resolveAgainstFolder (const std::string& relativePath)
{
    // A plain relative path (no ".", "..", "~", doubled or trailing "/") resolves to the
    // folder and the path joined, as getChildFile gives it, without its parsing.
    const std::string_view r (relativePath);
    const bool plain = ! r.empty() && r[0] != '.' && r[0] != '~' && r[0] != '/' && r.back() != '/'
                       && r.find ("./") == std::string_view::npos && r.find ("//") == std::string_view::npos;

    if (! plain)
        return sfzFile.getParentDirectory().getChildFile (toString (r)).getFullPathName();

    if (folderPath.empty())
        folderPath = juce::File::addTrailingSeparator (sfzFile.getParentDirectory().getFullPathName()).toStdString();

    joined.assign (folderPath).append (relativePath);
    return toString (joined);
}

int SfzImporter::getRRGroup (const Resolved& region) const noexcept
{
    const double lo = doubleOf (region, opLoRand);
    const double hi = juce::jmax (doubleOf (region, opHiRand), lo);

    if (hi != lo)
    {
        const double group = std::nearbyint (lo / (hi - lo)) + 1.0; // halves to the even neighbour
        return std::isfinite (group) ? (int) juce::jlimit (-1.0e9, 1.0e9, group) : 0;
    }

    if (intOf (region, opSeqLength) != 0)
        return intOf (region, opSeqPosition);

    return 0;
}

void SfzImporter::finishRegion (int index, bool keepValues)
{
    const auto& ids = Ids::get();
    const auto r = resolveRegion (index);

    SampleProperties sample;
    sample.set (ids.id, map.getNumChildren() + 1);
    sample.set (ids.loVel, 0);
    sample.set (ids.hiVel, 127);

    // Table order: later opcodes win, so "key" replaces "lokey", "hikey" and "pitch_keycenter".
    for (int i = 0; i < numOpcodes; ++i)
    {
        if (r[(size_t) i] == 0 || opcodes[i].property == nullptr || i == opVolume)
            continue;

        if (i == opSample)
            sample.set (ids.fileName, getSamplePath (r));
        else if (i == opKey)
            for (auto* id : { &ids.root, &ids.loKey, &ids.hiKey })
                sample.set (*id, intOf (r, i));
        else
            sample.set (ids.properties[i], intOf (r, i));
    }

    const auto volume = (juce::int64) intOf (r, opVolume) + intOf (r, opGroupVolume);
    sample.set (ids.volume, (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), volume));

    // A group only carries defaults: the region's own round-robin opcodes place it.
    const int rr = juce::jmin (maxGroup, getRRGroup (r));
    sample.set (ids.rrGroup, rr != 0 ? rr : 1);
    groupAmount = juce::jmax (groupAmount, rr, juce::jmin (maxGroup, intOf (r, opSeqLength)));

    map.appendChild (sample.makeTree (ids.sample), nullptr);

    if (! keepValues)
    {
        auto& region = sections[(size_t) index];
        values.resize (region.firstValue);
        region.numValues = 0;
    }
}

} // namespace quor
