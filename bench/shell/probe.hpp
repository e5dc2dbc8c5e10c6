#pragma once
// The measuring probe shared by the bare reference window and pastelo-app: a user script
// that reports the first render and runs the bridge round trips, and a native handler that
// prints each report with the monotonic clock ("render <ns>", "rtt [ms,...]").
#include <webkit2/webkit2.h>

#include <string>

namespace pastelo::bench {

// `ready_test`: JS expression true once the page has rendered its content.
// `ping`: JS expression returning a promise of one bridge round trip.
// Prints "<monotonic seconds> <label>" on standard output.
void mark(const char* label);
void mark_load_events(WebKitWebView* view);

void install_probe(WebKitUserContentManager* content, const std::string& ready_test, const std::string& ping);

}  // namespace pastelo::bench
