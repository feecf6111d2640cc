/*
 * Checks IsUsbPortPath: it accepts a bus number, a dash and dot-separated port numbers, and
 * rejects empty parts, stray separators, interface suffixes, spaces and a 16-port chain.
 */
#include <gtest/gtest.h>

#include "platform/CameraPlatform.h"

namespace torvane::platform {
namespace {

TEST(UsbPortPath, BusThenOnePortPerHub) {
  for (const char* port : {"1-2", "3-1.4.2", "12-10", "1-1.1.1.1.1.1.1"}) EXPECT_TRUE(IsUsbPortPath(port)) << port;
  for (const char* text : {"", "1", "usb1", "1-", "-2", "1-2.", "1--2", "1.2-3", "1-2:1.0", "1-2.3 ", "/dev/video0",
                           "1-1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1"})
    EXPECT_FALSE(IsUsbPortPath(text)) << text;
}

}  // namespace
}  // namespace torvane::platform
