/*
 * Defines the shared identifiers used as keys of dialog descriptions and collects them in one
 * list, from which an object for scripts is built. The constants are constructed during static
 * initialisation, the list on the first call of getAll, and the script object anew on every call
 * of createPropertyIdObject. A new key needs three entries: the declaration in the header, the
 * definition here and a place in the list. Without the last one C++ code can use the key, but
 * scripts do not see it.
 */
#include "components/multipage/PropertyIds.h"

namespace quor::multipage
{
namespace property_ids
{
// A const at namespace scope is private to its source file by default; the extern declarations in
// the included header give these definitions external linkage. The text must equal the variable's
// name, since scripts look a key up by that text. The order of static initialisation between
// source files is not fixed, so a global object elsewhere must not read these constants in its
// constructor.
const juce::Identifier ActionType ("ActionType");
const juce::Identifier Assets ("Assets");
const juce::Identifier Args ("Args");
const juce::Identifier Autofocus ("Autofocus");
const juce::Identifier ButtonType ("ButtonType");
const juce::Identifier BinaryName ("BinaryName");
const juce::Identifier CallOnTyping ("CallOnTyping");
const juce::Identifier CheckSubmit ("CheckSubmit");
const juce::Identifier Cleanup ("Cleanup");
const juce::Identifier Class ("Class");
const juce::Identifier CloseMessage ("CloseMessage");
const juce::Identifier ContentType ("ContentType");
const juce::Identifier ConfirmClose ("ConfirmClose");
const juce::Identifier Code ("Code");
const juce::Identifier Columns ("Columns");
const juce::Identifier Children ("Children");
const juce::Identifier Company ("Company");
const juce::Identifier Custom ("Custom");
const juce::Identifier Data ("Data");
const juce::Identifier Directory ("Directory");
const juce::Identifier DecodeFlac ("DecodeFlac");
const juce::Identifier EmptyText ("EmptyText");
const juce::Identifier Enabled ("Enabled");
const juce::Identifier EventTrigger ("EventTrigger");
const juce::Identifier ExtraHeaders ("ExtraHeaders");
const juce::Identifier FailIndex ("FailIndex");
const juce::Identifier Filename ("Filename");
const juce::Identifier FilterFunction ("FilterFunction");
const juce::Identifier Foldable ("Foldable");
const juce::Identifier Folded ("Folded");
const juce::Identifier Function ("Function");
const juce::Identifier GlobalState ("GlobalState");
const juce::Identifier Header ("Header");
const juce::Identifier Help ("Help");
const juce::Identifier Height ("Height");
const juce::Identifier Icon ("Icon");
const juce::Identifier Image ("Image");
const juce::Identifier Inverted ("Inverted");
// Identifiers are case-sensitive: "ID" and "Id" are different keys.
const juce::Identifier ID ("ID");
const juce::Identifier InitValue ("InitValue");
const juce::Identifier Items ("Items");
// One of the three containers the property editor fills and reads back, next to "Properties" and
// "StyleData".
const juce::Identifier LayoutData ("LayoutData");
const juce::Identifier Multiline ("Multiline");
const juce::Identifier NumTodo ("NumTodo");
const juce::Identifier NoLabel ("NoLabel");
const juce::Identifier Overwrite ("Overwrite");
const juce::Identifier OperatingSystem ("OperatingSystem");
const juce::Identifier Parameters ("Parameters");
const juce::Identifier ParseArray ("ParseArray");
const juce::Identifier ParseJSON ("ParseJSON");
const juce::Identifier Product ("Product");
const juce::Identifier ProjectName ("ProjectName");
const juce::Identifier Properties ("Properties");
const juce::Identifier Required ("Required");
const juce::Identifier RelativePath ("RelativePath");
const juce::Identifier SaveFile ("SaveFile");
const juce::Identifier SelectOnClick ("SelectOnClick");
const juce::Identifier SimulateFileAction ("SimulateFileAction");
const juce::Identifier SkipIfNoSource ("SkipIfNoSource");
const juce::Identifier SkipFirstFolder ("SkipFirstFolder");
const juce::Identifier SkipIfTrue ("SkipIfTrue");
const juce::Identifier Source ("Source");
const juce::Identifier SpecialLocation ("SpecialLocation");
const juce::Identifier StyleData ("StyleData");
// Not to be confused with its neighbours: in the layout settings the property editor offers this
// key as CSS code and "StyleSheet" as a choice of names, while "StyleData" is an object of single
// text and colour values.
const juce::Identifier Style ("Style");
const juce::Identifier StyleSheet ("StyleSheet");
const juce::Identifier Subtitle ("Subtitle");
const juce::Identifier SupportFullDynamics ("SupportFullDynamics");
const juce::Identifier Syntax ("Syntax");
const juce::Identifier Target ("Target");
const juce::Identifier Tooltip ("Tooltip");
const juce::Identifier Text ("Text");
const juce::Identifier Trigger ("Trigger");
const juce::Identifier Type ("Type");
const juce::Identifier UseChildState ("UseChildState");
const juce::Identifier UseGlobalAppData ("UseGlobalAppData");
const juce::Identifier UseInitValue ("UseInitValue");
const juce::Identifier UseLabel ("UseLabel");
const juce::Identifier UsePost ("UsePost");
const juce::Identifier UseProject ("UseProject");
const juce::Identifier UseTotalProgress ("UseTotalProgress");
const juce::Identifier UseViewport ("UseViewport");
const juce::Identifier Value ("Value");
const juce::Identifier ValueMode ("ValueMode");
const juce::Identifier Version ("Version");
const juce::Identifier Visibility ("Visibility");
const juce::Identifier WaitTime ("WaitTime");
const juce::Identifier Width ("Width");
const juce::Identifier Wildcard ("Wildcard");

// Returns a reference to one shared array that lives until the program ends, so callers may keep
// the reference.
const juce::Array<juce::Identifier>& getAll()
{
    // Built once, on the first call; C++ makes this initialisation thread-safe. The elements are
    // copies of the constants, so a first call made before those are constructed would fix a list
    // of unusable ids for the whole run. The sequence follows the definitions above, and nothing
    // checks the two against each other: an id left out here still compiles.
    static const juce::Array<juce::Identifier> all { ActionType, Assets, Args, Autofocus, ButtonType, BinaryName, CallOnTyping, CheckSubmit, Cleanup, Class, CloseMessage, ContentType, ConfirmClose, Code, Columns, Children, Company, Custom, Data, Directory, DecodeFlac, EmptyText, Enabled, EventTrigger, ExtraHeaders, FailIndex, Filename, FilterFunction, Foldable, Folded, Function, GlobalState, Header, Help, Height, Icon, Image, Inverted, ID, InitValue, Items, LayoutData, Multiline, NumTodo, NoLabel, Overwrite, OperatingSystem, Parameters, ParseArray, ParseJSON, Product, ProjectName, Properties, Required, RelativePath, SaveFile, SelectOnClick, SimulateFileAction, SkipIfNoSource, SkipFirstFolder, SkipIfTrue, Source, SpecialLocation, StyleData, Style, StyleSheet, Subtitle, SupportFullDynamics, Syntax, Target, Tooltip, Text, Trigger, Type, UseChildState, UseGlobalAppData, UseInitValue, UseLabel, UsePost, UseProject, UseTotalProgress, UseViewport, Value, ValueMode, Version, Visibility, WaitTime, Width, Wildcard };
    return all;
}
} // namespace property_ids

// Turns the list into an object for scripts, where ids.Text gives the text "Text".
juce::var createPropertyIdObject()
{
    // The new object is reference counted and has no owner until the var at the end takes it. A
    // return placed in between would leak it.
    auto* object = new juce::DynamicObject();

    // The object keeps its properties in the order they are added, so the list's order becomes the
    // order a script sees when it goes through them.
    for (const auto& id : property_ids::getAll())
        object->setProperty (id, id.toString());

    // The var holds the only reference, so a script that changes its object affects no other
    // caller's.
    return juce::var (object);
}

} // namespace quor::multipage
