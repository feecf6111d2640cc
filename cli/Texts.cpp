/*
 * Translates the command line's texts between English and Chinese for the chosen language.
 * Localized looks a text up in a fixed table of pairs: it matches the English side when the
 * language is Chinese and the Chinese side when it is English, with one extra case for the
 * dialog's built-in name-length message. DescribeFailureIn builds a Chinese failure sentence from
 * the stage, the optional flash address, the cause and the state of the flash afterwards, and
 * hands any other language to operations::DescribeFailure.
 */
#include "cli/Texts.h"

#include <array>

#include "app/Torvane_testDlg.h"
#include "operations/Operations.h"
#include "rom/RomFile.h"
#include "rom/Utf.h"

namespace torvane::cli {

namespace {

// One text in both languages; Localized matches either side, so each row works in both directions.
struct Rendering {
  std::string_view english;
  std::string_view chinese;
};

// The dialog's built-in Chinese text of a name too long, as UTF-8.
const std::string& DeviceNameTooLong() {
  // Converted once on first use and kept, so each English lookup compares against the same UTF-8
  // string without converting again.
  static const std::string text = rom::Utf16ToUtf8(app::messages::kDeviceNameTooLong);
  return text;
}

// Scanned in order and the first matching row wins. The last row runs the other way: its Chinese
// side is the dialog's own text, so in the English locale that text becomes "Cannot open the
// file".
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

// Stage names for the Chinese failure sentence; these are worded separately from the progress
// renderings in kRenderings.
std::string ChineseStage(operations::Stage stage) {
  using operations::Stage;
  switch (stage) {
    case Stage::Image: return "检查映像";
    case Stage::Connection: return "打开摄像头";
    case Stage::Identification: return "识别闪存";
    case Stage::ProtectionOff: return "关闭写保护";
    case Stage::Erase: return "整片擦除";
    case Stage::BlankCheck: return "空白检查";
    case Stage::Programming: return "写入";
    case Stage::Verification: return "校验";
    case Stage::ProtectionOn: return "开启写保护";
    case Stage::Reading: return "读取闪存";
    case Stage::File: return "写文件";
  }
  // A stage value outside the cases yields an empty name, and the sentence still reads with the
  // surrounding words.
  return "";
}

std::string ChineseCause(const operations::OperationFailure& f) {
  using operations::Cause;
  const std::string code = operations::HexText(static_cast<std::uint32_t>(f.code), 8);
  // The status code as 8 hex digits, followed by the platform's own text after a comma when there
  // is one; only the refused and disconnected causes show it.
  const std::string why = f.platformText.empty() ? code : code + ", " + f.platformText;
  switch (f.cause) {
    case Cause::RequestRefused: return "摄像头拒绝了请求（" + why + "）";
    case Cause::Disconnected: return "摄像头不再应答或已断开（" + why + "）";
    case Cause::Interrupted: return "已被中断";
    case Cause::FlashDiffers: return "闪存内容不符：应为 " + operations::ByteList(f.expected) + "，读到 " + operations::ByteList(f.found);
    case Cause::NotBlank: return "闪存不是空白：读到 " + operations::ByteList(f.found);
    case Cause::FlashTooSmall: return "闪存型号 " + f.part + " 小于 128 KiB 的映像";
    case Cause::NoFlash: return "没有串行闪存应答识别（应答全为 0xFF 或全为 0x00）";
    case Cause::UnsupportedFlash: return "闪存型号为 " + f.part;
    case Cause::BusyTimeout: return "闪存在等待时限内没有就绪";
    case Cause::ReadsDisagree: return "同一位置的多次读取结果不一致";
    case Cause::NoFirmwareInfo: return "闪存中没有固件信息（字段全为 0xFF）";
    case Cause::FileFailed: return "文件无法写入" + (f.note.empty() ? std::string() : "（" + f.note + "）");
    case Cause::CannotOpen: return "无法打开摄像头进行闪存操作";
  }
  return {};
}

}  // namespace

std::string DescribeFailureIn(const operations::OperationFailure& f, resources::Language language) {
  if (language != resources::Language::Chinese) return operations::DescribeFailure(f);
  std::string text = "在" + ChineseStage(f.stage) + "时";
  // Added only when the failure carries an address, written as 5 hex digits in parentheses.
  if (f.address) text += "（闪存地址 " + operations::HexText(*f.address, 5) + "）";
  text += "：" + ChineseCause(f) + "。";
  // A trailing line about what the flash was left in; NotSaid adds nothing.
  switch (operations::FlashAfter(f)) {
    case operations::FlashAfterFailure::ProtectionMayBeOff: text += "\n映像已写入闪存；写保护可能仍处于关闭状态。"; break;
    case operations::FlashAfterFailure::PartlyWritten: text += "\n闪存已部分写入：请重新烧录。"; break;
    case operations::FlashAfterFailure::Unchanged: text += "\n闪存未被改动。"; break;
    case operations::FlashAfterFailure::NotSaid: break;
  }
  return text;
}

std::string Localized(std::string_view text, resources::Language language) {
  // Checked before the table because this Chinese text comes from the dialog's resources, not from
  // a constant the table can hold.
  if (language == resources::Language::English && text == DeviceNameTooLong())
    return "At most 32 characters can be entered";
  for (const Rendering& r : kRenderings) {
    if (language == resources::Language::Chinese && text == r.english) return std::string(r.chinese);
    if (language == resources::Language::English && text == r.chinese) return std::string(r.english);
  }
  // Unmatched text, or a language other than the two, passes through unchanged.
  return std::string(text);
}

}  // namespace torvane::cli
