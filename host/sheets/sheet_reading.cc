#include "sheet_reading.h"

#include <freexl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "grid_builder.h"
#include "html_reading.h"
#include "orcus_reading.h"
#include "xls_pictures.h"

namespace mirvo {
namespace {

struct XlsCloser {
  void operator()(const void* handle) const { freexl_close(handle); }
};

// Its text ends up after "not a readable spreadsheet: " in the error of read_sheets().
class NotReadable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string xls_cell_text(const FreeXL_CellValue& cell) {
  switch (cell.type) {
    case FREEXL_CELL_INT:
      return std::to_string(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
      return number_text(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    // libfreexl hands dates and times over as text, so they need no conversion here.
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      return cell.value.text_value != nullptr ? cell.value.text_value : "";
    default:
      return "";
  }
}

// libfreexl gives merged ranges no cells but the first, so its cells are the grid as it is.
// The pictures come from the workbook stream, which libgsf finds in the compound file.
void read_xls(const SheetSource& source, GridBuilder& grid) {
  const void* opened = nullptr;
  if (freexl_open(source.path().c_str(), &opened) != FREEXL_OK) {
    if (opened != nullptr) freexl_close(opened);
    throw NotReadable("not an Excel 97-2003 workbook");
  }
  std::unique_ptr<const void, XlsCloser> xls(opened);
  unsigned int value = 0;
  if (freexl_get_info(xls.get(), FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK &&
      value == FREEXL_BIFF_OBFUSCATED) {
    throw NotReadable("the workbook is protected with a password");
  }
  unsigned int sheets = 0;
  if (freexl_get_info(xls.get(), FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK) {
    throw NotReadable("the workbook's sheets cannot be listed");
  }
  // A BIFF workbook numbers its sheets with 16 bits.
  if (sheets > 0xFFFF) throw NotReadable("the workbook's sheets cannot be listed");
  for (unsigned int i = 0; i < sheets; ++i) {
    const char* name = nullptr;
    const auto index = static_cast<unsigned short>(i);
    if (freexl_get_worksheet_name(xls.get(), index, &name) != FREEXL_OK ||
        freexl_select_active_worksheet(xls.get(), index) != FREEXL_OK) {
      throw NotReadable("a sheet cannot be read");
    }
    const size_t sheet = grid.add_sheet(name != nullptr ? name : "");
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(xls.get(), &rows, &cols) != FREEXL_OK) {
      throw NotReadable("a sheet's size cannot be read");
    }
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue cell;
        if (freexl_get_cell_value(xls.get(), r, c, &cell) != FREEXL_OK) {
          throw NotReadable("a cell cannot be read");
        }
        std::string text = xls_cell_text(cell);
        if (!text.empty()) grid.set(sheet, r, c, std::move(text));
      }
    }
  }
  if (const std::optional<std::string> workbook =
          compound_file_stream(source.bytes(), "Workbook")) {
    add_xls_pictures(*workbook, grid);
  }
}

// More than the largest sheet within the grid's limits takes as XML. A zip that unpacks to
// more (a "zip bomb") is refused before anything is unpacked.
constexpr uint64_t kMaxUnpackedBytes = uint64_t{128} * 1024 * 1024;

void check_unpacked_size(std::string_view bytes) {
  const std::optional<uint64_t> unpacked = zip_unpacked_bytes(bytes);
  if (!unpacked) throw NotReadable("not a zip archive");
  // Exactly 134217728 bytes still pass. Throwing GridTooLarge makes the message say that the file
  // is too large, not that it is unreadable.
  if (*unpacked > kMaxUnpackedBytes) throw GridTooLarge("the file unpacks to too much data");
}

}  // namespace

Result<SheetSource> SheetSource::prepare(std::string bytes, SheetFormat format) {
  SheetSource source(std::move(bytes), format);
  if (format != SheetFormat::xls) return Result<SheetSource>::success(std::move(source));
  source.fd_ = memfd_create("sheet", MFD_CLOEXEC);
  if (source.fd_ < 0) return os_error("memfd_create", errno);
  std::string_view rest = source.bytes_;
  while (!rest.empty()) {
    const ssize_t written = write(source.fd_, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return os_error("memory file", errno);
    rest.remove_prefix(static_cast<size_t>(written));
  }
  source.path_ = "/proc/self/fd/" + std::to_string(source.fd_);
  return Result<SheetSource>::success(std::move(source));
}

SheetSource::SheetSource(SheetSource&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      format_(other.format_),
      fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)) {}

SheetSource::~SheetSource() {
  if (fd_ >= 0) close(fd_);
}

Result<std::vector<Sheet>> read_sheets(const SheetSource& source, const GridLimits& limits) {
  using Outcome = Result<std::vector<Sheet>>;
  const std::string subject(sheet_format_name(source.format()));
  GridBuilder grid(limits);
  try {
    switch (source.format()) {
      case SheetFormat::xls:
        read_xls(source, grid);
        break;
      case SheetFormat::html:
        read_html(source.bytes(), grid);
        break;
      case SheetFormat::xlsx:
        check_unpacked_size(source.bytes());
        read_xlsx(source.bytes(), grid);
        break;
      case SheetFormat::ods:
        check_unpacked_size(source.bytes());
        read_ods(source.bytes(), grid);
        break;
    }
    return Outcome::success(grid.finish());
  } catch (const GridTooLarge& e) {
    return Error{subject, std::string("too large to show: ") + e.what()};
  } catch (const std::bad_alloc&) {
    return Error{subject, "too large to read"};
  } catch (const std::exception& e) {
    const std::string why = e.what();
    return Outcome(
        {subject, "not a readable spreadsheet" + (why.empty() ? std::string() : ": " + why)});
  }
}

}  // namespace mirvo
