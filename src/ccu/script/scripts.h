#pragma once

#include <cstddef>
#include <string_view>

#include "lib/tmpl/template.h"

// The templates of the client's scripts. Unless stated otherwise, a script prints "OK" and then its
// result, or one line that tells what is wrong. The fields of a line are separated by tabs.
namespace ostrel::ccu::script {

// For the constant ID_ROOMS or ID_FUNCTIONS, a line for each member: ID, name, comment.
extern const tmpl::Template kEnumAspects;

// A line for each device: ID, name, address.
extern const tmpl::Template kEnumDevices;

// For a device's ID, three lines for each channel: ID, name, address; its rooms; its functions.
extern const tmpl::Template kEnumChannels;

// A line for each program: ID, name, description, active, visible.
extern const tmpl::Template kEnumPrograms;

// Both take a program's ID. The second prints a line such as "2024-12-31 23:59:59".
extern const tmpl::Template kExecProgram;
extern const tmpl::Template kReadExecTime;

// No "OK", but a line for each variable: ID, name, description, maximum, unit, minimum, operations,
// type, name of false, name of true, list of values.
extern const tmpl::Template kEnumSysVars;

// For IDs joined by tabs, a reply for each: the time stamp and the percent-encoded value on a line
// each.
extern const tmpl::Template kReadValues;

// The size of the line on which kReadValues prints a value with this text.
size_t ValueLineSize(std::string_view text);

// Takes a record of an ISEID and of a Value that is a literal already.
extern const tmpl::Template kWriteValue;

}  // namespace ostrel::ccu::script
