#include "modules/sampler/SfzImporter.h"
#include "tools/platform/RegularFile.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>
#include <limits>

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
    const char* name;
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

/** The opcode names and sample properties as identifiers, made once: pooling a name for every
    opcode of a million regions would cost more than the import itself. */
struct Ids
{
    Ids()
    {
        for (int i = 0; i < numOpcodes; ++i)
        {
            names[i] = opcodes[i].name;
            properties[i] = opcodes[i].property != nullptr ? juce::Identifier (opcodes[i].property) : juce::Identifier();
        }
    }

    static const Ids& get()
    {
        static const Ids ids;
        return ids;
    }

    juce::Identifier names[numOpcodes], properties[numOpcodes];
    const juce::Identifier id { "ID" }, loVel { "LoVel" }, hiVel { "HiVel" }, fileName { "FileName" }, root { "Root" }, loKey { "LoKey" },
        hiKey { "HiKey" }, volume { "Volume" }, rrGroup { "RRGroup" }, sample { "sample" };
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
std::pair<std::string_view, size_t> headerAt (std::string_view line, size_t pos) noexcept
{
    if (line[pos] != '<')
        return {};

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

template <class Section>
Section* nearest (SfzImporter::SfzOpcodeTarget* t) noexcept
{
    for (; t != nullptr; t = t->parent)
        if (auto* s = dynamic_cast<Section*> (t))
            return s;

    return nullptr;
}

juce::var readValue (const SfzImporter::SfzOpcodeTarget& region, int index)
{
    return region.values[Ids::get().names[index]];
}
} // namespace

//==============================================================================
SfzImporter::SfzOpcodeTarget::SfzOpcodeTarget (SfzOpcodeTarget* parentSection) : parent (parentSection)
{
    if (parent != nullptr)
    {
        depth = parent->depth + 1;
        parent->children.add (this);
    }
}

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

juce::var SfzImporter::convertOpcodeValue (int index, std::string_view text) const
{
    switch (opcodes[index].conversion)
    {
        case Conversion::Text: return toString (text).replaceCharacter ('\\', '/');
        case Conversion::Note: return convertNoteValue (text);
        case Conversion::Integer: return parseLeadingInt (text);
        case Conversion::LoopMode: return text == "loop_continuous" ? 1 : 0;
        case Conversion::Double:
        {
            if (const auto check = parser_text::checkNumber (text); ! check.wasOk())
                throw SfzParsingError { lineNumber, juce::String (opcodes[index].name) + ": " + check.message };

            const auto d = toString (text).getDoubleValue();
            return std::isfinite (d) ? d : 0.0;
        }
    }

    return {};
}

//==============================================================================
void SfzImporter::addSection (SfzOpcodeTarget* section)
{
    SfzOpcodeTarget::Ptr s (section);

    if (++numSections > maxSections)
        throw SfzParsingError { lineNumber, "More than " + juce::String (maxSections) + " sections" };

    if (s->depth >= maxDepth)
        throw SfzParsingError { lineNumber, "Sections nested too deeply" };

    if (s->parent == nullptr)
        roots.add (s.get());

    currentTarget = s;
}

void SfzImporter::ensureImplicitGlobal()
{
    if (currentTarget == nullptr)
        addSection (new Global (nullptr));
}

void SfzImporter::handleHeader (std::string_view name, bool nothingFollows)
{
    if (name == "control")
    {
        ensureImplicitGlobal();
        activeControl = new Control (currentTarget.get());
        addSection (activeControl);
    }
    else if (name == "global")
    {
        addSection (new Global (nearest<Control> (currentTarget.get())));
    }
    else if (name == "group")
    {
        ensureImplicitGlobal();
        auto* parent = nearest<Global> (currentTarget.get());

        if (parent == nullptr)
            throw SfzParsingError { lineNumber, "no valid parent for group" };

        if (nothingFollows)
            throw SfzParsingError { lineNumber - 1, "Empty Group" };

        auto* g = new Group (parent);
        g->label = "Group " + juce::String (parent->children.size());
        addSection (g);
        groups.add (g);
    }
    else if (name == "region")
    {
        if (currentTarget == nullptr)
        {
            ensureImplicitGlobal();
            auto* g = new Group (currentTarget.get());
            g->label = "Group 1";
            addSection (g);
            groups.add (g);
        }

        auto* group = nearest<Group> (currentTarget.get());

        if (group == nullptr)
            throw SfzParsingError { lineNumber, "No Group for region" };

        auto* region = new Region (group);
        region->control = activeControl;
        addSection (region);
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

    const auto value = token.substr (eq + 1);

    if (index == opGroupLabel)
    {
        auto* group = dynamic_cast<Group*> (currentTarget.get());

        if (group == nullptr)
            throw SfzParsingError { 0, "type mismatch" };

        group->label = toString (value);
        return;
    }

    if (currentTarget == nullptr)
        throw SfzParsingError { lineNumber, "No Region for opcode" };

    currentTarget->values.set (Ids::get().names[index], convertOpcodeValue (index, value));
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

            // A group is empty when no region can follow it: on the last line, after it.
            handleHeader (name, isLastLine && line.find ("<region>", pos + length) == std::string_view::npos);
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

void SfzImporter::parseOpcodes (const std::string& text)
{
    std::vector<std::string_view> lines;
    std::string_view all (text);

    for (size_t start = 0; start <= all.size();)
    {
        auto end = all.find_first_of ("\r\n", start);

        if (end == std::string_view::npos)
            end = all.size();

        lines.push_back (all.substr (start, end - start));

        if (end < all.size() && all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n')
            ++end;

        start = end + 1;
    }

    const auto contentOf = [] (std::string_view line) {
        const auto comment = line.find ("//");
        return trimmed (comment == std::string_view::npos ? line : line.substr (0, comment));
    };

    int lastContentLine = -1;

    for (int i = (int) lines.size(); --i >= 0;)
    {
        if (! contentOf (lines[(size_t) i]).empty())
        {
            lastContentLine = i;
            break;
        }
    }

    for (int i = 0; i < (int) lines.size(); ++i)
    {
        ++lineNumber;
        const auto content = contentOf (lines[(size_t) i]);

        if (! content.empty())
            parseLine (content, i == lastContentLine);
    }
}

void SfzImporter::applyInheritedOpcodes()
{
    for (auto* group : groups)
    {
        for (auto* child : group->children)
        {
            auto* region = dynamic_cast<Region*> (child);

            if (region == nullptr)
                throw SfzParsingError { 0, "type mismatch" };

            const auto inherit = [region] (const SfzOpcodeTarget& section) {
                for (const auto& nv : section.values)
                    if (! region->values.contains (nv.name) && ! nv.value.isUndefined())
                        region->values.set (nv.name, nv.value);
            };

            // The closest section wins: the region's own values, then its group, global, control.
            for (auto* section = region->parent; section != nullptr; section = section->parent)
                inherit (*section);

            if (region->control != nullptr)
                inherit (*region->control);
        }
    }
}

juce::String SfzImporter::getSamplePath (const SfzOpcodeTarget& region) const
{
    auto path = readValue (region, opDefaultPath).toString();

    if (! path.endsWith ("/"))
        path << "/";

    auto sample = readValue (region, opSample).toString();

    if (sample.startsWith ("/"))
        sample = sample.substring (1);

    path << sample;

    if (path.startsWith ("/"))
        path = path.substring (1);

    return sfzFile.getParentDirectory().getChildFile (path).getFullPathName();
}

int SfzImporter::getRRGroup (const SfzOpcodeTarget& region)
{
    const double lo = (double) readValue (region, opLoRand);
    const double hi = juce::jmax ((double) readValue (region, opHiRand), lo);

    if (hi != lo)
    {
        const double group = std::nearbyint (lo / (hi - lo)) + 1.0; // halves to the even neighbour
        return std::isfinite (group) ? (int) juce::jlimit (-1.0e9, 1.0e9, group) : 0;
    }

    if ((int) readValue (region, opSeqLength) != 0)
        return (int) readValue (region, opSeqPosition);

    return 0;
}

//==============================================================================
juce::ValueTree SfzImporter::importSfzFile()
{
    juce::MemoryBlock bytes;

    switch (RegularFile::read (sfzFile, maxFileBytes, bytes))
    {
        case RegularFile::Refusal::tooLarge:   throw SfzParsingError { 0, "The file is larger than " + juce::String (maxFileBytes / (1024 * 1024)) + " MB" };
        case RegularFile::Refusal::missing:    throw SfzParsingError { 0, sfzFile.getFullPathName() + " can't be found" };
        case RegularFile::Refusal::notRegular: throw SfzParsingError { 0, sfzFile.getFullPathName() + " is not a regular file" };
        case RegularFile::Refusal::unreadable: throw SfzParsingError { 0, sfzFile.getFullPathName() + " can't be read" };
        case RegularFile::Refusal::none:       break;
    }

    return importSfzText (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
}

juce::ValueTree SfzImporter::importSfzText (const juce::String& text)
{
    if ((juce::int64) text.getNumBytesAsUTF8() > maxFileBytes)
        throw SfzParsingError { 0, "The file is larger than " + juce::String (maxFileBytes / (1024 * 1024)) + " MB" };

    lineNumber = 0;
    numSections = 0;
    currentTarget = nullptr;
    activeControl = nullptr;
    roots.clear();
    groups.clear();

    parseOpcodes (text.toStdString());
    applyInheritedOpcodes();

    juce::ValueTree map ("samplemap");
    map.setProperty ("RelativePath", 0, nullptr);
    map.setProperty ("FileName", sfzFile.getFullPathName(), nullptr);
    map.setProperty ("SaveMode", 1, nullptr);

    int sampleCounter = 0;
    int groupAmount = 0;

    for (int g = 1; g <= groups.size(); ++g)
    {
        groupAmount = juce::jmax (groupAmount, g);

        for (auto* region : groups.getUnchecked (g - 1)->children)
        {
            if (dynamic_cast<Region*> (region) == nullptr)
                throw SfzParsingError { 0, "type mismatch" };

            const auto& ids = Ids::get();
            juce::ValueTree sample (ids.sample);
            sample.setProperty (ids.id, ++sampleCounter, nullptr);
            sample.setProperty (ids.loVel, 0, nullptr);
            sample.setProperty (ids.hiVel, 127, nullptr);

            for (int i = 0; i < numOpcodes; ++i)
            {
                const auto v = readValue (*region, i);

                if (v.isVoid() || v.isUndefined() || opcodes[i].property == nullptr)
                    continue;

                if (i == opSample)
                    sample.setProperty (ids.fileName, getSamplePath (*region), nullptr);
                else if (i == opKey)
                    for (auto* id : { &ids.root, &ids.loKey, &ids.hiKey })
                        sample.setProperty (*id, v, nullptr);
                else if (i != opVolume)
                    sample.setProperty (ids.properties[i], v, nullptr);
            }

            const auto volume = (juce::int64) (int) readValue (*region, opVolume) + (int) readValue (*region, opGroupVolume);
            sample.setProperty (ids.volume, (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), volume), nullptr);

            const int rr = getRRGroup (*region);
            sample.setProperty (ids.rrGroup, rr != 0 ? rr : g, nullptr);

            if (rr != 0)
                groupAmount = juce::jmax (groupAmount, rr);

            map.appendChild (sample, nullptr);
        }
    }

    map.setProperty ("RRGroupAmount", juce::jmax (1, groupAmount), nullptr);
    return map;
}

} // namespace quor
