#pragma once
// Finds the file a song's stored sample name refers to on this machine. Names are stored as
// chosen: absolute Linux paths, names relative to the song's folder, or Windows paths
// ("C:\Loops\Kick.WAV") from songs made on Windows. Pure filesystem code, no user interaction.
#include <string>
#include <vector>

namespace kv {

// True for a name that starts with "/" or "\" or with a drive letter and a colon ("C:").
bool IsAbsoluteStoredName(const std::string& name);

// True when the two names differ at most in the case of ASCII letters.
bool SameIgnoringCase(const std::string& a, const std::string& b);

// The folder part of a path (without the trailing separator); empty when there is none.
std::string FolderOf(const std::string& path);

// The name made absolute for messages: a relative name is prefixed with `folder`.
std::string AbsoluteStoredName(const std::string& name, const std::string& folder);

// The path of an existing file for a stored name, or "" when none is found:
//  1. the name as it stands (backslashes turned into "/", a drive letter dropped), a relative
//     name taken inside `folder`;
//  2. otherwise its file-name part, compared without regard to case, in `folder` and then in
//     each of `searchFolders` in order.
std::string ResolveStoredPath(const std::string& name, const std::string& folder,
                              const std::vector<std::string>& searchFolders = {});

}  // namespace kv
