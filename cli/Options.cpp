/*
 * Turns the argument list, without the program name, into an Options value or an error message,
 * walking one index through it in two passes. The first pass takes global words before the
 * command: help, version, verbosity, the common frontend options and the bench options. The first
 * word that is not one of these is the command. For "image", the next word picks the subcommand,
 * and "image new" hands everything after it to the sample builder unparsed. The second pass checks
 * each option against the command's OptionRule list, fills Options through Store or Switch, and
 * then checks the combinations.
 */
#include "cli/Options.h"

#include <map>

#include "platform/CameraPlatform.h"

namespace torvane::cli {

namespace {

// Only the single-word commands are here; "image" needs a subcommand and is matched separately in
// ParseArguments. The map is a function-local static, built on the first call.
const std::map<std::string, Command>& CommandNames() {
  static const std::map<std::string, Command> names = {
      {"devices", Command::Devices}, {"burn", Command::Burn},       {"erase", Command::Erase},
      {"export", Command::Export},   {"version", Command::Version},
  };
  return names;
}

// Options each command takes, and whether they carry a value.
struct OptionRule {
  const char* name;
  bool hasValue;
};

// Burn and Export get their own rules with bench appended. Erase and Version leave `own` empty, so
// they take only bench. ImageSet and Devices return their lists directly. Every other command
// (ImageShow, ImageNew, Image, None) allows no options at all.
std::vector<OptionRule> OptionsOf(Command c) {
  // The bench options every camera command takes.
  const std::vector<OptionRule> bench = {{"--all", false}, {"--log", true}, {"--json", false}};
  std::vector<OptionRule> own;
  switch (c) {
    case Command::Burn:
      own = {{"--vid", true}, {"--pid", true}, {"--name", true}, {"--verify", true}, {"--watch", false}};
      break;
    case Command::ImageSet: return {{"--vid", true}, {"--pid", true}, {"--name", true}};
    case Command::Export: own = {{"--output", true}, {"--force", false}}; break;
    case Command::Erase:
    case Command::Version: break;
    case Command::Devices: return {{"--detail", false}, {"--json", false}};
    default: return {};
  }
  own.insert(own.end(), bench.begin(), bench.end());
  return own;
}

bool IsCameraCommand(Command c) {
  return c == Command::Devices || c == Command::Burn || c == Command::Erase || c == Command::Export ||
         c == Command::Version;
}

// ParseArguments requires exactly this many non-option words, so burn, image show and image set
// need one file and the rest need none.
std::size_t PositionalCount(Command c) {
  switch (c) {
    case Command::Burn:
    case Command::ImageShow:
    case Command::ImageSet: return 1;
    default: return 0;
  }
}

// Names reach Store and Switch only after matching OptionsOf, and an unmatched name falls through
// silently. A name added to OptionsOf therefore needs a branch here, or it is accepted and then
// dropped.
void Store(Options& o, const std::string& name, const std::string& value) {
  if (name == "--vid") o.vid = value;
  else if (name == "--pid") o.pid = value;
  else if (name == "--name") o.name = value;
  else if (name == "--verify") o.verify = value;
  else if (name == "--output") o.output = value;
  else if (name == "--log") o.log = value;
}

void Switch(Options& o, const std::string& name) {
  if (name == "--all") o.all = true;
  else if (name == "--watch") o.watch = true;
  else if (name == "--json") o.json = true;
  else if (name == "--detail") o.detail = true;
  else if (name == "--force") o.force = true;
}

// -q/--quiet and -v/--verbose, taken before the command or among its options. False: not one of them.
bool TakeVerbosity(Options& o, const std::string& a) {
  if (a == "-q" || a == "--quiet") o.verbosity = Verbosity::Quiet;
  else if (a == "-v" || a == "--verbose") o.verbosity = Verbosity::Verbose;
  else return false;
  return true;
}

}  // namespace

ParseResult ParseArguments(const std::vector<std::string>& args) {
  ParseResult result;
  Options& o = result.options;
  std::size_t i = 0;
  // Sets the message and returns a copy of `result`, so call sites write `return fail(...)`.
  // Fields already filled stay in that copy.
  auto fail = [&](std::string message) {
    result.error = std::move(message);
    return result;
  };

  // Global options come before the command: the common ones, and the bench options of camera commands.
  bool globalBench = false;
  // When the loop ends, `i` points at the first word that is not a global option, and that word is
  // read as the command.
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string error;
    if (a == "--help" || a == "-h") {
      o.help = true;
      continue;
    }
    if (a == "--version") {
      o.version = true;
      continue;
    }
    if (TakeVerbosity(o, a)) continue;
    // TakeCommonOption may advance `i` past a value it consumes. Error returns its message; No
    // lets the bench checks below look at the word.
    switch (frontend::TakeCommonOption(args, i, o, error)) {
      case frontend::OptionTaken::Yes: continue;
      case frontend::OptionTaken::Error: return fail(error);
      case frontend::OptionTaken::No: break;
    }
    if (a == "--all" || a == "--json") {
      Switch(o, a);
      globalBench = true;
    } else if (a == "--log" || a.starts_with("--log=")) {
      // For "--log=run.jsonl", the size is greater than 5, so substr(6) skips "--log=" and yields
      // "run.jsonl". A bare "--log" takes the next word, or an empty string when none is left.
      // "--log=" also gives an empty value, and both empty cases are rejected below.
      std::string value = a.size() > 5 ? a.substr(6) : (i + 1 < args.size() ? args[++i] : std::string());
      if (value.empty()) return fail("--log needs a value");
      o.log = value;
      globalBench = true;
    } else if (a.rfind("--", 0) == 0) {
      return fail("unknown option " + a);
    } else {
      break;
    }
  }
  // Running out of words with no command is accepted only for --help or --version.
  if (i == args.size()) {
    if (!o.help && !o.version) return fail("no command given");
    return result;
  }

  o.commandName = args[i++];
  if (o.commandName == "image") {
    // Help given right after "image", or earlier as a global option, sets Command::Image. The
    // image overview is then returned even if a subcommand follows.
    if (i < args.size() && (args[i] == "--help" || args[i] == "-h")) o.help = true;
    if (o.help) o.command = Command::Image;
    if (i == args.size() || o.command == Command::Image) {
      if (o.help) return result;
      return fail("image needs one of: show, set, new");
    }
    const std::string& sub = args[i++];
    o.commandName += " " + sub;
    if (sub == "show") o.command = Command::ImageShow;
    else if (sub == "set") o.command = Command::ImageSet;
    else if (sub == "new") {
      // The sample builder parses its own options (shared with torvane-sample-image).
      o.command = Command::ImageNew;
      // Parsing ends here, so none of the option or combination checks below apply to image new.
      o.rawArgs.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      return result;
    } else {
      return fail("unknown command image " + sub);
    }
  } else {
    const auto it = CommandNames().find(o.commandName);
    if (it == CommandNames().end()) return fail("unknown command " + o.commandName);
    o.command = it->second;
  }

  const auto allowed = OptionsOf(o.command);
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
      continue;
    }
    if (TakeVerbosity(o, a)) continue;
    if (a.rfind("--", 0) == 0) {
      std::string name = a;
      std::optional<std::string> value;
      // The split is at the first '=', so the value may itself contain '='. An empty "--vid=" is
      // caught by the empty-value check.
      if (const auto eq = a.find('='); eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
      }
      const OptionRule* rule = nullptr;
      // The loop does not break, but names are unique within each list, so the last match is the
      // only match.
      for (const auto& s : allowed)
        if (name == s.name) rule = &s;
      if (!rule) return fail("unknown option " + name + " for " + o.commandName);
      if (!rule->hasValue) {
        if (value) return fail(name + " takes no value");
        Switch(o, name);
        continue;
      }
      if (!value) {
        if (i + 1 >= args.size()) return fail(name + " needs a value");
        // The next word is taken as the value even when it starts with "--", so "--vid --pid"
        // stores "--pid" as the vid.
        value = args[++i];
      }
      if (value->empty()) return fail(name + " needs a value");
      Store(o, name, *value);
      continue;
    }
    // Any word not starting with "--" counts as positional, including single-dash forms other than
    // -h, -q and -v.
    o.positional.push_back(a);
  }
  // Skipping the checks below lets "burn --help" succeed without an IMAGE.
  if (o.help) return result;
  // This catches bench options given before the command. When they come after it, OptionsOf
  // already refuses them for commands that lack them.
  if (globalBench && !IsCameraCommand(o.command)) return fail("--all, --log and --json are for camera commands");
  if (o.command == Command::Devices && (o.all || !o.log.empty()))
    return fail("devices lists every device and works on none: it takes no --all or --log");
  if (o.positional.size() != PositionalCount(o.command))
    return fail(o.commandName + (PositionalCount(o.command) ? " takes one file" : " takes no file"));
  // This runs for every command, not only burn. Only the exact lowercase words pass.
  if (o.verify != "sampled" && o.verify != "full") return fail("--verify takes sampled or full");
  // These combination checks run after every option has been read, so the order in which the
  // options were given makes no difference.
  if (o.watch && o.all) return fail("--watch burns every camera already, present and to come: it takes no --all");
  if (o.watch && o.json) return fail("--watch runs until stopped: its record is the --log, not --json");
  if (o.output == "-" && o.all) return fail("--output - writes one camera's image: it takes no --all");
  if (o.output == "-" && o.json) return fail("--output - puts the image on standard output: it takes no --json");
  return result;
}

}  // namespace torvane::cli
