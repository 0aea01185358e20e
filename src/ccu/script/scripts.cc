/*
 * Builds the HM script templates as the program starts and keeps them as constants. Parse puts the
 * shared fragments in front of each source and registers id and text, which turn strings from
 * outside into HM script literals. The usual script looks up one object and prints "OK" or the
 * reason before its rows, so the first line decides how a reply is read. kEnumSysVars has no such
 * line, and kReadValues has one for each ID.
 */
#include "ccu/script/scripts.h"

#include <algorithm>
#include <string>

#include "ccu/script/literal.h"

// HM script has its traps:
// - All operators group from the right, so every comparison needs parentheses.
// - A syntax error, such as "else if", runs nothing and reports nothing.
// - A method of a missing object ends the script, except in a condition.
// - The reply's trailer repeats every variable, so values and descriptions stay out of variables.
namespace ostrel::ccu::script {
namespace {

// Fragments that every script can use.
constexpr std::string_view kFragments = R"(
{{- define "asField" -}}
  .Replace("\t", " ").Replace("\r\n", " ").Replace("\r", " ").Replace("\n", " ")
{{- end -}}
{{- define "holdsValue" -}}
  ({{.}}.IsTypeOf(OT_DP)) || (({{.}}.IsTypeOf(OT_VARDP)) || ({{.}}.IsTypeOf(OT_ALARMDP)))
{{- end -}}
)";

// The check comes before the quoting, so an ID that CheckID refuses, such as one with a tab, gives
// an error and no literal.
Result<std::string> IDLiteral(std::string_view id) {
  RETURN_IF_ERROR(CheckID(id));
  return TextLiteral(id);
}

// A mistake in a template ends the program as it starts.
tmpl::Template Parse(std::string_view name, std::string_view source) {
  return tmpl::Template::Parse(name, std::string(kFragments).append(source),
                               {{"id", IDLiteral}, {"text", TextLiteral}})
      .value();
}

}  // namespace

// The argument goes in bare, not as a literal, so it has to be one of the two constants. asField
// replaces "\r\n" before the single characters: "a\r\nb" becomes "a b" with one space.
const tmpl::Template kEnumAspects = Parse("enumAspects", R"(! Enumerating aspects
object eobj = dom.GetObject({{.}});
if (eobj) {
  WriteLine("OK");
  string id;
  foreach (id, eobj.EnumIDs()) {
    object aobj = dom.GetObject(id);
    WriteLine(aobj.ID() # "\t" # aobj.Name() # "\t" # aobj.EnumInfo(){{template "asField"}});
  }
} else {
  WriteLine("Object not found or has wrong type");
}
)");

const tmpl::Template kEnumDevices = Parse("enumDevices", R"(! Enumerating devices
object eobj = dom.GetObject(ID_DEVICES);
if (eobj) {
  WriteLine("OK");
  string id;
  foreach (id, eobj.EnumIDs()) {
    object dobj = dom.GetObject(id);
    WriteLine(dobj.ID() # "\t" # dobj.Name() # "\t" # dobj.Address());
  }
} else {
  WriteLine("Object not found");
}
)");

// Rooms and functions are lists of any length, so each has its own line. For a channel in no room
// that line is empty but still printed, which keeps three lines to a channel.
const tmpl::Template kEnumChannels = Parse("enumChannels", R"(! Enumerating channels
object dobj = dom.GetObject({{id .}});
if (dobj && (dobj.Type() == OT_DEVICE)) {
  WriteLine("OK");
  string id;
  foreach (id, dobj.Channels()) {
    object cobj = dom.GetObject(id);
    WriteLine(cobj.ID() # "\t" # cobj.Name() # "\t" # cobj.Address());
    WriteLine(cobj.ChnRoom());
    WriteLine(cobj.ChnFunction());
  }
} else {
  WriteLine("Object not found or has wrong type");
}
)");

const tmpl::Template kEnumPrograms = Parse("enumPrograms", R"(! Enumerating programs
object eobj = dom.GetObject(ID_PROGRAMS);
if (eobj) {
  WriteLine("OK");
  string id;
  foreach (id, eobj.EnumIDs()) {
    object pobj = dom.GetObject(id);
    WriteLine(pobj.ID() # "\t" # pobj.Name() # "\t" # pobj.PrgInfo(){{template "asField"}} # "\t" #
      pobj.Active() # "\t" # pobj.Visible());
  }
} else {
  WriteLine("Object not found");
}
)");

// "OK" follows the call, so it is printed only once ProgramExecute has returned.
const tmpl::Template kExecProgram = Parse("execProgram", R"(! Executing program
object pobj = dom.GetObject({{id .}});
if (pobj && (pobj.Type() == OT_PROGRAM)) {
  pobj.ProgramExecute();
  WriteLine("OK");
} else {
  WriteLine("Object not found or has wrong type");
}
)");

const tmpl::Template kReadExecTime = Parse("readExecTime", R"(! Reading last execution time
object pobj = dom.GetObject({{id .}});
if (pobj && (pobj.Type() == OT_PROGRAM)) {
  WriteLine("OK");
  WriteLine(pobj.ProgramLastExecuteTime());
} else {
  WriteLine("Object not found or has wrong type");
}
)");

// The pair of type and subtype gives the name: ivtBinary with istAlarm is "ALARM", with istBool
// "BOOL". Any other pair leaves tname empty, and the variable is not listed. The pairs exclude
// each other, so separate ifs suffice.
const tmpl::Template kEnumSysVars = Parse("enumSysVars", R"(! Enumerating system variables
string id;
foreach (id, dom.GetObject(ID_SYSTEM_VARIABLES).EnumIDs()) {
  object sv = dom.GetObject(id);
  if (sv) {
    integer vt = sv.ValueType();
    integer st = sv.ValueSubType();
    string tname = "";
    if ((vt == ivtBinary) && (st == istBool)) { tname = "BOOL"; }
    if ((vt == ivtBinary) && (st == istAlarm)) { tname = "ALARM"; }
    if ((vt == ivtInteger) && (st == istEnum)) { tname = "ENUM"; }
    if ((vt == ivtFloat) && (st == istGeneric)) { tname = "FLOAT"; }
    if ((vt == ivtString) && (st == istChar8859)) { tname = "STRING"; }
    if (tname) {
      WriteLine(id # "\t" # sv.Name() # "\t" # sv.DPInfo(){{template "asField"}} # "\t" #
        sv.ValueMax() # "\t" # sv.ValueUnit() # "\t" # sv.ValueMin() # "\t" #
        sv.Operations() # "\t" # tname # "\t" #
        sv.ValueName0() # "\t" # sv.ValueName1() # "\t" # sv.ValueList());
    }
  }
}
)");

// An ID gives three lines if it can be read and one if not, so the status line tells where the
// next answer begins. "%" must be escaped first, or the "%0A" of a line break would turn into
// "%250A". The text "5%<" is printed as "5%25%3C".
const tmpl::Template kReadValues = Parse("readValues", R"(! Reading values
string id;
foreach (id, {{text .}}) {
  object dp = dom.GetObject(id);
  if (dp) {
    if ({{template "holdsValue" "dp"}}) {
      WriteLine("OK");
      WriteLine(dp.Timestamp().ToInteger());
      WriteLine(dp.Value().ToString().Replace("%", "%25").Replace("\n", "%0A")
        .Replace("\r", "%0D").Replace("<", "%3C"));
    } else {
      WriteLine("Object has wrong type");
    }
  } else {
    WriteLine("Not found");
  }
}
)");

// Must count the same characters that kReadValues replaces.
size_t ValueLineSize(std::string_view text) {
  // kReadValues prints each of these characters as three, such as "%25".
  const auto escaped = [](char c) { return c == '%' || c == '\n' || c == '\r' || c == '<'; };
  // "a%b" has 3 bytes and one such character, so its line "a%25b" has 5.
  return text.size() + 2 * static_cast<size_t>(std::ranges::count_if(text, escaped));
}

// .Value is inserted as script code, whereas .ISEID is checked and quoted. The type test comes
// before State, so the ID of a room, for example, gives an error line and writes nothing.
const tmpl::Template kWriteValue = Parse("writeValue", R"(! Writing value
object sv = dom.GetObject({{id .ISEID}});
if (sv) {
  if ({{template "holdsValue" "sv"}}) {
    sv.State({{.Value}});
    WriteLine("OK");
  } else {
    WriteLine("Object has wrong type");
  }
} else {
  WriteLine("Not found");
}
)");

}  // namespace ostrel::ccu::script
