// An HTTP peer on 127.0.0.1 (a port the kernel picks) that answers each connection with
// exactly the bytes its handler returns: replies no real server would send, and peers that
// never close. It records what each client sent.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScriptedHttpPeer {
 public:
  using Handler = std::function<std::string(const std::string& request)>;
  enum class After { Close, HoldOpen, Trickle };

  ScriptedHttpPeer() = default;
  ScriptedHttpPeer(const ScriptedHttpPeer&) = delete;
  ScriptedHttpPeer& operator=(const ScriptedHttpPeer&) = delete;
  ~ScriptedHttpPeer() { stop(); }

  // After the reply: close, keep the connection open without a word, or send one more
  // byte every 50 ms, until stop().
  bool start(Handler handler, After after = After::Close) {
    handler_ = std::move(handler);
    after_ = after;
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      return false;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
    return true;
  }

  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
  }

  uint16_t port() const { return port_; }
  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Whether n connections have been served within the time given.
  bool waitForRequests(size_t n, int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (requests().size() < n) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
  }

 private:
  bool readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
  }

  // The request head and, when it names one, a body of Content-Length bytes; at most
  // two seconds.
  std::string readRequest(int fd) {
    std::string in;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < until && !complete(in)) {
      if (!readable(fd, 50)) continue;
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      in.append(buffer, static_cast<size_t>(n));
    }
    return in;
  }

  static bool complete(const std::string& in) {
    const size_t end = in.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    const size_t at = in.find("Content-Length: ");
    if (at == std::string::npos || at > end) return true;
    const size_t length = std::strtoul(in.c_str() + at + 16, nullptr, 10);
    return in.size() >= end + 4 + length;
  }

  void sendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  void linger(int fd) {
    while (!stopping_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (after_ == After::Trickle) sendAll(fd, "x");
    }
  }

  void serve() {
    while (!stopping_) {
      if (!readable(listener_, 50)) continue;
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const std::string request = readRequest(fd);
      {
        std::lock_guard<std::mutex> hold(mutex_);
        requests_.push_back(request);
      }
      sendAll(fd, handler_(request));
      if (after_ != After::Close) linger(fd);
      close(fd);
    }
  }

  Handler handler_;
  After after_ = After::Close;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
};
