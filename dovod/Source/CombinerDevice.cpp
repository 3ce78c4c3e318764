/*
 * Stands for one device made of pieces that share a combine key, kept in pieces_ keyed by each
 * piece's bits; it is whole once the OR of those bits covers expected_. The path, pid, name and
 * expected mask all come from the first piece. Reads and write notifications from the pieces are
 * relayed to this device's own subscribers. The device subscribes to its pieces only while it has
 * subscribers of its own, and reading_ and logging_writes_ record whether it does.
 * subscription_mutex_ keeps subscription changes, piece changes and destruction apart, while
 * pieces_mutex_ guards only the map, so most methods work on a copy taken by pieces_snapshot.
 */
#include "Source/CombinerDevice.h"

#include <vector>

#include "dovod/LastError.h"
#include "dovod/xLog.h"

namespace dovod {
namespace {

constexpr const char* kCombinerDeviceTag = "CombinerDevice";

}  // namespace

// first_piece is dereferenced, so it must not be null. path_ is taken from its combine key, not
// its path, and later pieces' expected masks are never compared with this one.
CombinerDevice::CombinerDevice(std::weak_ptr<IHardwareBus> bus, const std::shared_ptr<IHardwareDevice>& first_piece)
    : bus_(std::move(bus)),
      path_(first_piece->combine_key()),
      pid_(first_piece->pid()),
      product_name_(first_piece->product_name()),
      expected_(first_piece->expected_pieces()) {
  pieces_[first_piece->piece_bits()] = first_piece;
}

// All or nothing: on the first refused subscription it unsubscribes from every piece in the map.
// The saved failure is set again afterwards, so the caller reads the refusal and not whatever the
// unsubscribes left behind.
template <class E>
bool CombinerDevice::subscribe_pieces(const PieceMap& pieces) {
  for (const auto& [bits, piece] : pieces) {
    if (!Subscriber<E>::subscribe(piece, Direct)) {
      const LastError failure = last_error();
      unsubscribe_pieces<E>(pieces);
      set_last_error(failure.code, failure.system_error, failure.message);
      return false;
    }
  }
  return true;
}

template <class E>
void CombinerDevice::unsubscribe_pieces(const PieceMap& pieces) {
  for (const auto& [bits, piece] : pieces) Subscriber<E>::unsubscribe(piece);
}

CombinerDevice::~CombinerDevice() {
  // A piece that outlives this device must not relay into it while it is being torn down.
  std::lock_guard<std::mutex> subscriptions(subscription_mutex_);
  // Both kinds of subscription are dropped from every piece, whatever reading_ and logging_writes_
  // say.
  const PieceMap pieces = pieces_snapshot();
  unsubscribe_pieces<IHardwareDevice::Read>(pieces);
  unsubscribe_pieces<IHardwareDevice::Write>(pieces);
}

// Returns a copy, so callers can iterate and call into pieces without holding pieces_mutex_.
CombinerDevice::PieceMap CombinerDevice::pieces_snapshot() {
  std::lock_guard<std::mutex> lock(pieces_mutex_);
  return pieces_;
}

bool CombinerDevice::whole() {
  int got = 0;
  bool any = false;
  {
    std::lock_guard<std::mutex> lock(pieces_mutex_);
    // With expected 0x3, pieces 0x1 and 0x2 give got 0x3, which is whole, while 0x1 alone is not.
    // Bits beyond the mask are ignored, so 0x7 covers 0x3.
    for (const auto& [bits, piece] : pieces_) got |= bits;
    any = !pieces_.empty();
  }
  // An empty map is never whole, even when expected_ is 0.
  const bool result = any && (expected_ & got) == expected_;
  xLog(kCombinerDeviceTag, LOG_VERBOSE, "dovod::CombinerDevice::whole", "CombinerDevice::whole = %d (need %d, got %d)",
       result ? 1 : 0, expected_, got);
  return result;
}

bool CombinerDevice::add_piece(const std::shared_ptr<IHardwareDevice>& piece) {
  static constexpr const char* kFn = "dovod::CombinerDevice::add_piece";
  // Held for the whole call. The duplicate check and the insert below take pieces_mutex_
  // separately, and this lock, which remove_piece also takes, keeps them from being interleaved
  // with another change.
  std::lock_guard<std::mutex> subscriptions(subscription_mutex_);
  xLog(kCombinerDeviceTag, LOG_DEBUG, kFn, "CombinerDevice::add_piece enter");
  const int bits = piece->piece_bits();
  {
    std::lock_guard<std::mutex> lock(pieces_mutex_);
    // A second piece with the same bits is ignored: the first piece is kept and nothing is
    // subscribed.
    if (pieces_.count(bits)) {
      xLog(kCombinerDeviceTag, LOG_DEBUG, kFn, "CombinerDevice::add_piece keeping existing piece");
      return true;
    }
  }
  // Both subscriptions count: a refused one must not be hidden by the other succeeding.
  bool ret = true;
  // A new piece is subscribed only to the streams this device is relaying now, so its events join
  // those of the pieces already there.
  if (reading_) {
    xLog(kCombinerDeviceTag, LOG_DEBUG, kFn, "CombinerDevice::add_piece reading, so subscribing to new piece");
    ret = Subscriber<IHardwareDevice::Read>::subscribe(piece, Direct) && ret;
  }
  if (logging_writes_) {
    xLog(kCombinerDeviceTag, LOG_DEBUG, kFn, "CombinerDevice::add_piece logging writes, so subscribing to new piece");
    // The subscribe call comes first in the expression, so it always runs even after the read
    // subscription failed.
    ret = Subscriber<IHardwareDevice::Write>::subscribe(piece, Direct) && ret;
  }
  {
    std::lock_guard<std::mutex> lock(pieces_mutex_);
    // Stored even when a subscription was refused; the false result tells the caller.
    pieces_[bits] = piece;
  }
  xLog(kCombinerDeviceTag, LOG_DEBUG, kFn, "CombinerDevice::add_piece exit, ret=%d", ret ? 1 : 0);
  return ret;
}

// Returns true once the map is empty, and CombinerBus then forgets the device. A device that
// matches no piece removes nothing.
bool CombinerDevice::remove_piece(const std::shared_ptr<IHardwareDevice>& device) {
  static constexpr const char* kFn = "dovod::CombinerDevice::remove_piece";
  std::lock_guard<std::mutex> subscriptions(subscription_mutex_);
  xLog(kCombinerDeviceTag, LOG_DEBUG, kFn, "CombinerDevice::remove_piece enter");
  const std::string path = device->path();
  std::vector<std::pair<int, std::shared_ptr<IHardwareDevice>>> gone;
  for (const auto& [bits, piece] : pieces_snapshot()) {
    // Matched by path rather than by pointer, so a different object for the same node still
    // removes every piece with that path.
    if (piece->path() == path) gone.emplace_back(bits, piece);
  }
  bool empty = false;
  {
    std::lock_guard<std::mutex> lock(pieces_mutex_);
    for (const auto& [bits, piece] : gone) pieces_.erase(bits);
    empty = pieces_.empty();
  }
  for (const auto& [bits, piece] : gone) {
    xLog(kCombinerDeviceTag, LOG_DEBUG, kFn, "CombinerDevice::remove_piece erasing piece from device");
    Subscriber<IHardwareDevice::Read>::unsubscribe(piece);
    Subscriber<IHardwareDevice::Write>::unsubscribe(piece);
    // Unsubscribing and closing happen outside pieces_mutex_, on pieces already taken out of the
    // map.
    piece->close();
  }
  xLog(kCombinerDeviceTag, LOG_DEBUG, kFn, "CombinerDevice::remove_piece exit, is_empty=%d", empty ? 1 : 0);
  return empty;
}

bool CombinerDevice::open() {
  for (const auto& [bits, piece] : pieces_snapshot()) {
    // Stops at the first piece that will not open; pieces opened before it stay open.
    if (!piece->open()) {
      xLog(kCombinerDeviceTag, LOG_WARNING, "dovod::CombinerDevice::open", "CombinerDevice::open exit (false, could not open a piece of device)");
      return false;
    }
  }
  xLog(kCombinerDeviceTag, LOG_DEBUG, "dovod::CombinerDevice::open", "CombinerDevice::open exit (true)");
  return true;
}

void CombinerDevice::close() {
  for (const auto& [bits, piece] : pieces_snapshot()) piece->close();
}

bool CombinerDevice::fail_write(ErrorCode code, unsigned long system_error) {
  // Write subscribers see the failure with an empty report.
  Producer<IHardwareDevice::Write>::produce(
      [code, system_error](IHardwareDevice::Write* s) { s->onWrite({}, code, static_cast<unsigned>(system_error)); },
      "CombinerDevice::Write::onWrite");
  // Write handlers may have used this thread's record; the caller reads the write's failure.
  set_last_error(code, system_error);
  // Returns false so that callers can write return fail_write(...).
  return false;
}

bool CombinerDevice::write(Bytes report, bool blocking) {
  static constexpr const char* kFn = "dovod::CombinerDevice::write";
  // Only a blocking write opens the pieces first; a non-blocking one goes straight to the pieces
  // as they are.
  if (blocking && !open()) {
    xLog(kCombinerDeviceTag, LOG_WARNING, kFn, "CombinerDevice::write open failed");
    const LastError failure = last_error();
    return fail_write(failure.code, failure.system_error);
  }
  xLog(kCombinerDeviceTag, LOG_VERBOSE, kFn, "CombinerDevice::write enter");
  for (const auto& [bits, piece] : pieces_snapshot()) {
    // Pieces are tried in ascending bit order, skipping those whose report length is too short.
    // With a 20-byte report and pieces of length 7 and 20, the 20-byte one gets the write. Both
    // sizes are widened to long long before the comparison.
    if (static_cast<long long>(piece->report_length()) < static_cast<long long>(report.size())) continue;
    // The report is moved, so only this one piece ever receives it, and its result is final.
    const bool ok = piece->write(std::move(report), blocking);
    if (ok) {
      xLog(kCombinerDeviceTag, LOG_VERBOSE, kFn, "CombinerDevice::write exit (true, wrote to device)");
    } else {
      xLog(kCombinerDeviceTag, LOG_WARNING, kFn, "CombinerDevice::write exit (false, failed to write to device)");
    }
    return ok;
  }
  xLog(kCombinerDeviceTag, LOG_WARNING, kFn, "CombinerDevice::write exit (false, WriteExceedsCollectionSize)");
  // Also reached when there are no pieces at all.
  return fail_write(ErrorCode::WriteExceedsCollectionSize, 0);
}

bool CombinerDevice::verify_connection_following_timeout() {
  bool all = true;
  for (const auto& [bits, piece] : pieces_snapshot()) {
    // Every piece is checked, even after one has failed.
    if (!piece->verify_connection_following_timeout()) {
      xLog(kCombinerDeviceTag, LOG_WARNING, "dovod::CombinerDevice::verify_connection_following_timeout",
           "CombinerDevice::verify_connection_following_timeout() returning false");
      all = false;
    }
  }
  return all;
}

int CombinerDevice::command_timeout_ms() {
  const PieceMap pieces = pieces_snapshot();
  // Taken from the piece with the lowest bits, or from the base class's value when there are no
  // pieces.
  return pieces.empty() ? IHardwareDevice::command_timeout_ms() : pieces.begin()->second->command_timeout_ms();
}

bool CombinerDevice::subscribe(Subscriber<IHardwareDevice::Read>* s, int delivery) {
  // Held so that reading_ and the piece subscriptions change in step with add_piece, remove_piece
  // and unsubscribe.
  std::lock_guard<std::mutex> subscriptions(subscription_mutex_);
  return Producer<IHardwareDevice::Read>::subscribe(s, delivery);
}

bool CombinerDevice::on_subscribe(Subscriber<IHardwareDevice::Read>*) {
  // Only the first read subscriber subscribes to the pieces. A refusal leaves reading_ false, and
  // subscribe_pieces has already undone the partial work.
  if (reading_) return true;
  if (!subscribe_pieces<IHardwareDevice::Read>(pieces_snapshot())) {
    xLog(kCombinerDeviceTag, LOG_ERROR, "dovod::CombinerDevice::on_subscribe",
         "CombinerDevice::on_subscribe exit (false, could not subscribe to read a piece)");
    return false;
  }
  reading_ = true;
  return true;
}

void CombinerDevice::unsubscribe(Subscriber<IHardwareDevice::Read>* s) {
  std::lock_guard<std::mutex> subscriptions(subscription_mutex_);
  Producer<IHardwareDevice::Read>::unsubscribe(s);
  if (!reading_) return;
  // The piece subscriptions are dropped only when the last subscriber leaves.
  if (Producer<IHardwareDevice::Read>::subscriber_count() > 0) {
    xLog(kCombinerDeviceTag, LOG_DEBUG, "dovod::CombinerDevice::on_unsubscribe",
         "CombinerDevice::on_unsubscribe exit, still subscribers remaining");
    return;
  }
  unsubscribe_pieces<IHardwareDevice::Read>(pieces_snapshot());
  reading_ = false;
}

bool CombinerDevice::subscribe(Subscriber<IHardwareDevice::Write>* s, int delivery) {
  std::lock_guard<std::mutex> subscriptions(subscription_mutex_);
  return Producer<IHardwareDevice::Write>::subscribe(s, delivery);
}

bool CombinerDevice::on_subscribe(Subscriber<IHardwareDevice::Write>*) {
  // Works the same way as the read stream, using logging_writes_.
  if (logging_writes_) return true;
  if (!subscribe_pieces<IHardwareDevice::Write>(pieces_snapshot())) {
    xLog(kCombinerDeviceTag, LOG_ERROR, "dovod::CombinerDevice::on_subscribe",
         "CombinerDevice::on_subscribe exit (false, could not subscribe to writes from a piece)");
    return false;
  }
  logging_writes_ = true;
  return true;
}

void CombinerDevice::unsubscribe(Subscriber<IHardwareDevice::Write>* s) {
  std::lock_guard<std::mutex> subscriptions(subscription_mutex_);
  Producer<IHardwareDevice::Write>::unsubscribe(s);
  if (!logging_writes_) return;
  // As for reads, the piece subscriptions go only with the last write subscriber.
  if (Producer<IHardwareDevice::Write>::subscriber_count() > 0) {
    xLog(kCombinerDeviceTag, LOG_DEBUG, "dovod::CombinerDevice::on_unsubscribe",
         "CombinerDevice::on_unsubscribe exit, still subscribers remaining");
    return;
  }
  unsubscribe_pieces<IHardwareDevice::Write>(pieces_snapshot());
  logging_writes_ = false;
}

void CombinerDevice::onRead(Bytes report, bool relayed, unsigned error, unsigned length) {
  xLog(kCombinerDeviceTag, LOG_VERBOSE, "dovod::CombinerDevice::onRead", "CombinerDevice::onRead producing read event");
  // Reads from every piece merge into one stream without naming the piece. The report is moved
  // into the lambda, and the other values are passed on unchanged.
  Producer<IHardwareDevice::Read>::produce(
      [report = std::move(report), relayed, error, length](IHardwareDevice::Read* s) {
        s->onRead(report, relayed, error, length);
      },
      "CombinerDevice::Read::onRead");
}

void CombinerDevice::onWrite(Bytes report, ErrorCode error, unsigned system_error) {
  // Write notifications from the pieces are relayed to this device's subscribers with the same
  // values.
  Producer<IHardwareDevice::Write>::produce(
      [report = std::move(report), error, system_error](IHardwareDevice::Write* s) {
        s->onWrite(report, error, system_error);
      },
      "CombinerDevice::Write::onWrite");
}

}  // namespace dovod
