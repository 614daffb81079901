#pragma once
// Timed routines as C++20 coroutines:
//   Routine Blink() { for (;;) { Toggle(); co_await WaitForSeconds(0.5f); } }
//   StartCoroutine(Blink());
// Waits count game time on the scaled clock, so a time scale of 0 holds them.

#include <cstddef>
#include <cstdint>
#include <queue>
#include <vector>

#include "platform/coroutine.hpp"

namespace ht {

class Component;
class RoutineScheduler;

/// The return type of a routine function. It does nothing until handed to StartCoroutine.
class Routine {
 public:
  struct promise_type {
    uint32_t slot = UINT32_MAX;  // set when the scheduler adopts it
    Routine get_return_object() {
      return Routine(coro::coroutine_handle<promise_type>::from_promise(*this));
    }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

 private:
  friend class RoutineScheduler;
  explicit Routine(Handle h) : handle_(h) {}
  Handle release() {
    Handle h = handle_;
    handle_ = nullptr;
    return h;
  }
  Handle handle_;
};

/// Identifies a running routine for StopCoroutine; reads as finished once it has ended.
struct Coroutine {
  uint32_t slot = UINT32_MAX;
  uint32_t generation = 0;
  bool running() const;
};

/// Resume at the first frame whose game time is at or after now + seconds.
struct WaitForSeconds {
  float seconds;
  explicit WaitForSeconds(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

/// Resume in the next frame, where due routines resume (after Update).
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

/// Resume at the end of this frame, after drawing and before removals.
struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

/// Owns every running routine of one engine. Main thread only.
class RoutineScheduler {
 public:
  RoutineScheduler() = default;
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  Coroutine Start(Component& owner, Routine routine);
  void Stop(Coroutine c);
  void StopAll(Component& owner);
  bool Running(Coroutine c) const;
  size_t running_count() const { return live_; }

  /// Due time waits and next-frame waits (a frame's resume phase).
  void ResumeDue(double now, int64_t frame);
  /// End-of-frame waits.
  void ResumeEndOfFrame();

  // Called by the awaitables of the routine being resumed.
  void WaitTime(Routine::Handle h, double due);
  void WaitNextFrame(Routine::Handle h, int64_t frame);
  void WaitEndOfFrame(Routine::Handle h);

  static RoutineScheduler& current();

 private:
  struct Slot {
    Routine::Handle handle;
    Component* owner = nullptr;
    uint32_t generation = 1;
    bool stop_requested = false;
    int running_depth = 0;
  };
  struct TimedWait {
    double due;
    uint64_t seq;
    Coroutine routine;
    bool operator>(const TimedWait& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };
  struct FrameWait {
    int64_t frame;
    Coroutine routine;
  };

  void Resume(Coroutine c);
  void Finish(uint32_t slot);
  Coroutine IdOf(Routine::Handle h) const;

  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  size_t live_ = 0;
  uint64_t seq_ = 0;
  std::priority_queue<TimedWait, std::vector<TimedWait>, std::greater<TimedWait>> timed_;
  std::vector<TimedWait> timed_later_;
  std::vector<FrameWait> next_frame_, next_frame_scratch_;
  std::vector<Coroutine> end_of_frame_, end_of_frame_scratch_;
};

}  // namespace ht
