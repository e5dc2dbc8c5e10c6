/*
 * Builds the web view for the application's page and answers the page's requests under the app
 * scheme through the asset lookup. create_web_view prepares an ephemeral context, a script manager
 * and settings, then constructs the view from them; load_entry_page starts the load. From then on
 * signal handlers take over: navigation is checked against the origin policy, a committed load
 * clears the event bus, and a lost web process leads to a limited number of fresh loads. The
 * handlers receive GtkApp as a raw pointer, so it must outlive the view and its context.
 */
#include "shell/gtk/web_view.hpp"

#include <libsoup/soup.h>

#include <cstdlib>
#include <string>

#include "assets/asset_lookup.hpp"
#include "shell/bridge_protocol.hpp"
#include "shell/bridge_script.hpp"
#include "shell/gtk/bridge.hpp"
#include "shell/gtk/gtk_app.hpp"
#include "shell/gtk/owned.hpp"
#include "shell/origin_policy.hpp"
#include "support/log.hpp"

namespace pastelo::gtk {

namespace {

// Textual types get an explicit charset: "text/html" becomes "text/html; charset=utf-8", while
// "image/png" passes unchanged.
std::string header_content_type(const std::string& type) {
  if (type.starts_with("text/") || type == "application/json" || type == "image/svg+xml")
    return type + "; charset=utf-8";
  return type;
}

void finish_with_error(WebKitURISchemeRequest* request, const std::string& text) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void on_app_scheme_request(WebKitURISchemeRequest* request, gpointer app_pointer) {
  auto& app = *static_cast<GtkApp*>(app_pointer);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  // The handler is registered for the whole scheme, whatever the host, so the origin is checked
  // before the path is looked up.
  if (!uri.starts_with(bridge::APP_ORIGIN_PREFIX)) return finish_with_error(request, "Unknown host: " + uri);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = assets::lookup_asset(app.context().files, path ? path : "");
  if (!asset) return finish_with_error(request, asset.error().text);

  // Read before the move below, after which the contents of asset->bytes are unspecified.
  const gsize size = asset->bytes.size();
  auto* owned = new std::string(std::move(asset->bytes));
  // GBytes points into the heap string instead of copying it and deletes it with the last
  // reference. That can be after this function returns, because WebKit reads the stream later.
  GBytesPtr bytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> owned_response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  WebKitURISchemeResponse* response = owned_response.get();
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // The response itself takes the bare type; the charset goes only into the Content-Type header
  // below.
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", header_content_type(asset->content_type).c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", bridge::CONTENT_SECURITY_POLICY);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// Returning TRUE means the decision was made here; FALSE leaves other kinds, such as response
// decisions, to WebKit's default. A navigation without a URI is refused like a disallowed one.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && bridge::is_allowed_navigation(uri))
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: webkit_policy_decision_ignore(decision); return TRUE;
    default: return FALSE;
  }
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer app_pointer) {
  // A new document has none of the old page's subscriptions.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkApp*>(app_pointer)->bus().clear();
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  // Static, so the count lasts for the life of the process and a successful reload does not reset
  // it. Values 0, 1 and 2 pass the test, so the fourth unexpected end leaves the view as it is. An
  // end requested through the API uses up no attempt, because the first condition stops the
  // evaluation.
  static int reloads = 0;
  log::plain(reason == WEBKIT_WEB_PROCESS_CRASHED ? "Web process crashed" : "Web process ended");
  // A blank window helps nobody: reload the page, a few times at most.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API && reloads++ < 3) load_entry_page(view);
}

#ifdef PASTELO_ALLOW_AUTOMATION
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer app_pointer) {
  // The session drives the application's existing view instead of a new one, so view() must
  // already be set when it asks.
  return static_cast<GtkApp*>(app_pointer)->view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer app_pointer) {
  auto& app = *static_cast<GtkApp*>(app_pointer);
  GOwned<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), app.context().product_name.c_str());
  // Parts that sscanf cannot read stay 0: "1.4" is reported as 1, 4, 0.
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(app.context().version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info.get(), major, minor, micro);
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), app_pointer);
}
#endif

// The page talks to no other host: no speculative connections or lookups anywhere.
void disable_outbound_hints(WebKitSettings* settings) {
  GOwned<WebKitFeatureList, webkit_feature_list_unref> features(webkit_settings_get_all_features());
  // Features are matched by identifier at run time, so a name that the installed WebKit does not
  // have is passed over without an error.
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    const std::string_view id = webkit_feature_get_identifier(feature);
    if (id == "LinkPreconnect" || id == "LinkDNSPrefetch" || id == "LinkPreconnectEarlyHints" || id == "LinkPrefetch")
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
}

}  // namespace

WebKitWebView* create_web_view(GtkApp& app) {
  // Ephemeral: nothing of the page lands in ~/.local/share or ~/.cache, runs share nothing.
  GObjectPtr<WebKitWebContext> owned_context(webkit_web_context_new_ephemeral());
  WebKitWebContext* context = owned_context.get();
  // This model keeps caching to a minimum, which suits a page whose assets come from
  // on_app_scheme_request.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, bridge::APP_SCHEME, on_app_scheme_request, &app, nullptr);

  bool controlled_by_automation = false;
#ifdef PASTELO_ALLOW_AUTOMATION
  // Test builds only: WebKitWebDriver starts us with WEBKIT_INSPECTOR_SERVER set.
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
  controlled_by_automation = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
#endif

  GObjectPtr<WebKitUserContentManager> owned_content(webkit_user_content_manager_new());
  WebKitUserContentManager* content = owned_content.get();
  // The allow list ends with a null pointer. The script runs only in the top frame, on pages that
  // match the list, and at document start, so the bridge is there before the page's own scripts
  // run.
  const char* allow_list[] = {bridge::USER_SCRIPT_ALLOW_LIST, nullptr};
  const std::string bridge_script(bridge::BRIDGE_SCRIPT);
  GOwned<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge::MESSAGE_HANDLER, nullptr);
  // The detail after "::" is the name of the message handler: it has to equal
  // bridge::MESSAGE_HANDLER, or the page's messages do not reach on_bridge_message.
  g_signal_connect(content, "script-message-with-reply-received::pastelo", G_CALLBACK(on_bridge_message), &app);

  GObjectPtr<WebKitSettings> owned_settings(webkit_settings_new());
  WebKitSettings* settings = owned_settings.get();
  webkit_settings_set_hardware_acceleration_policy(settings, composited_rendering()
                                                                 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  disable_outbound_hints(settings);

  // The context, content manager and automation flag can be set only at construction, so they must
  // be complete by now. The view takes its own references, and the local owners drop theirs on
  // return.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, "is-controlled-by-automation",
                                            controlled_by_automation, nullptr));

  // Until the page paints, and under it, the view shows the page's colour instead of white.
  GdkRGBA background;
  // An empty or unreadable colour keeps WebKit's default background; `background` is uninitialised
  // until gdk_rgba_parse succeeds, so it is used only after that.
  if (const auto& colour = app.context().window.background;
      !colour.empty() && gdk_rgba_parse(&background, colour.c_str()))
    webkit_web_view_set_background_color(view, &background);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &app);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &app);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &app);
  // Returned with the floating reference of a new widget, which the container it is added to takes
  // over.
  return view;
}

// Goes to the fixed entry URL, so recovery after a lost web process starts the page over instead
// of returning to where it was.
void load_entry_page(WebKitWebView* view) { webkit_web_view_load_uri(view, bridge::ENTRY_URL); }

bool composited_rendering() {
  // The variable is read on the first call and the answer kept, so later changes have no effect.
  // Only the exact value "composited" turns it on; unset or "Composited" gives false, and
  // create_web_view then chooses the NEVER policy.
  static const bool composited = [] {
    const char* mode = std::getenv("PASTELO_RENDERING");
    return mode && std::string_view(mode) == "composited";
  }();
  return composited;
}

}  // namespace pastelo::gtk
