// Reading a spreadsheet file's bytes into a grid: .xls with libfreexl (its pictures with
// libgsf and the walk in xls_pictures.h), .xlsx and .ods with liborcus, a web page's tables
// with libxml2. The sheet reader runs this in its sandbox; the fuzz targets run it directly.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "lists/sheet_format.h"
#include "lists/sheet_grid.h"

namespace mirvo {

// One file's bytes, made ready to read before the sandbox closes: libfreexl reads only from
// a path, so an .xls file is put into an anonymous memory file first, which it then opens
// read-only by its /proc/self/fd path.
class SheetSource {
 public:
  [[nodiscard]] static Result<SheetSource> prepare(std::string bytes, SheetFormat format);

  SheetSource(SheetSource&& other) noexcept;
  SheetSource& operator=(SheetSource&&) = delete;
  SheetSource(const SheetSource&) = delete;
  ~SheetSource();

  const std::string& bytes() const { return bytes_; }
  SheetFormat format() const { return format_; }
  // The path of the memory file; empty unless the format needs one.
  const std::string& path() const { return path_; }

 private:
  SheetSource(std::string bytes, SheetFormat format) : bytes_(std::move(bytes)), format_(format) {}

  std::string bytes_;
  SheetFormat format_;
  int fd_ = -1;
  std::string path_;
};

// The sheets of `source`, in the workbook's order. Fails when the bytes are not a readable
// file of the source's format, or the grid would pass `limits`.
[[nodiscard]] Result<std::vector<Sheet>> read_sheets(const SheetSource& source,
                                                     const GridLimits& limits = kGridLimits);

}  // namespace mirvo
