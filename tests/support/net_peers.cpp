/*
 * Runs programs as child processes and follows their output while they run. start_peer puts the
 * child's output on a pipe, and one reader thread per peer gathers it into a shared buffer with
 * arrival times, which the text functions read under its lock. Peers are collected in reap alone,
 * which also joins the reader, so the text is complete once a peer counts as ended. The waits poll
 * every 10 milliseconds. Small separate helpers find a UDP port, parse the closing network line
 * and size files.
 */
#include "support/net_peers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Shared by the reader thread and the callers: text, arrivals and closed are touched under lock,
// while reader belongs to the side that starts and joins it.
struct GamePeerOutput {
    std::mutex lock;
    std::string text;
    std::vector<std::pair<size_t, double>> arrivals; // text size after each read, and when
    bool closed = false;
    std::thread reader;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static void read_all(int fd, GamePeerOutput *output, std::chrono::steady_clock::time_point start) {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::lock_guard<std::mutex> guard(output->lock);
        output->text.append(buffer, size_t(n));
        output->arrivals.emplace_back(output->text.size(), seconds_since(start));
    }
    close(fd);
    std::lock_guard<std::mutex> guard(output->lock);
    output->closed = true;
}

bool start_peer(GamePeer *peer, const std::string &program, const std::string &dir,
                const std::vector<std::string> &args) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // The pointers lead into words, which must not change before execv. They are made before fork
    // because the child of a threaded process should make only async-signal-safe calls, and
    // allocating is not one.
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int out[2];
    // Close-on-exec keeps this pipe out of peers started later, which would otherwise hold its
    // write end open; dup2 clears the flag on the child's descriptors 1 and 2.
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    if (pid == 0) {
        int none = open("/dev/null", O_RDONLY);
        // Failures from here on do not reach start_peer's result: they show as exit status 120,
        // 121 or 123. _exit skips the exit handlers and buffered output copied from the parent.
        if (none < 0 || dup2(none, 0) < 0 || dup2(out[1], 1) < 0 || dup2(out[1], 2) < 0) _exit(120);
        if (chdir(dir.c_str()) != 0) _exit(121);
        execv(argv[0], argv.data());
        _exit(123);
    }
    // The parent's own write end has to go, or the reader would never see end of file and joining
    // it would hang.
    close(out[1]);
    peer->pid = pid;
    peer->exited = false;
    peer->status = -1;
    peer->killed_at_deadline = false;
    peer->started = std::chrono::steady_clock::now();
    peer->output = std::make_shared<GamePeerOutput>();
    // The thread gets a bare pointer, so it must be joined before output is released.
    peer->output->reader = std::thread(read_all, out[0], peer->output.get(), peer->started);
    return true;
}

std::string peer_text(const GamePeer &peer) {
    if (!peer.output) return "";
    std::lock_guard<std::mutex> guard(peer.output->lock);
    return peer.output->text;
}

double peer_text_time(const GamePeer &peer, const std::string &text) {
    if (!peer.output) return -1;
    std::lock_guard<std::mutex> guard(peer.output->lock);
    size_t at = peer.output->text.find(text);
    if (at == std::string::npos) return -1;
    // Finds the read that completed the match: with sizes 10 and 25, a 5-byte text at 8 needs 13
    // and gets the second time.
    for (const auto &[size, when] : peer.output->arrivals)
        if (size >= at + text.size()) return when;
    return -1;
}

// Collects the peer when it has ended; true then.
static bool reap(GamePeer *peer, bool block) {
    if (peer->pid <= 0) return true;
    int status = 0;
    pid_t got = waitpid(peer->pid, &status, block ? 0 : WNOHANG);
    if (got != peer->pid) return false;
    peer->exited = WIFEXITED(status);
    peer->status = peer->exited ? WEXITSTATUS(status) : WTERMSIG(status);
    // Once collected, the number may go to another process; -1 also makes later calls of reap
    // return at once.
    peer->pid = -1;
    // The pipe closes with the process: what it printed is all in.
    if (peer->output && peer->output->reader.joinable()) peer->output->reader.join();
    return true;
}

bool peer_running(GamePeer *peer) {
    return !reap(peer, false);
}

double peer_wait_text(GamePeer *peer, const std::string &text, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        double when = peer_text_time(*peer, text);
        if (when >= 0) return when;
        // The reader is joined by now, so this second look catches output that came after the
        // first.
        if (!peer_running(peer)) return peer_text_time(*peer, text);
        if (std::chrono::steady_clock::now() >= until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool peer_wait_exit(GamePeer *peer, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (reap(peer, false)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A peer that ended during the last sleep still counts as having ended by itself.
    if (reap(peer, false)) return true;
    kill(peer->pid, SIGKILL);
    reap(peer, true);
    peer->killed_at_deadline = true;
    return false;
}

void peer_signal(GamePeer *peer, int signal_number) {
    // kill with -1 would signal every process it may reach, hence the guard.
    if (peer->pid > 0) kill(peer->pid, signal_number);
}

GamePeer::~GamePeer() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        reap(this, true);
    }
    if (output && output->reader.joinable()) output->reader.join();
}

uint16_t free_udp_port() {
    int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    int off = 0;
    // With V6ONLY off the socket covers IPv4 too, so the port must be free on both.
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    socklen_t length = sizeof address;
    uint16_t port = 0;
    // The port in address is still 0, so bind lets the kernel choose and getsockname tells which
    // it was.
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin6_port);
    close(fd);
    return port;
}

NetworkLine network_line(const std::string &output) {
    NetworkLine line;
    size_t at = output.rfind("network: ");
    if (at == std::string::npos) return line;
    size_t end = output.find('\n', at);
    line.text = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
    int n = std::sscanf(line.text.c_str(),
                        "network: sent %llu bytes in %llu packets, received %llu bytes in %llu "
                        "packets, dropped %llu malformed %llu foreign %llu late, delay %u frames, "
                        "round trip %u ms, %u frames in %lf seconds (%lf fps), %u stalls, longest "
                        "wait %u ms",
                        &line.bytes_sent, &line.packets_sent, &line.bytes_received,
                        &line.packets_received, &line.malformed, &line.foreign, &line.late,
                        &line.delay, &line.round_trip_ms, &line.frames, &line.seconds, &line.fps,
                        &line.stalls, &line.longest_wait_ms);
    // sscanf returns how many values it stored; with fewer than 14 the text is kept but found
    // stays false.
    line.found = n == 14;
    return line;
}

long long file_bytes(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (long long)info.st_size : -1;
}
