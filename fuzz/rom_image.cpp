// The ROM image: header parsing, identity read-out, identity patching and loading from a file.
//
// Input: mode (1 byte), vendor id (2), product id (2), name length in units (1, taken modulo 40), the
// name's units (2 each, big-endian), then patches laid over the sample image: offset (3 bytes,
// big-endian, modulo 131072), count (1), count bytes. Mode bit 0 also loads the patched image from a
// file whose length is 131072 + ((mode >> 1) % 5 - 2) bytes over an image already loaded.
//
// Invariants:
//   - the layout belongs to the bytes: an image has one exactly when its header parses, and the
//     identity can be read exactly when there is one;
//   - a patch that reports success leaves a checksum that matches what it covers, reads back as the
//     identity given, changes no byte outside the ids, the name and the checksum, and leaves a header
//     that parses to the same layout (so the saved file loads as it was written);
//   - a refused patch changes nothing, and says why;
//   - a file of the wrong length is refused and changes nothing in the image it was loaded over.
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "rom/RomFile.h"
#include "rom/RomImage.h"
#include "rom/SampleImage.h"

namespace {

using namespace torvane;
using fuzz::Reader;
using rom::kRomSize;

class CountingSink final : public platform::MessageSink {
 public:
  void ShowMessage(const std::string&) override { ++count; }
  int count = 0;
};

const std::vector<std::uint8_t>& Sample() {
  static const std::vector<std::uint8_t> bytes = rom::BuildSampleImage({}).bytes;
  return bytes;
}

// One scratch file per process, removed when it ends.
const std::filesystem::path& ScratchFile() {
  static const fuzz::ScratchPath scratch{[] {
#ifdef _WIN32
    // The replay of the corpus (the only use on Windows) runs one process per target at a time.
    return std::filesystem::temp_directory_path() / ("torvane-fuzz-rom-" + std::to_string(_getpid()));
#else
    std::string name = (std::filesystem::temp_directory_path() / "torvane-fuzz-rom-XXXXXX").string();
    const int fd = mkstemp(name.data());
    FUZZ_CHECK(fd >= 0, "a scratch file can be made");
    close(fd);
    return std::filesystem::path(name);
#endif
  }()};
  return scratch.path;
}

bool SameLayout(const rom::IdentityLayout& a, const rom::IdentityLayout& b) {
  return a.IdentityOffset == b.IdentityOffset && a.IdentityLength == b.IdentityLength &&
         a.CrcBlockOffset == b.CrcBlockOffset && a.StoredCrc == b.StoredCrc;
}

// Whether `before` and `after` differ only where the patch writes for this layout and a name of `units`
// units: the ids, the name's descriptor and the checksum. (Compared a stretch at a time: a byte-wise
// loop in the target would be traced by the fuzzer and slow every run.)
bool ChangedOnlyWhereThePatchWrites(const std::vector<std::uint8_t>& before, rom::ImageBytes after,
                                    const rom::IdentityLayout& layout, std::size_t units) {
  const std::size_t identity = layout.IdentityOffset;
  std::pair<std::size_t, std::size_t> writes[] = {
      {identity + rom::IdentityLayout::VidOffset, 4},
      {identity + rom::IdentityLayout::NameOffset, 2 * units + 2},
      {std::size_t{layout.CrcBlockOffset} + rom::IdentityLayout::CrcOffset, 2},
  };
  std::sort(std::begin(writes), std::end(writes));
  std::size_t from = 0;
  for (const auto& [at, count] : writes) {
    if (at > from && std::memcmp(before.data() + from, after.data() + from, at - from) != 0) return false;
    from = std::max(from, at + count);
  }
  return std::memcmp(before.data() + from, after.data() + from, kRomSize - from) == 0;
}

void CheckLoad(const std::vector<std::uint8_t>& bytes, std::uint8_t mode) {
  const int delta = (mode >> 1) % 5 - 2;
  std::vector<std::uint8_t> contents(bytes);
  contents.resize(static_cast<std::size_t>(static_cast<long>(kRomSize) + delta), 0x5A);
  {
    std::ofstream file(ScratchFile(), std::ios::binary | std::ios::trunc);
    FUZZ_CHECK(file.is_open(), "the scratch file opens");
    file.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
    file.close();
    FUZZ_CHECK(!file.fail(), "the scratch file is written");
  }

  rom::RomImage image;
  image.Replace(rom::ImageBytes(Sample().data(), kRomSize), "earlier.rom");
  const std::vector<std::uint8_t> before(image.Bytes().begin(), image.Bytes().end());
  CountingSink messages;
  const rom::LoadStatus status = rom::LoadImageFile(image, ScratchFile(), messages);
  if (delta == 0) {
    FUZZ_CHECK(status == rom::LoadStatus::Loaded, "a file of 131072 bytes loads");
    FUZZ_CHECK(std::equal(image.Bytes().begin(), image.Bytes().end(), contents.begin()), "the image is the file");
    FUZZ_CHECK(image.SourcePath() == ScratchFile(), "the image remembers its file");
    FUZZ_CHECK(messages.count == 0, "a load says nothing");
  } else {
    FUZZ_CHECK(status == rom::LoadStatus::NotRomFile, "a file of another length is refused");
    FUZZ_CHECK(std::equal(image.Bytes().begin(), image.Bytes().end(), before.begin()), "a refused file changes nothing");
    FUZZ_CHECK(image.SourcePath() == "earlier.rom", "a refused file leaves the image's own path");
    FUZZ_CHECK(image.Layout().has_value(), "a refused file leaves the image's layout");
    FUZZ_CHECK(messages.count == 1, "a refused file says so once");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const std::uint8_t mode = in.Byte();
  const std::uint16_t vendorId = in.BigEndian16();
  const std::uint16_t productId = in.BigEndian16();
  std::u16string name(in.Byte() % 40, u'\0');
  for (char16_t& unit : name) unit = static_cast<char16_t>(in.BigEndian16());

  std::vector<std::uint8_t> bytes = Sample();
  while (!in.Empty()) {
    const std::size_t at = in.BigEndian24() % kRomSize;
    const auto piece = in.Bytes(std::min<std::size_t>(in.Byte(), kRomSize - at));
    std::copy(piece.begin(), piece.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }

  rom::RomImage image;
  image.Replace(rom::ImageBytes(bytes.data(), kRomSize), "fuzz.rom");
  const rom::LayoutParse parse = rom::ParseIdentityLayout(rom::ImageBytes(bytes.data(), kRomSize));
  FUZZ_CHECK(image.Layout().has_value() == parse.layout.has_value(), "the layout belongs to the bytes");
  FUZZ_CHECK(image.Layout().has_value() || !image.LayoutProblem().empty(), "a refused header says why");
  const rom::IdentityReadout readout = rom::ReadIdentity(image);
  FUZZ_CHECK(readout.identity.has_value() == image.Layout().has_value(), "an identity is read exactly with a layout");
  if (readout.identity) FUZZ_CHECK(readout.identity->deviceName.size() <= rom::kMaxNameUnits, "a name read fits");

  const std::vector<std::uint8_t> before(image.Bytes().begin(), image.Bytes().end());
  const rom::ApplyResult applied = rom::ApplyIdentity(image, vendorId, productId, name);
  if (!applied.applied) {
    FUZZ_CHECK(!applied.problem.empty(), "a refused patch says why");
    FUZZ_CHECK(!image.Layout() || name.size() > rom::kMaxNameUnits, "only a missing layout or a long name is refused");
    FUZZ_CHECK(std::equal(before.begin(), before.end(), image.Bytes().begin()), "a refused patch changes nothing");
  } else {
    FUZZ_CHECK(image.Layout() && name.size() <= rom::kMaxNameUnits, "a patch needs a layout and a name that fits");
    const rom::IdentityLayout& layout = *image.Layout();
    const rom::IdentityReadout after = rom::ReadIdentity(image);
    FUZZ_CHECK(after.identity.has_value(), "a patched image keeps its identity");
    FUZZ_CHECK(after.identity->storedCrc == after.identity->computedCrc,
               "a patch that reports success leaves a checksum that matches");
    FUZZ_CHECK(after.identity->storedCrc == layout.StoredCrc, "the layout knows the checksum it wrote");
    FUZZ_CHECK(after.identity->vendorId == vendorId && after.identity->productId == productId, "the ids read back");
    FUZZ_CHECK(after.identity->deviceName == name.substr(0, name.find(u'\0')), "the name reads back");
    FUZZ_CHECK(ChangedOnlyWhereThePatchWrites(before, image.Bytes(), layout, name.size()),
               "a patch writes only the ids, the name and the checksum");
    const rom::LayoutParse again = rom::ParseIdentityLayout(image.Bytes());
    FUZZ_CHECK(again.layout && SameLayout(*again.layout, layout), "a patched image parses to the same layout");
  }

  if ((mode & 1) != 0) CheckLoad(bytes, mode);
  return 0;
}
