/*
 * Times a page's start-up and its bridge round trips from the native side. install_probe fills the
 * caller's ready test and ping expression into a user script, which posts a text message at each
 * stage; on_probe_message stamps each one with the monotonic clock on arrival. Stage messages are
 * printed at once, while the ping marks gather in a shared vector until rtt-done prints the
 * intervals between them. The script and its handler must be installed before the page loads.
 */
#include "probe.hpp"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pastelo::bench {

namespace {

// READY_TEST, PING and RTT_DELAY_MS are filled in as plain text by install_probe. The mark posted
// after the warm-up opens the first interval, so 1000 rounds give 1001 marks. The timeout inside
// the frame callback puts the render report after that callback has returned.
constexpr const char* kProbeScript = R"JS((() => {
  const post = (text) => window.webkit.messageHandlers.probe.postMessage(text);
  post('docstart');
  document.addEventListener('DOMContentLoaded', () => post('domready'));
  const ready = () => { try { return Boolean(READY_TEST); } catch (e) { return false; } };
  const ping = () => PING;
  const rounds = 1000, warmup = 20;
  // performance.now() is coarse (1 ms) in WebKit: the native side times the marks.
  const runPings = async () => {
    for (let i = 0; i < warmup; i++) await ping();
    post('mark');
    for (let i = 0; i < rounds; i++) {
      await ping();
      post('mark');
    }
    post('rtt-done');
  };
  const rendered = () => {
    post('content');
    requestAnimationFrame(() => setTimeout(() => {
      post('render');
      setTimeout(runPings, RTT_DELAY_MS);
    }, 0));
  };
  if (ready()) return rendered();
  const observer = new MutationObserver(() => {
    if (!ready()) return;
    observer.disconnect();
    rendered();
  });
  observer.observe(document, { subtree: true, childList: true, attributes: true });
})();)JS";

// The search resumes behind the inserted value, so a value that contains its own key cannot loop
// for ever.
std::string replace(std::string text, const std::string& key, const std::string& value) {
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

std::vector<double> marks;  // seconds, monotonic

gboolean on_probe_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply*, gpointer) {
  // The clock is read first, so converting the message does not delay its time.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const double seconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  char* text = jsc_value_to_string(value);
  const std::string message = text;
  g_free(text);
  // Marks are only stored: printing and flushing here would add to the round trips being measured.
  if (message == "mark") {
    marks.push_back(seconds);
    return FALSE;
  }
  if (message == "rtt-done") {
    std::printf("%.9f rtt", seconds);
    // Intervals are in microseconds: marks at 2.000000 and 2.000150 print 150.0.
    for (std::size_t i = 1; i < marks.size(); ++i) std::printf(" %.1f", (marks[i] - marks[i - 1]) * 1e6);
    std::printf("\n");
  } else {
    std::printf("%.9f %s\n", seconds, message.c_str());
  }
  // Standard output into a pipe is buffered in blocks, so without the flush a reader would get the
  // marks late.
  std::fflush(stdout);
  return FALSE;  // the automatic empty reply
}

}  // namespace

void mark(const char* label) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The nanoseconds are padded to nine digits: 5000000 prints as .005000000, not .5000000.
  std::printf("%lld.%09ld %s\n", static_cast<long long>(now.tv_sec), now.tv_nsec, label);
  std::fflush(stdout);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  // Indexed by the enum's value, so the names must keep WebKitLoadEvent's order.
  static const char* names[] = {"load-started", "load-redirected", "load-committed", "load-finished"};
  mark(names[event]);
}

void mark_load_events(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

void install_probe(WebKitUserContentManager* content, const std::string& ready_test, const std::string& ping) {
  // The round trips wait until the idle window (2-10 s after render) is over.
  const char* delay = std::getenv("BENCH_RTT_DELAY_MS");
  // The replacements run one after another over the whole text, so the ready test must not itself
  // contain PING in capitals. An unset or empty variable gives 3000 ms.
  const std::string source = replace(replace(replace(kProbeScript, "READY_TEST", ready_test), "PING", ping),
                                     "RTT_DELAY_MS", delay && *delay ? delay : "3000");
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The content manager holds its own reference to the script.
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "probe", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::probe", G_CALLBACK(on_probe_message), nullptr);
}

}  // namespace pastelo::bench
