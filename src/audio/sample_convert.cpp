/*
 * Converts 16-bit source frames to stereo 16-bit output at a chosen rate ratio, applies gains, and
 * fades the ends of the converted frames. ChooseConvertPath maps the source and output frame
 * counts to a path. ConvertSampleFrames reads frames through Source, which clamps reads past the
 * end to the last available frame. It writes through PutInt with integer gains on the exact paths,
 * or through ScaleFloat with float gains when it interpolates. WidenBytes prepares 8-bit data
 * beforehand, and the fade functions run on the finished output.
 */
#include "audio/sample_convert.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Saturates to the int16 range instead of wrapping, e.g. 40000 becomes 32767.
int16_t Clamp16(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// Reads source frames by index; past the region the extra frame, then the last frame.
struct Source {
  const int16_t* data;
  uint64_t frames;  // including the extra frame when there is one
  int channels;

  // Returns silence when there are no frames. An index past the end reads the last frame, so the
  // neighbour k + 1 of the last frame repeats it unless the extra frame is present. A mono source
  // ignores side and feeds both sides.
  int32_t At(uint64_t k, int side) const {
    if (frames == 0) return 0;
    if (k >= frames) k = frames - 1;
    return data[k * channels + (channels == 2 ? side : 0)];
  }
};

// Gains as integers x 256 for the exact paths; the product is shifted right by 8.
struct IntGains {
  int64_t left, right;
  // Each gain is clamped to [-256, 256], scaled by 256 and truncated, e.g. 0.5 becomes 128 and 1.0
  // becomes 256.
  explicit IntGains(SampleGains g)
      : left(static_cast<int64_t>(std::clamp(g.left, -256.0f, 256.0f) * 256.0f)),
        right(static_cast<int64_t>(std::clamp(g.right, -256.0f, 256.0f) * 256.0f)) {}
};

// Shifting right by 8 undoes the x256 scale, e.g. 1000 * 128 >> 8 = 500, and the result saturates
// to int16.
void PutInt(int16_t* out, uint64_t i, int32_t l, int32_t r, const IntGains& g) {
  out[2 * i] = Clamp16((l * g.left) >> 8);
  out[2 * i + 1] = Clamp16((r * g.right) >> 8);
}

// Multiplies in double, clamps to the int16 range, then truncates toward zero.
int16_t ScaleFloat(int32_t v, float gain) {
  double x = static_cast<double>(v) * gain;
  return static_cast<int16_t>(std::clamp(x, -32768.0, 32767.0));
}

}  // namespace

// The tests run in order, so equal counts (including both zero) pick Copy first. For example,
// 88200 source frames for 44100 output frames gives Every2nd, and 44100 for 88200 gives Double;
// any other ratio interpolates.
ConvertPath ChooseConvertPath(uint64_t srcWanted, uint64_t outWanted) {
  if (srcWanted == outWanted) return ConvertPath::Copy;
  if (srcWanted == 2 * outWanted) return ConvertPath::Every2nd;
  if (srcWanted == 4 * outWanted) return ConvertPath::Every4th;
  if (2 * srcWanted == outWanted) return ConvertPath::Double;
  if (4 * srcWanted == outWanted) return ConvertPath::Quadruple;
  return ConvertPath::Interpolate;
}

// Maps 0..255 to -32768..32512, e.g. 128 becomes 0 and 255 becomes 32512.
void WidenBytes(const uint8_t* bytes, int16_t* out, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i)
    out[i] = static_cast<int16_t>((static_cast<int32_t>(bytes[i]) - 128) * 256);
}

void ConvertSampleFrames(const int16_t* src, uint64_t srcFrames, int channels, bool hasExtra,
                         uint64_t srcWanted, uint64_t outWanted, int16_t* out, uint64_t outFrames,
                         SampleGains gains, UserSeam* pump) {
  // Any channel count other than 2 is read as mono, and the extra frame only counts when at least
  // one region frame exists.
  const Source s{src, srcFrames + (hasExtra && srcFrames ? 1 : 0), channels == 2 ? 2 : 1};
  const IntGains g(gains);
  // Returning before the path is chosen keeps the divisions by outWanted below from seeing zero.
  if (outWanted == 0) return;
  switch (ChooseConvertPath(srcWanted, outWanted)) {
    case ConvertPath::Copy:
    case ConvertPath::Every2nd:
    case ConvertPath::Every4th: {
      // step is 1, 2 or 4 here, and output frame i takes source frame i * step without averaging.
      const uint64_t step = srcWanted / outWanted;
      for (uint64_t i = 0; i < outFrames; ++i)
        PutInt(out, i, s.At(i * step, 0), s.At(i * step, 1), g);
      return;
    }
    case ConvertPath::Double:
      for (uint64_t i = 0; i < outFrames; ++i) {
        // Even outputs copy frame i / 2 and odd ones average it with the next frame, e.g. i = 5
        // averages frames 2 and 3.
        uint64_t k = i / 2;
        int32_t l = s.At(k, 0), r = s.At(k, 1);
        if (i & 1) {
          l = (l + s.At(k + 1, 0)) / 2;
          r = (r + s.At(k + 1, 1)) / 2;
        }
        PutInt(out, i, l, r, g);
      }
      return;
    case ConvertPath::Quadruple:
      for (uint64_t i = 0; i < outFrames; ++i) {
        uint64_t k = i / 4;
        int32_t v[2];
        for (int side = 0; side < 2; ++side) {
          int32_t a = s.At(k, side), b = s.At(k + 1, side);
          // The low two bits pick a quarter point between frames k and k + 1, e.g. i = 6 gives k =
          // 1 and the midpoint of frames 1 and 2.
          switch (i & 3) {
            case 0:
              v[side] = a;
              break;
            case 1:
              v[side] = (3 * a + b) / 4;
              break;
            case 2:
              v[side] = (a + b) / 2;
              break;
            default:
              v[side] = (a + 3 * b) / 4;
              break;
          }
        }
        PutInt(out, i, v[0], v[1], g);
      }
      return;
    case ConvertPath::Interpolate:
      break;
  }
  // step is fractional here, e.g. 48000 / 44100 ≈ 1.0884, so output 10 lands at 10.884: frame 10
  // plus 0.884 of the way to frame 11. This path scales with the float gains, not IntGains.
  const double step = static_cast<double>(srcWanted) / static_cast<double>(outWanted);
  // The output is split into four ranges of ceil(outFrames / 4) frames, e.g. 10 frames give [0,3),
  // [3,6), [6,9) and [9,10).
  const uint64_t quarter = (outFrames + 3) / 4;
  for (uint64_t piece = 0; piece < 4; ++piece) {
    const uint64_t begin = std::min(outFrames, piece * quarter);
    const uint64_t end = std::min(outFrames, begin + quarter);
    for (uint64_t i = begin; i < end; ++i) {
      const double pos = static_cast<double>(i) * step;
      const uint64_t k = static_cast<uint64_t>(pos);
      const double fraction = pos - static_cast<double>(k);
      int32_t v[2];
      for (int side = 0; side < 2; ++side) {
        int32_t a = s.At(k, side), b = s.At(k + 1, side);
        v[side] = static_cast<int32_t>(a + (b - a) * fraction);
      }
      out[2 * i] = ScaleFloat(v[0], gains.left);
      out[2 * i + 1] = ScaleFloat(v[1], gains.right);
    }
    // Messages are pumped after each of the first three ranges, not after the last.
    if (pump && piece < 3) pump->PumpMessages();
  }
}

void FadeInHead16(int16_t* frames, uint64_t count, int attack) {
  // length is count * attack / 512, at most count - 1. For example, 44100 frames with attack 64
  // ramp over 5512 frames; frame k is scaled by k / length, so frame 0 becomes silent.
  if (count < 2 || attack <= 0) return;
  uint64_t length = std::min<uint64_t>(count * static_cast<uint64_t>(attack) / 512, count - 1);
  for (uint64_t k = 0; k < length; ++k)
    for (int side = 0; side < 2; ++side) {
      int64_t v = frames[2 * k + side];
      frames[2 * k + side] =
          static_cast<int16_t>(v * static_cast<int64_t>(k) / static_cast<int64_t>(length));
    }
}

void FadeOutTail16(int16_t* frames, uint64_t count, int release) {
  if (count < 2) return;
  // A negative release counts as 0, and the length is then held between 50 and count - 1 frames,
  // e.g. 1000 frames with release 0 fade over the last 50.
  uint64_t length = static_cast<uint64_t>(std::max(release, 0)) * count / 128;
  length = std::min<uint64_t>(std::max<uint64_t>(length, 50), count - 1);
  for (uint64_t j = 0; j < length; ++j) {
    // j counts back from the last frame, which gets factor 0, so the sample ends in silence.
    uint64_t f = count - 1 - j;
    for (int side = 0; side < 2; ++side) {
      int64_t v = frames[2 * f + side];
      frames[2 * f + side] =
          static_cast<int16_t>(v * static_cast<int64_t>(j) / static_cast<int64_t>(length));
    }
  }
}

}  // namespace kv
