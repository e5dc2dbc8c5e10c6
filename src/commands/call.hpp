#pragma once
// One command call as its body sees it: the request id (made once, by dispatch), the
// application handle, the language the user reads, and the two ways out. A body is only
// its own logic:
//
//   if (bad) return call.refuse_saying(ErrorCode::invalid_parameter, SOME_TEXT);
//   return call.succeed(SomeData{...}, DONE_TEXT);
//
// Messages are user texts (texts/user_texts.hpp), said in the user's language.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "error/codes.hpp"
#include "ipc/envelope.hpp"
#include "ipc/records.hpp"
#include "shell/app_handle.hpp"
#include "texts/user_texts.hpp"

namespace pastelo {

// The success envelope as JSON text, or the IpcError the page receives.
using CommandResult = std::expected<std::string, IpcError>;

// A body's answer: its data record and success message, or the IpcError.
template <class Data>
struct Success {
  Data data;
  std::string message;
};
template <class Data>
using Reply = std::expected<Success<Data>, IpcError>;

class CommandCall {
 public:
  CommandCall(AppHandlePtr app, std::string request_id) : app_(std::move(app)), request_id_(std::move(request_id)) {}

  // The request id PREFIX-<unix millis>, or the "000002" answer when the clock is before 1970.
  [[nodiscard]] static std::expected<CommandCall, IpcError> begin(AppHandlePtr app, std::string_view prefix);

  const AppHandlePtr& app() const { return app_; }
  const std::string& request_id() const { return request_id_; }

  // The user's language: the stored locale, else the system's as the page takes it. Found
  // on first use (one configuration load) unless the body told it.
  Language language() const;
  // The stored locale as the body just loaded or saved it: the language needs no load of
  // its own then.
  void know_stored_locale(const std::optional<std::string>& locale) const;

  template <class Data>
  [[nodiscard]] Success<Data> succeed(Data data, const UserText& message) const {
    return {std::move(data), render(message, language())};
  }
  // With the catalogue's message of the success code.
  template <class Data>
  [[nodiscard]] Success<Data> succeed(Data data) const {
    return {std::move(data), catalogue_message(SUCCESS_CODE)};
  }
  // A message that is no user text (ping's echo), as it is.
  template <class Data>
  [[nodiscard]] Success<Data> succeed_untranslated(Data data, std::string message) const {
    return {std::move(data), std::move(message)};
  }
  // The code's catalogue message; `err` carries the detail.
  [[nodiscard]] std::unexpected<IpcError> refuse(SentCode code, std::optional<std::string> err = std::nullopt) const;
  // A message of the command's own instead of the catalogue's, with the text's reason word.
  [[nodiscard]] std::unexpected<IpcError> refuse_saying(SentCode code, const UserText& message,
                                                        std::optional<std::string> err = std::nullopt) const;

  // The reply as the page receives it: the envelope around the data record, or the error.
  template <class Data>
  [[nodiscard]] CommandResult finish(Reply<Data> reply) const {
    if (!reply) return std::unexpected(std::move(reply.error()));
    return success_envelope(to_json(reply->data), reply->message, request_id_);
  }

 private:
  std::string catalogue_message(std::string_view code) const;

  AppHandlePtr app_;
  std::string request_id_;
  mutable std::optional<Language> language_;  // a call runs on one thread
};

}  // namespace pastelo
