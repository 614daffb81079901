// libFuzzer target: the arena profile as GameManager::Load reads it, on the real arena scene.
// The input is split at every "#~#~" into the files of a data folder, in this order: one team
// record per team ("TeamSettingsData<i>"), then one lock per skin ("ZombieLock<k>"); an empty
// or missing piece leaves its file out. The scene is built once (its navmesh takes tenths of a
// second); each input restores the scene's tables and runs Load and the HUD's refresh on the
// live controller, as its first frame does. It aborts when a loaded value breaks the checks, or
// when a warning does not name its file or repeats a field.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "arena/game_manager.hpp"
#include "arena_ui/ui_manager.hpp"
#include "content/scenes.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/save_load.hpp"
#include "platform/utf8.hpp"

namespace {

using ht::GameManager;

constexpr std::string_view kSeparator = "#~#~";
constexpr size_t kNameMaxChars = 16;    // the arena's name field
constexpr float kMaxRadiusFactor = 10;  // a stored capture radius against the scene's

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "profile: %s\n", what.c_str());
  std::abort();
}

std::vector<std::string_view> Split(std::string_view input) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const size_t at = input.find(kSeparator);
    pieces.push_back(input.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    input.remove_prefix(at + kSeparator.size());
  }
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

// One printable line of valid UTF-8 within the bound. Empty is a name too: the player may clear
// the name field, and the game saves what it shows.
bool IsCleanName(const std::string& name) {
  size_t chars = 0;
  for (size_t at = 0; at < name.size(); ++chars) {
    char32_t c = 0;
    const size_t n = ht::DecodeUtf8(name, at, c);
    if (n == 0 || ht::IsControl(c)) return false;
    at += n;
  }
  return chars <= kNameMaxChars;
}

struct Scene {
  std::filesystem::path folder;
  std::unique_ptr<ht::Engine> engine;
  GameManager* gm = nullptr;
  std::vector<GameManager::TeamSetting> teams;  // as the scene built them
  std::vector<GameManager::ZombieSetting> skins;
  int skin_shown = 0;

  Scene() {
    std::string t = (std::filesystem::temp_directory_path() / "hordetown-fuzz-XXXXXX").string();
    if (!::mkdtemp(t.data())) std::abort();
    folder = t;
    ht::Log::SetStderrEnabled(false);  // every faulty input warns
    ht::EngineOptions options;
    options.data_folder = folder;
    engine = std::make_unique<ht::Engine>(options);
    ht::RegisterScenes(*engine);
    engine->LoadScene("arena");
    engine->RunFrames(2);  // Start has loaded the (empty) profile
    gm = GameManager::instance.get();
    if (!gm || gm->TeamSettings.empty() || gm->ZombieSettings.empty())
      Fail("the arena scene has no controller, teams or skins");
    // The log file would grow by every warning: the fuzzer's output is what matters here.
    ht::Log::DetachFile();
    teams = gm->TeamSettings;
    skins = gm->ZombieSettings;
    skin_shown = gm->ZombieIndexList;
  }
  ~Scene() {
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

// `name` is `scene`, or a cut of it with " <number>" added: a team whose name an earlier team
// already bears is given a number.
bool SameOrNumbered(const std::string& name, const std::string& scene) {
  if (name == scene) return true;
  const size_t space = name.rfind(' ');
  if (space == std::string::npos || space + 1 == name.size()) return false;
  for (size_t i = space + 1; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return scene.compare(0, space, name, 0, space) == 0;
}

std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

void CheckTeam(const Scene& s, size_t q, std::string_view piece) {
  const GameManager::TeamSetting& t = s.gm->TeamSettings[q];
  const GameManager::TeamSetting& scene = s.teams[q];
  const std::string who = "team " + std::to_string(q) + ": ";
  const int top = std::max(1, static_cast<int>(s.gm->RankSettings.size()) - 1);
  if (t.Rank < 1 || t.Rank > top) Fail(who + "rank " + std::to_string(t.Rank) + " off the table");
  if (t.ZombieIndex < 1 || t.ZombieIndex > static_cast<int>(s.skins.size()))
    Fail(who + "skin " + std::to_string(t.ZombieIndex) + " off the table");
  if (!IsCleanName(t.Name)) Fail(who + "name '" + ht::Log::Escape(t.Name) + "' not clean");
  if (!std::isfinite(t.Money) || t.Money < 0) Fail(who + "money " + std::to_string(t.Money));
  if (t.BestScore < 0) Fail(who + "best score " + std::to_string(t.BestScore));
  if (!(t.DistanceTransformation > 0 &&
        t.DistanceTransformation <= scene.DistanceTransformation * kMaxRadiusFactor))
    Fail(who + "capture radius " + std::to_string(t.DistanceTransformation));
  if (t.SpeedMove != scene.SpeedMove) Fail(who + "speed is not the scene's");

  // A record that reads is taken; one that does not leaves the team as the scene built it.
  const bool loads = piece.empty()
                         ? false
                         : ht::Decode<GameManager::TeamSettingSaveData>(
                               reinterpret_cast<const uint8_t*>(piece.data()), piece.size())
                               .value.has_value();
  if (loads) {
    if (t.BeginCreaturesCount != t.Rank + 1) Fail(who + "starting crowd is not rank + 1");
  } else if (t.Rank != scene.Rank || t.Money != scene.Money || t.BestScore != scene.BestScore ||
             t.BeginCreaturesCount != scene.BeginCreaturesCount ||
             t.DistanceTransformation != scene.DistanceTransformation ||
             (q > 0 && !SameOrNumbered(t.Name, scene.Name))) {  // the player's comes from the store
    Fail(who + "an unreadable record changed the team");
  }
}

// Every warning of the load names one file that the input wrote, and each field of a file is
// warned about at most once; a file that cannot be read at all has that one warning alone.
void CheckWarnings(const ht::LogCapture& log, const std::vector<std::string>& ids,
                   const std::vector<std::string_view>& pieces) {
  std::map<std::string, std::set<std::string>> warned;  // file → what was warned about
  for (const ht::LogLine& line : log.Lines()) {
    if (line.level == ht::LogLevel::Error) Fail("an error while loading: " + line.text);
    if (line.level != ht::LogLevel::Warning) continue;
    constexpr std::string_view kHead = "save file '";
    const std::string& t = line.text;
    // Two teams of one name: the later one is given a number, whichever file the names came from.
    if (t.rfind("Team ", 0) == 0 && t.find("of an earlier team") != std::string::npos) continue;
    const size_t close = t.find('\'', kHead.size());
    if (t.compare(0, kHead.size(), kHead) != 0 || close == std::string::npos)
      Fail("a warning that names no save file: " + t);
    std::string file = t.substr(kHead.size(), close - kHead.size());
    const bool whole = file.find('/') != std::string::npos;  // the library names the path
    if (whole) file = file.substr(file.rfind('/') + 1);
    size_t i = 0;
    while (i < ids.size() && ids[i] != file) ++i;
    if (i == ids.size() || i >= pieces.size() || pieces[i].empty())
      Fail("a warning about a file the input did not write: " + t);
    // After "'<file>': " comes the field; the library's own warnings are about the whole file.
    std::string what = "the whole file";
    if (!whole) {
      const size_t from = close + 3;
      what = t.substr(from, t.find(' ', from) - from);
    }
    std::set<std::string>& seen = warned[file];
    if (!seen.insert(what).second) Fail("two warnings about " + what + " of " + file);
    if (seen.size() > 1 && seen.count("the whole file") != 0)
      Fail("field warnings for an unreadable " + file);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scene s;
  const std::vector<std::string_view> pieces =
      Split(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto piece = [&](size_t i) { return i < pieces.size() ? pieces[i] : std::string_view(); };
  const size_t team_files = s.teams.size();
  std::vector<std::string> ids;
  for (size_t q = 0; q < team_files; ++q) ids.push_back(s.gm->identifier + std::to_string(q));
  for (size_t k = 0; k < s.skins.size(); ++k) ids.push_back("ZombieLock" + std::to_string(k));
  for (size_t i = 0; i < ids.size(); ++i) {
    const std::filesystem::path file = s.folder / ids[i];
    if (piece(i).empty()) {
      ::unlink(file.c_str());
    } else {
      WriteFile(file, piece(i));
    }
  }

  s.gm->TeamSettings = s.teams;
  s.gm->ZombieSettings = s.skins;
  s.gm->ZombieIndexList = s.skin_shown;
  {
    ht::LogCapture log;
    s.gm->Load();
    if (ht::UIManager::instance) {
      ht::UIManager::instance->SetBestScore();
      ht::UIManager::instance->SetRank();
    }
    CheckWarnings(log, ids, pieces);
  }

  // A first start (no profile file at all) reads nothing; any file makes it the player's profile.
  bool loaded = false;
  for (size_t i = 0; i < ids.size(); ++i) loaded |= !piece(i).empty();
  for (size_t q = 0; q < team_files; ++q) CheckTeam(s, q, loaded ? piece(q) : "");
  for (size_t k = 0; k < s.skins.size(); ++k) {
    const std::string_view lock = piece(team_files + k);
    // Only the two stored bools are read; a lock that is damaged keeps its skin locked.
    bool want = s.skins[k].Lock;
    if (loaded) want = lock.empty() ? false : lock != std::string_view("\x01\x00", 2);
    if (s.gm->ZombieSettings[k].Lock != want)
      Fail("skin " + std::to_string(k) + (want ? " unlocked" : " locked") + " against its file");
  }
  std::set<std::string> names;
  for (const auto& t : s.gm->TeamSettings)
    if (!names.insert(AsciiLower(t.Name)).second) Fail("two teams are called '" + t.Name + "'");
  if (s.gm->ZombieIndexList < 0 || s.gm->ZombieIndexList >= static_cast<int>(s.skins.size()))
    Fail("the skin selector points off the table");
  return 0;
}
