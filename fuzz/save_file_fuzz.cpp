// libFuzzer target: the save-file reader. The input is the content of one save file, read back
// as every kind of value the game stores (bool, int, float, string, the team record and a
// record nested in another), straight from the bytes and through a file in a data folder.
// Beyond what the sanitizers catch, it aborts when a decoded value does not survive a save and
// a second read, or when the file and the bytes read differently.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "arena/game_manager.hpp"
#include "platform/log.hpp"
#include "platform/save_load.hpp"

namespace {

using Team = ht::GameManager::TeamSettingSaveData;

// A record inside a record, with its fields in another order than it is read.
struct Nested {
  bool Flag = false;
  Team Inner;
  float Scale = 1;
  static constexpr auto kFields =
      std::make_tuple(ht::Field("Scale", &Nested::Scale), ht::Field("Inner", &Nested::Inner),
                      ht::Field("Flag", &Nested::Flag));
};

[[noreturn]] void Fail(const char* type, const char* what) {
  std::fprintf(stderr, "save file as %s: %s\n", type, what);
  std::abort();
}

// The stored bytes stand for the value: two values are the same when they encode the same
// (floats compare bit for bit, NaNs included).
template <class T>
void CheckDecode(const uint8_t* data, size_t size, const char* type) {
  const ht::Decoded<T> d = ht::Decode<T>(data, size);
  if (!d.error.empty()) {
    if (d.value) Fail(type, "a value came with an error");
    return;
  }
  if (!d.value) {
    if (size != 1 || data[0] != 0) Fail(type, "no value and no error, but not a stored null");
    return;
  }
  const std::vector<uint8_t> saved = ht::Encode(*d.value);
  const ht::Decoded<T> again = ht::Decode<T>(saved);
  if (!again.error.empty() || !again.value) Fail(type, "what was read cannot be read once saved");
  if (ht::Encode(*again.value) != saved) Fail(type, "a save and a second read changed the value");
}

// Through the library and a file: the same as the bytes read directly.
template <class T>
void CheckFile(ht::SaveLoad& saves, const uint8_t* data, size_t size, const char* type) {
  const ht::Decoded<T> d = ht::Decode<T>(data, size);
  if constexpr (ht::SaveRecord<T>) {
    const std::optional<T> loaded = saves.LoadRecord<T>("Fuzz");
    if (loaded.has_value() != d.value.has_value()) Fail(type, "the file and the bytes disagree");
    if (loaded && ht::Encode(*loaded) != ht::Encode(*d.value))
      Fail(type, "the file read another value than the bytes");
  } else {
    const T loaded = saves.Load<T>("Fuzz");
    if (ht::Encode(loaded) != ht::Encode(d.value.value_or(T{})))
      Fail(type, "the file read another value than the bytes");
  }
}

// The library's bound on a save file's size, in bytes.
constexpr size_t kMaxFileBytes = size_t{1} << 20;

struct Folder {
  std::filesystem::path path;
  ht::SaveLoad saves;
  Folder() {
    std::string t = (std::filesystem::temp_directory_path() / "hordetown-fuzz-XXXXXX").string();
    if (!::mkdtemp(t.data())) std::abort();
    path = t;
    saves.SetFolder(path);
    // Every faulty input warns; the fuzzer's own output is what matters here.
    ht::Log::SetStderrEnabled(false);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

void WriteFile(const std::filesystem::path& file, const uint8_t* data, size_t size) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  CheckDecode<bool>(data, size, "bool");
  CheckDecode<int>(data, size, "int");
  CheckDecode<float>(data, size, "float");
  CheckDecode<std::string>(data, size, "string");
  CheckDecode<Team>(data, size, "team record");
  CheckDecode<Nested>(data, size, "nested record");

  if (size > kMaxFileBytes) return 0;  // refused unread, whatever it holds
  // Written anew for every read: a file that does not read as the type is moved aside.
  const auto fresh = [&] {
    for (const auto& e : std::filesystem::directory_iterator(folder.path))
      std::filesystem::remove_all(e.path());
    WriteFile(folder.path / "Fuzz", data, size);
  };
  fresh();
  CheckFile<bool>(folder.saves, data, size, "bool");
  fresh();
  CheckFile<std::string>(folder.saves, data, size, "string");
  fresh();
  CheckFile<Team>(folder.saves, data, size, "team record");
  fresh();
  CheckFile<Nested>(folder.saves, data, size, "nested record");
  return 0;
}
