/*
 * Parses MIDI file bytes through Cursor, which bounds every read to its own range. After the
 * header, each MTrk chunk gets its own cursor, limited to both the chunk's declared length and the
 * bytes actually left. ParseChunk turns channel messages, including those using running status,
 * into packed events with absolute ticks. It skips system-exclusive data and keeps the last tempo
 * and key signature file-wide, and it sums triplet scores of the note-ons. One event total shared
 * across all chunks bounds memory. ReadMidiFile loads the whole file, capped in size, then parses
 * it.
 */
#include "midi/midi_file_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kv {

namespace {

// Big-endian reads over a byte range that never step past its end: a read past the end marks
// the cursor exhausted and gives 0.
struct Cursor {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;

  bool AtEnd() const { return pos >= size; }
  size_t Left() const { return pos < size ? size - pos : 0; }
  uint32_t Byte() {
    if (pos >= size) {
      // Moving to size + 1 sets a read past the end apart from a range consumed exactly; callers
      // test pos > size.
      pos = size + 1;  // past the end: the caller sees AtEnd
      return 0;
    }
    return data[pos++];
  }
  uint32_t Be(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | Byte();
    return v;
  }
  // Never moves beyond size, however large n is.
  void Skip(uint64_t n) { pos = n >= Left() ? size : pos + static_cast<size_t>(n); }
  // With fewer than four bytes left the cursor is exhausted and the tag does not match. Otherwise
  // the four bytes are consumed either way.
  bool Tag(const char* tag) {
    if (Left() < 4) {
      pos = size;
      return false;
    }
    bool same = true;
    for (int i = 0; i < 4; ++i) same = same && data[pos + i] == static_cast<uint8_t>(tag[i]);
    pos += 4;
    return same;
  }
  // A variable-length number: 7 bits per byte, most significant first. Standard files use at
  // most four bytes; a longer run of continuation bytes is read on but adds nothing more.
  uint32_t VarLen() {
    uint32_t v = 0;
    for (int i = 0; !AtEnd(); ++i) {
      const uint32_t b = Byte();
      // Only the first four bytes add bits, but the loop still consumes bytes until one without
      // the continuation bit or the end.
      if (i < 4) v = v << 7 | (b & 0x7F);
      if (!(b & 0x80)) break;
    }
    return v;
  }
};

// System statuses 0xF0 and above get 0, and the caller rejects them as unrecognised.
int DataBytes(uint32_t status) {
  switch (status & 0xF0) {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0:
      return 2;
    case 0xC0:
    case 0xD0:
      return 1;
    default:
      return 0;
  }
}

// Parses one track chunk into `events`, adding its note-on triplet scores to `score`.
std::string ParseChunk(Cursor chunk, MidiFileData& file, size_t& total,
                       std::vector<MidiFileEvent>& events, long& score) {
  uint64_t tick = 0;
  uint32_t status = 0;
  while (!chunk.AtEnd()) {
    // Ticks add up in 64 bits so a long file cannot wrap; they are saturated when stored.
    tick += chunk.VarLen();
    if (chunk.AtEnd()) break;
    uint32_t b = chunk.Byte();
    // System-exclusive data: a length, then that many skipped bytes.
    if (b == 0xF0 || b == 0xF7) {
      chunk.Skip(chunk.VarLen());
      continue;
    }
    if (b == 0xFF) {
      const uint32_t type = chunk.Byte();
      const uint32_t length = chunk.VarLen();
      // min(pos, size) is needed because pos may be size + 1 after a read past the end.
      Cursor meta{chunk.data + std::min(chunk.pos, chunk.size),
                  std::min<size_t>(length, chunk.Left())};
      chunk.Skip(length);
      if (type == 0x51 && meta.size >= 3) {
        const uint32_t us = meta.Be(3);
        // Microseconds per quarter note to tenths of BPM. Example: 500000 gives 1200. A value of 0
        // is ignored to avoid dividing by it.
        if (us != 0) file.tempo = static_cast<int>(600000000u / us);
      } else if (type == 0x59 && meta.size >= 2) {
        // Sharps is a signed byte: negative values are flats.
        file.keySharps = static_cast<int8_t>(meta.Byte());
        file.keyMode = static_cast<int>(meta.Byte());
      }
      continue;
    }
    uint32_t data1 = 0;
    if (b & 0x80) {
      status = b;
      if (DataBytes(status) == 0) return kMsgMidiBadCommand;
      data1 = chunk.Byte();
    } else {
      // Running status: the data byte reuses the previous status.
      if (status == 0) return kMsgMidiBadCommand;  // a data byte before any status
      data1 = b;
    }
    const uint32_t data2 = DataBytes(status) == 2 ? chunk.Byte() : 0;
    // pos exceeds size only when one of the data reads ran past the chunk.
    if (chunk.pos > chunk.size) break;  // the chunk ends inside the message
    if (++total > kMaxMidiFileEvents) return kMsgMidiNoMemory;
    // Ticks beyond 32 bits are clamped to 0xFFFFFFFF.
    const uint32_t at = tick > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(tick);
    events.push_back({status | (data1 & 0x7F) << 8 | (data2 & 0x7F) << 16, at});
    // ticksPerBar is nonzero here because ParseMidiFile refuses a division of 0 before any chunk
    // is read.
    if ((status & 0xF0) == 0x90) score += TripletScore(at % file.ticksPerBar, file.ticksPerBar);
    if (at > file.largestTick) file.largestTick = at;
  }
  return {};
}

}  // namespace

// Measures the distance from the tick to the grid step at or before it, on a 32-step grid and on a
// 24-step grid. Example with 384 ticks per bar and tick 16: the 32-grid step is 12, distance 4;
// the 24-grid step is 16, distance 0; the result is +1.
int TripletScore(uint32_t tickInBar, uint32_t ticksPerBar) {
  const int64_t t = tickInBar, p = ticksPerBar;
  if (p <= 0) return 0;
  const int64_t d32 = std::llabs(t - (t * 32 / p * p) / 32);
  const int64_t d24 = std::llabs(t - (t * 24 / p * p) / 24);
  if (d32 == d24) return 0;
  return d24 < d32 ? 1 : -1;
}

std::string ParseMidiFile(const uint8_t* data, size_t size, MidiFileData& file) {
  file = MidiFileData{};
  Cursor in{data, size};
  if (!in.Tag("MThd")) return kMsgMidiBadHeader;
  const uint32_t headerLength = in.Be(4);
  const uint32_t format = in.Be(2);
  uint32_t trackCount = in.Be(2);
  const uint32_t division = in.Be(2);
  // The cursor went past the end, so the header is shorter than its fixed fields.
  if (in.AtEnd() && in.pos > in.size) return kMsgMidiBadHeader;
  if (format > 1) return kMsgMidiBadFormat;
  // A set top bit means SMPTE timing. Divisions above kMaxMidiDivision are refused with the same
  // message.
  if (division & 0x8000 || division > kMaxMidiDivision) return kMsgMidiSmpte;
  if (division == 0) return kMsgMidiBadHeader;  // no tick has a length
  // Format 0 reads one chunk whatever count the header gives.
  if (format == 0) trackCount = 1;
  file.ticksPerBar = division * 4;
  // Header bytes beyond the six known ones are skipped.
  if (headerLength > 6) in.Skip(headerLength - 6);

  size_t total = 0;
  // Chunks past kMaxMidiFileTracks are never read.
  for (uint32_t n = 0; n < trackCount && n < kMaxMidiFileTracks; ++n) {
    if (!in.Tag("MTrk")) return kMsgMidiBadHeader;
    const uint32_t length = in.Be(4);
    // An empty chunk adds no track and no triplet entry.
    if (length == 0) continue;
    // A length beyond the end of the file reads what the file holds.
    Cursor chunk{in.data + std::min(in.pos, in.size), std::min<size_t>(length, in.Left())};
    in.Skip(length);
    std::vector<MidiFileEvent> events;
    long score = 0;
    std::string error = ParseChunk(chunk, file, total, events, score);
    if (!error.empty()) return error;
    // Chunks without channel events are dropped too, so tracks and triplet keep the same length
    // and order.
    if (events.empty()) continue;
    file.tracks.push_back(std::move(events));
    // A chunk counts as triplet only when its note-ons lean to the 24-step grid overall.
    file.triplet.push_back(score > 0 ? 1 : 0);
  }
  return {};
}

std::string ReadMidiFile(const std::string& path, MidiFileData& file) {
  file = MidiFileData{};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return kMsgMidiOpenError;
  // The file is closed on every return path.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, std::fclose);
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    // Checked before appending, so memory never grows past kMaxMidiFileBytes.
    if (bytes.size() + n > kMaxMidiFileBytes) return kMsgMidiNoMemory;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  if (std::ferror(f)) return kMsgMidiOpenError;
  return ParseMidiFile(bytes.data(), bytes.size(), file);
}

}  // namespace kv
