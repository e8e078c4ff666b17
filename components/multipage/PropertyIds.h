/*
 * Declares one shared identifier per key of a dialog description, so that code names a key through
 * a constant and a misspelling fails to compile instead of silently finding no value. The
 * constants are defined in one source file, and getAll returns them as a list. From that list
 * createPropertyIdObject builds the object that gives scripts the same names. A key declared here
 * reaches scripts only if it is in the list as well.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace quor::multipage
{

/** The keys of a dialog description, each named after its own text. Created once when the
    library loads and never changed: read-only from any thread. */
namespace property_ids
{
// The extern is required: without it each including file would get a constant of its own. With one
// shared object per key, changing a key's text means recompiling only the defining source file.
extern const juce::Identifier ActionType;
extern const juce::Identifier Assets;
extern const juce::Identifier Args;
extern const juce::Identifier Autofocus;
extern const juce::Identifier ButtonType;
extern const juce::Identifier BinaryName;
extern const juce::Identifier CallOnTyping;
extern const juce::Identifier CheckSubmit;
extern const juce::Identifier Cleanup;
extern const juce::Identifier Class;
extern const juce::Identifier CloseMessage;
extern const juce::Identifier ContentType;
extern const juce::Identifier ConfirmClose;
extern const juce::Identifier Code;
extern const juce::Identifier Columns;
extern const juce::Identifier Children;
extern const juce::Identifier Company;
extern const juce::Identifier Custom;
extern const juce::Identifier Data;
extern const juce::Identifier Directory;
extern const juce::Identifier DecodeFlac;
extern const juce::Identifier EmptyText;
extern const juce::Identifier Enabled;
// With the value "OnCall", a marked error on the element does not keep "Next" disabled after jobs
// have finished.
extern const juce::Identifier EventTrigger;
extern const juce::Identifier ExtraHeaders;
extern const juce::Identifier FailIndex;
extern const juce::Identifier Filename;
extern const juce::Identifier FilterFunction;
extern const juce::Identifier Foldable;
extern const juce::Identifier Folded;
extern const juce::Identifier Function;
extern const juce::Identifier GlobalState;
extern const juce::Identifier Header;
extern const juce::Identifier Help;
extern const juce::Identifier Height;
extern const juce::Identifier Icon;
extern const juce::Identifier Image;
extern const juce::Identifier Inverted;
// Ties things together by text: a job belongs to an element when both carry the same non-empty
// "ID", so an element without one never matches a job.
extern const juce::Identifier ID;
extern const juce::Identifier InitValue;
// The property editor passes the entries as one text with a line break between them, not as an
// array.
extern const juce::Identifier Items;
extern const juce::Identifier LayoutData;
extern const juce::Identifier Multiline;
extern const juce::Identifier NumTodo;
extern const juce::Identifier NoLabel;
extern const juce::Identifier Overwrite;
extern const juce::Identifier OperatingSystem;
extern const juce::Identifier Parameters;
extern const juce::Identifier ParseArray;
extern const juce::Identifier ParseJSON;
extern const juce::Identifier Product;
extern const juce::Identifier ProjectName;
extern const juce::Identifier Properties;
extern const juce::Identifier Required;
extern const juce::Identifier RelativePath;
extern const juce::Identifier SaveFile;
extern const juce::Identifier SelectOnClick;
extern const juce::Identifier SimulateFileAction;
extern const juce::Identifier SkipIfNoSource;
extern const juce::Identifier SkipFirstFolder;
extern const juce::Identifier SkipIfTrue;
// The state looks an asset up from this key only when the text is a complete "${id}" reference.
extern const juce::Identifier Source;
extern const juce::Identifier SpecialLocation;
extern const juce::Identifier StyleData;
extern const juce::Identifier Style;
extern const juce::Identifier StyleSheet;
extern const juce::Identifier Subtitle;
extern const juce::Identifier SupportFullDynamics;
extern const juce::Identifier Syntax;
extern const juce::Identifier Target;
extern const juce::Identifier Tooltip;
extern const juce::Identifier Text;
extern const juce::Identifier Trigger;
extern const juce::Identifier Type;
// Set on a container, it nests the children's values: in the property editor the child "Header" of
// the list "Properties" is stored at globalState["Properties"]["Header"], not at the top level.
extern const juce::Identifier UseChildState;
extern const juce::Identifier UseGlobalAppData;
extern const juce::Identifier UseInitValue;
extern const juce::Identifier UseLabel;
extern const juce::Identifier UsePost;
extern const juce::Identifier UseProject;
extern const juce::Identifier UseTotalProgress;
extern const juce::Identifier UseViewport;
extern const juce::Identifier Value;
extern const juce::Identifier ValueMode;
extern const juce::Identifier Version;
extern const juce::Identifier Visibility;
extern const juce::Identifier WaitTime;
extern const juce::Identifier Width;
extern const juce::Identifier Wildcard;

/** Every id above, in the order the script object lists them. */
const juce::Array<juce::Identifier>& getAll();
} // namespace property_ids

/** A new object with one property per id, in the order of getAll, each holding its own name
    as text. Interface scripts that build dialogs get it as the constant "ids". */
juce::var createPropertyIdObject();

} // namespace quor::multipage
