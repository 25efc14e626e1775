/*
 * Converts sheets to JSON in grid_json and checks such JSON in checked_grid, which takes text that
 * may hold anything. The two must agree on the shape to the key: checked_grid counts the members
 * of the grid, of a sheet and of a picture, so a key added on one side alone gets the grid
 * refused. Picture bytes travel as base64, and the helpers between the two find a picture's size
 * and type from that text without decoding it whole. number_text stands apart and writes one
 * number as a cell's text. Nothing here keeps state between calls.
 */
#include "lists/sheet_grid.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace mirvo {

using nlohmann::json;

std::string number_text(double value) {
  // Below 2^53 every integer is exact, so it is written out in full rather than as 1e+06.
  constexpr double kExactIntegers = 9007199254740992.0;
  // The finite and range tests guard the cast to int64_t, which is undefined for a value that does
  // not fit. So 107.0 gives "107" and -0.0 gives "0", while 2.5 fails the trunc test and goes on
  // to to_chars.
  if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < kExactIntegers) {
    return std::to_string(static_cast<int64_t>(value));
  }
  char text[32];
  // Without a format or precision, to_chars writes the shortest text that reads back as the same
  // double. That is at most 24 characters, so the buffer suffices. No zero byte is added; end.ptr
  // marks where the text stops.
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

namespace {

std::string base64_of(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

bool is_base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// The number of bytes that `text` holds when it is base64 in whole groups of four with its
// padding only at the end, else nothing.
std::optional<size_t> base64_size(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  // A third "=" stays inside the checked range and fails there, as does one in the middle.
  if (!std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(padding),
                   is_base64_char)) {
    return std::nullopt;
  }
  // Four characters carry three bytes and each "=" takes one away: "QUI=" gives 4 / 4 * 3 - 1 = 2.
  // Empty text gives 0, which checked_grid refuses.
  return text.size() / 4 * 3 - padding;
}

// Whether `bytes` begins as a file of `type` does.
bool begins_as(std::string_view bytes, std::string_view type) {
  // substr stops at the end of the bytes, so a file shorter than the signature simply compares
  // unequal.
  if (type == "jpeg") return bytes.substr(0, 3) == "\xFF\xD8\xFF";
  if (type == "png") return bytes.substr(0, 8) == "\x89PNG\r\n\x1A\n";
  return false;
}

// The first bytes of base64 `text` (which base64_size accepted): enough to tell a file's
// type by.
std::string leading_bytes(const std::string& text) {
  // Twelve characters are three whole groups and decode to at most nine bytes, enough for the
  // eight of the PNG signature. A cut inside a group would lose bits.
  const std::string head = text.substr(0, 12);
  gsize length = 0;
  guchar* bytes = g_base64_decode(head.c_str(), &length);
  std::string out(reinterpret_cast<const char*>(bytes), length);
  g_free(bytes);
  return out;
}

bool is_cell_number(const json& value) {
  // The parser stores only integers without a minus sign as unsigned, so -1 and 2.0 fail here.
  // Reading 64 bits keeps a number above the limit from being cut down to one that passes.
  return value.is_number_unsigned() && value.get<uint64_t>() <= kMaxPictureCell;
}

}  // namespace

json grid_json(const std::vector<Sheet>& sheets) {
  json list = json::array();
  for (const Sheet& sheet : sheets) {
    json entry = {{"name", sheet.name}, {"rows", sheet.rows}};
    // The key is left out rather than written as an empty list, because checked_grid refuses a
    // picture list with nothing in it.
    if (!sheet.pictures.empty()) {
      json pictures = json::array();
      for (const Picture& p : sheet.pictures) {
        pictures.push_back({{"row", p.row},
                            {"col", p.col},
                            {"lastRow", p.last_row},
                            {"lastCol", p.last_col},
                            {"type", p.type},
                            {"data", base64_of(p.bytes)}});
      }
      entry["pictures"] = std::move(pictures);
    }
    list.push_back(std::move(entry));
  }
  return {{"sheets", std::move(list)}};
}

Result<json> checked_grid(std::string_view text, const GridLimits& limits) {
  const auto refuse = [](std::string why) {
    return Error{"sheet reader", "the reader's grid " + std::move(why)};
  };
  if (text.size() > kMaxGridJsonBytes) return refuse("is too large");
  // Invalid UTF-8 makes the parser throw; the grid is then refused like any other fault.
  json grid = json::parse(text, nullptr, false);
  // contains must come before the [] lookup, which would add a missing key to this non-const
  // object.
  if (grid.is_discarded() || !grid.is_object() || grid.size() != 1 || !grid.contains("sheets") ||
      !grid["sheets"].is_array()) {
    return refuse("is not a list of sheets");
  }
  const json& sheets = grid["sheets"];
  if (sheets.size() > limits.max_sheets) return refuse("has too many sheets");
  size_t cells = 0;
  size_t bytes = 0;
  size_t pictures = 0;
  size_t picture_bytes = 0;
  for (const json& sheet : sheets) {
    const bool with_pictures = sheet.is_object() && sheet.contains("pictures");
    // Both names are required as well, so a count of 2, or 3 with pictures, rules out unknown
    // keys.
    if (!sheet.is_object() || sheet.size() != (with_pictures ? 3u : 2u) ||
        !sheet.contains("name") || !sheet["name"].is_string() || !sheet.contains("rows") ||
        !sheet["rows"].is_array()) {
      return refuse("has a sheet that is not a name and rows");
    }
    if (with_pictures) {
      const json& list = sheet["pictures"];
      if (!list.is_array() || list.empty()) return refuse("has a sheet with an empty picture list");
      for (const json& p : list) {
        if (!p.is_object() || p.size() != 6 || !p.contains("row") || !p.contains("col") ||
            !p.contains("lastRow") || !p.contains("lastCol") || !p.contains("type") ||
            !p.contains("data") || !p["type"].is_string() || !p["data"].is_string()) {
          return refuse("has a picture that is not an anchor, a type and data");
        }
        // The type tests come first, so the comparisons read unsigned numbers only. Last may equal
        // first: a picture within one cell can have row 3 and lastRow 3, while lastRow 2 is
        // refused.
        if (!is_cell_number(p["row"]) || !is_cell_number(p["col"]) ||
            !is_cell_number(p["lastRow"]) || !is_cell_number(p["lastCol"]) ||
            p["lastRow"].get<uint64_t>() < p["row"].get<uint64_t>() ||
            p["lastCol"].get<uint64_t>() < p["col"].get<uint64_t>()) {
          return refuse("has a picture with a broken anchor");
        }
        const std::string& data = p["data"].get_ref<const std::string&>();
        const std::optional<size_t> size = base64_size(data);
        if (!size || *size == 0) return refuse("has a picture whose data is not base64");
        if (*size > limits.max_picture_bytes) return refuse("has too large a picture");
        if (!begins_as(leading_bytes(data), p["type"].get_ref<const std::string&>())) {
          return refuse("has a picture that is not of its type");
        }
        ++pictures;
        picture_bytes += *size;
      }
    }
    bytes += sheet["name"].get_ref<const std::string&>().size();
    const json& rows = sheet["rows"];
    if (rows.size() > limits.max_rows) return refuse("has a sheet with too many rows");
    for (const json& row : rows) {
      if (!row.is_array()) return refuse("has a row that is not a list");
      if (row.size() > limits.max_columns) return refuse("has a row with too many cells");
      cells += row.size();
      for (const json& cell : row) {
        if (!cell.is_string()) return refuse("has a cell that is not a text");
        bytes += cell.get_ref<const std::string&>().size();
      }
    }
  }
  // These totals are compared after the loop. The sums cannot overflow, since the text they count
  // was held to kMaxGridJsonBytes at the start.
  if (cells > limits.max_cells) return refuse("has too many cells");
  if (bytes > limits.max_text_bytes) return refuse("holds too much text");
  if (pictures > limits.max_pictures) return refuse("has too many pictures");
  if (picture_bytes > limits.max_picture_total_bytes) return refuse("holds too many picture bytes");
  return Result<json>::success(std::move(grid));
}

}  // namespace mirvo
