// The USB descriptor parser of the kernel's UVC driver platform: the bytes of a device's sysfs
// `descriptors` file, as they come.
//
// Invariants:
//   - a failed parse keeps no interface and names the offset of a descriptor inside the blob;
//   - a successful one gives, per VideoControl interface, nodes with distinct ids, each extension-unit
//     node pointing at the extension unit with its id, every extension unit reached from exactly one
//     node, and selectors that are exactly the bits of bmControls, ascending;
//   - a descriptor the parser treats as framing only, appended to a blob that parsed, changes nothing.
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/linux/UvcDescriptors.h"

namespace {

using namespace torvane::platform::uvc;

void CheckInterface(const VideoControlInterface& vc) {
  std::set<std::uint8_t> ids;
  std::vector<int> reached(vc.extensionUnits.size(), 0);
  for (const TopologyNode& node : vc.nodes) {
    FUZZ_CHECK(ids.insert(node.bID).second, "node ids are distinct");
    FUZZ_CHECK(node.extensionUnit.has_value() == (node.bDescriptorSubtype == UVC_VC_EXTENSION_UNIT),
               "exactly the extension-unit nodes point at an extension unit");
    if (!node.extensionUnit) continue;
    FUZZ_CHECK(*node.extensionUnit < vc.extensionUnits.size(), "a node points inside the extension units");
    FUZZ_CHECK(vc.extensionUnits[*node.extensionUnit].bUnitID == node.bID, "a node points at its own unit");
    ++reached[*node.extensionUnit];
  }
  for (std::size_t i = 0; i < reached.size(); ++i) FUZZ_CHECK(reached[i] == 1, "each extension unit has one node");

  for (const ExtensionUnit& xu : vc.extensionUnits) {
    FUZZ_CHECK(xu.bmControls.size() <= 255, "bControlSize is one byte");
    std::vector<std::uint8_t> expected;
    for (std::size_t bit = 0; bit < xu.bmControls.size() * 8 && bit < 255; ++bit) {
      if ((xu.bmControls[bit / 8] >> (bit % 8) & 1) != 0) expected.push_back(static_cast<std::uint8_t>(bit + 1));
    }
    FUZZ_CHECK(xu.Selectors() == expected, "the selectors are the bits of bmControls");
    FUZZ_CHECK(!xu.HasControl(0), "there is no selector 0");
    for (std::uint8_t selector : expected) FUZZ_CHECK(xu.HasControl(selector), "a listed selector is there");
  }
}

bool SameParse(const DescriptorParse& a, const DescriptorParse& b) {
  if (a.error != b.error || a.interfaces.size() != b.interfaces.size()) return false;
  for (std::size_t i = 0; i < a.interfaces.size(); ++i) {
    const VideoControlInterface& x = a.interfaces[i];
    const VideoControlInterface& y = b.interfaces[i];
    if (x.bConfigurationValue != y.bConfigurationValue || x.bInterfaceNumber != y.bInterfaceNumber ||
        x.nodes.size() != y.nodes.size() || x.extensionUnits.size() != y.extensionUnits.size())
      return false;
    for (std::size_t n = 0; n < x.nodes.size(); ++n) {
      if (x.nodes[n].bID != y.nodes[n].bID || x.nodes[n].bDescriptorSubtype != y.nodes[n].bDescriptorSubtype ||
          x.nodes[n].extensionUnit != y.nodes[n].extensionUnit)
        return false;
    }
    for (std::size_t u = 0; u < x.extensionUnits.size(); ++u) {
      const ExtensionUnit& p = x.extensionUnits[u];
      const ExtensionUnit& q = y.extensionUnits[u];
      if (p.bUnitID != q.bUnitID || !(p.guidExtensionCode == q.guidExtensionCode) ||
          p.bNumControls != q.bNumControls || p.baSourceID != q.baSourceID || p.bmControls != q.bmControls)
        return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> blob(data, size);
  const DescriptorParse parse = ParseUsbDescriptors(blob);
  if (!parse.Ok()) {
    FUZZ_CHECK(parse.interfaces.empty(), "a failed parse keeps no interface");
    const std::string prefix = "descriptor at offset ";
    FUZZ_CHECK(parse.error.rfind(prefix, 0) == 0, "a failure names the descriptor");
    const std::size_t offset = std::stoul(parse.error.substr(prefix.size()));
    FUZZ_CHECK(offset < size, "the descriptor named lies inside the blob");
    return 0;
  }
  for (const VideoControlInterface& vc : parse.interfaces) CheckInterface(vc);

  // An endpoint descriptor (framing only) after a blob that parsed.
  std::vector<std::uint8_t> longer(blob.begin(), blob.end());
  longer.insert(longer.end(), {0x07, 0x05, 0x81, 0x03, 0x10, 0x00, 0x06});
  FUZZ_CHECK(SameParse(ParseUsbDescriptors(longer), parse), "framing appended changes nothing");
  return 0;
}
