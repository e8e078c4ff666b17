/*
 * Answers questions about settings from fixed tables: which ids a category holds, which values an
 * id may take, what its default is, whether it names a path, and what its help text says. The
 * tables are function-local statics, built on first use and only read afterwards, so the public
 * lookups can be called in any order. The id string is the only link between the tables, so a new
 * setting usually needs an entry in several of them, spelled the same each time. The toggle list
 * is consulted before the choice and default tables, and an id that is not found gives an empty
 * list, false or a void var instead of an error. User values are neither read nor stored here.
 */
#include "SettingCatalogue.h"

#include <map>

namespace quor
{

namespace
{
// Turns one literal into a list of ids, which keeps the tables below short. Ids therefore cannot
// contain a blank. Exactly one blank must separate two ids, because JUCE adds an empty token for
// each extra one: two blanks between Name and Version would give three entries, the middle one
// empty.
juce::StringArray split (const char* spaceSeparated)
{
    return juce::StringArray::fromTokens (spaceSeparated, " ", {});
}

// Maps a category name to its ids in the order written. The map itself sorts its keys, so the
// order of the categories is kept separately in getAllCategories(), and a category added here has
// to be added there too.
const std::map<juce::String, juce::StringArray>& categoryLists()
{
    // Adjacent literals are joined before split() sees them, so each continued line must end in a
    // blank. Without the one after EmbedImageFiles, that id and SupportFullDynamicsVORC would
    // merge into a single unknown id. Description is listed under both ProjectSettings and
    // ExpansionSettings; since the other tables are keyed by id alone, both uses share whatever is
    // stored there for it. A category with an empty list is still a valid key.
    static const std::map<juce::String, juce::StringArray> lists {
        { "ProjectSettings", split ("Name Version Description BundleIdentifier PluginCode EmbedAudioFiles EmbedImageFiles "
                                    "SupportFullDynamicsVORC AdditionalDspLibraries OSXStaticLibs WindowsStaticLibFolder "
                                    "ExtraDefinitionsWindows ExtraDefinitionsOSX ExtraDefinitionsIOS ExtraDefinitionsLinux "
                                    "ExtraDefinitionsNetworkDll AppGroupID RedirectSampleFolder AAXCategoryFX VST3Category "
                                    "SupportMonoFX EnableMidiInputFX EnableMidiOut EnableSoundGeneratorsFX VST3Support "
                                    "UseRawFrontend ExpansionType EncryptionKey LinkExpansionsToProject ReadOnlyFactoryPresets "
                                    "ForceStereoOutput AdminPermissions EmbedUserPresets OverwriteOldUserPresets "
                                    "EnableGlobalPreprocessor UseGlobalAppDataFolderWindows UseGlobalAppDataFolderMacOS "
                                    "DefaultUserPreset CompileWithPerfetto CompileWithDebugSymbols IncludeLorisInFrontend") },
        { "UserSettings", split ("Company CompanyCode CompanyURL CompanyCopyright TeamDevelopmentID") },
        { "CompilerSettings", split ("QuorPath VisualStudioVersion UseIPP LegacyCPUSupport RebuildPoolFiles Support32BitMacOS "
                                     "CustomNodePath FaustPath FaustExternalEditor EnableLoris DefaultProjectFolder") },
        { "GeneralSettings", {} },
        { "ExpansionSettings", split ("UUID Tags Description") },
        { "AudioSettings", {} },
        { "MidiSettings", {} },
        { "ScriptingSettings", split ("EnableCallstack EnableOptimizations GlobalScriptPath CompileTimeout CodeFontSize "
                                      "EnableDebugMode SaveConnectedFilesOnCompile EnableMousePositioning WarnIfUndefinedParameters") },
        { "OtherSettings", split ("UseOpenGL GlobalSamplePath EnableAutosave AutosaveInterval AudioThreadGuardEnabled "
                                  "ExternalEditorPath AutoShowWorkspace EnableShaderLineNumbers ShowWelcomeScreen GlobalQuorScaleFactor") },
        { "DocSettings", split ("DocRepository RefreshOnStartup") },
        { "SigexWorkbenchSettings", split ("PlayOnRecompile AddFade") },
    };

    return lists;
}

// Membership here is what makes an id a yes/no setting: getOptions() and getFixedDefault() both
// branch on it before they look anywhere else. An id left out is treated as free text or as a
// choice, even if togglesOnByDefault() names it.
const juce::StringArray& toggles()
{
    // ExportSetup is in this list although no category contains it, so it cannot be reached
    // through getIdsForCategory(), but it still gets the two toggle options and the default "No".
    static const auto t = split ("EmbedAudioFiles EmbedImageFiles EmbedUserPresets OverwriteOldUserPresets UseIPP LegacyCPUSupport "
                                 "EnableLoris EnableCallstack EnableAutosave EnableDebugMode EnableOptimizations AudioThreadGuardEnabled "
                                 "UseOpenGL AutoShowWorkspace EnableShaderLineNumbers RebuildPoolFiles Support32BitMacOS FaustExternalEditor "
                                 "ExportSetup SupportMonoFX EnableMidiInputFX EnableMidiOut EnableSoundGeneratorsFX VST3Support UseRawFrontend "
                                 "LinkExpansionsToProject SupportFullDynamicsVORC ReadOnlyFactoryPresets ForceStereoOutput AdminPermissions "
                                 "EnableGlobalPreprocessor UseGlobalAppDataFolderWindows UseGlobalAppDataFolderMacOS CompileWithPerfetto "
                                 "CompileWithDebugSymbols IncludeLorisInFrontend RefreshOnStartup PlayOnRecompile AddFade ShowWelcomeScreen "
                                 "SaveConnectedFilesOnCompile WarnIfUndefinedParameters EnableMousePositioning");
    return t;
}

// Must stay a subset of toggles(). getFixedDefault() reads this list only after the toggle check
// has passed, so an id that appears only here would never get "Yes" as its default.
const juce::StringArray& togglesOnByDefault()
{
    // A toggle that is missing here defaults to "No", apart from the two that getFixedDefault()
    // singles out. UseIPP is listed and yields "Yes"; EnableLoris is not and yields "No".
    static const auto t = split ("EmbedAudioFiles EmbedImageFiles EmbedUserPresets UseIPP RebuildPoolFiles Support32BitMacOS "
                                 "EnableMousePositioning WarnIfUndefinedParameters EnableAutosave AudioThreadGuardEnabled "
                                 "AutoShowWorkspace ShowWelcomeScreen RefreshOnStartup PlayOnRecompile AddFade");
    return t;
}

// Holds the permitted values of settings that pick one entry from a list. Toggles don't belong
// here, because getOptions() answers for them before it searches this map.
const std::map<juce::String, juce::StringArray>& choices()
{
    // The order inside each list is the order in which getOptions() returns the values. The
    // MidiChannels entry calls a public method while this static is still being initialised. That
    // works because getMidiChannelOptions() builds its own array and never comes back to
    // choices(); re-entering the initialisation of a local static is undefined behaviour.
    static const std::map<juce::String, juce::StringArray> c {
        { "VisualStudioVersion", { "Visual Studio 2017", "Visual Studio 2022" } },
        { "GlobalQuorScaleFactor", { "75%", "85%", "100%", "125%", "150%" } },
        { "ExpansionType", { "Disabled", "FilesOnly", "Encrypted", "Full", "Custom" } },
        { "VST3Category", { "Analyzer", "Delay", "Distortion", "Dynamics", "EQ", "Filter", "Generator", "Mastering", "Modulation",
                            "Pitch Shift", "Restoration", "Reverb", "Spatial", "Surround", "Tools", "Drum", "Synth", "Sampler" } },
        { "AAXCategoryFX", { "AAX_ePlugInCategory_EQ", "AAX_ePlugInCategory_Dynamics", "AAX_ePlugInCategory_PitchShift",
                             "AAX_ePlugInCategory_Reverb", "AAX_ePlugInCategory_Delay", "AAX_ePlugInCategory_Modulation",
                             "AAX_ePlugInCategory_Harmonic", "AAX_ePlugInCategory_NoiseReduction", "AAX_ePlugInCategory_Dither",
                             "AAX_ePlugInCategory_SoundField", "AAX_EPlugInCategory_Effect" } },
        { "MidiChannels", SettingCatalogue::getMidiChannelOptions() },
    };

    return c;
}

// Defaults of settings that are not toggles. A NamedValueSet is used because the values differ in
// type: most are strings, AutosaveInterval is an int, and CodeFontSize and CompileTimeout are
// doubles. A toggle entered here would have no effect, since getFixedDefault() returns before
// reading this set.
const juce::NamedValueSet& fixedDefaults()
{
    // The lambda runs once, on the first call, which lets the set be filled step by step and still
    // be const afterwards. set() replaces an existing value, so if a name were set twice the later
    // line would win.
    static const juce::NamedValueSet d = []
    {
        juce::NamedValueSet s;
        s.set ("Version", "1.0.0");
        s.set ("BundleIdentifier", "com.myCompany.product");
        // Follows the format that the help text demands, four characters with the first in
        // uppercase. CompanyCode below obeys the same rule.
        s.set ("PluginCode", "Abcd");
        // Has to match an entry of choices() character for character, as do the values for
        // ExpansionType, VisualStudioVersion and GlobalQuorScaleFactor. If an option is renamed
        // there but not here, the default is no longer among the values that getOptions() offers.
        s.set ("AAXCategoryFX", "AAX_ePlugInCategory_Modulation");
        s.set ("VST3Category", "");
        s.set ("ExpansionType", "Disabled");
        s.set ("Company", "My Company");
        s.set ("CompanyCode", "Abcd");
        // Comes from a constant of the class, so code that refers to the constant and code that
        // asks for the default see the same text.
        s.set ("CompanyURL", SettingCatalogue::companyUrlDefault);
        s.set ("CompanyCopyright", "(c)2017, Company");
        s.set ("VisualStudioVersion", "Visual Studio 2017");
        s.set ("GlobalSamplePath", "");
        s.set ("ExternalEditorPath", "");
        s.set ("DocRepository", "");
        s.set ("GlobalQuorScaleFactor", "100%");
        // Minutes, according to the help text, which also gives the range 1 to 30. Nothing in this
        // catalogue enforces that range, so a changed default must be checked against it by hand.
        s.set ("AutosaveInterval", 5);
        s.set ("CodeFontSize", 17.0);
        // Seconds, as stated in the help text for this id.
        s.set ("CompileTimeout", 5.0);
        return s;
    }();

    return d;
}

// Help texts: one entry per id, one string per line. A line may hold a line break of its own
// (it then reads as two lines of markdown); lines that end in two or five blanks keep them.
// Each category adds its own entries.
using HelpTexts = std::map<juce::String, juce::StringArray>;

void addOtherSettingsHelp (HelpTexts& h)
{
    // The commas decide how many lines a text has. UseOpenGL has one between its two literals and
    // yields two array entries; EnableShaderLineNumbers has none, so its literals join into a
    // single entry with a line break inside. Adding or dropping a comma therefore changes what
    // getHelpLines() returns. Inserting into a std::map leaves an existing key untouched, so a
    // second text for the same id would be dropped silently.
    h.insert ({
        { "UseOpenGL", { "Enable this in order to use OpenGL for the UI rendering of the QUOR app. This might drastically accelerate the UI performance, so if you have a laggy UI in QUOR, try this option",
                         "> Be aware that this does not affect whether your compiled project uses OpenGL (as this can be defined separately)." } },
        { "GlobalSamplePath", { "If you want to redirect all sample locations to a global sample path (eg. on a dedicated hard drive or the Dropbox folder), you can set it here.",
                                "Then you can just put a redirection file using the `{GLOBAL_SAMPLE_FOLDER}` wildcard into each sample folder that you want to redirect" } },
        { "EnableAutosave", { "The autosave function will store up to 5 archive files called `AutosaveXXX.qim` in the archive folder of the project.",
                              "In a rare and almost never occuring event of a crash, this might be your saviour..." } },
        { "AutosaveInterval", { "The interval for the autosaver in minutes. This must be a number between `1` and `30`." } },
        { "AudioThreadGuardEnabled", { "Watches for illegal calls in the audio thread. Use this during script development to catch allocations etc." } },
        { "ExternalEditorPath", { "You can specifiy the executable of an audio editor here and then use the button in the sample editor to open the currently selected files in the editor",
                                  "> You can use any editor that accepts filenames as command-line argument" } },
        { "AutoShowWorkspace", { "If this is activated, clicking on a workspace icon (or loading a new patch) will ensure that the workspace is visible (so if it's folded, it will be unfolded.",
                                 "> Disable this setting if you are using a custom workspace environment with a second window." } },
        { "EnableShaderLineNumbers", { "Enables proper support for line numbers when editing GLSL shader files. This injects a `#line` preprocessor before your code so that the line numbers will be displayed correctly.     \n"
                                       "> Old graphic cards (eg. the integrated Intel HD ones) do not support this, so if you get a weird GLSL compile error, untick this line." } },
        { "ShowWelcomeScreen", { "If enabled, then QUOR will show a welcome screen at startup." } },
        { "GlobalQuorScaleFactor", { "This changes the global scale factor for all UI elements in QUOR. Beware that this might result in a few glitches under certain conditions so if you experience some UI funkiness, revert it back to 100%.",
                                     "> Note that this setting cannot be used in combination with the OpenGL renderer." } },
    });
}

// The audio and MIDI device settings, and the export setup button.
void addDeviceSettingsHelp (HelpTexts& h)
{
    // Apart from ExportSetup, these ids appear in neither the category lists nor the toggles.
    // getIdsForCategory ("AudioSettings") returns an empty list, yet getHelpLines ("Driver") finds
    // its text, because help is looked up by id and not through a category.
    h.insert ({
        { "Driver", { "The driver type. On Windows you should choose ASIO (on macOS it's CoreAudio by default)" } },
        { "Device", { "The sound card that is used to output the sound" } },
        { "Output", { "The output channel if your audio interface has multple outputs" } },
        { "Samplerate", { "The samplerate that QUOR uses for rendering the audio. Make sure that this matches the sample rate on your audio interface, or you will get artifacts." } },
        { "BufferSize", { "The buffer size in samples that will be used to render the audio. The best numbers are power-of two numbers, which should be preffered if possible." } },
        { "MidiInput", { "The MIDI input device list. It should get updated automatically if you connect a new MIDI device - if not try restarting QUOR" } },
        { "MidiChannels", { "A list of all MIDI channels that should be processed. By default all channels are processed, but you might want to filter out some channels depending on your setup." } },
        { "ExportSetup", { "Opens the export setup wizard that checks and configures the tools needed to export plugins on this computer." } },
    });
}

// The entry for Description also serves ExpansionSettings, which lists the same id. A change to
// its wording shows up for both.
void addProjectSettingsHelp (HelpTexts& h)
{
    // Some texts depend on Markdown layout. The two blanks that end the first Version line force a
    // line break, so trimming them would run it into the next sentence. In the ExtraDefinitions
    // entries each fence is a string of its own; losing the closing one would turn the rest of the
    // text into code. The ExpansionType table has one row for each of the five options in
    // choices(), so an option added there needs a row here.
    h.insert ({
        { "Name", { "The name of the project. This will be also the name of the plugin binaries and the product folder, so it may only contain letters, numbers, blanks, `_` and `-`." } },
        { "Version", { "The version number of the project. Try using semantic versioning (`1.0.0`) for this.  ",
                       "The version number will be used to handle the user preset backward compatibility.",
                       "> Be aware that some hosts (eg. Logic) are very picky when they detect different plugin binaries with the same version." } },
        { "Description", { "A short description of the project that is shown wherever the plugin describes itself." } },
        { "BundleIdentifier", { "The bundle identifier of the macOS and iOS binaries. It must look like this:",
                                "> `com.myCompany.product`" } },
        { "PluginCode", { "The code used to identify the plugins. This has to be four characters with the first one being uppercase like this:",
                          "> `Abcd`" } },
        { "EmbedAudioFiles", { "If enabled, the audio files of the project's `AudioFiles` folder are embedded into the plugin binary.",
                               "> Disable this if you want to ship the audio files as a separate resource file." } },
        { "EmbedImageFiles", { "If enabled, the images of the project's `Images` folder are embedded into the plugin binary.",
                               "> Disable this if you want to ship the images as a separate resource file." } },
        { "SupportFullDynamicsVORC", { "Enables the full dynamic range of the lossless sample codec.",
                                       "> Use this only if your samples are normalised per file, it increases the sample size." } },
        { "AdditionalDspLibraries", { "A comma separated list of additional DSP libraries that should be linked statically into the compiled plugin." } },
        { "OSXStaticLibs", { "Additional static libraries that should be linked into the macOS binaries (full paths, separated by blanks)." } },
        { "WindowsStaticLibFolder", { "The folder that contains additional static libraries for the Windows binaries.",
                                      "> Use this if you link custom C++ libraries into your project." } },
        { "ExtraDefinitionsWindows", { "Additional preprocessor definitions for the Windows build, one per line:",
                                       "```",
                                       "MY_DEFINITION=1",
                                       "```" } },
        { "ExtraDefinitionsOSX", { "Additional preprocessor definitions for the macOS build, one per line:",
                                   "```",
                                   "MY_DEFINITION=1",
                                   "```" } },
        { "ExtraDefinitionsIOS", { "Additional preprocessor definitions for the iOS build, one per line:",
                                   "```",
                                   "MY_DEFINITION=1",
                                   "```" } },
        { "ExtraDefinitionsLinux", { "Additional preprocessor definitions for the Linux build, one per line:",
                                     "```",
                                     "MY_DEFINITION=1",
                                     "```" } },
        { "AppGroupID", { "The app group identifier that shares the data between the iOS app and its plugin extension. It must look like this:",
                          "> `group.myCompany.product`" } },
        { "RedirectSampleFolder", { "You can use another location for your sample files. This is useful if you have limited space on your hard drive and need to separate the samples.",
                                    "> QUOR will create a file called `LinkWindows` / `LinkOSX` in the samples folder that contains the link to the real folder." } },
        { "AAXCategoryFX", { "The category of the AAX plugin that is used to sort the plugin in the host's plugin list." } },
        { "VST3Category", { "The category of the VST3 plugin that hosts use to sort the plugin list.",
                            "> Leave it empty to use the default category of the plugin type." } },
        { "SupportMonoFX", { "If enabled, the effect plugin also accepts a mono input and output channel layout." } },
        { "EnableMidiInputFX", { "If enabled, the effect plugin receives MIDI input from the host." } },
        { "EnableMidiOut", { "If enabled, the plugin sends the MIDI messages created by its scripts to the host." } },
        { "EnableSoundGeneratorsFX", { "If enabled, the effect plugin keeps its sound generators, so that an effect can play notes as well.",
                                       "> Use this only if your effect really needs to create sounds, it costs performance." } },
        { "VST3Support", { "If enabled, the export creates a VST3 plugin." } },
        { "UseRawFrontend", { "If enabled, the plugin uses a custom C++ frontend class instead of the scripted interface.",
                              "> This requires the additional source code folder to contain the frontend class." } },
        { "ExpansionType", { "The kind of expansions the project supports:",
                             "| ID | Description |",
                             "| --- | --- |",
                             "| Disabled | no expansions |",
                             "| FilesOnly | plain file expansions |",
                             "| Encrypted | encrypted expansions |",
                             "| Full | full expansions with their own scripts |",
                             "| Custom | expansions handled by the interface script |" } },
        { "EncryptionKey", { "The key that is used to encrypt the expansions of the project.",
                             "> Keep this secret, anyone who knows it can decrypt your expansions." } },
        { "LinkExpansionsToProject", { "If enabled, the expansion folder of the compiled plugin is redirected to the expansion folder of this project.",
                                       "> Use this during development to test the expansions without copying them." } },
        { "ReadOnlyFactoryPresets", { "If enabled, the factory presets of the plugin cannot be overwritten by the user." } },
        { "ForceStereoOutput", { "If enabled, the plugin always reports a stereo output, even if the project has more output channels." } },
        { "AdminPermissions", { "If enabled, the standalone app asks for administrator permissions on Windows." } },
        { "EmbedUserPresets", { "If enabled, the user presets are embedded into the plugin and extracted when the plugin starts the first time." } },
        { "OverwriteOldUserPresets", { "If enabled, the embedded user presets overwrite the existing presets of an older version when the version number changes." } },
        { "EnableGlobalPreprocessor", { "If enabled, the preprocessor definitions of the project are applied to every script." } },
        { "UseGlobalAppDataFolderWindows", { "If enabled, the Windows plugin stores its data in the global application data folder instead of the user's folder." } },
        { "UseGlobalAppDataFolderMacOS", { "If enabled, the macOS plugin stores its data in the global application support folder instead of the user's folder." } },
        { "DefaultUserPreset", { "The user preset that is loaded when the plugin starts and when the user chooses to initialise the plugin state." } },
        { "CompileWithPerfetto", { "If enabled, the compiled plugin contains the profiling hooks of the Perfetto tracer.",
                                   "> Use this only for profiling builds, it slows the plugin down." } },
        { "CompileWithDebugSymbols", { "If enabled, the compiled plugin keeps its debug symbols, which makes crash reports readable." } },
        { "IncludeLorisInFrontend", { "If enabled, the Loris resynthesis library is included in the compiled plugin." } },
    });
}

void addUserSettingsHelp (HelpTexts& h)
{
    // The limits given in these texts, such as four characters for CompanyCode, are information
    // for the user only. The lookups in this catalogue do not check a value against them.
    h.insert ({
        { "Company", { "The name of your company. This will be used for the folder names and the plugin's manufacturer name, so it may only contain letters, numbers, blanks, `_` and `-`." } },
        { "CompanyCode", { "The unique code to identify your company. This must be 4 characters with the first one being uppercase like this:",
                           "> `Abcd`" } },
        { "TeamDevelopmentID", { "The development team ID of your Apple developer account that is used to sign the macOS and iOS binaries." } },
    });
}

void addCompilerSettingsHelp (HelpTexts& h)
{
    // QuorPath, CustomNodePath, FaustPath and DefaultProjectFolder are also named in
    // isFileOrFolder(). Renaming one of these ids means changing the category list, this text and
    // that list together.
    h.insert ({
        { "QuorPath", { "The path to the QUOR source code. This is required to export plugins.",
                        "> The folder must contain the `core` source folder." } },
        { "VisualStudioVersion", { "The version of Visual Studio that is used to compile the plugins on Windows." } },
        { "UseIPP", { "If enabled, the compiled plugins use the Intel Performance Primitives for the FFT.",
                      "> The IPP library must be installed on the computer that exports the plugin." } },
        { "LegacyCPUSupport", { "If enabled, the compiled plugins run on older processors without the AVX instruction set." } },
        { "RebuildPoolFiles", { "If enabled, the resource pool files are rebuilt with every export.",
                                "> Disable this to speed up the export if the resources did not change." } },
        { "Support32BitMacOS", { "If enabled, the macOS export also creates 32-bit binaries." } },
        { "CustomNodePath", { "The folder that contains the C++ source code of your custom nodes." } },
        { "FaustPath", { "The folder where the Faust compiler is installed." } },
        { "FaustExternalEditor", { "If enabled, Faust source files are opened in the external editor of the operating system." } },
        { "EnableLoris", { "If enabled, the Loris resynthesis library is loaded so that scripts can use it." } },
        { "DefaultProjectFolder", { "The folder in which new projects are created by default." } },
    });
}

void addScriptingSettingsHelp (HelpTexts& h)
{
    // The CompileTimeout text contains a code sample spread over several entries, including the
    // leading blank before x++ and the fences around it, so their order matters as much as their
    // wording. The first line of EnableDebugMode is made of three literals without commas and
    // comes out as one sentence ending in "system specifications."
    h.insert ({
        { "EnableCallstack", { "If enabled, the script engine records the call stack, so an error message shows where the failing function was called from.",
                               "> This slows down the script execution a little bit." } },
        { "EnableOptimizations", { "If enabled, the script compiler folds constant expressions and inlines small functions.",
                                   "> Disable this if you suspect that an optimisation changes the behaviour of your script." } },
        { "GlobalScriptPath", { "The folder that contains the scripts that are shared between all projects.",
                                "> Include a script from this folder with the `{GLOBAL_SCRIPT_FOLDER}` wildcard." } },
        { "CompileTimeout", { "Sets the timeout for the compilation of a script in **seconds**. Whenever the compilation takes longer, it will abort and show a error message.",
                              "This prevents hanging if you accidentally create endless loops like this:\n",
                              "```javascript",
                              "while(true)",
                              " x++;",
                              "",
                              "```\n" } },
        { "CodeFontSize", { "Changes the default font size for the console, all code editors and the script watch table",
                            "> You can temporarily change the font size for individual elements using Cmd+Scrollwheel, however this will not be persistent." } },
        { "EnableDebugMode", { "This enables the debug logger which creates a log file containing performance issues and system "
                               "spec" "ifications.", // the user's machine; one sentence, kept word for word
                               "It's the same functionality as found in the compiled plugins." } },
        { "SaveConnectedFilesOnCompile", { "If enabled, compiling a script also saves the external script files it includes." } },
        { "EnableMousePositioning", { "If enabled, the interface designer places new components at the mouse position." } },
        { "WarnIfUndefinedParameters", { "If enabled, the console warns when a script sets a parameter that the module does not have." } },
    });
}

void addExpansionSettingsHelp (HelpTexts& h)
{
    // Description is part of this category as well but gets its text from
    // addProjectSettingsHelp(). An entry for it here would be ignored, because that function runs
    // earlier and insert keeps the first text.
    h.insert ({
        { "UUID", { "The unique identifier of the expansion. It is created when the expansion is created and should never change." } },
        { "Tags", { "A comma separated list of tags that describe the expansion." } },
    });
}

void addDocSettingsHelp (HelpTexts& h)
{
    // RefreshOnStartup shows how the tables combine: its category comes from categoryLists(),
    // toggles() gives it the options "Yes" and "No", togglesOnByDefault() makes "Yes" its default,
    // and this entry explains it.
    h.insert ({
        { "DocRepository", { "The folder of the documentation repository. The documentation is read from this folder instead of the built-in copy." } },
        { "RefreshOnStartup", { "If enabled, the documentation database is rebuilt every time QUOR starts." } },
    });
}

void addSigexWorkbenchSettingsHelp (HelpTexts& h)
{
    h.insert ({
        { "PlayOnRecompile", { "If enabled, the test signal of the workbench plays again every time the node is recompiled." } },
    });
}

// Merges the texts of the categories into one map, so a lookup needs only the id. A new help
// function takes effect only once it is called in the lambda below.
const HelpTexts& helpTexts()
{
    static const HelpTexts h = []
    {
        // Filled in a local map that becomes the const static when the lambda returns. The order
        // of the calls matters only if two functions add the same id, in which case the earlier
        // call wins.
        HelpTexts texts;
        addOtherSettingsHelp (texts);
        addDeviceSettingsHelp (texts);
        addProjectSettingsHelp (texts);
        addUserSettingsHelp (texts);
        addCompilerSettingsHelp (texts);
        addScriptingSettingsHelp (texts);
        addExpansionSettingsHelp (texts);
        addDocSettingsHelp (texts);
        addSigexWorkbenchSettingsHelp (texts);
        return texts;
    }();

    return h;
}
} // namespace

// Gives the categories in a deliberate order, which the keys of categoryLists() cannot do because
// the map sorts them. The returned reference points to a static, so it stays valid until the
// program shuts down.
const juce::StringArray& SettingCatalogue::getAllCategories()
{
    // Each name must equal a key of categoryLists(). A misspelled one would cause no error;
    // getIdsForCategory() would just return an empty list for it.
    static const auto c = split ("ProjectSettings UserSettings CompilerSettings GeneralSettings ExpansionSettings AudioSettings "
                                 "MidiSettings ScriptingSettings OtherSettings DocSettings SigexWorkbenchSettings");
    return c;
}

// A subset of getAllCategories() in an order of its own, with OtherSettings first. Of these three
// only OtherSettings has ids in categoryLists(), so walking the other two through
// getIdsForCategory() yields nothing.
const juce::StringArray& SettingCatalogue::getProductCategories()
{
    static const auto c = split ("OtherSettings AudioSettings MidiSettings");
    return c;
}

// Returns a copy that the caller may change freely. An unknown name and a known category without
// ids, such as GeneralSettings, both give an empty array, so the result cannot be used to test
// whether a category exists.
juce::StringArray SettingCatalogue::getIdsForCategory (const juce::String& category)
{
    // find() is used because operator[] would insert missing keys and does not compile on a const
    // map.
    const auto it = categoryLists().find (category);
    return it != categoryLists().end() ? it->second : juce::StringArray();
}

// The comparison is exact and case-sensitive, so "useipp" is not recognised as UseIPP.
bool SettingCatalogue::isToggle (const juce::String& id) { return toggles().contains (id); }
// Checks the second list only. It does not confirm that the id is a toggle, so false can mean
// either a toggle that is off by default or no toggle at all.
bool SettingCatalogue::isToggleOnByDefault (const juce::String& id) { return togglesOnByDefault().contains (id); }

// Lists the values an id can be set to. An empty array means there is no fixed choice, as for
// Company, or that the id is unknown; the caller cannot tell these two apart.
juce::StringArray SettingCatalogue::getOptions (const juce::String& id)
{
    // Tested first so that toggles need no entry in choices(). The texts have to stay the same as
    // those returned by getFixedDefault(), otherwise a default would match neither option.
    if (isToggle (id))
        return { "Yes", "No" };

    const auto it = choices().find (id);
    return it != choices().end() ? it->second : juce::StringArray();
}

// True for ids whose value is a path, whether it leads to a file or a folder. Together with
// isFile() it separates the two: GlobalSamplePath is true here and false there, so it is a folder.
bool SettingCatalogue::isFileOrFolder (const juce::String& id)
{
    static const auto paths = split ("QuorPath GlobalScriptPath RedirectSampleFolder CustomNodePath FaustPath DefaultProjectFolder "
                                     "GlobalSamplePath DocRepository ExternalEditorPath");
    return paths.contains (id);
}

// An id accepted here must also be in the list of isFileOrFolder(), as ExternalEditorPath is, or
// the two answers would contradict each other.
bool SettingCatalogue::isFile (const juce::String& id) { return id == "ExternalEditorPath"; }
// MidiInput is neither in toggles() nor in choices(), so isToggle() is false and getOptions() is
// empty for it. Callers have to ask this method to recognise it.
bool SettingCatalogue::isToggleList (const juce::String& id) { return id == "MidiInput"; }

// Returns the built-in default of an id, or a void var if it has none. The var may hold a string,
// an int or a double, depending on the setting, so callers should not assume text.
juce::var SettingCatalogue::getFixedDefault (const juce::String& id)
{
    // The two exceptions must be handled before the general answer below. Neither is in
    // togglesOnByDefault(), so without the early return both would report "No" and a caller could
    // not see that no default is defined.
    if (isToggle (id))
    {
        // The one toggle without a default; EnableDebugMode follows the logger.
        if (id == "EnableShaderLineNumbers" || id == "EnableDebugMode")
            return {};

        // The result is text and not a bool, matching the entries that getOptions() returns for a
        // toggle.
        return isToggleOnByDefault (id) ? "Yes" : "No";
    }

    // JUCE turns the id into an Identifier for this lookup and requires it to be non-empty. The
    // pointer is null if the name is absent; otherwise it points into the static set, and
    // returning *v hands out a copy, so the caller cannot alter the table.
    if (const auto* v = fixedDefaults().getVarPointer (id))
        return *v;

    // Reached by ids such as Name, which are neither toggles nor listed in fixedDefaults().
    return {};
}

// Builds 17 entries in which the index equals the MIDI channel number, with index 0 standing for
// all channels: index 1 is "Channel 1" and index 16 is "Channel 16". Inserting or reordering
// entries would break that relation.
juce::StringArray SettingCatalogue::getMidiChannelOptions()
{
    juce::StringArray options { "All channels" };

    // Counts from 1 to 16 inclusive, the way MIDI channels are numbered for users. The number has
    // to be wrapped in a juce::String, because adding a plain int to a literal would move the
    // pointer instead of appending digits.
    for (int i = 1; i <= 16; ++i)
        options.add ("Channel " + juce::String (i));

    return options;
}

// Returns the Markdown lines for an id as a copy, or an empty array if there is no text for it.
// One element may itself contain a line break, so the size of the array is not always the number
// of visible lines.
juce::StringArray SettingCatalogue::getHelpLines (const juce::String& id)
{
    const auto it = helpTexts().find (id);
    return it != helpTexts().end() ? it->second : juce::StringArray();
}

} // namespace quor
