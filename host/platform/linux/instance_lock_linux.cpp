#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lumora::platform {

InstanceLock acquireInstanceLock(const std::string& name) {
  // The runtime folder is per user and per login session, like a session-local mutex.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string path = runtime != nullptr && *runtime != '\0'
                         ? std::string(runtime) + "/" + name + ".lock"
                         : "/tmp/" + name + "-" + std::to_string(::getuid()) + ".lock";
  // Close-on-exec so programs we start (the file manager) never inherit the lock.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return {InstanceLock::Result::Failed, "open " + path + ": " + std::strerror(errno)};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return {InstanceLock::Result::AlreadyRunning, {}};
    return {InstanceLock::Result::Failed, "flock " + path + ": " + std::strerror(e)};
  }
  // fd stays open for the life of the process; the kernel drops the lock on exit.
  return {InstanceLock::Result::Acquired, {}};
}

}  // namespace lumora::platform
