#include "PresetHandler.h"

#include "lossless_codec/codec/QuorLosslessAudioFormat.h"

namespace quor
{

namespace
{
PresetHandler::WindowFunction& customFunction()
{
    static PresetHandler::WindowFunction f;
    return f;
}

PresetHandler::NameFunction& customNameFunction()
{
    static PresetHandler::NameFunction f;
    return f;
}

PresetHandler::ChooserFunction& customChooserFunction()
{
    static PresetHandler::ChooserFunction f;
    return f;
}

juce::String runNameWindow (const juce::String& title, const juce::String& message, const juce::String& preEnteredText)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    juce::AlertWindow w (title, message, juce::MessageBoxIconType::QuestionIcon);
    w.addTextEditor ("Name", preEnteredText);
    w.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    w.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    if (auto* editor = w.getTextEditor ("Name"))
        editor->setSelectAllWhenFocused (true);

    if (w.runModalLoop() == 1)
        return w.getTextEditorContents ("Name");
#else
    juce::ignoreUnused (title, message, preEnteredText);
#endif
    return {};
}

juce::File runChooser (const PresetHandler::ChooserRequest& r)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    using Mode = PresetHandler::ChooserRequest::Mode;
    juce::FileChooser fc (r.title, r.initialFile, r.pattern);

    const bool chosen = r.mode == Mode::saveFile       ? fc.browseForFileToSave (r.warnAboutOverwriting)
                        : r.mode == Mode::chooseFolder ? fc.browseForDirectory()
                                                       : fc.browseForFileToOpen();

    if (chosen)
        return fc.getResult();
#else
    juce::ignoreUnused (r);
#endif
    return {};
}

juce::MessageBoxIconType iconFor (int iconKind)
{
    switch (iconKind)
    {
        case 1: return juce::MessageBoxIconType::QuestionIcon;
        case 2: return juce::MessageBoxIconType::WarningIcon;
        case 3: return juce::MessageBoxIconType::WarningIcon;
        default: return juce::MessageBoxIconType::InfoIcon;
    }
}

bool runAlertWindow (PresetHandler::WindowKind kind, const juce::String& title, const juce::String& message, int iconKind)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    if (kind == PresetHandler::WindowKind::message)
    {
        juce::AlertWindow::showMessageBox (iconFor (iconKind), title, message, "OK");
        return true;
    }

    return juce::AlertWindow::showOkCancelBox (iconFor (iconKind), title, message, "OK", "Cancel");
#else
    juce::ignoreUnused (kind, title, message, iconKind);
    return false;
#endif
}

bool showWindow (PresetHandler::WindowKind kind, const juce::String& title, const juce::String& message, int iconKind)
{
    // A window from another thread runs under the message-thread lock.
    std::unique_ptr<juce::MessageManagerLock> lock;

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        lock = std::make_unique<juce::MessageManagerLock>();

        if (! lock->lockWasGained())
            return false;
    }

    if (auto f = customFunction())
        return f (kind, title, message, iconKind);

    return runAlertWindow (kind, title, message, iconKind);
}
} // namespace

void PresetHandler::showMessageWindow (const juce::String& title, const juce::String& message, int iconKind)
{
    showWindow (WindowKind::message, title, message, iconKind);
}

bool PresetHandler::showYesNoWindow (const juce::String& title, const juce::String& message, int iconKind)
{
    return showWindow (WindowKind::yesNo, title, message, iconKind);
}

PresetHandler::WindowFunction PresetHandler::setWindowFunction (WindowFunction f)
{
    auto previous = customFunction();
    customFunction() = std::move (f);
    return previous;
}

std::unique_ptr<juce::AudioFormatReader> PresetHandler::createAudioReader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    vorc::QuorLosslessAudioFormat::registerWithBasicFormats (formats);
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

juce::String PresetHandler::getCustomName (const juce::String& typeName, const juce::String& message,
                                           const juce::String& preEnteredText)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return {};

    const auto title = message.isNotEmpty() ? "Enter " + typeName : "Enter name for " + typeName;
    const auto text = message.isNotEmpty() ? message
                                           : "Enter the unique Name for the " + typeName + ".\nCamelCase is recommended.";

    if (auto f = customNameFunction())
        return f (title, text, preEnteredText);

    return runNameWindow (title, text, preEnteredText);
}

PresetHandler::NameFunction PresetHandler::setNameFunction (NameFunction f)
{
    auto previous = customNameFunction();
    customNameFunction() = std::move (f);
    return previous;
}

juce::File PresetHandler::chooseFile (const ChooserRequest& request)
{
    // A chooser runs a modal loop: never from another thread.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return {};

    if (auto f = customChooserFunction())
        return f (request);

    return runChooser (request);
}

PresetHandler::ChooserFunction PresetHandler::setChooserFunction (ChooserFunction f)
{
    auto previous = customChooserFunction();
    customChooserFunction() = std::move (f);
    return previous;
}

} // namespace quor
