// hordetown: no subcommand opens the window on the title screen; `arena` opens it straight on
// the arena; `simulate` plays headless. In the browser the page's query string stands for the
// command line.

#include <string>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <cstdlib>
#endif

#include "app/command_line.hpp"
#include "app/play.hpp"
#include "app/simulate.hpp"

#ifndef HORDETOWN_VERSION
#define HORDETOWN_VERSION "dev"
#endif

#ifdef __EMSCRIPTEN__
// clang-format off
EM_JS(char*, ht_page_query, (), {
  const q = (typeof location === "object" && location.search) ? location.search : "";
  const n = lengthBytesUTF8(q) + 1;
  const p = _malloc(n);
  stringToUTF8(q, p, n);
  return p;
});
// clang-format on
#endif

int main(int argc, char** argv) {
#ifdef __EMSCRIPTEN__
  std::vector<std::string> args{argc > 0 ? argv[0] : "hordetown"};
  if (argc <= 1) {
    char* query = ht_page_query();
    for (std::string& a : ht::ArgumentsFromQuery(query)) args.push_back(std::move(a));
    std::free(query);
  } else {
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  }
  std::vector<char*> pointers;
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  argc = static_cast<int>(args.size());
  argv = pointers.data();
#endif
  ht::CommandLine cl = ht::ParseCommandLine(argc, argv, HORDETOWN_VERSION);
  switch (cl.run) {
    case ht::CommandLine::Run::Exit:
      return cl.exit_code;
    case ht::CommandLine::Run::Simulate:
      return ht::RunSimulation(std::move(cl.options));
    case ht::CommandLine::Run::Window:
      break;
  }
  return ht::RunPlay(cl.options);
}
