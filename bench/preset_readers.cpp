// The preset browser's readers on large files inside their byte caps: the favourites
// database at 10k, 50k and 250k keys, and a preset root with as many attributes (refused at
// the attribute cap). Each five-fold step should cost less than 6 times the step before (a
// linear reader costs 5). Then opening the browser over 2,000 presets with 250,000
// favourites against opening it over the same folder with no favourites: at most 2.

#include "bench/PairedRatio.h"
#include "tools/platform/UniqueFolder.h"
#include "components/presets/PresetBrowser.h"
#include "core/main_controller/FrontendHandler.h"
#include "core/main_controller/MainController.h"
#include "test_support/quor_test/TemporaryAppData.h"
#include "components/presets/PresetFavorites.h"
#include "core/main_controller/presets/PresetNotesAndTags.h"

#include <iostream>
#include <string>

namespace
{
std::string makeDatabase (int n, const std::string& prefix)
{
    std::string s = "{";

    for (int i = 0; i < n; ++i)
        s += (i == 0 ? "\"" : ",\"") + prefix + std::to_string (i) + "\":{\"Favorite\":" + (i % 7 == 0 ? "true" : "false") + "}";

    return s + "}";
}

std::string makeWidePreset (int n)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Tags=\"Bass\" Notes=\"n\"";

    for (int i = 0; i < n; ++i)
        s += " a" + std::to_string (i) + "=\"v\"";

    return s + "><Content/></Preset>\n";
}

void write (const juce::File& f, const std::string& text)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithData (text.data(), text.size());
}

double secondsOf (const std::function<void()>& f, int rounds)
{
    std::vector<double> t;

    for (int i = 0; i < rounds; ++i)
        t.push_back (quor::test::threadSecondsFor (f));

    return quor::bench::median (t);
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto root = quor::claimUniqueFolderOrThrow ("quor-preset-readers-bench");
    int sink = 0;

    const int sizes[] = { 10000, 50000, 250000 };
    double favouriteTimes[3], attributeTimes[3];

    for (int i = 0; i < 3; ++i)
    {
        const auto dbFolder = root.getChildFile ("db" + juce::String (i));
        write (dbFolder.getChildFile ("db.json"), makeDatabase (sizes[i], "P"));
        favouriteTimes[i] = secondsOf ([&]
        {
            quor::PresetFavorites favorites;
            favorites.load (dbFolder);
            sink += favorites.getNumEntries();
        }, 5);

        const auto preset = root.getChildFile ("wide" + juce::String (i) + ".preset");
        write (preset, makeWidePreset (sizes[i]));
        attributeTimes[i] = secondsOf ([&]
        {
            sink += quor::PresetNotesAndTags::getTags (preset).size() + quor::PresetNotesAndTags::getNotes (preset).length();
        }, 5);
    }

    for (int i = 1; i < 3; ++i)
    {
        std::cout << "favourites " << sizes[i - 1] << " -> " << sizes[i] << " keys: " << favouriteTimes[i] / favouriteTimes[i - 1]
                  << " x (target below 6)\n";
        std::cout << "root attributes " << sizes[i - 1] << " -> " << sizes[i] << ": " << attributeTimes[i] / attributeTimes[i - 1]
                  << " x (target below 6)\n";
    }

    // The browser over 2,000 presets in 10 banks of 10 categories, its database holding their
    // keys among 250,000, against the same browser with no database.
    {
        const quor::test::TemporaryAppData appData;
        const auto presets = quor::FrontendHandler::getUserPresetsFolder();

        for (int b = 0; b < 10; ++b)
            for (int c = 0; c < 10; ++c)
                for (int p = 0; p < 20; ++p)
                    write (presets.getChildFile ("Bank" + juce::String (b) + "/Cat" + juce::String (c) + "/P" + juce::String (p) + ".preset"),
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Tags=\"Bass\"><Content/></Preset>\n");

        auto database = makeDatabase (248000, "O");
        database.pop_back();

        for (int b = 0; b < 10; ++b)
            for (int c = 0; c < 10; ++c)
                for (int p = 0; p < 20; ++p)
                    database += ",\"Bank" + std::to_string (b) + "_Cat" + std::to_string (c) + "_P" + std::to_string (p) + "\":{\"Favorite\":true}";

        database += "}";
        const auto db = presets.getChildFile ("db.json");
        const auto aside = presets.getParentDirectory().getChildFile ("db.json.aside");
        write (aside, database);

        quor::MainController mc;

        auto open = [&]
        {
            quor::PresetBrowser browser (&mc);
            browser.setSize (810, 500);
            sink += browser.getFavorites().getNumEntries();
        };

        // Renames only around the measured opening: the database moves in and out again.
        const auto ratio = quor::bench::medianPairedRatio (5, [&] { open(); }, [&]
        {
            aside.moveFileTo (db);
            open();
            db.moveFileTo (aside);
        });
        std::cout << "browser over 2000 presets with 250000 favourites: " << ratio << " x without favourites (target at most 2)\n";

        // Where the difference goes: reading the same database alone (from a folder of its
        // own, so the opening it is set against still has none).
        const auto alone = root.getChildFile ("alone");
        write (alone.getChildFile ("db.json"), database);
        const auto loadShare = quor::bench::medianPairedRatio (5, [&] { open(); }, [&]
        {
            quor::PresetFavorites favorites;
            favorites.load (alone);
            sink += favorites.getNumEntries();
        });
        std::cout << "  of which reading the 250000 favourites alone: " << loadShare << " x the opening without favourites\n";
    }

    std::cout << (sink != 0 ? "" : " ") << "\n";
    root.deleteRecursively();
    return 0;
}
