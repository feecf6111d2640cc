#include "cli/Texts.h"

#include <array>

#include "app/Torvane_testDlg.h"
#include "operations/Operations.h"
#include "rom/RomFile.h"
#include "rom/Utf.h"

namespace torvane::cli {

namespace {

struct Rendering {
  std::string_view english;
  std::string_view chinese;
};

// The dialog's built-in Chinese text of a name too long, as UTF-8.
const std::string& DeviceNameTooLong() {
  static const std::string text = rom::Utf16ToUtf8(app::messages::kDeviceNameTooLong);
  return text;
}

const std::array kRenderings{
    // The steps, as the progress shows them.
    Rendering{"identification", "识别闪存"},
    Rendering{"erase", "擦除"},
    Rendering{"blank check", "空白检查"},
    Rendering{"programming", "写入"},
    Rendering{"verification", "校验"},
    Rendering{"full verification", "完整校验"},
    Rendering{"protection on", "开启写保护"},
    Rendering{"reading", "读取"},
    Rendering{"file", "写入文件"},
    // The progress row and the step figures of -v.
    Rendering{"left", "剩余"},
    Rendering{"requests", "个请求"},
    // The dialog's fixed messages.
    Rendering{operations::message::kNoSourceFile, "没有源文件！"},
    Rendering{operations::message::kNotZidizRom, "不是 Zidiz ROM 文件！"},
    Rendering{operations::message::kDisableProtectFailed, "关闭闪存写保护失败！"},
    Rendering{operations::message::kEnableProtectFailed, "开启闪存写保护失败！"},
    Rendering{operations::message::kEraseCheckFailed, "闪存擦除检查失败！"},
    Rendering{operations::message::kFlashTooSmall, "闪存容量小于 128K，请确认！"},
    Rendering{operations::message::kCheckDataFailed, "数据校验失败！"},
    Rendering{operations::message::kCameraInitFailed, "摄像头初始化失败！"},
    Rendering{operations::message::kChipIdFailed, "读取芯片 ID 失败！"},
    Rendering{operations::message::kNoFlash, "没有串行闪存应答！"},
    Rendering{operations::message::kUnsupportedFlash, "本工具无法烧录此串行闪存！"},
    Rendering{operations::message::kNoFirmwareInfo, "闪存中没有固件信息！"},
    Rendering{rom::kCantOpenFile, "无法打开文件！"},
    Rendering{rom::kNotRomFile, "不是 ROM 文件！"},
    // The two the dialog shows in Chinese under both languages.
    Rendering{"Cannot open the file", rom::kSaveCannotOpen},
};

}  // namespace

std::string Localized(std::string_view text, resources::Language language) {
  if (language == resources::Language::English && text == DeviceNameTooLong())
    return "At most 32 characters can be entered";
  for (const Rendering& r : kRenderings) {
    if (language == resources::Language::Chinese && text == r.english) return std::string(r.chinese);
    if (language == resources::Language::English && text == r.chinese) return std::string(r.english);
  }
  return std::string(text);
}

}  // namespace torvane::cli
