#include "xls_pictures.h"

#include <glib.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "base/gobject_ptr.h"

namespace mirvo {
namespace {

// BIFF record types.
constexpr uint16_t kBof = 0x0809;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kFilePass = 0x002F;
constexpr uint16_t kContinue = 0x003C;
constexpr uint16_t kDrawingGroup = 0x00EB;  // MSODRAWINGGROUP
constexpr uint16_t kDrawing = 0x00EC;       // MSODRAWING
constexpr uint16_t kBiff8 = 0x0600;
constexpr uint16_t kGlobals = 0x0005;
constexpr uint16_t kWorksheet = 0x0010;

// Drawing (OfficeArt) record types.
constexpr uint16_t kStoreContainer = 0xF001;
constexpr uint16_t kShapeContainer = 0xF004;
constexpr uint16_t kStoreEntry = 0xF007;  // FBSE
constexpr uint16_t kProperties = 0xF00B;  // OPT
constexpr uint16_t kClientAnchor = 0xF010;
constexpr uint16_t kFirstBlip = 0xF018;
constexpr uint16_t kLastBlip = 0xF117;
constexpr uint16_t kJpegBlip = 0xF01D;
constexpr uint16_t kPngBlip = 0xF01E;
constexpr uint16_t kPictureProperty = 0x0104;  // pib: the picture's store entry, 1-based
constexpr uint8_t kContainerVersion = 0xF;
constexpr size_t kArtHeader = 8;
// Deeper than any drawing nests its groups; a file that nests further is broken.
constexpr size_t kMaxArtDepth = 64;

uint32_t le(std::string_view bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) {
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

struct BiffRecord {
  uint16_t type = 0;
  std::string_view data;
};

// The BIFF records of a workbook stream from one position on; it stops at the first record
// whose header or data would reach past the end.
class BiffRecords {
 public:
  BiffRecords(std::string_view stream, size_t at) : stream_(stream), at_(at) {}

  std::optional<BiffRecord> next() {
    if (at_ > stream_.size() || stream_.size() - at_ < 4) return std::nullopt;
    const auto type = static_cast<uint16_t>(le(stream_, at_, 2));
    const size_t length = le(stream_, at_ + 2, 2);
    if (length > stream_.size() - at_ - 4) return std::nullopt;
    BiffRecord record{type, stream_.substr(at_ + 4, length)};
    at_ += 4 + length;
    return record;
  }

 private:
  std::string_view stream_;
  size_t at_;
};

bool is_bof(const BiffRecord& r, uint16_t kind) {
  return r.type == kBof && r.data.size() >= 4 && le(r.data, 0, 2) == kBiff8 &&
         le(r.data, 2, 2) == kind;
}

struct ArtRecord {
  uint8_t version = 0;
  uint16_t instance = 0;
  uint16_t type = 0;
  std::string_view body;
  uint16_t parent_type = 0;  // 0 at the top
  size_t parent = 0;         // the number of the container it is in, 0 at the top
  size_t number = 0;         // its own number among the containers (from 1), 0 for an atom
};

// Visits every drawing record of `bytes` in order, each container before what it holds. A
// container that claims more than its parent holds is cut to its parent's end; an atom that
// does is where the walk stops, as it does on a nesting deeper than kMaxArtDepth. Iterative,
// and every step moves on by at least a header, so any bytes are walked in linear time.
template <typename Visit>
void walk_art(std::string_view bytes, Visit&& visit) {
  struct Open {
    size_t end;
    uint16_t type;
    size_t number;
  };
  std::vector<Open> open;
  size_t containers = 0;
  size_t at = 0;
  for (;;) {
    while (!open.empty() && at >= open.back().end) open.pop_back();
    const size_t end = open.empty() ? bytes.size() : open.back().end;
    if (end - at < kArtHeader) {
      // Bytes too few for a record: the rest of the container is skipped.
      if (open.empty()) return;
      at = end;
      continue;
    }
    const uint32_t head = le(bytes, at, 2);
    ArtRecord record;
    record.version = static_cast<uint8_t>(head & 0xF);
    record.instance = static_cast<uint16_t>(head >> 4);
    record.type = static_cast<uint16_t>(le(bytes, at + 2, 2));
    const size_t length = le(bytes, at + 4, 4);
    const size_t body = at + kArtHeader;
    record.parent_type = open.empty() ? 0 : open.back().type;
    record.parent = open.empty() ? 0 : open.back().number;
    if (record.version == kContainerVersion) {
      if (open.size() >= kMaxArtDepth) return;
      const size_t body_end = body + std::min(length, end - body);
      record.body = bytes.substr(body, body_end - body);
      record.number = ++containers;
      visit(record);
      open.push_back({body_end, record.type, record.number});
      at = body;
    } else {
      if (length > end - body) return;
      record.body = bytes.substr(body, length);
      visit(record);
      at = body + length;
    }
  }
}

struct StoredPicture {
  std::string_view type;  // "jpeg" or "png"; empty when the entry is not a photo's picture
  std::string_view bytes;
};

// The file that a BLIP record holds, when it is a JPEG or a PNG file: after one or two
// 16-byte identifiers (two when the instance is odd) and a tag byte.
StoredPicture blip_file(uint16_t type, uint16_t instance, std::string_view body) {
  const size_t header = 16 * ((instance & 1) != 0 ? 2 : 1) + 1;
  if (body.size() <= header) return {};
  const std::string_view file = body.substr(header);
  if (type == kJpegBlip && file.substr(0, 3) == "\xFF\xD8\xFF") return {"jpeg", file};
  if (type == kPngBlip && file.substr(0, 8) == "\x89PNG\r\n\x1A\n") return {"png", file};
  return {};
}

// An entry of the picture store (FBSE): 36 bytes, a name of the length its byte 33 gives, then
// the picture's BLIP record, when it is kept in the entry.
StoredPicture store_entry(std::string_view body) {
  constexpr size_t kFixed = 36;
  if (body.size() < kFixed) return {};
  const size_t blip = kFixed + static_cast<unsigned char>(body[33]);
  if (blip > body.size() || body.size() - blip < kArtHeader) return {};
  const uint32_t head = le(body, blip, 2);
  const auto type = static_cast<uint16_t>(le(body, blip + 2, 2));
  const size_t length = le(body, blip + 4, 4);
  if ((head & 0xF) == kContainerVersion || length > body.size() - blip - kArtHeader) return {};
  return blip_file(type, static_cast<uint16_t>(head >> 4), body.substr(blip + kArtHeader, length));
}

// The picture store of the drawing group, in its order: entry n is the picture number n + 1.
std::vector<StoredPicture> picture_store(std::string_view group) {
  std::vector<StoredPicture> store;
  walk_art(group, [&store](const ArtRecord& r) {
    if (r.parent_type != kStoreContainer || r.number != 0) return;
    if (r.type == kStoreEntry) {
      store.push_back(store_entry(r.body));
    } else if (r.type >= kFirstBlip && r.type <= kLastBlip) {
      store.push_back(blip_file(r.type, r.instance, r.body));
    } else {
      store.push_back({});
    }
  });
  return store;
}

struct PlacedPicture {
  size_t row, col, last_row, last_col;
  StoredPicture picture;
};

// The picture frames of one sheet's drawing that have an anchor and a picture of the store.
std::vector<PlacedPicture> placed_pictures(std::string_view drawing,
                                           const std::vector<StoredPicture>& store) {
  struct Shape {
    size_t container;
    uint32_t picture = 0;
    bool anchored = false;
    size_t row = 0, col = 0, last_row = 0, last_col = 0;
  };
  std::vector<Shape> shapes;  // in the order of their containers' numbers
  const auto shape_of = [&shapes](size_t container) -> Shape* {
    const auto it =
        std::lower_bound(shapes.begin(), shapes.end(), container,
                         [](const Shape& s, size_t number) { return s.container < number; });
    return it != shapes.end() && it->container == container ? &*it : nullptr;
  };
  walk_art(drawing, [&](const ArtRecord& r) {
    if (r.type == kShapeContainer && r.number != 0) {
      shapes.push_back({r.number});
      return;
    }
    if (r.number != 0 || r.parent_type != kShapeContainer) return;
    Shape* shape = shape_of(r.parent);
    if (shape == nullptr) return;
    if (r.type == kProperties) {
      // Each property is 6 bytes: its id (the picture's, with its "is a store entry" bit set)
      // and a 32-bit value; complex properties' data follows them all.
      const size_t count = std::min<size_t>(r.instance, r.body.size() / 6);
      for (size_t i = 0; i < count; ++i) {
        const uint32_t id = le(r.body, 6 * i, 2);
        if ((id & 0x3FFF) == kPictureProperty && (id & 0x8000) == 0) {
          shape->picture = le(r.body, 6 * i + 2, 4);
        }
      }
    } else if (r.type == kClientAnchor && r.body.size() >= 18) {
      // Flags, then the first column and row and the last column and row, each followed by
      // an offset within its cell. A picture that ends at the very start of a column or row
      // (offset 0) covers none of it.
      const size_t col = le(r.body, 2, 2);
      const size_t row = le(r.body, 6, 2);
      const size_t end_col = le(r.body, 10, 2);
      const size_t end_row = le(r.body, 14, 2);
      const bool col_edge = end_col > col && le(r.body, 12, 2) == 0;
      const bool row_edge = end_row > row && le(r.body, 16, 2) == 0;
      shape->anchored = true;
      shape->row = row;
      shape->col = col;
      shape->last_row = std::max(row, end_row - (row_edge ? 1 : 0));
      shape->last_col = std::max(col, end_col - (col_edge ? 1 : 0));
    }
  });
  std::vector<PlacedPicture> placed;
  for (const Shape& s : shapes) {
    if (!s.anchored || s.picture == 0 || s.picture > store.size()) continue;
    const StoredPicture& picture = store[s.picture - 1];
    if (picture.type.empty()) continue;
    placed.push_back({s.row, s.col, s.last_row, s.last_col, picture});
  }
  return placed;
}

// The drawing of the sheet whose BOF record begins at `at`: its own MSODRAWING records'
// data, each with the CONTINUE records right after it, in order; nested substreams (a chart
// on the sheet) are not its own. Empty when no worksheet begins there.
std::string sheet_drawing(std::string_view workbook, size_t at) {
  BiffRecords records(workbook, at);
  const std::optional<BiffRecord> bof = records.next();
  std::string drawing;
  if (!bof || !is_bof(*bof, kWorksheet)) return drawing;
  size_t depth = 1;
  bool in_drawing = false;
  while (const std::optional<BiffRecord> r = records.next()) {
    if (r->type == kBof) {
      ++depth;
    } else if (r->type == kEof) {
      if (--depth == 0) break;
    } else if (depth == 1 && (r->type == kDrawing || (r->type == kContinue && in_drawing))) {
      drawing.append(r->data);
      in_drawing = true;
      continue;
    }
    in_drawing = false;
  }
  return drawing;
}

}  // namespace

std::optional<std::string> compound_file_stream(std::string_view file, std::string_view name) {
  GObjectPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(file.data()),
                                                  static_cast<gsf_off_t>(file.size()), FALSE));
  GError* error = nullptr;
  GObjectPtr<GsfInfile> infile(gsf_infile_msole_new(input.get(), &error));
  if (!infile) {
    g_clear_error(&error);
    return std::nullopt;
  }
  const int children = gsf_infile_num_children(infile.get());
  GObjectPtr<GsfInput> stream;
  const std::string wanted(name);
  for (int i = 0; i < children && !stream; ++i) {
    const char* child = gsf_infile_name_by_index(infile.get(), i);
    if (child != nullptr && g_ascii_strcasecmp(child, wanted.c_str()) == 0) {
      stream = GObjectPtr<GsfInput>(gsf_infile_child_by_index(infile.get(), i));
    }
  }
  if (!stream) return std::nullopt;
  const gsf_off_t size = gsf_input_size(stream.get());
  if (size < 0 || static_cast<uint64_t>(size) > file.size()) return std::nullopt;
  std::string bytes(static_cast<size_t>(size), '\0');
  constexpr size_t kChunk = 65536;
  for (size_t at = 0; at < bytes.size();) {
    const size_t count = std::min(kChunk, bytes.size() - at);
    if (gsf_input_read(stream.get(), count, reinterpret_cast<guint8*>(bytes.data() + at)) ==
        nullptr) {
      return std::nullopt;
    }
    at += count;
  }
  return bytes;
}

void add_xls_pictures(std::string_view workbook, GridBuilder& grid) {
  BiffRecords records(workbook, 0);
  const std::optional<BiffRecord> bof = records.next();
  if (!bof || !is_bof(*bof, kGlobals)) return;
  std::vector<size_t> sheets;  // where each sheet's BOF record begins
  std::string group;
  bool in_group = false;
  while (const std::optional<BiffRecord> r = records.next()) {
    if (r->type == kEof) break;
    if (r->type == kFilePass) return;
    if (r->type == kBoundSheet && r->data.size() >= 4 && sheets.size() < grid.sheet_count()) {
      sheets.push_back(le(r->data, 0, 4));
    }
    if (r->type == kDrawingGroup || (r->type == kContinue && in_group)) {
      group.append(r->data);
      in_group = true;
    } else {
      in_group = false;
    }
  }
  if (group.empty()) return;
  const std::vector<StoredPicture> store = picture_store(group);
  // Two sheets that claim the same substream get the same pictures, walked once.
  std::map<size_t, std::vector<PlacedPicture>> walked;
  for (size_t sheet = 0; sheet < sheets.size(); ++sheet) {
    auto found = walked.find(sheets[sheet]);
    if (found == walked.end()) {
      found = walked
                  .emplace(sheets[sheet],
                           placed_pictures(sheet_drawing(workbook, sheets[sheet]), store))
                  .first;
    }
    for (const PlacedPicture& p : found->second) {
      if (!grid.fits_picture(p.picture.bytes.size())) continue;
      grid.add_picture(sheet, {p.row, p.col, p.last_row, p.last_col, std::string(p.picture.type),
                               std::string(p.picture.bytes)});
    }
  }
}

}  // namespace mirvo
