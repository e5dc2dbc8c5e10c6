// The reference: a bare GTK window with a WebKitGTK view (default settings and context)
// that loads a small page and a one-line module from a custom scheme, plus the probe.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

#include "probe.hpp"

namespace {

// In the app's page colour, with a block of content: the screen figures compare like with like.
constexpr const char* kPage =
    "<!doctype html><html style=\"background:#fff8f0\"><body style=\"margin:0\">"
    "<div style=\"margin:200px auto 0;width:320px;height:96px;background:#954506\"></div>"
    "<p style=\"text-align:center;font:24px sans-serif;color:#333\">Pastelo</p>"
    "<script type=\"module\" src=\"/main.js\"></script>";
// Setting data-ready is what makes the ready test passed to install_probe true. The probe observes
// attribute changes, so this assignment wakes it.
constexpr const char* kModule =
    "window.webkit.messageHandlers.probe.postMessage('script'); document.body.dataset.ready = '1';\n";

// Every path except /main.js gets the page, a null path included, so the scheme never answers with
// an error.
void on_request(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const bool module = path && std::strcmp(path, "/main.js") == 0;
  const char* body = module ? kModule : kPage;
  // The stream does not copy the bytes, and the null destroy function means nothing frees them.
  // That holds because both bodies are constants that live as long as the program.
  GInputStream* stream = g_memory_input_stream_new_from_data(body, static_cast<gssize>(std::strlen(body)), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(std::strlen(body)));
  webkit_uri_scheme_response_set_content_type(response, module ? "text/javascript" : "text/html");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", module ? "text/javascript" : "text/html");
  // The response takes over the headers, so they are not released here, unlike the response and
  // the stream below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Returning the value settles the promise that postMessage gave the page, which ends one measured
// round trip. TRUE tells WebKit that the message has been handled.
gboolean on_ping(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "pong");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  pastelo::bench::mark("main");
  gtk_init(&argc, &argv);
  pastelo::bench::mark("gtk-ready");
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", on_request, nullptr, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The null world name means the page's own script world, where the ping expression runs. The
  // same name follows the signal's double colon below, so this callback sees only these messages.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(on_ping), nullptr);
  // Installed before the load, because the user script must be in place when the document starts.
  pastelo::bench::install_probe(content, "document.body && document.body.dataset.ready === '1'",
                                "window.webkit.messageHandlers.bare.postMessage('ping')");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  pastelo::bench::mark("view-created");
  // Connected before the load call so that load-started is reported too.
  pastelo::bench::mark_load_events(WEBKIT_WEB_VIEW(view));
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
