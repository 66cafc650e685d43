// The network game's datagrams: the writer lays every type out field by
// field as the wire layout says, the reader reads the same bytes back, and
// the reader turns down every damaged datagram with its reason.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "net/packet.h"
#include "support/packet_builder.h"

namespace {

// Reads from a buffer of exactly the datagram's size, so that a read past
// its end is caught by the address sanitizer.
const char *decode(const std::string &bytes, NetPacket *out) {
    // A std::string keeps a terminator behind its text and may hold a short text inside itself, so
    // a read one byte too far could go unnoticed there. The vector's heap block ends with the
    // datagram. It is gone when this returns, so neither the reason nor the packet may point into
    // it.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    return net_decode(exact.data(), exact.size(), out);
}

// An empty string means the writer refused the packet. The default capacity lies well above
// NET_MAX_PACKET, so a refusal of an oversized packet comes from the writer's own limit and not
// from the buffer; tests of the capacity pass their own.
std::string encode(const NetPacket &packet, size_t capacity = 4096) {
    std::vector<uint8_t> out(capacity);
    size_t size = net_encode(packet, out.data(), out.size());
    return std::string(out.begin(), out.begin() + ptrdiff_t(size));
}

// Tests compare datagrams in this form so that a failure prints readable bytes. The loop variable
// is unsigned because a negative char would index before the digits: 0xE9 gives "e9 ". An empty
// string stays empty, which is how a refused write shows up.
std::string hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
        out.push_back(' ');
    }
    return out;
}

// The fields of `want`'s type are the same in `got`.
void expect_same_packet(const NetPacket &want, const NetPacket &got) {
    // The version is held against the constant and not against want.version, because the writer
    // does not take it from the packet.
    EXPECT_EQ(got.version, NET_PROTOCOL_VERSION);
    // A fatal assertion in a helper leaves just this function, so the calling test still runs on.
    // It has to stop here, since the fields compared below depend on the type.
    ASSERT_EQ(got.type, want.type);
    EXPECT_EQ(got.session, want.session);
    switch (want.type) {
    case NET_HELLO:
    case NET_WELCOME:
        EXPECT_EQ(got.nonce, want.nonce);
        EXPECT_EQ(got.pack_hash, want.pack_hash);
        EXPECT_EQ(got.pack_size, want.pack_size);
        EXPECT_STREQ(got.warp, want.warp);
        EXPECT_STREQ(got.hero, want.hero);
        // Both types share the fields above; these two are compared for the welcome alone, as a
        // hello does not carry them.
        if (want.type == NET_WELCOME) {
            EXPECT_EQ(got.delay, want.delay);
            EXPECT_EQ(got.games_finished, want.games_finished);
        }
        break;
    case NET_REFUSE:
        EXPECT_EQ(got.nonce, want.nonce);
        EXPECT_EQ(got.reason, want.reason);
        EXPECT_EQ(got.host_version, want.host_version);
        EXPECT_EQ(got.pack_hash, want.pack_hash);
        EXPECT_EQ(got.pack_size, want.pack_size);
        break;
    case NET_BYE: EXPECT_EQ(got.reason, want.reason); break;
    case NET_INPUT: {
        const NetInput &w = want.input, &g = got.input;
        EXPECT_EQ(g.ack, w.ack);
        EXPECT_EQ(g.first, w.first);
        // This must be fatal: the loop below indexes the table of `got` with the wanted count.
        ASSERT_EQ(g.count, w.count);
        EXPECT_EQ(g.flags, w.flags);
        for (uint32_t i = 0; i < w.count; ++i) {
            EXPECT_EQ(g.held[i], w.held[i]) << "entry " << i;
            // Frame times are on the wire just when their flag is set. Without it there is nothing
            // to compare, and the array may hold whatever the test put there before.
            if (w.flags & NET_FLAG_TIME) {
                EXPECT_EQ(g.milliseconds[i], w.milliseconds[i]) << "entry " << i;
            }
        }
        EXPECT_EQ(g.send_time, w.send_time);
        EXPECT_EQ(g.echo_time, w.echo_time);
        EXPECT_EQ(g.echo_age, w.echo_age);
        // The delay and check groups are optional in the same way, while the three clock fields
        // above are part of every INPUT.
        if (w.flags & NET_FLAG_DELAY) {
            EXPECT_EQ(g.delay_frame, w.delay_frame);
            EXPECT_EQ(g.delay, w.delay);
        }
        if (w.flags & NET_FLAG_CHECK) {
            EXPECT_EQ(g.check_frame, w.check_frame);
            EXPECT_EQ(g.check_hash, w.check_hash);
            EXPECT_EQ(g.check_ticks, w.check_ticks);
        }
        break;
    }
    // A type added to the protocol without a case here would otherwise pass with its body
    // uncompared.
    default: ADD_FAILURE() << "unknown type " << int(want.type);
    }
}

// An INPUT of `count` entries whose held bits change at every entry.
NetPacket changing_input(uint16_t count, uint8_t flags) {
    // Neighbouring entries differ whatever the count, so each entry costs a whole 3-byte run: the
    // values start 0, 0x1C2, 2, 0x1C0. The count must stay within the table. Delay and check
    // fields are filled in whether or not `flags` asks for them, and the frame times are left to
    // the caller.
    NetPacket p = empty_packet(NET_INPUT);
    p.session = 0x0BADF00Du;
    p.input.ack = 500;
    p.input.first = 490;
    p.input.count = count;
    p.input.flags = flags;
    for (uint32_t i = 0; i < count; ++i)
        p.input.held[i] = static_cast<uint16_t>(i & 1 ? 0x01C3 ^ i : i);
    p.input.send_time = 123456;
    p.input.echo_time = 123400;
    p.input.echo_age = 16;
    p.input.delay_frame = 600;
    p.input.delay = 6;
    p.input.check_frame = 540;
    p.input.check_hash = 0x1234567890ABCDEFull;
    p.input.check_ticks = 1800;
    return p;
}

// --- every type, both ways ---------------------------------------------

TEST(NetPacketLayout, EachTypeIsWrittenAndReadFieldByField) {
    for (const SampleDatagram &sample : sample_datagrams()) {
        SCOPED_TRACE(sample.name);
        std::string written = encode(sample.packet);
        // The expected bytes are laid out apart from the writer, so a mistake made alike in writer
        // and reader does not cancel out as it would in a plain round trip.
        EXPECT_EQ(hex(written), hex(sample.bytes));

        // Over a packet full of other bytes: names end where they end and
        // an option not given reads as "".
        NetPacket read;
        std::memset(&read, 0x5A, sizeof read);
        ASSERT_EQ(decode(sample.bytes, &read), nullptr);
        expect_same_packet(sample.packet, read);
    }
}

TEST(NetPacketLayout, WriterIgnoresThePacketsVersionField) {
    SampleDatagram bye = sample_datagrams().back();
    // The sample's bytes carry the protocol's own version, so the 0 set here must not reach the
    // wire.
    bye.packet.version = 0;
    EXPECT_EQ(hex(encode(bye.packet)), hex(bye.bytes));
}

// --- held runs and frame times at their edges -----------------------------

struct RunCase {
    const char *name;
    std::vector<uint16_t> held;
    std::vector<std::pair<uint16_t, uint8_t>> runs; // the shortest coding
};

// A run is a 2-byte value, low byte first, and a 1-byte length. For {7, 7, 9, 7} the wire holds 07
// 00 02, 09 00 01, 07 00 01: equal values join only while they are adjacent. The full table still
// fits in one run because its size stays below 256.
TEST(NetPacketRuns, HeldBitsTakeTheShortestRunCoding) {
    std::vector<RunCase> cases = {
        {"one entry", {0x0004}, {{0x0004, 1}}},
        {"all entries one value",
         std::vector<uint16_t>(NET_MAX_ENTRIES, 0x0041),
         {{0x0041, uint8_t(NET_MAX_ENTRIES)}}},
        {"a change at the last entry",
         [] {
             // The last value differs from all before it, so the writer has to close one run at
             // the next to last entry and still write out the run that the end of the table
             // closes.
             std::vector<uint16_t> v(NET_MAX_ENTRIES, 0x0002);
             v.back() = 0x0003;
             return v;
         }(),
         {{0x0002, uint8_t(NET_MAX_ENTRIES - 1)}, {0x0003, 1}}},
        {"a value coming back is a new run", {7, 7, 9, 7}, {{7, 2}, {9, 1}, {7, 1}}},
        {"the low byte alone changes", {0x0100, 0x0101}, {{0x0100, 1}, {0x0101, 1}}},
        {"the high byte alone changes", {0x0100, 0x0200}, {{0x0100, 1}, {0x0200, 1}}},
    };
    for (const RunCase &c : cases) {
        SCOPED_TRACE(c.name);
        NetPacket p = empty_packet(NET_INPUT);
        p.input.count = uint16_t(c.held.size());
        std::copy(c.held.begin(), c.held.end(), p.input.held);
        DatagramBytes want = datagram_header(NET_INPUT, 0);
        // Acknowledgement, first frame, count and flags, in wire order. The zeros here and in the
        // clocks behind the runs rely on empty_packet leaving those fields at zero.
        want.u32(0).u32(0).u16(uint32_t(c.held.size())).u8(0);
        for (auto [held, length] : c.runs)
            want.u16(held).u8(length);
        want.u32(0).u32(0).u16(0);
        EXPECT_EQ(hex(encode(p)), hex(want.bytes));

        NetPacket read;
        ASSERT_EQ(decode(want.bytes, &read), nullptr);
        expect_same_packet(p, read);
    }
}

// The reader takes any coding that covers the count exactly, also one that
// splits a stretch the writer would keep whole.
TEST(NetPacketRuns, ReaderTakesSplitRunsOfOneValue) {
    // Two runs of the same value, 1 + 2 entries, make up the count of 3. The writer would send a
    // single run of 3, so this datagram is built by hand and is not compared with a written one.
    std::string bytes = datagram_header(NET_INPUT, 0)
                            .u32(0)
                            .u32(0)
                            .u16(3)
                            .u8(0)
                            .u16(0x0010)
                            .u8(1)
                            .u16(0x0010)
                            .u8(2)
                            .u32(0)
                            .u32(0)
                            .u16(0)
                            .bytes;
    NetPacket read;
    ASSERT_EQ(decode(bytes, &read), nullptr);
    ASSERT_EQ(read.input.count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read.input.held[i], 0x0010);
}

// One frame time and the bytes it takes on the wire: a single byte, or the escape byte 255
// followed by the time in 16 bits.
struct TimeCase {
    uint16_t ms;
    std::string bytes;
};

// 254 is the last time that fits in one byte. 255 is the escape mark itself, so that time has to
// be escaped too and becomes ff ff 00; 256 becomes ff 00 01. The last case is the largest value of
// the 16-bit field.
TEST(NetPacketTimes, FrameTimesAreEscapedFrom255On) {
    std::vector<TimeCase> cases = {
        {0, DatagramBytes().u8(0).bytes},
        {254, DatagramBytes().u8(254).bytes},
        {255, DatagramBytes().u8(255).u16(255).bytes},
        {256, DatagramBytes().u8(255).u16(256).bytes},
        {65535, DatagramBytes().u8(255).u16(65535).bytes},
    };
    for (const TimeCase &c : cases) {
        SCOPED_TRACE(c.ms);
        NetPacket p = empty_packet(NET_INPUT);
        p.input.count = 1;
        p.input.flags = NET_FLAG_TIME;
        p.input.milliseconds[0] = c.ms;
        // The times follow after the last run and before the clocks. The single run of value 0
        // keeps the rest of the datagram fixed while the time's coding varies.
        std::string want = datagram_header(NET_INPUT, 0)
                               .u32(0)
                               .u32(0)
                               .u16(1)
                               .u8(NET_FLAG_TIME)
                               .u16(0)
                               .u8(1)
                               .raw(c.bytes)
                               .u32(0)
                               .u32(0)
                               .u16(0)
                               .bytes;
        EXPECT_EQ(hex(encode(p)), hex(want));
        NetPacket read;
        ASSERT_EQ(decode(want, &read), nullptr);
        EXPECT_EQ(read.input.milliseconds[0], c.ms);
    }
}

// A small time behind the escape is still that time.
TEST(NetPacketTimes, ReaderTakesAnEscapedSmallTime) {
    std::string bytes = datagram_header(NET_INPUT, 0)
                            .u32(0)
                            .u32(0)
                            .u16(2)
                            .u8(NET_FLAG_TIME)
                            .u16(0)
                            .u8(2)
                            .u8(255)
                            .u16(16)
                            .u8(17)
                            .u32(0)
                            .u32(0)
                            .u16(0)
                            .bytes;
    NetPacket read;
    ASSERT_EQ(decode(bytes, &read), nullptr);
    EXPECT_EQ(read.input.milliseconds[0], 16);
    // The second time shows that the reader went on at the right place: the escaped 16 took three
    // bytes, and reading from anywhere else would not give 17.
    EXPECT_EQ(read.input.milliseconds[1], 17);
}

// --- size limits ------------------------------------------------------------

// A full INPUT of a busy fight: every entry another set of held bits, every
// frame its own time (as long as the frames stay under the escape), with a
// delay change and a check riding along.
TEST(NetPacketSize, FullInputOfChangingBitsAndTimesFits) {
    NetPacket p = changing_input(NET_MAX_ENTRIES, NET_FLAG_TIME | NET_FLAG_DELAY | NET_FLAG_CHECK);
    // The formula stays within 1 to 254, so no time needs the escape: it starts 1, 38, 75 and
    // wraps at entry 7 to 6. Each entry then costs 3 bytes of run and 1 of time on top of the 54
    // fixed bytes.
    for (uint32_t i = 0; i < NET_MAX_ENTRIES; ++i)
        p.input.milliseconds[i] = uint16_t(1 + (i * 37) % 254);
    std::string bytes = encode(p, NET_MAX_PACKET);
    // A refused write has size 0 and would pass the upper bound below, so it is ruled out first.
    ASSERT_FALSE(bytes.empty());
    EXPECT_LE(bytes.size(), size_t(NET_MAX_PACKET));
    NetPacket read;
    ASSERT_EQ(decode(bytes, &read), nullptr);
    expect_same_packet(p, read);
}

// With every entry changing and every time escaped, the header's 54 bytes
// and 6 a frame reach the limit exactly at 191 entries: the writer writes
// it, one escape more is refused, and the reader takes the 1200 bytes.
TEST(NetPacketSize, LimitIsExactlyTheLargestDatagram) {
    // With all three options the fixed part is 12 bytes of header, 11 up to the flags, 10 of
    // clocks, 5 of delay and 16 of check: 54 together.
    const uint8_t all = NET_FLAG_TIME | NET_FLAG_DELAY | NET_FLAG_CHECK;
    // Times of 300 and more take three bytes and a time of 20 takes one, so the last two entries
    // allow the total to be set to the byte. The 192 entries come out two bytes over the limit,
    // and the writer must return nothing although the buffer has room.
    NetPacket p = changing_input(192, all);
    for (uint32_t i = 0; i < 192; ++i)
        p.input.milliseconds[i] = i < 190 ? uint16_t(300 + i) : uint16_t(20);
    // 54 + 192 * 3 runs + 190 * 3 + 2 times = 1202
    EXPECT_EQ(encode(p).size(), 0u);
    // Dropping the last entry takes away its run and its time, 4 bytes. The entry at index 190 is
    // now the last one, and its time still fits in one byte.
    p.input.milliseconds[190] = 100;
    p.input.count = 191; // 54 + 573 + 570 + 1 = 1198
    std::string smaller = encode(p);
    EXPECT_EQ(smaller.size(), 1198u);
    // Escaping this one time adds two bytes, from 1198 to 1200.
    p.input.milliseconds[190] = 1000; // 1200
    std::string largest = encode(p);
    ASSERT_EQ(largest.size(), size_t(NET_MAX_PACKET));
    NetPacket read;
    ASSERT_EQ(decode(largest, &read), nullptr);
    expect_same_packet(p, read);

    // The writer stops at the caller's capacity too, and not before it.
    EXPECT_EQ(encode(p, NET_MAX_PACKET - 1).size(), 0u);
    EXPECT_EQ(encode(p, NET_MAX_PACKET).size(), size_t(NET_MAX_PACKET));
    // A buffer of 1199 bytes is one short for this packet of 1200.
    EXPECT_EQ(encode(p, smaller.size() + 1).size(), 0u);
    // Back to the 1198-byte packet: a buffer of exactly that size must be enough, so the writer
    // may not ask for spare room.
    p.input.milliseconds[190] = 100;
    EXPECT_EQ(encode(p, smaller.size()).size(), smaller.size());
}

// --- damaged datagrams --------------------------------------------------------

const SampleDatagram &sample(const char *name) {
    // The list is built once and kept for the whole run, so the returned reference stays valid.
    // Callers that want to change a sample take a copy.
    static const std::vector<SampleDatagram> samples = sample_datagrams();
    for (const SampleDatagram &s : samples)
        if (std::strcmp(s.name, name) == 0) return s;
    // A misspelt name ends the test with an exception, which GoogleTest reports as a failure,
    // instead of testing some other sample.
    throw std::runtime_error(name);
}

std::string with_byte(std::string bytes, size_t at, uint8_t value) {
    // at() throws on an offset behind the end, so a wrong offset in a case shows up at once. The
    // string comes in by value and the sample stays whole.
    bytes.at(at) = char(value);
    return bytes;
}

// A HELLO with these names, without its padding (the names are read, and
// refused, before its size is).
std::string hello_named(const std::string &warp, const std::string &hero) {
    // Behind the header come a 4-byte nonce, the 8-byte pack hash and the 8-byte pack size. The
    // first name's length byte is therefore at header + 20 and, when that name is empty, the
    // second's is at header + 21.
    return datagram_header(NET_HELLO, 0).u32(1).u64(2).u64(3).name(warp).name(hero).bytes;
}

std::string padded_hello(const std::string &bytes) {
    // The datagram must not be longer than NET_HELLO_SIZE: the unsigned subtraction would wrap to
    // a huge length and the string constructor would throw.
    return bytes + std::string(NET_HELLO_SIZE - bytes.size(), '\0');
}

// An INPUT with these runs (and nothing after them but the clocks).
std::string input_with_runs(uint32_t count, std::vector<std::pair<uint16_t, uint8_t>> runs,
                            uint8_t flags = 0) {
    // Nothing checks that the runs add up to the count, because the faults need them not to. Flags
    // are written without the fields they announce; callers that set some cut the result behind
    // the runs and append what they need.
    DatagramBytes d = datagram_header(NET_INPUT, 0);
    d.u32(0).u32(0).u16(count).u8(flags);
    for (auto [held, length] : runs)
        d.u16(held).u8(length);
    return d.u32(0).u32(0).u16(0).bytes;
}

// Offsets in the host's input sample.
constexpr size_t INPUT_COUNT = NET_HEADER_SIZE + 8;
// The body opens with two 4-byte numbers and the 2-byte count, low byte first, so the count is at
// 8 and the flags at 10.
constexpr size_t INPUT_FLAGS = NET_HEADER_SIZE + 10;

// One damaged datagram and the exact text the reader must give for it. Several cases could fail
// more than one check, so the table also fixes the order in which the checks are made.
struct Fault {
    const char *name;
    std::string bytes;
    const char *reason;
};

std::vector<Fault> faults() {
    const std::string hello = sample("hello").bytes;
    const std::string input = sample("input-host").bytes;
    // In a refusal the reason byte comes behind the 4-byte nonce, hence header + 4 below; in a
    // goodbye it is the first byte of the body.
    const std::string refuse = sample("refuse").bytes;
    const std::string bye = sample("bye-quit").bytes;
    // Offsets of header + 14 in the cuts below are the 11 bytes up to the flags plus one 3-byte
    // run. What is appended there is read as frame times: ff 10 is an escape followed by one of
    // its two bytes. A cut in the same place with just 2 of 5 entries covered leaves the reader
    // wanting another run.
    std::vector<Fault> f = {
        {"empty", "", "too short"},
        {"header cut", bye.substr(0, NET_HEADER_SIZE - 1), "too short"},
        {"one byte over the limit", input + std::string(NET_MAX_PACKET + 1 - input.size(), '\0'),
         "too large"},
        {"magic's first byte", with_byte(bye, 0, 'X'), "bad magic"},
        {"magic's last byte", with_byte(bye, 3, 'Q'), "bad magic"},
        {"reserved low byte", with_byte(bye, 6, 1), "reserved not zero"},
        {"reserved high byte", with_byte(bye, 7, 0x80), "reserved not zero"},
        {"type 0", with_byte(bye, 5, 0), "unknown type"},
        {"type after the last", with_byte(bye, 5, NET_BYE + 1), "unknown type"},
        {"hello with a session", with_byte(hello, 8, 1), "session in a hello"},
        {"hello with a session's high byte", with_byte(hello, 11, 0x40), "session in a hello"},
        {"name one over the limit", hello_named(std::string(NET_NAME_LIMIT + 1, 'a'), ""),
         "name too long"},
        {"name of length 255", hello_named("", std::string(255, 'b')), "name too long"},
        {"name with a control byte", hello_named("ab\x1f", ""), "name not printable"},
        {"name with a delete", hello_named("", "\x7f"), "name not printable"},
        {"name with a high byte", hello_named("caf\xe9", ""), "name not printable"},
        {"name with a zero", hello_named(std::string("a\0b", 3), ""), "name not printable"},
        {"name longer than the datagram",
         with_byte(hello_named("", "abc"), NET_HEADER_SIZE + 21, 4), "too short"},
        {"hello without its padding", hello_named("data/levels/a.txt", "Rex"), "too short"},
        {"hello padded with a byte not zero", with_byte(hello, NET_HELLO_SIZE - 1, 1),
         "padding not zero"},
        {"hello padded past its size", hello + std::string(8, '\0'), "trailing bytes"},
        {"one entry over the table",
         [] {
             // This run also goes past the count. The expected reason shows that the count is held
             // against the table before any run is read, so the table cannot be overrun.
             std::vector<std::pair<uint16_t, uint8_t>> runs = {{1, 255}};
             return input_with_runs(NET_MAX_ENTRIES + 1, runs);
         }(),
         "too many entries"},
        {"unknown flag 8", with_byte(input, INPUT_FLAGS, 0x0F), "unknown flags"},
        {"unknown flag 128", with_byte(input, INPUT_FLAGS, 0x80), "unknown flags"},
        {"empty run", input_with_runs(2, {{1, 1}, {2, 0}, {3, 1}}), "empty run"},
        {"run past the count", input_with_runs(3, {{1, 2}, {2, 2}}), "runs past the count"},
        {"single run past the count", input_with_runs(3, {{1, 4}}), "runs past the count"},
        {"runs short of the count, then the end",
         input_with_runs(5, {{1, 2}}).substr(0, NET_HEADER_SIZE + 11 + 3), "too short"},
        {"count above what the runs cover", with_byte(input, INPUT_COUNT, 40),
         "runs past the count"},
        {"escape with half its time",
         input_with_runs(1, {{0, 1}}, NET_FLAG_TIME).substr(0, NET_HEADER_SIZE + 14) + "\xff\x10",
         "too short"},
        {"escape without its time",
         input_with_runs(1, {{0, 1}}, NET_FLAG_TIME).substr(0, NET_HEADER_SIZE + 14) + "\xff",
         "too short"},
        {"refusal 0", with_byte(refuse, NET_HEADER_SIZE + 4, 0), "unknown reason"},
        {"refusal after the last", with_byte(refuse, NET_HEADER_SIZE + 4, NET_REFUSE_BUSY + 1),
         "unknown reason"},
        {"goodbye 0", with_byte(bye, NET_HEADER_SIZE, 0), "unknown reason"},
        {"goodbye after the last", with_byte(bye, NET_HEADER_SIZE, NET_BYE_SILENT + 1),
         "unknown reason"},
    };
    // Every type, one byte short and one byte long.
    for (const SampleDatagram &s : sample_datagrams()) {
        // For a hello the missing byte may be mere padding; its fixed size is required all the
        // same.
        f.push_back({s.name, s.bytes.substr(0, s.bytes.size() - 1), "too short"});
        // A zero byte is no exception: behind a full hello it counts as trailing, not as more
        // padding.
        f.push_back({s.name, s.bytes + '\0', "trailing bytes"});
    }
    return f;
}

TEST(NetPacketFaults, EachDamageIsRefusedWithItsReason) {
    for (const Fault &fault : faults()) {
        // Forty bytes are enough to recognise a case; the longest one is over the packet limit and
        // would flood the output.
        SCOPED_TRACE(std::string(fault.name) + ": " + hex(fault.bytes.substr(0, 40)));
        NetPacket read;
        const char *problem = decode(fault.bytes, &read);
        ASSERT_NE(problem, nullptr);
        EXPECT_STREQ(problem, fault.reason);
    }
}

// The edges the faults stand next to are taken.
TEST(NetPacketFaults, EdgesBesideTheFaultsAreTaken) {
    NetPacket read;
    // Space and tilde are the first and last printable ASCII characters, next to the 0x1f and 0x7f
    // that the faults use.
    EXPECT_EQ(decode(padded_hello(hello_named(std::string(NET_NAME_LIMIT, 'a'), " ~")), &read),
              nullptr);
    // Both names at the limit still fit in the padded size, which no
    // answer of the host exceeds.
    EXPECT_EQ(decode(padded_hello(hello_named(std::string(NET_NAME_LIMIT, 'a'),
                                              std::string(NET_NAME_LIMIT, 'b'))),
                     &read),
              nullptr);
    NetPacket longest = sample("welcome").packet;
    std::memset(longest.warp, 'w', NET_NAME_LIMIT);
    std::memset(longest.hero, 'h', NET_NAME_LIMIT);
    EXPECT_LE(encode(longest).size(), size_t(NET_HELLO_SIZE));
    // The size check above would also hold for a refused write, which has size 0.
    EXPECT_GT(encode(longest).size(), 0u);
    EXPECT_LE(size_t(NET_REFUSE_SIZE), size_t(NET_HELLO_SIZE));
    EXPECT_EQ(encode(sample("refuse").packet).size(), size_t(NET_REFUSE_SIZE));
    EXPECT_EQ(decode(input_with_runs(NET_MAX_ENTRIES, {{1, 200}, {2, 40}}), &read), nullptr);
    // Entry 199 is the last of the first run and entry 200 the first of the second, so a run
    // expanded one entry too long or too short is seen here.
    EXPECT_EQ(read.input.held[199], 1);
    EXPECT_EQ(read.input.held[200], 2);
    // The kept part ends behind the single run. The 32 zero bytes are one frame time, 10 of
    // clocks, 5 of delay and 16 of check, so zero must be a valid value in each of those fields.
    EXPECT_EQ(decode(input_with_runs(1, {{0, 1}}, NET_FLAG_TIME | NET_FLAG_DELAY | NET_FLAG_CHECK)
                             .substr(0, NET_HEADER_SIZE + 14) +
                         std::string(1 + 10 + 5 + 16, '\0'),
                     &read),
              nullptr);

    // Every refusal and goodbye there is, both ways.
    for (uint8_t reason : {NET_REFUSE_VERSION, NET_REFUSE_PACK, NET_REFUSE_BUSY}) {
        SCOPED_TRACE(int(reason));
        NetPacket refuse = sample("refuse").packet;
        refuse.reason = reason;
        std::string bytes = with_byte(sample("refuse").bytes, NET_HEADER_SIZE + 4, reason);
        EXPECT_EQ(hex(encode(refuse)), hex(bytes));
        ASSERT_EQ(decode(bytes, &read), nullptr);
        EXPECT_EQ(read.reason, reason);
    }
    for (uint8_t reason : {NET_BYE_QUIT, NET_BYE_DESYNC, NET_BYE_SILENT}) {
        SCOPED_TRACE(int(reason));
        NetPacket bye = sample("bye-quit").packet;
        bye.reason = reason;
        std::string bytes = with_byte(sample("bye-quit").bytes, NET_HEADER_SIZE, reason);
        EXPECT_EQ(hex(encode(bye)), hex(bytes));
        ASSERT_EQ(decode(bytes, &read), nullptr);
        EXPECT_EQ(read.reason, reason);
    }
}

// What the reader refuses, the writer does not write.
TEST(NetPacketFaults, WriterRefusesWhatCannotBeRead) {
    // A packet made unfit for sending in one place; the name is for the failure message.
    struct Case {
        const char *name;
        NetPacket packet;
    };
    std::vector<Case> cases;
    // Each change works on a fresh copy of the named sample, so everything but the changed field
    // is still valid and the refusal can be put down to it.
    auto add = [&](const char *name, const char *from, auto change) {
        NetPacket p = sample(from).packet;
        change(p);
        cases.push_back({name, p});
    };
    add("type 0", "bye-quit", [](NetPacket &p) { p.type = 0; });
    add("type after the last", "bye-quit", [](NetPacket &p) { p.type = NET_BYE + 1; });
    add("hello with a session", "hello", [](NetPacket &p) { p.session = 1; });
    add("warp one over the limit", "hello",
        [](NetPacket &p) { std::memset(p.warp, 'a', NET_NAME_LIMIT + 1); });
    add("hero one over the limit", "welcome",
        [](NetPacket &p) { std::memset(p.hero, 'h', NET_NAME_LIMIT + 1); });
    add("warp with a newline", "welcome", [](NetPacket &p) { std::strcpy(p.warp, "a\nb"); });
    add("hero with a high byte", "hello", [](NetPacket &p) { std::strcpy(p.hero, "\xe9"); });
    add("hero with a delete", "hello", [](NetPacket &p) { std::strcpy(p.hero, "x\x7f"); });
    // Only the count is raised, the table has no entry for it. The writer must refuse before it
    // walks the entries.
    add("one entry over the table", "input-guest",
        [](NetPacket &p) { p.input.count = NET_MAX_ENTRIES + 1; });
    // This adds the unknown bit to flags the sample already has, while the next case replaces them
    // all, so an unknown bit is tried both among known ones and alone.
    add("unknown flag", "input-host", [](NetPacket &p) { p.input.flags |= 0x08; });
    add("unknown high flag", "input-guest", [](NetPacket &p) { p.input.flags = 0x80; });
    add("refusal 0", "refuse", [](NetPacket &p) { p.reason = 0; });
    add("refusal after the last", "refuse", [](NetPacket &p) { p.reason = NET_REFUSE_BUSY + 1; });
    add("goodbye 0", "bye-quit", [](NetPacket &p) { p.reason = 0; });
    add("goodbye after the last", "bye-quit", [](NetPacket &p) { p.reason = NET_BYE_SILENT + 1; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(encode(c.packet)), "");
    }
}

// --- another protocol version ---------------------------------------------

TEST(NetPacketVersion, AnotherVersionGivesItsVersionAndTypeOnly) {
    struct Case {
        const char *name;
        std::string bytes;
        uint8_t version, type;
    };
    // Behind the first six bytes anything may follow: none of it is read.
    const uint8_t later = NET_PROTOCOL_VERSION + 1;
    // Just a header, 12 bytes. Under the reader's own version its type and its reserved bytes
    // would each be refused, so getting the version answer shows that the version is looked at
    // before both.
    std::string odd = DatagramBytes().raw("SWNP").u8(later).u8(0xEE).u16(0xFFFF).u32(7).bytes;
    // The first version's hello had no padding.
    std::string first_hello = datagram_header(NET_HELLO, 0, 1).u32(1).u64(2).u64(3).u8(0).u8(0).bytes;
    // The fixed versions 0, 1, 3 and 255 must differ from NET_PROTOCOL_VERSION. Should the
    // protocol reach one of them, that case would be read as an ordinary datagram and needs
    // another number.
    std::vector<Case> cases = {
        {"a later hello", with_byte(sample("hello").bytes, 4, later), later, NET_HELLO},
        {"the first version's hello", first_hello, 1, NET_HELLO},
        {"version 0", with_byte(sample("input-host").bytes, 4, 0), 0, NET_INPUT},
        {"version 255", with_byte(sample("bye-quit").bytes, 4, 255), 255, NET_BYE},
        {"unknown type, reserved set, no body", odd, later, 0xEE},
        {"a longer body", with_byte(sample("refuse").bytes + "more", 4, 3), 3, NET_REFUSE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NetPacket read;
        // The fill makes an untouched session read 0x5A5A5A5A, so the 7 in the header-only case
        // can appear there only if the reader copied it.
        std::memset(&read, 0x5A, sizeof read);
        // This compares the pointer and not the text, so a caller can tell this answer from the
        // other refusals by comparing with NET_OTHER_VERSION directly.
        EXPECT_EQ(decode(c.bytes, &read), NET_OTHER_VERSION);
        EXPECT_EQ(read.version, c.version);
        EXPECT_EQ(read.type, c.type);
        EXPECT_NE(read.session, 7u) << "the session was read";
    }
    // It is still too short, too large or of another magic first.
    NetPacket read;
    // The datagram is of another version in these three checks, so the reasons given show that
    // size and magic are judged before the version: 11 bytes, a changed second letter, and 1212
    // bytes.
    EXPECT_STREQ(decode(odd.substr(0, NET_HEADER_SIZE - 1), &read), "too short");
    EXPECT_STREQ(decode(with_byte(odd, 1, 'w'), &read), "bad magic");
    EXPECT_STREQ(decode(odd + std::string(NET_MAX_PACKET, '\0'), &read), "too large");
}

} // namespace
