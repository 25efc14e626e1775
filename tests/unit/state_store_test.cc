// Tests of the state file store against real temporary directories.
#include "storage/state_store.h"
#include "data_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch.h"
#include "storage/data_dir.h"

namespace mirvo {
namespace {

// Last component of the data directory's path. Tests that build a store of their own append it
// too, so the paths they check match the directory the store was given.
constexpr const char* kAppId = "org.mirvo.Test";

using test_support::exists;
using test_support::is_directory;
using test_support::read_bytes;
using test_support::TempDir;

// Plants bytes without going through the store, as an outside program would. The length comes from
// the view, so zero bytes are written too, and the stream closes on return, before the next store
// call looks at the file. The parent directory must exist already, since a stream creates none.
void write_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Lists the names in a directory without "." and "..". One that cannot be opened also gives an
// empty list, so a check for emptiness needs a separate check that the directory exists.
std::vector<std::string> entries(const std::string& dir_path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(dir_path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") {
        names.push_back(name);
      }
    }
    closedir(dir);
  }
  return names;
}

// A short, printable description of a text that may be megabytes long or hold raw bytes.
std::string describe(std::string_view text) {
  std::ostringstream out;
  out << text.size() << " bytes: \"";
  // The unsigned type matters: where plain char is signed, the byte 0xC3 would become a negative
  // int and print as ffffffc3 instead of c3. substr stops at the end of a text shorter than 40
  // bytes.
  for (unsigned char c : text.substr(0, 40)) {
    if (c >= 0x20 && c < 0x7f) {
      out << c;
    } else {
      out << "\\x" << std::hex << static_cast<int>(c) << std::dec;
    }
  }
  out << (text.size() > 40 ? "...\"" : "\"");
  return out.str();
}

// Each test gets its own data directory in a fresh temporary directory.
class StateStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running. With an empty base, data_dir() would
    // be "/org.mirvo.Test", directly under the root directory.
    ASSERT_FALSE(temp_.path().empty()) << "cannot make a temporary directory";
  }

  std::string data_dir() const { return base_ + "/" + kAppId; }
  std::string state_path() const { return data_dir() + "/sinif-durumu.json"; }
  std::string temp_path() const { return state_path() + ".tmp"; }

  // Saves `text` and expects success.
  void save_ok(std::string_view text) const {
    // ASSERT_TRUE returns from this helper and not from the calling test, which is marked failed
    // but carries on with its next line.
    Result<Nothing> saved = store_.save_state(text);
    ASSERT_TRUE(saved.ok()) << saved.error();
  }

  // Loads and expects a text (not nothing).
  std::string load_text() const {
    Result<std::optional<std::string>> loaded = store_.load_state();
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_TRUE(loaded.ok() && loaded.value().has_value()) << "load_state returned nothing";
    return loaded.ok() && loaded.value() ? *loaded.value() : std::string("<none>");
  }

  // The order of these three members matters, because they are initialized as declared: base_
  // copies the path of temp_, and store_ calls data_dir(), which reads base_.
  TempDir temp_{"mirvo-state-store-test"};
  std::string base_ = temp_.path();
  StateStore store_{test_support::data_folder(data_dir())};
};

TEST_F(StateStoreTest, FirstRunLoadsNothingAndLeavesAnEmptyDirectory) {
  // The directory must be absent at the start; otherwise the later check could not show that
  // load_state() is what creates it.
  ASSERT_FALSE(exists(data_dir()));
  Result<std::optional<std::string>> loaded = store_.load_state();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), std::nullopt);
  EXPECT_TRUE(is_directory(data_dir()));
  EXPECT_TRUE(entries(data_dir()).empty());
  // A second load does the same and still creates no file.
  loaded = store_.load_state();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), std::nullopt);
  EXPECT_TRUE(entries(data_dir()).empty());
}

TEST_F(StateStoreTest, MissingParentsAreCreatedOnSave) {
  // Four levels are missing below base_: a, b, c and the application's own directory.
  const StateStore deeper(test_support::data_folder(base_ + "/a/b/c/" + kAppId));
  ASSERT_TRUE(deeper.save_state("{}").ok());
  EXPECT_EQ(read_bytes(base_ + "/a/b/c/" + kAppId + "/sinif-durumu.json"), "{}");
}

TEST_F(StateStoreTest, SavedTextRoundTripsByteForByte) {
  std::string large;
  large.reserve(size_t{10} * 1024 * 1024 + 64);
  large += "{\"className\":\"Sınıfım\",\"students\":[{\"photo\":\"data:image/png;base64,";
  // Stops at the first append that reaches 10 MiB (10,485,760 bytes), so the text ends slightly
  // beyond that size.
  while (large.size() < size_t{10} * 1024 * 1024) {
    large +=
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
        "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg";
  }
  large += "\"}]}";
  // None of these may be normalized: the byte order mark, the line endings and the invalid JSON
  // must all come back as given. The text with a zero byte passes its length, 4 + 1 + 4 = 9,
  // because a plain literal would end at "zero".
  const std::vector<std::string> cases = {
      "",
      "{}",
      "{\"className\":\"Sınıfım\",\"students\":[]}",
      "\xEF\xBB\xBF{\"className\":\"bom\"}",
      "no newline added",
      "ends with a newline\n",
      "crlf\r\nlines\r\n",
      std::string("zero\0byte", 9),
      "emoji \xF0\x9F\x8E\x88 and \xE2\x96\xB6",
      "not json at all {{{",
      large,
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(describe(text));
    save_ok(text);
    // Looks at the file itself before loading. A change made by saving and undone by loading would
    // pass the round trip alone.
    EXPECT_EQ(read_bytes(state_path()), text);
    EXPECT_FALSE(exists(temp_path()));
    EXPECT_EQ(load_text(), text);
  }
}

TEST_F(StateStoreTest, EmptyTextLoadsAsEmptyTextNotNothing) {
  save_ok("");
  struct stat status {};
  // The file must exist with size 0, so an empty save is not mistaken for "nothing to store".
  // Loading then has to return an optional that holds "", unlike the nullopt of a first run.
  ASSERT_EQ(stat(state_path().c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 0);
  Result<std::optional<std::string>> loaded = store_.load_state();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ASSERT_TRUE(loaded.value().has_value());
  EXPECT_EQ(*loaded.value(), "");
}

TEST_F(StateStoreTest, LaterSavesReplaceEarlierOnes) {
  // Shorter texts after longer ones show that nothing of an old text survives.
  const std::vector<std::string> texts = {std::string(5000, 'a'), "bb", "", "c", "0123456789"};
  // If a save overwrote the file in place without truncating it, the second round would read "bb"
  // followed by 4998 leftover "a" characters.
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE("save " + std::to_string(i) + ": " + describe(texts[i]));
    save_ok(texts[i]);
    EXPECT_EQ(read_bytes(state_path()), texts[i]);
  }
  EXPECT_EQ(load_text(), texts.back());
}

TEST_F(StateStoreTest, InvalidUtf8FailsAndLeavesTheFileUntouched) {
  // The last case has 5 + 1 + 5 + 1 = 12 bytes, with the invalid one at the end, so a check that
  // stopped at the zero byte would accept it.
  const std::vector<std::string> cases = {
      "\xFF",
      "{\"className\":\"\xC3\"}",  // a sequence cut short
      "\xC0\xAF",                  // an overlong encoding of "/"
      "\xED\xA0\x80",              // a UTF-16 surrogate
      "\xF4\x90\x80\x80",          // beyond U+10FFFF
      "\x80 stray continuation",
      "latin-1 text: S\xFDn\xFD",
      std::string("valid\0then \xFF", 12),  // an invalid byte after a zero byte
  };
  // Called for its side effect: it creates the data directory, which write_bytes() needs before it
  // can place a file there.
  ASSERT_TRUE(store_.state_file().ok());
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(describe(bytes));
    write_bytes(state_path(), bytes);
    Result<std::optional<std::string>> loaded = store_.load_state();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().text, "stream did not contain valid UTF-8");
    EXPECT_EQ(read_bytes(state_path()), bytes);
    // An unreadable old state must not block a new one. The save replaces the invalid file, and
    // the next round plants its own bytes over the result.
    save_ok("{\"fixed\":true}");
    EXPECT_EQ(load_text(), "{\"fixed\":true}");
  }
}

TEST_F(StateStoreTest, LeftoverTemporaryFileIsIgnoredAndReplaced) {
  ASSERT_TRUE(store_.state_file().ok());
  // Far longer than the texts saved below, so a temporary file reused without truncation would
  // show: "new" would be followed by 99,997 "x" characters.
  const std::string leftover(100000, 'x');
  write_bytes(temp_path(), leftover);

  Result<std::optional<std::string>> loaded = store_.load_state();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), std::nullopt) << "the temporary file must never be read";

  save_ok("old");
  // Now a valid state file and a leftover stand side by side, and loading must still choose the
  // state file.
  write_bytes(temp_path(), leftover);
  EXPECT_EQ(load_text(), "old");

  save_ok("new");
  EXPECT_EQ(read_bytes(state_path()), "new");
  EXPECT_FALSE(exists(temp_path()));
}

TEST_F(StateStoreTest, DirectoryNamedLikeTheStateFile) {
  ASSERT_TRUE(store_.state_file().ok());
  ASSERT_EQ(mkdir(state_path().c_str(), 0777), 0);

  Result<std::optional<std::string>> loaded = store_.load_state();
  ASSERT_FALSE(loaded.ok());
  // A directory does have a status, so this is not taken for a first run: the load fails instead
  // of returning nothing.
  EXPECT_EQ(loaded.error().text, os_error_text(EISDIR));
  EXPECT_TRUE(loaded.error().text.ends_with("(os error 21)")) << loaded.error();

  // The rename cannot replace a directory; the new text stays behind in the temporary file.
  Result<Nothing> saved = store_.save_state("new content");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().text, os_error_text(EISDIR));
  // The error names the final path because the rename failed. When writing fails, as in the next
  // test, it names the temporary path.
  EXPECT_EQ(saved.error().subject, state_path());
  EXPECT_TRUE(is_directory(state_path()));
  EXPECT_EQ(read_bytes(temp_path()), "new content");
}

TEST_F(StateStoreTest, AFailedWriteRemovesTheTemporaryFile) {
  save_ok("old state");
  // The temporary file's name leads to a device that is always full: it opens, and every
  // write to it fails.
  ASSERT_EQ(symlink("/dev/full", temp_path().c_str()), 0);
  Result<Nothing> saved = store_.save_state("new state");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().text, os_error_text(ENOSPC));
  EXPECT_EQ(saved.error().subject, temp_path()) << "the error names the file it concerns";
  // The link itself must go, not the device it leads to. If it stayed, the save below would write
  // to the full device again.
  EXPECT_FALSE(exists(temp_path()));
  EXPECT_EQ(read_bytes(state_path()), "old state");
  save_ok("new state");
  EXPECT_EQ(load_text(), "new state");
}

TEST_F(StateStoreTest, FileWhereADirectoryShouldBe) {
  struct Case {
    const char* label;
    std::string file;      // the plain file that is in the way
    std::string base;      // the data directory's parent for the case
    std::string expected;  // the error text
  };
  // In the first case the blocking file has the data directory's own name, so creating that
  // directory reports EEXIST. In the other two the file sits higher in the path, and going through
  // it reports ENOTDIR.
  const std::vector<Case> cases = {
      {"the application data directory is a file", base_ + "/one/" + kAppId, base_ + "/one",
       os_error_text(EEXIST)},
      {"the base directory is a file", base_ + "/two", base_ + "/two", os_error_text(ENOTDIR)},
      {"a parent of the base directory is a file", base_ + "/three", base_ + "/three/share",
       os_error_text(ENOTDIR)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + ": in " + c.base);
    // Cutting at the last slash gives the blocking file's parent: base_ + "/one" for the first
    // case, and base_ itself for the others, where the directory already exists and the call must
    // still succeed.
    ASSERT_TRUE(create_directories(c.file.substr(0, c.file.rfind('/'))).ok());
    write_bytes(c.file, "in the way");
    const StateStore store(test_support::data_folder(c.base + "/" + kAppId));

    // Loading, saving and asking for the path all need the data directory first, so the three must
    // fail with the same text.
    Result<std::optional<std::string>> loaded = store.load_state();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().text, c.expected);
    Result<Nothing> saved = store.save_state("{}");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().text, c.expected);
    Result<std::string> path = store.state_file();
    ASSERT_FALSE(path.ok());
    EXPECT_EQ(path.error().text, c.expected);
    EXPECT_EQ(read_bytes(c.file), "in the way");
  }
  EXPECT_TRUE(os_error_text(EEXIST).ends_with("(os error 17)"));
}

TEST_F(StateStoreTest, SymbolicLinksAreFollowed) {
  ASSERT_TRUE(store_.state_file().ok());
  // A link to nowhere: the status cannot be read, so this is a first run.
  ASSERT_EQ(symlink((base_ + "/nowhere").c_str(), state_path().c_str()), 0);
  Result<std::optional<std::string>> loaded = store_.load_state();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), std::nullopt);

  // A link to a real file reads that file.
  write_bytes(base_ + "/elsewhere", "linked");
  // The dangling link still occupies the name, and symlink() fails on a name that is taken.
  ASSERT_EQ(unlink(state_path().c_str()), 0);
  ASSERT_EQ(symlink((base_ + "/elsewhere").c_str(), state_path().c_str()), 0);
  EXPECT_EQ(load_text(), "linked");
}

TEST_F(StateStoreTest, CreatedFilesAndDirectoriesHonourTheUmask) {
  struct Case {
    mode_t mask;
    mode_t dir_mode;
    mode_t file_mode;
  };
  // The modes follow from requests of 0777 for directories and 0666 for files: with mask 022, 0777
  // becomes 0755 and 0666 becomes 0644.
  const std::vector<Case> cases = {{022, 0755, 0644}, {077, 0700, 0600}, {0, 0777, 0666}};
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("umask " + std::to_string(c.mask));
    std::string base = base_ + "/umask" + std::to_string(index++);
    const StateStore store(test_support::data_folder(base + "/" + kAppId));
    // The mask belongs to the whole process. It is put back before the assertion, because a
    // failing ASSERT leaves the test at once and later tests would inherit the mask.
    mode_t old_mask = umask(c.mask);
    Result<Nothing> saved = store.save_state("{}");
    umask(old_mask);
    ASSERT_TRUE(saved.ok()) << saved.error();
    struct stat status {};
    ASSERT_EQ(stat((base + "/" + kAppId).c_str(), &status), 0);
    // 07777 drops the file type bits and keeps the permission bits along with setuid, setgid and
    // sticky.
    EXPECT_EQ(status.st_mode & 07777, c.dir_mode);
    ASSERT_EQ(stat((base + "/" + kAppId + "/sinif-durumu.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.file_mode);
  }
}

// The cases below depend on permissions, which root ignores; the unprivileged test run
// executes them under an ordinary user id.

TEST_F(StateStoreTest, UnprivilegedReadOnlyDataDirectoryKeepsTheOldState) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "permissions are not enforced for root";
  }
  save_ok("old state");
  // Without write permission on the directory no temporary file can be created in it, while the
  // search permission still lets the existing state be read.
  ASSERT_EQ(chmod(data_dir().c_str(), 0555), 0);

  Result<Nothing> saved = store_.save_state("new state");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().text, os_error_text(EACCES));
  EXPECT_TRUE(saved.error().text.ends_with("(os error 13)")) << saved.error();
  EXPECT_FALSE(exists(temp_path()));
  EXPECT_EQ(load_text(), "old state");
}

TEST_F(StateStoreTest, UnprivilegedUnsearchableDataDirectoryLoadsNothing) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "permissions are not enforced for root";
  }
  save_ok("hidden state");
  // Readable but not searchable: the directory itself is there, the file's status is not.
  ASSERT_EQ(chmod(data_dir().c_str(), 0600), 0);
  // The load counts a status it cannot read as a missing file, so it succeeds with nothing even
  // though a state was saved.
  Result<std::optional<std::string>> loaded = store_.load_state();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), std::nullopt);
}

TEST_F(StateStoreTest, UnprivilegedUnreadableStateFileFails) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "permissions are not enforced for root";
  }
  save_ok("secret");
  // Write-only for the owner: the status can still be read, so the file is known to exist, and
  // failing to open it is an error, not a first run.
  ASSERT_EQ(chmod(state_path().c_str(), 0200), 0);
  Result<std::optional<std::string>> loaded = store_.load_state();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().text, os_error_text(EACCES));
  // Saving still works: the old file is replaced, not opened.
  save_ok("replaced");
  // Readable again because the rename put a new file in place, with its own mode instead of the
  // old 0200.
  EXPECT_EQ(load_text(), "replaced");
}

TEST_F(StateStoreTest, UnprivilegedReadOnlyParentCannotHoldTheDataDirectory) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "permissions are not enforced for root";
  }
  // Creating the data directory needs write permission on its parent, so even a load fails here,
  // as it makes that directory first.
  ASSERT_EQ(chmod(base_.c_str(), 0555), 0);
  Result<std::optional<std::string>> loaded = store_.load_state();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().text, os_error_text(EACCES));
  Result<Nothing> saved = store_.save_state("{}");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().text, os_error_text(EACCES));
  EXPECT_FALSE(exists(data_dir()));
}

}  // namespace
}  // namespace mirvo
