/*
 * Answers step queries from the script, counting every call; the index is bar x 96 + step, and the
 * last value repeats past the end.
 */
#include "effects/effects_test_support.h"

namespace kv::test {

EffectStepValue ScriptedQuery::At(int bar, int step, int effect, int instance) {
  ++calls;
  auto it = script_.find({effect, instance});
  if (it == script_.end() || it->second.empty()) return EffectStepValue{};
  const size_t index = static_cast<size_t>(bar) * 96 + static_cast<size_t>(step);
  return it->second[std::min(index, it->second.size() - 1)];
}

}  // namespace kv::test
