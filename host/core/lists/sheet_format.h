// Which spreadsheet format a file's bytes hold, decided from the bytes themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mirvo {

// html: a web page's tables, as some systems save a list under an .xls name.
enum class SheetFormat { xls, xlsx, ods, html };

// The format's name as the sheet reader takes it on its command line: "xls", "xlsx", "ods",
// "html".
std::string_view sheet_format_name(SheetFormat format);
std::optional<SheetFormat> sheet_format_named(std::string_view name);

// The format of `bytes`: an OLE2 compound file is xls; a zip whose entries include "xl/" is
// xlsx, and one whose first entry is "mimetype" holding the spreadsheet type is ods; text
// that begins with a tag (after a UTF-8 byte order mark, white space and comments) and holds
// a <table> tag is html. The extension of `file_name` only breaks a tie (a zip that looks like
// both); it never makes a file of another kind a spreadsheet. Nothing when the bytes are none
// of these.
[[nodiscard]] std::optional<SheetFormat> detect_sheet_format(std::string_view bytes,
                                                             std::string_view file_name);

// The sum of the unpacked sizes that a zip's central directory declares for its entries, or
// nothing when `bytes` holds no readable central directory.
[[nodiscard]] std::optional<uint64_t> zip_unpacked_bytes(std::string_view bytes);

}  // namespace mirvo
