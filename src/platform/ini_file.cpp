#include "platform/ini_file.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/atomic_file.h"

namespace kv {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// One line of profile text as positions into the text.
struct Line {
  enum Kind { kOther, kSection, kKey };
  Kind kind = kOther;
  size_t begin = 0;       // first byte of the line
  size_t contentEnd = 0;  // end of the line without its "\n" or "\r\n"
  size_t next = 0;        // first byte of the next line (text size at the end)
  bool hasBreak = false;  // the line ends in "\n"
  std::string_view name;  // section or key name, trimmed
  size_t valueBegin = 0;  // key lines: first byte after '='
};

Line ScanLine(std::string_view text, size_t begin) {
  Line line;
  line.begin = begin;
  size_t nl = text.find('\n', begin);
  line.hasBreak = nl != std::string_view::npos;
  line.next = line.hasBreak ? nl + 1 : text.size();
  line.contentEnd = line.hasBreak ? nl : text.size();
  if (line.contentEnd > begin && text[line.contentEnd - 1] == '\r') --line.contentEnd;
  std::string_view content = text.substr(begin, line.contentEnd - begin);
  // A byte-order mark in front of the first line is not part of it.
  if (begin == 0 && content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
  std::string_view body = Trim(content);
  if (body.empty() || body.front() == ';') return line;
  if (body.front() == '[') {
    size_t close = body.find(']');
    if (close == std::string_view::npos) return line;
    line.kind = Line::kSection;
    line.name = Trim(body.substr(1, close - 1));
    return line;
  }
  size_t eq = content.find('=');
  if (eq == std::string_view::npos) return line;
  line.kind = Line::kKey;
  line.name = Trim(content.substr(0, eq));
  line.valueBegin = static_cast<size_t>(content.data() - text.data()) + eq + 1;
  return line;
}

// Where a key lives in the first section of its name.
struct Place {
  bool sectionFound = false;
  bool keyFound = false;
  Line keyLine;   // when keyFound
  Line lastLine;  // the section header or the section's last key line
};

Place Find(std::string_view text, std::string_view section, std::string_view key) {
  Place place;
  bool inSection = false;
  for (size_t pos = 0; pos < text.size();) {
    Line line = ScanLine(text, pos);
    pos = line.next;
    if (line.kind == Line::kSection) {
      if (inSection) break;  // only the first section of the name counts
      if (SameName(line.name, section)) {
        inSection = place.sectionFound = true;
        place.lastLine = line;
      }
    } else if (inSection && line.kind == Line::kKey) {
      place.lastLine = line;
      if (SameName(line.name, key)) {
        place.keyFound = true;
        place.keyLine = line;
        break;
      }
    }
  }
  return place;
}

bool Contains(std::string_view s, std::string_view chars) {
  return s.find_first_of(chars) != std::string_view::npos;
}

bool WritableName(std::string_view name) {
  using namespace std::literals;
  return !name.empty() && Trim(name) == name && !Contains(name, "\n\0"sv);
}

// The line break the file already uses, so that added lines match it.
std::string_view LineBreakOf(std::string_view text) {
  size_t nl = text.find('\n');
  return nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r' ? "\r\n" : "\n";
}

// Opens the file for reading; kMissing when there is none, kUnreadable when it is there but
// cannot be read (so that a write never replaces settings it could not see).
enum class Opened { kFile, kMissing, kUnreadable };
Opened OpenForReading(const std::string& path, std::unique_ptr<FILE, int (*)(FILE*)>& file) {
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) return Opened::kMissing;
  if (status.type() != std::filesystem::file_type::regular) return Opened::kUnreadable;
  file.reset(std::fopen(path.c_str(), "rb"));
  return file ? Opened::kFile : Opened::kUnreadable;
}

// Reads the head of an open file into `out`: at most kIniReadLimit bytes, cut back to the last
// whole line when the file goes on. False on a read error.
bool ReadHead(FILE* file, IniText& out) {
  out.text.resize(kIniReadLimit + 1);
  size_t got = std::fread(out.text.data(), 1, out.text.size(), file);
  if (std::ferror(file)) return false;
  out.text.resize(got);
  if (got > kIniReadLimit) {
    out.cut = true;
    out.text.resize(kIniReadLimit);
    size_t nl = out.text.rfind('\n');
    if (nl != std::string::npos) out.text.resize(nl + 1);
  }
  return true;
}

// Copies the rest of `in` from `offset` on to `out`.
bool CopyTail(FILE* in, size_t offset, FILE* out) {
  if (std::fseek(in, static_cast<long>(offset), SEEK_SET) != 0) return false;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    if (std::fwrite(buffer, 1, got, out) != got) return false;
  return !std::ferror(in);
}

}  // namespace

std::optional<std::string> IniLookup(std::string_view text, std::string_view section,
                                     std::string_view key) {
  Place place = Find(text, section, key);
  if (!place.keyFound) return std::nullopt;
  const Line& line = place.keyLine;
  std::string_view value = Trim(text.substr(line.valueBegin, line.contentEnd - line.valueBegin));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  size_t nul = value.find('\0');
  if (nul != std::string_view::npos) value = value.substr(0, nul);
  return std::string(value);
}

bool IniAssign(std::string& text, std::string_view section, std::string_view key,
               std::string_view value) {
  using namespace std::literals;
  if (!WritableName(section) || Contains(section, "]\r"sv)) return false;
  if (!WritableName(key) || Contains(key, "=\r"sv) || key.front() == '[' || key.front() == ';')
    return false;
  if (Contains(value, "\r\n\0"sv)) return false;

  Place place = Find(text, section, key);
  std::string_view br = LineBreakOf(text);
  if (place.keyFound) {
    const Line& line = place.keyLine;
    // The spacing after '=' stays as the file had it.
    size_t at = line.valueBegin;
    while (at < line.contentEnd && IsBlank(text[at])) ++at;
    text.replace(at, line.contentEnd - at, value);
    return true;
  }
  std::string added;
  added.append(key).append("=").append(value).append(br);
  if (place.sectionFound) {
    const Line& after = place.lastLine;
    size_t at = after.next;
    if (!after.hasBreak) {
      text.insert(at, br);
      at += br.size();
    }
    text.insert(at, added);
    return true;
  }
  if (!text.empty() && text.back() != '\n') text.append(br);
  if (!text.empty()) text.append(br);
  text.append("[").append(section).append("]").append(br).append(added);
  return true;
}

IniText IniLoad(const std::string& path) {
  IniText out;
  if (path.empty()) return out;
  std::unique_ptr<FILE, int (*)(FILE*)> file(nullptr, std::fclose);
  Opened opened = OpenForReading(path, file);
  if (opened == Opened::kUnreadable || (opened == Opened::kFile && !ReadHead(file.get(), out))) {
    out = IniText();
    out.readable = false;
  }
  return out;
}

std::string IniGetString(const IniText& ini, std::string_view section, std::string_view key,
                         std::string_view defaultValue, size_t maxChars) {
  std::optional<std::string> value = IniLookup(ini.text, section, key);
  std::string result = value ? std::move(*value) : std::string(defaultValue);
  if (result.size() > maxChars) result.resize(maxChars);
  return result;
}

int IniGetInt(const IniText& ini, std::string_view section, std::string_view key,
              int defaultValue) {
  std::optional<std::string> value = IniLookup(ini.text, section, key);
  if (!value || value->empty()) return defaultValue;
  return ParseLeadingInt(*value);
}

std::string IniReadString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view defaultValue, size_t maxChars) {
  return IniGetString(IniLoad(path), section, key, defaultValue, maxChars);
}

int IniReadInt(const std::string& path, std::string_view section, std::string_view key,
               int defaultValue) {
  return IniGetInt(IniLoad(path), section, key, defaultValue);
}

bool IniWriteString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value) {
  return IniWriteValues(path, {{std::string(section), std::string(key), std::string(value)}});
}

bool IniWriteValues(const std::string& path, const std::vector<IniValue>& values) {
  namespace fs = std::filesystem;
  if (path.empty()) return false;
  std::error_code ec;
  // Write through a link to the file it names, so a linked settings file stays linked.
  fs::path target = path;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    target = fs::canonical(target, ec);
    if (ec) return false;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> in(nullptr, std::fclose);
  IniText ini;
  Opened opened = OpenForReading(target.string(), in);
  if (opened == Opened::kUnreadable || (opened == Opened::kFile && !ReadHead(in.get(), ini)))
    return false;
  // The values go where a read sees them: into the head of a file too large to read whole; the
  // rest of such a file is copied unchanged.
  const size_t headBytes = ini.text.size();
  for (const IniValue& v : values)
    if (!IniAssign(ini.text, v.section, v.key, v.value)) return false;
  // Only the file's own folder is made, never a chain of folders above it.
  if (opened == Opened::kMissing && target.has_parent_path())
    fs::create_directory(target.parent_path(), ec);
  AtomicFile out;
  if (!out.Open(target.string())) return false;
  if (std::fwrite(ini.text.data(), 1, ini.text.size(), out.file()) != ini.text.size() ||
      (ini.cut && !CopyTail(in.get(), headBytes, out.file())))
    return false;
  return out.Commit();
}

bool IniWriteInt(const std::string& path, std::string_view section, std::string_view key,
                 int value) {
  return IniWriteString(path, section, key, std::to_string(value));
}

int ParseLeadingInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (IsBlank(text[i]) || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<int>(value);
}

double ParseLeadingDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (IsBlank(text[i]) || text[i] == '\n')) ++i;
  text.remove_prefix(i);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A second sign is not a number.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) return 0.0;
  double value = 0.0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  if (error != std::errc() || !std::isfinite(value)) return 0.0;
  return negative ? -value : value;
}

std::string FormatOneDecimal(double value) {
  char buffer[64];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  if (error != std::errc()) return "0.0";
  return std::string(buffer, end);
}

}  // namespace kv
