#pragma once
// Pieces shared by everything that writes a file whole or not at all (the saves, the kept
// navigation meshes): a write that rides out short writes, and the temporary's name, whose
// form the save library's start-up sweep knows (a dead writer's temporaries are removed).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ht::file_writes {

/// Writes every byte to `fd`, riding out short writes and interruptions; false with errno set.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size);

/// ".<name>.tmp-<pid>-<n>-<time>": a temporary for the file `name` beside it, unique across
/// processes and runs.
std::string TempName(std::string_view name, long pid);

}  // namespace ht::file_writes
