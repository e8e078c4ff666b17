#pragma once

#include "components/multipage/MultipageDialog.h"

namespace quor::multipage
{

/** What this build tells dialogs about the system it runs on (Linux): the operating-system
    flags and the usual plug-in folders. One small table, so the values live in one place. */
struct PlatformInfo
{
    /** The "OperatingSystem" constants in their order: LINUX, NOT_WINDOWS and NOT_MAC_OS true,
        OS 3, OS_String "LINUX", LINK_FILENAME "LinkLinux". */
    static std::vector<std::pair<juce::Identifier, juce::var>> getOperatingSystemValues();

    /** "vstDirectory" ~/.vst, "vst3Directory" ~/.vst3, "aaxDirectory" empty (no AAX here). */
    static std::vector<std::pair<juce::Identifier, juce::var>> getPluginDirectories();

    static juce::String getLinkFileName() { return "LinkLinux"; }
};

} // namespace quor::multipage

namespace quor::multipage::factory
{

/** An invisible element that, when its page is built, puts values into the global state. */
class Constants : public Dialog::PageBase
{
public:
    Constants (Dialog& d, int width, const juce::var& description);

    /** The provider's label for the placeholder. */
    virtual juce::String getDescription() const = 0;
    virtual void loadConstants() = 0;

    void refreshContent() override { loadConstants(); }
    juce::Result checkState (const juce::var&) override { return juce::Result::ok(); }
    void paint (juce::Graphics& g) override;

    /** Logs "Load constant key = value" and sets the global state's property (no undo). */
    void setConstant (const juce::Identifier& key, const juce::var& value);
};

class ProjectInfo : public Constants
{
public:
    using Constants::Constants;
    static juce::Identifier getStaticId() { return "ProjectInfo"; }
    juce::String getDescription() const override { return "Project Info"; }
    void loadConstants() override;
};

class OperatingSystem : public Constants
{
public:
    using Constants::Constants;
    static juce::Identifier getStaticId() { return "OperatingSystem"; }
    juce::String getDescription() const override { return "Operating System"; }
    void loadConstants() override;
};

class PluginDirectories : public Constants
{
public:
    using Constants::Constants;
    static juce::Identifier getStaticId() { return "PluginDirectories"; }
    juce::String getDescription() const override { return "Plugin Directories"; }
    void loadConstants() override;
};

/** Routes the event log into the file "Filename" ("$" names expanded) when it is an absolute path. */
class FileLogger : public Constants
{
public:
    using Constants::Constants;
    static juce::Identifier getStaticId() { return "FileLogger"; }
    juce::String getDescription() const override { return "FileLogger"; }
    void loadConstants() override;
};

/** Lists the files (or, with "Directory", folders) of "Source" matching "Wildcard" under its ID. */
class DirectoryScanner : public Constants
{
public:
    using Constants::Constants;
    static juce::Identifier getStaticId() { return "DirectoryScanner"; }
    juce::String getDescription() const override { return "Directory Scanner"; }
    void loadConstants() override;
};

/** A small settings file in the application-data folder ("Company", with "UseProject" also
    "ProjectName"), JSON or XML: read into the global state when the page is built, written
    back when it is submitted. A failed write fails the page check with "Can't write <path>:
    <reason>" and keeps the file that was there; without a file to write (no company, no
    project, no "Filename") the check says what is missing. */
class PersistentSettings : public Constants
{
public:
    PersistentSettings (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "PersistentSettings"; }
    juce::String getDescription() const override { return "PersistentSettings"; }
    void loadConstants() override;
    juce::Result checkState (const juce::var& globalState) override;

    juce::File getSettingsFile() const;

    juce::NamedValueSet defaultValues, settingValues;
};

} // namespace quor::multipage::factory
