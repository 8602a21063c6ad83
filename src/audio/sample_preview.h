#pragma once
// Internal: the state of a WAV file being previewed (played once in its own format through two
// buffers that take turns).
#include <array>
#include <cstdint>
#include <memory>

#include "audio/mixer_state.h"
#include "audio/wav_file.h"

namespace kv {

struct SamplePreview {
  WavFileInfo file;
  uint32_t bytesLeft = 0;
  uint32_t pieceBytes = 0;
  int outputs = 1;
  std::array<AudioBlock<uint8_t>, 2> buffers;
  // Per buffer one header per output.
  std::array<std::array<mm::WaveHeader, kMaxAudioOutputs>, 2> headers;
  std::array<bool, 2> sent{};
  int next = 0;  // the buffer the next piece goes into
  bool started = false;
};

}  // namespace kv
