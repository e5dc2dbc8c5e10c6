#pragma once
// The command handler the shell calls for every command the page sends.
#include <memory>
#include <string>
#include <string_view>

#include "shell/app_handle.hpp"

namespace pastelo {

// One call's answer channel. Exactly one of the three is called, once, from any thread;
// the shell hands it over to the main thread.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(std::string json) = 0;      // success: the envelope (or greet's JSON string)
  virtual void reject_json(std::string json) = 0;  // an IpcError object
  virtual void reject_text(std::string text) = 0;  // the bridge's own refusal, a plain string
};
using ResponderPtr = std::shared_ptr<Responder>;

// Called on the main thread. `args_json` is the JSON object of named arguments
// ({"request": {...}} or {"name": "..."}). Returns false for an unknown command name
// (compared byte for byte); the shell then refuses the call itself.
bool dispatch_command(const AppHandlePtr& app, std::string_view name, std::string_view args_json,
                      const ResponderPtr& responder);

}  // namespace pastelo
