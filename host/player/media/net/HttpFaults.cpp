// Finds out why a connection was not made.

#include "host/player/media/net/HttpFaults.h"

#include "host/player/media/framework/GstPointers.h"

namespace plexion_host::player {

namespace {

constexpr guint kConnectSeconds = 5;
/// How often a wait looks up whether the content is to end.
constexpr guint kGlanceMs = 20;

bool IsFromHttpSource(GstMessage* message) {
  GstObject* source = GST_MESSAGE_SRC(message);
  if (source == nullptr || !GST_IS_ELEMENT(source) || !GST_IS_URI_HANDLER(source)) return false;
  const gchar* const* protocols = gst_uri_handler_get_protocols(GST_URI_HANDLER(source));
  return protocols != nullptr && g_strv_contains(protocols, "http") != FALSE;
}

std::string Endpoint(const std::string& host, unsigned port) {
  const bool bracketed = host.find(':') != std::string::npos;
  return (bracketed ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

/// One attempt to reach `endpoint`, with the outcome in words; empty when it can be reached.
/// `proxy`: through this one; empty: as the environment says; "direct://": none.
class Attempt {
 public:
  Attempt(const std::string& endpoint, const std::string& proxy, EngineHost& host) : host_(host) {
    GMainContext* context = g_main_context_new();
    // A loop of its own: the answer comes on this thread, whoever else has a loop running.
    g_main_context_push_thread_default(context);
    GSource* glance = g_timeout_source_new(kGlanceMs);
    g_source_set_callback(glance, OnGlance, this, nullptr);
    g_source_attach(glance, context);
    cancel_ = g_cancellable_new();
    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_timeout(client, kConnectSeconds);
    if (!proxy.empty()) {
      GProxyResolver* resolver = g_simple_proxy_resolver_new(proxy.c_str(), nullptr);
      g_socket_client_set_proxy_resolver(client, resolver);
      g_object_unref(resolver);
    }
    g_socket_client_connect_to_host_async(client, endpoint.c_str(), 0, cancel_, OnDone, this);
    // Ends by the answer, the time-out or the glance, which cancels it: the end of a content waits 20 ms at most.
    while (!done_) g_main_context_iteration(context, TRUE);
    g_object_unref(client);
    g_object_unref(cancel_);
    g_source_destroy(glance);
    g_source_unref(glance);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }
  Attempt(const Attempt&) = delete;
  Attempt& operator=(const Attempt&) = delete;

  const std::string& Failure() const { return failure_; }

 private:
  static gboolean OnGlance(gpointer self) {
    auto* attempt = static_cast<Attempt*>(self);
    if (attempt->host_.Cancelled()) g_cancellable_cancel(attempt->cancel_);
    return G_SOURCE_CONTINUE;
  }
  static void OnDone(GObject* client, GAsyncResult* result, gpointer self) {
    auto* attempt = static_cast<Attempt*>(self);
    GError* rawFault = nullptr;
    GSocketConnection* connection =
        g_socket_client_connect_to_host_finish(G_SOCKET_CLIENT(client), result, &rawFault);
    const GErrorPointer fault(rawFault);
    if (connection != nullptr) g_object_unref(connection);
    if (fault != nullptr) attempt->failure_ = fault->message;
    attempt->done_ = true;
  }

  EngineHost& host_;
  GCancellable* cancel_ = nullptr;
  bool done_ = false;
  std::string failure_;
};

std::string WhyUnreachable(const std::string& address, const HttpAccess& access, EngineHost& host) {
  const GUriPointer uri(g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr));
  const char* name = uri == nullptr ? nullptr : g_uri_get_host(uri.get());
  if (name == nullptr || *name == '\0') return "the address names no server";
  const bool https = g_strcmp0(g_uri_get_scheme(uri.get()), "https") == 0;
  if (https && g_tls_backend_supports_tls(g_tls_backend_get_default()) == FALSE) {
    return "nothing on this machine speaks https; Debian's package \"glib-networking\" does";
  }
  const gint given = g_uri_get_port(uri.get());
  std::string endpoint = Endpoint(name, given > 0 ? static_cast<unsigned>(given)
                                        : https   ? 443
                                                  : 80);
  std::string proxy = access.ProxyAddress(https);
  std::string who = "the server";
  if (!proxy.empty()) {
    const ProxySettings settings = access.Proxy();
    who = "the proxy " + Endpoint(settings.host, settings.port) + ", or what is behind it,";
    if (!https) {
      // This proxy is asked for the content, there is no way through.
      endpoint = Endpoint(settings.host, settings.port);
      who = "the proxy";
      proxy = "direct://";
    }
  }
  // Tried once more by itself, since the framework says of all of these only that it could not connect.
  const Attempt attempt(endpoint, proxy, host);
  if (!attempt.Failure().empty()) return who + " cannot be reached: " + attempt.Failure();
  return who + " " + endpoint + " does not answer, or ends the connection";
}

std::string AnswerInWords(unsigned code, const std::string& phrase, const std::string& address,
                          const ProxySettings& proxy) {
  const std::string answer = " (" + std::to_string(code) + " " + phrase + ")";
  if (code == 401) {
    const GUriPointer uri(g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr));
    const bool given = uri != nullptr && g_uri_get_userinfo(uri.get()) != nullptr;
    return given ? "the server does not accept the address's user name and password" + answer
                 : "the server wants a user name and a password, as in "
                   "http://USER:PASSWORD@HOST/..." +
                       answer;
  }
  if (code == 407) {
    return (proxy.user.empty() ? "the proxy wants --proxyauthentication USER PASSWORD"
                               : "the proxy does not accept --proxyauthentication") +
           answer;
  }
  if (code < 400) return "the server goes on redirecting" + answer;
  return "the server answers " + std::to_string(code) + " " + phrase;
}

unsigned AnswerOf(GstMessage* message) {
  const GstStructure* details = nullptr;
  gst_message_parse_error_details(message, &details);
  guint code = 0;
  if (details != nullptr) gst_structure_get_uint(details, "http-status-code", &code);
  return code;
}

}  // namespace

void ExplainHttpFault(GstMessage* message, const std::string& address, const HttpAccess& access,
                      EngineHost& host, EngineError& error) {
  GError* rawFault = nullptr;
  gst_message_parse_error(message, &rawFault, nullptr);
  const GErrorPointer fault(rawFault);
  if (fault == nullptr) return;
  const bool unknown =
      g_error_matches(fault.get(), GST_STREAM_ERROR, GST_STREAM_ERROR_TYPE_NOT_FOUND) != FALSE;
  if (unknown && !access.Proxy().user.empty()) {
    // The source takes a proxy's second refusal for the content.
    error.message += "; the proxy may not accept --proxyauthentication";
  }
  if (!IsFromHttpSource(message)) return;
  error.status = qx::plexion::kErrorInvalidURL;
  const unsigned code = AnswerOf(message);
  const std::string certificate = access.CertificateFault();
  if (g_error_matches(fault.get(), GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_SEEK)) {
    error.message =
        "the server ended the connection before the end of the content, and cannot send the rest "
        "alone";
  } else if (code >= 300) {
    error.message = AnswerInWords(code, fault->message, address, access.Proxy());
    // A server that lets everybody in may say only now that it wanted to know who comes.
    if (code == 403 && !certificate.empty()) error.message += "; " + certificate;
  } else if (!certificate.empty()) {
    error.message = certificate;
  } else if (fault->domain == GST_STREAM_ERROR) {
    error.message = WhyUnreachable(address, access, host);
  }
}

}  // namespace plexion_host::player
