/*
 * Plans and carries out Copy Song Files. PlanSongCopy resolves each track's stored sample name,
 * and each row of every percussion set, into the entry list; NameEntries then gives each entry a
 * destination name, and NameSets does the same for the set files. PlannedFiles turns the plan into
 * files to write, and CopyFiles copies the samples under one progress display before writing the
 * new set files. CopySongSamples stores the new names in the tracks only after all of that
 * succeeded. WriteSongCopy runs it through the copySongFiles hook while WriteSong mode 1 writes
 * the song.
 */
#include "song/copy_song_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "song/copy_song_internal.h"
#include "song/path_resolve.h"
#include "song/song_file.h"
#include "song/song_model.h"

namespace kv {

// ---- Files -----------------------------------------------------------------------------------

bool FileExists(const std::string& path) {
  struct stat st {};
  // Only regular files count: an empty path or a directory gives false.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint64_t FileSize(const std::string& path) {
  struct stat st {};
  // A file that cannot be stat'ed counts as 0 bytes.
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  // Equal strings match without touching the disk; otherwise the same device and inode match, so
  // hard links and differently spelled paths to one file are the same file.
  if (a == b) return true;
  struct stat sa {
  }, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool SameContents(const std::string& a, const std::string& b) {
  // Sizes are compared first, then both files 64 KiB at a time; a file that cannot be opened never
  // matches.
  if (FileSize(a) != FileSize(b)) return false;
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  char ba[65536], bb[65536];
  for (;;) {
    fa.read(ba, sizeof ba);
    fb.read(bb, sizeof bb);
    const std::streamsize na = fa.gcount(), nb = fb.gcount();
    if (na != nb || std::memcmp(ba, bb, static_cast<size_t>(na)) != 0) return false;
    // A zero-length read on both sides with both at end of file means every block matched.
    if (na == 0) return fa.eof() && fb.eof();
  }
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- The plan --------------------------------------------------------------------------------

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // An empty folder leaves the name as it is, and a trailing slash is not doubled: "a/" and
  // "b.wav" give "a/b.wav".
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string StoredName(const char* field, size_t size) {
  // The stored field need not be terminated, so strnlen bounds it by its size.
  return std::string(field, strnlen(field, size));
}

// The file a stored name refers to; the name made absolute when no file is found.
std::string Resolve(const std::string& name, const std::string& folder,
                    const std::vector<std::string>& searchFolders) {
  std::string found = ResolveStoredPath(name, folder, searchFolders);
  return found.empty() ? AbsoluteStoredName(name, folder) : found;
}

bool IsSetTrack(const Song& song, int track) {
  return IsAudioFileTrack(song, track) && song.track(track).isSet;
}

std::string Numbered(const char* format, int n) {
  char name[32];
  std::snprintf(name, sizeof name, format, n);
  return name;
}

// A name in the destination folder is taken by a file the copy reads: writing it would change
// one of the song's own sources.
bool IsSourceInDest(const SongCopyPlan& plan, const std::string& name, int except) {
  // `except` lets an entry ignore its own source, so a file already in the destination under this
  // name does not clash with itself.
  const std::string path = Join(plan.destFolder, name);
  if (!FileExists(path)) return false;
  for (size_t i = 0; i < plan.entries.size(); ++i) {
    const CopyEntry& e = plan.entries[i];
    if (static_cast<int>(i) != except && e.sourceExists && SameFile(e.source, path)) return true;
  }
  for (const SetCopy& s : plan.sets)
    if (s.readable && SameFile(s.source, path)) return true;
  return false;
}

void NameEntries(SongCopyPlan& plan) {
  std::vector<CopyEntry>& entries = plan.entries;
  const int n = static_cast<int>(entries.size());
  for (int i = 0; i < n; ++i) {
    CopyEntry& e = entries[i];
    if (e.source.empty()) continue;
    e.destName = FileNamePart(e.source);
    // Pass one: an entry naming the same file as an earlier one, by equal path or same inode,
    // becomes 255. `repeats` points at the entry that actually copies the file; if the matching
    // earlier entry is itself a repeat, its `repeats` is taken, so no chain forms.
    for (int j = 0; j < i && e.copyState != 255; ++j) {
      const CopyEntry& earlier = entries[j];
      if (earlier.source.empty()) continue;
      const bool same = earlier.source == e.source || (earlier.sourceExists && e.sourceExists &&
                                                       SameFile(earlier.source, e.source));
      if (same) {
        e.copyState = 255;
        e.repeats = earlier.copyState == 255 ? earlier.repeats : j;
      }
    }
    if (e.copyState == 255) continue;
    // A file already in the destination folder keeps its name; others make way for it.
    if (e.sourceExists && SameFile(e.source, Join(plan.destFolder, e.destName))) continue;
    for (int j = 0; j < i && !e.rename; ++j)
      if (!entries[j].source.empty() && entries[j].destName == e.destName) e.rename = true;
    if (IsSourceInDest(plan, e.destName, i)) e.rename = true;
  }
  // Pass two: each renamed entry takes the first wav%05d.wav that is neither a source file in the
  // destination folder nor another entry's current name.
  for (int i = 0; i < n; ++i) {
    CopyEntry& e = entries[i];
    if (!e.rename) continue;
    for (int k = 0; k <= 99999; ++k) {
      const std::string name = Numbered("wav%05d.wav", k);
      bool taken = IsSourceInDest(plan, name, -1);
      for (int j = 0; j < n && !taken; ++j)
        taken = j != i && !entries[j].source.empty() && entries[j].destName == name;
      if (!taken) {
        e.destName = name;
        break;
      }
    }
  }
  // Pass three runs after the renames, so each repeat copies its copier's final name.
  for (CopyEntry& e : entries)
    if (e.copyState == 255) e.destName = entries[e.repeats].destName;
}

void NameSets(SongCopyPlan& plan, int firstSetEntry) {
  std::vector<std::string> named;  // new names of the sets handled so far
  for (size_t k = 0; k < plan.sets.size(); ++k) {
    SetCopy& s = plan.sets[k];
    const int first = firstSetEntry + static_cast<int>(k) * kSetRows;
    for (int r = 0; r < kSetRows; ++r) {
      const CopyEntry& e = plan.entries[first + r];
      // Rows take their entries' final names, which is why NameEntries must run first.
      s.rows[r] = e.source.empty() ? "" : e.destName;
    }
    if (s.duplicateOf >= 0 || !s.readable) continue;
    std::string name = FileNamePart(s.source);
    const std::string dest = Join(plan.destFolder, name);
    bool clash = std::any_of(named.begin(), named.end(),
                             [&](const std::string& n) { return SameIgnoringCase(n, name); });
    // If the name found is the set file itself, it clashes only when the new text differs, so the
    // source set is never rewritten. Names are compared with earlier sets ignoring case.
    if (!clash && SameFile(s.source, dest))
      clash = ReadWholeFile(dest) != PercussionSetText(s.rows);  // never rewrite the source
    else if (!clash)
      clash = IsSourceInDest(plan, name, -1);
    if (clash) {
      s.rename = true;
      for (int n = 0; n <= 99999; ++n) {
        const std::string candidate = Numbered("set%05d.set", n);
        const bool taken =
            std::any_of(named.begin(), named.end(),
                        [&](const std::string& x) { return SameIgnoringCase(x, candidate); }) ||
            IsSourceInDest(plan, candidate, -1);
        if (!taken) {
          name = candidate;
          break;
        }
      }
    }
    s.newName = name;
    named.push_back(name);
  }
  // Duplicates get their original's name last, after every original has been named. Unreadable
  // sets keep an empty newName, so their tracks keep their names.
  for (SetCopy& s : plan.sets)
    if (s.duplicateOf >= 0) {
      for (const SetCopy& original : plan.sets)
        if (original.track == s.duplicateOf) s.newName = original.newName;
    }
}

}  // namespace

SongCopyPlan PlanSongCopy(const Song& song, const CopySource& from, const std::string& destFolder) {
  SongCopyPlan plan;
  plan.destFolder = destFolder;
  plan.entries.resize(kCopyTrackEntries);
  auto fill = [](CopyEntry& e, const std::string& path) {
    e.source = path;
    e.copyState = 1;
    e.sourceExists = FileExists(path);
  };
  for (int t = 0; t < kMaxTracks; ++t) {
    const TrackRecord& r = song.track(t);
    // Entries below kCopyTrackEntries are indexed by track; set tracks, non-audio tracks and empty
    // names leave theirs empty.
    if (!IsAudioFileTrack(song, t) || r.isSet || !r.fileName[0]) continue;
    fill(plan.entries[t],
         Resolve(StoredName(r.fileName, sizeof r.fileName), from.folder, from.searchFolders));
  }
  for (int t = 0; t < kMaxTracks; ++t) {
    if (!IsSetTrack(song, t)) continue;
    const TrackRecord& r = song.track(t);
    SetCopy s;
    s.track = t;
    // Duplicates are found by an exact match of the stored fileName, not by the resolved file.
    for (const SetCopy& earlier : plan.sets)
      if (std::strncmp(song.track(earlier.track).fileName, r.fileName, sizeof r.fileName) == 0) {
        s.duplicateOf = earlier.track;
        break;
      }
    s.source = Resolve(StoredName(r.fileName, sizeof r.fileName), from.folder, from.searchFolders);
    PercussionSetRows rows;
    s.readable = r.fileName[0] && ReadPercussionSetFile(s.source, rows);
    // Row names resolve first in the set file's own folder, then in the search folders.
    std::vector<std::string> folders = {FolderOf(s.source)};
    folders.insert(folders.end(), from.searchFolders.begin(), from.searchFolders.end());
    for (int row = 0; row < kSetRows; ++row) {
      CopyEntry e;
      if (s.readable && !rows[row].empty()) fill(e, Resolve(rows[row], from.folder, folders));
      // Every set appends its full row count even when it is unreadable, so the set's first entry
      // stays at kCopyTrackEntries + k * kSetRows.
      plan.entries.push_back(e);
    }
    plan.sets.push_back(s);
  }
  NameEntries(plan);
  NameSets(plan, kCopyTrackEntries);
  return plan;
}

std::vector<PlannedFile> PlannedFiles(const SongCopyPlan& plan) {
  std::vector<PlannedFile> files;
  for (const CopyEntry& e : plan.entries)
    if (e.copyState == 1 && e.sourceExists)
      files.push_back({e.source, Join(plan.destFolder, e.destName), ""});
  for (const SetCopy& s : plan.sets)
    if (s.duplicateOf < 0 && s.readable)
      files.push_back({"", Join(plan.destFolder, s.newName), PercussionSetText(s.rows)});
  return files;
}

bool WouldReplace(const PlannedFile& file) {
  if (!FileExists(file.destination)) return false;
  if (!file.source.empty())
    return !SameFile(file.source, file.destination) && !SameContents(file.source, file.destination);
  // This makes the same checks CopyOneFile and WriteNewFile make before they ask to replace a
  // file.
  return ReadWholeFile(file.destination) != file.contents;
}

// ---- The copy --------------------------------------------------------------------------------

namespace {

void ShowRename(Studio& studio, const std::string& from, const std::string& to) {
  studio.user.ShowMessage(from + " will be stored as " + to + ".", "Renaming Sample File",
                          Icon::Warning);
}

void StoreName(TrackRecord& r, const std::string& name) {
  // snprintf truncates the name to the field and always terminates it.
  std::snprintf(r.fileName, sizeof r.fileName, "%s", name.c_str());
}

bool CopyFiles(Studio& studio, const std::vector<PlannedFile>& files) {
  CopyProgress progress;
  // The total counts sample copies only; the set files are written after the progress display
  // ends.
  for (const PlannedFile& f : files)
    if (!f.source.empty()) progress.total += FileSize(f.source);
  studio.user.BeginProgress(kCopySongTitle);
  bool ok = true;
  for (const PlannedFile& f : files)
    if (!f.source.empty() && !CopyOneFile(studio, f.source, f.destination, &progress)) {
      ok = false;
      break;
    }
  studio.user.EndProgress();
  for (const PlannedFile& f : files)
    if (ok && f.source.empty()) ok = WriteNewFile(studio, f.destination, f.contents);
  return ok;
}

}  // namespace

bool CopySongSamples(Studio& studio, const CopySource& from) {
  Song& song = studio.song;
  const std::string folder = FolderOf(song.path);
  // A song path with no folder copies into ".". Renames are reported before anything is copied.
  const SongCopyPlan plan = PlanSongCopy(song, from, folder.empty() ? std::string(".") : folder);
  for (const CopyEntry& e : plan.entries)
    if (e.rename && e.copyState == 1) ShowRename(studio, e.source, e.destName);
  for (const SetCopy& s : plan.sets)
    if (s.rename) ShowRename(studio, s.source, s.newName);
  if (!CopyFiles(studio, PlannedFiles(plan))) return false;

  // Only track entries are stored, including repeats and missing files; set rows live in the new
  // set text. Nothing is stored unless CopyFiles succeeded.
  for (int t = 0; t < kCopyTrackEntries; ++t)
    if (plan.entries[t].copyState != 0) StoreName(song.track(t), plan.entries[t].destName);
  for (const SetCopy& s : plan.sets)
    if (!s.newName.empty()) StoreName(song.track(s.track), s.newName);
  return true;
}

bool WriteSongCopy(Studio& studio, const std::string& destPath, const CopySource& from) {
  // The path and title stay changed even when the write fails.
  studio.song.path = destPath;
  studio.song.title = FileNamePart(destPath);
  // The hook is swapped only for the length of WriteSong, so the copy runs inside the write. The
  // previous hook comes back whatever the result. The lambda captures `from` and `studio` by
  // reference, so it must not outlive this call.
  std::function<bool()> saved = std::move(studio.hooks.copySongFiles);
  studio.hooks.copySongFiles = [&] { return CopySongSamples(studio, from); };
  const bool ok = WriteSong(studio, 1);
  studio.hooks.copySongFiles = std::move(saved);
  return ok;
}

}  // namespace kv
