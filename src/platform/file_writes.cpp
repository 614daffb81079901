/*
 * Loops over write() until a whole buffer is out, and builds dot-prefixed temporary names from a
 * pid, a process-wide counter and the clock.
 */
#include "platform/file_writes.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include <fmt/format.h>

namespace ht::file_writes {

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      // A zero return sets no errno, and retrying it could loop forever.
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string TempName(std::string_view name, long pid) {
  static std::atomic<unsigned> counter{0};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Nanoseconds stay below 2^32, so eight hex digits always hold them.
  return fmt::format(".{}.tmp-{}-{}-{:x}{:08x}", name, pid, counter.fetch_add(1),
                     static_cast<unsigned long long>(now.tv_sec),
                     static_cast<unsigned>(now.tv_nsec));
}

}  // namespace ht::file_writes
