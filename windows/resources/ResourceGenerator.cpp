// torvane-resgen OUTDIR: writes the Windows resources of the programs, made from the resources/ data
// that every front end shares: the icon (torvane.ico), the manifest (torvane.manifest) and one resource
// script per program (torvane-gui.rc, torvane-cli.rc, torvane-simcam.rc) with its version record.
// Runs at build time, under Wine in the cross build.
//
// The screenshot command gets the manifest without the UTF-8 code page (torvane-screenshots.manifest,
// torvane-screenshots.rc): Wine resets its font links (which give the dialog font its Chinese glyphs)
// in every process whose code page is not the one the prefix was set up with.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "resources/Pictures.h"
#include "resources/ResourceIds.h"
#include "resources/VersionInfo.h"
#include "windows/resources/IconFile.h"

namespace {

namespace fs = std::filesystem;
using torvane::resources::Language;
using torvane::resources::VersionBlock;
using torvane::resources::VersionRecord;

// A UTF-8 text as a wide string literal of a resource script, every non-ASCII unit escaped.
std::string WideLiteral(std::string_view utf8) {
  std::u32string points;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t p = length == 1 ? c : c & (0xFF >> (length + 1));
    for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
      p = (p << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    points.push_back(p);
    i += static_cast<std::size_t>(length);
  }
  std::string out = "L\"";
  char escape[16];
  auto unit = [&](unsigned u) {
    std::snprintf(escape, sizeof escape, "\\x%04X", u);
    out += escape;
  };
  for (char32_t p : points) {
    if (p == U'"') {
      out += "\"\"";
    } else if (p >= 0x20 && p < 0x7F && p != U'\\') {
      out.push_back(static_cast<char>(p));
    } else if (p < 0x10000) {
      unit(static_cast<unsigned>(p));
    } else {
      unit(static_cast<unsigned>(0xD800 + ((p - 0x10000) >> 10)));
      unit(static_cast<unsigned>(0xDC00 + ((p - 0x10000) & 0x3FF)));
    }
  }
  return out + "\"";
}

std::string Numbers(const std::array<std::uint16_t, 4>& v) {
  return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," + std::to_string(v[3]);
}

struct ProgramNames {
  std::string_view originalFilename;  // empty: the record's own
  std::string_view fileDescription;   // empty: the record's own
  unsigned fileType;                  // VFT_APP 1, VFT_DLL 2
};

std::string VersionScript(const VersionRecord& record, const ProgramNames& names) {
  const std::string version = torvane::resources::VersionText(record.fileVersion);
  const std::string productVersion = torvane::resources::VersionText(record.productVersion);
  std::string rc;
  rc += "1 VERSIONINFO\n";
  rc += "FILEVERSION " + Numbers(record.fileVersion) + "\n";
  rc += "PRODUCTVERSION " + Numbers(record.productVersion) + "\n";
  rc += "FILEFLAGSMASK 0x3F\nFILEFLAGS 0x0\nFILEOS 0x40004\nFILETYPE " + std::to_string(names.fileType) +
        "\nFILESUBTYPE 0x0\nBEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\n";
  for (const VersionBlock& block : record.blocks) {
    // Language 1033 or 2052, code page 1200 (UTF-16).
    rc += std::string("    BLOCK \"") + (block.language == Language::Chinese ? "080404b0" : "040904b0") + "\"\n";
    rc += "    BEGIN\n";
    auto value = [&](std::string_view key, std::string_view text) {
      rc += "      VALUE \"" + std::string(key) + "\", " + WideLiteral(text) + "\n";
    };
    value("CompanyName", block.companyName);
    value("FileDescription", names.fileDescription.empty() ? block.fileDescription : names.fileDescription);
    value("FileVersion", version);
    value("InternalName", block.productName);
    value("LegalCopyright", block.legalCopyright);
    value("OriginalFilename", names.originalFilename.empty() ? block.originalFilename : names.originalFilename);
    value("ProductName", block.productName);
    value("ProductVersion", productVersion);
    rc += "    END\n";
  }
  rc += "  END\n  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", 0x409, 1200, 0x804, 1200\n  END\nEND\n";
  return rc;
}

bool Write(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "torvane-resgen: cannot write %s\n", file.string().c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: torvane-resgen OUTDIR\n");
    return 2;
  }
  const fs::path dir(argv[1]);
  std::error_code error;
  fs::create_directories(dir, error);

  const std::vector<std::uint8_t> icon = torvane::windows::MakeIconFile(torvane::resources::AppIconPicture());
  const VersionRecord& record = torvane::resources::ProgramVersion();
  const std::string program = "#include <winuser.h>\n" + std::to_string(torvane::resources::kAppIcon) +
                              " ICON \"torvane.ico\"\n1 RT_MANIFEST \"torvane.manifest\"\n";

  bool ok = Write(dir / "torvane.ico", std::string_view(reinterpret_cast<const char*>(icon.data()), icon.size()));
  ok = Write(dir / "torvane.manifest", torvane::resources::WindowsManifest()) && ok;
  std::string classic(torvane::resources::WindowsManifest());
  const std::size_t from = classic.find("  <application");
  const std::size_t to = classic.find("</application>\n");
  if (from != std::string::npos && to != std::string::npos) classic.erase(from, to + 15 - from);
  ok = Write(dir / "torvane-screenshots.manifest", classic) && ok;
  ok = Write(dir / "torvane-screenshots.rc",
             "#include <winuser.h>\n" + std::to_string(torvane::resources::kAppIcon) +
                 " ICON \"torvane.ico\"\n1 RT_MANIFEST \"torvane-screenshots.manifest\"\n" +
                 VersionScript(record, {"torvane-gui-screenshots.exe", "Pictures of the Torvane dialog", 1})) &&
       ok;
  ok = Write(dir / "torvane-gui.rc", program + VersionScript(record, {{}, {}, 1})) && ok;
  ok = Write(dir / "torvane-cli.rc",
             program + VersionScript(record, {"torvane.exe", "Torvane command line for benches", 1})) &&
       ok;
  ok = Write(dir / "torvane-simcam.rc",
             "#include <winuser.h>\n" +
                 VersionScript(record, {"torvane-simcam.dll", "Torvane simulated camera (video input device)", 2})) &&
       ok;
  return ok ? 0 : 1;
}
