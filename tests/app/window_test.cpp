// The window front end: input mapping, the title screen, and (with a display) whole windowed
// runs: an autoplayed round's screenshot, clicks on the play control, resizing, pause, dev keys.
// Window tests need X: run them under `xvfb-run -a -s "-screen 0 1920x1080x24"`.

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/gl_screenshot.hpp"
#include "app/play.hpp"
#include "app/window.hpp"
#include "arena/agent_controller.hpp"
#include "arena/game_manager.hpp"
#include "arena_ui/ui_manager.hpp"
#include "campaign/enemy.hpp"
#include "campaign/game_manage.hpp"
#include "campaign/hp_show.hpp"
#include "campaign/player.hpp"
#include "campaign/progress.hpp"
#include "campaign/zombie.hpp"
#include "content/arena_scene.hpp"
#include "content/campaign_level.hpp"
#include "content/campaign_menu.hpp"
#include "content/title_scene.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/input.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/screen.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/ui_system.hpp"

// POSIX leaves it to the program to declare `environ`. RunProgram walks this null-terminated list
// of "NAME=value" strings to build the environment of the child process.
extern char** environ;

namespace ht {
namespace {

namespace fs = std::filesystem;

// A variable that is set but empty counts as no display, and either X11 or Wayland will do. Only
// the variables are looked at; no connection is tried.
bool HaveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

// This has to be a macro used straight in the test body: GTEST_SKIP returns from the function it
// stands in, so inside a helper it would leave the helper and the test would run on.
#define REQUIRE_DISPLAY()                                                              \
  if (!HaveDisplay())                                                                  \
  GTEST_SKIP() << "no DISPLAY: run the window tests under xvfb-run -a -s \"-screen 0 " \
                  "1920x1080x24\""

// The link names the running test binary, so the program is looked for in the same folder whatever
// the working directory is.
fs::path ProgramPath() { return fs::read_symlink("/proc/self/exe").parent_path() / "hordetown"; }

// `exit_code` keeps -1 when the pipe can't be made, and is also -1 when the child did not exit by
// itself, for example when a signal ended it.
struct ProgramResult {
  int exit_code = -1;
  std::string output;  // stdout and stderr together
};

/// Runs the built program with `args`, without `unset` in its environment; no shell.
ProgramResult RunProgram(const std::vector<std::string>& args,
                         const std::vector<std::string>& unset = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    // Whole names are compared, not prefixes or parts: unsetting DISPLAY does not take
    // WAYLAND_DISPLAY with it.
    const std::string key = kv.substr(0, kv.find('='));
    if (std::find(unset.begin(), unset.end(), key) == unset.end()) env.push_back(kv);
  }
  // execve wants arrays of raw pointers ending in null. The pointers lead into the strings of
  // `env` and `all`, so each vector must be complete before its pointers are taken; growing it
  // later could move the strings.
  std::vector<char*> envp, argv;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = ProgramPath().string();
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  for (auto& s : all) argv.push_back(s.data());
  argv.push_back(nullptr);

  int fds[2];
  ProgramResult r;
  if (pipe(fds) != 0) return r;
  // The arrays are built before the fork, so the child has nothing left to allocate and makes
  // plain system calls up to execve.
  const pid_t pid = fork();
  if (pid == 0) {
    // Both streams go into the one pipe, which is how a test can count the lines of stdout and
    // stderr together.
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. `_exit` skips the exit handlers and stdio buffers copied
    // from the test process, which would otherwise run or be written a second time.
    _exit(127);
  }
  // The parent must drop its own write end, or `read` would never report end of file and the loop
  // below would hang. The output is drained before waitpid, because a child that fills the pipe
  // blocks until somebody reads.
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Newlines are counted, so a last line without one is not: "a\nb" gives 1. The one-line checks
// therefore also require the closing newline.
int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

// The process id keeps test runs that go on at the same time apart. Asking for the same name again
// within one process empties the folder and returns the same path, and removing it at the end is
// left to the caller.
fs::path TempDir(const std::string& name) {
  fs::path d = fs::temp_directory_path() /
               ("hordetown_window_test_" + name + "_" + std::to_string(getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// A missing widget is recorded as a failure without stopping the test, and an empty rectangle is
// returned so that callers need no check of their own.
Rect ScreenRectOf(const std::string& objectName) {
  if (GameObject* o = GameObject::Find(objectName))
    if (auto* rt = o->GetComponent<RectTransform>()) return rt->GetScreenRect();
  ADD_FAILURE() << "no widget " << objectName;
  return {};
}

// ---------------------------------------------------------------------------------------------
// Without a display

TEST(WindowInput, SizeFlagTakesWidthByHeightWithinLimits) {
  // `w` and `h` are compared only when `ok` is true; refused sizes carry zeros as filler.
  struct Case {
    const char* text;
    bool ok;
    int w, h;
  };
  // The limits are tried from both sides: 320 and 16384 pass while 319 and 16385 do not.
  // "16OOx900" holds two letters O in place of zeros, and 99999999999 is too large for a 32-bit
  // int.
  const Case cases[] = {
      {"1600x900", true, 1600, 900},  {"1280X720", true, 1280, 720},
      {"320x320", true, 320, 320},    {"16384x16384", true, 16384, 16384},
      {"319x720", false, 0, 0},       {"16385x720", false, 0, 0},
      {"1600", false, 0, 0},          {"x900", false, 0, 0},
      {"1600x", false, 0, 0},         {"-1600x900", false, 0, 0},
      {"1600x900x2", false, 0, 0},    {"16OOx900", false, 0, 0},
      {"99999999999x9", false, 0, 0}, {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    // No accepted size can be -1, so finding it afterwards proves that the parser wrote nothing.
    int w = -1, h = -1;
    EXPECT_EQ(ParseWindowSize(c.text, w, h), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(w, c.w) << c.text;
      EXPECT_EQ(h, c.h) << c.text;
    } else {
      EXPECT_EQ(w, -1) << c.text << ": a refused size must leave the outputs alone";
    }
  }
}

TEST(WindowInput, MovementAndMenuKeysMapToTheGamesKeys) {
  EXPECT_EQ(KeyFromGlfw(GLFW_KEY_W), Key::W);
  EXPECT_EQ(KeyFromGlfw(GLFW_KEY_A), Key::A);
  EXPECT_EQ(KeyFromGlfw(GLFW_KEY_S), Key::S);
  EXPECT_EQ(KeyFromGlfw(GLFW_KEY_D), Key::D);
  EXPECT_EQ(KeyFromGlfw(GLFW_KEY_Z), Key::Z);
  EXPECT_EQ(KeyFromGlfw(GLFW_KEY_9), Key::Alpha9);
  EXPECT_EQ(KeyFromGlfw(GLFW_KEY_UP), Key::UpArrow);
  EXPECT_EQ(KeyFromGlfw(GLFW_KEY_LEFT), Key::LeftArrow);
  EXPECT_EQ(KeyFromGlfw(GLFW_KEY_TAB), Key::Tab);
  EXPECT_EQ(KeyFromGlfw(GLFW_KEY_ESCAPE), Key::Escape);
  EXPECT_EQ(KeyFromGlfw(GLFW_KEY_ENTER), Key::Return);
  EXPECT_EQ(KeyFromGlfw(GLFW_KEY_F12), Key::F12);
  EXPECT_EQ(KeyFromGlfw(GLFW_KEY_DELETE), Key::Delete);
  EXPECT_EQ(KeyFromGlfw(GLFW_KEY_INSERT), Key::Insert);
  // A key that the game has no use for must come out as None and not as some neighbouring key.
  EXPECT_EQ(KeyFromGlfw(GLFW_KEY_PRINT_SCREEN), Key::None);
}

TEST(WindowInput, StickDeadZoneReadsZeroAtRestAndFullAtTheEdge) {
  const float dz = Window::kStickDeadZone;
  // This pair is about 0.141 long, so the expectation depends on `kStickDeadZone` being larger
  // than that.
  EXPECT_EQ(ApplyDeadZone({0.1f, -0.1f}, dz).sqrMagnitude(), 0);
  EXPECT_EQ(ApplyDeadZone({0, 0}, dz).sqrMagnitude(), 0);
  const Vector2 full = ApplyDeadZone({0, -1}, dz);
  EXPECT_NEAR(full.y, -1, 1e-5);
  EXPECT_NEAR(full.x, 0, 1e-5);
  // Just past the dead zone the stick starts from zero, not from a jump, and keeps its heading.
  const Vector2 small = ApplyDeadZone({0.6f * (dz + 0.05f), 0.8f * (dz + 0.05f)}, dz);
  // (0.6, 0.8) has length 1, so the stick is pushed exactly 0.05 past the zone. What is left of
  // the range is stretched back to 0..1: with a zone of 0.2, for example, the result would be 0.05
  // / 0.8 = 0.0625.
  EXPECT_NEAR(small.magnitude(), 0.05f / (1 - dz), 1e-4);
  EXPECT_NEAR(small.y / small.x, 0.8f / 0.6f, 1e-3);
  // A diagonal pad whose corners read past 1 is held to unit length.
  EXPECT_NEAR(ApplyDeadZone({1, 1}, dz).magnitude(), 1, 1e-5);
}

/// The title screen, headless: its buttons are pressed with the pointer, as a player would.
class TitleScreen : public ::testing::Test {
 protected:
  // The buttons load other scenes by name, so those scenes are registered as well as the title.
  // One frame is played after loading, before a test looks up any widget.
  void SetUp() override {
    RegisterTitleScene(engine);
    RegisterArenaScene(engine);
    RegisterCampaignLevelScene(engine);
    RegisterCampaignMenuScene(engine);
    engine.LoadScene("title");
    engine.Frame(1.0 / 60);
  }
  // Press and release each get a frame of their own, so the UI sees the button go down and then up
  // at the same point. The effect of the click can be checked as soon as this returns.
  void ClickAt(Vector2 p) {
    engine.input().ReportPointer(p, true);
    engine.Frame(1.0 / 60);
    engine.input().ReportPointer(p, false);
    engine.Frame(1.0 / 60);
  }
  Engine engine;
};

TEST_F(TitleScreen, CampaignOpensTheMenuWhosePlayAndTitleControlsWork) {
  // Rectangles are looked up anew after each change of scene, since the widgets belong to the
  // scene that is active at that moment.
  ClickAt(ScreenRectOf("ButtonCampaign").center());
  EXPECT_EQ(engine.active_scene(), "menu");
  ClickAt(ScreenRectOf("ButtonMenuPlay").center());
  EXPECT_EQ(engine.active_scene(), "game");
  // Fatal, because the next line reads through the instance.
  ASSERT_TRUE(campaign::gameManage::instance);
  EXPECT_TRUE(campaign::gameManage::instance->MainUI->activeInHierarchy());
  ClickAt(ScreenRectOf("ButtonMenu").center());
  EXPECT_EQ(engine.active_scene(), "menu");
  EXPECT_FALSE(campaign::gameManage::instance);  // the menu sets every level up afresh
  ClickAt(ScreenRectOf("ButtonMenuTitle").center());
  EXPECT_EQ(engine.active_scene(), "title");
}

TEST_F(TitleScreen, ArenaLoadsTheArenaAndQuitAsksToClose) {
  EXPECT_FALSE(engine.quit_requested());
  // Quitting merely raises a request that the owner of the engine may act on. The engine itself
  // keeps running, which is why the arena button can still be pressed afterwards.
  ClickAt(ScreenRectOf("ButtonQuit").center());
  EXPECT_TRUE(engine.quit_requested());
  ClickAt(ScreenRectOf("ButtonArena").center());
  EXPECT_EQ(engine.active_scene(), "arena");
  EXPECT_TRUE(GameManager::instance);
}

TEST(WindowProgram, WithoutADisplayItSaysSoInOneLineAndFails) {
  ASSERT_TRUE(fs::exists(ProgramPath())) << "build the hordetown program next to the tests";
  // The first set has no arguments at all, so the plain start is covered as well as a direct start
  // into the arena.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"arena", "--autoplay"}}) {
    const ProgramResult r = RunProgram(args, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_EQ(Lines(r.output), 1) << r.output;
    EXPECT_NE(r.output.find("no display"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("hordetown simulate"), std::string::npos) << r.output;
  }
}

TEST(WindowProgram, BadFlagsAndValuesAreOneLineAndExitTwo) {
  ASSERT_TRUE(fs::exists(ProgramPath())) << "build the hordetown program next to the tests";
  // 18446744073709551616 is 2^64, one more than an unsigned 64-bit seed can hold. `--screenshot`
  // is refused here where it stands without `--frames`; the screenshot test at the end passes
  // both.
  const std::vector<std::vector<std::string>> cases = {
      {"--size", "big"},
      {"--size", "100x100"},
      {"--screenshot", "x.png"},
      {"--frames", "0"},
      {"--size", "800x600", "simulate"},
      // Values out of range are refused, never
      // clamped or taken as something else.
      {"simulate", "--seed", "-1"},
      {"simulate", "--seed", "18446744073709551616"},
      {"simulate", "--seed", ""},
      {"--seed", "1x"},
      {"simulate", "--rewards", "Bogus"},
      {"simulate", "--rewards", "Speed,x2"},
      {"simulate", "--teams", "9"},
      {"simulate", "--teams", "0"},
      {"simulate", "--mode", "campaign", "--rounds", "2"},
      {"simulate", "--mode", "campaign", "--teams", "3"},
      {"simulate", "--levels", "2"},
      {"simulate", "--mode", "campaign", "--levels", "0"},
      {"simulate", "--mode", "campaign", "--level-seconds", "0"},
      {"simulate", "--upgrades"},
      {"simulate", "--city", "huge"},
      {"--city", "small"},
      {"simulate", "--threads", "0"},
      {"--threads", "65"},
      {"simulate", "--threads", "two"}};
  for (const auto& args : cases) {
    // The display variables are removed here too, so code 2 in place of 1 shows that arguments are
    // checked before a display is looked for.
    const ProgramResult r = RunProgram(args, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(r.exit_code, 2) << args[0] << ": " << r.output;
    EXPECT_EQ(Lines(r.output), 1) << args[0] << ": " << r.output;
  }
}

TEST(WindowProgram, SimulateCampaignPrintsItsLinesAndASecondRunGoesOn) {
  ASSERT_TRUE(fs::exists(ProgramPath())) << "build the hordetown program next to the tests";
  const fs::path dir = TempDir("simulate_campaign");
  // Both runs get the same arguments and the same data folder, so the progress saved by the first
  // is the only thing that can make the second differ.
  const std::vector<std::string> args = {"simulate", "--mode", "campaign",   "--json",
                                         "--seed",   "4",      "--bot",      "greedy",
                                         "--levels", "1",      "--data-dir", dir.string()};
  const ProgramResult first = RunProgram(args);
  ASSERT_EQ(first.exit_code, 0) << first.output;
  // Only the report reaches the terminal: config, one level_end, summary.
  ASSERT_EQ(Lines(first.output), 3) << first.output;
  // Finds the level_end event, then the first "level" key after it, and lets atoi read up to the
  // first character that is not a digit. It gives -1 when either is missing.
  const auto level = [](const std::string& out) {
    const size_t at = out.find("\"event\":\"level_end\"");
    const size_t key = out.find("\"level\":", at);
    return at == std::string::npos || key == std::string::npos
               ? -1
               : std::atoi(out.c_str() + key + std::string("\"level\":").size());
  };
  EXPECT_EQ(level(first.output), 1);
  // The test does not settle whether the bot wins. The outcome is read from the report and decides
  // what is expected next: level 2 after a win, level 1 again otherwise.
  const bool won = first.output.find("\"outcome\":\"won\"") != std::string::npos;
  const ProgramResult second = RunProgram(args);
  ASSERT_EQ(second.exit_code, 0) << second.output;
  EXPECT_EQ(level(second.output), won ? 2 : 1) << second.output;
  fs::remove_all(dir);
}

// ---------------------------------------------------------------------------------------------
// With a display

struct Hsv {
  float h, s, v;  // degrees, 0..1, 0..1
};

// For (1, 0.5, 0) the spread is 1 and red leads, so the hue is 60 * fmod(6.5, 6) = 30. Adding 6
// keeps hues just below red positive: (1, 0, 0.5) gives 60 * 5.5 = 330. Greys have no spread and
// get hue 0 with saturation 0, black included.
Hsv ToHsv(float r, float g, float b) {
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  float h = 0;
  if (d > 0) {
    if (mx == r)
      h = 60 * std::fmod((g - b) / d + 6, 6.0f);
    else if (mx == g)
      h = 60 * ((b - r) / d + 2);
    else
      h = 60 * ((r - g) / d + 4);
  }
  return {h, mx > 0 ? d / mx : 0, mx};
}

// Hues lie on a circle, so the shorter way round counts: 350 and 10 differ by 340 one way and 20
// the other, giving 20. Both must lie within 0..360.
float HueDistance(float a, float b) {
  const float d = std::fabs(a - b);
  return std::min(d, 360 - d);
}

/// Opens a session in the window, fixed steps, with a fresh data folder.
class WindowSession : public ::testing::Test {
 protected:
  // The options come by value, so setting the data folder does not touch the caller's copy. The
  // folder must be set before the session is built from them, and it is named after the running
  // test.
  void Open(GameOptions o) {
    dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    o.data_dir = dir.string();
    session = std::make_unique<PlaySession>(o);
    ASSERT_EQ(session->Open(), 0);
  }
  // The session goes first, so that it is closed before its data folder is deleted. `dir` is still
  // empty when a test was skipped or never called Open.
  void TearDown() override {
    session.reset();
    if (!dir.empty()) fs::remove_all(dir);
  }
  // Each frame advances by the same fixed step, so a number of frames stands for a fixed span of
  // play however fast the machine is.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      session->Frame(PlaySession::kFixedFrame);
      session->Present();
    }
  }
  /// A press and release at a point in window coordinates, through the window's own handlers.
  void ClickAt(Vector2 p) {
    // The position is reported before the button so that the press lands on the new point. The
    // frame between press and release keeps them apart, and the two after it let the result of the
    // click show.
    session->window().OnCursor(p.x, p.y);
    session->window().OnMouseButton(true);
    Frames(1);
    session->window().OnMouseButton(false);
    Frames(2);
  }
  // The release is reported but not played; it waits for the caller's next Frames. Inside the
  // fixture this name hides the Key enum, yet Key::Delete still works, because the lookup of a
  // name before `::` ignores functions.
  void Key(int glfwKey) {
    session->window().OnKey(glfwKey, GLFW_PRESS);
    Frames(1);
    session->window().OnKey(glfwKey, GLFW_RELEASE);
  }
  // Without an arena there is no manager, and the answer is simply false, so this may be asked in
  // any scene.
  bool RoundRunning() { return GameManager::instance && GameManager::instance->StartRound; }

  fs::path dir;
  std::unique_ptr<PlaySession> session;
};

TEST_F(WindowSession, AutoplayedRoundScreenshotShowsTownTeamsAndTimer) {
  REQUIRE_DISPLAY();
  GameOptions o;
  o.scene = "arena";
  o.autoplay = true;
  // This folder is separate from the session's data folder, so TearDown does not remove it; the
  // end of the test does.
  o.screenshot = (TempDir("shot") / "round.png").string();
  Open(o);
  // 290 frames here, 9 after the rivals are moved and 1 captured by hand make the 300 checked
  // below.
  Frames(290);
  ASSERT_TRUE(RoundRunning()) << "the bot should have pressed play";
  // Two rival leaders come up beside the player's, so three teams are in view at the end.
  GameManager& rivals = *GameManager::instance;
  // Fatal, because the loop below indexes teams 1 and 2.
  ASSERT_GE(rivals.TeamCount, 3);
  const Vector3 home = rivals.TeamSettings[0].TargetSpawn->transform().position();
  const Vector3 offsets[] = {{7, 0, 0}, {-7, 0, 0}};
  for (int t = 1; t <= 2; ++t) {
    AgentController* leader = rivals.TeamSettings[static_cast<size_t>(t)].TargetSpawn.get();
    ASSERT_NE(leader, nullptr);
    // The navigation agent is warped to the same spot as the transform, so that the two agree on
    // where the leader stands.
    leader->transform().SetPosition(home + offsets[t - 1]);
    if (leader->agent) leader->agent->Warp(home + offsets[t - 1]);
  }
  Frames(9);
  session->Frame(PlaySession::kFixedFrame);  // the 300th, read before it is shown
  // The framebuffer has to be read before Present: once the buffers are swapped, the contents of
  // the back buffer are undefined.
  ASSERT_TRUE(WritePng(o.screenshot, ReadFramebuffer(1280, 720)));
  session->Present();
  EXPECT_EQ(session->frames_played(), 300);
  ASSERT_TRUE(RoundRunning());

  int w = 0, h = 0, n = 0;
  // The picture is read back from the file, so the checks below cover the PNG writer too. Asking
  // for 3 channels gives tightly packed RGB, which matches the size computed for `pixels`.
  unsigned char* data = stbi_load(o.screenshot.c_str(), &w, &h, &n, 3);
  ASSERT_NE(data, nullptr) << o.screenshot;
  RgbImage shot;
  shot.width = w;
  shot.height = h;
  shot.pixels.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  stbi_image_free(data);
  ASSERT_EQ(w, 1280);
  ASSERT_EQ(h, 720);

  // The town: the picture is not the sky colour, and many colours make it up.
  const GameManager& gm = *GameManager::instance;
  const Camera* cam = Camera::main();
  ASSERT_NE(cam, nullptr);
  int sky = 0;
  // There are 4096 buckets because each channel keeps its top four bits, 16 * 16 * 16. The colour
  // (200, 100, 50) becomes 12, 6, 3 and lands in bucket 12 * 256 + 6 * 16 + 3 = 3171, so small
  // differences in shade do not count as new colours.
  std::vector<bool> buckets(4096, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t p[3];
      shot.At(x, y, p);
      buckets[static_cast<size_t>((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4))] = true;
      const Color bg = cam->backgroundColor;
      if (std::abs(p[0] - bg.r * 255) < 6 && std::abs(p[1] - bg.g * 255) < 6 &&
          std::abs(p[2] - bg.b * 255) < 6)
        ++sky;
    }
  EXPECT_LT(sky, w * h / 4) << "the town should fill most of the picture";
  EXPECT_GE(std::count(buckets.begin(), buckets.end(), true), 40);

  // The creatures: where each team's creatures stand on the picture, pixels of its colour.
  int teamsSeen = 0;
  for (int t = 0; t < gm.TeamCount; ++t) {
    const GameManager::TeamSetting& team = gm.TeamSettings[static_cast<size_t>(t)];
    const Hsv want = ToHsv(team.ColorTeam.r, team.ColorTeam.g, team.ColorTeam.b);
    std::vector<const AgentController*> members;
    if (team.TargetSpawn) members.push_back(team.TargetSpawn.get());
    for (const auto& m : team.ZombieList)
      if (m) members.push_back(m.get());
    int shown = 0;
    for (const AgentController* m : members) {
      // The point is raised 0.8 above the creature's origin to aim at its body. A depth of zero or
      // less means it is not in front of the camera, and its x and y would be meaningless.
      const Vector3 sp = cam->WorldToScreenPoint(m->transform().position() + Vector3(0, 0.8f, 0));
      if (sp.z <= 0) continue;
      // Camera points count y from the bottom while picture rows count from the top: a y of 100 in
      // 720 rows is row 619.
      const int cx = static_cast<int>(sp.x), cy = h - 1 - static_cast<int>(sp.y);
      int matching = 0;
      for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx) {
          uint8_t p[3];
          shot.At(cx + dx, cy + dy, p);
          const Hsv c = ToHsv(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f);
          // Hue says little in grey or very dark pixels, so these are left out before hues are
          // compared. Four matches among the 13 * 13 = 169 pixels are enough for a creature to
          // count as shown.
          if (c.s >= 0.45f && c.v >= 0.2f && HueDistance(c.h, want.h) < 12) ++matching;
        }
      if (matching >= 4) ++shown;
    }
    std::printf("team %d: %d of %zu creatures drawn in its colour\n", t, shown, members.size());
    if (shown > 0) ++teamsSeen;
  }
  EXPECT_GE(teamsSeen, 3);

  // The timer: its rectangle holds pixels of the timer's colour, over a backdrop of another.
  const Text* timer = UIManager::instance->Timer.get();
  ASSERT_NE(timer, nullptr);
  // Widget rectangles already count y from the top, so unlike camera points they index the picture
  // without a flip.
  const Rect r = timer->gameObject().GetComponent<RectTransform>()->GetScreenRect();
  int inked = 0, area = 0;
  for (int y = static_cast<int>(r.yMin()); y < static_cast<int>(r.yMax()); ++y)
    for (int x = static_cast<int>(r.xMin()); x < static_cast<int>(r.xMax()); ++x) {
      uint8_t p[3];
      shot.At(x, y, p);
      ++area;
      if (std::abs(p[0] - timer->color.r * 255) < 40 &&
          std::abs(p[1] - timer->color.g * 255) < 40 && std::abs(p[2] - timer->color.b * 255) < 40)
        ++inked;
    }
  // The two limits work together: more than a fiftieth of the area proves that glyphs were drawn,
  // and less than half proves that the rectangle is not simply filled with the text colour.
  EXPECT_GT(inked, area / 50) << "timer text should be drawn in " << r.x << "," << r.y;
  EXPECT_LT(inked, area / 2) << "the timer's backdrop should not be the text colour";
  // Here it is enough that the variable exists; `Keep` below also uses its value, as the folder to
  // write to.
  if (!std::getenv("HORDETOWN_KEEP_SCREENSHOTS"))
    fs::remove_all(fs::path(o.screenshot).parent_path());
  else
    std::printf("kept %s\n", o.screenshot.c_str());
}

namespace campaign_shots {

/// Share of the pixels in `r` within `tol` of `c` on every channel.
float ShareOf(const RgbImage& shot, const Rect& r, Color c, int tol) {
  // Edges are cut to whole pixels, with the right and bottom ones excluded. An area without pixels
  // yields 0, so a missing or collapsed widget fails a "greater than" check instead of dividing by
  // zero.
  int hits = 0, area = 0;
  for (int y = static_cast<int>(r.yMin()); y < static_cast<int>(r.yMax()); ++y)
    for (int x = static_cast<int>(r.xMin()); x < static_cast<int>(r.xMax()); ++x) {
      uint8_t p[3];
      shot.At(x, y, p);
      ++area;
      if (std::abs(p[0] - c.r * 255) < tol && std::abs(p[1] - c.g * 255) < tol &&
          std::abs(p[2] - c.b * 255) < tol)
        ++hits;
    }
  return area > 0 ? static_cast<float>(hits) / static_cast<float>(area) : 0;
}

/// Pixels of hue `want` round a world point on the picture.
int HuedAround(const RgbImage& shot, const Camera& cam, Vector3 world, Color want) {
  // Searches a square of 17 * 17 = 289 pixels centred on the projected point. Points behind the
  // camera count as 0 matches.
  const Hsv w = ToHsv(want.r, want.g, want.b);
  const Vector3 sp = cam.WorldToScreenPoint(world);
  if (sp.z <= 0) return 0;
  const int cx = static_cast<int>(sp.x), cy = shot.height - 1 - static_cast<int>(sp.y);
  int n = 0;
  for (int dy = -8; dy <= 8; ++dy)
    for (int dx = -8; dx <= 8; ++dx) {
      uint8_t p[3];
      shot.At(cx + dx, cy + dy, p);
      const Hsv c = ToHsv(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f);
      if (c.s >= 0.45f && c.v >= 0.2f && HueDistance(c.h, w.h) < 14) ++n;
    }
  return n;
}

// Does nothing unless the variable is set. The folder it names is not created here.
void Keep(const RgbImage& shot, const std::string& name) {
  if (const char* dir = std::getenv("HORDETOWN_KEEP_SCREENSHOTS")) {
    const std::string path = std::string(dir) + "/" + name;
    if (WritePng(path, shot)) std::printf("kept %s\n", path.c_str());
  }
}

}  // namespace campaign_shots

TEST_F(WindowSession, CampaignMenuAndLevelPicturesShowCoinsSkillsTwoCrowdsAndAHealthBar) {
  REQUIRE_DISPLAY();
  using namespace campaign_shots;
  GameOptions o;
  o.scene = "menu";
  o.mode = "campaign";
  o.autoplay = true;
  Open(o);
  // A single frame is played before the capture, since the bot will soon press play and leave the
  // menu; the scene is checked below to make sure it has not done so yet.
  session->Frame(PlaySession::kFixedFrame);
  const RgbImage menu = ReadFramebuffer(1280, 720);
  session->Present();
  Keep(menu, "campaign_menu.png");
  ASSERT_EQ(session->engine().active_scene(), "menu");
  // The coin text in its gold, the play control in its green, the model on the stand.
  const Text* coins = GameObject::Find("coinText")->GetComponent<Text>();
  // Thin glyphs cover little of their rectangle, so half a percent is asked of text, while the
  // solid button must show its colour over more than half.
  EXPECT_GT(ShareOf(menu, ScreenRectOf("coinText"), coins->color, 40), 0.005f);
  const Image* play = GameObject::Find("ButtonMenuPlay")->GetComponent<Image>();
  EXPECT_GT(ShareOf(menu, ScreenRectOf("ButtonMenuPlay"), play->color, 12), 0.5f);
  const Camera* menuCam = Camera::main();
  ASSERT_NE(menuCam, nullptr);
  const Vector3 stand = GameObject::Find("createPoint")->transform().position();
  const Vector3 sp = menuCam->WorldToScreenPoint(stand + Vector3(0, 1, 0));
  // A box of 40 by 40 pixels centred on a point one unit above the stand, with y turned from
  // bottom-up to top-down. An empty stand would leave the box mostly in the background colour.
  const Rect model{sp.x - 20, 720 - sp.y - 20, 40, 40};
  EXPECT_LT(ShareOf(menu, model, menuCam->backgroundColor, 6), 0.3f) << "a zombie on the stand";

  // The bot presses play in the menu and between levels; once a level runs, a rival crowd is
  // brought next to the player's so that they fight.
  campaign::gameManage* gm = nullptr;
  // The instance is fetched again after every frame, because it does not exist until the level is
  // loaded. The loop gives up after 60 frames, and the assertion below reports it.
  for (int i = 0; i < 60 && !(gm && gm->StartRound); ++i) {
    Frames(1);
    gm = campaign::gameManage::instance.get();
  }
  ASSERT_TRUE(gm && gm->StartRound);
  campaign::player* me = gm->playerScript.get();
  ASSERT_NE(me, nullptr);
  Engine& engine = session->engine();
  auto rivals = engine.world().ComponentsOfType<campaign::enemy>();
  ASSERT_GT(rivals.size(), 0u);
  campaign::enemy* rival = rivals[0];
  rival->transform().SetPosition(me->transform().position() + Vector3(5, 0, 0));
  if (auto* agent = rival->GetComponent<NavMeshAgent>())
    agent->Warp(me->transform().position() + Vector3(5, 0, 0));

  // Returns the first living unit whose health bar is showing, or null. The cast is needed because
  // all returns of a lambda must have the same type, and a bare nullptr has another.
  auto barShown = [&] {
    for (const Ref<campaign::zombie>& z : gm->ListZombie)
      if (z && z->hpShow && z->hpShow->bloodPlayDO && !z->dieDO) return z.get();
    return static_cast<campaign::zombie*>(nullptr);
  };
  // Stops as soon as a bar shows, so the picture is taken while it can still be seen. The 900
  // frames are the 15 seconds named in the message.
  for (int i = 0; i < 900 && !barShown(); ++i) Frames(1);
  ASSERT_NE(barShown(), nullptr) << "no fight within 15 s";
  session->Frame(PlaySession::kFixedFrame);
  const RgbImage shot = ReadFramebuffer(1280, 720);
  session->Present();
  Keep(shot, "campaign_level.png");

  const Camera* cam = Camera::main();
  ASSERT_NE(cam, nullptr);
  const Text* coinText = gm->coinText.get();
  ASSERT_NE(coinText, nullptr);
  EXPECT_GT(
      ShareOf(shot, coinText->GetComponent<RectTransform>()->GetScreenRect(), coinText->color, 40),
      0.005f);
  // A skill button in its colour (the add-zombie one may lie under its cool-down).
  const Image* heal = GameObject::Find("ButtonRecover")->GetComponent<Image>();
  EXPECT_GT(ShareOf(shot, ScreenRectOf("ButtonRecover"), heal->color, 40), 0.2f);
  // The two crowds, each in its leader's colour.
  int mine = 0, theirs = 0;
  // A unit's crowd colour is found on the object it has as its target. Units without a target, or
  // whose target carries no CrowdColor, are left out of both counts.
  for (const Ref<campaign::zombie>& z : gm->ListZombie) {
    if (!z || z->dieDO || !z->target) continue;
    const auto* c = z->target->GetComponent<campaign_content::CrowdColor>();
    if (!c) continue;
    if (HuedAround(shot, *cam, z->transform().position() + Vector3(0, 0.8f, 0), c->color) >= 4)
      ++(z->isPlayer ? mine : theirs);
  }
  EXPECT_GT(mine, 0) << "the player's crowd in its colour";
  EXPECT_GT(theirs, 0) << "a rival crowd in its colour";
  // A health bar: the fill's red or green over the unit.
  int bars = 0;
  for (const Ref<campaign::zombie>& z : gm->ListZombie) {
    if (!z || !z->hpShow || !z->hpShow->bloodPlayDO) continue;
    const Vector3 a = cam->WorldToScreenPoint(z->transform().position() + Vector3(0, 2, 0));
    if (a.z <= 0) continue;
    // The box is 60 by 10 pixels around a point two units above the unit's origin, from 8 pixels
    // above it to 2 below. Red is looked for over the player's units and green over the others;
    // more than 5 percent means over 30 of the 600 pixels.
    const Rect r{a.x - 30, 720 - a.y - 8, 60, 10};
    const Color red{0.80f, 0.08f, 0.08f, 1}, green{0.20f, 0.75f, 0.25f, 1};
    if (ShareOf(shot, r, z->isPlayer ? red : green, 40) > 0.05f) ++bars;
  }
  EXPECT_GT(bars, 0) << "a health bar over a unit that was hit";
}

TEST_F(WindowSession, ClickOnThePlayControlStartsARound) {
  REQUIRE_DISPLAY();
  GameOptions o;
  o.scene = "arena";
  Open(o);
  Frames(3);
  ASSERT_FALSE(RoundRunning());
  // A click in the town (away from every control) starts nothing.
  ClickAt({640, 300});
  EXPECT_FALSE(RoundRunning());
  ClickAt(ScreenRectOf("ButtonPlay").center());
  EXPECT_TRUE(RoundRunning());
}

TEST_F(WindowSession, AfterAResizeThePlayControlIsWhereTheLayoutPutsIt) {
  REQUIRE_DISPLAY();
  GameOptions o;
  o.scene = "arena";
  Open(o);
  Frames(3);
  const Rect before = ScreenRectOf("ButtonPlay");
  session->window().SetSize(1600, 900);
  // The window system may apply a new size some time after it was asked for, so frames are played
  // until the framebuffer has it, 60 at most. Two more let the layout settle before it is
  // measured.
  for (int i = 0; i < 60 && session->window().framebufferWidth() != 1600; ++i) Frames(1);
  Frames(2);
  ASSERT_EQ(Screen::width(), 1600);
  ASSERT_EQ(Screen::height(), 900);
  const Rect after = ScreenRectOf("ButtonPlay");
  // The HUD fits 1280 x 720 into the window above the banner strip, whose height steps with
  // the window's: sizes and the gap to the strip scale by the fitted factor, and the control
  // stays centred.
  auto fit = [](float w, float h) { return std::min(w / 1280, (h - SmartBannerHeight(h)) / 720); };
  // Without the strip this would be 1600 / 1280 = 1.25. The strip takes its share of the height
  // first, so the factor has to be worked out from both window sizes.
  const float k = fit(1600, 900) / fit(1280, 720);
  EXPECT_NEAR(after.center().x, 800, 1);
  EXPECT_NEAR(before.center().x, 640, 1);
  EXPECT_NEAR(after.width, before.width * k, 1);
  EXPECT_NEAR(after.height, before.height * k, 1);
  const float gapBefore = 720 - SmartBannerHeight(720) - before.yMax();
  const float gapAfter = 900 - SmartBannerHeight(900) - after.yMax();
  EXPECT_NEAR(gapAfter, gapBefore * k, 1);

  // Drawn there: the button's left part (clear of its caption) has the button's colour.
  session->Frame(PlaySession::kFixedFrame);
  const RgbImage pic = ReadFramebuffer(1600, 900);
  session->Present();
  const Color c = GameObject::Find("ButtonPlay")->GetComponent<Image>()->color;
  uint8_t p[3];
  pic.At(static_cast<int>(after.x + after.width * 0.08f), static_cast<int>(after.center().y), p);
  EXPECT_NEAR(p[0], c.r * 255, 30);
  EXPECT_NEAR(p[1], c.g * 255, 30);
  EXPECT_NEAR(p[2], c.b * 255, 30);

  // Clicking the new place proves that hit testing moved with the drawing.
  ClickAt(after.center());
  EXPECT_TRUE(RoundRunning());
}

TEST_F(WindowSession, EscAndFocusLossPauseARoundAndThePanelResumesOrLeaves) {
  REQUIRE_DISPLAY();
  GameOptions o;
  o.scene = "arena";
  Open(o);
  Frames(3);
  Key(GLFW_KEY_ESCAPE);  // on the menu, Esc is "back": the title
  Frames(2);
  EXPECT_EQ(session->engine().active_scene(), "title");
  EXPECT_EQ(Time::timeScale(), 1);
  ClickAt(ScreenRectOf("ButtonArena").center());
  Frames(2);
  ClickAt(ScreenRectOf("ButtonPlay").center());
  ASSERT_TRUE(RoundRunning());

  Key(GLFW_KEY_ESCAPE);
  Frames(1);
  ASSERT_EQ(Time::timeScale(), 0);
  EXPECT_TRUE(GameObject::Find("PausePanel"));
  // Both clocks are compared for exact equality below: during a pause neither may move at all,
  // even over 120 frames.
  const float timeLeft = GameManager::instance->CurrentTimeRound;
  const double now = Engine::current().clock().now();
  Frames(120);
  EXPECT_EQ(Engine::current().clock().now(), now);
  EXPECT_EQ(GameManager::instance->CurrentTimeRound, timeLeft);

  Key(GLFW_KEY_ESCAPE);
  Frames(1);
  EXPECT_EQ(Time::timeScale(), 1);
  EXPECT_FALSE(GameObject::Find("PausePanel"));
  Frames(10);
  EXPECT_GT(Engine::current().clock().now(), now);

  // The mouse pauses, resumes and leaves too.
  ClickAt(ScreenRectOf("ButtonPause").center());
  ASSERT_EQ(Time::timeScale(), 0);
  ClickAt(ScreenRectOf("ButtonResume").center());
  EXPECT_EQ(Time::timeScale(), 1);

  // Losing focus must pause a running round just as Esc does.
  session->window().OnFocus(false);
  Frames(1);
  EXPECT_EQ(Time::timeScale(), 0);
  ClickAt(ScreenRectOf("ButtonPauseTitle").center());
  EXPECT_EQ(session->engine().active_scene(), "title");
  // Leaving from the pause panel has to restore the time scale, or the title and the next round
  // would start frozen.
  EXPECT_EQ(Time::timeScale(), 1);
  EXPECT_FALSE(GameManager::instance);
}

TEST_F(WindowSession, DeleteAndInsertReachTheGameOnlyWithDev) {
  REQUIRE_DISPLAY();
  for (bool dev : {false, true}) {
    GameOptions o;
    o.scene = "title";
    o.dev = dev;
    // The old session must be gone before Open, which empties and reuses the folder of the same
    // name in the second pass.
    session.reset();
    Open(o);
    // D is the control: it must arrive in both passes, which shows that a missing Delete or Insert
    // was held back and not lost with all the input.
    for (int k : {GLFW_KEY_DELETE, GLFW_KEY_INSERT, GLFW_KEY_D})
      session->window().OnKey(k, GLFW_PRESS);
    Frames(1);
    const InputState& in = Engine::current().input();
    // GetKeyDown reports a press during the frame in which it arrives, so exactly one frame is
    // played before asking.
    EXPECT_EQ(in.GetKeyDown(Key::Delete), dev);
    EXPECT_EQ(in.GetKeyDown(Key::Insert), dev);
    EXPECT_TRUE(in.GetKeyDown(Key::D));
  }
}

TEST_F(WindowSession, TheMenusDeleteKeyErasesTheStoreOnlyWithDevAndTheCoinsStayShown) {
  REQUIRE_DISPLAY();
  for (bool dev : {false, true}) {
    SCOPED_TRACE(dev);
    GameOptions o;
    o.scene = "menu";
    o.dev = dev;
    session.reset();
    Open(o);
    PlayerPrefs::SetInt(campaign::keys::coin, 300);
    // The menu is loaded again after the coins are written, because the text takes its number from
    // the store at loading; the "300" below confirms it.
    session->engine().LoadScene("menu");
    Frames(2);
    const Text* coins = GameObject::Find("coinText")->GetComponent<Text>();
    ASSERT_EQ(coins->text, "300");
    Key(GLFW_KEY_DELETE);
    Frames(1);
    EXPECT_EQ(PlayerPrefs::HasKey(campaign::keys::coin), !dev);
    EXPECT_EQ(coins->text, "300");  // shown as it was till the menu is loaded again
  }
}

TEST_F(WindowSession, TypedTextReachesTheTeamNameField) {
  REQUIRE_DISPLAY();
  GameOptions o;
  o.scene = "arena";
  Open(o);
  Frames(3);
  // The click gives the field the focus; typed characters go to the field that has it.
  ClickAt(ScreenRectOf("NameTeam").center());
  // Characters arrive as Unicode code points, and the field holds UTF-8: 0xE9 turns into the two
  // bytes C3 A9.
  for (unsigned c : {0x5A, 0xE9, 0x64}) session->window().OnChar(c);  // "Zéd"
  Key(GLFW_KEY_ENTER);
  Frames(2);
  auto* field = GameObject::Find("NameTeam")->GetComponent<InputField>();
  // The literal is split because a hex escape takes as many hex digits as follow, and the "d"
  // would be read as part of \xA9. Searching instead of comparing lets the field hold other text
  // as well.
  EXPECT_NE(field->text().find("Z\xC3\xA9"
                               "d"),
            std::string::npos)
      << field->text();
}

TEST_F(WindowSession, ScreenshotFlagWritesThePictureAtTheAskedSize) {
  REQUIRE_DISPLAY();
  const fs::path d = TempDir("flag");
  const fs::path png = d / "title.png";
  // The program runs as a process of its own with its own window, so the fixture's session is
  // never opened here. Its data folder lies inside `d` and goes away with it.
  const ProgramResult r = RunProgram({"--size", "800x600", "--screenshot", png.string(), "--frames",
                                      "3", "--data-dir", (d / "data").string()});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  int w = 0, h = 0, n = 0;
  // stbi_info reads the size from the header without decoding the pixels, which is all this test
  // needs.
  ASSERT_TRUE(stbi_info(png.string().c_str(), &w, &h, &n)) << png;
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  fs::remove_all(d);
}

}  // namespace
}  // namespace ht
