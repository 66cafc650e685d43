// The datagrams of a network game: their layout on the wire, and the one
// reader and writer for them. The session sends and reads nothing else; the
// reader trusts nothing of what arrives (a fuzzer drives it).
#pragma once
#include <cstddef>
#include <cstdint>

// Every datagram starts with these 12 bytes, in every protocol version:
//   0  "SWNP"            magic
//   4  u8  version       NET_PROTOCOL_VERSION of the sender
//   5  u8  type          NetPacketType
//   6  u16 reserved      0
//   8  u32 session       the host's session number (0 in a HELLO)
// Numbers are little-endian. What follows depends on the type:
//
// HELLO   guest -> host, until a WELCOME or REFUSE comes back
//   u32 nonce            the guest's own random number, echoed by the answer
//   u64 pack_hash, u64 pack_size   FNV-1a 64 of the pack file's bytes, its size
//   u8 warp_length, warp bytes; u8 hero_length, hero bytes (printable ASCII;
//   0: the option was not given)
//   zero bytes up to NET_HELLO_SIZE: no answer the host gives is larger than
//   the question, so the host cannot be used to multiply anyone's traffic
// WELCOME host -> guest: the session is offered. Its session number is the
//   challenge: the guest answers at once with an INPUT of that number (no
//   entries yet), and only that answer, from the address the WELCOME went
//   to, gives the guest its seat. A HELLO from a forged address never sees
//   the number, so it cannot take the seat.
//   u32 nonce; u64 pack_hash; u64 pack_size
//   u8  delay            input delay in frames from frame 0 on
//   i32 games_finished   the host's count (it decides which sets are offered)
//   u8 warp_length, warp; u8 hero_length, hero: the host's, which both play
// REFUSE  host -> guest
//   u32 nonce; u8 reason (NetRefusal); u8 host_version;
//   u64 pack_hash; u64 pack_size (the host's)
// INPUT   both ways, once a frame, and again while a peer waits
//   u32 ack              every frame below this one of the receiver's own
//                        input has arrived at the sender
//   u32 first            the frame of the first entry
//   u16 count            entries, at most NET_MAX_ENTRIES
//   u8  flags            NET_FLAG_*
//   held runs            until `count` entries are covered: u16 held bits,
//                        u8 run length (1-255) of frames holding them
//   milliseconds         NET_FLAG_TIME only (the host): `count` values, each
//                        one byte below 255, or 255 then a u16
//   u32 send_time        the sender's millisecond clock
//   u32 echo_time        the last send_time the sender had from the receiver
//   u16 echo_age         milliseconds the sender held that echo before sending
//   NET_FLAG_DELAY: u32 delay_frame, u8 delay (the host announces, the guest
//                        repeats what it has taken on)
//   NET_FLAG_CHECK: u32 check_frame, u64 world hash, u32 tick count there
// BYE     both ways: u8 reason (NetByeReason); sent three times over, as
//   one may be lost
// Nothing may follow the last field.

constexpr uint8_t NET_MAGIC[4] = {'S', 'W', 'N', 'P'};
// 2: the padded HELLO and the WELCOME's challenge.
constexpr uint8_t NET_PROTOCOL_VERSION = 2;
constexpr uint32_t NET_HEADER_SIZE = 12;
// Larger datagrams are never sent and dropped unread when they arrive.
constexpr uint32_t NET_MAX_PACKET = 1200;
constexpr uint32_t NET_MAX_ENTRIES = 240;
constexpr uint32_t NET_NAME_LIMIT = 127; // -warp path and -hero name, each
// Every HELLO is exactly this long: at least the longest WELCOME.
constexpr uint32_t NET_HELLO_SIZE = 300;
constexpr uint32_t NET_REFUSE_SIZE = NET_HEADER_SIZE + 4 + 1 + 1 + 8 + 8;
static_assert(NET_HELLO_SIZE >= NET_HEADER_SIZE + 4 + 8 + 8 + 1 + 4 + 2 * (1 + NET_NAME_LIMIT));
constexpr uint8_t NET_FLAG_TIME = 1u << 0;
constexpr uint8_t NET_FLAG_DELAY = 1u << 1;
constexpr uint8_t NET_FLAG_CHECK = 1u << 2;

enum NetPacketType : uint8_t {
    NET_HELLO = 1,
    NET_WELCOME = 2,
    NET_REFUSE = 3,
    NET_INPUT = 4,
    NET_BYE = 5,
};

enum NetRefusal : uint8_t {
    NET_REFUSE_VERSION = 1, // another protocol version
    NET_REFUSE_PACK = 2,    // another pack
    NET_REFUSE_BUSY = 3,    // the host already has its guest (no longer sent: a
                            // host in a session answers no stranger)
};

enum NetByeReason : uint8_t {
    NET_BYE_QUIT = 1,   // the program ended
    NET_BYE_DESYNC = 2, // the world hashes differed
    NET_BYE_SILENT = 3, // the sender heard nothing from the receiver for its
                        // silence limit and plays on alone
};

struct NetInput {
    uint32_t ack;
    uint32_t first;
    uint16_t count;
    uint8_t flags;
    uint16_t held[NET_MAX_ENTRIES];
    uint16_t milliseconds[NET_MAX_ENTRIES]; // NET_FLAG_TIME
    uint32_t send_time;
    uint32_t echo_time;
    uint16_t echo_age;
    uint32_t delay_frame; // NET_FLAG_DELAY
    uint8_t delay;
    uint32_t check_frame; // NET_FLAG_CHECK
    uint64_t check_hash;
    uint32_t check_ticks;
};

// One decoded datagram; only the part of its type is meaningful.
struct NetPacket {
    uint8_t version;
    uint8_t type;
    uint32_t session;
    uint32_t nonce;      // HELLO, WELCOME, REFUSE
    uint64_t pack_hash;  // HELLO, WELCOME, REFUSE
    uint64_t pack_size;
    char warp[NET_NAME_LIMIT + 1]; // HELLO, WELCOME ("" when not given)
    char hero[NET_NAME_LIMIT + 1];
    uint8_t delay;          // WELCOME
    int32_t games_finished; // WELCOME
    uint8_t reason;         // REFUSE (NetRefusal), BYE (NetByeReason)
    uint8_t host_version;   // REFUSE
    NetInput input;         // INPUT
};

// Writes `packet` (of its type) into `out`: the datagram's size, or 0 when
// it does not fit in `capacity` or in NET_MAX_PACKET, or when a field is out
// of its range (a name too long or not printable, too many entries, a run
// that cannot be coded). The version written is always NET_PROTOCOL_VERSION
// (`packet.version` is not read).
size_t net_encode(const NetPacket &packet, uint8_t *out, size_t capacity);

// Reads one datagram. Null when it is whole and well formed; `out` then
// holds it. Otherwise what is wrong with it; a datagram of another protocol
// version gives NET_OTHER_VERSION with `out->version` and `out->type` read
// (the rest of it is never read).
const char *net_decode(const uint8_t *bytes, size_t size, NetPacket *out);
extern const char *const NET_OTHER_VERSION;
