// What the unit tests of spreadsheets share: a fixture's bytes from tests/fixtures/sheets
// (MIRVO_SHEET_FIXTURES, set by the build), and bytes in base64 as the page sends them.
#pragma once

#include <glib.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "scratch.h"

namespace mirvo::test_support {

inline std::string sheet_fixture(const std::string& name) {
  std::optional<std::string> bytes = read_bytes(std::string(MIRVO_SHEET_FIXTURES) + "/" + name);
  if (!bytes) throw std::runtime_error("missing fixture " + name);
  return *bytes;
}

inline std::string base64(const std::string& bytes) {
  g_autofree gchar* text =
      g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  return text;
}

}  // namespace mirvo::test_support
