#include "platform/routine.hpp"

#include <algorithm>
#include <exception>

#include "platform/component.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace ht {

namespace {
// Waits are given in float seconds (0.1f is 0.10000000149) and frame times are sums of doubles:
// a wait that is due within a microsecond is due.
constexpr double kEpsilon = 1e-6;
}  // namespace

void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    Log::Error("A timed routine stopped on an error: {}", e.what());
  } catch (...) {
    Log::Error("A timed routine stopped on an unknown error");
  }
}

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (handle_) handle_.destroy();
    handle_ = o.handle_;
    o.handle_ = nullptr;
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

bool Coroutine::running() const { return RoutineScheduler::current().Running(*this); }

void WaitForSeconds::await_suspend(Routine::Handle h) const {
  auto& engine = Engine::current();
  engine.routines().WaitTime(h, engine.clock().now() + static_cast<double>(seconds));
}

void NextFrame::await_suspend(Routine::Handle h) const {
  auto& engine = Engine::current();
  engine.routines().WaitNextFrame(h, engine.clock().frame_count());
}

void EndOfFrame::await_suspend(Routine::Handle h) const {
  Engine::current().routines().WaitEndOfFrame(h);
}

RoutineScheduler& RoutineScheduler::current() { return Engine::current().routines(); }

RoutineScheduler::~RoutineScheduler() {
  for (Slot& s : slots_)
    if (s.handle) s.handle.destroy();
}

Coroutine RoutineScheduler::Start(Component& owner, Routine routine) {
  Routine::Handle h = routine.release();
  if (!h) return {};
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[slot];
  s.handle = h;
  s.owner = &owner;
  s.stop_requested = false;
  h.promise().slot = slot;
  owner.routines_.push_back(slot);
  ++live_;
  const Coroutine id{slot, s.generation};
  Resume(id);  // the first step runs at once
  return id;
}

bool RoutineScheduler::Running(Coroutine c) const {
  return c.slot < slots_.size() && slots_[c.slot].generation == c.generation &&
         slots_[c.slot].handle && !slots_[c.slot].stop_requested;
}

Coroutine RoutineScheduler::IdOf(Routine::Handle h) const {
  const uint32_t slot = h.promise().slot;
  return {slot, slots_[slot].generation};
}

void RoutineScheduler::Resume(Coroutine c) {
  if (!Running(c)) return;
  Slot* s = &slots_[c.slot];
  ++s->running_depth;
  s->handle.resume();
  s = &slots_[c.slot];  // the routine may have started others and grown the table
  --s->running_depth;
  if (s->handle.done() || s->stop_requested) Finish(c.slot);
}

void RoutineScheduler::Finish(uint32_t slot) {
  Slot& s = slots_[slot];
  if (!s.handle) return;
  // Let go of the owner now: it may be on its way out of the scene.
  if (s.owner) {
    auto& list = s.owner->routines_;
    list.erase(std::remove(list.begin(), list.end(), slot), list.end());
    s.owner = nullptr;
  }
  if (s.running_depth > 0) {  // stopped from inside itself: end once it suspends
    s.stop_requested = true;
    return;
  }
  Routine::Handle h = s.handle;
  s.handle = nullptr;
  s.owner = nullptr;
  s.stop_requested = false;
  s.generation = s.generation + 1 == 0 ? 1 : s.generation + 1;
  free_.push_back(slot);
  --live_;
  h.destroy();  // may run destructors of the routine's locals; the slot is already free
}

void RoutineScheduler::Stop(Coroutine c) {
  if (Running(c)) Finish(c.slot);
}

void RoutineScheduler::StopAll(Component& owner) {
  const std::vector<uint32_t> slots = owner.routines_;
  for (uint32_t slot : slots) Finish(slot);
}

void RoutineScheduler::WaitTime(Routine::Handle h, double due) {
  timed_.push({due, seq_++, IdOf(h)});
}

void RoutineScheduler::WaitNextFrame(Routine::Handle h, int64_t frame) {
  next_frame_.push_back({frame, IdOf(h)});
}

void RoutineScheduler::WaitEndOfFrame(Routine::Handle h) { end_of_frame_.push_back(IdOf(h)); }

void RoutineScheduler::ResumeDue(double now, int64_t frame) {
  // Waits made while this runs are for a later frame: the sequence number and the frame stamp
  // keep them out of this pass.
  const uint64_t seq_limit = seq_;
  next_frame_scratch_.clear();
  next_frame_scratch_.swap(next_frame_);
  for (const FrameWait& w : next_frame_scratch_) {
    if (w.frame < frame) {
      Resume(w.routine);
    } else {
      next_frame_.push_back(w);
    }
  }
  while (!timed_.empty() && timed_.top().due <= now + kEpsilon) {
    const TimedWait w = timed_.top();
    timed_.pop();
    if (w.seq >= seq_limit) {
      timed_later_.push_back(w);  // a zero wait made in this pass: next frame
    } else {
      Resume(w.routine);
    }
  }
  for (const TimedWait& w : timed_later_) timed_.push(w);
  timed_later_.clear();
}

void RoutineScheduler::ResumeEndOfFrame() {
  end_of_frame_scratch_.clear();
  end_of_frame_scratch_.swap(end_of_frame_);
  for (const Coroutine c : end_of_frame_scratch_) Resume(c);
}

}  // namespace ht
