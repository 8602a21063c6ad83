// Which frames of a hit's processed region the filter and gain stage has filtered values for,
// and with which settings: echoes and later hits of the same processed frames take them again.
#include <algorithm>

#include "audio/render_state.h"

namespace kv {

bool FilterCache::Holds(int begin, int end, const Settings& settings) const {
  // The last range starting at or before `begin`.
  auto it = std::upper_bound(ranges.begin(), ranges.end(), begin,
                             [](int frame, const Range& r) { return frame < r.begin; });
  if (it == ranges.begin()) return false;
  --it;
  return it->end >= end && it->settings == settings;
}

bool FilterCache::Overlaps(int begin, int end) const {
  for (const Range& r : ranges)
    if (r.begin < end && begin < r.end) return true;
  return false;
}

void FilterCache::Forget(int begin, int end) {
  if (ranges.empty() || ranges.back().end <= begin) return;  // the usual case: beyond them all
  kept_.clear();
  for (const Range& r : ranges) {
    if (r.end <= begin || r.begin >= end) {
      kept_.push_back(r);
      continue;
    }
    if (r.begin < begin) kept_.push_back({r.begin, begin, r.settings});
    if (r.end > end) kept_.push_back({end, r.end, r.settings});
  }
  ranges.swap(kept_);
}

void FilterCache::Store(int begin, int end, const Settings& settings) {
  Forget(begin, end);
  auto it = std::upper_bound(ranges.begin(), ranges.end(), begin,
                             [](int frame, const Range& r) { return frame < r.begin; });
  it = ranges.insert(it, {begin, end, settings});
  // Join the neighbours that touch it with the same settings.
  if (auto after = it + 1;
      after != ranges.end() && after->begin == end && after->settings == settings) {
    it->end = after->end;
    ranges.erase(after);
  }
  if (it != ranges.begin()) {
    auto before = it - 1;
    if (before->end == begin && before->settings == settings) {
      before->end = it->end;
      ranges.erase(it);
    }
  }
}

}  // namespace kv
