/*
 * Fills caller buffers with kernel randomness and turns 16 such bytes into hexadecimal session
 * credentials, reading /dev/urandom for whatever getrandom left unfilled.
 */
#include "util/random.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>
#include <cerrno>
#include <stdexcept>

#include "util/text.h"

namespace xxs {

void secure_random_bytes(unsigned char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = getrandom(out + done, size - done, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // ENOSYS or another failure: fall back.
  }
  if (done == size) return;
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("no secure random source");
  // The count carries over from the getrandom loop, so bytes already delivered are kept. A read of
  // 0 counts as failure, which stops this loop from spinning at end of file.
  while (done < size) {
    const ssize_t n = ::read(fd, out + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      ::close(fd);
      throw std::runtime_error("reading /dev/urandom failed");
    }
  }
  ::close(fd);
}

std::string new_session_credential() {
  unsigned char bytes[16];
  secure_random_bytes(bytes, sizeof bytes);
  return to_hex(bytes, sizeof bytes);
}

}  // namespace xxs
