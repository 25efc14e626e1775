// Reading spreadsheets into grids: the format found from the bytes, numbers as a sheet shows
// them, the check of the reader's output, and the readers themselves on the committed
// fixtures (each compared with the grid its generator wrote beside it): cells, the pictures
// of an .xls photo list, and web pages' tables.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "html_reading.h"
#include "lists/sheet_format.h"
#include "lists/sheet_grid.h"
#include "scratch.h"
#include "sheet_fixtures.h"
#include "sheet_reading.h"
#include "zip_maker.h"

namespace mirvo {
namespace {

std::string fixture(const std::string& name) { return test_support::sheet_fixture(name); }

using nlohmann::json;
using test_support::read_bytes;
using test_support::zip_of;

// Takes the same two steps for every format, prepare and then read_sheets. An error from prepare
// is handed on unchanged, so a test that expects a refusal need not know which step made it. The
// limits reach the second step alone.
Result<std::vector<Sheet>> read_bytes_as(std::string bytes, SheetFormat format,
                                         const GridLimits& limits = kGridLimits) {
  Result<SheetSource> source = SheetSource::prepare(std::move(bytes), format);
  if (!source.ok()) return Result<std::vector<Sheet>>(source.error());
  return read_sheets(source.value(), limits);
}

// Holds zero bytes after the eight-byte signature, so it has to be turned into a string with its
// length, 16. Without the length the string would stop at the first zero, after eight bytes.
const char* const kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";

TEST(SheetFormatTest, FromTheBytesWithTheNameOnlyBreakingATie) {
  const std::string ods_mimetype = "application/vnd.oasis.opendocument.spreadsheet";
  // Carries the marks of both zip formats at once, the mimetype entry of an ods and the workbook
  // part of an xlsx. This is the tie that the name may break; with no name the answer is ods.
  const std::string both = zip_of({{"mimetype", ods_mimetype}, {"xl/workbook.xml", "<x/>"}}, false);
  struct Case {
    std::string what, bytes, name;
    std::optional<SheetFormat> format;
  };
  // Where the bytes are clear the name changes nothing: an xls named .xlsx is still xls, and a PNG
  // named .xlsx is no sheet at all. For web pages a table tag has to be found in what looks like
  // markup from the start, so text lines before the tag, an open comment or a longer tag name such
  // as tablet all give no format.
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
      {"web page named .xls", fixture("html-liste.xls"), "liste.xls", SheetFormat::html},
      {"windows-1254 web page", fixture("html-liste-1254.xls"), "liste.XLS", SheetFormat::html},
      {"web page with no name", fixture("html-liste.xls"), "", SheetFormat::html},
      {"after a byte order mark, space and a comment",
       "\xEF\xBB\xBF \n<!-- e-Okul --><TABLE border=1><TR><TD>1</TD></TR></TABLE>", "a.xls",
       SheetFormat::html},
      {"a bare table", "<table>", "a.xls", SheetFormat::html},
      {"a page without a table", "<html><body><p>Liste</p></body></html>", "a.xls", std::nullopt},
      {"a tag that only begins like a table", "<html><tablet><tr><td>1", "a.xls", std::nullopt},
      {"text that mentions a table further on", "Adı;Soyadı\n<table>\n", "liste.csv", std::nullopt},
      {"a comment left open", "<!-- <table>", "a.xls", std::nullopt},
      {"a less-than sign, not a tag", "< table>", "a.xls", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_sheet_format(c.bytes, c.name), c.format) << c.what;
}

// Where the last entry of a zip's central directory begins (the only one in a zip of one
// entry, whose local header is at 0).
size_t last_directory_entry(const std::string& zip) { return zip.rfind("PK\x01\x02"); }

// Writes the low byte first, the order zip headers use: 1000, which is 0x3E8, becomes E8 03 00 00.
// The string is overwritten in place and keeps its length, so four bytes have to exist from the
// given position on.
void put_le32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

TEST(SheetFormatTest, ZipUnpackedSizeIsTheLargestItsHeadersDeclare) {
  // The sizes of the entries are added up: 1000 bytes and 2 bytes give 1002.
  EXPECT_EQ(zip_unpacked_bytes(zip_of({{"a", std::string(1000, 'x')}, {"b", "yz"}})), 1002u);
  EXPECT_EQ(zip_unpacked_bytes("not a zip"), std::nullopt);
  // With one entry every offset below is fixed: the local header starts at 0, the directory entry
  // is found by its signature, and the end record is the last 22 bytes, as the archive has no
  // comment.
  const std::string zip = zip_of({{"a", std::string(1000, 'x')}});
  struct Case {
    std::string what;
    size_t at;  // where a 32-bit field is overwritten
    uint32_t value;
    std::optional<uint64_t> unpacked;
  };
  const size_t central = last_directory_entry(zip);
  // In the local header the packed size is at 18 and the unpacked size at 22; in the directory
  // entry they are at 20 and 24, and the local header's position at 42. Where the two unpacked
  // sizes disagree the larger one counts, so a small figure in one header can't hide a large one
  // in the other. A packed size or position that does not fit the file gives no size at all.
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
  // Each case changes a fresh copy of the zip, so a field overwritten in one does not carry over
  // to the next.
  for (const Case& c : cases) {
    std::string bytes = zip;
    // The two entry counts in the end record are 16 bits each and stand side by side, so one
    // 32-bit write sets both. The value 1 makes them 1 and 0, which differ; the value 0 makes both
    // 0.
    put_le32(bytes, c.at, c.value);
    EXPECT_EQ(zip_unpacked_bytes(bytes), c.unpacked) << c.what;
  }
}

TEST(NumberTextTest, AsASheetShowsANumber) {
  // The text is the shortest that reads back as the same number: 0.1 stays 0.1 where seventeen
  // digits would show 0.10000000000000001. Whole numbers such as 12345678950 are written out
  // without an exponent, while 1e20 gets one. Negative zero loses its sign.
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
  // Every limit is small enough for a one-line case to pass it. Three rows of 3, 3 and 1 cells
  // keep within the rows and columns but make 7 cells against 6, and the long text has 21 bytes
  // against 20. Four empty rows are too many as well, so rows count even without cells.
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
  // The shape is checked strictly: a key too many is refused just like a missing one, and a cell
  // has to be a text, so the number 1 and null are both turned down. The name holding the byte FF
  // fails because it is not valid UTF-8.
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

TEST(CheckedGridTest, PicturesOnlyWithAnAnchorATypeAndTheirFilesBytes) {
  // The zero bytes inside make the explicit length of 12 necessary. Twelve bytes fill whole base64
  // groups and need no padding, while the 16 of the PNG do, so both forms of the ending are
  // covered.
  const std::string jpeg = test_support::base64(std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\1", 12));
  const std::string png = test_support::base64(std::string(kPng, 16));  // padded: 16 bytes
  const json picture = {{"row", 4},     {"col", 2},       {"lastRow", 5},
                        {"lastCol", 3}, {"type", "jpeg"}, {"data", jpeg}};
  // The picture with some of its fields set anew (a null value takes the field away).
  const auto with = [&picture](const json& changes) {
    json p = picture;
    for (const auto& [key, value] : changes.items()) {
      if (value.is_null()) {
        p.erase(key);
      } else {
        p[key] = value;
      }
    }
    return p;
  };
  const json a_png = with({{"type", "png"}, {"data", png}});
  // The PNG has 16 bytes, exactly the limit for one picture, and must pass, while 3 + 14 = 17
  // bytes must not. For the total, 12 + 16 = 28 fits in 30 and two PNGs, 32, do not, although each
  // alone is allowed.
  GridLimits small;
  small.max_pictures = 2;
  small.max_picture_bytes = 16;
  small.max_picture_total_bytes = 30;
  struct Case {
    std::string what;
    json pictures;
    bool ok;
  };
  // The type has to agree with the first bytes of the data, not just be one of the known names.
  // Rows count from 0, so 65535 is the last one allowed. The cases at that edge move lastRow along
  // with row, since otherwise the picture would end above its own row and be refused for that
  // instead. An empty list is refused because a sheet without pictures has no such key.
  const std::vector<Case> cases = {
      {"a JPEG", json::array({picture}), true},
      {"a PNG", json::array({a_png}), true},
      {"two, 28 bytes", json::array({picture, a_png}), true},
      {"a PNG named a JPEG", json::array({with({{"data", png}})}), false},
      {"a JPEG named a PNG", json::array({with({{"type", "png"}})}), false},
      {"a GIF", json::array({with({{"type", "gif"}})}), false},
      {"no type", json::array({with({{"type", nullptr}})}), false},
      {"data not base64", json::array({with({{"data", "bu değil!"}})}), false},
      {"data cut short", json::array({with({{"data", jpeg.substr(0, 15)}})}), false},
      {"padding inside", json::array({with({{"data", "AA==" + jpeg}})}), false},
      {"empty data", json::array({with({{"data", ""}})}), false},
      {"no data", json::array({with({{"data", nullptr}})}), false},
      {"a key more", json::array({with({{"name", "x"}})}), false},
      {"a negative row", json::array({with({{"row", -1}})}), false},
      {"a row as text", json::array({with({{"row", "4"}})}), false},
      {"a fractional column", json::array({with({{"col", 2.5}})}), false},
      {"past the last row", json::array({with({{"row", 65536}, {"lastRow", 65536}})}), false},
      {"at the last row", json::array({with({{"row", 65535}, {"lastRow", 65535}})}), true},
      {"ends above its row", json::array({with({{"lastRow", 3}})}), false},
      {"ends left of its column", json::array({with({{"lastCol", 1}})}), false},
      {"three pictures", json::array({picture, picture, picture}), false},
      {"a 17-byte picture",
       json::array({with({{"data", test_support::base64(std::string("\xFF\xD8\xFF", 3) +
                                                        std::string(14, 'x'))}})}),
       false},
      {"32 bytes in all", json::array({a_png, a_png}), false},
      {"an empty list", json::array(), false},
      {"not a list", json::object(), false},
  };
  for (const Case& c : cases) {
    // The rest of the sheet is valid and the name and rows are there, so a refusal can come from
    // the pictures alone.
    json sheet = {{"name", "A"}, {"rows", json::array()}};
    sheet["pictures"] = c.pictures;
    const json grid = {{"sheets", json::array({sheet})}};
    EXPECT_EQ(checked_grid(grid.dump(), small).ok(), c.ok) << c.what;
  }
  // The reader writes what the check takes.
  Sheet sheet{
      "A", {{"x"}}, {{4, 2, 5, 3, "jpeg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\1", 12)}}};
  // The same picture as above, this time as raw bytes in a Sheet. Writing it has to give the same
  // keys, numbers and base64 text, which ties grid_json to checked_grid: a key renamed in one of
  // them alone would fail here.
  const json written = grid_json({sheet});
  EXPECT_EQ(written["sheets"][0]["pictures"], json::array({picture}));
  EXPECT_TRUE(checked_grid(written.dump()).ok());
  // A sheet without pictures is written as before.
  EXPECT_FALSE(grid_json({Sheet{"B", {}, {}}})["sheets"][0].contains("pictures"));
}

TEST(SheetReadingTest, EachFixtureGivesItsGrid) {
  // The two damaged files are expected to read without error. Damage to a drawing costs the shapes
  // it touches, and the cells and other pictures must still match the grid.
  const std::vector<std::pair<std::string, SheetFormat>> cases = {
      {"eokul-sinif-listesi.xls", SheetFormat::xls},
      {"duz-liste.xlsx", SheetFormat::xlsx},
      {"duz-liste.ods", SheetFormat::ods},
      {"satir-ici-metin.xlsx", SheetFormat::xlsx},
      {"mutlak-yol.xlsx", SheetFormat::xlsx},
      {"fotografli-liste.xls", SheetFormat::xls},
      // The last shape's drawing record cut short: that shape is lost.
      {"bozuk-kesik-cizim.xls", SheetFormat::xls},
      // A picture claiming 4 GB, a store entry past the drawing group's end: their shapes
      // give nothing.
      {"bozuk-resim-uzunlugu.xls", SheetFormat::xls},
      {"html-liste.xls", SheetFormat::html},
      {"html-liste-1254.xls", SheetFormat::html},
  };
  for (const auto& [name, format] : cases) {
    Result<std::vector<Sheet>> sheets = read_bytes_as(fixture(name), format);
    // A refused file ends the test, since there would be no value to compare; a grid that differs
    // is reported and the next fixture still runs.
    ASSERT_TRUE(sheets.ok()) << name << ": " << sheets.error();
    // Both sides are compared as JSON values, so the layout of the stored file and the order of
    // its keys make no difference.
    EXPECT_EQ(grid_json(sheets.value()), json::parse(fixture(name + ".grid.json"))) << name;
  }
}

TEST(SheetReadingTest, TheClassListReportKeepsItsBlocks) {
  Result<std::vector<Sheet>> sheets =
      read_bytes_as(fixture("eokul-sinif-listesi.xls"), SheetFormat::xls);
  ASSERT_TRUE(sheets.ok()) << sheets.error();
  ASSERT_EQ(sheets.value().size(), 1u);
  const auto& rows = sheets.value()[0].rows;
  // Thirteen cells with the gaps kept as empty texts: Adı stands at index 2, Soyadı at 7,
  // Cinsiyeti at 11. Closing the gaps would shift the titles away from the columns they belong to.
  const std::vector<std::string> header = {"S.No", "Öğrenci No", "Adı",           "", "",
                                           "",     "",           "Soyadı",        "", "",
                                           "",     "Cinsiyeti",  "Pansiyon Durum"};
  int headers = 0, codes = 0;
  for (const auto& row : rows) {
    // Whole rows are compared and each match adds 1. A row holding one text has exactly one cell,
    // so empty cells added after the last text would bring the second count to 0.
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

// Each picture's bytes, in the order of the pictures.
std::vector<std::string> picture_bytes(const Sheet& sheet) {
  std::vector<std::string> out;
  for (const Picture& p : sheet.pictures) out.push_back(p.bytes);
  return out;
}

TEST(SheetReadingTest, ThePhotoListGivesEachPhotoAboveItsCaption) {
  Result<std::vector<Sheet>> read =
      read_bytes_as(fixture("fotografli-liste.xls"), SheetFormat::xls);
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read.value().size(), 1u);
  const Sheet& sheet = read.value()[0];
  // Fourteen children in two branches, seven to a row; the school's logo, a bitmap, is none.
  ASSERT_EQ(sheet.pictures.size(), 14u);
  // Keyed by the picture's bytes, so shapes that show the same image fall together whether the
  // file stores it once or several times.
  std::map<std::string, int> uses;
  int pngs = 0, numbered = 0;
  for (const Picture& p : sheet.pictures) {
    ++uses[p.bytes];
    pngs += p.type == "png";
    // The type is checked against the bytes themselves: data that opens with the JPEG mark must be
    // called jpeg and everything else png.
    EXPECT_EQ(p.type, p.bytes.substr(0, 3) == "\xFF\xD8\xFF" ? "jpeg" : "png");
    // Each photo covers two columns of its own row (most end at the edge of the next row
    // and column, one inside its last cell); its caption is in the row below.
    EXPECT_EQ(p.last_col, p.col + 1);
    EXPECT_EQ(p.last_row, p.row);
    // These two checks are fatal because the caption is then read by index, and a row may be
    // shorter than the photo's column.
    ASSERT_LT(p.row + 1, sheet.rows.size());
    ASSERT_LT(p.col, sheet.rows[p.row + 1].size());
    const std::string& caption = sheet.rows[p.row + 1][p.col];
    EXPECT_FALSE(caption.empty()) << p.row << "," << p.col;
    // A caption that ends in a digit counts as having a number. The test for an empty one is
    // repeated because the expectation above does not stop the loop, and back() on an empty string
    // is undefined.
    numbered += !caption.empty() && caption.back() >= '0' && caption.back() <= '9';
  }
  EXPECT_EQ(pngs, 1);
  EXPECT_EQ(numbered, 13);  // one child has no number below
  // The placeholder: one stored picture under three shapes, and the same bytes stored again.
  std::vector<int> counts;
  for (const auto& [bytes, n] : uses) counts.push_back(n);
  // The map is ordered by image bytes, which says nothing about the counts, so they are sorted
  // before the comparison. Eleven different images, ten used once and one used 3 + 1 = 4 times,
  // make up the 14 pictures.
  std::sort(counts.begin(), counts.end());
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4}));
}

TEST(SheetReadingTest, PicturesPastTheLimitsAreLeftOutAndTheCellsStay) {
  const std::string xls = fixture("fotografli-liste.xls");
  // The read under the usual limits is the yardstick: every expected list below is cut from it, so
  // no picture sizes are written into the test.
  Result<std::vector<Sheet>> full = read_bytes_as(xls, SheetFormat::xls);
  ASSERT_TRUE(full.ok()) << full.error();
  const std::vector<std::string> all = picture_bytes(full.value()[0]);
  ASSERT_EQ(all.size(), 14u);
  const std::vector<std::string> first_three(all.begin(), all.begin() + 3);
  const std::vector<std::string> first_five(all.begin(), all.begin() + 5);
  size_t five_bytes = 0;
  for (const std::string& b : first_five) five_bytes += b.size();
  const size_t placeholder = all[1].size();  // the second child has none of its own
  // Works out in the test itself what the limit for one picture should leave. A picture that is
  // too big is skipped and smaller ones after it are still taken, so this is a selection from the
  // whole list and not its beginning.
  std::vector<std::string> small_ones;
  for (const std::string& b : all) {
    if (b.size() <= placeholder) small_ones.push_back(b);
  }
  // Guards the case built on this list: the placeholder alone accounts for four pictures, and at
  // least one has to be larger, or the limit would leave nothing out and prove nothing.
  ASSERT_GT(small_ones.size(), 3u);
  ASSERT_LT(small_ones.size(), all.size());
  struct Case {
    std::string what;
    GridLimits limits;
    std::vector<std::string> pictures;
  };
  // Each case sets one limit and leaves the others at their defaults. The total is set to exactly
  // what five pictures need, so the fifth must still fit, and after it no room is left for a sixth
  // of any size.
  const std::vector<Case> cases = {
      {"three pictures", {.max_pictures = 3}, first_three},
      {"none", {.max_pictures = 0}, {}},
      {"each no larger than the placeholder", {.max_picture_bytes = placeholder}, small_ones},
      {"the first five's bytes in all", {.max_picture_total_bytes = five_bytes}, first_five},
  };
  for (const Case& c : cases) {
    Result<std::vector<Sheet>> read = read_bytes_as(xls, SheetFormat::xls, c.limits);
    ASSERT_TRUE(read.ok()) << c.what << ": " << read.error();
    // Running into a picture limit is no error: the read succeeds and the cells are the same as in
    // the full read. The limits on cells work differently and refuse the file.
    EXPECT_EQ(read.value()[0].rows, full.value()[0].rows) << c.what;
    EXPECT_EQ(picture_bytes(read.value()[0]), c.pictures) << c.what;
  }
}

TEST(SheetReadingTest, TenThousandShapesGiveTheFirstAsManyAsTheLimitAllows) {
  Result<std::vector<Sheet>> read =
      read_bytes_as(fixture("bozuk-10000-sekil.xls"), SheetFormat::xls);
  ASSERT_TRUE(read.ok()) << read.error();
  const std::vector<Picture>& pictures = read.value()[0].pictures;
  // The count must be exactly the limit. Fatal, as the loop below would otherwise run over a list
  // of the wrong length.
  ASSERT_EQ(pictures.size(), kGridLimits.max_pictures);
  // Fatal checks inside the loop stop at the first wrong picture instead of reporting each of the
  // many that would follow.
  for (size_t i = 0; i < pictures.size(); ++i) {
    // Shape i is anchored at row i: the first ones in drawing order are kept.
    ASSERT_EQ(pictures[i].row, i);
    ASSERT_EQ(pictures[i].type, "png");
    ASSERT_EQ(pictures[i].bytes, pictures[0].bytes);
  }
  EXPECT_EQ(read.value()[0].rows, (std::vector<std::vector<std::string>>{{"", "10000 şekil"}}));
}

TEST(HtmlReadingTest, EachTableASheetOfItsCellsTexts) {
  struct Case {
    std::string what, page;
    json sheets;
  };
  // Wraps the rows as a single sheet with an empty name, which is what a page with one table and
  // no caption gives. The json library reads a braced list of pairs that begin with a text as an
  // object, so rows that hold one row of two texts have to be spelled out with json::array, as in
  // the nested table case.
  const auto one = [](json rows) { return json::array({{{"name", ""}, {"rows", rows}}}); };
  // A covered position is filled with an empty text and the row's next cell moves on to the first
  // free column. In the first case A covers column 0 of the second row, so D lands in column 1 and
  // E in column 2. In the third, D covers columns 0 and 1 and C column 2, so both E and F land in
  // column 3. Covered positions after a row's last cell are not written, as the lone D under the
  // huge rowspan shows.
  const std::vector<Case> cases = {
      {"spans leave the cells they cover empty",
       "<table><tr><td rowspan=2>A</td><td colspan=2>B</td><td>C</td></tr>"
       "<tr><td>D</td><td>E</td></tr><tr><td>F</td></tr></table>",
       one({{"A", "B", "", "C"}, {"", "D", "E"}, {"F"}})},
      {"a span from further up and one from the row above",
       "<table><tr><td rowspan=3>A</td><td>B</td><td rowspan=2>C</td><td>D</td></tr>"
       "<tr><td>E</td><td>F</td></tr><tr><td>G</td><td>H</td></tr></table>",
       one({{"A", "B", "C", "D"}, {"", "E", "", "F"}, {"", "G", "H"}})},
      {"a span that begins left of one from further up",
       "<table><tr><td>A</td><td>B</td><td rowspan=3>C</td></tr>"
       "<tr><td rowspan=2 colspan=2>D</td><td>E</td></tr><tr><td>F</td></tr></table>",
       one({{"A", "B", "C"}, {"D", "", "", "E"}, {"", "", "", "F"}})},
      {"a table in a cell is a sheet of its own, named by its caption",
       "<table><tr><td>dış <table><caption> İç\n tablo </caption><tr><td>iç</td></tr></table>"
       "hücre</td><td>2</td></tr></table>",
       json::array({{{"name", ""}, {"rows", json::array({json::array({"dış hücre", "2"})})}},
                    {{"name", "İç tablo"}, {"rows", {{"iç"}}}}})},
      {"white space, no-break spaces and <br> as one space; scripts and styles unread",
       "<table><tr><td><script>x()</script>  Ali<br>\n Veli&nbsp;</td><td>&nbsp;</td>"
       "<td><style>p{}</style>3 &amp; 4</td></tr></table>",
       one({{"Ali Veli", "", "3 & 4"}})},
      {"tags in capitals, cells left open",
       "<TABLE><TR><TH COLSPAN=\"2\">No<TD>Adı<TR><TD>7</TABLE>", one({{"No", "", "Adı"}, {"7"}})},
      {"spans of nothing, of junk and of too much",
       "<table><tr><td colspan=0>A</td><td colspan=x>B</td><td rowspan=999999>C</td></tr>"
       "<tr><td>D</td></tr></table>",
       one({{"A", "B", "C"}, {"D"}})},
      {"an empty table is still a sheet", "<table></table><table><tr><td>x</td></tr></table>",
       json::array({{{"name", ""}, {"rows", json::array()}}, {{"name", ""}, {"rows", {{"x"}}}}})},
      {"text outside the tables is not read",
       "<html><body><p>Başlık</p><table><tr><td>1</td></tr></table><p>son</p></body></html>",
       one({{"1"}})},
  };
  for (const Case& c : cases) {
    Result<std::vector<Sheet>> read = read_bytes_as(c.page, SheetFormat::html);
    ASSERT_TRUE(read.ok()) << c.what << ": " << read.error();
    // Just the list of sheets is compared, so a case also fixes how many tables were found and in
    // which order: the outer table comes before the one inside its cell.
    EXPECT_EQ(grid_json(read.value())["sheets"], c.sheets) << c.what;
  }
}

TEST(HtmlReadingTest, TheCharsetFromAMetaTagElseUtf8ElseWindows1254) {
  // The same eight letters in both encodings, one byte each here and two each in UTF-8. They are
  // ones a wrong guess would spoil, so the text shows which encoding was really used.
  const std::string in_1254 = "\xC7\xD0\xDD\xDE\xFD\xFE\xF0\xFC";  // ÇĞİŞışğü
  const std::string in_utf8 = "ÇĞİŞışğü";
  const auto page = [](const std::string& head, const std::string& text) {
    return "<html><head>" + head + "</head><body><table><tr><td>" + text +
           "</td></tr></table></body></html>";
  };
  struct Case {
    std::string what, page, encoding, text;
  };
  // A byte order mark wins over the meta tag. ISO-8859-9 is reported as windows-1254, which has
  // the same letters. A UTF-16 name can't be right when the tag itself was read byte by byte, so
  // it is passed over, as is an unknown name. The byte FD in the last case is ý in ISO-8859-1 but
  // ı in windows-1254, which proves that the named charset was applied.
  const std::vector<Case> cases = {
      {"meta charset", page("<meta charset=\"windows-1254\">", in_1254), "windows-1254", in_utf8},
      {"http-equiv content",
       page("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-9\">",
            in_1254),
       "windows-1254", in_utf8},
      {"none, not UTF-8", page("", in_1254), "windows-1254", in_utf8},
      {"none, UTF-8", page("", in_utf8), "UTF-8", in_utf8},
      {"a byte windows-1254 leaves undefined, and the text after it",
       page("<meta charset=windows-1254>", "\x9E" + in_1254), "windows-1254", "?" + in_utf8},
      {"a byte order mark before a meta that says otherwise",
       "\xEF\xBB\xBF" + page("<meta charset=windows-1254>", in_utf8), "UTF-8", in_utf8},
      {"UTF-16 named, bytes read as text", page("<meta charset='utf-16le'>", in_utf8), "UTF-8",
       in_utf8},
      {"a name libxml2 does not know", page("<meta charset=x-bilinmeyen>", in_utf8), "UTF-8",
       in_utf8},
      {"another charset it knows", page("<meta charset=iso-8859-1>", "\xFD"), "iso-8859-1", "ý"},
  };
  for (const Case& c : cases) {
    // The name found and the text read are checked apart, so a charset that is recognised but not
    // used in the reading still fails.
    EXPECT_EQ(html_encoding(c.page), c.encoding) << c.what;
    Result<std::vector<Sheet>> read = read_bytes_as(c.page, SheetFormat::html);
    ASSERT_TRUE(read.ok()) << c.what << ": " << read.error();
    EXPECT_EQ(read.value().at(0).rows, (std::vector<std::vector<std::string>>{{c.text}})) << c.what;
  }
  // The two fixtures hold the same tables, one in each encoding.
  EXPECT_EQ(read_bytes_as(fixture("html-liste.xls"), SheetFormat::html).value(),
            read_bytes_as(fixture("html-liste-1254.xls"), SheetFormat::html).value());
}

TEST(SheetReadingTest, RefusesWhatIsNotAReadableFileOfItsFormat) {
  const std::string xls = fixture("eokul-sinif-listesi.xls");
  const std::string xlsx = fixture("duz-liste.xlsx");
  struct Case {
    std::string what, bytes;
    SheetFormat format;
  };
  // Half of an xlsx still begins like a zip, but the directory at its end is gone; half of an xls
  // still has its opening mark. A good beginning is therefore not enough. The cut photo list is
  // refused as a whole, unlike the fixtures above in which just a drawing is damaged.
  const std::vector<Case> cases = {
      {"truncated xls", xls.substr(0, xls.size() / 2), SheetFormat::xls},
      {"xls header only", xls.substr(0, 512), SheetFormat::xls},
      {"png as xls", std::string(kPng, 16), SheetFormat::xls},
      {"truncated xlsx", xlsx.substr(0, xlsx.size() / 2), SheetFormat::xlsx},
      {"png as xlsx", std::string(kPng, 16), SheetFormat::xlsx},
      {"png as ods", std::string(kPng, 16), SheetFormat::ods},
      {"png as html", std::string(kPng, 16), SheetFormat::html},
      {"a page without a table", "<html><body><p>Liste</p></body></html>", SheetFormat::html},
      {"truncated photo list",
       fixture("fotografli-liste.xls").substr(0, fixture("fotografli-liste.xls").size() / 2),
       SheetFormat::xls},
      {"broken sheet xml", test_support::xlsx_with_sheet("<worksheet><sheetData><row"),
       SheetFormat::xlsx},
      // Found by the fuzz target: orcus's parser stepped past the end of a malformed part.
      {"malformed part",
       *read_bytes(std::string(MIRVO_FUZZ_REGRESSIONS) + "/orcus-parser-overrun.xlsx"),
       SheetFormat::xlsx},
  };
  for (const Case& c : cases) {
    Result<std::vector<Sheet>> sheets = read_bytes_as(c.bytes, c.format);
    // The message is left open here, as the cases may fail at different steps; the tests further
    // down look at the wording for the limits and the zip sizes.
    EXPECT_FALSE(sheets.ok()) << c.what;
  }
}

TEST(SheetReadingTest, StopsAtTheLimitsWhileReading) {
  // Five rows under a limit of five must be read, so a limit is the largest size allowed and not
  // the first one refused.
  GridLimits limits;
  limits.max_rows = 5;
  Result<std::vector<Sheet>> five = read_bytes_as(
      test_support::xlsx_with_sheet(test_support::sheet_of_rows(5)), SheetFormat::xlsx, limits);
  ASSERT_TRUE(five.ok()) << five.error();
  EXPECT_EQ(five.value()[0].rows.size(), 5u);
  for (SheetFormat format :
       {SheetFormat::xls, SheetFormat::xlsx, SheetFormat::ods, SheetFormat::html}) {
    const std::string name = format == SheetFormat::xls    ? "eokul-sinif-listesi.xls"
                             : format == SheetFormat::xlsx ? "duz-liste.xlsx"
                             : format == SheetFormat::ods  ? "duz-liste.ods"
                                                           : "html-liste.xls";
    // Four formats with five limits each give twenty reads. One limit is lowered at a time and the
    // others keep their defaults, so a reader that ignores one of them can't be covered by another
    // that stops it. With max_sheets at 0 the first sheet is already one too many.
    for (GridLimits small :
         {GridLimits{.max_rows = 2}, GridLimits{.max_columns = 2}, GridLimits{.max_cells = 5},
          GridLimits{.max_text_bytes = 10}, GridLimits{.max_sheets = 0}}) {
      Result<std::vector<Sheet>> sheets = read_bytes_as(fixture(name), format, small);
      ASSERT_FALSE(sheets.ok()) << name;
      // All formats have to report a passed limit in the same words, and those words tell it from
      // a file that can't be read.
      EXPECT_NE(sheets.error().text.find("too large to show"), std::string::npos) << sheets.error();
    }
  }
}

TEST(SheetReadingTest, RefusesAZipWhosePackedSizeReachesPastItsEnd) {
  std::string xlsx = fixture("duz-liste.xlsx");
  // The field at 20 is the packed size in the directory. This archive has several parts and the
  // last one is changed, so a check that stopped after the first entry would miss it. The bytes
  // and the length are otherwise those of a file that reads well.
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
  // The wording matters: it shows that the declared size caused the refusal, and not a limit on
  // rows or text, which a sheet without cells would not reach.
  EXPECT_NE(sheets.error().text.find("unpacks to too much"), std::string::npos) << sheets.error();
}

}  // namespace
}  // namespace mirvo
