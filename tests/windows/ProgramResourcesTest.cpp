// The resources the build puts into the programs: icon 128 with every image it should have, the
// manifest (no elevation, common controls 6, UTF-8 code page) and the version record in both languages.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One program under test; with `icon` false only the version record is checked, and the icon group
// and manifest checks are skipped.
struct Program {
  const wchar_t* path;
  bool icon;
  const wchar_t* englishProduct;
  const wchar_t* chineseProduct;
  const wchar_t* originalName;
};

// Looks up one string of a StringFileInfo block and returns "(none)" when the key is missing, so a
// failed expectation prints a readable value instead of reading a null pointer.
std::wstring VersionValue(const std::vector<BYTE>& record, const std::wstring& block, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring key = L"\\StringFileInfo\\" + block + L"\\" + name;
  if (!VerQueryValueW(record.data(), key.c_str(), &value, &length) || value == nullptr) return L"(none)";
  return static_cast<const wchar_t*>(value);
}

#pragma pack(push, 2)
// One entry of an icon group resource; packing to 2 keeps it at the 14 bytes the entries are
// stored with, so indexing the array lands on each entry.
struct IconGroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST(ProgramResources, IconManifestAndVersionRecord) {
  const Program programs[] = {
      {TORVANE_GUI_PROGRAM, true, L"Common USB Torvane", L"USBTorvane", L"Common USB Torvane.exe"},
      {TORVANE_CLI_PROGRAM, true, L"Common USB Torvane", L"USBTorvane", L"torvane.exe"},
      {TORVANE_SIMCAM_DLL, false, L"Common USB Torvane", L"USBTorvane", L"torvane-simcam.dll"},
  };
  for (const Program& p : programs) {
    SCOPED_TRACE(::testing::Message() << std::string(p.path, p.path + wcslen(p.path)));
    DWORD ignored = 0;
    // A zero size (no version record, or no such file) gives an empty buffer that the next
    // assertion rejects.
    std::vector<BYTE> record(GetFileVersionInfoSizeW(p.path, &ignored));
    ASSERT_FALSE(record.empty());
    ASSERT_TRUE(GetFileVersionInfoW(p.path, 0, static_cast<DWORD>(record.size()), record.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000003u);
    EXPECT_EQ(VersionValue(record, L"040904b0", L"ProductName"), p.englishProduct);
    EXPECT_EQ(VersionValue(record, L"080404b0", L"ProductName"), p.chineseProduct);
    EXPECT_EQ(VersionValue(record, L"040904b0", L"OriginalFilename"), p.originalName);
    EXPECT_EQ(VersionValue(record, L"040904b0", L"FileVersion"), L"1.0.0.3");
    if (!p.icon) continue;

    // Loaded only as data and image resource, so none of the program's code is run.
    HMODULE module = LoadLibraryExW(p.path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(128), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    const auto* header = static_cast<const WORD*>(LockResource(LoadResource(module, group)));
    ASSERT_NE(header, nullptr);
    // The group header is three WORDs: reserved, type (1 for icons) and the count of entries that
    // follow at header + 3.
    ASSERT_EQ(header[1], 1);  // icons
    const auto* entries = reinterpret_cast<const IconGroupEntry*>(header + 3);
    std::vector<std::pair<int, int>> images;
    // A stored width of 0 stands for 256 pixels in the icon format, so the largest image compares
    // as {256, 32}.
    for (WORD i = 0; i < header[2]; ++i) images.emplace_back(entries[i].width == 0 ? 256 : entries[i].width, entries[i].bitCount);
    const std::vector<std::pair<int, int>> expected{{16, 4},  {24, 4},  {32, 4},  {48, 4},  {16, 8},  {24, 8},   {32, 8},
                                                    {48, 8},  {16, 32}, {24, 32}, {32, 32}, {48, 32}, {256, 32}};
    EXPECT_EQ(images, expected);
    EXPECT_NE(LoadImageW(module, MAKEINTRESOURCEW(128), IMAGE_ICON, 32, 32, 0), nullptr);

    HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(manifest, nullptr);
    // The manifest need not end in a NUL, so its length comes from SizeofResource.
    const std::string text(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                           SizeofResource(module, manifest));
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(text.find(">UTF-8</activeCodePage>"), std::string::npos);
    FreeLibrary(module);
  }
}

}  // namespace
