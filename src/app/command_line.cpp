/*
 * Turns a request to start the game into options the rest of the program can act on.
 * ParseCommandLine declares the flags, lets CLI11 fill one GameOptions, then checks combinations
 * the library cannot express and picks the scene and the kind of run. ArgumentsFromQuery
 * translates a page's query string into arguments for the same parser, so values are checked in
 * one place. Wrong input gives one line on stderr and exit code 2.
 */
#include "app/command_line.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/window.hpp"
#include "content/scenes.hpp"

namespace ht {

namespace {

/// A seed is a whole number from 0 to 2^64 - 1, written in decimal: no sign, no wrap-around.
bool ParseSeed(const std::string& text, uint64_t& out) {
  // The largest seed has 20 digits, so longer text is refused, leading zeros included.
  if (text.empty() || text.size() > 20) return false;
  // strtoull would accept leading spaces and a sign, and turn "-1" into 2^64 - 1; allowing digits
  // only rules that out.
  for (char c : text)
    if (c < '0' || c > '9') return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
  // reject a good seed. 18446744073709551616 has 20 digits and is caught only by this test.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (errno == ERANGE || *end != '\0') return false;
  out = v;
  return true;
}

/// The flags both the window and the simulator take; `app` is the root or `simulate`.
void AddSharedFlags(CLI::App& app, GameOptions& o) {
  // The callbacks keep a reference to `o`, so it must outlive the parse. ValidationError is a
  // ParseError, so a bad seed ends in the same one-line message as other bad values.
  app.add_option_function<std::string>(
         "--seed",
         [&o](const std::string& v) {
           if (!ParseSeed(v, o.seed))
             throw CLI::ValidationError("--seed", "'" + v +
                                                      "' is not a whole number from 0 to "
                                                      "18446744073709551615");
         },
         "Seed of the game's random generator (default 1)")
      ->type_name("UINT64");
  app.add_option("--data-dir", o.data_dir,
                 "Folder for the profile, the store and the log (window default: "
                 "~/.local/share/hordetown; simulate default: kept in memory)");
  app.add_flag("--dev", o.dev, "Developer keys (Delete erases progress, Insert adds coins)");
  app.add_flag("--no-nav-cache", o.no_nav_cache,
               "Build the navigation mesh at every start instead of reading the one kept in the "
               "data folder");
  app.add_option("--threads", o.threads,
                 "Threads for the heavy parts of a physics step, this one included; 1: none "
                 "besides the main thread (default: HORDETOWN_THREADS, else the cores this "
                 "process may use, up to 8, and 1 with two or fewer)")
      ->check(CLI::Range(1, 64));
  app.add_option("--bot", o.bot, "Bot that plays: greedy or idle")
      ->check(CLI::IsMember({"greedy", "idle"}));
  app.add_option("--rounds", o.rounds, "Rounds the bot plays, then stop")
      ->check(CLI::Range(1, 100000));
  app.add_flag("--reload", o.reload,
               "Back to the title after every round; each round in a freshly loaded scene");
  app.add_flag("--x2", o.x2, "The bot leaves the winner table through the doubled payout");
  // The delimiter splits "a,b" into two entries and the validator sees each one separately; an
  // empty string from it means accepted.
  app.add_option("--rewards", o.rewards, "Rewards granted before each round: " + RewardZoneList())
      ->delimiter(',')
      ->check(CLI::Validator(
          [](std::string& zone) {
            return IsRewardZone(zone) ? std::string()
                                      : "'" + zone + "' is not a reward (" + RewardZoneList() + ")";
          },
          "ZONE"));
  app.add_flag("--upgrades", o.upgrades,
               "Campaign: the bot spends its coins in the menu between levels");
  app.add_option("--teams", o.scenes.teams, "Teams in play (TeamCount)")
      ->check(CLI::Range(1, MaxArenaTeams()));
  app.add_option("--max-civilians", o.scenes.max_civilians, "Most civilians alive at once")
      ->check(CLI::Range(0, 100000));
  app.add_option("--round-seconds", o.scenes.round_seconds, "Length of a round, whole seconds")
      ->check(CLI::Range(1, 86400));
  // The membership check runs before the callback, so a value other than "large" can only be
  // "default".
  app.add_option_function<std::string>(
         "--city", [&o](const std::string& v) { o.scenes.large_city = v == "large"; },
         "Size of the town: default, or large (four times the area, as many more spawn and "
         "move points)")
      ->check(CLI::IsMember({"default", "large"}));
  app.add_flag("--prefill", o.scenes.prefill,
               "Fill the town with --max-civilians civilians before the first round");
  app.add_option("--start-crowd", o.scenes.start_crowd,
                 "Creatures the player's crowd starts each round with (for trying big crowds)")
      ->check(CLI::Range(0, 1000));
}

/// The first arena-only flag that was given, or null.
const char* ArenaOnlyFlag(const GameOptions& o) {
  // The order decides which flag the message names: with both --x2 and --teams given, it is --x2.
  // Values are tested rather than presence, so "--city default" counts as not given.
  if (o.rounds > 0) return "--rounds";
  if (o.reload) return "--reload";
  if (o.x2) return "--x2";
  if (!o.rewards.empty()) return "--rewards";
  if (o.scenes.teams) return "--teams";
  if (o.scenes.max_civilians) return "--max-civilians";
  if (o.scenes.round_seconds) return "--round-seconds";
  if (o.scenes.large_city) return "--city";
  if (o.scenes.prefill) return "--prefill";
  return nullptr;
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv, const char* version) {
  CommandLine out;
  GameOptions& o = out.options;
  CLI::App app{"Horde Town: lead a crowd of zombies through a town."};
  app.set_version_flag("--version", std::string("hordetown ") + version);
  AddSharedFlags(app, o);

  // The window's own flags.
  std::string size;
  // Kept as text until the kind of run is known; while it is empty, --size was not given.
  app.add_option("--size", size, "Window size in pixels, e.g. 1600x900 (default 1280x720)");
  CLI::Option* frames =
      app.add_option("--frames", o.frames, "Render this many frames of 1/60 s, then exit")
          ->check(CLI::Range(1, 10000000));
  app.add_option("--screenshot", o.screenshot, "Write the last frame to this PNG file")
      ->needs(frames);
  app.add_flag("--autoplay", o.autoplay, "A bot plays in the window (attract mode)");

  CLI::App* arena = app.add_subcommand("arena", "Open the window straight on the arena");
  // Fallthrough lets the root's flags follow the subcommand, as in "arena --seed 7". simulate has
  // its own copy of the shared flags instead, so a window flag written after it is a parse error.
  arena->fallthrough();
  CLI::App* campaign =
      app.add_subcommand("campaign", "Open the window straight on the campaign's menu");
  campaign->fallthrough();

  CLI::App* simulate =
      app.add_subcommand("simulate", "Play headless with a bot and print what happened");
  AddSharedFlags(*simulate, o);
  simulate->add_option("--mode", o.mode, "Game mode")->check(CLI::IsMember({"arena", "campaign"}));
  // The option handles are kept because the stored number alone does not tell whether the flag was
  // given.
  CLI::Option* levels = simulate->add_option("--levels", o.levels, "Campaign levels the bot plays")
                            ->check(CLI::Range(1, 100000));
  CLI::Option* levelSeconds = simulate
                                  ->add_option("--level-seconds", o.scenes.level_seconds,
                                               "Length of a campaign level, whole seconds")
                                  ->check(CLI::Range(1, 86400));
  simulate->add_flag("--json", o.json, "One JSON object per line");
  simulate->add_flag("--log", o.echo_log, "Echo the game's log lines");

  // Returns a copy of `out`, so the options parsed up to that point go along with the exit code.
  auto exit_with = [&out](int code) {
    out.run = CommandLine::Run::Exit;
    out.exit_code = code;
    return out;
  };
  // Help and version requests are also ParseErrors in CLI11, so their handlers must come first;
  // otherwise --help would end with code 2. app.exit prints the text and returns the code.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return exit_with(app.exit(e));
  } catch (const CLI::CallForAllHelp& e) {
    return exit_with(app.exit(e));
  } catch (const CLI::CallForVersion& e) {
    return exit_with(app.exit(e));
  } catch (const CLI::ParseError& e) {
    // One line that names the flag or value; no usage dump.
    std::fprintf(stderr, "hordetown: %s\n", e.what());
    return exit_with(2);
  }
  // Done before the paths split, so the window and simulate refuse the same scene settings.
  if (const std::string problem = CheckSceneSettings(o.scenes); !problem.empty()) {
    std::fprintf(stderr, "hordetown: %s\n", problem.c_str());
    return exit_with(2);
  }
  if (*simulate) {
    // Catches window flags written before "simulate". --screenshot needs no test of its own: it
    // requires --frames, which is at least 1 when given.
    if (!size.empty() || o.frames > 0 || o.autoplay) {
      std::fprintf(stderr,
                   "hordetown: --size, --frames, --screenshot and --autoplay are for the "
                   "window, not simulate\n");
      return exit_with(2);
    }
    if (o.mode == "campaign") {
      // The arena's flags mean nothing to a campaign level: say so rather than ignore them.
      if (const char* flag = ArenaOnlyFlag(o)) {
        std::fprintf(stderr, "hordetown: %s is for the arena; the campaign plays --levels\n", flag);
        return exit_with(2);
      }
      o.scene = "title";  // the bot picks the campaign on the title, as a player would
    } else {
      // The first match is the one named: --levels, then --level-seconds, then --upgrades.
      if (*levels || *levelSeconds || o.upgrades) {
        std::fprintf(stderr, "hordetown: %s is for --mode campaign\n",
                     *levels         ? "--levels"
                     : *levelSeconds ? "--level-seconds"
                                     : "--upgrades");
        return exit_with(2);
      }
      o.scene = "arena";
    }
    out.run = CommandLine::Run::Simulate;
    return out;
  }
  // Without --size the width and height keep the values they already had.
  if (!size.empty() && !ParseWindowSize(size, o.width, o.height)) {
    std::fprintf(stderr,
                 "hordetown: --size: '%s' is not WIDTHxHEIGHT, each 320 to 16384 (e.g. 1600x900)\n",
                 size.c_str());
    return exit_with(2);
  }
  // With no subcommand the window opens on the title.
  o.scene = *arena ? "arena" : *campaign ? "menu" : "title";
  if (*campaign) o.mode = "campaign";  // --autoplay plays levels there
  return out;
}

}  // namespace ht

namespace ht {

namespace {

// Returns -1 for a character that is not a hex digit, which Unescape uses to spot a broken escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Form decoding: '+' is a space, "%41" is 'A'; a broken escape stays as written.
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      // Output is not scanned again, so "%2B" yields a real '+' and not a space.
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 &&
               HexValue(s[i + 2]) >= 0) {
      // For "%41" this is 4 * 16 + 1 = 65, 'A'. The bound needs both digits inside the text, so a
      // trailing "%4" is copied as it stands.
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      // Skips the two digits; the loop's own step passes the '%'.
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

// "?seed=7&mode=arena&autoplay" becomes arena, --seed, 7, --autoplay. The list has no program
// name, which the parser expects as its first argument.
std::vector<std::string> ArgumentsFromQuery(std::string_view query) {
  // Flags take no value: "1", "true" or nothing turns one on, anything else leaves it off.
  static constexpr std::string_view kFlags[] = {"autoplay", "reload", "x2"};
  // Only listed names get through, so a link cannot set flags such as --data-dir or --screenshot.
  static constexpr std::string_view kOptions[] = {
      "seed", "bot", "rounds", "rewards", "teams", "max-civilians", "round-seconds"};
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  std::vector<std::string> mode, rest;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    // Without another '&' the position is npos: the pair is then the whole rest, and the query
    // becomes empty, which ends the loop.
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    // The pair is split before decoding, so an escaped '&' or '=' inside a value does not cut it.
    const std::string key = Unescape(pair.substr(0, eq));
    const std::string value = eq == std::string_view::npos ? "" : Unescape(pair.substr(eq + 1));
    auto among = [&](const auto& names) {
      for (std::string_view n : names)
        if (n == key) return true;
      return false;
    };
    // A repeated mode replaces the earlier one, while repeated options are all passed on.
    if (key == "mode") {
      // An unknown mode goes through as it is, for the parser's one-line message.
      mode = {value};
    } else if (among(kFlags)) {
      if (value.empty() || value == "1" || value == "true") rest.push_back("--" + key);
    } else if (among(kOptions)) {
      rest.push_back("--" + key);
      // Passed on unchecked, even when empty; ranges and allowed names are the parser's business.
      rest.push_back(value);
    } else {
      std::fprintf(stderr, "hordetown: the page ignores the option \"%s\"\n", key.c_str());
    }
  }
  // The subcommand goes first wherever it stood in the query; the flags after it reach the root
  // through fallthrough.
  mode.insert(mode.end(), rest.begin(), rest.end());
  return mode;
}

}  // namespace ht
