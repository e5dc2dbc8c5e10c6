/*
 * Expands one list of rows several times, each time with a small row macro that picks the columns
 * it needs, so the enum and the lookups stay in step with the list. ErrorCode numbers the rows by
 * position, and the catalogue uses that number as its array index. code_of and use_of are switches
 * that the compiler can evaluate itself. SentCode relies on this: it asks use_of during
 * compilation and so turns the use column into a rule for callers. Each row macro is undefined
 * right after its expansion, so none of them reaches the files that include this header.
 */
#pragma once
// The outcome codes, one row each in catalogue order. The enum below, the catalogue
// (error/catalogue.hpp) and the page's code-to-text map (ui/src/api/wire.ts, generated)
// are made from these rows: a new code is one row here and its page texts in each
// language.
//
//   ROW(id, code, constant name, category, HTTP status, use, page text key, message_zh, message_en)
//     use: sent — the back end answers with it; never_sent — nothing here produces it (the
//          code is part of the vocabulary shared with the page, which may map it to a text).
//     page text key: the page's text for the code, or "" when the page shows its fallback.
#include <cstddef>
#include <string_view>

// clang-format off
#define PASTELO_ERROR_CODES(ROW) \
  ROW(success, "000001", "IPC_SUCCESS", "ipc", 200, sent, "", "操作成功", "Success") \
  ROW(internal_error, "000002", "IPC_INTERNAL_ERROR", "ipc", 500, sent, "errors.common.internal", "内部错误，请重试", "Internal error. Please try again.") \
  ROW(command_not_found, "000003", "IPC_COMMAND_NOT_FOUND", "ipc", 404, never_sent, "errors.common.command_not_found", "命令不存在", "Command not found.") \
  ROW(serialization_error, "000004", "IPC_SERIALIZATION_ERROR", "ipc", 500, never_sent, "errors.common.serialization_failed", "数据序列化失败", "Data serialization failed.") \
  ROW(deserialization_error, "000005", "IPC_DESERIALIZATION_ERROR", "ipc", 400, never_sent, "errors.common.deserialization_failed", "数据解析失败", "Data deserialization failed.") \
  ROW(rate_limit_exceeded, "006001", "RATE_LIMIT_EXCEEDED", "ipc", 429, never_sent, "errors.common.rate_limit", "请求过于频繁，请稍后再试", "Too many requests. Please try again later.") \
  ROW(invalid_request, "101001", "IPC_INVALID_REQUEST", "ipc", 400, never_sent, "errors.common.invalid_request", "请求格式无效", "Invalid request format.") \
  ROW(missing_parameter, "101002", "IPC_MISSING_PARAMETER", "ipc", 400, sent, "errors.common.missing_parameter", "缺少必需参数", "Required parameter is missing.") \
  ROW(invalid_parameter, "101003", "IPC_INVALID_PARAMETER", "ipc", 400, sent, "errors.common.invalid_parameter", "参数格式无效", "Invalid parameter format.") \
  ROW(command_timeout, "103001", "IPC_COMMAND_TIMEOUT", "ipc", 504, never_sent, "errors.common.command_timeout", "命令执行超时", "Command execution timed out.") \
  ROW(command_cancelled, "103002", "IPC_COMMAND_CANCELLED", "ipc", 499, never_sent, "errors.common.command_cancelled", "命令已取消", "Command cancelled.") \
  ROW(generate_service_unavailable, "120001", "GENERATE_SERVICE_UNAVAILABLE", "generate", 503, never_sent, "", "图片生成服务当前不可用（可能正在维护），请稍后再试", "Image generation service temporarily unavailable. Please try again later.") \
  ROW(generate_internal_error, "120002", "GENERATE_INTERNAL_ERROR", "generate", 500, never_sent, "", "图片生成失败，请稍后重试（如持续出现，请联系卖家）", "Image generation failed. Please try again later.") \
  ROW(generate_prompt_empty, "121001", "GENERATE_PROMPT_EMPTY", "generate", 400, never_sent, "", "请输入图片描述", "Please enter an image description.") \
  ROW(generate_prompt_too_long, "121002", "GENERATE_PROMPT_TOO_LONG", "generate", 400, never_sent, "", "图片描述过长，请精简", "Image description is too long. Please shorten it.") \
  ROW(generate_invalid_style, "121003", "GENERATE_INVALID_STYLE", "generate", 400, never_sent, "", "无效的图片风格", "Invalid image style.") \
  ROW(generate_invalid_size, "121004", "GENERATE_INVALID_SIZE", "generate", 400, never_sent, "", "无效的图片尺寸", "Invalid image size.") \
  ROW(generate_invalid_format, "121005", "GENERATE_INVALID_FORMAT", "generate", 400, never_sent, "", "无效的图片格式", "Invalid image format.") \
  ROW(generate_reference_unsupported, "121006", "GENERATE_REFERENCE_UNSUPPORTED", "generate", 400, never_sent, "", "当前暂不支持涂鸦参考图，请移除涂鸦后重试", "Reference images are not supported yet. Please remove the sketch and try again.") \
  ROW(extract_prompt_empty, "121007", "EXTRACT_PROMPT_EMPTY", "extract", 400, never_sent, "", "Prompt 不能为空", "Prompt cannot be empty.") \
  ROW(extract_invalid_image, "121008", "EXTRACT_INVALID_IMAGE", "extract", 400, never_sent, "", "参考图无效（格式或大小不符合要求）", "Invalid reference image (unsupported format or size).") \
  ROW(extract_feature_failed, "121009", "EXTRACT_FEATURE_FAILED", "extract", 500, never_sent, "", "无法从参考图中提取有效特征", "Failed to extract features from reference images.") \
  ROW(generate_not_authorized, "122001", "GENERATE_NOT_AUTHORIZED", "generate", 403, never_sent, "", "无权限使用图片生成功能", "Not authorized to use image generation.") \
  ROW(generate_task_pending, "123001", "GENERATE_TASK_PENDING", "generate", 202, never_sent, "", "图片正在生成中", "Image generation in progress.") \
  ROW(generate_task_cancelled, "123002", "GENERATE_TASK_CANCELLED", "generate", 499, never_sent, "", "图片生成已取消", "Image generation cancelled.") \
  ROW(generate_task_failed, "123003", "GENERATE_TASK_FAILED", "generate", 500, never_sent, "", "图片生成失败", "Image generation failed.") \
  ROW(generate_task_timeout, "123004", "GENERATE_TASK_TIMEOUT", "generate", 504, never_sent, "", "图片生成超时，请重试", "Image generation timed out. Please try again.") \
  ROW(generate_ai_service_down, "124001", "GENERATE_AI_SERVICE_DOWN", "generate", 503, never_sent, "", "AI 服务暂时不可用", "AI service temporarily unavailable.") \
  ROW(generate_ai_quota_exceeded, "124002", "GENERATE_AI_QUOTA_EXCEEDED", "generate", 503, never_sent, "", "AI 服务配额已用尽", "AI service quota exceeded.") \
  ROW(generate_ai_content_blocked, "124003", "GENERATE_AI_CONTENT_BLOCKED", "generate", 400, never_sent, "", "内容不符合安全规范", "Content violates safety guidelines.") \
  ROW(generate_content_policy_violation, "125001", "GENERATE_CONTENT_POLICY_VIOLATION", "generate", 400, never_sent, "", "描述包含敏感词，请修改后重试", "Description contains sensitive words. Please modify and try again.") \
  ROW(generate_nsfw_detected, "125002", "GENERATE_NSFW_DETECTED", "generate", 403, never_sent, "", "检测到不适宜内容，请修改描述", "Inappropriate content detected. Please modify your description.") \
  ROW(generate_quota_exceeded, "126001", "GENERATE_QUOTA_EXCEEDED", "generate", 429, never_sent, "", "今日生成次数已达上限", "Daily generation limit reached.") \
  ROW(generate_rate_limited, "126002", "GENERATE_RATE_LIMITED", "generate", 429, never_sent, "", "请求过于频繁，请稍后再试", "Too many requests. Please try again later.") \
  ROW(generate_concurrent_limit, "126003", "GENERATE_CONCURRENT_LIMIT", "generate", 429, never_sent, "", "同时生成任务数已达上限", "Concurrent generation limit reached.") \
  ROW(generate_task_not_found, "128001", "GENERATE_TASK_NOT_FOUND", "generate", 404, never_sent, "", "生成任务不存在", "Generation task not found.") \
  ROW(generate_image_not_found, "128002", "GENERATE_IMAGE_NOT_FOUND", "generate", 404, never_sent, "", "图片不存在或已过期", "Image not found or expired.") \
  ROW(generate_save_failed, "128003", "GENERATE_SAVE_FAILED", "generate", 500, never_sent, "", "图片保存失败", "Failed to save image.") \
  ROW(generate_storage_full, "128004", "GENERATE_STORAGE_FULL", "generate", 507, never_sent, "", "存储空间不足", "Insufficient storage space.")
// clang-format on

namespace pastelo {

// The enumerators take no values of their own, so they count from 0 in row order: success is 0,
// internal_error 1, command_not_found 2. definition_of indexes the catalogue with this number, so
// an explicit value or an enumerator added outside the list would lead it to the wrong row or past
// the end. The number is not the wire code: internal_error is 1 here and "000002" on the wire.
enum class ErrorCode {
// The variadic tail takes up the eight columns after the id, so this macro still fits when a
// column is added at the end of the row.
#define PASTELO_ERROR_ID(id, ...) id,
  // Every row leaves a comma behind, the last one too, which an enum allows. Two rows with the
  // same id stop the build here as a redefined enumerator.
  PASTELO_ERROR_CODES(PASTELO_ERROR_ID)
#undef PASTELO_ERROR_ID
};

// The six-digit code on the wire.
constexpr std::string_view code_of(ErrorCode id) {
  // There is no default label, so a compiler that warns about unhandled enumerators can still do
  // so.
  switch (id) {
// The row of internal_error becomes "case ErrorCode::internal_error: return "000002";". The view
// refers to a string literal, so it stays valid for the whole run of the program.
#define PASTELO_ERROR_CODE_OF(id, code, ...) \
  case ErrorCode::id: return code;
    // Two rows with the same code string would compile: only the ids have to differ for the
    // switch, so distinct codes are up to whoever edits the list.
    PASTELO_ERROR_CODES(PASTELO_ERROR_CODE_OF)
#undef PASTELO_ERROR_CODE_OF
  }
  // Reached only by a value that is no enumerator, such as a number past the last row cast to
  // ErrorCode. The callers then get an empty view instead of a function that ends without a
  // result.
  return "";
}

// The names must match the words in the use column letter for letter, because the row macros paste
// them behind CodeUse::. A misspelt word in a row is therefore a compile error.
enum class CodeUse { sent, never_sent };

// Reads the rows directly and not ERROR_DEFINITIONS, since catalogue.hpp includes this header and
// could not be included back.
constexpr CodeUse use_of(ErrorCode id) {
  switch (id) {
// The columns before use are named only to reach the sixth place, so this list must follow the
// column order of ROW. success gives CodeUse::sent, command_timeout gives CodeUse::never_sent.
#define PASTELO_ERROR_USE_OF(id, code, name, category, http_status, use, ...) \
  case ErrorCode::id: return CodeUse::use;
    PASTELO_ERROR_CODES(PASTELO_ERROR_USE_OF)
#undef PASTELO_ERROR_USE_OF
  }
  // A value without a row counts as never_sent, so the SentCode constructor refuses it too.
  return CodeUse::never_sent;
}

// A code a command may answer with. A code whose row says never_sent does not compile here:
// mark its row sent first.
class SentCode {
 public:
  // Not explicit, so a function that takes a SentCode can be called with
  // ErrorCode::invalid_parameter as it is. Being consteval, it needs a constant: an ErrorCode
  // known only at run time cannot be converted.
  consteval SentCode(ErrorCode id) : id_(id) {
    // The throw never happens at run time. Reaching it during compilation means the expression is
    // no constant, and the build stops at the caller's line. missing_parameter passes, for
    // example, while rate_limit_exceeded does not.
    if (use_of(id) != CodeUse::sent) throw "this code's row in PASTELO_ERROR_CODES says never_sent";
  }
  constexpr ErrorCode id() const { return id_; }
  constexpr std::string_view code() const { return code_of(id_); }

 private:
  // Set only by the checked constructor or copied from another SentCode, so whoever receives a
  // SentCode need not look at the use column again.
  ErrorCode id_;
};

// Evaluated during compilation from the success row, so it is "000001" and follows that row if it
// changes.
inline constexpr std::string_view SUCCESS_CODE = code_of(ErrorCode::success);

}  // namespace pastelo
