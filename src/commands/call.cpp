/*
 * Carries one command call from its request id to its answer, with messages in the user's
 * language. begin makes the id, and the refusals and catalogue messages take their language from
 * language(), which looks it up once and keeps it in language_ for the rest of the call.
 */
#include "commands/call.hpp"

#include "commands/request_id.hpp"
#include "config/store.hpp"
#include "error/catalogue.hpp"

namespace pastelo {

std::expected<CommandCall, IpcError> CommandCall::begin(AppHandlePtr app, std::string_view prefix) {
  auto id = make_request_id(prefix);
  if (!id) {
    // Without an id there is no CommandCall to ask, so the language is looked up here directly.
    const Language language = choose_language(stored_locale(), app->system_language());
    return std::unexpected(request_id_or_clock_error(prefix, std::nullopt, catalogue_locale(language)).error());
  }
  return CommandCall(std::move(app), std::move(*id));
}

Language CommandCall::language() const {
  if (!language_) language_ = choose_language(stored_locale(), app_->system_language());
  return *language_;
}

void CommandCall::know_stored_locale(const std::optional<std::string>& locale) const {
  // This replaces a language found earlier too, so messages after a save follow the locale just
  // stored.
  language_ = choose_language(locale, app_->system_language());
}

std::string CommandCall::catalogue_message(std::string_view code) const {
  return std::string(get_error_message(code, catalogue_locale(language())));
}

std::unexpected<IpcError> CommandCall::refuse(SentCode code, std::optional<std::string> err) const {
  return std::unexpected(build_ipc_error(code.code(), request_id_, std::move(err), catalogue_locale(language())));
}

std::unexpected<IpcError> CommandCall::refuse_saying(SentCode code, const UserText& message,
                                                     std::optional<std::string> err) const {
  IpcError error =
      build_ipc_error_with_message(code.code(), request_id_, render(message, language()), std::move(err));
  // A text without a reason word leaves the error's reason as it was built.
  if (!message.reason.empty()) error.reason = std::string(message.reason);
  return std::unexpected(std::move(error));
}

}  // namespace pastelo
