// One running instance per user session.
#pragma once

#include <string>

namespace lumora::platform {

struct InstanceLock {
  enum class Result { Acquired, AlreadyRunning, Failed } result = Result::Failed;
  std::string error;  // for Failed
};

// Takes the lock named `name` for the life of the process; the system releases it
// when the process ends, so a crashed instance never blocks the next start.
InstanceLock acquireInstanceLock(const std::string& name);

}  // namespace lumora::platform
