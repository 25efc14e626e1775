// libFuzzer target for the pictures of an .xls file, the part of the sheet reader that walks
// records no library reads: the BIFF records of the workbook stream and the drawing records
// inside them (add_xls_pictures). An input that begins as a compound file is opened with
// libgsf first, as the reader opens one; any other is taken as the workbook stream itself, so
// that mutations reach the records directly. Whatever the bytes, every picture given is a
// JPEG or PNG file of the type it is named, its anchor ends no earlier than it begins, the
// pictures stay within the grid's limits, and the grid as the reader writes it passes the
// host's check.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "grid_builder.h"
#include "lists/sheet_grid.h"
#include "xls_pictures.h"

namespace {

// Small limits, so that the clipping is reached often.
constexpr mirvo::GridLimits kLimits{.max_sheets = 8,
                                    .max_pictures = 64,
                                    .max_picture_bytes = 32 * 1024,
                                    .max_picture_total_bytes = 128 * 1024};

bool begins_as(const std::string& bytes, const std::string& type) {
  if (type == "jpeg") return bytes.substr(0, 3) == "\xFF\xD8\xFF";
  if (type == "png") return bytes.substr(0, 8) == "\x89PNG\r\n\x1A\n";
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> workbook;
  if (input.substr(0, 8) == "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") {
    workbook = mirvo::compound_file_stream(input, "Workbook");
    if (!workbook) return 0;
  } else {
    workbook = std::string(input);
  }
  mirvo::GridBuilder grid(kLimits);
  for (size_t i = 0; i < kLimits.max_sheets; ++i) grid.add_sheet("Sayfa");
  mirvo::add_xls_pictures(*workbook, grid);
  const std::vector<mirvo::Sheet> sheets = grid.finish();

  size_t count = 0;
  size_t bytes = 0;
  for (const mirvo::Sheet& sheet : sheets) {
    for (const mirvo::Picture& p : sheet.pictures) {
      MIRVO_FUZZ_CHECK(begins_as(p.bytes, p.type), "a picture is a file of its type");
      MIRVO_FUZZ_CHECK(p.bytes.size() <= kLimits.max_picture_bytes, "a picture within its size");
      MIRVO_FUZZ_CHECK(p.row <= p.last_row && p.col <= p.last_col,
                       "an anchor ends after it begins");
      MIRVO_FUZZ_CHECK(p.last_row <= mirvo::kMaxPictureCell && p.last_col <= mirvo::kMaxPictureCell,
                       "an anchor within the sheet");
      MIRVO_FUZZ_CHECK(p.bytes.size() <= workbook->size(), "no picture larger than its stream");
      ++count;
      bytes += p.bytes.size();
    }
  }
  MIRVO_FUZZ_CHECK(count <= kLimits.max_pictures, "no more pictures than the limit");
  MIRVO_FUZZ_CHECK(bytes <= kLimits.max_picture_total_bytes,
                   "no more picture bytes than the limit");
  MIRVO_FUZZ_CHECK(mirvo::checked_grid(mirvo::grid_json(sheets).dump(), kLimits).ok(),
                   "the host takes the grid the reader would write");
  return 0;
}
