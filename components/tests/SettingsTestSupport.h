/*
 * Supplies what tests of settings forms share: a component to show dialogs in, ready answers for
 * message windows, a controller with its settings model, and a search for property rows. The
 * answers work by replacing the program-wide window function for as long as their object lives.
 */
#pragma once

#include "core/main_controller/MainController.h"
#include "core/main_controller/ModalBaseWindow.h"
#include "core/main_controller/PresetHandler.h"
#include "core/settings/SettingsData.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

namespace quor::test
{

/** An editor stand-in: the modal base window that dialogs are shown in. */
struct ModalHost : public juce::Component,
                   public ModalBaseWindow
{
    ModalHost() { setSize (1000, 800); }
};

/** Answers the message and yes/no windows and records them. */
struct AnsweredWindows
{
    explicit AnsweredWindows (bool answer = true)
    {
        // The function refers to this object, so the object must stay where it is until its
        // destructor puts the previous function back.
        previous = PresetHandler::setWindowFunction ([this, answer] (PresetHandler::WindowKind, const juce::String& title,
                                                                     const juce::String& message, int icon)
        {
            shown.add ({ title, message, icon });
            return answer;
        });
    }

    ~AnsweredWindows() { PresetHandler::setWindowFunction (previous); }

    struct Shown
    {
        juce::String title, message;
        int icon;
    };

    juce::Array<Shown> shown;
    PresetHandler::WindowFunction previous;
};

/** A controller and its settings model in a temporary application-data folder. */
struct SettingsEngine
{
    // The order matters: the folder must be in place before the controller is made, and the model
    // needs the controller. Destruction runs the other way round.
    TemporaryAppData appData;
    MainController mc;
    QuorSettings::Data data { &mc };

    juce::ValueTree node (const juce::Identifier& id) { return data.getTree().getChildWithName ("OtherSettings").getChildWithName (id); }
};

/** The property rows below a component, from the top. */
inline juce::Array<juce::PropertyComponent*> findRows (juce::Component& root)
{
    juce::Array<juce::PropertyComponent*> rows;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            // The search stops at a row and does not look inside it.
            if (auto* row = dynamic_cast<juce::PropertyComponent*> (child))
                rows.add (row);
            else
                walk (*child);
        }
    };

    walk (root);
    // Child order need not match the layout, so rows are sorted by screen position.
    std::sort (rows.begin(), rows.end(), [] (auto* a, auto* b) { return a->getScreenY() < b->getScreenY(); });
    return rows;
}

// If several rows share the name, the topmost is returned.
inline juce::PropertyComponent* findRow (juce::Component& root, const juce::String& name)
{
    for (auto* r : findRows (root))
        if (r->getName() == name)
            return r;

    return nullptr;
}

} // namespace quor::test
