// Zip archives made in a test, for the spreadsheet cases that are too large or too broken to
// commit as files: entries stored or deflated with zlib, in the order given.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mirvo::test_support {

// Builds zip archives in memory for tests. One helper compresses a single content to a raw deflate
// stream. The archive writer appends a local header and data for each entry, collects the matching
// central directory in a second string, and puts that and an end record behind the entries. The
// remaining two functions make worksheet XML of a chosen length and wrap a worksheet in a minimal
// workbook package, so the output of one can be passed to the other. A zlib failure leaves as
// std::runtime_error through every caller.
inline std::string deflated(const std::string& data) {
  z_stream z{};
  // Negative window bits ask for a raw stream without zlib's own header and checksum, the form a
  // zip entry holds.
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // deflateBound is asked after the init because it depends on the settings; a buffer of that size
  // lets the single Z_FINISH call complete.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  // Ended before the result is checked, so the stream's memory is released on the throwing path
  // too.
  deflateEnd(&z);
  if (done != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

// A zip of `entries` (name, content); deflated when `deflate`, else stored.
inline std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries,
                          bool deflate = true) {
  // Appends the low `width` bytes of `value`, lowest first: 0x04034b50 with width 4 becomes 50 4B
  // 03 04, which starts with "PK".
  const auto le = [](std::string& out, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  std::string zip, directory;
  for (const auto& [name, content] : entries) {
    const std::string data = deflate ? deflated(content) : content;
    // The checksum and the uncompressed size describe the original content, not the deflated
    // bytes.
    const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                                                 static_cast<uInt>(content.size())));
    // Taken before the local header is appended, so it points at that header. A stored entry "a"
    // holding "hi" takes 30 + 1 + 2 bytes, which puts the next entry at 33.
    const auto offset = static_cast<uint32_t>(zip.size());
    // Local and central headers share their middle fields in the same order; `central` adds the
    // fields that only the directory has.
    const auto header = [&](std::string& out, bool central) {
      le(out, central ? 0x02014b50 : 0x04034b50, 4);
      if (central) le(out, 20, 2);
      le(out, 20, 2);
      // No flags: sizes and checksum are known here, so no data descriptor follows the data.
      le(out, 0, 2);
      le(out, deflate ? 8 : 0, 2);
      le(out, 0, 4);  // time and date
      le(out, crc, 4);
      le(out, static_cast<uint32_t>(data.size()), 4);
      le(out, static_cast<uint32_t>(content.size()), 4);
      le(out, static_cast<uint32_t>(name.size()), 2);
      // No extra field, so in a local header the data starts right after the name.
      le(out, 0, 2);
      if (central) {
        le(out, 0, 2);
        le(out, 0, 2);
        le(out, 0, 2);
        le(out, 0, 4);
        le(out, offset, 4);
      }
      out += name;
    };
    header(zip, false);
    zip += data;
    header(directory, true);
  }
  // Must be read before the directory is appended, since the end record gives where the directory
  // starts.
  const auto directory_at = static_cast<uint32_t>(zip.size());
  zip += directory;
  le(zip, 0x06054b50, 4);
  // Two 16-bit disk numbers, both zero, written as one field.
  le(zip, 0, 4);
  le(zip, static_cast<uint32_t>(entries.size()), 2);
  le(zip, static_cast<uint32_t>(entries.size()), 2);
  le(zip, static_cast<uint32_t>(directory.size()), 4);
  le(zip, directory_at, 4);
  le(zip, 0, 2);
  return zip;
}

// An .xlsx package with one sheet whose worksheet part is `sheet_xml`.
inline std::string xlsx_with_sheet(const std::string& sheet_xml) {
  return zip_of({
      {"[Content_Types].xml",
       R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)"},
      {"_rels/.rels",
       R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
      {"xl/workbook.xml",
       R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
      {"xl/worksheets/sheet1.xml", sheet_xml},
  });
}

// A worksheet part holding `rows` rows, each with one number.
inline std::string sheet_of_rows(size_t rows) {
  std::string xml =
      R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
  // Row numbers start at 1, as cell references do; zero rows leave an empty sheetData.
  for (size_t r = 1; r <= rows; ++r) {
    xml += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
           std::to_string(r) + "</v></c></row>";
  }
  return xml + "</sheetData></worksheet>";
}

}  // namespace mirvo::test_support
