#include "frontend/qt/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/unique_fd.h"

namespace sondel {
namespace {

// The i3 IPC protocol that sway speaks: a magic string, the payload's length and the message type, then the payload.
constexpr std::string_view kMagic = "i3-ipc";
constexpr std::uint32_t kRunCommand = 0;
constexpr std::size_t kHeaderSize = kMagic.size() + 2 * sizeof(std::uint32_t);
// An answer to one command is a short JSON list; sway answers at once.
constexpr std::uint32_t kLongestAnswer = 4096;
constexpr std::chrono::milliseconds kAnswerBound{500};

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t written = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (written <= 0) return false;
    sent += static_cast<std::size_t>(written);
  }
  return true;
}

bool ReadAll(int fd, char* into, std::size_t size, std::chrono::steady_clock::time_point deadline) {
  std::size_t got = 0;
  while (got < size) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t read_now = recv(fd, into + got, size - got, 0);
    if (read_now <= 0) return false;
    got += static_cast<std::size_t>(read_now);
  }
  return true;
}

}  // namespace

bool RunSwayCommand(std::string_view command) {
  const char* path = std::getenv("SWAYSOCK");
  sockaddr_un address{};
  if (path == nullptr || path[0] != '/' || std::strlen(path) >= sizeof(address.sun_path)) return false;
  // Only a socket of this user's: another user's program could have named its own.
  struct stat status {};
  if (lstat(path, &status) != 0 || !S_ISSOCK(status.st_mode) || status.st_uid != getuid()) return false;
  const UniqueFd socket_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket_fd) return false;
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path);
  if (connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return false;

  std::string message(kMagic);
  const std::array<std::uint32_t, 2> header{static_cast<std::uint32_t>(command.size()), kRunCommand};
  message.append(reinterpret_cast<const char*>(header.data()), sizeof(header));
  message.append(command);
  if (!WriteAll(socket_fd.get(), message)) return false;

  const auto deadline = std::chrono::steady_clock::now() + kAnswerBound;
  std::array<char, kHeaderSize> answer_header{};
  if (!ReadAll(socket_fd.get(), answer_header.data(), answer_header.size(), deadline) ||
      std::string_view(answer_header.data(), kMagic.size()) != kMagic) {
    return false;
  }
  std::uint32_t length = 0;
  std::memcpy(&length, answer_header.data() + kMagic.size(), sizeof(length));
  if (length > kLongestAnswer) return false;
  std::string answer(length, '\0');
  if (!ReadAll(socket_fd.get(), answer.data(), answer.size(), deadline)) return false;
  // [{"success": true}] for one command that ran; a failed one says false.
  return answer.find("true") != std::string::npos && answer.find("false") == std::string::npos;
}

}  // namespace sondel
