#pragma once
// The program manager's groups: a group is a folder of freedesktop ".desktop" entries,
// "Start Menu\Programs\NAME" in the Windows folder of the prefix. The suite talks to the program
// manager with command texts ("[CreateGroup(NAME)]", "[AddItem(COMMAND,NAME)]", "[DeleteGroup(NAME)]");
// this is the other end of that conversation.

#include <string>
#include <string_view>

namespace platform {

// The folder of all groups, Windows-style, ending in "\".
std::string programGroupsFolder();

// A group name that names one folder: not empty, no "\", "/" or "..", no control character.
bool validGroupName(std::string_view name);

bool createProgramGroup(std::string_view name);
// Adds an entry that starts the command (a Windows path, with parameters after it) under the title.
bool addProgramItem(std::string_view group, std::string_view command, std::string_view title);
// Removes the group's entries and then its folder. Anything else the folder holds stays, and so does
// the folder with it; a refused name removes nothing.
bool deleteProgramGroup(std::string_view name);

// Carries out one or more bracketed commands as the program manager does; false when one failed or
// was not understood.
bool programManagerExecute(std::string_view commands);

}  // namespace platform
