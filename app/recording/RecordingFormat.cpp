/*
 * Turns recorded events into one line of space-separated fields each and reads such a text back
 * into a Recording. FormatEvent and ParseEvent are inverses per kind of event: a timestamp, the
 * kind word, then the kind's own fields. ParseRecording checks the whole text first (size, line
 * ends, printable ASCII, header and version), then feeds each other line through Split, Fields and
 * ParseEvent, and lets a Checker enforce the rules spanning lines. The first fault stops the parse
 * and is reported with its line number; an empty text, one over kMaxFileBytes or one without an
 * end line is rejected.
 */
#include "app/recording/RecordingFormat.h"

#include <charconv>
#include <limits>
#include <set>

namespace vorn::recording {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

const char* KindWord(EventKind kind) {
  switch (kind) {
    case EventKind::kBus: return "bus";
    case EventKind::kDevice: return "device";
    case EventKind::kList: return "list";
    case EventKind::kPlug: return "plug";
    case EventKind::kUnplug: return "unplug";
    case EventKind::kConnect: return "connect";
    case EventKind::kDisconnect: return "disconnect";
    case EventKind::kPower: return "power";
    case EventKind::kOpen: return "open";
    case EventKind::kClose: return "close";
    case EventKind::kWrite: return "write";
    case EventKind::kWritten: return "written";
    case EventKind::kRead: return "read";
    case EventKind::kVerify: return "verify";
    case EventKind::kRandom: return "random";
    case EventKind::kEnd: return "end";
  }
  return "";
}

std::optional<EventKind> KindNamed(std::string_view word) {
  // Tries each kind from 0 through kEnd against its word, so a kind word and its lookup stay in
  // step.
  for (int k = 0; k <= static_cast<int>(EventKind::kEnd); ++k) {
    const auto kind = static_cast<EventKind>(k);
    if (word == KindWord(kind)) return kind;
  }
  return std::nullopt;
}

std::string Hex(const dovod::Bytes& bytes) {
  // An empty report is written as "-", so that the field never vanishes from the line.
  if (bytes.empty()) return "-";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (dovod::Byte b : bytes) {
    // Two lowercase digits per byte, high nibble first: {0x0A, 0xFF} becomes "0aff".
    text += kHexDigits[b >> 4];
    text += kHexDigits[b & 0x0F];
  }
  return text;
}

// Text values keep every byte: anything but printable ASCII, and the characters that delimit
// fields, is written as %XX.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Space is escaped because it separates fields, and '=' because an attribute splits at its
    // first '='; for example "a b=c" becomes "a%20b%3dc".
    if (b > 0x20 && b < 0x7F && c != '%' && c != '=') {
      out += c;
    } else {
      out += '%';
      out += kHexDigits[b >> 4];
      out += kHexDigits[b & 0x0F];
    }
  }
  return out;
}

std::string Outcome(const RecordedEvent& e) {
  if (e.ok) return "ok";
  // A failure carries both numbers, for example "failed 3 5" for code 3 and system error 5, in the
  // order outcome() reads them back.
  return "failed " + std::to_string(e.code) + " " + std::to_string(e.system_error);
}

int HexValue(char c) {
  // Accepts both cases, though the writers here emit only lowercase; any other character gives -1.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one line's fields; each parse step names the fault it finds.
class Fields {
 public:
  explicit Fields(std::vector<std::string_view> tokens) : tokens_(std::move(tokens)) {}

  bool done() const { return next_ >= tokens_.size(); }
  std::size_t left() const { return tokens_.size() - next_; }
  // An empty view once all tokens are used.
  std::string_view peek() const { return done() ? std::string_view{} : tokens_[next_]; }

  bool word(std::string_view& out) {
    if (done()) return fail("a field is missing");
    out = tokens_[next_++];
    return true;
  }

  template <class T>
  bool number(T& out, T max, int base = 10) {
    std::string_view text;
    if (!word(text)) return false;
    return parse_number(text, out, max, base);
  }

  template <class T>
  bool parse_number(std::string_view text, T& out, T max, int base = 10) {
    bool negative = false;
    // A leading '-' is taken only for signed types; for an unsigned type it reaches the digit
    // check and fails as a bad number.
    if (std::numeric_limits<T>::is_signed && !text.empty() && text[0] == '-') {
      negative = true;
      text.remove_prefix(1);
    }
    // More than 20 digits is refused before the loop, and an empty field, or a lone "-", as well.
    if (text.empty() || text.size() > 20) return fail("bad number");
    std::uint64_t magnitude = 0;
    for (char c : text) {
      const int digit = HexValue(c);
      if (digit < 0 || digit >= base) return fail("bad number");
      magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
      // Checked after each digit, so the magnitude never exceeds max + 1 before the next multiply
      // and cannot overflow 64 bits for the limits used here. Negative numbers may reach max + 1:
      // for int with max 2147483647, "-2147483648" passes and "2147483648" does not.
      if (magnitude > static_cast<std::uint64_t>(max) + (negative ? 1u : 0u)) return fail("number out of range");
    }
    if (negative) {
      out = static_cast<T>(-static_cast<std::int64_t>(magnitude));
    } else {
      out = static_cast<T>(magnitude);
    }
    return true;
  }

  bool device(unsigned& id) {
    // Device ids run from 1 to kMaxDevices; 0 is kept for "no device".
    if (!number(id, kMaxDevices)) return false;
    if (id == 0) return fail("device id 0");
    return true;
  }

  bool hex(dovod::Bytes& out) {
    std::string_view text;
    if (!word(text)) return false;
    out.clear();
    // "-" is the empty report that Hex writes, so it decodes to no bytes.
    if (text == "-") return true;
    if (text.size() % 2 != 0) return fail("hexadecimal report of odd length");
    // The length is checked before decoding, so an over-long report allocates nothing.
    if (text.size() / 2 > kMaxReportBytes) return fail("report longer than " + std::to_string(kMaxReportBytes) + " bytes");
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
      const int high = HexValue(text[i]);
      const int low = HexValue(text[i + 1]);
      if (high < 0 || low < 0) return fail("bad hexadecimal digit in a report");
      out.push_back(static_cast<dovod::Byte>(high << 4 | low));
    }
    return true;
  }

  bool outcome(RecordedEvent& e) {
    std::string_view word_;
    if (!word(word_)) return false;
    if (word_ == "ok") {
      e.ok = true;
      return true;
    }
    if (word_ != "failed") return fail("expected ok or failed");
    e.ok = false;
    // Code and system error must both follow "failed"; "ok" takes no numbers.
    return number(e.code, std::numeric_limits<int>::max()) && number(e.system_error, 0xFFFFFFFFul);
  }

  bool text(std::string_view escaped, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < escaped.size(); ++i) {
      if (escaped[i] != '%') {
        out += escaped[i];
        continue;
      }
      // An escape needs two characters after '%': "%4" at the end fails here, "%41" decodes to one
      // byte.
      if (i + 2 >= escaped.size()) return fail("cut %-escape");
      const int high = HexValue(escaped[i + 1]);
      const int low = HexValue(escaped[i + 2]);
      if (high < 0 || low < 0) return fail("bad %-escape");
      out += static_cast<char>(high << 4 | low);
      i += 2;
    }
    // The limit applies to the decoded text, so escapes do not count against it three times.
    if (out.size() > kMaxTextBytes) return fail("text longer than " + std::to_string(kMaxTextBytes) + " bytes");
    return true;
  }

  bool fail(std::string message) {
    // Only the first message is kept, so the error names the earliest fault, not a later one from
    // a caller that also fails.
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  const std::string& error() const { return error_; }

 private:
  std::vector<std::string_view> tokens_;
  std::size_t next_ = 0;
  std::string error_;
};

bool ParseAttributes(Fields& f, DeviceAttributes& a) {
  // The attributes take every remaining token; keys may come in any order, each at most once.
  std::set<std::string_view> seen;
  bool has_path = false;
  while (!f.done()) {
    std::string_view token;
    // Cannot fail here, because the loop runs only while tokens remain.
    f.word(token);
    const std::size_t eq = token.find('=');
    if (eq == std::string_view::npos) return f.fail("attribute without =");
    const std::string_view key = token.substr(0, eq);
    const std::string_view value = token.substr(eq + 1);
    if (!seen.insert(key).second) return f.fail("attribute given twice");
    const int kIntMax = std::numeric_limits<int>::max();
    bool ok = true;
    if (key == "path") {
      ok = f.text(value, a.path);
      has_path = true;
    } else if (key == "name") {
      ok = f.text(value, a.name);
    } else if (key == "key") {
      ok = f.text(value, a.combine_key);
    } else if (key == "pid") {
      // The pid is hexadecimal, as FormatEvent writes it, with no prefix.
      ok = f.parse_number(value, a.pid, 0xFFFFFFFFu, 16);
    } else if (key == "bus") {
      ok = f.parse_number(value, a.bus_type, kIntMax);
    } else if (key == "slot") {
      ok = f.parse_number(value, a.slot_value, kIntMax);
    } else if (key == "index") {
      ok = f.parse_number(value, a.device_index, kIntMax);
    } else if (key == "timeout") {
      ok = f.parse_number(value, a.command_timeout_ms, kIntMax);
    } else if (key == "transport") {
      ok = f.parse_number(value, a.transport_detail, kIntMax);
    } else if (key == "receiver") {
      ok = f.parse_number(value, a.receiver_detail, kIntMax);
    } else if (key == "pieces") {
      ok = f.parse_number(value, a.piece_bits, kIntMax);
    } else if (key == "expected") {
      ok = f.parse_number(value, a.expected_pieces, kIntMax);
    } else if (key == "length") {
      ok = f.parse_number(value, a.report_length, kIntMax);
    } else {
      return f.fail("unknown attribute");
    }
    if (!ok) return false;
  }
  // Only the path is required; attributes not given keep their default values.
  if (!has_path) return f.fail("device without a path");
  return true;
}

// The rules that span lines: declared devices, a write's outcome before the next write of its
// device, the bus first and the end last.
class Checker {
 public:
  // Called after ParseEvent succeeds; the event is pushed only when this returns true.
  bool accept(RecordedEvent& e, Recording& recording, Fields& f) {
    if (recording.events.empty() && e.kind != EventKind::kBus) return f.fail("the recording must start with its bus line");
    if (!recording.events.empty() && e.kind == EventKind::kBus) return f.fail("a second bus line");
    // Equal times are allowed; only a step back in time is refused.
    if (!recording.events.empty() && e.time_us < recording.events.back().time_us) return f.fail("time goes backwards");
    switch (e.kind) {
      case EventKind::kDevice:
        // A repeated device line replaces the earlier attributes of that id rather than failing.
        recording.devices[e.device] = e.attributes;
        break;
      case EventKind::kList:
        for (unsigned id : e.listed)
          if (!declared(recording, id, f)) return false;
        break;
      case EventKind::kWrite:
        if (!declared(recording, e.device, f)) return false;
        // The set holds each device with a write still awaiting its outcome, so a second write
        // line before the written line is refused.
        if (!pending_.insert(e.device).second) return f.fail("a write before the outcome of the device's last write");
        break;
      case EventKind::kWritten:
        if (!declared(recording, e.device, f)) return false;
        if (!pending_.erase(e.device)) return f.fail("an outcome without its write");
        break;
      case EventKind::kBus:
      case EventKind::kPower:
      case EventKind::kRandom:
        break;
      case EventKind::kEnd:
        if (!pending_.empty()) return f.fail("the recording ends with a write without its outcome");
        break;
      default:
        // Every other kind names a device, which must have had a device line earlier.
        if (!declared(recording, e.device, f)) return false;
        break;
    }
    return true;
  }

 private:
  static bool declared(const Recording& recording, unsigned id, Fields& f) {
    if (recording.devices.count(id)) return true;
    return f.fail("device " + std::to_string(id) + " used before its device line");
  }

  std::set<unsigned> pending_;
};

bool ParseEvent(Fields& f, RecordedEvent& e) {
  // Every line starts with its time in microseconds, bounded by kMaxTimeUs.
  if (!f.number(e.time_us, kMaxTimeUs)) return false;
  std::string_view word;
  if (!f.word(word)) return false;
  const std::optional<EventKind> kind = KindNamed(word);
  if (!kind) return f.fail("unknown event");
  e.kind = *kind;
  switch (e.kind) {
    case EventKind::kBus: {
      std::string_view flag;
      if (!f.word(flag)) return false;
      if (flag != "combiner=0" && flag != "combiner=1") return f.fail("expected combiner=0 or combiner=1");
      e.ok = flag == "combiner=1";
      // The software id is optional, matching FormatEvent, which leaves it out when it is 0; its
      // value is capped at 15.
      if (!f.done()) {
        std::string_view swid;
        f.word(swid);
        if (swid.substr(0, 5) != "swid=") return f.fail("expected swid=");
        if (!f.parse_number(swid.substr(5), e.value, 15)) return false;
      }
      break;
    }
    case EventKind::kDevice:
      if (!f.device(e.device) || !ParseAttributes(f, e.attributes)) return false;
      break;
    case EventKind::kList:
      if (!f.outcome(e)) return false;
      // A failed list carries only its outcome; device ids follow only an ok list.
      if (e.ok) {
        // Counted before parsing, so an over-long list fails without reading its ids.
        if (f.left() > kMaxDevices) return f.fail("too many devices listed");
        while (!f.done()) {
          unsigned id = 0;
          if (!f.device(id)) return false;
          e.listed.push_back(id);
        }
      }
      break;
    case EventKind::kPlug:
    case EventKind::kUnplug:
    case EventKind::kConnect:
    case EventKind::kDisconnect:
    case EventKind::kClose:
      if (!f.device(e.device)) return false;
      break;
    case EventKind::kPower: {
      std::string_view state;
      if (!f.word(state)) return false;
      if (state != "standby" && state != "resume") return f.fail("expected standby or resume");
      e.ok = state == "standby";
      break;
    }
    case EventKind::kOpen:
    case EventKind::kWritten:
      if (!f.device(e.device) || !f.outcome(e)) return false;
      break;
    case EventKind::kWrite:
      if (!f.device(e.device) || !f.hex(e.report)) return false;
      break;
    case EventKind::kRead:
      if (!f.device(e.device) || !f.number(e.length, static_cast<unsigned>(kMaxReportBytes)) || !f.hex(e.report))
        return false;
      // After the report, "relayed" and "error=N" may follow in any order; an option given twice
      // is accepted and the last error value wins.
      while (!f.done()) {
        std::string_view option;
        f.word(option);
        if (option == "relayed") {
          e.relayed = true;
        } else if (option.substr(0, 6) == "error=") {
          if (!f.parse_number(option.substr(6), e.system_error, 0xFFFFFFFFul)) return false;
        } else {
          return f.fail("unknown read option");
        }
      }
      break;
    case EventKind::kVerify: {
      std::string_view answer;
      if (!f.device(e.device) || !f.word(answer)) return false;
      if (answer != "yes" && answer != "no") return f.fail("expected yes or no");
      e.ok = answer == "yes";
      break;
    }
    case EventKind::kRandom:
      if (!f.number(e.value, std::numeric_limits<int>::max())) return false;
      break;
    case EventKind::kEnd:
      break;
  }
  // Any kind that leaves tokens unread fails here, so no field is silently ignored.
  if (!f.done()) return f.fail("unexpected field");
  return true;
}

std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  // Splits at each single space, so two spaces in a row or a trailing space yield an empty token,
  // which then fails in whichever step reads it.
  while (start <= line.size()) {
    const std::size_t space = line.find(' ', start);
    const std::size_t end = space == std::string_view::npos ? line.size() : space;
    tokens.push_back(line.substr(start, end - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return tokens;
}

}  // namespace

std::string HeaderLine() { return std::string(kHeader) + " " + std::to_string(kVersion); }

std::string FormatEvent(const RecordedEvent& e) {
  std::string line = std::to_string(e.time_us) + " " + KindWord(e.kind);
  // Built for every kind but appended only by those that name a device.
  const std::string id = " " + std::to_string(e.device);
  switch (e.kind) {
    case EventKind::kBus:
      line += e.ok ? " combiner=1" : " combiner=0";
      if (e.value != 0) line += " swid=" + std::to_string(e.value);
      break;
    case EventKind::kDevice: {
      const DeviceAttributes& a = e.attributes;
      char pid[16];
      // Written in hexadecimal so that the parser, which reads pid in base 16, gets the same
      // value.
      const auto end = std::to_chars(pid, pid + sizeof pid, a.pid, 16).ptr;
      line += id + " path=" + Escaped(a.path) + " name=" + Escaped(a.name) + " key=" + Escaped(a.combine_key) +
              " pid=" + std::string(pid, end) + " bus=" + std::to_string(a.bus_type) +
              " slot=" + std::to_string(a.slot_value) + " index=" + std::to_string(a.device_index) +
              " timeout=" + std::to_string(a.command_timeout_ms) + " transport=" + std::to_string(a.transport_detail) +
              " receiver=" + std::to_string(a.receiver_detail) + " pieces=" + std::to_string(a.piece_bits) +
              " expected=" + std::to_string(a.expected_pieces) + " length=" + std::to_string(a.report_length);
      break;
    }
    case EventKind::kList:
      line += " " + Outcome(e);
      if (e.ok)
        for (unsigned listed : e.listed) line += " " + std::to_string(listed);
      break;
    case EventKind::kPlug:
    case EventKind::kUnplug:
    case EventKind::kConnect:
    case EventKind::kDisconnect:
    case EventKind::kClose:
      line += id;
      break;
    case EventKind::kPower:
      line += e.ok ? " standby" : " resume";
      break;
    case EventKind::kOpen:
    case EventKind::kWritten:
      line += id + " " + Outcome(e);
      break;
    case EventKind::kWrite:
      line += id + " " + Hex(e.report);
      break;
    case EventKind::kRead:
      line += id + " " + std::to_string(e.length) + " " + Hex(e.report);
      if (e.relayed) line += " relayed";
      // A zero system error is left out, and the parser's default of 0 restores it.
      if (e.system_error != 0) line += " error=" + std::to_string(e.system_error);
      break;
    case EventKind::kVerify:
      line += id + (e.ok ? " yes" : " no");
      break;
    case EventKind::kRandom:
      line += " " + std::to_string(e.value);
      break;
    case EventKind::kEnd:
      break;
  }
  return line;
}

std::optional<Recording> ParseRecording(std::string_view text, RecordingError* error) {
  RecordingError ignored;
  // A null error pointer is allowed; messages then go to a local that is discarded.
  RecordingError& out = error ? *error : ignored;
  auto fail = [&out](std::size_t line, std::string message) -> std::optional<Recording> {
    out.line = line;
    out.message = std::move(message);
    return std::nullopt;
  };
  // The size is checked before anything else, so an oversized text is never scanned.
  if (text.size() > kMaxFileBytes) return fail(0, "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
  if (text.empty()) return fail(0, "empty file");

  Recording recording;
  Checker checker;
  bool ended = false;
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    ++number;
    const std::size_t feed = text.find('\n', start);
    // Every line, the last included, must end in '\n', so a text cut mid-line is told apart from a
    // complete one.
    if (feed == std::string_view::npos) return fail(number, "truncated: the last line has no line end");
    std::string_view line = text.substr(start, feed - start);
    start = feed + 1;
    // Measured before a trailing '\r' is stripped, so CRLF lines count their '\r' toward the
    // limit.
    if (line.size() > kMaxLineLength) return fail(number, "line longer than " + std::to_string(kMaxLineLength) + " characters");
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (char c : line) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b >= 0x7F) return fail(number, "a character that is not printable ASCII");
    }
    if (number == 1) {
      const std::string_view header(kHeader);
      if (line.substr(0, header.size() + 1) != std::string(kHeader) + " ") return fail(1, "not a recording: no dovod-recording header");
      Fields version({line.substr(header.size() + 1)});
      int value = 0;
      if (!version.number(value, 1000000)) return fail(1, "not a recording: bad version in the header");
      if (value != kVersion) {
        return fail(1, "recording version " + std::to_string(value) + " is not supported (this tool reads version " +
                           std::to_string(kVersion) + ")");
      }
      continue;
    }
    // Blank lines and lines starting with '#' are skipped anywhere after the header, even before
    // the bus line or after the end.
    if (line.empty() || line[0] == '#') continue;
    if (ended) return fail(number, "a line after the end");
    if (recording.events.size() >= kMaxEvents) return fail(number, "more than " + std::to_string(kMaxEvents) + " events");
    Fields fields(Split(line));
    RecordedEvent event;
    // Each event keeps the number of its text line, counting skipped lines too.
    event.line = number;
    if (!ParseEvent(fields, event) || !checker.accept(event, recording, fields)) return fail(number, fields.error());
    ended = event.kind == EventKind::kEnd;
    recording.events.push_back(std::move(event));
  }
  // A text that stops after its last complete line, with no end event, counts as truncated.
  if (!ended) return fail(number, "truncated: the recording has no end line");
  return recording;
}

std::string Describe(const RecordingError& error) {
  if (error.line == 0) return error.message;
  return "line " + std::to_string(error.line) + ": " + error.message;
}

}  // namespace vorn::recording
