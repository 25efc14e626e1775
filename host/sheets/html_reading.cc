#include "html_reading.h"

#include <glib.h>
#include <libxml/HTMLparser.h>
#include <libxml/encoding.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace mirvo {
namespace {

// How far into a page its <meta> tags are looked for; they sit in its head, at the start.
constexpr size_t kMetaScan = size_t{64} * 1024;
// The largest spans a cell may give, as browsers cut them.
constexpr size_t kMaxColspan = 1000;
constexpr size_t kMaxRowspan = 65534;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

// The charset that the first <meta> tag naming one gives ("<meta charset=...>" or
// "<meta http-equiv=... content="text/html; charset=...">"), in lower case; empty when none.
std::string meta_charset(std::string_view bytes) {
  const std::string head = lowered(bytes.substr(0, kMetaScan));
  for (size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
    const size_t end = head.find('>', at);
    const std::string_view tag = std::string_view(head).substr(at, end - at);
    const size_t name = tag.find("charset");
    if (name == std::string_view::npos) continue;
    size_t i = name + 7;
    while (i < tag.size() && is_space(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && (is_space(tag[i]) || tag[i] == '"' || tag[i] == '\'')) ++i;
    size_t label_end = i;
    while (label_end < tag.size() &&
           (g_ascii_isalnum(tag[label_end]) || std::strchr("-_.:", tag[label_end]) != nullptr)) {
      ++label_end;
    }
    if (label_end > i) return std::string(tag.substr(i, label_end - i));
  }
  return "";
}

bool libxml_converts_from(const std::string& name) {
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(name.c_str());
  if (handler == nullptr) return false;
  xmlCharEncCloseFunc(handler);
  return true;
}

void ignore_message(void* /*context*/, const char* /*message*/, ...) {}

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// Every run of white space as one space, no-break spaces (U+00A0) included; trimmed.
std::string cell_text(std::string_view raw) {
  std::string out;
  bool space = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    const bool nbsp = raw[i] == '\xC2' && i + 1 < raw.size() && raw[i + 1] == '\xA0';
    if (is_space(raw[i]) || nbsp) {
      space = true;
      i += nbsp ? 1 : 0;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += raw[i];
  }
  return out;
}

// A cell's span attribute: its leading digits, at least 1 and at most `most`; 1 when it has
// none.
size_t span_of(xmlNode* node, const char* attribute, size_t most) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(attribute));
  if (value == nullptr) return 1;
  const char* text = reinterpret_cast<const char*>(value);
  while (is_space(*text)) ++text;
  size_t span = 0;
  bool digits = false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    digits = true;
    span = std::min(most, span * 10 + static_cast<size_t>(*text - '0'));
  }
  xmlFree(value);
  return digits && span > 0 ? span : 1;
}

// One <table> being read: the sheet it fills, where its next cell goes, and the cells that
// spans from rows above still cover.
struct Table {
  size_t sheet = 0;
  bool started = false;  // whether a row has begun
  size_t row = 0;
  size_t next_col = 0;
  struct Span {
    size_t first_col, end_col, last_row;
  };
  std::vector<Span> spans;
  bool in_caption = false;
  std::string caption;
  bool in_cell = false;
  size_t cell_row = 0, cell_col = 0;
  std::string cell;
};

class TableReader {
 public:
  explicit TableReader(GridBuilder& grid) : grid_(grid) {}

  // Returns whether to go into the node's children.
  bool enter(xmlNode* node) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (Table* t = top(); t != nullptr && node->content != nullptr) {
        const char* text = reinterpret_cast<const char*>(node->content);
        if (t->in_caption) t->caption += text;
        if (t->in_cell) t->cell += text;
      }
      return false;
    }
    if (node->type != XML_ELEMENT_NODE || node->name == nullptr) return false;
    const std::string_view name = reinterpret_cast<const char*>(node->name);
    if (name == "script" || name == "style" || name == "template") return false;
    if (name == "table") {
      Table table;
      table.sheet = grid_.add_sheet("");
      tables_.push_back(std::move(table));
      return true;
    }
    Table* t = top();
    if (t == nullptr) return true;
    if (name == "caption") {
      t->in_caption = true;
    } else if (name == "tr") {
      end_cell(*t);
      start_row(*t);
    } else if (name == "td" || name == "th") {
      end_cell(*t);
      start_cell(*t, node);
    } else if (name == "br") {
      if (t->in_caption) t->caption += ' ';
      if (t->in_cell) t->cell += ' ';
    }
    return true;
  }

  void leave(xmlNode* node) {
    if (node->type != XML_ELEMENT_NODE || node->name == nullptr) return;
    const std::string_view name = reinterpret_cast<const char*>(node->name);
    Table* t = top();
    if (t == nullptr) return;
    if (name == "td" || name == "th" || name == "tr") {
      end_cell(*t);
    } else if (name == "caption") {
      t->in_caption = false;
    } else if (name == "table") {
      end_cell(*t);
      std::string caption = cell_text(t->caption);
      if (!caption.empty()) grid_.name_sheet(t->sheet, std::move(caption));
      tables_.pop_back();
    }
  }

 private:
  Table* top() { return tables_.empty() ? nullptr : &tables_.back(); }

  static void start_row(Table& t) {
    t.row = t.started ? t.row + 1 : 0;
    t.started = true;
    t.next_col = 0;
    const size_t row = t.row;
    std::erase_if(t.spans, [row](const Table::Span& s) { return s.last_row < row; });
  }

  void start_cell(Table& t, xmlNode* node) {
    if (!t.started) start_row(t);
    // The spans are kept in the order of their first columns, so one pass moves the cell
    // past every one that covers where it would go.
    size_t col = t.next_col;
    for (const Table::Span& s : t.spans) {
      if (s.first_col <= col && col < s.end_col) col = s.end_col;
    }
    const size_t colspan = span_of(node, "colspan", kMaxColspan);
    const size_t rowspan = span_of(node, "rowspan", kMaxRowspan);
    // A span that begins past the last column the grid may hold covers nothing it keeps; so
    // no more spans are kept than a row has columns.
    if (rowspan > 1 && col < grid_.limits().max_columns) {
      const Table::Span span{col, col + colspan, t.row + rowspan - 1};
      t.spans.insert(std::upper_bound(t.spans.begin(), t.spans.end(), span,
                                      [](const Table::Span& a, const Table::Span& b) {
                                        return a.first_col < b.first_col;
                                      }),
                     span);
    }
    t.next_col = col + colspan;
    t.in_cell = true;
    t.cell_row = t.row;
    t.cell_col = col;
    t.cell.clear();
  }

  void end_cell(Table& t) {
    if (!t.in_cell) return;
    t.in_cell = false;
    std::string text = cell_text(t.cell);
    t.cell.clear();
    if (!text.empty()) grid_.set(t.sheet, t.cell_row, t.cell_col, std::move(text));
  }

  GridBuilder& grid_;
  std::vector<Table> tables_;  // the open ones, innermost last
};

}  // namespace

std::string html_encoding(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return "UTF-8";
  std::string label = meta_charset(bytes);
  if (!label.empty()) {
    for (const char* turkish :
         {"iso-8859-9", "iso8859-9", "iso_8859-9", "iso_8859-9:1989", "iso-ir-148", "latin5", "l5",
          "csisolatin5", "x-cp1254", "cp1254", "windows-1254"}) {
      if (label == turkish) return "windows-1254";
    }
    // A page that was read as text here is no UTF-16, whatever it says.
    if (label == "utf-8" || label == "utf8" || label.rfind("utf-16", 0) == 0 ||
        label == "unicode") {
      return "UTF-8";
    }
    if (libxml_converts_from(label)) return label;
  }
  return g_utf8_validate_len(bytes.data(), bytes.size(), nullptr) ? "UTF-8" : "windows-1254";
}

void read_html(std::string_view bytes, GridBuilder& grid) {
  if (bytes.size() > INT_MAX) throw std::runtime_error("the page is too large");
  const std::string encoding = html_encoding(bytes);
  // libxml2's converter stops the page at a byte that its encoding leaves undefined, so the
  // few that windows-1254 does become question marks first.
  std::string page(bytes);
  if (encoding == "windows-1254") {
    std::replace_if(
        page.begin(), page.end(),
        [](char c) {
          return std::string_view("\x81\x8D\x8E\x8F\x90\x9D\x9E").find(c) != std::string_view::npos;
        },
        '?');
  }
  // libxml2 reports some faults, an encoder's among them, through its generic handler
  // whatever the parser's options say; nobody would read them. (Set once it has started,
  // or it would be set for another thread than the one it then sees as this.)
  xmlInitParser();
  xmlSetGenericErrorFunc(nullptr, ignore_message);
  std::unique_ptr<xmlDoc, XmlDocFree> doc(
      htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, encoding.c_str(),
                     HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING));
  if (!doc) throw std::runtime_error("not a readable web page");
  TableReader reader(grid);
  // Depth first without recursion: a page can nest its elements as deep as it likes.
  auto* const top = reinterpret_cast<xmlNode*>(doc.get());
  xmlNode* node = doc->children;
  while (node != nullptr) {
    if (reader.enter(node) && node->children != nullptr) {
      node = node->children;
      continue;
    }
    while (node != nullptr) {
      reader.leave(node);
      if (node->next != nullptr) {
        node = node->next;
        break;
      }
      node = node->parent == top ? nullptr : node->parent;
    }
  }
  if (grid.sheet_count() == 0) throw std::runtime_error("the page holds no table");
}

}  // namespace mirvo
