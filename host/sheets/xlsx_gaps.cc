/*
 * Unpacks an .xlsx package held in memory and drives orcus's SAX parser over its parts with small
 * handlers that gather state between callbacks. fill_xlsx_gaps goes from the package's root
 * relationships to the workbook, then to the shared strings, then to the sheets; the strings must
 * be complete before a sheet is parsed, because cells refer to them by index. Parts find one
 * another through relationship maps whose targets are already resolved to zip names. Sheet cells
 * are written to the grid while parsing runs, so an exception part-way leaves the earlier cells in
 * place.
 */
#include "xlsx_gaps.h"

#include <orcus/sax_parser.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mirvo {
namespace {

class Package {
 public:
  // The blob refers to the memory of `bytes` without copying it, so the caller's buffer must
  // outlive the Package.
  explicit Package(std::string_view bytes)
      : blob_(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), zip_(&blob_) {
    zip_.load();
  }
  std::vector<std::string> part_names() const {
    std::vector<std::string> names;
    for (size_t i = 0; i < zip_.get_file_entry_count(); ++i) {
      names.emplace_back(zip_.get_file_entry_name(i));
    }
    return names;
  }
  std::optional<std::string> read(const std::string& part) const {
    std::vector<unsigned char> buf;
    // An entry that cannot be read gives nullopt rather than an exception, and the caller decides:
    // check_xml_parts throws, while fill_xlsx_gaps goes on without the part.
    if (!zip_.read_file_entry(part, buf)) return std::nullopt;
    return std::string(buf.begin(), buf.end());
  }

 private:
  // Declared before zip_, which keeps a pointer to it, so that it is destroyed after zip_.
  orcus::zip_archive_stream_blob blob_;
  orcus::zip_archive zip_;
};

template <typename Handler>
void parse_xml(const std::string& xml, Handler& handler) {
  orcus::sax_parser<Handler> parser(xml.data(), xml.size(), handler);
  parser.parse();
}

// The slash stays on the result: "xl/workbook.xml" gives "xl/", and a name without a folder gives
// "". Callers can therefore put the folder straight in front of a file name.
std::string folder_of(const std::string& part) {
  const size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship's target as a part name inside the zip: an absolute one from the package's
// root, a relative one from the folder of the part it belongs to, ".." and "." resolved.
std::string resolve_target(const std::string& source_folder, std::string_view target) {
  std::string joined = target.substr(0, 1) == "/" ? std::string(target.substr(1))
                                                  : source_folder + std::string(target);
  // With "xl/" and "../a/./b.xml" the pieces are xl, .., a, . and b.xml: ".." removes xl, "." is
  // dropped, and the result is "a/b.xml".
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= joined.size()) {
    size_t slash = joined.find('/', at);
    if (slash == std::string::npos) slash = joined.size();
    std::string piece = joined.substr(at, slash - at);
    if (piece == "..") {
      // A ".." with nothing left to remove is ignored, so "../../x" from the root folder becomes
      // "x".
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(std::move(piece));
    }
    at = slash + 1;
  }
  std::string part;
  for (const std::string& p : parts) part += (part.empty() ? "" : "/") + p;
  return part;
}

// orcus's parser reports an element's attributes before the element itself; they are kept
// here until start_element, which sees them with its element.
class ElementHandler : public orcus::sax_handler {
 public:
  void attribute(const orcus::sax::parser_attribute& attr) {
    std::string name(attr.ns);
    if (!name.empty()) name += ':';
    // Name and value are copied because the parser may hand out views into a buffer that it
    // reuses. The key keeps the prefix as written in the file, as in "r:id".
    attributes_.emplace_back(name + std::string(attr.name), std::string(attr.value));
  }

 protected:
  // The attribute `name` ("Target", "r:id") of the element being started, or "".
  std::string_view attr(std::string_view name) const {
    for (const auto& [key, value] : attributes_) {
      if (key == name) return value;
    }
    // A missing attribute and an empty one look the same to callers.
    return {};
  }
  // A start_element override must call this once it has read its attributes, or they would be
  // taken for the next element's. It also invalidates the views that attr() returned.
  void forget_attributes() { attributes_.clear(); }

 private:
  std::vector<std::pair<std::string, std::string>> attributes_;
};

// `target` first holds the text from the file; relationships_of replaces it with a resolved part
// name.
struct Relationship {
  std::string type, target;
};

class RelationshipsHandler : public ElementHandler {
 public:
  void start_element(const orcus::sax::parser_element& elem) {
    if (elem.name == "Relationship" && !attr("Id").empty()) {
      // A repeated Id overwrites the earlier entry.
      found[std::string(attr("Id"))] = {std::string(attr("Type")), std::string(attr("Target"))};
    }
    forget_attributes();
  }
  std::map<std::string, Relationship> found;
};

// The relationships of `part`, their targets resolved to part names.
std::map<std::string, Relationship> relationships_of(const Package& package,
                                                     const std::string& part) {
  const std::string folder = folder_of(part);
  // "xl/workbook.xml" leads to "xl/_rels/workbook.xml.rels", and the empty part name to
  // "_rels/.rels", the relationships of the package itself. If that part cannot be read, the map
  // stays empty.
  const std::optional<std::string> xml =
      package.read(folder + "_rels/" + part.substr(folder.size()) + ".rels");
  RelationshipsHandler handler;
  if (xml) parse_xml(*xml, handler);
  for (auto& [id, rel] : handler.found) rel.target = resolve_target(folder, rel.target);
  // A member of a local is not moved implicitly on return; without std::move the map would be
  // copied.
  return std::move(handler.found);
}

std::optional<std::string> target_of_type(const std::map<std::string, Relationship>& rels,
                                          std::string_view type_end) {
  for (const auto& [id, rel] : rels) {
    // Only the end of the type URI is compared, since its beginning differs between the variants
    // of the format. The length test comes first because the subtraction would wrap around for a
    // shorter type. The first match in the string order of the ids wins, so "rId10" comes before
    // "rId2".
    if (rel.type.size() >= type_end.size() &&
        rel.type.compare(rel.type.size() - type_end.size(), type_end.size(), type_end) == 0) {
      return rel.target;
    }
  }
  return std::nullopt;
}

class WorkbookHandler : public ElementHandler {
 public:
  void start_element(const orcus::sax::parser_element& elem) {
    if (elem.name == "sheet") sheets.emplace_back(attr("name"), attr("r:id"));
    forget_attributes();
  }
  std::vector<std::pair<std::string, std::string>> sheets;  // name, relationship id
};

// The texts of <t> elements inside `item` elements (<si> in the shared strings, <is> in a
// cell), rich-text runs joined, the phonetic hints (<rPh>) left out.
class TextCollector {
 public:
  void start(std::string_view name) {
    if (name == "rPh") ++phonetic_;
    if (name == "t") in_text_ = true;
  }
  void end(std::string_view name) {
    if (name == "rPh") --phonetic_;
    if (name == "t") in_text_ = false;
  }
  void characters(std::string_view text) {
    // The runs "A" and "C" with a phonetic "b" between them give "AC": the <t> inside <rPh> also
    // sets in_text_, and only the counter keeps its text out.
    if (in_text_ && phonetic_ == 0) text_ += text;
  }
  std::string take() { return std::exchange(text_, {}); }

 private:
  int phonetic_ = 0;
  bool in_text_ = false;
  std::string text_;
};

class SharedStringsHandler : public orcus::sax_handler {
 public:
  void start_element(const orcus::sax::parser_element& elem) {
    // Drops whatever was collected outside an item, so that it cannot run into this one.
    if (elem.name == "si") text_.take();
    text_.start(elem.name);
  }
  void end_element(const orcus::sax::parser_element& elem) {
    text_.end(elem.name);
    // An empty item is stored too, because cells address strings by position and a skipped one
    // would shift all those after it.
    if (elem.name == "si") strings.push_back(text_.take());
  }
  void characters(std::string_view val, bool) { text_.characters(val); }
  std::vector<std::string> strings;

 private:
  TextCollector text_;
};

// Keeps the current position, type and value between callbacks and writes a cell when its end tag
// arrives. The grid and the strings are held by reference and must outlive the handler.
class SheetHandler : public ElementHandler {
 public:
  SheetHandler(GridBuilder& grid, size_t sheet, const std::vector<std::string>& strings)
      : grid_(grid), sheet_(sheet), strings_(strings) {}

  // A row or cell without its own address follows the one before it.
  void start_element(const orcus::sax::parser_element& elem) {
    if (elem.name == "row") {
      row_ = attr("r").empty() ? row_ + 1 : parse_count(attr("r"));
      col_ = 0;
    } else if (elem.name == "c") {
      if (!attr("r").empty()) {
        const CellAddress at = parse_a1_address(attr("r"));
        // A cell's own address overrides the position reached so far: "C7" parses to row 6, column
        // 2, so row_ becomes 7 and col_ 2, and a following cell without an address lands in D7.
        row_ = at.row + 1;
        col_ = at.col;
      }
      // Copied into a string, since the attributes are forgotten before the cell's value arrives.
      type_ = attr("t");
      value_.clear();
      text_.take();
    } else if (elem.name == "v") {
      in_value_ = true;
    } else if (elem.name == "mergeCell") {
      const std::string_view ref = attr("ref");
      const size_t colon = ref.find(':');
      // "B2:C4" gives (1, 1) and (3, 2); a reference without a colon uses the same cell for both
      // corners. An empty reference makes parse_a1_address throw.
      const CellAddress first = parse_a1_address(ref.substr(0, colon));
      const CellAddress last =
          colon == std::string_view::npos ? first : parse_a1_address(ref.substr(colon + 1));
      grid_.merge(sheet_, first.row, first.col, last.row, last.col);
    }
    forget_attributes();
    text_.start(elem.name);
  }
  void characters(std::string_view val, bool) {
    // Appended rather than assigned, as the parser may deliver one text in several pieces.
    if (in_value_) value_ += val;
    text_.characters(val);
  }
  void end_element(const orcus::sax::parser_element& elem) {
    text_.end(elem.name);
    if (elem.name == "v") in_value_ = false;
    if (elem.name != "c") return;
    // Neither a row nor an addressed cell has come before, and row_ - 1 would wrap around.
    if (row_ == 0) throw std::runtime_error("a cell lies outside any row");
    if (grid_.text(sheet_, row_ - 1, col_).empty()) {
      grid_.set(sheet_, row_ - 1, col_, cell_text());
    }
    ++col_;
  }

 private:
  static size_t parse_count(std::string_view digits) {
    size_t n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Zero is refused because rows count from 1 and row_ uses 0 for "no row yet". Trailing
    // characters, as in "12a", and overflow are refused as well.
    if (error != std::errc() || end != digits.data() + digits.size() || n == 0) {
      throw std::runtime_error("a row number is not a number");
    }
    return n;
  }

  static size_t parse_index(std::string_view digits) {
    size_t n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // SIZE_MAX can never be below strings_.size(), so cell_text turns a malformed index into empty
    // text instead of throwing as parse_count does.
    return error == std::errc() && end == digits.data() + digits.size() ? n : SIZE_MAX;
  }

  std::string cell_text() {
    if (type_ == "inlineStr") return text_.take();
    if (type_ == "s") {
      const size_t index = parse_index(value_);
      return index < strings_.size() ? strings_[index] : std::string();
    }
    // An empty boolean stays empty; any value other than "1" counts as false.
    if (type_ == "b") return value_ == "1" ? "DOĞRU" : value_.empty() ? "" : "YANLIŞ";
    if (type_ == "str" || type_ == "e" || value_.empty()) return value_;
    double number = 0;
    const auto [end, error] = std::from_chars(value_.data(), value_.data() + value_.size(), number);
    // Only a value that is a number to its last character is reformatted. "12-34" parses as 12 and
    // stops at the dash, so its text is kept as it stands.
    return error == std::errc() && end == value_.data() + value_.size() ? number_text(number)
                                                                        : value_;
  }

  GridBuilder& grid_;
  size_t sheet_;
  const std::vector<std::string>& strings_;
  size_t row_ = 0;  // counted from 1 as in the file; 0 before the first row
  size_t col_ = 0;
  std::string type_, value_;
  bool in_value_ = false;
  TextCollector text_;
};

std::optional<size_t> sheet_named(const GridBuilder& grid, const std::string& name) {
  for (size_t i = 0; i < grid.sheet_count(); ++i) {
    if (grid.sheet_name(i) == name) return i;
  }
  return std::nullopt;
}

}  // namespace

CellAddress parse_a1_address(std::string_view address) {
  // Tested after each letter or digit, this limit stops a long address before the arithmetic can
  // overflow.
  constexpr size_t kMaxIndex = size_t{1} << 24;
  size_t i = 0;
  if (i < address.size() && address[i] == '$') ++i;
  size_t col = 0;
  const size_t letters = i;
  for (; i < address.size() && address[i] >= 'A' && address[i] <= 'Z'; ++i) {
    // Letters count from 1 with no zero digit: A is 1, Z is 26, and AB is 1 * 26 + 2 = 28, which
    // is returned as column 27.
    col = col * 26 + static_cast<size_t>(address[i] - 'A' + 1);
    if (col > kMaxIndex) throw std::runtime_error("a cell address is out of range");
  }
  const size_t letters_end = i;
  if (i < address.size() && address[i] == '$') ++i;
  size_t row = 0;
  const size_t digits = i;
  for (; i < address.size() && address[i] >= '0' && address[i] <= '9'; ++i) {
    row = row * 10 + static_cast<size_t>(address[i] - '0');
    if (row > kMaxIndex) throw std::runtime_error("a cell address is out of range");
  }
  // Row 0 is refused here because the row - 1 below would wrap around; requiring a letter protects
  // col - 1 in the same way.
  if (letters_end == letters || i == digits || i != address.size() || row == 0) {
    throw std::runtime_error("a cell address is not in the A1 style");
  }
  return {row - 1, col - 1};
}

void check_xml_parts(std::string_view bytes) {
  Package package(bytes);
  for (const std::string& name : package.part_names()) {
    if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
    const std::optional<std::string> xml = package.read(name);
    if (!xml) throw std::runtime_error("a part of the package cannot be unpacked");
    // The base handler's callbacks do nothing, so the parse serves only to raise errors.
    orcus::sax_handler nothing;
    parse_xml(*xml, nothing);
  }
}

void fill_xlsx_gaps(std::string_view bytes, GridBuilder& grid) {
  Package package(bytes);
  const std::optional<std::string> workbook_part =
      target_of_type(relationships_of(package, ""), "/officeDocument");
  if (!workbook_part) return;
  const std::optional<std::string> workbook_xml = package.read(*workbook_part);
  if (!workbook_xml) return;
  WorkbookHandler workbook;
  parse_xml(*workbook_xml, workbook);
  const std::map<std::string, Relationship> rels = relationships_of(package, *workbook_part);

  // Stays empty when the workbook has no readable shared strings; cells of type "s" then yield
  // empty text.
  std::vector<std::string> strings;
  if (const auto strings_part = target_of_type(rels, "/sharedStrings")) {
    if (const auto xml = package.read(*strings_part)) {
      SharedStringsHandler handler;
      parse_xml(*xml, handler);
      strings = std::move(handler.strings);
    }
  }
  for (const auto& [name, id] : workbook.sheets) {
    const auto rel = rels.find(id);
    // Both skips come before add_sheet, so a sheet whose part cannot be found or read adds no
    // empty sheet to the grid.
    if (rel == rels.end()) continue;
    const std::optional<std::string> xml = package.read(rel->second.target);
    if (!xml) continue;
    const std::optional<size_t> known = sheet_named(grid, name);
    SheetHandler handler(grid, known ? *known : grid.add_sheet(name), strings);
    parse_xml(*xml, handler);
  }
}

}  // namespace mirvo
