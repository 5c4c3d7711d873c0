/*
 * Serves one accepted connection from its first request to its close, on a single thread.
 * process_and_close_socket waits for a request through ConnectionStream, hands it to the library,
 * and repeats while the connection may stay open. The stream and its buffer live outside that
 * loop, so bytes of a following request survive the end of the one before. A handler asks for the
 * end of the connection through closeAfterAnswer, which leaves its wish in thread-local flags that
 * the loop reads after the answer. framingFault stands apart and judges a request's length headers
 * alone.
 */
#include "http_connection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

// closeAfterAnswer is static and gets no connection, so these flags link a handler to the loop
// running it. That works because the handler runs on the loop's own thread.
thread_local bool tCloseAfterAnswer = false;
thread_local bool tBodyUnread = false;

// Waits up to `milliseconds` for the socket to be ready for `events`.
bool ready(int socket, short events, long long milliseconds) {
  pollfd entry{socket, events, 0};
  for (;;) {
    // The cap keeps the value within an int; 1 << 30 milliseconds is about 12 days.
    const int count = ::poll(&entry, 1, static_cast<int>(std::min<long long>(milliseconds, 1 << 30)));
    if (count < 0 && errno == EINTR) {
      continue;
    }
    // An error or a hang-up on the socket also counts as ready, and the recv or send that follows
    // reports it.
    return count > 0;
  }
}

// On failure ip and port keep the values the caller gave them. The numeric flags avoid a name
// lookup, which could block the thread.
void addressOf(int socket, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int got = peer ? ::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length)
                       : ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  if (got != 0) {
    return;
  }
  char host[NI_MAXHOST] = {};
  char service[NI_MAXSERV] = {};
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(service);
  }
}

// A connection's socket with the one buffer that lasts as long as it.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int socket, long long readMilliseconds, long long writeMilliseconds)
      : socket_(socket), readMilliseconds_(readMilliseconds), writeMilliseconds_(writeMilliseconds) {}

  // Whether the next request has begun to arrive within `milliseconds`;
  // false as soon as `stopping` says so.
  template <typename Stopping>
  bool awaitRequest(long long milliseconds, Stopping stopping) {
    // Bytes left over from the last read already belong to the next request, and poll would not
    // report them.
    if (buffered() > 0) {
      return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!stopping()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        return false;
      }
      // Waiting in slices of at most 100 ms lets a stop be noticed soon, even under a long
      // keep-alive time.
      if (ready(socket_, POLLIN, std::min<long long>(left, 100))) {
        return true;
      }
    }
    return false;
  }

  bool is_readable() const override { return buffered() > 0 || ready(socket_, POLLIN, readMilliseconds_); }
  bool is_writable() const override { return ready(socket_, POLLOUT, writeMilliseconds_); }

  ssize_t read(char* ptr, size_t size) override {
    // The socket is read only when the buffer is empty, so a refill overwrites nothing unread. If
    // recv brings 700 bytes, a read of 500 takes the first part and the next read gets the other
    // 200 without touching the socket.
    if (buffered() == 0) {
      if (!is_readable()) {
        return -1;
      }
      ssize_t got = 0;
      do {
        got = ::recv(socket_, buffer_.data(), buffer_.size(), 0);
      } while (got < 0 && errno == EINTR);
      // 0 means that the client ended its side, and a negative value an error; the buffer stays
      // empty in both cases.
      if (got <= 0) {
        return got;
      }
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    const std::size_t count = std::min(size, buffered());
    std::memcpy(ptr, buffer_.data() + begin_, count);
    begin_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) {
      return -1;
    }
    ssize_t sent = 0;
    do {
      // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
      // would end the process. Fewer bytes than asked may go out, and the count returned says how
      // many.
      sent = ::send(socket_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(socket_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(socket_, false, ip, port); }
  socket_t socket() const override { return socket_; }

 private:
  std::size_t buffered() const { return end_ - begin_; }

  // The stream borrows the socket; process_and_close_socket closes it.
  int socket_;
  long long readMilliseconds_;
  long long writeMilliseconds_;
  std::vector<char> buffer_ = std::vector<char>(16 * 1024);
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

long long milliseconds(time_t seconds, time_t microseconds) {
  return static_cast<long long>(seconds) * 1000 + static_cast<long long>(microseconds) / 1000;
}

// Closes after an answer: the answer goes out with the end of the stream
// behind it. When a body was left unread, what comes of it is read and
// dropped for a moment (at most 8 MiB, at most a second); then the socket
// is closed, whatever is left of the body.
void closeGently(int socket, bool bodyUnread) {
  ::shutdown(socket, SHUT_WR);
  if (!bodyUnread) {
    return;
  }
  constexpr std::size_t kMostDropped = 8 << 20;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::vector<char> dropped(16 * 1024);
  for (std::size_t total = 0; total < kMostDropped;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // The time left shrinks with each pass, so a client that sends in small pieces cannot stretch
    // the second.
    if (left <= 0 || !ready(socket, POLLIN, left)) {
      break;
    }
    const ssize_t got = ::recv(socket, dropped.data(), dropped.size(), 0);
    if (got <= 0) {
      break;
    }
    total += static_cast<std::size_t>(got);
  }
}

}  // namespace

void HillHttpServer::closeAfterAnswer(bool bodyUnread) {
  tCloseAfterAnswer = true;
  // Once a call has reported an unread body, a later call without it does not take that back.
  tBodyUnread = tBodyUnread || bodyUnread;
}

bool HillHttpServer::process_and_close_socket(socket_t sock) {
  ConnectionStream stream(sock, milliseconds(read_timeout_sec_, read_timeout_usec_),
                          milliseconds(write_timeout_sec_, write_timeout_usec_));
  // The thread may have served another connection before, so both flags start cleared.
  tCloseAfterAnswer = false;
  tBodyUnread = false;
  bool served = false;
  for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
    if (!stream.awaitRequest(milliseconds(keep_alive_timeout_sec_, 0), [this] { return svr_sock_ == INVALID_SOCKET; })) {
      break;
    }
    bool closed = false;
    // On the last request allowed, left == 1 tells the library to close the connection after it.
    served = process_request(stream, left == 1, closed, nullptr);
    if (!served || closed || tCloseAfterAnswer) {
      break;
    }
  }
  if (tCloseAfterAnswer) {
    closeGently(sock, tBodyUnread);
  }
  tCloseAfterAnswer = false;
  tBodyUnread = false;
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

const char* framingFault(const httplib::Request& request) {
  const std::size_t lengths = request.get_header_value_count("Content-Length");
  if (lengths > 1) {
    return "the request gives its Content-Length more than once";
  }
  if (lengths == 1 && request.has_header("Transfer-Encoding")) {
    return "the request gives both a Content-Length and a Transfer-Encoding";
  }
  if (lengths == 1) {
    const std::string length = request.get_header_value("Content-Length");
    // Eighteen digits stay below 2^63, so the length fits a signed 64-bit number. Signs and spaces
    // are refused along with letters.
    if (length.empty() || length.size() > 18 || length.find_first_not_of("0123456789") != std::string::npos) {
      return "the request's Content-Length is not a number of bytes";
    }
  }
  return nullptr;
}
