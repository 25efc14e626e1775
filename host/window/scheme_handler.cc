#include "scheme_handler.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "base/gobject_ptr.h"
#include "base/host_config.h"
#include "base/worker.h"
#include "serving/resource_request.h"

namespace mirvo {
namespace {

// Finishes the request that it owns exactly once: with the worker's response when there is
// one, otherwise (work that failed) with an error, so that the web view never waits forever.
class PendingRequest {
 public:
  explicit PendingRequest(WebKitURISchemeRequest* request)
      : request_(GObjectPtr<WebKitURISchemeRequest>::ref(request)) {}
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;
  ~PendingRequest() {
    if (request_) {
      g_autoptr(GError) error =
          g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "resource not answered");
      webkit_uri_scheme_request_finish_error(request_.get(), error);
    }
  }

  void finish(const ResourceResponse& answer) {
    g_autoptr(GBytes) bytes = g_bytes_new(answer.body.data(), answer.body.size());
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status),
                                          answer.status == 200 ? "OK" : "Internal Server Error");
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    // Exactly two headers; no caching header and no content security policy.
    g_autoptr(SoupMessageHeaders) headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    const std::string origin(kResourceOrigin);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, g_steal_pointer(&headers));
    webkit_uri_scheme_request_finish_with_response(request_.release(), response);
  }

 private:
  GObjectPtr<WebKitURISchemeRequest> request_;
};

void on_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* table = static_cast<const ResourceTable*>(user_data);
  // The request object belongs to the UI thread, so the worker gets a copy of its address.
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  // Dropped on the UI thread once the answer has come; unanswered, it finishes with an error.
  auto pending = std::make_shared<PendingRequest>(request);
  run_on_worker(
      uri, [table, uri] { return Result<ResourceResponse>::success(answer_request(*table, uri)); },
      [pending](const Result<ResourceResponse>& answer) {
        if (answer.ok()) pending->finish(answer.value());
      });
}

}  // namespace

void register_resource_scheme(WebKitWebContext* context, const ResourceTable& table) {
  const std::string scheme(kResourceScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request,
                                         const_cast<ResourceTable*>(&table), nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), scheme.c_str());
}

}  // namespace mirvo
