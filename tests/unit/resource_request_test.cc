// Resolution of resource requests: paths, fallbacks, content types and damaged streams.
#include "serving/resource_request.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serving/resource_table.h"

namespace mirvo {
namespace {

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

const std::string kPage = "<!DOCTYPE html>\n<html lang=\"tr\"><title>Mirvo</title></html>\n";
const std::string kUsage = "MIRVO - usage\n";
// A minimal WebP header: "RIFF", size, "WEBP", then a chunk tag.
const std::string kWebp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + std::string(8, '\x01');
const std::string kSky = kWebp + "sky";
const std::string kBalloon = kWebp + "balloon1";

// A small table shaped like the real one: the page, the usage text and two pictures.
class ResourceRequestTest : public ::testing::Test {
 protected:
  ResourceRequestTest()
      : packed_{compress(kUsage), compress(kSky), compress(kBalloon), compress(kPage)},
        entries_{{"/KULLANIM.txt", packed_[0]},
                 {"/assets/arkaplan.webp", packed_[1]},
                 {"/assets/balon1.webp", packed_[2]},
                 {"/index.html", packed_[3]}},
        table_(entries_) {}

  std::vector<std::string> packed_;
  std::vector<ResourceEntry> entries_;
  ResourceTable table_;
};

TEST_F(ResourceRequestTest, AnswersEveryKindOfPath) {
  struct Case {
    const char* uri;
    const std::string* body;
    const char* type;
  };
  const Case cases[] = {
      {"mirvo://localhost", &kPage, "text/html"},
      {"mirvo://localhost/", &kPage, "text/html"},
      {"mirvo://localhost/index.html?x=1#top", &kPage, "text/html"},
      {"mirvo://localhost/index.html#a?b", &kPage, "text/html"},
      {"mirvo://localhost/assets/arkaplan.webp", &kSky, "image/webp"},
      {"mirvo://localhost/assets/arkaplan.webp/", &kSky, "image/webp"},
      {"mirvo://localhost/assets/balon1.webp?v=2", &kBalloon, "image/webp"},
      // A picture that is not in the table falls back to the page, sniffed as HTML.
      {"mirvo://localhost/assets/balon3.webp", &kPage, "text/html"},
      // Keys are case-sensitive.
      {"mirvo://localhost/kullanim.txt", &kPage, "text/html"},
      {"mirvo://localhost/KULLANIM.txt", &kUsage, "text/plain"},
      // A percent-encoded slash is decoded before the lookup.
      {"mirvo://localhost/assets%2Fbalon1.webp", &kBalloon, "image/webp"},
      {"mirvo://localhost/%61ssets/balon1.webp", &kBalloon, "image/webp"},
      // One leading "/" is dropped; the rest already begins with "/".
      {"mirvo://localhost//index.html", &kPage, "text/html"},
      // The ".html" fallback.
      {"mirvo://localhost/index", &kPage, "text/html"},
      // Another host name, or another scheme, gives an empty path: the page.
      {"mirvo://elsewhere/assets/balon1.webp", &kPage, "text/html"},
      {"https://localhost/assets/balon1.webp", &kPage, "text/html"},
      // Invalid UTF-8 and malformed escapes find nothing and fall back to the page.
      {"mirvo://localhost/assets/%FF%FE.webp", &kPage, "text/html"},
      {"mirvo://localhost/assets/%zz.webp", &kPage, "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const ResourceResponse r = answer_request(table_, c.uri);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.content_type, c.type);
    EXPECT_EQ(text(r.body), *c.body);
  }
}

TEST_F(ResourceRequestTest, RequestedPathFollowsEachStep) {
  const std::pair<const char*, const char*> cases[] = {
      {"mirvo://localhost", "index.html"},
      {"mirvo://localhost/", "index.html"},
      {"mirvo://localhost/?q", "index.html"},
      {"mirvo://localhost/a/b/", "a/b"},
      {"mirvo://localhost//x", "/x"},
      {"mirvo://localhost/assets%2Fbalon1.webp", "assets/balon1.webp"},
      {"mirvo://localhost/%C3%A7ocuk", "\xC3\xA7ocuk"},
      // Bytes that are not UTF-8 become U+FFFD.
      {"mirvo://localhost/a%FFb",
       "a\xEF\xBF\xBD"
       "b"},
      {"mirvo://localhost/%C3", "\xEF\xBF\xBD"},
      {"other://localhost/index.html", "index.html"},
      {"MIRVO://LOCALHOST/assets/balon1.webp", "assets/balon1.webp"},
      {"mirvo://localhost:8080/assets/balon1.webp", "index.html"},
  };
  for (const auto& [uri, expected] : cases) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(requested_path(uri), expected);
  }
}

TEST_F(ResourceRequestTest, MissingPathIsReportedInTheFailureWhenNothingDecodes) {
  const std::vector<ResourceEntry> only_pictures = {{"/assets/balon1.webp", packed_[2]}};
  const ResourceTable table(only_pictures);
  const ResourceResponse r = answer_request(table, "mirvo://localhost/nowhere?x");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.content_type, "text/plain");
  EXPECT_EQ(text(r.body), "asset not found: nowhere");
}

TEST_F(ResourceRequestTest, DamagedStreamsCountAsAbsent) {
  const std::string good_page = compress(kPage);
  const std::string truncated = packed_[2].substr(0, packed_[2].size() / 2);
  const std::string trailing = packed_[2] + "x";
  const std::string garbage = "\x1b\xff\xff\xff\xff not brotli";
  for (const std::string* damaged : {&truncated, &trailing, &garbage}) {
    const std::vector<ResourceEntry> entries = {{"/assets/balon1.webp", *damaged},
                                                {"/index.html", good_page}};
    const ResourceTable table(entries);
    EXPECT_FALSE(table.lookup("/assets/balon1.webp").has_value());
    const ResourceResponse r = answer_request(table, "mirvo://localhost/assets/balon1.webp");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(text(r.body), kPage) << "a damaged picture falls back to the page";
  }
  // A damaged page leaves nothing to fall back to.
  const std::vector<ResourceEntry> broken = {{"/index.html", truncated}};
  EXPECT_EQ(answer_request(ResourceTable(broken), "mirvo://localhost/").status, 500);
}

TEST_F(ResourceRequestTest, HtmlBodiesAreRepairedToUtf8) {
  const std::string bad_page = "<html>\xFF</html>";
  const std::string packed = compress(bad_page);
  const std::vector<ResourceEntry> entries = {{"/index.html", packed}};
  const ResourceResponse r = answer_request(ResourceTable(entries), "mirvo://localhost/");
  EXPECT_EQ(text(r.body), "<html>\xEF\xBF\xBD</html>");
}

TEST(ContentTypeTest, SniffsBytesBeforeTheName) {
  auto bytes = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  struct Case {
    std::string body;
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {kWebp, "x.txt", "image/webp"},
      {"RIFF\0\0\0\0WEB", "a.webp", "image/webp"},  // too short to sniff: by name
      {"  \r\n\t<!doctype html>", "notes.txt", "text/html"},
      {"<HTML>", "a.txt", "text/html"},
      {"<html lang=tr>", "a.txt", "text/html"},
      {"<htmlx>", "a.txt", "text/plain"},         // not a marker: by name
      {"<!DOCTYPE HTML", "a.txt", "text/plain"},  // the marker must be followed by > or space
      {"hello", "KULLANIM.txt", "text/plain"},
      {"hello", "page.html", "text/html"},
      {"hello", "style.css", "text/css"},
      {"hello", "data.json", "application/json"},
      {"hello", "no-extension", "text/html"},
      {"hello", "odd.xyz", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body + " | " + c.path);
    EXPECT_EQ(content_type_for(bytes(c.body), c.path), c.type);
  }
}

TEST(EmbeddedTableTest, HoldsThePageAndDecodesEveryEntry) {
  const ResourceTable& table = ResourceTable::embedded();
  ASSERT_FALSE(table.entries().empty());
  for (size_t i = 1; i < table.entries().size(); ++i) {
    EXPECT_LT(table.entries()[i - 1].key, table.entries()[i].key) << "table must stay sorted";
  }
  for (const ResourceEntry& e : table.entries()) {
    SCOPED_TRACE(std::string(e.key));
    EXPECT_TRUE(e.key.starts_with("/"));
    EXPECT_TRUE(table.lookup(e.key).has_value());
  }
  // Pictures do not shrink; they are stored as uncompressed meta-blocks, which decode at
  // copying speed, a few bytes longer than the picture.
  for (const ResourceEntry& e : table.entries()) {
    if (!e.key.ends_with(".webp")) continue;
    SCOPED_TRACE(std::string(e.key));
    const auto picture = table.lookup(e.key);
    ASSERT_TRUE(picture.has_value());
    EXPECT_GE(e.data.size(), picture->size());
    EXPECT_LE(e.data.size(), picture->size() + 8);
  }
  const auto page = table.lookup("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(content_type_for(*page, "index.html"), "text/html");
  const auto usage = table.lookup("/KULLANIM.txt");
  ASSERT_TRUE(usage.has_value());
  EXPECT_TRUE(text(*usage).starts_with("MIRVO - AKILLI TAHTA / OFFLINE SÜRÜMÜ\n"));
}

}  // namespace
}  // namespace mirvo
