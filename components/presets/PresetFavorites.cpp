#include "components/presets/PresetFavorites.h"

#include "tools/platform/RegularFile.h"
#include "tools/valuetree/BoundedValueTreeReader.h"
#include "tools/text/ParserTextCheck.h"

namespace quor
{

namespace preset_favorites_detail
{
const juce::Identifier favoriteId ("Favorite");

/** db.json holds objects of objects; anything deeper is no favourites database. */
constexpr int maxJsonDepth = 8;

bool isKeptCharacter (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

/** The database read from the file, or void when it is none. */
juce::var readDatabase (const juce::File& f)
{
    juce::MemoryBlock bytes;

    if (RegularFile::load (f, PresetFavorites::maxDatabaseBytes, bytes) != RegularFile::Refusal::none
        || ! BoundedValueTreeReader::isStrictUTF8 (bytes.getData(), bytes.getSize()))
        return {};

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());

    juce::var parsed;

    // An array also counts as an object to juce::var: only a real object is a database.
    if (parser_text::parseJson (text, maxJsonDepth, parsed).failed() || parsed.getDynamicObject() == nullptr)
        return {};

    return parsed;
}

juce::var newDatabase()
{
    return juce::var (new juce::DynamicObject());
}
} // namespace preset_favorites_detail

PresetFavorites::PresetFavorites() : database (preset_favorites_detail::newDatabase()) {}

void PresetFavorites::load (const juce::File& newRoot)
{
    using namespace preset_favorites_detail;
    root = newRoot;
    database = newDatabase();

    const auto f = getDatabaseFile();

    if (root == juce::File() || ! f.existsAsFile())
        return;

    auto parsed = readDatabase (f);

    if (parsed.getDynamicObject() != nullptr)
    {
        database = parsed;
        return;
    }

    // Kept for the user to look at; the next change writes a fresh database.
    const auto aside = f.getSiblingFile (juce::String (databaseFileName) + ".corrupt").getNonexistentSibling (false);
    f.moveFileTo (aside);
    juce::Logger::writeToLog ("Preset favourites: " + f.getFullPathName() + " was damaged and is kept as " + aside.getFileName());
}

juce::String PresetFavorites::getFavoriteKey (const juce::File& root, const juce::File& preset)
{
    if (root == juce::File() || ! preset.isAChildOf (root) || preset.getFileExtension() != ".preset")
        return {};

    auto rel = preset.getRelativePathFrom (root).replaceCharacter ('\\', '/');
    rel = rel.dropLastCharacters (juce::String (".preset").length());

    juce::String key;
    const auto utf8 = rel.toStdString();

    for (auto c : utf8)
    {
        if (c == '/')
            key << '_';
        else if (preset_favorites_detail::isKeptCharacter (c))
            key << c;
        else
            key << '%' << juce::String::toHexString ((int) (juce::uint8) c).paddedLeft ('0', 2).toUpperCase();
    }

    return key;
}

juce::String PresetFavorites::getLegacyFavoriteKey (const juce::File& preset)
{
    if (preset.getFileExtension() != ".preset")
        return {};

    const auto base = preset.getParentDirectory().getParentDirectory().getParentDirectory();
    auto rel = preset.getRelativePathFrom (base).upToFirstOccurrenceOf (".preset", false, false);

    rel = rel.replaceCharacters ("/\\'", "___").removeCharacters (" \t!+&");

    if (rel.isEmpty() || ! rel.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-:#@$%"))
        return {};

    return rel;
}

bool PresetFavorites::isFavorite (const juce::File& preset) const
{
    if (! preset.existsAsFile() || ! preset.hasFileExtension (".preset"))
        return false;

    auto* o = database.getDynamicObject();

    if (o == nullptr)
        return false;

    for (const auto& key : { getFavoriteKey (root, preset), getLegacyFavoriteKey (preset) })
    {
        if (key.isEmpty() || ! o->hasProperty (key))
            continue;

        const auto& entry = o->getProperty (key);
        auto* e = entry.getDynamicObject();
        return e != nullptr && (bool) e->getProperty (preset_favorites_detail::favoriteId);
    }

    return false;
}

juce::Result PresetFavorites::setFavorite (const juce::File& preset, bool shouldBeFavorite)
{
    const auto key = getFavoriteKey (root, preset);
    auto* o = database.getDynamicObject();

    if (key.isEmpty() || o == nullptr)
        return juce::Result::fail ("the preset cannot be a favourite: it lies outside " + root.getFullPathName());

    auto entry = o->getProperty (key);

    if (auto* e = entry.getDynamicObject())
        e->setProperty (preset_favorites_detail::favoriteId, shouldBeFavorite);
    else
    {
        auto* n = new juce::DynamicObject();
        n->setProperty (preset_favorites_detail::favoriteId, shouldBeFavorite);
        o->setProperty (key, juce::var (n));
    }

    return save();
}

juce::Result PresetFavorites::save() const
{
    if (! root.isDirectory())
        return juce::Result::fail ("the preset folder does not exist");

    const auto text = juce::JSON::toString (database, false, 15);

    // replaceWithText writes a temporary sibling and moves it over the file.
    if (! getDatabaseFile().replaceWithText (text, false, false, "\n"))
        return juce::Result::fail (getDatabaseFile().getFullPathName() + " could not be written");

    return juce::Result::ok();
}

} // namespace quor
