// StateStore: the state file sinif-durumu.json in the application data directory.
//
// The store treats the text as opaque. Saving writes sinif-durumu.json.tmp and renames it over
// the state file, so a reader sees either the old or the new complete content.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "storage/data_dir.h"

namespace mirvo {

class StateStore {
 public:
  // `data_dir` is the application data directory, nothing when none could be determined.
  explicit StateStore(std::optional<DataDir> data_dir) : data_dir_(std::move(data_dir)) {}

  // The full path of the state file. Creates the application data directory, with every
  // missing parent, on each call. Fails with "unknown path" when there is no such directory.
  Result<std::string> state_file() const;

  // The state file's text; nothing when there is no state file (its status cannot be read).
  Result<std::optional<std::string>> load_state() const;

  // Replaces the state file's text with `contents`, byte for byte. When the temporary file
  // cannot be written whole, it is removed again, so that a full disk is not kept full by it.
  Result<Nothing> save_state(std::string_view contents) const;

 private:
  std::optional<DataDir> data_dir_;
};

}  // namespace mirvo
