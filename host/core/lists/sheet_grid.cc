#include "lists/sheet_grid.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace mirvo {

using nlohmann::json;

std::string number_text(double value) {
  // Below 2^53 every integer is exact, so it is written out in full rather than as 1e+06.
  constexpr double kExactIntegers = 9007199254740992.0;
  if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < kExactIntegers) {
    return std::to_string(static_cast<int64_t>(value));
  }
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

json grid_json(const std::vector<Sheet>& sheets) {
  json list = json::array();
  for (const Sheet& sheet : sheets) {
    list.push_back({{"name", sheet.name}, {"rows", sheet.rows}});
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
  if (grid.is_discarded() || !grid.is_object() || grid.size() != 1 || !grid.contains("sheets") ||
      !grid["sheets"].is_array()) {
    return refuse("is not a list of sheets");
  }
  const json& sheets = grid["sheets"];
  if (sheets.size() > limits.max_sheets) return refuse("has too many sheets");
  size_t cells = 0;
  size_t bytes = 0;
  for (const json& sheet : sheets) {
    if (!sheet.is_object() || sheet.size() != 2 || !sheet.contains("name") ||
        !sheet["name"].is_string() || !sheet.contains("rows") || !sheet["rows"].is_array()) {
      return refuse("has a sheet that is not a name and rows");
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
  if (cells > limits.max_cells) return refuse("has too many cells");
  if (bytes > limits.max_text_bytes) return refuse("holds too much text");
  return Result<json>::success(std::move(grid));
}

}  // namespace mirvo
