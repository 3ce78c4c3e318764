/*
 * Turns the tokens after the program's name into a CommandLine, or into bad usage with a reason in
 * `error`. ParseCommandLine first notes --json, then screens every token for length and text. It
 * rewrites a leading `record FILE --` into `--record FILE` and parses again, then walks the tokens
 * once, taking the first non-option word as the command and a later bare word as DEVICE. Rules
 * that need the whole line are checked after the walk.
 */
#include "app/ctl/CommandLine.h"

#include "dovod/PrintableText.h"

namespace vorn::ctl {
namespace {

// A token worth quoting back: shortened, and safe for the terminal.
std::string Quoted(const std::string& token) {
  // At most 40 bytes of the token are shown: a 100-byte token prints its first 40 bytes, made
  // printable, followed by "...".
  constexpr std::size_t kShown = 40;
  std::string shown = dovod::printable_text(token.substr(0, kShown));
  if (token.size() > kShown) shown += "...";
  return "\"" + shown + "\"";
}

// Valid UTF-8 without control characters, which no path or index holds; a backslash may separate a
// Windows path.
bool PlainText(const std::string& token) {
  // Backslashes are dropped before the comparison, so a Windows path such as C:\dir passes even if
  // printable_text rewrites them. The token is plain only when printable_text leaves the rest
  // unchanged.
  std::string without_backslashes;
  for (char c : token) {
    if (c != '\\') without_backslashes += c;
  }
  return dovod::printable_text(without_backslashes) == without_backslashes;
}

// "help", "--help" and "-h" all mean help; any other word gives kNone, which the caller reports as
// an unknown command or option.
Command CommandNamed(const std::string& name) {
  if (name == "list") return Command::kList;
  if (name == "info") return Command::kInfo;
  if (name == "update") return Command::kUpdate;
  if (name == "help" || name == "--help" || name == "-h") return Command::kHelp;
  return Command::kNone;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& tokens) {
  CommandLine line;
  // Stores the message and returns a copy of the line as parsed so far, so the caller still sees
  // json and any command already recognised.
  auto fail = [&line](std::string message) {
    line.error = std::move(message);
    return line;
  };
  // --json is looked for first, so that a bad command line is reported in the form the caller asked for.
  for (const std::string& token : tokens) {
    if (token == "--json") line.json = true;
  }
  // Every token is screened before any is interpreted, so an overlong or unprintable token is
  // reported as such even where it is also an unknown word.
  for (const std::string& token : tokens) {
    if (token.size() > kMaxTokenLength) return fail("argument longer than " + std::to_string(kMaxTokenLength) + " bytes");
    if (!PlainText(token)) return fail("argument with control characters or invalid text: " + Quoted(token));
  }
  // `record FILE -- COMMAND...` is the command line after the separator with --record FILE added.
  if (!tokens.empty() && tokens[0] == "record") {
    // FILE must be present, non-empty and must not start with '-'. Thus `record --json -- list` is
    // refused rather than recording into "--json".
    if (tokens.size() < 2 || tokens[1].empty() || tokens[1][0] == '-') return fail("record needs a FILE");
    if (tokens.size() < 3 || tokens[2] != "--") return fail("record needs -- between FILE and the command");
    std::vector<std::string> rest(tokens.begin() + 3, tokens.end());
    // Example: `record out.bin -- --json info 2` becomes `--record out.bin --json info 2` and is
    // parsed again, including the first screening pass.
    rest.insert(rest.begin(), {"--record", tokens[1]});
    return ParseCommandLine(rest);
  }
  // Each option may be given once, so these flags catch repeats; device_seen also tells info
  // without a DEVICE apart.
  bool json_seen = false;
  bool force_seen = false;
  bool device_seen = false;
  bool record_seen = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    if (token == "--json") {
      if (json_seen) return fail("--json given twice");
      json_seen = true;
    } else if (token == "--force") {
      if (force_seen) return fail("--force given twice");
      force_seen = true;
    } else if (token == "--record") {
      if (record_seen) return fail("--record given twice");
      record_seen = true;
      // FILE follows the same rule as in the `record` form. Advancing i keeps FILE from being read
      // as a command.
      if (i + 1 >= tokens.size() || tokens[i + 1].empty() || tokens[i + 1][0] == '-') return fail("--record needs a FILE");
      line.record = tokens[++i];
    } else if (token == "record" && line.command == Command::kNone) {
      return fail("record comes first: dovodctl record FILE -- COMMAND");
    } else if (line.command == Command::kNone) {
      const Command command = CommandNamed(token);
      if (command == Command::kNone) {
        if (!token.empty() && token[0] == '-') return fail("unknown option " + Quoted(token));
        return fail("unknown command " + Quoted(token));
      }
      line.command = command;
    } else if (!token.empty() && token[0] == '-') {
      return fail("unknown option " + Quoted(token));
    } else if (line.command == Command::kInfo || line.command == Command::kUpdate) {
      if (device_seen) return fail("more than one DEVICE: " + Quoted(token));
      // An empty argument can reach this point because it does not start with '-'.
      if (token.empty()) return fail("empty DEVICE");
      device_seen = true;
      line.device = token;
    } else {
      return fail("unexpected argument " + Quoted(token));
    }
  }
  // These checks come after the walk because options may stand before or after the command. update
  // without a DEVICE is accepted.
  if (line.command == Command::kNone) return fail("no command given");
  if (line.command == Command::kInfo && !device_seen) return fail("info needs a DEVICE");
  if (force_seen && line.command != Command::kUpdate) return fail("--force belongs to update only");
  if (record_seen && line.command == Command::kHelp) return fail("help records nothing");
  line.force = force_seen;
  return line;
}

// The exit statuses listed match ExitCode's values 0 to 4.
std::string UsageText() {
  return "usage: dovodctl [--json] list\n"
         "       dovodctl [--json] info DEVICE\n"
         "       dovodctl [--json] update [--force] [DEVICE]\n"
         "       dovodctl help\n"
         "       dovodctl record FILE -- COMMAND...   (or --record FILE on any command)\n"
         "DEVICE is the index that list prints (1, 2, ...) or a device's path as list prints it.\n"
         "DOVOD_REPLAY=FILE plays a recording back in place of the devices.\n"
         "Exit status: 0 done (updated), 1 failed, 2 bad usage, 3 no device, 4 nothing to do.\n";
}

}  // namespace vorn::ctl
