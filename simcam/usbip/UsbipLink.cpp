/*
 * Serves one USB/IP connection for a simulated camera. Receive buffers socket bytes and hands each
 * complete 48-byte header, with any OUT data, to Handle, which answers unlinks at once and turns a
 * submit into a Submit. That Submit either goes straight to Carry, where the gadget answers
 * endpoint 0 and ReplySubmit writes the result, or joins waiting_ while a silence lasts or earlier
 * transfers still wait. The caller runs AnswerDue once MsUntilDue says the front is due, so held
 * transfers are carried in arrival order. The reply helpers drop Write's result; a failed write
 * shows in error_, which callers check before returning.
 */
#include "simcam/usbip/UsbipLink.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace torvane::simcam::usbip {

namespace {

// Reads four bytes as a big-endian word, the byte order of every USB/IP header field.
std::uint32_t Word(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Writes v big-endian into four bytes that must already exist at at; callers size the buffer to a
// full header first.
void PutWord(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 24);
  b[at + 1] = static_cast<std::uint8_t>(v >> 16);
  b[at + 2] = static_cast<std::uint8_t>(v >> 8);
  b[at + 3] = static_cast<std::uint8_t>(v);
}

// A transfer buffer longer than any endpoint-0 transfer of a camera is a broken stream, not a request.
constexpr std::uint32_t kMaxTransfer = 64 * 1024;
// number_of_packets of a transfer that is not isochronous.
constexpr std::uint32_t kNoPackets = 0xFFFFFFFF;

}  // namespace

UsbipLink::UsbipLink(int fd, UvcGadget& gadget, platform::Clock& clock, LinkFaults faults, std::ostream* log)
    : fd_(fd), gadget_(gadget), clock_(clock), faults_(faults), log_(log) {}

bool UsbipLink::Fail(std::string text) {
  error_ = std::move(text);
  return false;
}

bool UsbipLink::Receive(const std::uint8_t* bytes, std::size_t size) {
  pending_.insert(pending_.end(), bytes, bytes + size);
  std::size_t at = 0;
  // Each pass needs at least a whole header in hand. Handle reports 0 consumed while a submit's
  // OUT data is still short, which leaves those bytes for the next call.
  while (pending_.size() - at >= kHeaderBytes) {
    std::size_t consumed = 0;
    if (!Handle(pending_.data() + at, consumed, pending_.size() - at)) return false;
    if (consumed == 0) break;  // the rest of this message has not arrived yet
    at += consumed;
  }
  // Drops only the handled messages, in one erase, and keeps a partial message at the front.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

bool UsbipLink::Handle(const std::uint8_t* h, std::size_t& consumed, std::size_t available) {
  const std::uint32_t command = Word(h);
  const std::uint32_t seqnum = Word(h + 4);
  if (command == kCmdUnlink) {
    consumed = kHeaderBytes;
    // In an unlink, the word at offset 20 is the seqnum of the submit to cancel.
    const std::uint32_t target = Word(h + 20);
    const auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Submit& s) { return s.seqnum == target; });
    if (it == waiting_.end()) {
      ReplyUnlink(seqnum, 0);  // already answered
      return error_.empty();
    }
    waiting_.erase(it);
    if (log_) *log_ << "unlinked " << target << " (never carried out)\n";
    // -ECONNRESET reports a transfer that was removed before being carried out; that transfer
    // never gets a RET_SUBMIT.
    ReplyUnlink(seqnum, -ECONNRESET);
    return error_.empty();
  }
  if (command != kCmdSubmit) return Fail("unknown USB/IP command " + std::to_string(command));

  Submit s;
  s.seqnum = seqnum;
  s.direction = Word(h + 12);
  s.ep = Word(h + 16);
  s.length = Word(h + 24);
  const std::uint32_t packets = Word(h + 32);
  std::copy(h + 40, h + 48, s.setup);
  // Checked before waiting for the data, so a bogus length fails at once instead of being
  // buffered.
  if (s.length > kMaxTransfer) return Fail("transfer of " + std::to_string(s.length) + " bytes");
  if (packets != 0 && packets != kNoPackets) return Fail("isochronous transfer on a camera that streams nothing");
  // Only an OUT transfer carries data after its header: an OUT of 10 bytes needs 58 bytes
  // available, while an IN of 10 needs only the 48.
  const std::size_t outBytes = s.direction == kDirOut ? s.length : 0;
  if (available < kHeaderBytes + outBytes) return true;  // wait for the rest
  s.out.assign(h + kHeaderBytes, h + kHeaderBytes + outBytes);
  consumed = kHeaderBytes + outBytes;

  const std::uint64_t now = clock_.NowMs();
  // Unit requests are counted before the hold decision, so with a nonzero silentMs the request
  // that starts a silence is itself held.
  if (s.ep == 0 && UvcGadget::IsUnitTransfer(SetupPacket::FromBytes(std::span<const std::uint8_t, 8>(s.setup, 8)))) {
    ++unitRequestsSeen_;
    if (faults_.silentAtUnitRequest != 0 && unitRequestsSeen_ == faults_.silentAtUnitRequest) {
      silentUntilMs_ = now + faults_.silentMs;
      if (log_) *log_ << "silent for " << faults_.silentMs << " ms from unit request " << unitRequestsSeen_ << '\n';
    }
  }
  // A transfer is also held when the silence is over but others still wait, so it cannot overtake
  // them; its due time is then now.
  if (now < silentUntilMs_ || !waiting_.empty()) {
    s.dueMs = std::max(silentUntilMs_, now);
    waiting_.push_back(std::move(s));
    return true;
  }
  return Carry(s);
}

bool UsbipLink::Carry(const Submit& s) {
  if (s.ep != 0) {
    ReplySubmit(s.seqnum, -EPIPE, 0, {});  // the streaming endpoint: nothing is ever streamed
    return error_.empty();
  }
  const SetupPacket setup = SetupPacket::FromBytes(std::span<const std::uint8_t, 8>(s.setup, 8));
  ControlOutcome outcome = gadget_.Control(setup, s.out);
  switch (outcome.kind) {
    // No reply is written, so the transfer stays in flight, and false makes the caller drop the
    // connection.
    case ControlOutcome::Kind::Unplug:
      unplugged_ = true;
      if (log_) *log_ << "unplugged at transfer " << s.seqnum << '\n';
      return false;
    case ControlOutcome::Kind::Stall: ReplySubmit(s.seqnum, -EPIPE, 0, {}); break;
    case ControlOutcome::Kind::Answer:
      if (setup.In()) {
        ReplySubmit(s.seqnum, 0, static_cast<std::uint32_t>(outcome.data.size()), outcome.data);
      } else {
        // For an OUT transfer, the actual length is the number of bytes accepted, and no data goes
        // back.
        ReplySubmit(s.seqnum, 0, static_cast<std::uint32_t>(s.out.size()), {});
      }
      break;
  }
  return error_.empty();
}

bool UsbipLink::AnswerDue() {
  const std::uint64_t now = clock_.NowMs();
  // Stops at the first transfer not yet due, which keeps replies in arrival order.
  while (!waiting_.empty() && waiting_.front().dueMs <= now) {
    const Submit s = std::move(waiting_.front());
    waiting_.pop_front();
    if (!Carry(s)) return false;
  }
  return true;
}

int UsbipLink::MsUntilDue() {
  if (waiting_.empty()) return -1;
  const std::uint64_t now = clock_.NowMs();
  // Returns 0 when the front is already due, otherwise the whole milliseconds left.
  return waiting_.front().dueMs <= now ? 0 : static_cast<int>(waiting_.front().dueMs - now);
}

void UsbipLink::ReplySubmit(std::uint32_t seqnum, std::int32_t status, std::uint32_t actualLength,
                            const std::vector<std::uint8_t>& in) {
  std::vector<std::uint8_t> reply(kHeaderBytes, 0);
  PutWord(reply, 0, kRetSubmit);
  PutWord(reply, 4, seqnum);
  PutWord(reply, 20, static_cast<std::uint32_t>(status));
  PutWord(reply, 24, actualLength);
  reply.insert(reply.end(), in.begin(), in.end());  // the data of an IN transfer follows its header
  Write(reply);
}

void UsbipLink::ReplyUnlink(std::uint32_t seqnum, std::int32_t status) {
  std::vector<std::uint8_t> reply(kHeaderBytes, 0);
  PutWord(reply, 0, kRetUnlink);
  PutWord(reply, 4, seqnum);
  PutWord(reply, 20, static_cast<std::uint32_t>(status));
  Write(reply);
}

bool UsbipLink::Write(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a closed peer give an error return instead of raising SIGPIPE. A partial
    // send loops for the rest, and EINTR retries.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // Fail records the error; callers of ReplySubmit and ReplyUnlink see it through error_.
    if (n <= 0) return Fail("cannot write to the connection (errno " + std::to_string(errno) + ")");
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace torvane::simcam::usbip
