/*
 * Switches one WebKit feature by searching the library's full feature list for its identifier,
 * because the setter takes a feature object and not a name.
 */
#include "web_features.h"

namespace mirvo {

void set_web_feature(WebKitSettings* settings, const char* identifier, bool enabled) {
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0) {
      webkit_settings_set_feature_enabled(settings, feature, enabled ? TRUE : FALSE);
    }
  }
}

}  // namespace mirvo
