#include "error/catalogue.hpp"

namespace pastelo {

const std::array<ErrorDefinition, 39> ERROR_DEFINITIONS{{
    {"000001", "IPC_SUCCESS", "操作成功", "Success", "ipc", 200},
    {"000002", "IPC_INTERNAL_ERROR", "内部错误，请重试", "Internal error. Please try again.", "ipc", 500},
    {"000003", "IPC_COMMAND_NOT_FOUND", "命令不存在", "Command not found.", "ipc", 404},
    {"000004", "IPC_SERIALIZATION_ERROR", "数据序列化失败", "Data serialization failed.", "ipc", 500},
    {"000005", "IPC_DESERIALIZATION_ERROR", "数据解析失败", "Data deserialization failed.", "ipc", 400},
    {"006001", "RATE_LIMIT_EXCEEDED", "请求过于频繁，请稍后再试", "Too many requests. Please try again later.", "ipc",
     429},
    {"101001", "IPC_INVALID_REQUEST", "请求格式无效", "Invalid request format.", "ipc", 400},
    {"101002", "IPC_MISSING_PARAMETER", "缺少必需参数", "Required parameter is missing.", "ipc", 400},
    {"101003", "IPC_INVALID_PARAMETER", "参数格式无效", "Invalid parameter format.", "ipc", 400},
    {"103001", "IPC_COMMAND_TIMEOUT", "命令执行超时", "Command execution timed out.", "ipc", 504},
    {"103002", "IPC_COMMAND_CANCELLED", "命令已取消", "Command cancelled.", "ipc", 499},
    {"120001", "GENERATE_SERVICE_UNAVAILABLE", "图片生成服务当前不可用（可能正在维护），请稍后再试",
     "Image generation service temporarily unavailable. Please try again later.", "generate", 503},
    {"120002", "GENERATE_INTERNAL_ERROR", "图片生成失败，请稍后重试（如持续出现，请联系卖家）",
     "Image generation failed. Please try again later.", "generate", 500},
    {"121001", "GENERATE_PROMPT_EMPTY", "请输入图片描述", "Please enter an image description.", "generate", 400},
    {"121002", "GENERATE_PROMPT_TOO_LONG", "图片描述过长，请精简", "Image description is too long. Please shorten it.",
     "generate", 400},
    {"121003", "GENERATE_INVALID_STYLE", "无效的图片风格", "Invalid image style.", "generate", 400},
    {"121004", "GENERATE_INVALID_SIZE", "无效的图片尺寸", "Invalid image size.", "generate", 400},
    {"121005", "GENERATE_INVALID_FORMAT", "无效的图片格式", "Invalid image format.", "generate", 400},
    {"121006", "GENERATE_REFERENCE_UNSUPPORTED", "当前暂不支持涂鸦参考图，请移除涂鸦后重试",
     "Reference images are not supported yet. Please remove the sketch and try again.", "generate", 400},
    {"121007", "EXTRACT_PROMPT_EMPTY", "Prompt 不能为空", "Prompt cannot be empty.", "extract", 400},
    {"121008", "EXTRACT_INVALID_IMAGE", "参考图无效（格式或大小不符合要求）",
     "Invalid reference image (unsupported format or size).", "extract", 400},
    {"121009", "EXTRACT_FEATURE_FAILED", "无法从参考图中提取有效特征",
     "Failed to extract features from reference images.", "extract", 500},
    {"122001", "GENERATE_NOT_AUTHORIZED", "无权限使用图片生成功能", "Not authorized to use image generation.",
     "generate", 403},
    {"123001", "GENERATE_TASK_PENDING", "图片正在生成中", "Image generation in progress.", "generate", 202},
    {"123002", "GENERATE_TASK_CANCELLED", "图片生成已取消", "Image generation cancelled.", "generate", 499},
    {"123003", "GENERATE_TASK_FAILED", "图片生成失败", "Image generation failed.", "generate", 500},
    {"123004", "GENERATE_TASK_TIMEOUT", "图片生成超时，请重试", "Image generation timed out. Please try again.",
     "generate", 504},
    {"124001", "GENERATE_AI_SERVICE_DOWN", "AI 服务暂时不可用", "AI service temporarily unavailable.", "generate", 503},
    {"124002", "GENERATE_AI_QUOTA_EXCEEDED", "AI 服务配额已用尽", "AI service quota exceeded.", "generate", 503},
    {"124003", "GENERATE_AI_CONTENT_BLOCKED", "内容不符合安全规范", "Content violates safety guidelines.", "generate",
     400},
    {"125001", "GENERATE_CONTENT_POLICY_VIOLATION", "描述包含敏感词，请修改后重试",
     "Description contains sensitive words. Please modify and try again.", "generate", 400},
    {"125002", "GENERATE_NSFW_DETECTED", "检测到不适宜内容，请修改描述",
     "Inappropriate content detected. Please modify your description.", "generate", 403},
    {"126001", "GENERATE_QUOTA_EXCEEDED", "今日生成次数已达上限", "Daily generation limit reached.", "generate", 429},
    {"126002", "GENERATE_RATE_LIMITED", "请求过于频繁，请稍后再试", "Too many requests. Please try again later.",
     "generate", 429},
    {"126003", "GENERATE_CONCURRENT_LIMIT", "同时生成任务数已达上限", "Concurrent generation limit reached.",
     "generate", 429},
    {"128001", "GENERATE_TASK_NOT_FOUND", "生成任务不存在", "Generation task not found.", "generate", 404},
    {"128002", "GENERATE_IMAGE_NOT_FOUND", "图片不存在或已过期", "Image not found or expired.", "generate", 404},
    {"128003", "GENERATE_SAVE_FAILED", "图片保存失败", "Failed to save image.", "generate", 500},
    {"128004", "GENERATE_STORAGE_FULL", "存储空间不足", "Insufficient storage space.", "generate", 507},
}};

std::string_view get_error_message(std::string_view code, std::string_view locale) {
  for (const ErrorDefinition& def : ERROR_DEFINITIONS) {
    if (def.code == code) return locale == "zh" ? def.message_zh : def.message_en;
  }
  return "Unknown error";
}

}  // namespace pastelo
