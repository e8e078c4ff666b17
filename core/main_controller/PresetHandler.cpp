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

} // namespace quor
