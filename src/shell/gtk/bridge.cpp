/*
 * Turns each script message into a command call or an event-bus change and answers it with one
 * tagged reply. on_bridge_message parses the text and shares a BridgeResponder with the command
 * handler, which may keep it and answer later. The first answer wins; if none comes, releasing the
 * last reference sends a rejection.
 */
#include "shell/gtk/bridge.hpp"

#include <atomic>
#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "shell/bridge_protocol.hpp"
#include "shell/gtk/gtk_app.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/owned.hpp"

namespace pastelo::gtk {

namespace {

// The context answers are made in: the app's own, alive as long as the process. A message's
// context belongs to WebKit, which may release its global object while an answer is still
// pending (a value made or freed in it then crashes the process).
JSCContext* reply_context() {
  static JSCContext* const context = jsc_context_new();
  return context;
}

// One message's answer channel. Answers once, on the main thread, whichever thread calls.
class BridgeResponder final : public Responder {
 public:
  // Takes its own reference, since a command may answer after the signal handler has returned.
  explicit BridgeResponder(WebKitScriptMessageReply* reply) : reply_(webkit_script_message_reply_ref(reply)) {}
  ~BridgeResponder() override {
    // Without this, a handler that drops the responder would leave the page's promise pending
    // forever.
    if (!answered_.exchange(true)) send(bridge::reject_text_reply("command ended without an answer"));
  }
  BridgeResponder(const BridgeResponder&) = delete;
  BridgeResponder& operator=(const BridgeResponder&) = delete;

  void resolve(std::string json) override { answer(bridge::resolve_reply(json)); }
  void reject_json(std::string json) override { answer(bridge::reject_json_reply(json)); }
  void reject_text(std::string text) override { answer(bridge::reject_text_reply(text)); }

 private:
  void answer(std::string reply_text) {
    // Test and claim are one atomic step, so of two threads answering at once only one reaches
    // send, which moves reply_ away.
    if (answered_.exchange(true)) return;
    send(std::move(reply_text));
  }

  using ReplyPtr = GOwned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;
  struct Pending {
    ReplyPtr reply;
    std::string text;
  };

  void send(std::string reply_text) {
    // The lambda owns the reply and text through Pending and not through this: the destructor
    // calls send too, so the responder can be gone when a posted call runs.
    auto pending = std::make_shared<Pending>(Pending{std::move(reply_), std::move(reply_text)});
    auto deliver = [pending] {
      GBytesPtr bytes(g_bytes_new(pending->text.data(), pending->text.size()));
      GObjectPtr<JSCValue> value(jsc_value_new_string_from_bytes(reply_context(), bytes.get()));
      webkit_script_message_reply_return_value(pending->reply.get(), value.get());
    };
    if (on_main_thread())
      deliver();
    else
      post_to_main(std::move(deliver));
  }

  std::atomic<bool> answered_{false};
  ReplyPtr reply_;
};

// Reads bytes with an explicit size, so a NUL inside the message does not cut it short.
std::string message_text(JSCValue* value) {
  GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data ? data : "", size);
}

}  // namespace

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer app_pointer) {
  auto& app = *static_cast<GtkApp*>(app_pointer);
  auto responder = std::make_shared<BridgeResponder>(reply);
  if (!jsc_value_is_string(value)) {
    responder->reject_text("Invalid bridge message");
    return TRUE;
  }
  auto message = bridge::parse_message(message_text(value));
  if (!message) {
    responder->reject_text(message.error().text);
    return TRUE;
  }

  if (auto* invoke = std::get_if<bridge::Invoke>(&*message)) {
    const auto& handler = app.config().command_handler;
    AppHandlePtr handle = app.shared_from_this();
    try {
      // A false return means the command is unknown; if the handler has answered anyway, this
      // rejection is dropped.
      if (!handler || !handler(handle, invoke->command, invoke->args_json, responder))
        responder->reject_text(bridge::unknown_command_text(invoke->command));
    } catch (const std::exception& e) {
      // Caught here because an exception must not unwind through the C signal code that called
      // this function.
      responder->reject_text(std::string("command failed: ") + e.what());
    }
  } else if (auto* listen = std::get_if<bridge::Listen>(&*message)) {
    // The id goes out as a JSON number, which the page uses as the key for its callback.
    responder->resolve(std::to_string(app.bus().listen(listen->event)));
  } else if (auto* unlisten = std::get_if<bridge::Unlisten>(&*message)) {
    app.bus().unlisten(unlisten->id);
    responder->resolve("null");
  }
  // TRUE tells WebKit that the reply is handled here, even when it is sent later.
  return TRUE;
}

}  // namespace pastelo::gtk
