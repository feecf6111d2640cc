// Where a video node sits on USB, read from sysfs through the fake system.
#include <gtest/gtest.h>

#include "platform/linux/UsbSysfs.h"
#include "platform/linux/UvcPlatform.h"
#include "tests/platform_linux/FakeSystem.h"

namespace torvane::platform::uvc {
namespace {

// Sysfs attribute contents as raw bytes, without a terminating zero.
fake::Bytes Text(const std::string& s) { return fake::Bytes(s.begin(), s.end()); }

TEST(UsbSysfs, PortOfTheDeviceAboveTheInterface) {
  struct Case {
    const char* path;
    const char* port;
  };
  const Case cases[] = {
      {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.3/1-2.3:1.0", "1-2.3"},
      {"/devices/pci0000:00/0000:00:14.0/usb3/3-1/3-1:1.0/video4linux/video0", "3-1"},
      {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.3/1-2.3:1.0/", "1-2.3"},
      {"/sys/devices/platform/vivid.0/video4linux/video4", ""},            // not on USB
      {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.3", ""},         // a device, no interface
      {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.4:1.0", ""},     // an interface of another device
      {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.3/1-2.3:1.x", ""},
      {"", ""},
  };
  // The port is the device directory just above an interface directory named
  // "<port>:<config>.<interface>". The interface may sit in the middle of the path, and a trailing
  // slash is allowed. An interface whose prefix does not match its parent directory (1-2.4:1.0
  // under 1-2), a non-numeric interface number, or no interface at all gives an empty port.
  for (const Case& c : cases) EXPECT_EQ(UsbPortFromSysfsPath(c.path), c.port) << c.path;
}

TEST(UsbSysfs, IdAttributeIsFourHexDigitsAndALineEnd) {
  // Exactly four hex digits in either case, followed by a newline. A missing newline, a wrong
  // digit count or a non-hex digit is rejected.
  EXPECT_EQ(ParseUsbIdAttribute(Text("1209\n")), 0x1209);
  EXPECT_EQ(ParseUsbIdAttribute(Text("abCD\n")), 0xABCD);
  for (const char* bad : {"1209", "209\n", "12090\n", "12g9\n", "", "\n"})
    EXPECT_FALSE(ParseUsbIdAttribute(Text(bad))) << bad;
}

TEST(UvcUsbLocation, ReadFromTheNodesSysfsEntry) {
  fake::FakeSystem sys;
  sys.devNames = {"video0", "video2", "video4"};
  for (const char* n : {"0", "2", "4"})
    sys.nodes[std::string("/dev/video") + n] = {0, "uvcvideo", "Cam", std::string("usb-") + n, V4L2_CAP_VIDEO_CAPTURE,
                                                makedev(81, 0)};
  const std::string hub = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";
  sys.links["/sys/class/video4linux/video0/device"] = hub + "/1-2.3/1-2.3:1.0";
  sys.files[hub + "/1-2.3/idVendor"] = Text("1209\n");
  sys.files[hub + "/1-2.3/idProduct"] = Text("00a1\n");
  // video2: its USB device has no idProduct; video4 has no sysfs entry at all.
  sys.links["/sys/class/video4linux/video2/device"] = hub + "/1-2.4/1-2.4:1.0";
  sys.files[hub + "/1-2.4/idVendor"] = Text("1209\n");
  UvcPlatform platform(sys);
  std::size_t count = 0;
  ASSERT_EQ(platform.EnumerateDevices(count), kS_OK);
  ASSERT_EQ(count, 3u);

  UsbLocation location;
  // video0 resolves through its device link to port 1-2.3, and its ids are read from that device's
  // idVendor and idProduct.
  ASSERT_EQ(platform.ReadUsbLocation(0, location), kS_OK);
  EXPECT_EQ(location.port, "1-2.3");
  EXPECT_EQ(location.vendorId, 0x1209);
  EXPECT_EQ(location.productId, 0x00A1);
  // An idProduct missing (index 1) and a sysfs link missing (index 2) both fail with kE_FAIL.
  // Index 3 is past the count and fails with kE_INVALIDARG.
  EXPECT_EQ(platform.ReadUsbLocation(1, location), kE_FAIL);
  EXPECT_EQ(platform.ReadUsbLocation(2, location), kE_FAIL);
  EXPECT_EQ(platform.ReadUsbLocation(3, location), kE_INVALIDARG);
  // Every file the sysfs reads opened has been closed again.
  EXPECT_TRUE(sys.openFds.empty());
}

}  // namespace
}  // namespace torvane::platform::uvc
