#include "content/game_sounds.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "arena/agent_controller.hpp"
#include "arena/game_manager.hpp"
#include "arena/projectile_actor.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {

// ---------------------------------------------------------------------------------------------
// Synthesis. Everything is built in float at kGameSoundRate, scaled to a target peak and
// quantised once, so no clip ever reaches the rails.

namespace {

constexpr double kTau = 6.283185307179586;

/// Noise from a fixed seed: the game's own generator is left alone, so sounds never change a
/// seeded game.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  float Next() {  // -1..1
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
  }

 private:
  uint32_t state_;
};

struct Wave {
  std::vector<float> s;
  explicit Wave(float seconds)
      : s(static_cast<size_t>(std::lround(seconds * static_cast<float>(kGameSoundRate)))) {}
  size_t size() const { return s.size(); }
  static double T(size_t i) { return static_cast<double>(i) / kGameSoundRate; }
};

/// 0 → 1 over `attack` seconds, then exp(−(t − attack) / decay).
double Envelope(double t, double attack, double decay) {
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / decay);
}

/// A sine whose frequency glides exponentially from f0 to f1 (Hz) over the wave.
void AddSweep(Wave& w, double f0, double f1, double gain, double attack, double decay) {
  double phase = 0;
  const double n = static_cast<double>(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    const double f = f0 * std::pow(f1 / f0, static_cast<double>(i) / n);
    phase += kTau * f / kGameSoundRate;
    w.s[i] += static_cast<float>(gain * std::sin(phase) * Envelope(Wave::T(i), attack, decay));
  }
}

/// Noise through a one-pole low-pass (`smooth` 0..1: 0 keeps it white).
void AddNoise(Wave& w, uint32_t seed, double smooth, double gain, double attack, double decay) {
  Noise noise(seed);
  double y = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    y = smooth * y + (1 - smooth) * noise.Next();
    w.s[i] += static_cast<float>(gain * y * Envelope(Wave::T(i), attack, decay));
  }
}

enum class Shape { Sine, Triangle, Square };

double Osc(Shape shape, double phase) {
  switch (shape) {
    case Shape::Sine:
      return std::sin(phase);
    case Shape::Triangle:
      return 2 / 3.14159265358979 * std::asin(std::sin(phase));
    case Shape::Square:  // odd harmonics 1, 3, 5: square-ish without the harsh top end
      return std::sin(phase) + std::sin(3 * phase) / 3 + std::sin(5 * phase) / 5;
  }
  return 0;
}

/// A note of `freq` Hz from `start` for `length` seconds, decaying after a short attack.
void AddNote(Wave& w, Shape shape, double freq, double start, double length, double gain,
             double decay) {
  const size_t from = static_cast<size_t>(start * kGameSoundRate);
  const size_t to = std::min(w.size(), static_cast<size_t>((start + length) * kGameSoundRate));
  const double release = 0.008;  // seconds of fade at the note's end, against clicks
  for (size_t i = from; i < to; ++i) {
    const double t = Wave::T(i - from);
    const double left = length - t;
    const double fade = left < release ? left / release : 1;
    w.s[i] +=
        static_cast<float>(gain * Osc(shape, kTau * freq * t) * Envelope(t, 0.004, decay) * fade);
  }
}

/// Scales to `peak`, fades the last 5 ms to zero and quantises.
std::shared_ptr<AudioClip> Finish(std::string name, Wave& w, float peak) {
  float top = 0;
  for (float v : w.s) top = std::max(top, std::fabs(v));
  const float scale = top > 0 ? peak / top : 0;
  const size_t tail = std::min(w.size(), static_cast<size_t>(0.005 * kGameSoundRate));
  std::vector<int16_t> pcm(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    float v = w.s[i] * scale;
    const size_t left = w.size() - 1 - i;
    if (left < tail) v *= static_cast<float>(left) / static_cast<float>(tail);
    pcm[i] = static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
  }
  return AudioClip::FromSamples(std::move(name), std::move(pcm), 1, kGameSoundRate);
}

float LengthOf(std::string_view path) {
  for (const GameSoundSpec& s : kGameSounds)
    if (path == s.path) return s.seconds;
  return 0;
}

// Note frequencies, Hz.
constexpr double kC5 = 523.25, kE5 = 659.26, kG5 = 783.99, kC6 = 1046.50, kG4 = 392.00,
                 kB5 = 987.77, kE6 = 1318.51;

}  // namespace

std::shared_ptr<AudioClip> MakeGameSound(std::string_view path) {
  const float seconds = LengthOf(path);
  if (seconds <= 0) return nullptr;
  Wave w(seconds);
  float peak = 0.7f;
  if (path == "sounds/pop") {
    // A quick downward blip with a breath of noise: a bubble bursting.
    AddSweep(w, 950, 260, 1.0, 0.002, 0.03);
    AddNoise(w, 11, 0.6, 0.15, 0.001, 0.01);
    peak = 0.55f;
  } else if (path == "sounds/coin") {
    AddNote(w, Shape::Square, kB5, 0.0, 0.075, 0.6, 0.2);
    AddNote(w, Shape::Square, kE6, 0.075, 0.225, 0.6, 0.09);
    peak = 0.45f;
  } else if (path == "sounds/hit") {
    // A dull thump under a short crunch.
    AddSweep(w, 170, 55, 1.0, 0.002, 0.05);
    AddNoise(w, 23, 0.75, 0.8, 0.001, 0.025);
    peak = 0.7f;
  } else if (path == "sounds/shot") {
    // A crack of white noise, a darker body and a low punch.
    AddNoise(w, 37, 0.0, 0.7, 0.0005, 0.012);
    AddNoise(w, 41, 0.85, 1.0, 0.001, 0.05);
    AddSweep(w, 120, 50, 0.6, 0.002, 0.04);
    peak = 0.6f;
  } else if (path == "sounds/round_start") {
    const double notes[] = {kC5, kE5, kG5, kC6};
    for (int i = 0; i < 4; ++i) {
      const double at = 0.12 * i;
      AddNote(w, Shape::Triangle, notes[i], at, i == 3 ? 0.64 - at : 0.14, 0.8,
              i == 3 ? 0.18 : 0.1);
    }
    peak = 0.6f;
  } else if (path == "sounds/round_end") {
    const double notes[] = {kG5, kE5, kC5};
    for (int i = 0; i < 3; ++i) AddNote(w, Shape::Triangle, notes[i], 0.16 * i, 0.18, 0.8, 0.12);
    AddNote(w, Shape::Triangle, kC5, 0.48, 0.48, 0.6, 0.25);
    AddNote(w, Shape::Triangle, kG4, 0.48, 0.48, 0.5, 0.25);
    peak = 0.6f;
  } else if (path == "sounds/wipeout") {
    // A deep boom with a dusty tail, and a horn that sinks a fifth: someone is gone.
    AddSweep(w, 110, 38, 1.0, 0.003, 0.22);
    AddNoise(w, 67, 0.9, 0.6, 0.002, 0.12);
    AddSweep(w, 392, 262, 0.35, 0.02, 0.3);
    peak = 0.7f;
  } else if (path == "sounds/click") {
    AddSweep(w, 2200, 1400, 1.0, 0.0005, 0.006);
    AddNoise(w, 53, 0.3, 0.3, 0.0002, 0.003);
    peak = 0.4f;
  }
  return Finish(std::string(path), w, peak);
}

void RegisterGameSounds(AudioSystem& audio) {
  for (const GameSoundSpec& s : kGameSounds) audio.Register(s.path, MakeGameSound(s.path));
}

// ---------------------------------------------------------------------------------------------
// The director

namespace {
double UnscaledNow() { return Engine::current().clock().unscaled_time(); }
}  // namespace

void GameSoundDirector::Awake() {
  AudioSource* src = gameObject().GetComponent<AudioSource>();
  if (!src) src = gameObject().AddComponent<AudioSource>();
  src->playOnAwake = false;
  source_ = src;

  AudioSystem& audio = AudioSystem::Get();
  pop_.clip = audio.Find("sounds/pop");
  coin_.clip = audio.Find("sounds/coin");
  hit_.clip = audio.Find("sounds/hit");
  shot_.clip = audio.Find("sounds/shot");
  start_.clip = audio.Find("sounds/round_start");
  end_.clip = audio.Find("sounds/round_end");
  click_.clip = audio.Find("sounds/click");
  wipeout_.clip = audio.Find("sounds/wipeout");

  start_sub_ = GameManager::StartRoundEvent.Subscribe(*this, [this] { Play(start_, 0); });
  finish_sub_ = GameManager::FinishRoundEvent.Subscribe(*this, [this](bool) { Play(end_, 0); });
  // The player's crowd is team 0; its leader never joins it, so a leader's fall is no loss.
  capture_sub_ = AgentController::CaptureEvent.Subscribe(*this, [this](AgentController& c, int) {
    if (c.Team == 0) Play(pop_, kPopGap);
  });
  death_sub_ = AgentController::DeathEvent.Subscribe(*this, [this](AgentController& c) {
    if (c.Team == 0 && !c.IsLeader()) Play(hit_, kHitGap);
  });
  // Every team's end is heard, the player's own too.
  wipeout_sub_ =
      GameManager::TeamWipedOutEvent.Subscribe(*this, [this](int, int) { Play(wipeout_, 0); });
  payout_sub_ = GameManager::PayoutEvent.Subscribe(*this, [this](int team, float money) {
    if (team == 0 && money > 0) Play(coin_, kCoinGap);
  });
  shot_sub_ = projectileActor::ShotEvent.Subscribe(*this, [this](projectileActor& gun) {
    if (gun.isActiveAndEnabled())
      loudest_shot_ = std::max(loudest_shot_, ShotVolume(gun.transform().position()));
  });
  UISystem::Get().clicked.Subscribe(*this, [this](Selectable&) { Play(click_, 0); });
}

void GameSoundDirector::OnDestroy() {
  GameManager::StartRoundEvent.Unsubscribe(start_sub_);
  GameManager::FinishRoundEvent.Unsubscribe(finish_sub_);
  AgentController::CaptureEvent.Unsubscribe(capture_sub_);
  AgentController::DeathEvent.Unsubscribe(death_sub_);
  GameManager::PayoutEvent.Unsubscribe(payout_sub_);
  projectileActor::ShotEvent.Unsubscribe(shot_sub_);
  GameManager::TeamWipedOutEvent.Unsubscribe(wipeout_sub_);
  // The UI's event belongs to the engine, which may be going too: it drops the handler of a
  // removed owner by itself.
}

void GameSoundDirector::Play(Clip& c, double gap, float volume) {
  AudioSource* src = source_.get();
  if (!c.clip || !src || !src->isActiveAndEnabled()) return;
  const double now = UnscaledNow();
  if (now - c.last < gap) return;
  c.last = now;
  src->PlayOneShot(c.clip, volume);
}

float GameSoundDirector::ShotVolume(Vector3 at) {
  const Camera* camera = Camera::main();
  if (!camera) return 0.5f;
  const float d = Vector3::Distance(camera->transform().position(), at);
  return 0.8f * std::max(0.0f, 1 - d / kShotHearing);
}

void GameSoundDirector::LateUpdate() {
  if (loudest_shot_ > 0) Play(shot_, kShotGap, loudest_shot_);
  loudest_shot_ = 0;
}

void InstallGameSounds(Engine& engine) {
  RegisterGameSounds(engine.Service<AudioSystem>());
  // A director in every scene: it listens to that scene's events and goes with it, so leaving
  // a mode (which ends every survivor) never leaves the game without one.
  engine.AddSceneHook([](const std::string&) {
    GameObject::Create("GameSounds")->AddComponent<GameSoundDirector>();
  });
}

}  // namespace ht
