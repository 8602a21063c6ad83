// Previewing a WAV file chosen in a file dialog: the outputs are opened in the file's own
// format and the file is played once, a piece of one bar's bytes at a time, at half level.
#include "audio/sample_preview.h"

#include <cstring>
#include <new>

#include "audio/audio_devices.h"
#include "audio/live_stream.h"
#include "audio/mixer.h"
#include "audio/render_state.h"
#include "audio/sample_load.h"

namespace kv {

namespace {

// 8-bit data is unsigned around 128, so v / 2 + 64 halves about the centre, e.g. 255 becomes 191
// and 128 stays 128. 16-bit values go through memcpy because the bytes may be unaligned, and an
// odd trailing byte is left as is.
void Halve(uint8_t* data, uint32_t bytes, int bits) {
  if (bits == 8) {
    for (uint32_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(data[i] / 2 + 64);
    return;
  }
  for (uint32_t i = 0; i + 1 < bytes; i += 2) {
    int16_t v;
    std::memcpy(&v, data + i, 2);
    v = static_cast<int16_t>(v / 2);
    std::memcpy(data + i, &v, 2);
  }
}

// Reads the next piece into buffer `b` and queues it on every output; false at the end.
bool SendPiece(Studio& studio, SamplePreview& p, int b) {
  if (p.bytesLeft == 0) return false;
  const uint32_t want = std::min(p.bytesLeft, p.pieceBytes);
  const int64_t got = RiffRead(p.file.file, p.buffers[b].data.get(), want);
  const uint32_t align = p.file.format.blockAlign ? p.file.format.blockAlign : 1;
  // The bytes are cut down to whole blocks, e.g. 1002 bytes with blockAlign 4 send 1000. A read
  // that yields nothing ends the preview's data.
  const uint32_t bytes = got > 0 ? static_cast<uint32_t>(got) / align * align : 0;
  if (bytes == 0) {
    p.bytesLeft = 0;
    return false;
  }
  // A read shorter than asked is treated as the end of the data.
  p.bytesLeft = bytes < want ? 0 : p.bytesLeft - bytes;
  Halve(p.buffers[b].data.get(), bytes, p.file.format.bitsPerSample);
  AudioDevices& d = DevicesOf(studio);
  for (int o = 0; o < p.outputs; ++o) {
    mm::WaveHeader& h = p.headers[b][o];
    h.data = p.buffers[b].data.get();
    h.length = bytes;
    // A header whose write fails is marked done, so Finished does not wait on it.
    if (d.outputs[o]->Write(h) != mm::MmResult::Ok) h.done.store(true);
  }
  p.sent[b] = true;
  return true;
}

// A buffer is free again only when every output has finished its header.
bool Finished(const SamplePreview& p, int b) {
  for (int o = 0; o < p.outputs; ++o)
    if (!p.headers[b][o].done.load()) return false;
  return true;
}

}  // namespace

int StartSamplePreview(Studio& studio, const std::string& path) {
  MixerState& m = MixerOf(studio);
  // No preview starts while the mixer plays or notes are being recorded. The function returns 0
  // when the preview did not start and 1 when it did.
  if (m.playing || RenderStateOf(studio).noteRecording) return 0;
  StopSamplePreview(studio);
  auto p = std::make_unique<SamplePreview>();
  if (OpenWavFile(studio, path, p->file, true, false, std::string()) != kWavOk) return 0;
  const WavFormat& f = p->file.format;
  if ((f.bitsPerSample != 8 && f.bitsPerSample != 16) || f.channels < 1 || f.channels > 2 ||
      f.samplesPerSec == 0) {
    RiffClose(p->file.file);
    return 0;
  }
  const int outputs = std::clamp(OutputCount(studio), 1, kMaxAudioOutputs);
  CloseLiveStream(studio);  // the preview takes the outputs
  if (!OpenAudio(studio, f.channels, f.bitsPerSample / 8, static_cast<int>(f.samplesPerSec), false,
                 2, outputs)) {
    RiffClose(p->file.file);
    return 0;
  }
  p->outputs = outputs;
  const uint32_t align = f.channels * (f.bitsPerSample / 8u);
  const uint32_t spb = static_cast<uint32_t>(std::max(SamplesPerBar(studio.song), 1));
  // Each piece holds four bytes per frame of one bar, rounded down to whole blocks and at least
  // one block, e.g. 88200 frames with blockAlign 4 give 352800 bytes.
  p->pieceBytes = std::max(spb * 4 / align * align, align);
  p->bytesLeft = p->file.dataSize / align * align;
  for (auto& buffer : p->buffers) {
    buffer.data.reset(new (std::nothrow) uint8_t[p->pieceBytes]());
    if (!buffer.data) {
      CloseAudio(studio);
      RiffClose(p->file.file);
      studio.user.ShowMessage(kMsgAllocatingBuffers, studio.appTitle, Icon::Stop);
      return 0;
    }
    buffer.count = p->pieceBytes;
    ++studio.blocks.allocated;
  }
  // The file is positioned at the data chunk before the first piece is read.
  RiffSeek(p->file.file, p->file.dataOffset, SEEK_SET);
  m.preview = std::move(p);
  RenderStateOf(studio).previewing = true;
  // Buffer 0 is queued before StartAudio, and next moves to 1 only if a piece went out.
  if (SendPiece(studio, *m.preview, 0)) m.preview->next = 1;
  StartAudio(studio);
  m.preview->started = true;
  return 1;
}

void SamplePreviewTick(Studio& studio) {
  MixerState& m = MixerOf(studio);
  if (!m.preview) return;
  SamplePreview& p = *m.preview;
  // Finished buffers are marked free first. Then free buffers are refilled in turn until the next
  // one is still busy or the data runs out.
  for (int b = 0; b < 2; ++b)
    if (p.sent[b] && Finished(p, b)) p.sent[b] = false;
  while (!p.sent[p.next] && SendPiece(studio, p, p.next)) p.next ^= 1;
  // The preview stops by itself once both buffers are idle and no data is left.
  if (!p.sent[0] && !p.sent[1] && p.bytesLeft == 0) StopSamplePreview(studio);
}

void StopSamplePreview(Studio& studio) {
  MixerState& m = MixerOf(studio);
  if (!m.preview) return;
  CloseAudio(studio);  // marks every queued buffer done before the buffers go
  for (auto& buffer : m.preview->buffers) {
    if (!buffer.data) continue;
    buffer.data.reset();
    // Each release is counted to match the allocation counted in StartSamplePreview.
    ++studio.blocks.released;
  }
  RiffClose(m.preview->file.file);
  m.preview.reset();
  RenderStateOf(studio).previewing = false;
}

bool IsPreviewing(Studio& studio) {
  return studio.mixer && studio.mixer->preview != nullptr;
}

}  // namespace kv
