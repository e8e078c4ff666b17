#pragma once

#include "components/presets/PresetFavoritesReader.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace quor
{

/** The favourites of one preset root: the JSON object in root/"db.json" whose members are
    favourite keys, each an object with one member "Favorite" (true or false).

    A key is the preset's path below the root without ".preset", "/" written as "_": letters,
    digits and "-" stand as they are, every other byte of the UTF-8 path as "%" and two
    upper-case hex digits. So root/Bank/Cat/Name.preset has the key Bank_Cat_Name (the key
    earlier versions wrote), and every preset has a key of its own: "A B" and "AB" differ,
    "My Bank (2)" and "Ünïcode" have keys. Keys of earlier versions (characters dropped,
    relative to the folder three levels above) are still read when a preset has no entry
    under its own key.

    Every change is written at once through a temporary sibling that then replaces
    "db.json". A "db.json" that is not a JSON object (damaged, too large, too deep, not
    UTF-8, a FIFO) is set aside as "db.json.corrupt" (or a free variant of it) and the database
    starts empty, the log naming it and why. A missing "db.json" (no favourites saved yet) says
    nothing; a folder or a link that leads round in a loop or to nothing in its place is left
    there, the log naming it and the shared open's reason. The keys sit in a hash table: loading and every look-up take time in
    proportion to the database, never its square. At most maxEntries keys are read; the log
    says how many more the file held (a later write leaves them out).

    Thread contract: message thread only (the browser and its columns share one object).
*/
class PresetFavorites
{
public:
    static constexpr const char* databaseFileName = "db.json";
    static constexpr juce::int64 maxDatabaseBytes = 8 * 1024 * 1024;
    static constexpr size_t maxEntries = 500000;

    PresetFavorites();

    /** Reads root/"db.json" (see the class comment). */
    void load (const juce::File& root);

    const juce::File& getRoot() const noexcept { return root; }
    juce::File getDatabaseFile() const { return root.getChildFile (databaseFileName); }

    /** Favourite: an existing ".preset" file below the root whose entry is an object with a
        true "Favorite". */
    bool isFavorite (const juce::File& preset) const;

    /** Stores the flag under the preset's key and writes the database; fails, and the
        favourites stay as they were, for a file that has no key and when the database
        cannot be written. */
    juce::Result setFavorite (const juce::File& preset, bool shouldBeFavorite);

    /** The keys the database holds, favourite or not. */
    int getNumEntries() const noexcept { return (int) entries.size(); }

    /** The flag stored under a key; false for a key the database does not hold. */
    bool isFavoriteKey (const juce::String& key) const;

    /** Writes the database through a temporary sibling; fails when the root is no folder. */
    juce::Result save() const;

    /** The key of a preset below root; empty when it is not a ".preset" file below root. */
    static juce::String getFavoriteKey (const juce::File& root, const juce::File& preset);

    /** The key earlier versions used: empty when it would hold characters they refused. */
    static juce::String getLegacyFavoriteKey (const juce::File& preset);

private:
    /** The entry of a key, -1 when the database does not hold it. */
    int findEntry (std::string_view key) const;

    /** Writes the entries as the database through a temporary sibling. */
    juce::Result write (const PresetFavoritesReader::Entries& toWrite) const;

    juce::File root;
    PresetFavoritesReader::Entries entries;                // file order, written back in it
    PresetFavoritesReader::KeyIndex index;                 // key -> entry
};

} // namespace quor
