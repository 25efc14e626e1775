// The data folder that a test hands to its stores, made from a scratch path. A relative path
// is the test's own fault, so it throws instead of writing into the working directory.
#pragma once

#include <optional>
#include <string>

#include "storage/data_dir.h"

namespace mirvo::test_support {

inline DataDir data_folder(const std::string& path) { return DataDir::at(path).value(); }

inline std::optional<DataDir> data_folder(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  return data_folder(*path);
}

}  // namespace mirvo::test_support
