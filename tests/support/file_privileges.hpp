#pragma once

// Root reads and writes any file whatever its bits. A test run as root drops that privilege to
// meet the bits as any user does, and stays root, the owner of the files it made.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vq::testing {

// Drops CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH until the process ends; true as well where it had
// neither.
inline bool drop_file_privileges() {
  __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) {
    return false;
  }
  for (const unsigned capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    data[capability / 32].effective &= ~(1u << (capability % 32));
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace vq::testing
