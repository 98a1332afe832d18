/*
 * Runs the peer protocol with one remote endpoint: a sync handshake, then the running exchange of
 * compressed inputs, acknowledgements, quality reports and keep-alives over a shared Udp. Outgoing
 * messages pass through SendMsg into _send_queue, and incoming ones through OnMsg and HandleMsg.
 * Optional simulated latency and out-of-order sending act on both queues. OnLoopPoll, called by
 * the Poll, pumps the queues and drives the timers of the current state. Received inputs and state
 * changes reach the backend as Events pulled with GetEvent. Init must run before anything is sent.
 */
#include "rollback/udp_protocol.h"

#include <arpa/inet.h>
#include <cstring>
#include <sys/random.h>

#include "rollback/rollback_log.h"
#include "rollback/rollback_platform.h"

namespace Rollback {

namespace {

// Index widths of the input encoding: 4 bits address the 16 bits of an input up to 2 bytes or the
// bytes of one up to 16 bytes, and 8 bits anything larger.
int BitIndexWidth(int size) { return size < 3 ? 4 : 8; }
int ByteIndexWidth(int size) { return size < 17 ? 4 : 8; }

// Walks one encoded input without applying it: the new bit offset, or -1 when the encoding runs
// past `total` bits or names a bit or byte outside `size`.
int CheckEncodedInput(const uint8_t* bits, int offset, int total, int size) {
    // Reads `n` bits least-significant first, taking bit `offset % 8` of byte `offset / 8` and
    // advancing `offset`. Running past `total` gives -1 with nothing consumed.
    auto read = [&](int n) -> int {
        if (offset + n > total) return -1;
        unsigned v = 0;
        for (int i = 0; i < n; ++i, ++offset) v |= unsigned((bits[offset / 8] >> (offset % 8)) & 1) << i;
        return int(v);
    };
    int changed = read(1);
    // A clear first bit means the input is unchanged and takes only that one bit.
    if (changed <= 0) return changed < 0 ? -1 : offset;
    const int mode = read(2);
    if (mode < 0) return -1;
    // Modes 0 and 1 are lists of changes, each a 'more' bit, an index and a value: a bit index
    // with a 1-bit value, or a byte index with an 8-bit value. With size 2 in mode 0, each change
    // costs 1 + 4 + 1 = 6 bits, and indices of 16 and up fail.
    if (mode == 0 || mode == 1) {
        for (;;) {
            const int more = read(1);
            if (more < 0) return -1;
            if (!more) return offset;
            const int index = read(mode == 0 ? BitIndexWidth(size) : ByteIndexWidth(size));
            if (index < 0 || index >= (mode == 0 ? size * 8 : size)) return -1;
            if (read(mode == 0 ? 1 : 8) < 0) return -1;
        }
    }
    // Any other mode carries the whole input raw, size * 8 bits.
    return offset + size * 8 > total ? -1 : offset + size * 8;
}

}  // namespace

uint32_t SystemRandom32() {
    uint32_t value = 0;
    // Retried until getrandom fills all four bytes, since a short or interrupted call returns
    // less.
    while (getrandom(&value, sizeof(value), 0) != ssize_t(sizeof(value))) {
    }
    return value;
}

UdpProtocol::UdpProtocol() : _clock(&RollbackPlatform::GetCurrentTimeMS) {
    // These are simulation settings. A positive network delay routes both directions through the
    // timed queues, and the out-of-order percent lets PumpSendQueue hold packets back.
    _send_latency = RollbackPlatform::GetConfigInt("rollback_network_delay");
    _oop_percent = RollbackPlatform::GetConfigInt("rollback_oop_percent");
    for (auto& status : _peer_connect_status) {
        status.disconnected = 0;
        status.generation = 0;
        // -1 marks that no frame is known for that player yet.
        status.last_frame = -1;
    }
    _last_received_input.generation = _last_sent_input.generation = _last_acked_input.generation = 0;
}

UdpProtocol::~UdpProtocol() = default;

void UdpProtocol::Init(Udp* udp, Poll& poll, int queue, unsigned int ip, unsigned short port,
                       UdpMsg::connect_status* status, int* first_valid_frames, unsigned int relay_session) {
    _udp = udp;
    _queue = queue;
    _local_connect_status = status;
    _first_valid_frames = first_valid_frames;
    _relay_session = relay_session;
    _peer_addr.sin_family = AF_INET;
    _peer_addr.sin_addr.s_addr = ip;
    // `ip` is stored as given, so it must already be in network order, as ParseAddress produces
    // it; only the port is converted here.
    _peer_addr.sin_port = htons(port);
    do {
        _magic_number = uint16_t(SystemRandom32());
    } while (_magic_number == 0);
    poll.RegisterLoop(this);
}

void UdpProtocol::Synchronize() {
    if (!_udp) return;
    _current_state = Syncing;
    // Each matching SyncReply uses up one round trip, and the handshake ends when this count
    // reaches 0.
    _sync.roundtrips_remaining = NUM_SYNC_PACKETS;
    _sync.received_request = false;
    SendSyncRequest();
}

void UdpProtocol::SetStartState(int frame) {
    _start_frame = frame;
    // Setting all three frames to frame - 1 makes `frame` the first one sent, expected and
    // acknowledged. For example, a start frame of 100 leaves all three at 99.
    _last_sent_input.frame = _last_received_input.frame = _last_acked_input.frame = frame - 1;
}

void UdpProtocol::SendSyncRequest() {
    _sync.random = SystemRandom32();
    _sync.last_request_time = Now();
    UdpMsg msg(UdpMsg::SyncRequest);
    msg.u.sync_request.random_request = _sync.random;
    SendMsg(msg);
}

void UdpProtocol::SendInput(GameInput& input) {
    // Inputs before _start_frame, or sent outside the Running state, are dropped without being
    // queued.
    if (!_udp || _current_state != Running || input.frame < _start_frame) return;
    _timesync.add_local_frames_ahead(input, _local_frame_advantage);
    _pending_output.push_back(input);
    // Every unacknowledged input is resent with each new one, so a lost datagram is covered by the
    // next.
    SendPendingOutput();
}

void UdpProtocol::SendPendingOutput() {
    UdpMsg msg(UdpMsg::Input);
    auto& in = msg.u.input;
    if (!_pending_output.empty()) {
        const GameInput& first = _pending_output.front();
        in.generation = first.generation;
        // Only a start frame travels; the receiver numbers the decoded inputs consecutively from
        // it.
        in.start_frame = uint32_t(first.frame);
        in.input_size = uint8_t(first.size);
        // The first input is encoded against the last acknowledged one of its generation only.
        GameInput previous = _last_acked_input;
        // A new generation or input size has no shared base, so encoding starts from a cleared
        // input, as OnInput does on a generation change.
        if (previous.generation != first.generation || previous.size != first.size) {
            previous = first;
            previous.clear();
        }
        BitVectorWriter writer(in.bits, UDP_MSG_MAX_INPUT_BITS);
        for (const GameInput& input : _pending_output) {
            // One message carries a single generation and size; later inputs wait for a later
            // message.
            if (input.generation != first.generation || input.size != first.size) break;
            uint8_t scratch[UDP_MSG_MAX_INPUT_BYTES] = {};
            BitVectorWriter probe(scratch, UDP_MSG_MAX_INPUT_BITS);
            GameInputCompressor::EncodeGameInput(input, previous, probe);
            // Each input is first encoded into scratch to learn its length, so the real writer
            // never takes an input that would reach the 4096-bit limit Encode refuses.
            if (writer.Offset() + probe.Offset() >= UDP_MSG_MAX_INPUT_BITS) break;
            GameInputCompressor::EncodeGameInput(input, previous, writer);
            previous = input;
            // _last_sent_input advances only for inputs that actually went into the message.
            _last_sent_input = input;
        }
        in.num_bits = uint16_t(writer.Offset());
    }
    // These fields are filled even with no inputs queued: an empty Input message still carries the
    // acknowledgement, the disconnect request and the local connect status.
    in.ack_generation = _last_received_input.generation;
    in.ack_frame = _last_received_input.frame;
    in.disconnect_requested = _current_state == Disconnected;
    if (_local_connect_status) memcpy(in.peer_connect_status, _local_connect_status, sizeof(in.peer_connect_status));
    SendMsg(msg);
}

void UdpProtocol::SendInputAck() {
    UdpMsg msg(UdpMsg::InputAck);
    // An acknowledgement on its own; the peer's ClearAcked drops its pending inputs up to this
    // pair.
    msg.u.input_ack.ack_generation = _last_received_input.generation;
    msg.u.input_ack.ack_frame = _last_received_input.frame;
    SendMsg(msg);
}

bool UdpProtocol::GetEvent(Event& e) {
    if (_event_queue.empty()) return false;
    e = _event_queue.front();
    _event_queue.pop_front();
    return true;
}

void UdpProtocol::QueueEvent(const Event& e) {
    if (e.type == Event::Synchronized) Log("%s (event: Synchronized).\n", "Queuing event");
    _event_queue.push_back(e);
}

uint32_t UdpProtocol::SimulatedDelay() {
    const uint32_t latency = uint32_t(_send_latency);
    // Only called when _send_latency is positive, which the modulo needs. For a latency of 30, the
    // result lies between 30*2/3 = 20 and 59*2/3 = 39 ms.
    return (latency + _simulation_random() % latency) * 2 / 3;
}

bool UdpProtocol::OnLoopPoll() {
    if (!_udp) return true;
    const uint32_t now = Now();
    // Due incoming messages are handled before the timers below, so their effects count on this
    // poll.
    PumpReceiveQueue();
    PumpSendQueue();
    switch (_current_state) {
    case Syncing:
        // Resends when no reply came within SYNC_RETRY_INTERVAL. OnSyncRequest zeroes
        // last_request_time, so the peer's first request triggers an immediate resend.
        if (_sync.last_request_time + SYNC_RETRY_INTERVAL < now) {
            Log("No luck syncing after %d ms... Re-queueing sync packet.\n", int(SYNC_RETRY_INTERVAL));
            SendSyncRequest();
        }
        break;
    case Synchronized: Log("Synchronized.\n"); break;
    case Running: {
        // A zero time means never sent, so the first Running poll resends pending output at once.
        // Resetting the timer makes the next resend wait RUNNING_RETRY_INTERVAL.
        if (!_running.last_input_packet_recv_time || _running.last_input_packet_recv_time + RUNNING_RETRY_INTERVAL < now) {
            Log("Haven't exchanged packets in a while (last received:%d  last sent:%d).  Resending.\n",
                _last_received_input.frame, _last_sent_input.frame);
            SendPendingOutput();
            _running.last_input_packet_recv_time = now;
        }
        if (!_running.last_quality_report_time || _running.last_quality_report_time + QUALITY_REPORT_INTERVAL < now) {
            UdpMsg msg(UdpMsg::QualityReport);
            msg.u.quality_report.ping = now;
            msg.u.quality_report.frame_rate = int8_t(_local_frame_rate);
            msg.u.quality_report.frame_delay = uint8_t(_local_frame_delay);
            SendMsg(msg);
            _running.last_quality_report_time = now;
        }
        if (!_running.last_network_stats_interval || _running.last_network_stats_interval + NETWORK_STATS_INTERVAL < now) {
            const uint32_t elapsed = now - _stats_start_time;
            const float seconds = elapsed ? float(elapsed) / 1000.0f : 1.0f;
            // The 28 bytes per packet stand for the IPv4 and UDP headers (20 + 8), which
            // PayloadSize leaves out.
            const float total = float(_bytes_sent + _packets_sent * 28);
            _kbps_sent = int(total / seconds / 1024.0f);
            Log("Network Stats -- Bandwidth: %.2f KBps   Packets Sent: %5d (%.2f pps)   KB Sent: %.2f    UDP Overhead: %.2f %%.\n",
                double(_kbps_sent), _packets_sent, double(float(_packets_sent) / seconds), double(total / 1024.0f),
                total > 0 ? double(_packets_sent * 28 * 100.0f / total) : 0.0);
            _running.last_network_stats_interval = now;
        }
        // SendMsg updates _last_send_time, so any outgoing message postpones the keep-alive.
        if (_last_send_time && _last_send_time + KEEP_ALIVE_INTERVAL < now) {
            Log("Sending keep alive packet\n");
            UdpMsg msg(UdpMsg::KeepAlive);
            SendMsg(msg);
        }
        if (_disconnect_timeout && _disconnect_notify_start && !_disconnect_notify_sent &&
            _last_recv_time + _disconnect_notify_start < now) {
            Log("Endpoint has stopped receiving packets for %d ms.  Sending notification.\n", int(_disconnect_notify_start));
            Event e(Event::NetworkInterrupted);
            // The event reports the time left until disconnect. For example, a 5000 ms timeout
            // with a 750 ms notify start gives 4250.
            e.network_interrupted.disconnect_timeout = int(_disconnect_timeout - _disconnect_notify_start);
            QueueEvent(e);
            _disconnect_notify_sent = true;
        }
        // Fires once; _disconnect_event_sent also keeps OnInput from queuing a second Disconnected
        // event.
        if (_disconnect_timeout && _last_recv_time + _disconnect_timeout < now && !_disconnect_event_sent) {
            Log("Endpoint has stopped receiving packets for %d ms.  Disconnecting.\n", int(_disconnect_timeout));
            QueueEvent(Event(Event::Disconnected));
            _disconnect_event_sent = true;
        }
        break;
    }
    case Disconnected:
        if (_shutdown_timeout < now) {
            Log("Shutting down udp connection.\n");
            // With _udp cleared, OnLoopPoll returns at once and HandlesMsg claims nothing, so the
            // endpoint goes quiet.
            _udp = nullptr;
            _shutdown_timeout = 0;
        }
        break;
    }
    return true;
}

void UdpProtocol::SendMsg(UdpMsg& msg) {
    msg.Log("send");
    _packets_sent++;
    _last_send_time = Now();
    // Bytes are counted when queued, so delayed or held datagrams already appear in the stats.
    _bytes_sent += msg.PayloadSize() + UDP_MSG_HEADER_SIZE;
    msg.hdr.magic = _magic_number;
    // The sequence is fixed at queue time, so the out-of-order path can deliver a lower number
    // after higher ones, and HandleMsg then drops it.
    msg.hdr.sequence_number = _next_send_seq++;
    _send_queue.push_back(QueueEntry{Now(), _peer_addr, msg});
    PumpSendQueue();
}

void UdpProtocol::SendDatagram(QueueEntry& entry) {
    // Session and queue are stamped at send time on every datagram, including the held
    // out-of-order one.
    entry.msg.hdr.relay_session = _relay_session;
    entry.msg.hdr.queue = uint8_t(_queue);
    uint8_t buffer[UDP_MSG_MAX_SIZE];
    const int length = entry.msg.Encode(buffer, sizeof(buffer));
    if (length > 0 && _udp)
        _udp->SendTo(reinterpret_cast<const char*>(buffer), length, 0, reinterpret_cast<const sockaddr*>(&entry.dest),
                     sizeof(entry.dest));
}

void UdpProtocol::PumpSendQueue() {
    while (!_send_queue.empty()) {
        QueueEntry& entry = _send_queue.front();
        // A fresh random delay is drawn on each check. The front entry blocks those behind it,
        // which keeps their order.
        if (_send_latency > 0 && Now() < entry.queue_time + SimulatedDelay()) break;
        // At most one packet is held at a time. It leaves the queue now and is sent by the block
        // below once _oo_send_time passes, up to latency*10 + 999 ms later (0-999 ms with no
        // latency).
        if (_oop_percent > 0 && !_oo_packet_held && int(_simulation_random() % 100) < _oop_percent) {
            const uint32_t delay = _simulation_random() % uint32_t(_send_latency * 10 + 1000);
            Log("creating rogue oop (seq: %d  delay: %d)\n", entry.msg.hdr.sequence_number, int(delay));
            _oo_send_time = Now() + delay;
            _oo_packet = entry;
            _oo_packet_held = true;
        } else {
            SendDatagram(entry);
        }
        _send_queue.pop_front();
    }
    if (_oo_packet_held && _oo_send_time < Now()) {
        Log("sending rogue oop!");
        SendDatagram(_oo_packet);
        _oo_packet_held = false;
    }
}

void UdpProtocol::PumpReceiveQueue() {
    // queue_time here is the delivery time OnMsg computed, not the arrival time.
    while (!_receive_queue.empty() && _receive_queue.front().queue_time <= Now()) {
        // Copied before pop_front, which destroys the entry.
        const UdpMsg msg = _receive_queue.front().msg;
        _receive_queue.pop_front();
        HandleMsg(msg);
    }
}

bool UdpProtocol::HandlesMsg(const sockaddr_in& from, const UdpMsg* msg) const {
    if (!_udp) return false;
    // With a relay session, the match is on the low byte of the header's relay_session against
    // this queue, instead of the sender's address and port.
    if (_relay_session) return uint8_t(msg->hdr.relay_session & 0xFFu) == uint8_t(_queue);
    return _peer_addr.sin_addr.s_addr == from.sin_addr.s_addr && _peer_addr.sin_port == from.sin_port;
}

void UdpProtocol::OnMsg(const UdpMsg* msg, int) {
    if (_send_latency > 0) {
        _receive_queue.push_back(QueueEntry{Now() + SimulatedDelay(), _peer_addr, *msg});
        return;
    }
    HandleMsg(*msg);
}

void UdpProtocol::HandleMsg(const UdpMsg& msg) {
    const bool sync = msg.hdr.type == UdpMsg::SyncRequest || msg.hdr.type == UdpMsg::SyncReply;
    if (!sync) {
        if (msg.hdr.magic != _remote_magic_number) {
            msg.Log("recv rejecting");
            return;
        }
        // Sequence numbers wrap at 65536, and an unsigned difference above 0x8000 means the
        // message is behind the last one seen. With last 10, sequence 9 gives 65535 and is
        // dropped; with last 65535, sequence 2 gives 3 and passes.
        const uint16_t skipped = uint16_t(msg.hdr.sequence_number - _next_recv_seq);
        if (skipped > 0x8000) {
            Log("dropping out of order packet (seq: %d, last seq:%d)\n", msg.hdr.sequence_number, _next_recv_seq);
            return;
        }
    }
    // Sync messages carry no checked magic: once play runs, one from anyone must not move the
    // sequence, or the peer's own messages would all look out of order.
    if (!sync || _current_state != Running) _next_recv_seq = msg.hdr.sequence_number;
    msg.Log("recv");
    bool handled = false;
    switch (msg.hdr.type) {
    case UdpMsg::SyncRequest: handled = OnSyncRequest(msg); break;
    case UdpMsg::SyncReply: handled = OnSyncReply(msg); break;
    case UdpMsg::Input: handled = OnInput(msg); break;
    case UdpMsg::QualityReport: handled = OnQualityReport(msg); break;
    case UdpMsg::QualityReply: handled = OnQualityReply(msg); break;
    case UdpMsg::KeepAlive: handled = true; break;
    case UdpMsg::InputAck: handled = OnInputAck(msg); break;
    default: return;
    }
    // Only messages a handler accepted refresh _last_recv_time, so rejected or stray traffic
    // cannot keep a silent link alive.
    if (handled) {
        _last_recv_time = Now();
        if (_disconnect_notify_sent && _current_state == Running) {
            QueueEvent(Event(Event::NetworkResumed));
            _disconnect_notify_sent = false;
        }
    }
}

bool UdpProtocol::OnSyncRequest(const UdpMsg& msg) {
    if (_current_state == Disconnected) {
        Log("Ignoring sync request as current_state is Disconnected.\n");
        return false;
    }
    // Until the handshake ends the remote magic is 0 and any endpoint may sync; after that only
    // the known one may.
    if (_remote_magic_number != 0 && msg.hdr.magic != _remote_magic_number) {
        Log("Ignoring sync request from unknown endpoint (%d != %d).\n", msg.hdr.magic, _remote_magic_number);
        return false;
    }
    UdpMsg reply(UdpMsg::SyncReply);
    reply.u.sync_reply.random_reply = msg.u.sync_request.random_request;
    SendMsg(reply);
    if (!_sync.received_request) {
        _sync.received_request = true;
        // Zeroing the timer makes the next OnLoopPoll retry check pass, so this side sends its own
        // request right away.
        _sync.last_request_time = 0;
    }
    return true;
}

bool UdpProtocol::OnSyncReply(const UdpMsg& msg) {
    if (_current_state != Syncing) {
        Log("Ignoring SyncReply while not synching.\n");
        // Replies that arrive outside syncing count as received traffic only when they come from
        // the known peer.
        return msg.hdr.magic == _remote_magic_number;
    }
    // A reply must echo the current random value, so replies to earlier requests are ignored.
    if (msg.u.sync_reply.random_reply != _sync.random) {
        Log("sync reply %d != %d.  Keep looking...\n", int(msg.u.sync_reply.random_reply), int(_sync.random));
        return false;
    }
    if (!_connected) {
        QueueEvent(Event(Event::Connected));
        _connected = true;
    }
    Log("Checking sync state (%d round trips remaining).\n", _sync.roundtrips_remaining);
    if (--_sync.roundtrips_remaining == 0) {
        Log("Synchronized!\n");
        QueueEvent(Event(Event::Synchronized));
        _current_state = Running;
        // A start frame given before the handshake ended (a late join) still holds.
        _last_received_input.frame = _start_frame > 0 ? _start_frame - 1 : -1;
        // The peer's magic is taken from the final reply; from then on, non-sync messages without
        // it are rejected.
        _remote_magic_number = msg.hdr.magic;
    } else {
        Event e(Event::Synchronizing);
        e.synchronizing.total = NUM_SYNC_PACKETS;
        // The count is the number of round trips completed so far, total minus remaining.
        e.synchronizing.count = NUM_SYNC_PACKETS - _sync.roundtrips_remaining;
        QueueEvent(e);
        SendSyncRequest();
    }
    return true;
}

bool UdpProtocol::OnInput(const UdpMsg& msg) {
    const auto& in = msg.u.input;
    if (in.disconnect_requested) {
        // Guarded so the Disconnected event is queued only once, a flag shared with the timeout
        // path in OnLoopPoll.
        if (_current_state != Disconnected && !_disconnect_event_sent) {
            Log("Disconnecting endpoint on remote request.\n");
            QueueEvent(Event(Event::Disconnected));
            _disconnect_event_sent = true;
        }
    } else if (_local_connect_status) {
        // Kept as the peer sent it: the backend reads each player's last frame as this peer sees it.
        memcpy(_peer_connect_status, in.peer_connect_status, sizeof(_peer_connect_status));
        for (int p = 0; p < UDP_MSG_MAX_PLAYERS; ++p) {
            auto& local = _local_connect_status[p];
            const auto& remote = in.peer_connect_status[p];
            // A remote disconnect flag is taken only once this side's last frame for the player
            // reaches that player's first valid frame, when such a table is given.
            if (!_first_valid_frames || local.last_frame >= _first_valid_frames[p])
                local.disconnected = local.disconnected | remote.disconnected;
            // A newer generation replaces the player's frame outright; within one generation, the
            // last frame only moves forward.
            if (remote.generation > local.generation) {
                local.generation = remote.generation;
                local.last_frame = remote.last_frame;
            } else if (remote.last_frame > local.last_frame) {
                local.last_frame = remote.last_frame;
            }
        }
    }
    if (in.num_bits > 0) {
        const int start = int(in.start_frame);
        // A false return here means the message does not refresh the receive time, and its
        // acknowledgement is not applied either.
        if (start < _start_frame) return false;
        if (_expected_input_size && in.input_size != _expected_input_size) return false;
        // The whole encoding must decode within its bits and input size before any of it is used.
        int offset = 0;
        while (offset < in.num_bits) {
            offset = CheckEncodedInput(in.bits, offset, in.num_bits, in.input_size);
            if (offset < 0) return false;
        }
        GameInput received = _last_received_input;
        // A new generation restarts numbering at start - 1 from a cleared base input, matching the
        // base the sender uses.
        if (in.generation != received.generation) {
            received.generation = in.generation;
            received.frame = start - 1;
            received.size = in.input_size;
            received.clear();
        }
        received.size = in.input_size;
        // Frames must follow without a gap. With the last received frame at 10, a message starting
        // at 12 is refused, while one starting at 8 is accepted and its frames up to 10 are
        // skipped.
        if (start > received.frame + 1) return false;
        BitVectorReader reader(in.bits, in.num_bits);
        int frame = start;
        bool any_new = false;
        while (reader.Offset() < in.num_bits) {
            const bool is_new = frame > received.frame;
            // Old frames are still decoded because each input is encoded against the one before
            // it, so the reader must move past them. Only new frames become events.
            GameInputCompressor::DecodeGameInput(received, reader, is_new);
            if (!is_new) {
                Log("Skipping past frame:(%d, %d) current is (%d, %d).\n", in.generation, frame, received.generation,
                    _last_received_input.frame);
            } else {
                received.frame = frame;
                _last_received_input = received;
                _running.last_input_packet_recv_time = Now();
                char text[256];
                received.desc(text, sizeof(text));
                Log("Sending frame (%d, %d) to queue %d (%s).\n", received.generation, frame, _queue, text);
                Event e(Event::Input);
                e.input = received;
                QueueEvent(e);
                any_new = true;
            }
            ++frame;
        }
        if (any_new) _running.last_input_packet_recv_time = Now();
    }
    ClearAcked(in.ack_generation, in.ack_frame);
    return true;
}

void UdpProtocol::ClearAcked(int ack_generation, int ack_frame) {
    while (!_pending_output.empty()) {
        const GameInput& front = _pending_output.front();
        // Entries are compared by generation first, then frame, and popping stops at the first one
        // after the acknowledged pair.
        if (front.generation < ack_generation || (front.generation == ack_generation && front.frame <= ack_frame)) {
            Log("Throwing away acked pending output frame (%d, %d)\n", front.generation, front.frame);
            // The last popped input becomes the base that SendPendingOutput encodes the next
            // message against.
            _last_acked_input = front;
            _pending_output.pop_front();
        } else {
            break;
        }
    }
}

bool UdpProtocol::OnInputAck(const UdpMsg& msg) {
    ClearAcked(msg.u.input_ack.ack_generation, msg.u.input_ack.ack_frame);
    return true;
}

bool UdpProtocol::OnQualityReport(const UdpMsg& msg) {
    UdpMsg reply(UdpMsg::QualityReply);
    // Echoes the peer's timestamp so the peer can measure its round trip in OnQualityReply.
    reply.u.quality_reply.pong = msg.u.quality_report.ping;
    SendMsg(reply);
    _peer_frame_rate = msg.u.quality_report.frame_rate;
    _peer_frame_delay = msg.u.quality_report.frame_delay;
    return true;
}

bool UdpProtocol::OnQualityReply(const UdpMsg& msg) {
    // pong is this side's own earlier Now(), and unsigned subtraction keeps the difference right
    // across clock wrap.
    _round_trip_time = int(Now() - msg.u.quality_reply.pong);
    return true;
}

void UdpProtocol::Disconnect() {
    _connected = false;
    _current_state = Disconnected;
    // OnLoopPoll keeps the endpoint in the Disconnected state until this time, then drops _udp.
    _shutdown_timeout = Now() + SHUTDOWN_TIMER;
}

bool UdpProtocol::GetPeerConnectStatus(int player, int* frame) const {
    *frame = _peer_connect_status[player].last_frame;
    return !_peer_connect_status[player].disconnected;
}

void UdpProtocol::ResetPeerConnectStatus(int player) {
    _peer_connect_status[player].disconnected = 0;
    _peer_connect_status[player].generation = 0;
    _peer_connect_status[player].last_frame = -1;
}

void UdpProtocol::GetNetworkStats(NetworkStats& stats) const {
    stats.send_queue_len = int32_t(_pending_output.size());
    stats.ping = _round_trip_time;
    stats.kbps_sent = _kbps_sent;
    stats.local_frames_behind = _local_frame_advantage;
}

void UdpProtocol::SetLocalFrameDelay(int local_frame, int local_frame_delay) {
    _local_frame_delay = local_frame_delay;
    // With no frame received yet there is nothing to estimate from, so only the delay is stored.
    if (_last_received_input.frame < 0) return;
    // Estimates the peer's current frame: its last received frame plus the frames it ran since, at
    // its reported rate, over the time since that input plus half the round trip. With a 100 ms
    // round trip, a rate of 60 and 50 ms since an input at frame 100: (50 + 50) * 60 / 1000 = 6,
    // giving 106.
    const int remote_frame = int((Now() - _running.last_input_packet_recv_time + uint32_t(_round_trip_time / 2)) *
                                 uint32_t(_peer_frame_rate) / 1000u) +
                             _last_received_input.frame;
    // Adds half the round trip at 60 frames per second to the local frame, then subtracts the
    // estimate. Continuing the example, local frame 110 gives 110 + 3 - 106 = 7.
    _local_frame_advantage = local_frame + (_round_trip_time / 2) * 60 / 1000 - remote_frame;
}

void UdpProtocol::OnNewGeneration(int generation) {
    // A cleared base makes the next message encode its first input from scratch.
    _last_acked_input.clear();
    for (auto it = _pending_output.begin(); it != _pending_output.end();) {
        // Walks from the front and stops at the first entry already in `generation`; entries
        // before it are removed or kept according to their frame.
        if (it->generation == generation) break;
        if (it->frame >= generation) {
            Log("Throwing away old generation pending output frame (%d, %d)\n", it->generation, it->frame);
            it = _pending_output.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace Rollback
