// A file that a run replaces whole or not at all: its path is checked
// before the run does any work, and the text goes to a temporary file
// beside it that is renamed into place only once it is complete, so that a
// write that fails part way (a full disk, a file size limit) leaves the
// older file as it was and an interrupted run leaves no part of a file.
#pragma once

#include <string>

namespace fpbench::peers {

// Whether `path` can be replaced: its folder exists and may be written, and
// the path is absent or a regular file that may be written (a symbolic link
// is followed, and the file it names is replaced), and a temporary file can
// be made beside it (made and removed again). Returns "" or the reason.
std::string CheckReplaceable(const std::string& path);

// Writes `text` to a temporary file beside `path` and renames it into place;
// the replaced file's permissions carry over. The signals that could end the
// process are held back meanwhile, so that none leaves the temporary file
// behind (SIGKILL aside). Returns "" or the reason, the older file untouched.
std::string ReplaceWhole(const std::string& path, const std::string& text);

}  // namespace fpbench::peers
