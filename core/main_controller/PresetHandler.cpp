/*
 * Runs modal windows and choosers, and offers helpers for presets, module ids and interface
 * checks. A window request passes a thread check, then the replaceable function, then the screen
 * check, and only then reaches JUCE; that order lets a replacement answer on a machine without a
 * display. The state is process-wide: three replaceable functions in function-local statics, and
 * three atomic pointers that other layers fill in and that have a defined result while null.
 */
#include "PresetHandler.h"

#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/MainController.h"
#include "core/processors/Chain.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthGroup.h"
#include "core/processors/ProcessorTree.h"
#include "lossless_codec/codec/QuorLosslessAudioFormat.h"
#include "tools/audio/AudioFileLoading.h"
#include "tools/platform/RegularFile.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/platform/WindowScreen.h"

#include <atomic>

namespace quor
{

namespace
{
// Created on first use, so a setter called during static initialisation still finds a constructed
// object. The setter and the window code share this one instance without a lock of its own, hence
// the message-thread rule.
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

    // Typing then replaces the suggested name instead of extending it.
    if (auto* editor = w.getTextEditor ("Name"))
        editor->setSelectAllWhenFocused (true);

    if (w.runModalLoop() == 1)
        return w.getTextEditorContents ("Name");
#else
    juce::ignoreUnused (title, message, preEnteredText);
#endif
    // Reached on Cancel and in builds without modal loops. Pressing OK on an empty field also
    // gives an empty text, so callers cannot tell the two apart.
    return {};
}

juce::File runChooser (const PresetHandler::ChooserRequest& r)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    using Mode = PresetHandler::ChooserRequest::Mode;
    juce::FileChooser fc (r.title, r.initialFile, r.pattern);

    // The overwrite warning matters in save mode only; the other two modes ignore that field of
    // the request.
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
        // Errors share the warning icon, so kinds 2 and 3 look the same; numbers outside 1 to 3
        // fall back to the information icon.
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
    // Without modal loops a question counts as answered no, the same answer a failed lock or a
    // missing screen gives.
    return false;
#endif
}

bool showWindow (PresetHandler::WindowKind kind, const juce::String& title, const juce::String& message, int iconKind)
{
    // A window from another thread runs under the message-thread lock.
    std::unique_ptr<juce::MessageManagerLock> lock;

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Held in the outer pointer until this function returns, so the lock covers the
        // replaceable function and the whole life of the window. The calling thread must not hold
        // a lock that the message thread may wait for.
        lock = std::make_unique<juce::MessageManagerLock>();

        if (! lock->lockWasGained())
            return false;
    }

    // Takes a copy, so a function that calls setWindowFunction while it runs does not destroy
    // itself.
    if (auto f = customFunction())
        return f (kind, title, message, iconKind);

    if (! PresetHandler::canShowWindows())
    {
        juce::Logger::writeToLog (title + ": " + message);
        return false;
    }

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
    // Handing back the old function lets a caller install its own for a while and then restore
    // what was there.
    return previous;
}

std::unique_ptr<juce::AudioFormatReader> PresetHandler::createAudioReader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    vorc::QuorLosslessAudioFormat::registerWithBasicFormats (formats);
    // A regular file only (a FIFO would block the open), its chunks walked before JUCE's
    // reader sees them (a chunk list that runs past the end would hang it).
    auto refusal = RegularFile::Refusal::none;
    auto stream = RegularFile::open (file, refusal);
    // The refusal and this text stay local: a caller gets null whether the file was refused,
    // damaged or in an unknown format.
    juce::String problem;
    return stream != nullptr ? audio_file_loading::createWalkedReader (formats, std::move (stream), problem) : nullptr;
}

juce::String PresetHandler::getCustomName (const juce::String& typeName, const juce::String& message,
                                           const juce::String& preEnteredText)
{
    // Unlike showWindow, this does not take the message-thread lock; another thread gets the same
    // empty text as a cancelled window.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return {};

    const auto title = message.isNotEmpty() ? "Enter " + typeName : "Enter name for " + typeName;
    const auto text = message.isNotEmpty() ? message
                                           : "Enter the unique Name for the " + typeName + ".\nCamelCase is recommended.";

    // Asked before the screen check, so a replacement can supply a name where no window could
    // open. It receives the finished title and text, not the type name.
    if (auto f = customNameFunction())
        return f (title, text, preEnteredText);

    if (! canShowWindows())
        return {};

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

    if (! canShowWindows())
        return {};

    return runChooser (request);
}

PresetHandler::ChooserFunction PresetHandler::setChooserFunction (ChooserFunction f)
{
    auto previous = customChooserFunction();
    customChooserFunction() = std::move (f);
    return previous;
}

bool PresetHandler::canShowWindows()
{
    return WindowScreen::isAvailable();
}

//==============================================================================
namespace preset_handler_detail
{
std::atomic<MainController*> currentMainController { nullptr };
std::atomic<PresetHandler::AlertLookAndFeelFactory> alertLookAndFeelFactory { nullptr };
std::atomic<PresetHandler::InterfaceCheck> interfaceCheck { nullptr };

/** The synths a synth chain or group holds (its handler's children). */
juce::Array<Processor*> childSynths (Processor& module)
{
    // Stays empty for other module types and also for a chain or group without synths, so the
    // caller cannot distinguish these cases. The type test has to come before the reference cast
    // to Chain, which throws on a module that is not one.
    juce::Array<Processor*> synths;

    if (dynamic_cast<ModulatorSynthChain*> (&module) == nullptr && dynamic_cast<ModulatorSynthGroup*> (&module) == nullptr)
        return synths;

    if (auto* handler = dynamic_cast<Chain&> (module).getHandler())
        for (int i = 0; i < handler->getNumProcessors(); ++i)
            if (auto* p = handler->getProcessor (i))
                synths.add (p);

    return synths;
}
} // namespace preset_handler_detail

void PresetHandler::setCurrentMainController (MainController* mc) noexcept
{
    preset_handler_detail::currentMainController.store (mc);
}

MainController* PresetHandler::getCurrentMainController() noexcept
{
    return preset_handler_detail::currentMainController.load();
}

void PresetHandler::releaseCurrentMainController (MainController* mc) noexcept
{
    // The exchange happens only if mc is still current. If A is built, then B, destroying A
    // compares A with B, fails and leaves B in place. A failed exchange writes the value it found
    // into expected, which is why a local copy is passed.
    auto* expected = mc;
    preset_handler_detail::currentMainController.compare_exchange_strong (expected, nullptr);
}

void PresetHandler::setAlertLookAndFeelFactory (AlertLookAndFeelFactory f) noexcept
{
    preset_handler_detail::alertLookAndFeelFactory.store (f);
}

std::unique_ptr<juce::LookAndFeel> PresetHandler::createAlertWindowLookAndFeel()
{
    if (auto factory = preset_handler_detail::alertLookAndFeelFactory.load())
        if (auto laf = factory (getCurrentMainController()))
            return laf;

    return std::make_unique<juce::LookAndFeel_V4>();
}

bool PresetHandler::askYesNoOnMessageThread (const juce::String& title, const juce::String& message)
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && (juce::MessageManager::existsAndIsCurrentThread() || juce::MessageManager::existsAndIsLockedByCurrentThread()))
        return showYesNoWindow (title, message, 2);

    // Yes is the answer where asking is impossible, so a background caller proceeds. On the
    // message thread without a screen the default window answers no instead.
    return true;
}

juce::MemoryBlock PresetHandler::compressValueTree (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;

    {
        // The inner scope matters: destroying the compressor writes the end of the stream into
        // out. Reading the block before that would give truncated data.
        juce::GZIPCompressorOutputStream zipper (out, 9);
        tree.writeToStream (zipper);
    }

    return out.getMemoryBlock();
}

juce::Result PresetHandler::writeValueTreeCompressed (const juce::ValueTree& tree, const juce::File& file)
{
    // Compression finishes in memory before the writer is called, so only the plain byte copy can
    // fail during the write.
    const auto bytes = compressValueTree (tree);
    return SiblingFileWriter::write (file, [&bytes] (juce::OutputStream& out) { return out.write (bytes.getData(), bytes.getSize()); });
}

void PresetHandler::setUniqueIdsForChildren (Processor* module)
{
    if (module == nullptr)
        return;

    // A module with synths is handled by recursion alone; its own child chains are not renamed
    // here. An empty chain or group goes on to the loop below.
    if (const auto synths = preset_handler_detail::childSynths (*module); ! synths.isEmpty())
    {
        for (auto* s : synths)
            setUniqueIdsForChildren (s);

        return;
    }

    for (int i = 0; i < module->getNumChildProcessors(); ++i)
    {
        auto* chain = dynamic_cast<Chain*> (module->getChildProcessor (i));
        auto* handler = chain != nullptr ? chain->getHandler() : nullptr;

        // Children that are not chains, or chains without a handler, hold nothing to rename.
        if (handler == nullptr)
            continue;

        // Each id is set before the next one is made, so a later module is checked against names
        // already given. The loop covers the modules directly in the handler and does not descend
        // into their own children.
        for (int j = 0; j < handler->getNumProcessors(); ++j)
            if (auto* p = handler->getProcessor (j))
                p->setId (makeUniqueProcessorId (p, p->getId()));
    }
}

void PresetHandler::markMainControllerChanged (ControlledObject* object) noexcept
{
    if (object != nullptr)
        if (auto* mc = object->getMainController())
            mc->setChanged();
}

void PresetHandler::setInterfaceCheck (InterfaceCheck check) noexcept
{
    preset_handler_detail::interfaceCheck.store (check);
}

juce::Result PresetHandler::checkInterface (Processor& interfaceProcessor)
{
    if (auto check = preset_handler_detail::interfaceCheck.load())
        return check (interfaceProcessor);

    // A missing check counts as a failure, so a build without one cannot be mistaken for an
    // interface that passed.
    return juce::Result::fail ("Interface checks are not available in this build");
}

} // namespace quor
