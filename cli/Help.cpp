// The help texts: of the whole program, and of each command and sub-command.
#include "cli/Options.h"
#include "rom/SampleImage.h"

namespace torvane::cli {

// Each call builds its text by concatenating strings. A command's text is its own lines, then
// `bench` for the commands that take the bench options, then `common`, so the exit-status
// paragraph closes every help text. Command::None, and any value no case returns for, falls
// through to the program's general usage.
std::string HelpText(Command command) {
  // This paragraph only describes the exit statuses to the user; the statuses themselves are set
  // wherever the command is run.
  const std::string common =
      "Exit status: 0 success; 1 the operation failed (why, and whether the flash is partly written,\n"
      "on standard error); 2 bad usage or bad input file (a ROM file without the signature too);\n"
      "3 no camera found (or the one named by --device or --port is not there); 130 interrupted\n"
      "(Ctrl-C or SIGTERM: the operation stops at its next request, temporary files are removed).\n"
      "With --all: 0 when every camera passed, 1 when any failed, 3 when none was found.\n";
  // Appended only to burn, erase, export and version. Devices lists its own --json and no --all or
  // --log, matching OptionsOf and the devices check in ParseArguments.
  const std::string bench =
      "  --all          every qualifying camera at once, one worker each; a progress row per camera,\n"
      "                 then PASS PORT ... or FAIL PORT CAUSE for each and a summary\n"
      "  --log FILE     append one JSON record per camera and operation to FILE\n"
      "  --json         the result as one JSON document on standard output (texts on standard error)\n";
  switch (command) {
    case Command::Devices:
      // Only --detail and --json are listed, the two rules OptionsOf gives devices.
      return "Usage: torvane [global options] devices [--detail] [--json]\n"
             "Lists every video input device in discovery order with its name, device path, USB port\n"
             "and the USB vendor:product id it enumerated with, and whether it qualifies (the\n"
             "extension-unit node found or the fallback node used, and the chip id read).\n"
             "  --detail       also each qualifying camera's flash part and size (by identification\n"
             "                 alone: nothing is changed) and its firmware version fields\n"
             "  --json         the listing as one JSON document on standard output\n" + common;
    case Command::Burn:
      // The options named here mirror OptionsOf(Command::Burn): --vid, --pid, --name and --verify
      // carry a value, --watch is a switch, and --all, --log and --json come from `bench`.
      return "Usage: torvane [global options] burn IMAGE [--vid HEX] [--pid HEX] [--name TEXT]\n"
             "                                      [--verify sampled|full] [--all | --watch]\n"
             "                                      [--log FILE] [--json]\n"
             "Loads IMAGE (131072 bytes), applies the USB identity (the image's own, or the options'),\n"
             "with a fresh CRC, and burns it. The image file itself is never changed.\n"
             "  --vid, --pid   up to four hexadecimal digits, with or without 0x\n"
             "  --name         at most 31 UTF-16 code units\n"
             "  --verify full     read back and compare every group after programming (the default);\n"
             "                    a group that differs is read once more before it counts\n"
             "  --verify sampled  only the dialog's check: one group in 128\n"
             "  --watch        the production loop: burns every qualifying camera present, then each\n"
             "                 one as it is plugged in, beside those running; a camera that stays\n"
             "                 plugged is burnt once. Ctrl-C stops taking cameras and waits for the\n"
             "                 running burns; a second Ctrl-C aborts them.\n" + bench + common;
    case Command::Erase:
      return "Usage: torvane [global options] erase [--all] [--log FILE] [--json]\n"
             "Erases the flash and checks that it reads blank.\n" + bench + common;
    case Command::Export:
      return "Usage: torvane [global options] export [--output FILE|-] [--force] [--all] [--log FILE]\n"
             "                                        [--json]\n"
             "Reads the whole flash into FILE (default: the name built from the firmware information,\n"
             "in the current directory). The flash is read twice and compared; the file is written only\n"
             "when every byte read the same. With --all each camera's file is named from its firmware\n"
             "information and its port (NAME-port1-2_3.src), in the directory --output names (default:\n"
             "the current one). A flash that reads blank (all 0xFF) or all 0x00 is exported with a\n"
             "warning on standard error.\n"
             "  --output -     the image on standard output (every text on standard error)\n"
             "  --force        replace a file that exists (refused otherwise, before the camera is\n"
             "                 touched); its owner and group are kept\n" + bench + common;
    case Command::Version:
      return "Usage: torvane [global options] version [--all] [--log FILE] [--json]\n"
             "Prints the firmware information fields, one a line.\n" + bench + common;
    case Command::Image:
      // ParseArguments gives Command::Image when --help comes before or right after "image", so
      // this overview is shown then, even if a subcommand follows.
      return "Usage: torvane image show IMAGE\n"
             "       torvane image set IMAGE [--vid HEX] [--pid HEX] [--name TEXT]\n"
             "       torvane image new OUTPUT [options]\n"
             "Works on ROM image files; no camera is touched. 'torvane image SUB --help' for each.\n"
             "  show           the signature, header fields, identity, and whether the stored CRC matches\n"
             "  set            changes the identity and saves the file in place\n"
             "  new            builds a sample image of our own\n" + common;
    case Command::ImageShow:
      // Reached only with help given after the subcommand, as in "image show --help".
      return "Usage: torvane image show IMAGE\n"
             "Shows the signature, header fields, identity, and whether the stored CRC matches.\n" + common;
    case Command::ImageSet:
      return "Usage: torvane image set IMAGE [--vid HEX] [--pid HEX] [--name TEXT]\n"
             "Patches the identity with a fresh CRC and saves IMAGE in place (atomically; its\n"
             "permissions, owner and group are kept).\n"
             "  --vid, --pid   up to four hexadecimal digits, with or without 0x\n"
             "  --name         at most 31 UTF-16 code units\n" + common;
    case Command::ImageNew:
      // The option list comes from rom::SampleImageOptionsHelp(), because image new hands its
      // arguments to the sample builder unparsed. The blank line separates the description from
      // that list.
      return "Usage: torvane image new OUTPUT [options]\nBuilds a sample image of our own.\n\n" +
             rom::SampleImageOptionsHelp() + "\n" + common;
    // None leaves the switch and gets the general usage below.
    case Command::None: break;
  }
  // kCommonOptionsHelp documents the options TakeCommonOption accepts before the command. Wrapping
  // it in std::string lets the literals before and after it be joined with +, and the program's
  // own global switches follow it.
  return "Usage: torvane [global options] COMMAND [options]\n"
         "\n"
         "Commands:\n"
         "  devices            list video input devices and whether each qualifies\n"
         "  burn IMAGE         burn a ROM image into the camera's flash\n"
         "  erase              erase the flash and check it reads blank\n"
         "  export             read the whole flash into a file\n"
         "  version            print the firmware version fields\n"
         "  image show IMAGE   show a ROM image's header and identity\n"
         "  image set IMAGE    change a ROM image's identity and save it\n"
         "  image new OUTPUT   build a sample ROM image\n"
         "\n"
         "Global options:\n" +
         std::string(frontend::kCommonOptionsHelp) +
         "  --all, --log FILE, --json   the bench options of the camera commands (COMMAND --help)\n"
         "  -q, --quiet          only the errors and the final result\n"
         "  -v, --verbose        also each step's requests and time\n"
         "  --version            the version, build and platform of this program\n"
         "  -h, --help           this text; COMMAND --help for a command's own\n"
         "\n" + common;
}

}  // namespace torvane::cli
