// Which addresses count as the page itself; everything else is refused by the web view.
#include "page_address.h"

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
