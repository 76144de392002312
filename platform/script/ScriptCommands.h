// The script's commands as one table: each command's name, its words and their usage, read
// into a ScriptCommand. The parser (ScriptParser.cpp) splits a line into words and hands them here;
// nothing outside platform/script/ includes this.
#pragma once

#include "platform/script/Script.h"

#include <string>
#include <vector>

namespace plat {

// Reads one command from its words (words[0] is its name) into command; "" on success,
// otherwise the problem, as a script's refusal shows it after "line N: ".
std::string ParseScriptCommand(const std::vector<std::string>& words, const ScriptTargets& targets,
                               ScriptCommand& command);

}  // namespace plat
