#pragma once

#include "WidgetTestSupport.h"
#include "components/presets/PresetBrowser.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "core/main_controller/presets/PresetInterfaceContent.h"
#include "core/main_controller/presets/UserPresetHandler.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

namespace quor::test
{

/** An interface with one stored control "Drive". */
class DriveContent : public PresetInterfaceContent
{
public:
    juce::String getInterfaceProcessorId() const override { return "Interface"; }

    juce::ValueTree createPresetTree() const override
    {
        juce::ValueTree content ("Content");
        juce::ValueTree c ("Control");
        c.setProperty ("id", "Drive", nullptr);
        c.setProperty ("value", drive.load(), nullptr);
        content.appendChild (c, nullptr);
        return content;
    }

    void restoreFromPresetTree (const juce::ValueTree& child) override
    {
        for (const auto& c : child)
            if (c["id"].toString() == "Drive")
                drive.store ((double) c["value"]);
    }

    std::atomic<double> drive { 0.0 };
};

/** The text of a preset file whose interface holds Drive at the value. */
inline juce::String presetText (double drive, const juce::String& extraAttributes = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Version=\"1.0.0\"" + extraAttributes
           + ">\n  <Content Processor=\"Interface\">\n    <Control id=\"Drive\" value=\"" + juce::String (drive)
           + "\"/>\n  </Content>\n</Preset>\n";
}

/** A controller with a preset interface, its user-preset folder in a temporary
    application-data folder, and helpers to lay out a preset tree. */
struct PresetEngine
{
    PresetEngine()
    {
        root = FrontendHandler::getUserPresetsFolder();
        root.createDirectory();
        mc.getUserPresetHandler().setInterfaceContent (&content);
    }

    ~PresetEngine() { mc.getUserPresetHandler().setInterfaceContent (nullptr); }

    /** Writes root/relativePath with a preset of the drive value. */
    juce::File write (const juce::String& relativePath, double drive = 0.5, const juce::String& attributes = {})
    {
        auto f = root.getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (presetText (drive, attributes));
        return f;
    }

    TemporaryAppData appData;
    MainController mc;
    DriveContent content;
    juce::File root;
};

/** Answers the message, yes/no and name windows and the file choosers; records what they showed. */
struct AnsweredDialogs
{
    struct Shown
    {
        PresetHandler::WindowKind kind;
        juce::String title, message;
        int icon;
    };

    AnsweredDialogs()
    {
        previousWindow = PresetHandler::setWindowFunction ([this] (PresetHandler::WindowKind kind, const juce::String& title,
                                                                    const juce::String& message, int icon)
        {
            shown.add ({ kind, title, message, icon });

            if (kind == PresetHandler::WindowKind::yesNo && ! answers.isEmpty())
                return answers.removeAndReturn (0);

            return kind == PresetHandler::WindowKind::message || defaultAnswer;
        });

        previousChooser = PresetHandler::setChooserFunction ([this] (const PresetHandler::ChooserRequest& r)
        {
            requests.add (r.title);
            return chosenFile;
        });
    }

    ~AnsweredDialogs()
    {
        PresetHandler::setWindowFunction (previousWindow);
        PresetHandler::setChooserFunction (previousChooser);
    }

    juce::StringArray titles() const
    {
        juce::StringArray t;

        for (const auto& s : shown)
            t.add (s.title);

        return t;
    }

    const Shown* last() const { return shown.isEmpty() ? nullptr : &shown.getReference (shown.size() - 1); }

    juce::Array<Shown> shown;
    juce::Array<bool> answers; ///< for the next yes/no windows, in order
    bool defaultAnswer = true;
    juce::File chosenFile;
    juce::StringArray requests;
    PresetHandler::WindowFunction previousWindow;
    PresetHandler::ChooserFunction previousChooser;
};

/** A browser of the controller with the tests' colours and font (and, when asked, the
    expansion column). */
inline std::unique_ptr<PresetBrowser> makePresetBrowser (MainController& mc, bool showExpansions = false)
{
    auto b = std::make_unique<PresetBrowser> (&mc);
    PresetBrowser::Options o;
    o.highlightColour = juce::Colour (0xff90ffb1);
    o.textColour = juce::Colours::white;
    o.backgroundColour = juce::Colour (0xf7000000);
    o.font = juce::Font (14.0f);
    o.showExpansions = showExpansions;
    b->applyOptions (o);
    return b;
}

/** python3 with the module, or a skip reason. */
inline bool hasPython()
{
    return isProgramAvailable ({ "python3", "--version" });
}

inline juce::File presetFixture (const juce::String& name)
{
    return juce::File (QUOR_GRAPHICS_FIXTURES).getChildFile ("presets").getChildFile (name);
}

} // namespace quor::test
