// read_sheet through the host's own command table, with the real sandboxed reader program:
// the grids it answers, the files it refuses (each with a clear error, the bridge answering
// the next call as before), and what the reader's sandbox leaves it unable to do.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/build_config.h"
#include "bridge/command_bridge.h"
#include "bridge/host_commands.h"
#include "data_folder.h"
#include "lists/sheet_file.h"
#include "lists/sheet_grid.h"
#include "scratch.h"
#include "sheet_fixtures.h"
#include "zip_maker.h"

namespace mirvo {
namespace {

using nlohmann::json;
using test_support::base64;

// Drives read_sheet from the host's command table down to the real reader program, and checks the
// grids, the refusals and the sandbox. The test class registers the commands on a bridge; read()
// encodes a file's bytes and hands them to call(), which runs the GLib main context until the
// answer arrives. Tests of bad files also send a good one over the same bridge, so that a failure
// which spoils later calls is noticed. The later tests go around the bridge: they read a list by
// its path, run the reader alone to see what its sandbox refuses, and check which file names count
// as lists.
std::string fixture(const std::string& name) { return test_support::sheet_fixture(name); }

class ReadSheetCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add_host_commands(bridge_, StateStore(test_support::data_folder(scratch_.path())),
                      ClassShelf(test_support::data_folder(scratch_.path())), {},
                      SheetReader{MIRVO_SHEET_READER});
  }

  // The answer comes through a callback while this thread runs the main context, so the loop turns
  // an asynchronous call into a plain return value. Answers are collected in a vector, not a
  // single variable, so that a second answer would show. The 60-second deadline uses the monotonic
  // clock, which changes of the system time do not move.
  CommandAnswer call(const json& args) {
    std::vector<CommandAnswer> got;
    bridge_.call(Channel::invoke, "read_sheet", args, true,
                 [&got](CommandAnswer a) { got.push_back(std::move(a)); });
    const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    while (got.empty() && g_get_monotonic_time() < deadline)
      g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? CommandAnswer(Error{"test", "<no answer>"}) : got.front();
  }

  // JSON strings must be UTF-8, so the file's raw bytes travel as base64.
  CommandAnswer read(const std::string& name, const std::string& bytes) {
    return call({{"name", name}, {"data", base64(bytes)}});
  }

  // Members are destroyed in reverse order, so the scratch folder outlives the bridge and the
  // commands registered on it.
  test_support::TempDir scratch_{"mirvo-read-sheet-test"};
  CommandBridge bridge_;
};

TEST_F(ReadSheetCommandTest, AnswersEachFixturesGrid) {
  // The photo list's pictures, those of its broken copies that can still be read, and the
  // web pages named .xls (one in windows-1254, which libxml2 converts inside the sandbox).
  for (const std::string name :
       {"eokul-sinif-listesi.xls", "duz-liste.xlsx", "duz-liste.ods", "satir-ici-metin.xlsx",
        "mutlak-yol.xlsx", "fotografli-liste.xls", "bozuk-kesik-cizim.xls",
        "bozuk-resim-uzunlugu.xls", "html-liste.xls", "html-liste-1254.xls"}) {
    CommandAnswer answer = read(name, fixture(name));
    ASSERT_TRUE(answer.ok()) << name << ": " << answer.error();
    // Both sides are compared as parsed JSON: key order and white space in the stored grid do not
    // matter, but values do.
    EXPECT_EQ(answer.value(), json::parse(fixture(name + ".grid.json"))) << name;
  }
}

TEST_F(ReadSheetCommandTest, RefusesEachBadFileAndKeepsAnswering) {
  const std::string xls = fixture("eokul-sinif-listesi.xls");
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(100, 'x');
  // 200 MiB of spaces pack into a small zip, so this file passes the limit on the file's own size
  // and is refused for what it unpacks to.
  const std::string bomb = test_support::xlsx_with_sheet(
      "<worksheet><sheetData>" + std::string(size_t{200} << 20, ' ') + "</sheetData></worksheet>");
  const std::string million_rows =
      test_support::xlsx_with_sheet(test_support::sheet_of_rows(1000000));
  // Were this file over the size limit, it would be refused as "too large" and the row limit would
  // go untested.
  ASSERT_LT(million_rows.size(), kMaxSheetFileBytes);
  struct Case {
    std::string what;
    json args;
    std::string error;  // a part of the error's text
  };
  // The first case is valid base64 that decodes to just over the limit: with a limit of 10 it
  // would be (10 / 3 + 1) * 4 = 16 characters, or 12 bytes. The expected texts differ by cause, so
  // a file refused for the wrong reason fails the test.
  const std::vector<Case> cases = {
      {"too big",
       {{"name", "büyük.xlsx"}, {"data", std::string((kMaxSheetFileBytes / 3 + 1) * 4, 'A')}},
       "too large"},
      {"just too big once decoded",
       {{"name", "büyük.xls"}, {"data", base64(xls + std::string(kMaxSheetFileBytes, '\0'))}},
       "too large"},
      {"not base64", {{"name", "a.xls"}, {"data", "bu base64 değil!"}}, "not base64"},
      {"not a spreadsheet",
       {{"name", "liste.xlsx"}, {"data", base64("Adı;Soyadı\nAli;Veli\n")}},
       "not a spreadsheet"},
      {"png named .xlsx", {{"name", "liste.xlsx"}, {"data", base64(png)}}, "not a spreadsheet"},
      {"truncated .xls",
       {{"name", "liste.xls"}, {"data", base64(xls.substr(0, xls.size() / 2))}},
       "cannot be read"},
      {"zip bomb", {{"name", "bomba.xlsx"}, {"data", base64(bomb)}}, "unpacks to too much"},
      {"a million rows",
       {{"name", "milyon.xlsx"}, {"data", base64(million_rows)}},
       "too many rows"},
      {"no data", {{"name", "liste.xls"}}, "data"},
  };
  for (const Case& c : cases) {
    CommandAnswer refused = call(c.args);
    ASSERT_FALSE(refused.ok()) << c.what;
    EXPECT_NE(refused.error().text.find(c.error), std::string::npos)
        << c.what << ": " << refused.error();
    CommandAnswer next = read("duz-liste.ods", fixture("duz-liste.ods"));
    EXPECT_TRUE(next.ok()) << "after " << c.what << ": " << next.error();
  }
}

TEST_F(ReadSheetCommandTest, HostileDrawingsAreClippedOrRefusedAndTheNextCallIsAnswered) {
  const std::string photos = fixture("fotografli-liste.xls");
  // The file cut inside its drawing group (an MSODRAWINGGROUP record of the most it may
  // hold, 8224 bytes) and inside the sheet's drawing (its drawing container).
  const size_t group = photos.find(std::string("\xEB\x00\x20\x20", 4));
  // The length 4 is given because the pattern holds a zero byte, at which a plain C string would
  // end.
  const size_t drawing = photos.find(std::string("\x0F\x00\x02\xF0", 4));
  // Without these checks a pattern that is not found would go unnoticed: npos + 3000 wraps round
  // to 2999, and the file would be cut at an unrelated place.
  ASSERT_NE(group, std::string::npos);
  ASSERT_NE(drawing, std::string::npos);
  struct Case {
    std::string what, bytes;
    std::optional<size_t> pictures;  // nothing when refused
  };
  // Too many shapes are clipped to the picture limit and the grid is still answered, while a cut
  // drawing refuses the whole file. An offset of 3000 falls inside the record, whose header and
  // body take 4 + 8224 bytes.
  const std::vector<Case> cases = {
      {"10,000 shapes", fixture("bozuk-10000-sekil.xls"), kGridLimits.max_pictures},
      {"cut in the drawing group", photos.substr(0, group + 3000), std::nullopt},
      {"cut in the sheet's drawing", photos.substr(0, drawing + 40), std::nullopt},
  };
  for (const Case& c : cases) {
    CommandAnswer answer = read("liste.xls", c.bytes);
    if (!c.pictures) {
      ASSERT_FALSE(answer.ok()) << c.what;
      EXPECT_NE(answer.error().text.find("cannot be read"), std::string::npos) << answer.error();
    } else {
      ASSERT_TRUE(answer.ok()) << c.what << ": " << answer.error();
      EXPECT_EQ(answer.value()["sheets"][0]["pictures"].size(), *c.pictures) << c.what;
    }
    CommandAnswer next = read("duz-liste.ods", fixture("duz-liste.ods"));
    EXPECT_TRUE(next.ok()) << "after " << c.what << ": " << next.error();
  }
}

// Inputs the fuzz target once failed on. The .xls ones are faults of libfreexl itself (see
// tests/fuzz/regressions/README.md): the sandboxed reader contains them, the host answers,
// and the next call is answered as before.
TEST_F(ReadSheetCommandTest, ContainsTheFuzzTargetsFindings) {
  // An empty optional means that the file must be read successfully; otherwise the text must occur
  // in the error. "stopped on signal" is the case where the reader process itself dies and the
  // host still answers.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"packed-size-past-end.xlsx", "not a spreadsheet"},
      {"freexl-iconv-overread.xls", "cannot be read"},
      {"freexl-heap-overread.xls", "stopped on signal"},
      {"freexl-leak.xls", std::nullopt},
      {"orcus-parser-overrun.xlsx", "cannot be read"},  // a grid: the leak goes with the process
      {"entry-counts-differ.ods", "cannot be read"},
      {"directory-past-its-count.ods", "cannot be read"},
  };
  for (const auto& [name, error] : cases) {
    const std::optional<std::string> bytes =
        test_support::read_bytes(std::string(MIRVO_FUZZ_REGRESSIONS) + "/" + name);
    ASSERT_TRUE(bytes) << name;
    CommandAnswer answer = read(name, *bytes);
    if (!error) {
      EXPECT_TRUE(answer.ok()) << name << ": " << answer.error();
      continue;
    }
    ASSERT_FALSE(answer.ok()) << name;
    EXPECT_NE(answer.error().text.find(*error), std::string::npos) << answer.error();
  }
  EXPECT_TRUE(read("duz-liste.ods", fixture("duz-liste.ods")).ok());
}

TEST_F(ReadSheetCommandTest, AReaderThatCannotStartIsAnError) {
  const test_support::TempDir scratch{"mirvo-read-sheet-test"};
  // The test class's own bridge already has the working reader, so this test needs a second one.
  // The sheet sent is a good one, which leaves the reader's path as the cause of the error.
  CommandBridge bridge;
  add_host_commands(bridge, StateStore(test_support::data_folder(scratch.path())),
                    ClassShelf(test_support::data_folder(scratch.path())), {},
                    SheetReader{"/nonexistent/mirvo-sheet-reader"});
  std::vector<CommandAnswer> got;
  bridge.call(Channel::invoke, "read_sheet",
              {{"name", "a.ods"}, {"data", base64(fixture("duz-liste.ods"))}}, true,
              [&got](CommandAnswer a) { got.push_back(std::move(a)); });
  while (got.empty()) g_main_context_iteration(nullptr, TRUE);
  EXPECT_FALSE(got.front().ok());
}

// A list the program was opened with: read here, through the same sandboxed reader, into what
// the page's openListFile takes, so that its bytes never make a trip through the page.
TEST(OpenedListFileTest, WhatThePageIsGivenForEachKindOfFile) {
  const test_support::TempDir scratch{"mirvo-opened-list-test"};
  const SheetReader reader{MIRVO_SHEET_READER};
  const std::string expected_grid = fixture("eokul-sinif-listesi.xls.grid.json");
  struct Case {
    const char* label;
    std::string name;
    std::string bytes;
    std::function<bool(const json&)> expected;
  };
  const std::vector<Case> cases = {
      {"a spreadsheet: its grid, as read_sheet answers", "okul.XLS",
       fixture("eokul-sinif-listesi.xls"),
       [&](const json& j) { return j == json::parse(expected_grid); }},
      {"a text list: its bytes for the page to decode", "5-A.csv", "Ad\nEce\n",
       [](const json& j) {
         // The doubled braces make nlohmann::json build an object with one key, not an array.
         // Equality also means that no other key may be present.
         return j == json{{"data", base64("Ad\nEce\n")}};
       }},
      {"not a spreadsheet at all: null", "resim.xlsx", "\x89PNG\r\n\x1a\n",
       [](const json& j) { return j.is_null(); }},
      {"larger than the limit: said so, unread", "buyuk.ods", "",
       [](const json& j) {
         return j == json{{"tooLarge", true}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = scratch.path() + "/" + c.name;
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before it is resized or read.
    std::ofstream(path, std::ios::binary) << c.bytes;
    // truncate() also lengthens a file, filling it with zeros, so a file one byte over the limit
    // is made without writing its content.
    if (c.name == "buyuk.ods") ASSERT_EQ(truncate(path.c_str(), kMaxSheetFileBytes + 1), 0);
    Result<std::string> got = opened_list_file(reader, path);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_TRUE(c.expected(json::parse(got.value()))) << got.value().substr(0, 300);
  }
  // A file that is missing is a failed Result, unlike one that is not a spreadsheet, which
  // succeeds with null.
  Result<std::string> missing = opened_list_file(reader, scratch.path() + "/yok.xlsx");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().subject, scratch.path() + "/yok.xlsx");
}

TEST(SheetReaderTest, TheBuildTreesReaderIsFoundBesideTheProgramOrElseTheInstalledOne) {
  // The unit tests are not beside the reader, so the installed path is the answer here.
  EXPECT_EQ(find_sheet_reader(), std::string(kBuildSheetReaderPath));
}

TEST(SheetReaderSandboxTest, NoSocketNoProgramNoFileOpenedForWriting) {
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const gchar* argv[] = {MIRVO_SHEET_READER, "--check-sandbox", nullptr};
  // g_spawn_sync succeeds once the program has started, whatever its exit status, so the status is
  // checked separately below. The argument list must end with a null pointer.
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                           nullptr, &out, nullptr, &status, &error))
      << error->message;
  const std::string text = out;
  g_free(out);
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << text;
  const json refused = json::parse(text);
  for (const std::string attempt : {"socket", "socket_inet", "fork", "execve", "open_write",
                                    "open_rdwr", "open_create", "openat_write"}) {
    // True means the attempt was refused. The default for a missing key is the failing value,
    // false here and true for open_read below, so an attempt the reader does not report cannot
    // pass.
    EXPECT_EQ(refused.value(attempt, false), true) << attempt << " in " << text;
  }
  EXPECT_EQ(refused.value("open_read", true), false) << "reading must still work: " << text;
}

}  // namespace
}  // namespace mirvo

namespace mirvo {
namespace {

TEST(ListFileNameTest, SpreadsheetsAndCsvInAnyCaseAreClassLists) {
  // Only the ending of the last path component counts, so a folder named liste.xls does not make
  // its content a list, and "xls" without a dot is no ending. "/tmp/.csv" does count, although
  // std::filesystem::path::extension() would find no extension in it.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/home/öğretmen/10-A.xls", true},
      {"liste.XLSX", true},
      {"a.Ods", true},
      {"/tmp/liste.csv", true},
      {"5-B.sinif", false},
      {"xls", false},
      {"/tmp/liste.xls/5-B.sinif", false},
      {"liste.xls.sinif", false},
      {"liste.xlsm", false},
      {"", false},
      {"/tmp/.csv", true},
  };
  for (const auto& [path, list] : cases) EXPECT_EQ(is_list_file_name(path), list) << path;
}

}  // namespace
}  // namespace mirvo
