#pragma once
// The backend-independent part of starting the help viewer on a real desktop: turning the
// program's document name ("file:NAME.htm#Anchor") into a file URI inside the help folders,
// and starting a viewer program without a shell. A desktop backend combines the two.

#include <string>
#include <vector>

namespace plat {

// "file:///FOLDER/NAME.htm#Anchor" for the first of folders that holds NAME.htm, or "" when
// none does or the name is not a plain file name (letters, digits, '.', '-', '_'; no path,
// no leading dot). The anchor keeps only letters, digits, '-', '_' and '.'.
std::string ResolveHelpDocument(const std::string& document,
                                const std::vector<std::string>& folders);

// Starts argv[0] (looked up on PATH) with argv as its arguments, no shell involved, and
// does not wait for it; the child is reaped in the background. False if it did not start.
bool StartDetached(const std::vector<std::string>& argv);

}  // namespace plat
