// Reading spreadsheets into grids: the format found from the bytes, numbers as a sheet shows
// them, the check of the reader's output, and the readers themselves on the committed
// fixtures (each compared with the grid its generator wrote beside it).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lists/sheet_format.h"
#include "lists/sheet_grid.h"
#include "scratch.h"
#include "sheet_reading.h"
#include "zip_maker.h"

namespace mirvo {
namespace {

using nlohmann::json;
using test_support::read_bytes;
using test_support::zip_of;

std::string fixture(const std::string& name) {
  std::optional<std::string> bytes = read_bytes(std::string(MIRVO_SHEET_FIXTURES) + "/" + name);
  if (!bytes) throw std::runtime_error("missing fixture " + name);
  return *bytes;
}

Result<std::vector<Sheet>> read_bytes_as(std::string bytes, SheetFormat format,
                                         const GridLimits& limits = kGridLimits) {
  Result<SheetSource> source = SheetSource::prepare(std::move(bytes), format);
  if (!source.ok()) return Result<std::vector<Sheet>>(source.error());
  return read_sheets(source.value(), limits);
}

const char* const kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";

TEST(SheetFormatTest, FromTheBytesWithTheNameOnlyBreakingATie) {
  const std::string ods_mimetype = "application/vnd.oasis.opendocument.spreadsheet";
  const std::string both = zip_of({{"mimetype", ods_mimetype}, {"xl/workbook.xml", "<x/>"}}, false);
  struct Case {
    std::string what, bytes, name;
    std::optional<SheetFormat> format;
  };
  const std::vector<Case> cases = {
      {"xls", fixture("eokul-sinif-listesi.xls"), "liste.xls", SheetFormat::xls},
      {"xls named .xlsx", fixture("eokul-sinif-listesi.xls"), "liste.xlsx", SheetFormat::xls},
      {"xlsx", fixture("duz-liste.xlsx"), "liste.xlsx", SheetFormat::xlsx},
      {"xlsx with no name", fixture("duz-liste.xlsx"), "", SheetFormat::xlsx},
      {"xlsx with absolute parts", fixture("mutlak-yol.xlsx"), "a.XLSX", SheetFormat::xlsx},
      {"ods", fixture("duz-liste.ods"), "liste.ods", SheetFormat::ods},
      {"ods named .xlsx", fixture("duz-liste.ods"), "liste.xlsx", SheetFormat::ods},
      {"both, named .xlsx", both, "iki.XLSX", SheetFormat::xlsx},
      {"both, named .ods", both, "iki.ods", SheetFormat::ods},
      {"both, no name", both, "", SheetFormat::ods},
      {"text document zip",
       zip_of({{"mimetype", "application/vnd.oasis.opendocument.text"}}, false), "a.ods",
       std::nullopt},
      {"other zip", zip_of({{"word/document.xml", "<x/>"}}), "a.xlsx", std::nullopt},
      {"zip without directory", std::string("PK\x03\x04", 4) + std::string(40, '\0'), "a.xlsx",
       std::nullopt},
      {"png named .xlsx", std::string(kPng, 16), "resim.xlsx", std::nullopt},
      {"csv", "Adı;Soyadı\nAli;Veli\n", "liste.csv", std::nullopt},
      {"empty", "", "liste.xls", std::nullopt},
      {"half an OLE2 magic", "\xD0\xCF\x11\xE0", "liste.xls", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_sheet_format(c.bytes, c.name), c.format) << c.what;
}

// Where the last entry of a zip's central directory begins (the only one in a zip of one
// entry, whose local header is at 0).
size_t last_directory_entry(const std::string& zip) { return zip.rfind("PK\x01\x02"); }

void put_le32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

TEST(SheetFormatTest, ZipUnpackedSizeIsTheLargestItsHeadersDeclare) {
  EXPECT_EQ(zip_unpacked_bytes(zip_of({{"a", std::string(1000, 'x')}, {"b", "yz"}})), 1002u);
  EXPECT_EQ(zip_unpacked_bytes("not a zip"), std::nullopt);
  const std::string zip = zip_of({{"a", std::string(1000, 'x')}});
  struct Case {
    std::string what;
    size_t at;  // where a 32-bit field is overwritten
    uint32_t value;
    std::optional<uint64_t> unpacked;
  };
  const size_t central = last_directory_entry(zip);
  const std::vector<Case> cases = {
      {"as made", central + 24, 1000, 1000},
      {"local header larger", 22, 5000000, 5000000},
      {"central larger", central + 24, 7000000, 7000000},
      // Found by the fuzz target: a packed size past the end made orcus allocate 1.9 GB.
      {"packed size past the end", central + 20, 1932751733, std::nullopt},
      {"local packed size past the end", 18, 1932751733, std::nullopt},
      {"local header moved", central + 42, 7, std::nullopt},
      // Found by the fuzz target: orcus reads directory headers for as long as they follow
      // each other, the check read as many as the end record counts, so an entry past the
      // count claiming 3.9 GB packed (or 771 MB unpacked) went unchecked.
      {"entry counts differ", zip.size() - 22 + 8, 1, std::nullopt},
      {"no entries counted", zip.size() - 22 + 8, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string bytes = zip;
    put_le32(bytes, c.at, c.value);
    EXPECT_EQ(zip_unpacked_bytes(bytes), c.unpacked) << c.what;
  }
}

TEST(NumberTextTest, AsASheetShowsANumber) {
  const std::vector<std::pair<double, std::string>> cases = {
      {107, "107"},
      {107.0, "107"},
      {0, "0"},
      {-0.0, "0"},
      {-3, "-3"},
      {2.5, "2.5"},
      {0.1, "0.1"},
      {46027, "46027"},
      {12345678950, "12345678950"},
      {1000000, "1000000"},
      {1e20, "1e+20"},
      {-1.25, "-1.25"},
      {1.0 / 3, "0.3333333333333333"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(number_text(value), text) << value;
}

TEST(CheckedGridTest, OnlyAGridOfTextsWithinTheLimits) {
  GridLimits small;
  small.max_sheets = 2;
  small.max_rows = 3;
  small.max_columns = 3;
  small.max_cells = 6;
  small.max_text_bytes = 20;
  struct Case {
    std::string text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {R"({"sheets":[]})", true},
      {R"({"sheets":[{"name":"A","rows":[["1","x"],[],["y"]]}]})", true},
      {R"({"sheets":[{"name":"A","rows":[]},{"name":"B","rows":[]}]})", true},
      {R"({"sheets":[{"name":"A","rows":[]},{"name":"B","rows":[]},{"name":"C","rows":[]}]})",
       false},
      {R"({"sheets":[{"name":"A","rows":[[],[],[],[]]}]})", false},
      {R"({"sheets":[{"name":"A","rows":[["1","2","3","4"]]}]})", false},
      {R"({"sheets":[{"name":"A","rows":[["1","2","3"],["4","5","6"],["7"]]}]})", false},
      {R"({"sheets":[{"name":"A","rows":[["12345678901234567890x"]]}]})", false},
      {R"({"sheets":[{"name":"A","rows":[[1]]}]})", false},
      {R"({"sheets":[{"name":"A","rows":[[null]]}]})", false},
      {R"({"sheets":[{"name":"A","rows":["x"]}]})", false},
      {R"({"sheets":[{"name":5,"rows":[]}]})", false},
      {R"({"sheets":[{"name":"A"}]})", false},
      {R"({"sheets":[{"name":"A","rows":[],"extra":1}]})", false},
      {R"({"sheets":{}})", false},
      {R"({"sheets":[],"more":1})", false},
      {R"([])", false},
      {R"({"sheets":[)", false},
      {"{\"sheets\":[{\"name\":\"\xff\",\"rows\":[]}]}", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(checked_grid(c.text, small).ok(), c.ok) << c.text;
  EXPECT_FALSE(checked_grid(std::string(kMaxGridJsonBytes + 1, ' ')).ok());
}

TEST(SheetReadingTest, EachFixtureGivesItsGrid) {
  const std::vector<std::pair<std::string, SheetFormat>> cases = {
      {"eokul-sinif-listesi.xls", SheetFormat::xls}, {"duz-liste.xlsx", SheetFormat::xlsx},
      {"duz-liste.ods", SheetFormat::ods},           {"satir-ici-metin.xlsx", SheetFormat::xlsx},
      {"mutlak-yol.xlsx", SheetFormat::xlsx},
  };
  for (const auto& [name, format] : cases) {
    Result<std::vector<Sheet>> sheets = read_bytes_as(fixture(name), format);
    ASSERT_TRUE(sheets.ok()) << name << ": " << sheets.error();
    EXPECT_EQ(grid_json(sheets.value()), json::parse(fixture(name + ".grid.json"))) << name;
  }
}

TEST(SheetReadingTest, TheClassListReportKeepsItsBlocks) {
  Result<std::vector<Sheet>> sheets =
      read_bytes_as(fixture("eokul-sinif-listesi.xls"), SheetFormat::xls);
  ASSERT_TRUE(sheets.ok()) << sheets.error();
  ASSERT_EQ(sheets.value().size(), 1u);
  const auto& rows = sheets.value()[0].rows;
  const std::vector<std::string> header = {"S.No", "Öğrenci No", "Adı",           "", "",
                                           "",     "",           "Soyadı",        "", "",
                                           "",     "Cinsiyeti",  "Pansiyon Durum"};
  int headers = 0, codes = 0;
  for (const auto& row : rows) {
    headers += row == header;
    codes += row == std::vector<std::string>{"OOG01001R020"};
  }
  EXPECT_EQ(headers, 3);
  EXPECT_EQ(codes, 3);
  // The two branches whose letters differ only by the dot over the I.
  EXPECT_NE(
      std::find(rows.begin(), rows.end(),
                std::vector<std::string>{"AL - 10. Sınıf / I Şubesi (ALANI YOK) Sınıf Listesi"}),
      rows.end());
  EXPECT_NE(
      std::find(rows.begin(), rows.end(),
                std::vector<std::string>{"AL - 10. Sınıf / İ Şubesi (ALANI YOK) Sınıf Listesi"}),
      rows.end());
  // The report's date, a plain number, stays one.
  EXPECT_EQ(rows.back(),
            (std::vector<std::string>{"", "", "", "", "", "", "", "", "", "", "", "", "46027"}));
}

TEST(SheetReadingTest, RefusesWhatIsNotAReadableFileOfItsFormat) {
  const std::string xls = fixture("eokul-sinif-listesi.xls");
  const std::string xlsx = fixture("duz-liste.xlsx");
  struct Case {
    std::string what, bytes;
    SheetFormat format;
  };
  const std::vector<Case> cases = {
      {"truncated xls", xls.substr(0, xls.size() / 2), SheetFormat::xls},
      {"xls header only", xls.substr(0, 512), SheetFormat::xls},
      {"png as xls", std::string(kPng, 16), SheetFormat::xls},
      {"truncated xlsx", xlsx.substr(0, xlsx.size() / 2), SheetFormat::xlsx},
      {"png as xlsx", std::string(kPng, 16), SheetFormat::xlsx},
      {"png as ods", std::string(kPng, 16), SheetFormat::ods},
      {"broken sheet xml", test_support::xlsx_with_sheet("<worksheet><sheetData><row"),
       SheetFormat::xlsx},
      // Found by the fuzz target: orcus's parser stepped past the end of a malformed part.
      {"malformed part",
       *read_bytes(std::string(MIRVO_FUZZ_REGRESSIONS) + "/orcus-parser-overrun.xlsx"),
       SheetFormat::xlsx},
  };
  for (const Case& c : cases) {
    Result<std::vector<Sheet>> sheets = read_bytes_as(c.bytes, c.format);
    EXPECT_FALSE(sheets.ok()) << c.what;
  }
}

TEST(SheetReadingTest, StopsAtTheLimitsWhileReading) {
  GridLimits limits;
  limits.max_rows = 5;
  Result<std::vector<Sheet>> five = read_bytes_as(
      test_support::xlsx_with_sheet(test_support::sheet_of_rows(5)), SheetFormat::xlsx, limits);
  ASSERT_TRUE(five.ok()) << five.error();
  EXPECT_EQ(five.value()[0].rows.size(), 5u);
  for (SheetFormat format : {SheetFormat::xls, SheetFormat::xlsx, SheetFormat::ods}) {
    const std::string name = format == SheetFormat::xls    ? "eokul-sinif-listesi.xls"
                             : format == SheetFormat::xlsx ? "duz-liste.xlsx"
                                                           : "duz-liste.ods";
    for (GridLimits small :
         {GridLimits{.max_rows = 2}, GridLimits{.max_columns = 2}, GridLimits{.max_cells = 5},
          GridLimits{.max_text_bytes = 10}, GridLimits{.max_sheets = 0}}) {
      Result<std::vector<Sheet>> sheets = read_bytes_as(fixture(name), format, small);
      ASSERT_FALSE(sheets.ok()) << name;
      EXPECT_NE(sheets.error().text.find("too large to show"), std::string::npos) << sheets.error();
    }
  }
}

TEST(SheetReadingTest, RefusesAZipWhosePackedSizeReachesPastItsEnd) {
  std::string xlsx = fixture("duz-liste.xlsx");
  put_le32(xlsx, last_directory_entry(xlsx) + 20, 1932751733);
  Result<std::vector<Sheet>> sheets = read_bytes_as(xlsx, SheetFormat::xlsx);
  ASSERT_FALSE(sheets.ok());
  EXPECT_NE(sheets.error().text.find("not a zip archive"), std::string::npos) << sheets.error();
}

TEST(SheetReadingTest, RefusesAZipThatUnpacksToTooMuch) {
  // 200 MB of spaces inside the sheet, a few hundred kilobytes packed.
  const std::string sheet = R"(<worksheet><sheetData>)" + std::string(size_t{200} << 20, ' ') +
                            "</sheetData></worksheet>";
  Result<std::vector<Sheet>> sheets =
      read_bytes_as(test_support::xlsx_with_sheet(sheet), SheetFormat::xlsx);
  ASSERT_FALSE(sheets.ok());
  EXPECT_NE(sheets.error().text.find("unpacks to too much"), std::string::npos) << sheets.error();
}

}  // namespace
}  // namespace mirvo
