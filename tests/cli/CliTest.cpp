// The built `torvane` binary on the simulated camera, as a bench script runs it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/CliHarness.h"

#include "rom/RomImage.h"
#include "rom/Utf.h"

namespace {

using namespace torvane_cli_test;

// The sample with its last group made non-blank, so that a burn leaving it unprogrammed shows.
std::vector<std::uint8_t> SampleWithLastGroupSet() {
  std::vector<std::uint8_t> image = ReadBytes(TORVANE_SAMPLE);
  EXPECT_EQ(image.size(), torvane::rom::kRomSize);
  // Overwrites only the final 8 bytes, so with the 131072-byte sample (the size the "131071 bytes"
  // case below is one short of) i runs from 131064 to 131071. The tests that use this image expect
  // exactly these 8 bytes to come back as 0xFF, so any fill other than 0xFF makes an unprogrammed
  // group visible.
  for (std::size_t i = image.size() - 8; i < image.size(); ++i) image[i] = 0x5A;
  return image;
}

// Each Torvane call is its own process, so the flash file named by --sim-flash is the only state
// that carries the burn over to the export that follows.
TEST_F(CommandLine, BurnThenExportGivesTheImageButItsLastGroup) {
  const auto image = SampleWithLastGroupSet();
  WriteBytes(Path("image.rom"), image);

  const Outcome burn = Torvane({"--simulate", "--sim-flash", "flash.bin", "burn", "image.rom"});
  ASSERT_EQ(burn.status, 0) << burn.out << burn.err;
  EXPECT_NE(burn.out.find("Burning..."), std::string::npos);
  EXPECT_NE(burn.out.find("Burn Successes!"), std::string::npos);
  // Standard output is captured rather than a terminal, so any 0x1b escape byte would mean colour
  // or cursor codes were written anyway.
  EXPECT_EQ(burn.out.find('\x1b'), std::string::npos) << "no control codes when not on a terminal";

  const Outcome exported = Torvane({"--simulate", "--sim-flash", "flash.bin", "export", "--output", "copy.bin"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const auto copy = ReadBytes(Path("copy.bin"));
  // ASSERT rather than EXPECT because std::equal below reads image.size() - 8 bytes from copy and
  // needs copy to be at least that long.
  ASSERT_EQ(copy.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end() - 8, copy.begin()));
  // The last 8 bytes must read 0xFF, the erased value, while everything before them matches the
  // image byte for byte.
  EXPECT_EQ(std::vector<std::uint8_t>(copy.end() - 8, copy.end()), std::vector<std::uint8_t>(8, 0xFF));
  EXPECT_EQ(ReadBytes(Path("image.rom")), image) << "the image file is never changed";
}

TEST_F(CommandLine, ExportWithoutOutputUsesTheBuiltName) {
  ASSERT_EQ(Torvane({"--simulate", "--sim-flash", "flash.bin", "burn", TORVANE_SAMPLE}).status, 0);
  // No --output is given, so the file name is built from the firmware just burnt; the expected
  // name is the one the sample's identity yields.
  const Outcome exported = Torvane({"--simulate", "--sim-flash", "flash.bin", "export"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_TRUE(fs::exists(Path("TVSM-CAM000042-1-V010203_AB_01-20240601.src")));
}

TEST_F(CommandLine, EraseLeavesTheFlashFileBlank) {
  ASSERT_EQ(Torvane({"--simulate", "--sim-flash", "flash.bin", "burn", TORVANE_SAMPLE}).status, 0);
  // The --sim-flash=flash.bin form is used here, so the option is checked with its value joined by
  // '=' as well as given separately.
  const Outcome erase = Torvane({"--simulate", "--sim-flash=flash.bin", "erase"});
  ASSERT_EQ(erase.status, 0) << erase.err;
  EXPECT_NE(erase.out.find("Flash Erase Successes!"), std::string::npos);
  // A full kRomSize of 0xFF shows that the erase was saved back to the file and that the file
  // keeps its full size.
  EXPECT_EQ(ReadBytes(Path("flash.bin")), std::vector<std::uint8_t>(torvane::rom::kRomSize, 0xFF));
}

TEST_F(CommandLine, AFlashFileThatCannotBeSavedFailsTheCommand) {
  // The folder is missing: the flash starts blank, the erase succeeds on it, but what it did is lost.
  const Outcome erase = Torvane({"--simulate", "--sim-flash", "missing/flash.bin", "erase"});
  // The erase itself succeeds, yet saving the flash file fails, so the exit status is 1 and the
  // message names the path that could not be written.
  EXPECT_EQ(erase.status, 1) << erase.out << erase.err;
  EXPECT_NE(erase.err.find("missing/flash.bin"), std::string::npos) << erase.err;
  // The program does not create the missing folder in order to save the flash file.
  EXPECT_FALSE(fs::exists(Path("missing")));
}

TEST_F(CommandLine, AFlashFileMeansTheSimulatedCamera) {
  // No --simulate is given: --sim-flash alone selects the simulated camera, so this run never
  // looks for real hardware.
  const Outcome erase = Torvane({"--sim-flash", "flash.bin", "erase"});
  ASSERT_EQ(erase.status, 0) << erase.out << erase.err;
  EXPECT_EQ(ReadBytes(Path("flash.bin")), std::vector<std::uint8_t>(torvane::rom::kRomSize, 0xFF));
}

TEST_F(CommandLine, VersionPrintsTheFourFieldsOneALine) {
  ASSERT_EQ(Torvane({"--simulate", "--sim-flash", "flash.bin", "burn", TORVANE_SAMPLE}).status, 0);
  const Outcome version = Torvane({"--simulate", "--sim-flash", "flash.bin", "version"});
  ASSERT_EQ(version.status, 0) << version.err;
  // Exact equality: four lines, each ending in a newline, with no labels and nothing else on
  // standard output.
  EXPECT_EQ(version.out, "TVSM1\nCAM-000042\n2024-06-01\n010203AB01\n");
}

TEST_F(CommandLine, IdentityOptionsLandInTheFlashWithAFreshCrc) {
  // Read before the burn, so the check below proves the identity options change only what goes to
  // the flash and never the input file.
  const auto before = ReadBytes(TORVANE_SAMPLE);
  const Outcome burn = Torvane({"--simulate", "--sim-flash", "flash.bin", "burn", TORVANE_SAMPLE, "--vid", "abcd",
                            "--pid", "12", "--name", "Bench 7 摄像头"});
  ASSERT_EQ(burn.status, 0) << burn.err;
  EXPECT_EQ(ReadBytes(TORVANE_SAMPLE), before);

  const auto flash = ReadBytes(Path("flash.bin"));
  ASSERT_EQ(flash.size(), torvane::rom::kRomSize);
  torvane::rom::RomImage burned;
  // Loads the flashed bytes into a RomImage so that ReadIdentity can parse the identity fields
  // from them.
  burned.Replace(torvane::rom::ImageBytes(flash.data(), torvane::rom::kRomSize), {});
  const auto readout = torvane::rom::ReadIdentity(burned);
  // ASSERT because the lines below dereference readout.identity; readout.problem explains why no
  // identity was read.
  ASSERT_TRUE(readout.identity) << readout.problem;
  // "abcd" is taken as hex without regard to case, and "12" becomes 0x0012, so values shorter than
  // four digits are padded with leading zeros.
  EXPECT_EQ(readout.identity->vendorId, 0xABCD);
  EXPECT_EQ(readout.identity->productId, 0x0012);
  // The name is stored as UTF-16 and is converted back here, so the non-ASCII characters must
  // survive both conversions.
  EXPECT_EQ(torvane::rom::Utf16ToUtf8(readout.identity->deviceName), "Bench 7 摄像头");
  // Changing the identity fields requires the checksum to be recomputed; the stored and computed
  // CRC must agree.
  EXPECT_EQ(readout.identity->storedCrc, readout.identity->computedCrc);
}

// One row per invocation that must fail: what labels the row in failure output, status is the
// expected exit code and message is a substring of standard error.
struct BadCase {
  const char* what;
  std::vector<std::string> args;
  int status;
  const char* message;  // expected in standard error
};

TEST_F(CommandLine, BadInvocationsAndInputs) {
  std::vector<std::uint8_t> sample = ReadBytes(TORVANE_SAMPLE);
  // One byte short of the sample; long.rom below is one byte longer, so both sides of the
  // exact-size check are covered.
  WriteBytes(Path("short.rom"), std::vector<std::uint8_t>(sample.begin(), sample.end() - 1));
  auto longer = sample;
  longer.push_back(0);
  WriteBytes(Path("long.rom"), longer);
  auto unsigned_ = sample;
  // Changing the first byte breaks the signature while the size stays correct, so only the
  // signature check can reject the file.
  unsigned_[0] = 'X';
  WriteBytes(Path("nosig.rom"), unsigned_);
  // Config returns the --simulate= option for a configuration that lists no devices; the "no
  // camera" rows reuse it.
  const std::string noDevices = Config("none.conf", "devices = none\n");

  // In this table, argument and input-file errors exit with 2, a missing camera with 3, and the
  // unknown chip's failed operation with 1.
  const std::vector<BadCase> cases = {
      {"131071 bytes", {"--simulate", "burn", "short.rom"}, 2, "It is not a Rom file!"},
      {"131073 bytes", {"--simulate", "burn", "long.rom"}, 2, "It is not a Rom file!"},
      {"missing file", {"--simulate", "burn", "absent.rom"}, 2, "Can't Open File!"},
      {"no signature", {"--simulate", "burn", "nosig.rom"}, 2, "It isn't Zidiz Rom File!"},
      {"bad hex", {"--simulate", "burn", TORVANE_SAMPLE, "--vid", "12G4"}, 2, "--vid takes one to four"},
      {"five digits", {"--simulate", "burn", TORVANE_SAMPLE, "--pid", "12345"}, 2, "--pid takes one to four"},
      {"32-character name", {"--simulate", "burn", TORVANE_SAMPLE, "--name", std::string(32, 'n')}, 2,
       "--name takes at most 31"},
      {"unknown command", {"--simulate", "flash"}, 2, "unknown command flash"},
      {"unknown option", {"--simulate", "erase", "--force"}, 2, "unknown option --force"},
      {"empty device", {"--simulate", "--device=", "erase"}, 2, "--device needs a value"},
      {"version of an unknown chip", {Config("chip.conf", "chip_id = 0x42\n"), "version"}, 1,
       "No F/W Version for Chip ID 0x42!"},
      {"no camera", {noDevices, "erase"}, 3, "No camera found."},
      {"device naming nothing", {"--simulate", "--device", "/dev/video9", "version"}, 3,
       "No camera at /dev/video9."},
      {"trace into a missing folder", {"--simulate", "--trace", "absent/trace.txt", "version"}, 2,
       "cannot create the trace file absent/trace.txt"},
      {"request log into a missing folder", {Config("log.conf", "request_log = absent/requests.log\n"), "version"},
       2, "cannot create the request log absent/requests.log"},
      {"port naming nothing", {"--simulate", "--port=1-9", "version"}, 3, "No camera at port 1-9."},
      {"path and port of two devices", {"--simulate", "--device", "/dev/video0", "--port", "1-2", "erase"}, 3,
       "No camera at /dev/video0 on port 1-2."},
      {"device path as port", {"--simulate", "--port", "/dev/video0", "erase"}, 2,
       "--port takes a USB port path such as 1-2.3"},
      {"watch with all", {"--simulate", "burn", TORVANE_SAMPLE, "--watch", "--all"}, 2, "it takes no --all"},
      {"watch with json", {"--simulate", "burn", TORVANE_SAMPLE, "--watch", "--json"}, 2, "its record is the --log"},
      {"watch of an erase", {"--simulate", "erase", "--watch"}, 2, "unknown option --watch for erase"},
      {"all of the listing", {"--simulate", "devices", "--all"}, 2, "unknown option --all for devices"},
      {"json of an image", {"--json", "image", "show", TORVANE_SAMPLE}, 2, "are for camera commands"},
      {"log without a file", {"--simulate", "erase", "--log"}, 2, "--log needs a value"},
      {"a switch given a value", {"--simulate", "erase", "--all=yes"}, 2, "--all takes no value"},
      {"log into a missing folder", {"--simulate", "--log", "absent/log.jsonl", "erase"}, 2, "absent/log.jsonl"},
      {"all finding none", {noDevices, "version", "--all"}, 3, "No camera found."},
  };
  // Every row runs as a fresh process in the same folder; EXPECT is used so that all rows are
  // checked even after one of them fails, with what naming the row.
  for (const auto& c : cases) {
    const Outcome run = Torvane(c.args);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
  }
}

// The trace holds the requests the simulated camera logged, one for one and in its order; the
// simulator's own request log (the configuration's request_log) is the witness.
TEST_F(CommandLine, TraceHoldsEveryRequestTheCameraReceived) {
  // request_log is given as an absolute path into the test folder, while --trace=trace.txt is
  // relative and resolves against the same folder.
  const Outcome run = Torvane({Config("log.conf", "request_log = " + Path("requests.log").string() + "\n"),
                               "--trace=trace.txt", "burn", TORVANE_SAMPLE});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> camera, traced;
  std::istringstream log(ReadText(Path("requests.log"))), trace(ReadText(Path("trace.txt")));
  for (std::string line; std::getline(log, line);) {
    // "0 set sel=1 node=2 sent=1f1000ff answered=1f1000ff result=0x00000000" -> "set sel=1 sent=1f1000ff"
    std::istringstream words(line);
    std::string device, direction, sel, node, sent;
    // A log line's first word is the device and the second the direction; words after sent are not
    // read.
    words >> device >> direction >> sel >> node >> sent;
    // Both lists are built in the order direction, sel, node, sent, so the two files' different
    // word orders compare equal.
    camera.push_back(direction + " " + sel + " " + node + " " + sent);
  }
  for (std::string line; std::getline(trace, line);) {
    if (line.find(" node=") == std::string::npos) continue;  // heading, enumeration, binding
    std::istringstream words(line);
    std::string at, took, device, node, direction, sel, sent;
    // A trace line carries two leading words that are not compared, then device, node, direction,
    // sel and sent, in that order.
    words >> at >> took >> device >> node >> direction >> sel >> sent;
    EXPECT_EQ(device, "device=/dev/video0");
    traced.push_back(direction + " " + sel + " " + node + " " + sent);
  }
  // Without this lower bound, two empty files would also compare equal; more than 6000 requests
  // shows that a whole burn went through both records.
  EXPECT_GT(camera.size(), 6000u);
  EXPECT_EQ(traced, camera);
}

// A failed command names the request the camera refused, in the platform's words, once: beneath the
// message, in the failure's detail, with or without a trace in front of the camera.
TEST_F(CommandLine, AFailedCommandNamesTheRefusedRequestOnce) {
  // The configuration makes the simulated camera refuse a request partway through the burn.
  const std::string config = Config("fail.conf", "erase_ms = 0\nfault.fail_request = 3000\n");
  // The same failing burn is run twice, once without and once with a trace, and must report the
  // failure identically.
  for (const bool traced : {false, true}) {
    std::vector<std::string> args{config, "burn", TORVANE_SAMPLE};
    // --trace is put at the front, before the configuration option.
    if (traced) args.insert(args.begin(), {"--trace", Path("trace.txt").string()});
    const Outcome run = Torvane(args);
    EXPECT_EQ(run.status, 1);
    const std::size_t message = run.err.find("Check Data Failed!");
    const std::size_t detail = run.err.find("During programming at flash address 0x");
    EXPECT_NE(message, std::string::npos) << run.err;
    // The detail must follow the message in standard error.
    EXPECT_GT(detail, message) << run.err;
    const std::string cause = "the camera refused a request (0x80004005, /dev/video0: set of selector 3 on node 2: "
                              "the camera refused the request).";
    // The search starts at detail, so the platform's words must appear within the detail and not
    // elsewhere.
    EXPECT_NE(run.err.find(cause, detail), std::string::npos) << run.err;
    // find and rfind agree only if there is one occurrence; together with the check above,
    // "selector 3" appears exactly once.
    EXPECT_EQ(run.err.find("selector 3"), run.err.rfind("selector 3")) << "said once\n" << run.err;
  }
}

TEST_F(CommandLine, DevicesListsEveryDeviceAndWhetherItQualifies) {
  // The first device has no port, so it lists as "port unknown"; the second gives a port and a USB
  // id, and both appear in its line.
  const std::string two = Config("two.conf",
                                 "device = video\ndevice.name = Desk Camera\ndevice.path = /dev/video0\n"
                                 "device.port = none\n"
                                 "device = camera\ndevice.path = /dev/video2\ndevice.port = 3-1.4\n"
                                 "device.usb_id = abcd:00e1\n");
  const Outcome run = Torvane({two, "devices"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Each entry is an index, name, path and port on one line, followed by a line indented three
  // spaces that says whether the device qualifies.
  EXPECT_NE(run.out.find("0  Desk Camera  /dev/video0  port unknown\n   does not qualify"), std::string::npos)
      << run.out;
  // The second device's configuration gives no name, so the listed name is the one the simulated
  // camera reports.
  EXPECT_NE(run.out.find("1  Zidiz USB Camera  /dev/video2  port 3-1.4  usb abcd:00e1\n"
                         "   qualifies: extension unit at node 2, chip id 0x32"),
            std::string::npos)
      << run.out;
  // A trace in front of the camera changes nothing of the listing.
  const Outcome traced = Torvane({"--trace", Path("trace.txt").string(), two, "devices"});
  EXPECT_EQ(traced.status, 0) << traced.err;
  // The traced listing must be identical byte for byte, so the trace writes nothing to standard
  // output.
  EXPECT_EQ(traced.out, run.out);

  // The camera stops answering after discovery qualified it: its chip id is not made up.
  const Outcome unplugged = Torvane({Config("unplug.conf", "fault.unplug_at = 5\n"), "devices"});
  EXPECT_NE(unplugged.out.find("qualifies: extension unit at node 2, chip id unreadable"), std::string::npos)
      << unplugged.out;

  const Outcome none = Torvane({Config("none.conf", "devices = none\n"), "devices"});
  // An empty device list exits with 3, the status the help text gives for no camera found.
  EXPECT_EQ(none.status, 3);
  EXPECT_NE(none.err.find("There are no video input devices."), std::string::npos);
}

TEST_F(CommandLine, SystemWithoutCamerasHasNoDevices) {
#ifndef _WIN32
  // This run uses the real system without --simulate, so it is skipped where a video device
  // exists; on Windows no such check is made.
  if (fs::exists("/dev/video0")) GTEST_SKIP() << "this machine has a video device";
#endif
  const Outcome run = Torvane({"devices"});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("There are no video input devices."), std::string::npos) << run.err;
}

#ifdef _WIN32
// Windows has no device monitor here: the production loop on the system's cameras says so and ends.
TEST_F(CommandLine, WatchWithoutADeviceMonitorSaysWhy) {
  const Outcome run = Torvane({"burn", TORVANE_SAMPLE, "--watch"});
  // The watch loop cannot start here, so it exits with 1 and gives its reason on standard error.
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("torvane: --watch cannot run: watching for cameras as they are plugged in is not available "
                         "on Windows"),
            std::string::npos)
      << run.err;
}
#endif

TEST_F(CommandLine, BothDiscoveriesWorkOnTheQualifiedCamera) {
  // The first device has no extension unit: both discoveries skip it and work on the camera, with or
  // without --device.
  const std::string two = Config("two.conf", "device = video\ndevice.path = /dev/video0\n"
                                             "device = camera\ndevice.path = /dev/video2\n");
  // No device is chosen, so discovery alone must pass over /dev/video0 and settle on the camera.
  const Outcome plain = Torvane({two, "erase"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  const Outcome steered = Torvane({two, "--device=/dev/video2", "erase"});
  EXPECT_EQ(steered.status, 0) << steered.err;
  EXPECT_NE(steered.out.find("Flash Erase Successes!"), std::string::npos);
  // The camera's USB port does the same (it is the second device, so on port 1-2 by default), also
  // where the configuration gives each camera a clock of its own (a burn needs the camera's time to
  // move with the tool's waits).
  const std::string apart = Config("apart.conf", "clock_per_camera = yes\ndevice = video\ndevice = camera\n");
  // The port is found through a trace too: it passes the USB location on.
  const Outcome byPort = Torvane({apart, "--trace", Path("trace.txt").string(), "--port", "1-2", "burn", TORVANE_SAMPLE});
  EXPECT_EQ(byPort.status, 0) << byPort.err;
  EXPECT_NE(byPort.out.find("Burn Successes!"), std::string::npos) << byPort.out;
}

TEST_F(CommandLine, ImageCommands) {
  const Outcome made = Torvane({"image", "new", "new.rom", "--vid", "1234", "--name", "Made Here"});
  ASSERT_EQ(made.status, 0) << made.err;
  const Outcome shown = Torvane({"image", "show", "new.rom"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("Vendor id:        1234"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Device name:      Made Here"), std::string::npos);
  // The "(matches)" mark must appear both for a new image and after set has rewritten it.
  EXPECT_NE(shown.out.find("(matches)"), std::string::npos);

  const Outcome set = Torvane({"image", "set", "new.rom", "--pid", "beef"});
  ASSERT_EQ(set.status, 0) << set.err;
  const Outcome again = Torvane({"image", "show", "new.rom"});
  EXPECT_NE(again.out.find("Product id:       beef"), std::string::npos) << again.out;
  // set changed only the product id; the vendor id given to image new is kept.
  EXPECT_NE(again.out.find("Vendor id:        1234"), std::string::npos);
  EXPECT_NE(again.out.find("(matches)"), std::string::npos);
}

// File names are taken as the UTF-8 they arrive in, on Windows too (where a plain string would be read
// byte by byte as characters).
TEST_F(CommandLine, FileNamesBeyondAsciiAreFound) {
  // u8string literals are UTF-8 on every compiler, and an fs::path built from them names the file
  // in UTF-8 on disk.
  const std::u8string imageName = u8"固件 样本.rom";
  const std::u8string exportName = u8"导出.bin";
  WriteBytes(dir_ / imageName, ReadBytes(TORVANE_SAMPLE));
  // Copies the UTF-8 bytes unchanged into the std::string argument, so the program receives raw
  // UTF-8.
  const Outcome shown = Torvane({"image", "show", std::string(imageName.begin(), imageName.end())});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("Vendor id:"), std::string::npos) << shown.out;
  const Outcome burn =
      Torvane({"--simulate", "--sim-flash", "flash.bin", "burn", std::string(imageName.begin(), imageName.end())});
  ASSERT_EQ(burn.status, 0) << burn.err;
  const Outcome exported = Torvane({"--simulate", "--sim-flash", "flash.bin", "export", "--output",
                                    std::string(exportName.begin(), exportName.end())});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(ReadBytes(dir_ / exportName).size(), torvane::rom::kRomSize);
}

// The bench mode through the program itself: each camera keeps its flash in the file its configuration
// names, and the production loop ends on Ctrl-C (SIGINT; on Windows the console's Ctrl-C event) with the
// cameras it burnt.
TEST_F(CommandLine, BenchModeThroughTheProgram) {
  // Two cameras, each with its own port, clock and flash file; only the second sets device.part,
  // and its PASS line shows that part.
  const std::string config =
      Config("bench.conf", "clock_per_camera = yes\n"
                           "device = camera\ndevice.port = 1-3.1\ndevice.flash_file = " + Path("one.bin").string() +
                           "\ndevice = camera\ndevice.port = 1-3.2\ndevice.part = ef3011\ndevice.flash_file = " +
                           Path("two.bin").string() + "\n");
  // --all burns every configured camera in one run.
  const Outcome all = Torvane({config, "burn", TORVANE_SAMPLE, "--all"});
  ASSERT_EQ(all.status, 0) << all.out << all.err;
  EXPECT_NE(all.out.find("1-3.2: programming\n"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("PASS 1-3.1 /dev/video0 c22011 ("), std::string::npos) << all.out;
  // Device paths follow the order of the configuration: the first camera is /dev/video0 and the
  // second /dev/video1.
  EXPECT_NE(all.out.find("PASS 1-3.2 /dev/video1 ef3011 ("), std::string::npos) << all.out;
  const std::vector<std::uint8_t> sample = ReadBytes(TORVANE_SAMPLE);
  for (const char* file : {"one.bin", "two.bin"}) {
    const std::vector<std::uint8_t> flash = ReadBytes(Path(file));
    ASSERT_EQ(flash.size(), sample.size()) << file;
    // 0x1FFF8 is the 0x20000-byte image less its last 8 bytes, the part a burn writes.
    EXPECT_TRUE(std::equal(sample.begin(), sample.begin() + 0x1FFF8, flash.begin())) << file;
  }

  // Interrupted once both cameras are being burnt (whatever the time that took): the running burns end
  // and are counted, and no new camera is taken.
  const Outcome watch = Torvane({config, "burn", TORVANE_SAMPLE, "--watch", "--log", "log.jsonl"},
                                torvane::testsupport::Interrupt::OnceShown({"1-3.1: programming", "1-3.2: programming"}));
  // Ending on Ctrl-C is an orderly stop: exit status 0, with both burns already running counted.
  EXPECT_EQ(watch.status, 0) << watch.out << watch.err;
  EXPECT_NE(watch.err.find("No new cameras are taken"), std::string::npos) << watch.err;
  EXPECT_NE(watch.out.find("2 cameras: 2 passed, 0 failed"), std::string::npos) << watch.out;
  std::istringstream log(ReadText(Path("log.jsonl")));
  std::size_t records = 0;
  // Each line holding a pass result counts once; two shows that exactly one pass record was
  // written per camera.
  for (std::string line; std::getline(log, line);) records += line.find("\"result\":\"pass\"") != std::string::npos;
  EXPECT_EQ(records, 2u);
}

TEST_F(CommandLine, HelpNamesTheExitStatuses) {
  // --help after a command still exits with 0, and its text lists the exit statuses, including 3.
  const Outcome run = Torvane({"burn", "--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("3 no camera found"), std::string::npos);
}

}  // namespace
