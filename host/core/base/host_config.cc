#include "base/host_config.h"

namespace mirvo {

const HostConfig& host_config() {
  static const HostConfig config;
  return config;
}

}  // namespace mirvo
