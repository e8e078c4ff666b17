#include "components/presets/PresetFavorites.h"

#include "tools/platform/RegularFile.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/valuetree/BoundedValueTreeReader.h"

namespace quor
{

namespace preset_favorites_detail
{
bool isKeptCharacter (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}
} // namespace preset_favorites_detail

PresetFavorites::PresetFavorites() = default;

void PresetFavorites::load (const juce::File& newRoot)
{
    root = newRoot;
    entries.clear();
    index.clear();

    const auto f = getDatabaseFile();

    if (root == juce::File())
        return;

    juce::MemoryBlock bytes;
    juce::String problem;

    const auto refusal = RegularFile::load (f, maxDatabaseBytes, bytes);

    // No favourites saved yet.
    if (refusal == RegularFile::Refusal::missing)
        return;

    // A link that leads nowhere or a folder holds nothing of the user's to set aside: the next
    // change writes a fresh database, or says why it cannot.
    if (refusal == RegularFile::Refusal::linkLoop || refusal == RegularFile::Refusal::danglingLink
        || (refusal == RegularFile::Refusal::notRegular && f.isDirectory()))
    {
        juce::Logger::writeToLog ("Preset favourites: " + f.getFullPathName() + " was not read: " + RegularFile::describe (refusal, maxDatabaseBytes));
        return;
    }

    if (refusal != RegularFile::Refusal::none)
        problem = RegularFile::describe (refusal, maxDatabaseBytes);
    else if (! BoundedValueTreeReader::isStrictUTF8 (bytes.getData(), bytes.getSize()))
        problem = "it is not UTF-8 text";
    else
    {
        auto read = PresetFavoritesReader::read (static_cast<const char*> (bytes.getData()), bytes.getSize(), maxEntries);
        problem = read.error;

        if (problem.isEmpty())
        {
            entries = std::move (read.entries);
            index = std::move (read.index);

            if (read.numDropped > 0)
                juce::Logger::writeToLog ("Preset favourites: " + f.getFullPathName() + " holds " + juce::String ((juce::int64) read.numDropped)
                                          + " entries past the first " + juce::String ((juce::int64) maxEntries) + "; they were not read");

            return;
        }
    }

    // Kept for the user to look at; the next change writes a fresh database.
    const auto aside = f.getSiblingFile (juce::String (databaseFileName) + ".corrupt").getNonexistentSibling (false);
    f.moveFileTo (aside);
    juce::Logger::writeToLog ("Preset favourites: " + f.getFullPathName() + " was damaged (" + problem + ") and is kept as " + aside.getFileName());
}

int PresetFavorites::findEntry (std::string_view key) const
{
    return index.find (entries, key);
}

bool PresetFavorites::isFavoriteKey (const juce::String& key) const
{
    const auto found = findEntry (key.toStdString());
    return found >= 0 && entries[(size_t) found].favorite;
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

    // The preset's own key first; an entry under the key of earlier versions otherwise.
    for (const auto& key : { getFavoriteKey (root, preset), getLegacyFavoriteKey (preset) })
        if (key.isNotEmpty())
            if (const auto found = findEntry (key.toStdString()); found >= 0)
                return entries[(size_t) found].favorite;

    return false;
}

juce::Result PresetFavorites::setFavorite (const juce::File& preset, bool shouldBeFavorite)
{
    const auto key = getFavoriteKey (root, preset);

    if (key.isEmpty())
        return juce::Result::fail ("the preset cannot be a favourite: it lies outside " + root.getFullPathName());

    const auto k = key.toStdString();

    // Changed on copies and taken once written: a database that cannot be written (a read-only
    // folder, a full disk) leaves the favourites as the disk has them.
    auto changedEntries = entries;
    auto changedIndex = index;

    if (const auto found = findEntry (k); found >= 0)
        changedEntries.setFavorite ((size_t) found, shouldBeFavorite);
    else
    {
        changedEntries.append (k, shouldBeFavorite);
        changedIndex.add (changedEntries, (int) changedEntries.size() - 1);
    }

    if (const auto r = write (changedEntries); r.failed())
        return r;

    entries = std::move (changedEntries);
    index = std::move (changedIndex);
    return juce::Result::ok();
}

juce::Result PresetFavorites::save() const
{
    return write (entries);
}

juce::Result PresetFavorites::write (const PresetFavoritesReader::Entries& toWrite) const
{
    if (! root.isDirectory())
        return juce::Result::fail ("the preset folder does not exist");

    const auto text = PresetFavoritesReader::write (toWrite);

    // Through a sibling whose write is checked: JUCE's replaceWithText would put a database cut
    // by a full disk in place of the file, which the next load sets aside as damaged.
    const auto written = SiblingFileWriter::write (getDatabaseFile(), [&text] (juce::OutputStream& out) {
        return out.write (text.data(), text.size());
    });

    if (written.failed())
        return juce::Result::fail (SiblingFileWriter::describeFailure (getDatabaseFile(), written.getErrorMessage()));

    return juce::Result::ok();
}

} // namespace quor
