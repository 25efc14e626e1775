// Which addresses count as the page itself; everything else is refused by the web view.
#include "serving/page_address.h"

#include <gtest/gtest.h>

namespace mirvo {
namespace {

TEST(PageAddress, NamesOnlyThePageOfTheResourceOrigin) {
  struct Case {
    const char* uri;
    bool page;
  };
  const Case cases[] = {
      // The page under its own spellings.
      {"mirvo://localhost", true},
      {"mirvo://localhost/", true},
      {"mirvo://localhost/index.html", true},
      {"mirvo://localhost/index.html?x=1#top", true},
      {"mirvo://localhost#liste", true},
      {"mirvo://localhost/?a=b", true},
      {"MIRVO://LocalHost/", true},
      {"mirvo://localhost/%69ndex.html", true},
      // Other documents of the same origin would replace the page.
      {"mirvo://localhost/KULLANIM.txt", false},
      {"mirvo://localhost/assets/arkaplan.webp", false},
      {"mirvo://localhost/index", false},
      {"mirvo://localhost/index.html/", false},
      {"mirvo://localhost//index.html", false},
      {"mirvo://localhost/INDEX.HTML", false},
      // Look-alike origins.
      {"mirvo://localhost:80/", false},
      {"mirvo://user@localhost/", false},
      {"mirvo://localhost.example.com/", false},
      {"mirvo://127.0.0.1/", false},
      {"mirvo:///index.html", false},
      {"mirvo:localhost", false},
      {"mirvox://localhost/", false},
      // Everything elsewhere.
      {"https://example.com/", false},
      {"http://localhost/", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"data:text/html,<p>x</p>", false},
      {"blob:mirvo://localhost/6c1f1a9e-0000-4000-8000-000000000000", false},
      {"javascript:alert(1)", false},
      {"", false},
      {"not a uri", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_page_uri(c.uri), c.page) << c.uri;
  }
}

// The one origin check behind the bridge's permission and the resource handler's paths.
TEST(PageAddress, TellsTheResourceOriginAndItsPath) {
  struct Case {
    const char* uri;
    const char* path;  // null: not of the origin
  };
  const Case cases[] = {
      {"mirvo://localhost", ""},
      {"mirvo://localhost/", "/"},
      {"mirvo://localhost?x=1", ""},
      {"mirvo://localhost#top", ""},
      {"mirvo://localhost/index.html?x=1#top", "/index.html"},
      {"mirvo://localhost/assets/balon1.webp", "/assets/balon1.webp"},
      // The path stays encoded: decoding is the resource handler's own step.
      {"mirvo://localhost/assets%2Fbalon1.webp", "/assets%2Fbalon1.webp"},
      {"mirvo://localhost/%C3%A7ocuk", "/%C3%A7ocuk"},
      {"mirvo://localhost//x", "//x"},
      {"MIRVO://LocalHost/KULLANIM.txt", "/KULLANIM.txt"},
      // An empty port is no port at all.
      {"mirvo://localhost:/", "/"},
      // Look-alikes that a prefix test would take for the origin, or nearly so.
      {"mirvo://localhost:80/", nullptr},
      {"mirvo://user@localhost/", nullptr},
      {"mirvo://localhost@example.com/", nullptr},
      {"mirvo://localhost.example.com/", nullptr},
      {"mirvo://localhostx/", nullptr},
      {"mirvo:///index.html", nullptr},
      {"mirvo:localhost", nullptr},
      {"mirvox://localhost/", nullptr},
      {"other://localhost/index.html", nullptr},
      {"blob:mirvo://localhost/6c1f1a9e", nullptr},
      // A broken escape is no address at all.
      {"mirvo://localhost/assets/%zz.webp", nullptr},
      {"https://example.com/", nullptr},
      {"about:blank", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const std::optional<std::string> path = origin_path(c.uri);
    EXPECT_EQ(is_origin_uri(c.uri), c.path != nullptr);
    ASSERT_EQ(path.has_value(), c.path != nullptr);
    if (path) EXPECT_EQ(*path, c.path);
  }
}

TEST(PageAddress, NamesOnlyBlobsThatThePageMade) {
  struct Case {
    const char* uri;
    bool page_blob;
  };
  const Case cases[] = {
      {"blob:mirvo://localhost/6c1f1a9e-0000-4000-8000-000000000000", true},
      {"blob:MIRVO://localhost/6c1f1a9e", true},
      {"blob:mirvo://localhost/", false},
      {"blob:mirvo://localhost", false},
      {"blob:mirvo://localhost:1/6c1f1a9e", false},
      {"blob:https://example.com/6c1f1a9e", false},
      {"blob:null/6c1f1a9e", false},
      {"mirvo://localhost/6c1f1a9e", false},
      {"mirvo://localhost", false},
      {"data:application/json,{}", false},
      {"blob:", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_page_blob_uri(c.uri), c.page_blob) << c.uri;
  }
}

}  // namespace
}  // namespace mirvo
