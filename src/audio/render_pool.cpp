#include "audio/render_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "audio/render_state.h"
#include "audio/sample_state.h"
#include "audio/track_hits.h"
#include "audio/track_render.h"
#include "song/config.h"

namespace kv {

namespace {

// A worker's own render state and mix buffer. Nothing in it is touched by another thread
// while a round runs.
struct RenderWorker {
  RenderState state;
  std::vector<int32_t> mix;
  bool used = false;  // this round's jobs went into mix
  std::thread thread;
};

}  // namespace

// Worker threads that run one task each round, while the calling thread runs it too.
//
// Rounds follow each other closely while a song exports (a bar's tracks, then its short serial
// part, then the next bar's tracks), and a thread that went to sleep takes long to wake, longest
// on a virtual machine whose idle processor was handed back to the host. So a worker between
// rounds watches for the next one for a short while before it sleeps, and the calling thread
// watches for the workers' end likewise before it sleeps; a thread that watches yields its
// processor at every look, so that it takes nothing from work that is waiting to run.
struct RenderPool {
  static constexpr std::chrono::microseconds kWatch{1000};

  explicit RenderPool(int workerCount) {
    for (int i = 0; i < workerCount; ++i) workers.push_back(std::make_unique<RenderWorker>());
    for (auto& w : workers) {
      w->state.abort = &abort;
      w->thread = std::thread([this, worker = w.get()] { Loop(*worker); });
    }
  }
  ~RenderPool() {
    {
      std::lock_guard lock(mutex);
      stop.store(true, std::memory_order_release);
    }
    wake.notify_all();
    for (auto& w : workers) w->thread.join();
  }
  RenderPool(const RenderPool&) = delete;
  RenderPool& operator=(const RenderPool&) = delete;

  // Runs task(worker) on every worker and task(nullptr) here; returns when all are done.
  template <class Task>
  void Run(Task& run) {
    // The task is handed over by the round's release and taken by the workers' acquire.
    task = &run;
    call = [](const void* t, RenderWorker* w) { (*static_cast<const Task*>(t))(w); };
    running.store(static_cast<int>(workers.size()), std::memory_order_relaxed);
    {
      // Under the lock: a worker that looked and found no round is asleep before this, or sees it.
      std::lock_guard lock(mutex);
      round.fetch_add(1, std::memory_order_release);
    }
    wake.notify_all();
    run(nullptr);
    const auto finished = [&] { return running.load(std::memory_order_acquire) == 0; };
    if (!WatchFor(finished)) {
      std::unique_lock lock(mutex);
      done.wait(lock, finished);
    }
    task = nullptr;
  }

  void Loop(RenderWorker& worker) {
    uint64_t seen = 0;
    const auto called = [&] {
      return stop.load(std::memory_order_acquire) || round.load(std::memory_order_acquire) != seen;
    };
    for (;;) {
      if (!WatchFor(called)) {
        std::unique_lock lock(mutex);
        wake.wait(lock, called);
      }
      if (stop.load(std::memory_order_acquire)) return;
      seen = round.load(std::memory_order_acquire);
      call(task, &worker);
      if (running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // Under the lock: the calling thread has either not yet looked, or is asleep.
        std::lock_guard lock(mutex);
        done.notify_one();
      }
    }
  }

  // Looks for `ready` for a short while; false when it did not come.
  template <class Ready>
  static bool WatchFor(const Ready& ready) {
    const auto until = std::chrono::steady_clock::now() + kWatch;
    while (!ready()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::yield();
    }
    return true;
  }

  std::vector<std::unique_ptr<RenderWorker>> workers;
  std::atomic<bool> abort{false};
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  // This round's task (nothing is allocated to hand it over).
  const void* task = nullptr;
  void (*call)(const void*, RenderWorker*) = nullptr;
  std::atomic<uint64_t> round{0};
  std::atomic<int> running{0};
  std::atomic<bool> stop{false};
};

namespace {

// The studio's pool with `workerCount` workers (made again when the count changed).
RenderPool& PoolOf(Studio& studio, int workerCount) {
  if (!studio.renderPool || static_cast<int>(studio.renderPool->workers.size()) != workerCount) {
    studio.renderPool.reset();
    studio.renderPool =
        Owned<RenderPool>(new RenderPool(workerCount), [](RenderPool* p) { delete p; });
  }
  return *studio.renderPool;
}

// Adds a partial mix in, wrapping as the renderer's own additions do.
void AddPartialMix(int32_t* mix, const int32_t* partial, size_t values) {
  for (size_t i = 0; i < values; ++i)
    mix[i] =
        static_cast<int32_t>(static_cast<uint32_t>(mix[i]) + static_cast<uint32_t>(partial[i]));
}

}  // namespace

int RenderThreadCount(Studio& studio) {
  int threads = ConfigOf(studio).options.renderThreads;
  if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(threads, 1, kMaxRenderThreads);
}

void SetRenderThreads(Studio& studio, int threads) {
  SetChoice(ConfigOf(studio), Choice::kRenderThreads, threads);
  if (RenderWorkerCount(studio) != RenderThreadCount(studio) - 1) studio.renderPool.reset();
}

int RenderWorkerCount(const Studio& studio) {
  return studio.renderPool ? static_cast<int>(studio.renderPool->workers.size()) : 0;
}

void RenderTrackJobs(Studio& studio, int slot, std::vector<TrackJob>& jobs, int32_t* mix,
                     int samplesPerBar, int outputs) {
  RenderState& own = RenderStateOf(studio);
  const int threads = RenderThreadCount(studio);
  // What a render reads lazily is made here, before any worker could be the first to ask.
  ConfigOf(studio);
  Samples(studio);
  const size_t values = static_cast<size_t>(samplesPerBar) * outputs * 2;
  const bool pumped = own.pumpMessages;
  own.pumpMessages = false;
  // Offline, this thread's cancel checks between jobs ask the user, as its renders do.
  std::optional<OfflineRender> offline;
  if (slot < 0) offline.emplace(studio);

  // One job on this thread, into the mix itself or a worker's partial mix.
  const auto render = [&](TrackJob& job, RenderState& state, int32_t* base) {
    MixRegion region{base + static_cast<size_t>(job.output) * samplesPerBar * 2, samplesPerBar};
    const auto begin = std::chrono::steady_clock::now();
    job.result = RenderTrackBar(studio, state, slot, region, job.track, job.bar, job.sign);
    const auto took = std::chrono::steady_clock::now() - begin;
    job.micros = static_cast<int32_t>(std::min<int64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(took).count(), INT32_MAX));
    job.millis = state.trackMillis[job.track];
  };

  // Jobs whose samples are not all loaded render here first, alone: workers never load. A load
  // may pump messages, and a pumped edit may let samples go, so the rest are looked at again.
  for (TrackJob& job : jobs) job.started = false;
  for (bool loaded = true; loaded;) {
    loaded = false;
    for (TrackJob& job : jobs) {
      if (job.started || TrackSamplesReady(studio, job.track, job.bar, own.hits)) continue;
      render(job, own, mix);
      job.started = true;
      loaded = true;
    }
  }
  std::vector<uint32_t>& order = own.jobOrder;
  order.clear();
  for (size_t i = 0; i < jobs.size(); ++i)
    if (!jobs[i].started) order.push_back(static_cast<uint32_t>(i));
  // Heaviest first (std::sort: a stable sort takes memory).
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return jobs[a].weight != jobs[b].weight ? jobs[a].weight > jobs[b].weight : a < b;
  });

  RenderPool* pool = threads > 1 && order.size() > 1 ? &PoolOf(studio, threads - 1) : nullptr;
  std::atomic<bool> stopped{RenderCancelled(studio, own)};
  if (pool != nullptr) {
    pool->abort.store(stopped.load());
    for (auto& w : pool->workers) {
      w->used = false;
      w->state.avx2 = own.avx2;
      w->state.shortcuts = own.shortcuts;
      w->state.scratchFrameLimit = own.scratchFrameLimit;
      w->state.tails = own.tails;
    }
  }
  std::atomic<size_t> next{0};
  const auto work = [&](RenderWorker* worker) {
    for (;;) {
      const size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= order.size()) return;
      TrackJob& job = jobs[order[i]];
      job.result = 0;
      if (stopped.load(std::memory_order_relaxed)) continue;
      if (worker == nullptr) {
        render(job, own, mix);
        // Only this thread sees the user's cancel or a stopped playback: it stops the others.
        if (job.result == 0 && RenderCancelled(studio, own)) {
          stopped.store(true, std::memory_order_relaxed);
          if (pool != nullptr) pool->abort.store(true, std::memory_order_relaxed);
        }
        continue;
      }
      // A worker that gets no job leaves its mix alone.
      if (!worker->used) {
        worker->mix.assign(values, 0);
        worker->used = true;
      }
      render(job, worker->state, worker->mix.data());
    }
  };
  if (pool != nullptr) {
    pool->Run(work);
    for (auto& w : pool->workers)
      if (w->used) AddPartialMix(mix, w->mix.data(), values);
    // Every state takes the room the largest took, so that steady rendering allocates nothing
    // however the tracks fall to the threads next time.
    for (auto& w : pool->workers) own.ReserveLike(w->state);
    for (auto& w : pool->workers) w->state.ReserveLike(own);
  } else {
    work(nullptr);
  }
  own.pumpMessages = pumped;
}

}  // namespace kv
