#pragma once

#include <unistd.h>

#include <utility>

namespace sondel {

// Owns a file descriptor and closes it on every way out; -1 holds nothing.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes what it held; the result of close(2), or 0 when it held nothing.
  int Reset(int fd = -1) {
    const int closed = fd_ >= 0 ? close(fd_) : 0;
    fd_ = fd;
    return closed;
  }

 private:
  int fd_ = -1;
};

}  // namespace sondel
