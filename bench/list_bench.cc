// Class lists from spreadsheets and the groups' draw, from the real main window, run
// in-process on the real page.
//
//   mirvo_bench_list import FILE CLASSES   FILE, a school's list of CLASSES classes, opened as
//                                          the program opens it (the host reads it through
//                                          the sandboxed reader on a worker, then the page's
//                                          openListFile) until its preview shows every class,
//                                          vs the sheet reader alone on the same bytes; then
//                                          Aktar of every class until the last is
//                                          on the shelf and the preview has closed, vs the
//                                          same class texts written one after another from
//                                          the page; a fresh data directory for each
//                                          repetition
//   mirvo_bench_list school DATA FILES     the school's folder DATA/mirvo/okul, with FILES class
//                                          files and lists in it, found through XDG_DATA_DIRS:
//                                          from the page, list_school_files and read_school_file
//                                          of every file (the first time), then
//                                          list_school_files alone (once read, since the page
//                                          keeps what it read while the ids stay), vs the sheet
//                                          reader alone on the same files one after another (and
//                                          read_sheet of their bytes from the page, as for a list
//                                          chosen by hand), and vs the folder listed with readdir
//                                          and fstatat here
//   mirvo_bench_list photos LIST BRANCHES CHILDREN [PHOTOS]
//                                          a grade's photo list of BRANCHES branches of
//                                          CHILDREN children, after LIST (that school's class
//                                          list) is imported: its preview until every class
//                                          shows its photos, vs its grid's JSON parsed alone;
//                                          then Aktar until every photo is shrunk and its
//                                          class on the shelf, vs the same photos shrunk one
//                                          after another and the same class texts written
//                                          again. The grid is made in the page (JPEG photos
//                                          drawn on a canvas) and handed to the page as the
//                                          host's reader answers; with PHOTOS, that .xls is
//                                          opened through the reader instead
//   mirvo_bench_list groups CHILDREN GROUPS PAIRS
//                                          shapeGroups for CHILDREN children in GROUPS groups,
//                                          with PAIRS pairs kept apart and a last draw: a
//                                          call's time and the longest call, vs dealGroups on
//                                          the same children
//
// Prints one JSON object on standard output. XDG_DATA_HOME should point at a scratch
// directory: every repetition's data directory is made below it and removed again.
#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/worker.h"
#include "bench_window.h"
#include "lists/sheet_file.h"
#include "main_window.h"
#include "school/school_files.h"
#include "scratch.h"
#include "storage/file_io.h"

using mirvo::bench::Clock;
using mirvo::bench::fail;
using mirvo::bench::LoopStats;
using mirvo::bench::ms_since;
using mirvo::bench::must_run;
using mirvo::bench::must_run_with;
using nlohmann::json;

namespace {

// --- The list file ----------------------------------------------------------------------------

// The list file of the run: its path, its name as the page is given it, its format for the
// reader (its extension) and its size.
struct ListFile {
  explicit ListFile(const std::string& file_path) : path(file_path) {
    g_autofree gchar* base = g_path_get_basename(path.c_str());
    name = base;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) fail("the list file has no extension: " + path);
    g_autofree gchar* lower = g_ascii_strdown(name.c_str() + dot + 1, -1);
    format = lower;
    mirvo::Result<std::string> bytes = mirvo::read_whole_file(path);
    if (!bytes.ok()) fail("cannot read the list file: " + bytes.error().describe());
    size = bytes.value().size();
  }

  std::string path;
  std::string name;
  std::string format;
  size_t size = 0;
};

// The baseline of the reading: the sheet reader that the window starts, run alone on the same
// bytes with the file as its standard input, until it has ended and its grid is read. Answers
// the time; the grid is checked afterwards, outside the time.
double reader_alone_ms(const ListFile& file) {
  const std::string program = mirvo::find_sheet_reader();
  g_autoptr(GSubprocessLauncher) launcher =
      g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  g_subprocess_launcher_set_stdin_file_path(launcher, file.path.c_str());
  GError* error = nullptr;
  const auto start = Clock::now();
  g_autoptr(GSubprocess) child =
      g_subprocess_launcher_spawn(launcher, &error, program.c_str(), file.format.c_str(), nullptr);
  if (child == nullptr) fail("cannot start " + program + ": " + error->message);
  g_autoptr(GBytes) out = nullptr;
  if (!g_subprocess_communicate(child, nullptr, nullptr, &out, nullptr, &error)) {
    fail("the sheet reader failed: " + std::string(error->message));
  }
  const double ms = ms_since(start);
  gsize length = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(out, &length));
  const std::string text(data != nullptr ? data : "", length);
  if (!g_subprocess_get_if_exited(child) || g_subprocess_get_exit_status(child) != 0) {
    fail("the sheet reader did not read the list: " + text);
  }
  const json grid = json::parse(text, nullptr, false);
  if (grid.is_discarded() || !grid.contains("sheets") || grid["sheets"].empty() ||
      grid["sheets"][0]["rows"].empty()) {
    fail("the sheet reader gave no grid");
  }
  return ms;
}

// --- Scripts in the page ----------------------------------------------------------------------

// A board already has a class of its own, so that every class of the list goes onto the shelf
// through write_class and none becomes the current one.
constexpr const char* kCurrentClass = R"JS(
  changeClass(() => replaceClass({className: args.className, students: newStudents(args.names)}));
  return state.students.length;
)JS";

// What the host read of the list file handed to the page as the host hands it over, until the
// preview shows its classes and has been drawn (two frame callbacks later); after kWatchFrames.
constexpr const char* kOpenList = R"JS(
  const t0 = performance.now();
  await openListFile(args.name, args.list);
  const shown = document.querySelectorAll('#listPreview:not(.hidden) #listClasses .listClass').length;
  if (shown !== args.classes) throw new Error('the preview shows ' + shown + ' classes, not ' + args.classes);
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const ms = performance.now() - t0;
  watching = false;
  if (document.activeElement !== el('listImportConfirm')) throw new Error('Aktar is not focused');
  return {ms, longestGapMs: longest};
)JS";

// A tap on the focused Aktar, until its piece of shelf work is done (every write_class has
// answered) and the preview has closed; then the shelf is checked to hold every class. After
// kWatchFrames.
constexpr const char* kAktar = R"JS(
  const confirm = el('listImportConfirm');
  if (!listPreviewOpen() || confirm.disabled) throw new Error('Aktar cannot be tapped');
  const t0 = performance.now();
  confirm.click();
  await classes.queue;
  const ms = performance.now() - t0;
  watching = false;
  if (listPreviewOpen()) throw new Error('the preview is still open');
  const listed = await __HOST__.invoke('list_classes');
  if (listed.length !== args.classes) throw new Error('the shelf holds ' + listed.length + ' classes, not ' + args.classes);
  return {ms, longestGapMs: longest};
)JS";

// The baseline of Aktar: the class texts that it wrote, read back from the shelf, written
// again under fresh ids through write_class one after another, each waiting for its answer.
constexpr const char* kWriteAgain = R"JS(
  const listed = await __HOST__.invoke('list_classes');
  const texts = [];
  for (const c of listed) texts.push(await __HOST__.invoke('read_class', {id: c.id}));
  const ids = texts.map(() => freshShelfId());
  const t0 = performance.now();
  for (let i = 0; i < texts.length; i++) await __HOST__.invoke('write_class', {id: ids[i], contents: texts[i]});
  const ms = performance.now() - t0;
  const after = await __HOST__.invoke('list_classes');
  if (after.length !== 2 * texts.length) throw new Error('the shelf holds ' + after.length + ' classes after writing ' + texts.length + ' more');
  return {ms, bytes: texts.reduce((n, t) => n + t.length, 0)};
)JS";

// Both draws on the same children, after a warm-up, in rounds of `args.batch` calls of one,
// then as many of the other. The page's clock counts whole milliseconds, so a round's time over
// its calls is the time of one call, and a call timed alone gives the longest at that
// resolution. Every draw is checked to place every child in the groups asked for.
constexpr const char* kDraws = R"JS(
  const {ids, groups, apart, last} = args;
  const check = (list) => {
    if (list.length !== groups || list.reduce((n, g) => n + g.length, 0) !== ids.length) throw new Error('a draw lost children');
  };
  let unkept = 0;
  const draws = {
    shape: () => {
      const drawn = shapeGroups(ids, groups, apart, last, Math.random);
      unkept = Math.max(unkept, drawn.unkept);
      return drawn.groups;
    },
    deal: () => dealGroups(ids, groups, null),
  };
  for (let i = 0; i < args.batch; i++) for (const draw of Object.values(draws)) draw();
  const out = {shape: {perCall: [], longest: 0}, deal: {perCall: [], longest: 0}};
  for (let round = 0; round < args.rounds; round++) {
    for (const [name, draw] of Object.entries(draws)) {
      const made = [];
      const r0 = performance.now();
      for (let i = 0; i < args.batch; i++) {
        const t0 = performance.now();
        made.push(draw());
        out[name].longest = Math.max(out[name].longest, performance.now() - t0);
      }
      out[name].perCall.push((performance.now() - r0) / args.batch);
      made.forEach(check);
    }
  }
  return {...out, unkept};
)JS";

// Every file of the school folder from the page, as Sınıflarım reads them the first time: the
// list, then every file read at once; then the list alone, as once everything is read.
constexpr const char* kSchoolFirst = R"JS(
  const t0 = performance.now();
  const list = await __HOST__.invoke('list_school_files');
  const read = await Promise.all(list.map((f) => __HOST__.invoke('read_school_file', {id: f.id})));
  const ms = performance.now() - t0;
  if (list.length !== args.files) throw new Error('list_school_files lists ' + list.length + ' files, not ' + args.files);
  let classes = 0;
  for (const r of read) {
    if (r.sheets) classes += listFromSheets(r.sheets, r.name).classes.length;
    else if (typeof r.text !== 'string' && typeof r.data !== 'string') throw new Error('a file was not read: ' + JSON.stringify(r).slice(0, 100));
  }
  window.__schoolKept = list.map((f) => f.id).join(' ');
  return {ms, classes, bytes: JSON.stringify(read).length};
)JS";

// The way the page reads a list chosen by hand, for comparison: read_sheet of the same bytes,
// which the page has in base64 already, every file at once.
constexpr const char* kReadSheets = R"JS(
  const t0 = performance.now();
  const read = await Promise.all(args.lists.map((l) => __HOST__.invoke('read_sheet', l)));
  const ms = performance.now() - t0;
  if (read.some((r) => !r.sheets)) throw new Error('read_sheet did not read a list');
  return {ms};
)JS";

// Sınıflarım opened as a teacher opens it, until its school part is drawn: the panel's shelf
// work and its reading of the school's files done, then two frame callbacks; the panel is
// closed again afterwards. After kWatchFrames.
constexpr const char* kSchoolPanel = R"JS(
  const t0 = performance.now();
  openClassesPanel();
  await classes.queue;
  while (classes.reading) await classes.reading;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const ms = performance.now() - t0;
  watching = false;
  const shown = document.querySelectorAll('#schoolClasses .classItem').length;
  closeClassesPanel();
  if (shown < args.classes) throw new Error('the school part shows ' + shown + ' classes, not ' + args.classes);
  return {ms, longestGapMs: longest, shown};
)JS";

constexpr const char* kSchoolAgain = R"JS(
  const t0 = performance.now();
  const list = await __HOST__.invoke('list_school_files');
  const unchanged = list.map((f) => f.id).join(' ') === window.__schoolKept;
  const ms = performance.now() - t0;
  if (!unchanged) throw new Error('the ids changed while the folder did not');
  return {ms};
)JS";

// The plain listing of a folder: readdir, and fstatat of every entry, in this process.
double plain_listing_ms(const std::string& folder, size_t files) {
  const auto start = Clock::now();
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (dir == nullptr) fail("cannot open " + folder);
  size_t regular = 0;
  while (const dirent* entry = readdir(dir)) {
    struct stat status {};
    if (entry->d_name[0] != '.' &&
        fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode)) {
      ++regular;
    }
  }
  closedir(dir);
  const double ms = ms_since(start);
  if (regular != files) fail("the school folder holds other files than it should");
  return ms;
}
// --- A grade's photo list --------------------------------------------------------------------

// The classes of the list come onto the shelf, as a teacher imports them before the photos.
constexpr const char* kImportList = R"JS(
  await openListFile(args.name, args.list);
  el('listImportConfirm').click();
  await classes.queue;
  const listed = await __HOST__.invoke('list_classes');
  if (listed.length !== args.classes) throw new Error('the shelf holds ' + listed.length + ' classes, not ' + args.classes);
  return listed.length;
)JS";

// The photo list's grid as the reader gives one, made in the page: the branches' children
// numbered and named as make_sheets.py --school numbers and names them, seven to a row, each
// photo a JPEG drawn on a canvas (a face on a shaded ground with some grain, args.width ×
// args.height) anchored to two cells with "AD SOYAD <number>" below; every sixth child has the
// report's one small "no photo" picture; only the first branch has its heading. Kept as the
// JSON text the host would send (window.__photoGrid); answers its size and its photos.
constexpr const char* kMakePhotoGrid = R"JS(
  const GIVEN = ['ZEYNEP', 'İSMAİL', 'ÇAĞLA NUR', 'ÖMER FARUK', 'ŞEYMA', 'EFE', 'IRMAK', 'ELİF', 'YUSUF', 'DEFNE',
    'MUSTAFA', 'ASYA', 'GÖKHAN', 'ÜMRAN', 'IŞIL', 'BERAT', 'AYŞE', 'ÇINAR', 'MERVE', 'OĞUZHAN', 'SUDE', 'İLKNUR', 'EMİR', 'DOĞA'];
  const FAMILY = ['ÖZTÜRK', 'ŞAHİN', 'IŞIK', 'GÜNEŞ', 'DEMİR', 'ÇELİK', 'ÜNAL', 'ARSLAN', 'DOĞAN', 'YILMAZ', 'KAYA', 'AKSOY',
    'ERDOĞAN', 'KILIÇ', 'ÇAKIR', 'İNCE', 'KOÇ', 'ŞİMŞEK', 'AYDIN', 'POLAT', 'GÜL'];
  const LETTERS = 'ABCDEFGHIİJKLMNOPRSTUVYZ';
  const jpeg = (canvas) => canvas.toDataURL('image/jpeg', 0.85).split(',')[1];
  const canvas = document.createElement('canvas');
  const ctx = canvas.getContext('2d');
  let seed = 1;
  const random = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
  const photo = (k) => {
    canvas.width = args.width;
    canvas.height = args.height;
    const ground = ctx.createLinearGradient(0, 0, 0, args.height);
    ground.addColorStop(0, 'hsl(' + (k * 37 % 360) + ',45%,70%)');
    ground.addColorStop(1, 'hsl(' + (k * 53 % 360) + ',40%,40%)');
    ctx.fillStyle = ground;
    ctx.fillRect(0, 0, args.width, args.height);
    ctx.fillStyle = 'hsl(28,' + (40 + k % 20) + '%,' + (60 + k % 15) + '%)';
    ctx.beginPath();
    ctx.ellipse(args.width / 2, args.height * 0.42, args.width * 0.26, args.height * 0.24, 0, 0, 7);
    ctx.fill();
    for (let i = 0; i < 600; i++) {
      ctx.fillStyle = 'rgba(' + (random() * 255 | 0) + ',' + (random() * 255 | 0) + ',' + (random() * 255 | 0) + ',0.25)';
      ctx.fillRect(random() * args.width, random() * args.height, 3, 3);
    }
    return jpeg(canvas);
  };
  canvas.width = 40;
  canvas.height = 50;
  ctx.fillStyle = '#ddd';
  ctx.fillRect(0, 0, 40, 50);
  const none = jpeg(canvas);
  const width = 14;
  const blank = () => Array(width).fill('');
  const line = (cells) => { const r = blank(); for (const [at, text] of Object.entries(cells)) r[at] = text; return r; };
  const rows = [line({1: 'ANKARA / ÇANKAYA - Çankaya Atatürk Ortaokulu'}), line({1: 'Fotoğraflı Öğrenci Listesi'}),
    line({0: '9. Sınıf / A Şubesi'}), blank()];
  const pictures = [];
  let photos = 0;
  let bytes = 0;
  for (let b = 0; b < args.branches; b++) {
    for (let start = 0; start < args.children; start += 7) {
      const r = rows.length;
      const captions = {};
      for (let i = start; i < Math.min(start + 7, args.children); i++) {
        const k = b * args.children + i;
        const col = 2 * (i - start);
        const data = k % 6 === 5 ? none : photo(k);
        if (data !== none) {
          photos++;
          bytes += data.length;
        }
        pictures.push({row: r, col, lastRow: r + 1, lastCol: col + 1, type: 'jpeg', data});
        captions[col] = GIVEN[k % GIVEN.length] + ' ' + FAMILY[(Math.floor(k / GIVEN.length) + k) % FAMILY.length] + ' ' + (1000 + k);
      }
      rows.push(blank(), line(captions), blank());
    }
  }
  rows.push(line({0: 'OOG01001R080'}));
  window.__photoGrid = JSON.stringify({sheets: [{name: 'Fotoğraflı Öğrenci Listesi', rows, pictures}]});
  return {photos, jsonBytes: window.__photoGrid.length, photoBytes: bytes};
)JS";

// The photo list's preview, until every class shows its photos and has been drawn (two frame
// callbacks later), and then until the last of its small faces is drawn: the grid's JSON text
// parsed as the bridge parses the reader's answer, then given to the page as the answer of
// read_sheet is; or, with args.list, what the host read of the file through the reader, as
// the host hands a file opened with the program over. The frames are watched all along. Answers the
// photos the classes count. After kWatchFrames.
constexpr const char* kPhotoPreview = R"JS(
  const t0 = performance.now();
  if (args.list) await openListFile(args.name, args.list);
  else await previewSheets(args.name, answeredSheets(JSON.parse(window.__photoGrid)), ++listImport.reading);
  const items = [...document.querySelectorAll('#listPreview:not(.hidden) #listClasses .listClass')];
  if (items.length !== args.classes) throw new Error('the preview shows ' + items.length + ' classes, not ' + args.classes);
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const ms = performance.now() - t0;
  // The faces come in a few a frame after that: watched until the last one is drawn.
  while (listImport.photos.filling || [...document.querySelectorAll('.listFaces img')].some((f) => !f.complete)) {
    await new Promise((r) => requestAnimationFrame(r));
  }
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const facesMs = performance.now() - t0;
  watching = false;
  const counts = items.map((item) => Number.parseInt(item.querySelector('.classCount').textContent, 10));
  return {ms, facesMs, longestGapMs: longest, photos: counts.reduce((n, c) => n + c, 0)};
)JS";

// Aktar of the photos, until its piece of shelf work is done and the preview has closed; then
// the shelf is checked to hold as many photos as the preview counted. After kWatchFrames.
constexpr const char* kPhotoAktar = R"JS(
  const confirm = el('listImportConfirm');
  if (!listPreviewOpen() || confirm.disabled) throw new Error('Aktar cannot be tapped');
  const t0 = performance.now();
  confirm.click();
  await classes.queue;
  const ms = performance.now() - t0;
  watching = false;
  if (listPreviewOpen()) throw new Error('the preview is still open');
  let photos = 0;
  let bytes = 0;
  for (const c of await __HOST__.invoke('list_classes')) {
    for (const s of JSON.parse(await __HOST__.invoke('read_class', {id: c.id})).students) {
      if (!s.photo) continue;
      if (!s.photo.startsWith('data:image/jpeg;base64,')) throw new Error('a photo on the shelf is no JPEG');
      photos++;
      bytes += s.photo.length;
    }
  }
  if (photos !== args.photos) throw new Error('the shelf holds ' + photos + ' photos, not ' + args.photos);
  return {ms, longestGapMs: longest, shelfPhotoBytes: bytes};
)JS";

// The baseline of Aktar's shrinking: the same photos (those of the grid with a caption's child,
// placeholders left out) through shrinkPhoto one after another.
constexpr const char* kShrinkAlone = R"JS(
  const grid = JSON.parse(window.__photoGrid);
  const found = photosFromSheets(answeredSheets(grid));
  const urls = found.photos.map((p) => 'data:image/' + p.type + ';base64,' + p.data);
  const t0 = performance.now();
  for (const url of urls) {
    const jpeg = await shrinkPhoto(url);
    if (jpeg === url) throw new Error('a photo did not shrink');
  }
  return {ms: performance.now() - t0, photos: urls.length};
)JS";

// For a picture of the preview (MIRVO_BENCH_LIST_SHOT): the window full screen, as on a board,
// until the page has its new size. Answers the page's size.
constexpr const char* kFullScreen = R"JS(
  const before = innerWidth;
  await setDesktopFullscreen(true);
  for (let i = 0; i < 50 && innerWidth === before; i++) await new Promise((r) => setTimeout(r, 100));
  await new Promise((r) => setTimeout(r, 500));
  return [innerWidth, innerHeight];
)JS";

// The baseline of reading the grid: its JSON text parsed alone.
constexpr const char* kParseAlone = R"JS(
  const t0 = performance.now();
  const grid = JSON.parse(window.__photoGrid);
  const ms = performance.now() - t0;
  if (!grid.sheets[0].pictures.length) throw new Error('no pictures');
  return {ms};
)JS";

// --- The modes --------------------------------------------------------------------------------

// A data directory of its own below XDG_DATA_HOME for one repetition, in force while it lives
// and removed afterwards.
class FreshDataHome {
 public:
  FreshDataHome(const std::string& base, int rep)
      : path_(base + "/list-" + std::to_string(rep)), env_("XDG_DATA_HOME", path_) {
    mirvo::test_support::remove_tree(path_);
  }
  ~FreshDataHome() { mirvo::test_support::remove_tree(path_); }
  FreshDataHome(const FreshDataHome&) = delete;
  FreshDataHome& operator=(const FreshDataHome&) = delete;

 private:
  std::string path_;
  mirvo::test_support::ScopedEnv env_;
};

int import_list(const std::vector<std::string>& args) {
  const ListFile file(args.at(0));
  const int classes = std::stoi(args.at(1));
  const int reps = mirvo::bench::env_int("MIRVO_BENCH_LIST_REPS", 5);
  const char* base = std::getenv("XDG_DATA_HOME");
  if (base == nullptr || base[0] != '/') fail("XDG_DATA_HOME must name a scratch directory");
  json out = {{"file_bytes", file.size}, {"classes", classes}};
  for (const char* key : {"reader_ms", "host_read_ms", "open_ms", "open_longest_gap_ms",
                          "open_ui_longest_ms", "aktar_ms", "aktar_longest_gap_ms", "write_ms"}) {
    out[key] = json::array();
  }
  for (int rep = 0; rep < reps; ++rep) {
    const FreshDataHome home(base, rep);
    out["reader_ms"].push_back(reader_alone_ms(file));
    auto window = mirvo::bench::open_window();
    WebKitWebView* view = window->view();
    must_run_with(view, kCurrentClass, {{"className", "Eski"}, {"names", {"Ada", "Can", "Ece"}}});
    mirvo::bench::wait_for_host(view);

    // The host's half, as the program does it for a file it was opened with: read through the
    // sandboxed reader on a worker while the UI thread goes on.
    LoopStats host_stats;
    std::optional<mirvo::Result<std::string>> read;
    const auto host_start = Clock::now();
    mirvo::run_on_worker(
        file.path,
        [path = file.path] {
          return mirvo::opened_list_file(mirvo::SheetReader{mirvo::find_sheet_reader()}, path);
        },
        [&read](mirvo::Result<std::string> r) { read.emplace(std::move(r)); });
    if (!mirvo::bench::wait_until([&] { return read.has_value(); }, 120000, &host_stats)) {
      fail("the host did not read the list file");
    }
    const double host_ms = ms_since(host_start);
    if (!read->ok()) fail("the host cannot read the list file: " + read->error().describe());
    LoopStats stats;
    const json opened = must_run_with(
        view, std::string(mirvo::bench::kWatchFrames) + kOpenList,
        {{"name", file.name}, {"list", json::parse(read->value())}, {"classes", classes}}, 120000,
        &stats);
    out["host_read_ms"].push_back(host_ms);
    out["open_ms"].push_back(host_ms + opened["ms"].get<double>());
    out["open_longest_gap_ms"].push_back(opened["longestGapMs"]);
    out["open_ui_longest_ms"].push_back(
        std::max(host_stats.longest_dispatch_ms, stats.longest_dispatch_ms));

    const json imported = must_run_with(view, std::string(mirvo::bench::kWatchFrames) + kAktar,
                                        {{"classes", classes}}, 120000);
    out["aktar_ms"].push_back(imported["ms"]);
    out["aktar_longest_gap_ms"].push_back(imported["longestGapMs"]);

    const json written = must_run(view, kWriteAgain, 120000);
    out["write_ms"].push_back(written["ms"]);
    out["shelf_bytes"] = written["bytes"];
    window.reset();
    mirvo::bench::spin(300);
  }
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

int school(const std::vector<std::string>& args) {
  const std::string data = args.at(0);
  const size_t files = std::stoul(args.at(1));
  const std::string folder = data + "/mirvo/okul";
  const int reps = mirvo::bench::env_int("MIRVO_BENCH_LIST_REPS", 5);
  // The school folder comes first, as /usr/local/share does on a board.
  const mirvo::test_support::ScopedEnv dirs("XDG_DATA_DIRS", data + ":/usr/local/share:/usr/share");
  std::vector<ListFile> lists;
  size_t bytes = 0;
  g_autoptr(GDir) dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (dir == nullptr) fail("no school folder at " + folder);
  while (const char* name = g_dir_read_name(dir)) {
    const ListFile file(folder + "/" + name);
    bytes += file.size;
    if (mirvo::school_file_kind(name) == mirvo::SchoolFileKind::sheet) lists.push_back(file);
  }
  json page_lists = json::array();
  for (const ListFile& file : lists) {
    mirvo::Result<std::string> read = mirvo::read_whole_file(file.path);
    if (!read.ok()) fail("cannot read " + file.path);
    g_autofree gchar* data =
        g_base64_encode(reinterpret_cast<const guchar*>(read.value().data()), read.value().size());
    page_lists.push_back({{"name", file.name}, {"data", data}});
  }
  json out = {{"files", files}, {"sheet_files", lists.size()}, {"bytes", bytes}};
  for (const char* key : {"first_ms", "first_ui_longest_ms", "again_ms", "again_ui_longest_ms",
                          "reader_ms", "read_sheet_ms", "plain_list_ms", "panel_first_ms",
                          "panel_first_gap_ms", "panel_again_ms", "panel_again_gap_ms"}) {
    out[key] = json::array();
  }
  auto window = mirvo::bench::open_window();
  WebKitWebView* view = window->view();
  for (int rep = 0; rep < reps; ++rep) {
    double reader_ms = 0;
    for (const ListFile& file : lists) reader_ms += reader_alone_ms(file);
    out["reader_ms"].push_back(reader_ms);
    LoopStats first_stats;
    const json first = must_run_with(view, kSchoolFirst, {{"files", files}}, 120000, &first_stats);
    out["first_ms"].push_back(first["ms"]);
    out["first_ui_longest_ms"].push_back(first_stats.longest_dispatch_ms);
    out["classes"] = first["classes"];
    const json by_hand = must_run_with(view, kReadSheets, {{"lists", page_lists}}, 120000);
    out["read_sheet_ms"].push_back(by_hand["ms"]);
    out["answer_bytes"] = first["bytes"];
    LoopStats again_stats;
    const json again = must_run(view, kSchoolAgain, 60000, &again_stats);
    out["again_ms"].push_back(again["ms"]);
    out["again_ui_longest_ms"].push_back(again_stats.longest_dispatch_ms);
    out["plain_list_ms"].push_back(plain_listing_ms(folder, files));
    // The page's half in a window of its own: Sınıflarım the first time, which reads every
    // file, and once more, drawn from what it kept.
    auto panel_window = mirvo::bench::open_window();
    WebKitWebView* panel_view = panel_window->view();
    mirvo::bench::wait_for_host(panel_view);
    const std::string panel = std::string(mirvo::bench::kWatchFrames) + kSchoolPanel;
    const json drawn = must_run_with(panel_view, panel, {{"classes", first["classes"]}}, 120000);
    out["panel_first_ms"].push_back(drawn["ms"]);
    out["panel_first_gap_ms"].push_back(drawn["longestGapMs"]);
    const json redrawn = must_run_with(panel_view, panel, {{"classes", first["classes"]}}, 120000);
    out["panel_again_ms"].push_back(redrawn["ms"]);
    out["panel_again_gap_ms"].push_back(redrawn["longestGapMs"]);
    panel_window.reset();
    mirvo::bench::spin(300);
  }
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

// What the host hands the page for a list file it was opened with, read through the sandboxed
// reader here, outside any time.
json host_read(const ListFile& file) {
  mirvo::Result<std::string> read =
      mirvo::opened_list_file(mirvo::SheetReader{mirvo::find_sheet_reader()}, file.path);
  if (!read.ok()) fail("the host cannot read " + file.path + ": " + read.error().describe());
  return json::parse(read.value());
}

int photo_list(const std::vector<std::string>& args) {
  const ListFile list(args.at(0));
  const int branches = std::stoi(args.at(1));
  const int children = std::stoi(args.at(2));
  const std::unique_ptr<ListFile> photos =
      args.size() > 3 ? std::make_unique<ListFile>(args.at(3)) : nullptr;
  const int reps = mirvo::bench::env_int("MIRVO_BENCH_LIST_REPS", 5);
  const char* base = std::getenv("XDG_DATA_HOME");
  if (base == nullptr || base[0] != '/') fail("XDG_DATA_HOME must name a scratch directory");
  json out = {{"branches", branches}, {"children", children}, {"from_file", photos != nullptr}};
  for (const char* key :
       {"parse_ms", "preview_ms", "faces_ms", "preview_longest_gap_ms", "preview_ui_longest_ms",
        "aktar_ms", "aktar_longest_gap_ms", "shrink_ms", "write_ms"}) {
    out[key] = json::array();
  }
  for (int rep = 0; rep < reps; ++rep) {
    const FreshDataHome home(base, rep);
    auto window = mirvo::bench::open_window();
    WebKitWebView* view = window->view();
    must_run_with(view, kCurrentClass, {{"className", "Eski"}, {"names", {"Ada", "Can", "Ece"}}});
    mirvo::bench::wait_for_host(view);
    must_run_with(view, kImportList,
                  {{"name", list.name}, {"list", host_read(list)}, {"classes", branches}}, 120000);
    const json made =
        must_run_with(view, kMakePhotoGrid,
                      {{"branches", branches},
                       {"children", children},
                       {"width", mirvo::bench::env_int("MIRVO_BENCH_PHOTO_WIDTH", 240)},
                       {"height", mirvo::bench::env_int("MIRVO_BENCH_PHOTO_HEIGHT", 320)}},
                      120000);
    out["photos"] = made["photos"];
    out["grid_json_bytes"] = made["jsonBytes"];
    out["photo_bytes"] = made["photoBytes"];
    out["parse_ms"].push_back(must_run(view, kParseAlone, 60000)["ms"]);

    // A picture of the preview in full screen, to look at (MIRVO_BENCH_LIST_SHOT=file.png), in
    // the first repetition only: full screen changes what the frames cost.
    const char* shot = rep == 0 ? std::getenv("MIRVO_BENCH_LIST_SHOT") : nullptr;
    if (shot != nullptr)
      std::fprintf(stderr, "full screen: %s\n", must_run(view, kFullScreen).dump().c_str());
    LoopStats stats;
    json preview_args = {{"name", photos ? photos->name : "OOG01001R080.XLS"},
                         {"classes", branches}};
    if (photos) preview_args["list"] = host_read(*photos);
    const json previewed =
        must_run_with(view, std::string(mirvo::bench::kWatchFrames) + kPhotoPreview, preview_args,
                      120000, &stats);
    out["preview_ms"].push_back(previewed["ms"]);
    out["faces_ms"].push_back(previewed["facesMs"]);
    out["preview_longest_gap_ms"].push_back(previewed["longestGapMs"]);
    out["preview_ui_longest_ms"].push_back(stats.longest_dispatch_ms);
    if (shot != nullptr) {
      const std::string command = std::string("import -window root '") + shot + "'";
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "no screenshot\n");
    }
    if (!photos && previewed["photos"] != made["photos"]) {
      fail("the preview counts " + previewed["photos"].dump() + " photos, not " +
           made["photos"].dump());
    }

    const json imported = must_run_with(view, std::string(mirvo::bench::kWatchFrames) + kPhotoAktar,
                                        {{"photos", previewed["photos"]}}, 120000);
    out["aktar_ms"].push_back(imported["ms"]);
    out["aktar_longest_gap_ms"].push_back(imported["longestGapMs"]);
    out["shelf_photo_bytes"] = imported["shelfPhotoBytes"];

    out["shrink_ms"].push_back(must_run(view, kShrinkAlone, 120000)["ms"]);
    const json written = must_run(view, kWriteAgain, 120000);
    out["write_ms"].push_back(written["ms"]);
    out["shelf_bytes"] = written["bytes"];
    window.reset();
    mirvo::bench::spin(300);
  }
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

int groups(const std::vector<std::string>& args) {
  const int children = std::stoi(args.at(0));
  const int count = std::stoi(args.at(1));
  const int pairs = std::stoi(args.at(2));
  if (children < 2 || count < 1 || pairs < 0 || pairs > children / 2) {
    fail("the children, groups or pairs are out of range");
  }
  // Child i apart from child i + children / 2; the last draw dealt child i into group i % count.
  json ids = json::array(), apart = json::array(), last = json::array();
  for (int i = 0; i < children; ++i) ids.push_back("s" + std::to_string(i));
  for (int k = 0; k < pairs; ++k) apart.push_back({ids[k], ids[k + children / 2]});
  for (int g = 0; g < count; ++g) last.push_back(json::array());
  for (int i = 0; i < children; ++i) last[i % count].push_back(ids[i]);
  // Rounds of so many calls of each draw that a round lasts several ticks of the page's clock.
  const int rounds = mirvo::bench::env_int("MIRVO_BENCH_GROUPS_ROUNDS", 25);
  const int batch = 100;

  auto window = mirvo::bench::open_window();
  const json timed = must_run_with(window->view(), kDraws,
                                   {{"ids", ids},
                                    {"groups", count},
                                    {"apart", apart},
                                    {"last", last},
                                    {"rounds", rounds},
                                    {"batch", batch}},
                                   120000);
  const json out = {{"children", children},
                    {"groups", count},
                    {"pairs", pairs},
                    {"calls_per_round", batch},
                    {"shape_ms", timed["shape"]["perCall"]},
                    {"shape_longest_ms", timed["shape"]["longest"]},
                    {"deal_ms", timed["deal"]["perCall"]},
                    {"deal_longest_ms", timed["deal"]["longest"]},
                    {"unkept", timed["unkept"]}};
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  mirvo::bench::prepare_bench_process(&argc, &argv);
  return mirvo::bench::run_mode(argc, argv,
                                {{"import", "FILE CLASSES", 2, import_list},
                                 {"school", "DATA FILES", 2, school},
                                 {"photos", "LIST BRANCHES CHILDREN [PHOTOS]", 3, photo_list},
                                 {"groups", "CHILDREN GROUPS PAIRS", 3, groups}});
}
