// The command line's argument parser, and the sample builder's options behind `image new`. Parsing
// only: no file is opened and no camera touched, whatever the words.
//
// Input: the words of a command line, each ended by a zero byte.
//
// Invariants:
//   - an accepted command line names a command (or asks for help), has the number of files its
//     command takes, a --verify of sampled or full, and a --sim-flash only with the simulated camera;
//   - "--option=value" and "--option value" mean the same, accepted or refused alike;
//   - options that `image new` accepts build an image whose identity reads back as given, with a
//     checksum that matches.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "fuzz/FuzzSupport.h"
#include "rom/RomImage.h"
#include "rom/SampleImage.h"
#include "rom/Utf.h"

namespace {

using namespace torvane;
using cli::Command;

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  while (!text.empty()) {
    const auto end = text.find('\0');
    words.emplace_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return words;
}

bool Same(const cli::Options& a, const cli::Options& b) {
  return a.help == b.help && a.simulate == b.simulate && a.simConfig == b.simConfig && a.simFlash == b.simFlash &&
         a.device == b.device && a.trace == b.trace && a.command == b.command && a.commandName == b.commandName &&
         a.positional == b.positional && a.rawArgs == b.rawArgs && a.vid == b.vid && a.pid == b.pid &&
         a.name == b.name && a.output == b.output && a.verify == b.verify;
}

std::size_t FilesTaken(Command command) {
  return command == Command::Burn || command == Command::ImageShow || command == Command::ImageSet ? 1 : 0;
}

// The words with the first "--option=value" of an option that also takes "--option value" split in two;
// nothing when there is none. Only a word in an option's place counts: one that follows "--option"
// is that option's value, whatever it looks like.
std::optional<std::vector<std::string>> SplitFirstJoinedOption(const std::vector<std::string>& words) {
  // Every option of the command line that takes a value as the next word (the bench's and the
  // simulator's included: a word after --log is its value, whatever it looks like).
  static const std::string kValued[] = {"--sim-flash", "--sim-part", "--device", "--port",   "--trace", "--log",
                                        "--vid",       "--pid",      "--name",   "--verify", "--output"};
  const auto valued = [](const std::string& name) { return std::ranges::find(kValued, name) != std::end(kValued); };
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0 && words[i - 1] == "image" && words[i] == "new") break;  // the sample builder's own words follow
    if (valued(words[i])) {
      ++i;  // its value
      continue;
    }
    const auto equals = words[i].find('=');
    if (equals == std::string::npos || !valued(words[i].substr(0, equals))) continue;
    std::vector<std::string> split(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i));
    split.push_back(words[i].substr(0, equals));
    split.push_back(words[i].substr(equals + 1));
    split.insert(split.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    return split;
  }
  return std::nullopt;
}

void CheckSampleImage(const std::vector<std::string>& rawArgs) {
  std::string error;
  const auto command = rom::ParseSampleImageArguments(rawArgs, error);
  FUZZ_CHECK(command.has_value() == error.empty(), "image new's options are accepted or say why");
  if (!command || command->help) return;
  const rom::SampleImageParams& params = command->params;
  const rom::SampleImage sample = rom::BuildSampleImage(params);
  FUZZ_CHECK(sample.problem.empty() && sample.bytes.size() == rom::kRomSize, "accepted options build an image");
  rom::RomImage image;
  image.Replace(rom::ImageBytes(sample.bytes.data(), rom::kRomSize), {});
  const rom::IdentityReadout readout = rom::ReadIdentity(image);
  FUZZ_CHECK(readout.identity.has_value(), "a built image has an identity");
  FUZZ_CHECK(readout.identity->vendorId == params.vendorId && readout.identity->productId == params.productId,
             "the ids read back");
  const std::u16string& name = params.deviceName;
  FUZZ_CHECK(readout.identity->deviceName == name.substr(0, name.find(u'\0')), "the name reads back");
  FUZZ_CHECK(readout.identity->storedCrc == readout.identity->computedCrc, "a built image's checksum matches");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words = Words(fuzz::AsText({data, size}));
  const cli::ParseResult result = cli::ParseArguments(words);
  const cli::Options& o = result.options;

  if (result.error.empty()) {
    FUZZ_CHECK(o.help || o.version || o.command != Command::None,
               "an accepted command line names a command (or asks for help or the version)");
    FUZZ_CHECK(o.simFlash.empty() || o.simulate, "a flash file belongs to the simulated camera");
    if (!o.help && !o.version && o.command != Command::ImageNew) {
      FUZZ_CHECK(o.positional.size() == FilesTaken(o.command), "a command has the files it takes");
      FUZZ_CHECK(o.verify == "sampled" || o.verify == "full", "--verify is sampled or full");
    }
    FUZZ_CHECK(!cli::HelpText(o.command).empty(), "every command has its help");
    if (o.command == Command::ImageNew) CheckSampleImage(o.rawArgs);
  }

  if (const auto split = SplitFirstJoinedOption(words)) {
    const cli::ParseResult other = cli::ParseArguments(*split);
    FUZZ_CHECK(other.error.empty() == result.error.empty(), "both forms of an option are accepted alike");
    FUZZ_CHECK(!result.error.empty() || Same(other.options, o), "both forms of an option mean the same");
  }
  return 0;
}
