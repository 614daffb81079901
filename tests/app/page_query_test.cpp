// The web page's query string stands for the command line: what a link may set, and what it
// may not.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.hpp"

namespace ht {
namespace {

using Args = std::vector<std::string>;

TEST(PageQuery, BecomesTheProgramsArgumentsWithTheModeFirst) {
  struct Case {
    const char* query;
    Args args;
  };
  const Case cases[] = {
      {"", {}},
      {"?", {}},
      {"?mode=arena&autoplay=1&seed=3", {"arena", "--autoplay", "--seed", "3"}},
      // The mode comes first wherever it stands; flags take "1", "true" or nothing.
      {"?seed=9&autoplay&mode=campaign", {"campaign", "--seed", "9", "--autoplay"}},
      {"autoplay=0&reload=true&x2=no", {"--reload"}},
      // Form escapes are decoded; a broken one stays as written.
      {"?bot=gr%65edy&rewards=Speed%2CAdditionalZombie",
       {"--bot", "greedy", "--rewards", "Speed,AdditionalZombie"}},
      {"?bot=a%2&teams=4", {"--bot", "a%2", "--teams", "4"}},
      // Anything that names a file or folder, turns on the keys that erase progress or ends the
      // game after some frames is not a link's to set.
      {"?data-dir=/tmp&dev=1&screenshot=x.png&frames=5&font=/f&mode=arena", {"arena"}},
      {"?&&round-seconds=30&&", {"--round-seconds", "30"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ArgumentsFromQuery(c.query), c.args) << c.query;
}

TEST(PageQuery, AnAutoplayedArenaLinkOpensTheSameGameAsTheCommandLine) {
  auto parse = [](Args args) {
    args.insert(args.begin(), "hordetown");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), "test");
  };
  const CommandLine page = parse(ArgumentsFromQuery("?mode=arena&autoplay=1&seed=3"));
  const CommandLine shell = parse({"arena", "--autoplay", "--seed", "3"});
  ASSERT_EQ(page.run, CommandLine::Run::Window);
  EXPECT_EQ(page.options.scene, shell.options.scene);
  EXPECT_EQ(page.options.scene, "arena");
  EXPECT_TRUE(page.options.autoplay);
  EXPECT_EQ(page.options.seed, 3u);
  // A mode the program does not have is the parser's one-line refusal, not a silent title.
  EXPECT_EQ(parse(ArgumentsFromQuery("?mode=bogus")).run, CommandLine::Run::Exit);
}

}  // namespace
}  // namespace ht
