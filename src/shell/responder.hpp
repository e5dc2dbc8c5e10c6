#pragma once
// One bridge call's answer channel, handed by the shell to the command handler.
#include <memory>
#include <string>

namespace pastelo {

// Exactly one of the three is called, once, from any thread; the shell hands the answer
// over to the main thread.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(std::string json) = 0;      // success: the envelope (or greet's JSON string)
  virtual void reject_json(std::string json) = 0;  // an IpcError object
  virtual void reject_text(std::string text) = 0;  // the bridge's own refusal, a plain string
};
using ResponderPtr = std::shared_ptr<Responder>;

}  // namespace pastelo
