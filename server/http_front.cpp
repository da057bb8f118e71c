#include "http_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http_checks.h"

namespace server {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One client connection; its socket closes with it.
struct Connection {
  int fd = -1;
  std::string address;  // the client's, numeric
  int port = 0;
  std::string localAddress;
  int localPort = 0;
  // Bytes received and not yet processed: the next request, or its beginning.
  std::string received;
  // While a request is coming: when it must be complete; between requests: when the
  // idle connection is closed.
  Clock::time_point deadline;
  std::size_t served = 0;
  bool close = false;
  // Refused and answered: what the client still sends is read and thrown away until it
  // stops or the deadline passes, so that closing does not reset the connection and
  // destroy the answer before the client has read it.
  bool lingering = false;
  std::size_t discarded = 0;

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (fd >= 0) ::close(fd);
  }
};

void numericAddress(const sockaddr_storage& addr, socklen_t len, std::string& ip, int& port) {
  char host[NI_MAXHOST] = "", service[NI_MAXSERV] = "";
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(service);
  }
}

// Waits until the socket can be read or written, at most `wait`.
bool waitFor(int fd, short events, Clock::duration wait) {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, int(std::min<long long>(left, 60000)));
    if (n > 0) return true;  // ready, or hung up: the next call tells which
    if (n < 0 && errno != EINTR) return false;
  }
}

// How long, and how many bytes, a refused client may go on sending before it is cut off.
constexpr std::chrono::seconds kLinger{2};
constexpr std::size_t kMaxLingerBytes = 1u << 20;

// A canned answer to a connection the front refuses by itself, then the end of it.
void refuse(int fd, const char* statusLine) {
  const std::string reply = std::string("HTTP/1.1 ") + statusLine +
                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The stream a worker answers one request on: first the bytes the front has received,
// then the socket, reads bounded by the request's deadline, writes by the slowest rate.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(Connection& c, const Routes& routes, const FrontLimits& limits)
      : c_(c), readTimeout_(routes.readTimeout()), writeTimeout_(routes.writeTimeout()), limits_(limits) {}

  bool is_readable() const override { return pos_ < c_.received.size() || waitFor(c_.fd, POLLIN, readWait()); }
  bool is_writable() const override { return waitFor(c_.fd, POLLOUT, writeWait()); }

  ssize_t read(char* ptr, size_t size) override {
    if (pos_ == c_.received.size()) {
      c_.received.clear();
      pos_ = 0;
      char chunk[16384];
      ssize_t n;
      while ((n = ::recv(c_.fd, chunk, sizeof chunk, MSG_DONTWAIT)) < 0) {
        if (errno == EINTR) continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(c_.fd, POLLIN, readWait())) return -1;
      }
      if (n == 0) return 0;
      c_.received.assign(chunk, std::size_t(n));
    }
    const std::size_t n = std::min(size, c_.received.size() - pos_);
    std::memcpy(ptr, c_.received.data() + pos_, n);
    pos_ += n;
    return ssize_t(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!sendStarted_) sendStart_ = Clock::now(), sendStarted_ = true;
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::send(c_.fd, ptr + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        done += std::size_t(n);
        sent_ += std::size_t(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(c_.fd, POLLOUT, writeWait())) {
        continue;
      } else {
        break;
      }
    }
    return done > 0 ? ssize_t(done) : -1;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = c_.address;
    port = c_.port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = c_.localAddress;
    port = c_.localPort;
  }
  socket_t socket() const override { return c_.fd; }

  // Keeps what follows the request for the next one.
  void keepTheRest() { c_.received.erase(0, pos_); }

 private:
  Clock::duration readWait() const {
    return std::min<Clock::duration>(readTimeout_, c_.deadline - Clock::now());
  }
  Clock::duration writeWait() const {
    if (!sendStarted_) return writeTimeout_;
    const auto allowed = limits_.sendGrace + milliseconds(sent_ * 1000 / std::max<std::size_t>(limits_.minSendRate, 1));
    return std::min<Clock::duration>(writeTimeout_, sendStart_ + allowed - Clock::now());
  }

  Connection& c_;
  std::size_t pos_ = 0;
  Clock::duration readTimeout_, writeTimeout_;
  const FrontLimits& limits_;
  std::size_t sent_ = 0;
  bool sendStarted_ = false;
  Clock::time_point sendStart_;
};

}  // namespace

bool Routes::holdListening() {
  if (parked_.joinable()) return true;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  static std::atomic<int> serial{0};
  const std::string name = "korvana-server/" + std::to_string(getpid()) + "/" + std::to_string(serial++);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), std::min(name.size(), sizeof addr.sun_path - 2));
  const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return false;
  }
  svr_sock_ = fd;
  new_task_queue = [] { return new httplib::ThreadPool(1); };
  parked_ = std::thread([this] { listen_after_bind(); });
  for (int i = 0; i < 5000 && !is_running(); ++i) std::this_thread::sleep_for(milliseconds(1));
  return is_running();
}

void Routes::releaseListening() {
  if (!parked_.joinable()) return;
  stop();
  parked_.join();
}

struct HttpFront::Impl {
  Routes& routes;
  FrontLimits limits;
  int listenFd = -1;
  int epollFd = -1;
  int wakeFd = -1;
  std::atomic<bool> stopping{false};

  // Connections waiting in the epoll set, by socket; owned by the front's thread.
  std::unordered_map<int, std::unique_ptr<Connection>> waiting;
  std::unordered_map<std::string, int> perAddress;
  int open = 0;

  // Complete requests for the workers, and connections they hand back.
  std::mutex mutex;
  std::condition_variable work;
  std::deque<std::unique_ptr<Connection>> queue;
  std::vector<std::unique_ptr<Connection>> returned;
  std::vector<std::thread> workers;

  Impl(Routes& r, FrontLimits l) : routes(r), limits(l) {}

  void wake() {
    const uint64_t one = 1;
    (void)::write(wakeFd, &one, sizeof one);
  }

  std::size_t maxBody() const { return std::min<std::size_t>(routes.payloadMaxLength(), 1u << 20); }

  // The request in c.received is whole: head, and body of known length.
  bool complete(const Connection& c) const {
    const std::size_t end = requestHeadEnd(c.received);
    if (end == std::string::npos) return false;
    return c.received.size() - end >= expectedBodyBytes(std::string_view(c.received).substr(0, end), maxBody());
  }

  void drop(std::unique_ptr<Connection> c) {
    if (--perAddress[c->address] <= 0) perAddress.erase(c->address);
    --open;
  }

  void dropWaiting(int fd) {
    auto it = waiting.find(fd);
    if (it == waiting.end()) return;
    std::unique_ptr<Connection> c = std::move(it->second);
    waiting.erase(it);
    epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
    drop(std::move(c));
  }

  void dispatch(std::unique_ptr<Connection> c) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      queue.push_back(std::move(c));
    }
    work.notify_one();
  }

  // A connection with nothing in progress, or with the start of its next request.
  void await(std::unique_ptr<Connection> c) {
    const auto now = Clock::now();
    if (c->received.empty()) {
      c->deadline = now + routes.keepAliveTimeout();
    } else {
      c->deadline = now + limits.requestDeadline;
      if (complete(*c)) return dispatch(std::move(c));
    }
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = c->fd;
    if (epoll_ctl(epollFd, EPOLL_CTL_ADD, c->fd, &ev) != 0) return drop(std::move(c));
    const int fd = c->fd;
    waiting[fd] = std::move(c);
  }

  void acceptAll() {
    for (;;) {
      sockaddr_storage addr{};
      socklen_t len = sizeof addr;
      const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // none left, or out of descriptors until some close
      }
      auto c = std::make_unique<Connection>();
      c->fd = fd;
      numericAddress(addr, len, c->address, c->port);
      if (open >= limits.maxConnections || perAddress[c->address] >= limits.maxPerAddress) {
        if (perAddress[c->address] == 0) perAddress.erase(c->address);
        refuse(fd, "503 Service Unavailable");
        continue;
      }
      ++perAddress[c->address];
      ++open;
      sockaddr_storage local{};
      socklen_t localLen = sizeof local;
      if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) == 0)
        numericAddress(local, localLen, c->localAddress, c->localPort);
      // Replies go out in several writes; each must leave at once, not wait for an ack.
      const int yes = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      await(std::move(c));
    }
  }

  void readFrom(int fd) {
    auto it = waiting.find(fd);
    if (it == waiting.end()) return;
    Connection& c = *it->second;
    const std::size_t room = limits.maxHeadBytes + maxBody() - std::min(c.received.size(), limits.maxHeadBytes + maxBody());
    char chunk[16384];
    if (c.lingering) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
      if (n <= 0) return dropWaiting(fd);
      c.discarded += std::size_t(n);
      if (c.discarded > kMaxLingerBytes) dropWaiting(fd);
      return;
    }
    const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, std::max<std::size_t>(room, 1)), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) return dropWaiting(fd);
    if (c.received.empty()) c.deadline = Clock::now() + limits.requestDeadline;  // a request begins
    c.received.append(chunk, std::size_t(n));
    if (complete(c)) {
      std::unique_ptr<Connection> ready = std::move(it->second);
      waiting.erase(it);
      epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
      return dispatch(std::move(ready));
    }
    if (requestHeadEnd(c.received) == std::string::npos && c.received.size() > limits.maxHeadBytes) {
      refuse(fd, "431 Request Header Fields Too Large");
      ::shutdown(fd, SHUT_WR);
      c.lingering = true;
      c.received.clear();
      c.deadline = Clock::now() + kLinger;
    }
  }

  // Requests that did not come whole in time, and idle connections past their wait.
  void expire() {
    const auto now = Clock::now();
    std::vector<int> late;
    for (const auto& [fd, c] : waiting)
      if (c->deadline <= now) late.push_back(fd);
    for (int fd : late) dropWaiting(fd);
  }

  void takeReturned() {
    uint64_t count;
    (void)::read(wakeFd, &count, sizeof count);
    std::vector<std::unique_ptr<Connection>> back;
    {
      std::lock_guard<std::mutex> lock(mutex);
      back.swap(returned);
    }
    for (auto& c : back) {
      if (c->close) drop(std::move(c));
      else await(std::move(c));
    }
  }

  void answer(Connection& c) {
    ConnectionStream stream(c, routes, limits);
    const bool last = c.served + 1 >= routes.keepAliveMaxCount();
    bool closed = false;
    bool ok = false;
    try {
      ok = routes.process_request(stream, last, closed, routes.prepare);
    } catch (...) {
      ok = false;
    }
    ++c.served;
    stream.keepTheRest();
    c.close = !ok || closed || last;
  }

  void workerLoop() {
    for (;;) {
      std::unique_ptr<Connection> c;
      {
        std::unique_lock<std::mutex> lock(mutex);
        work.wait(lock, [&] { return stopping || !queue.empty(); });
        if (stopping) return;
        c = std::move(queue.front());
        queue.pop_front();
      }
      answer(*c);
      {
        std::lock_guard<std::mutex> lock(mutex);
        returned.push_back(std::move(c));
      }
      wake();
    }
  }
};

HttpFront::HttpFront(Routes& routes, FrontLimits limits) : impl_(std::make_unique<Impl>(routes, limits)) {
  impl_->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  impl_->epollFd = epoll_create1(EPOLL_CLOEXEC);
}

HttpFront::~HttpFront() {
  stop();
  for (int fd : {impl_->listenFd, impl_->epollFd, impl_->wakeFd})
    if (fd >= 0) ::close(fd);
}

int HttpFront::listen(const std::string& host, int port) {
  Impl& s = *impl_;
  // Every connection slot needs a descriptor.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    const rlim_t want = rlim_t(s.limits.maxConnections) + 64;
    if (files.rlim_cur < want) {
      files.rlim_cur = std::min(want, files.rlim_max);
      setrlimit(RLIMIT_NOFILE, &files);
      getrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur < want) s.limits.maxConnections = std::max(16, int(files.rlim_cur) - 64);
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  int failure = 0;  // why the last address could not be listened on, for the caller's message
  for (addrinfo* a = found; a != nullptr && s.listenFd < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      failure = errno;
      continue;
    }
    // Address reuse only (no port sharing): a restarted host listens at once, and a
    // second host on a taken port fails instead of splitting the requests with the first.
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
      s.listenFd = fd;
    } else {
      failure = errno;
      ::close(fd);
    }
  }
  freeaddrinfo(found);
  if (s.listenFd < 0) {
    errno = failure;
    return -1;
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  std::string ip;
  int boundPort = -1;
  if (getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&bound), &len) == 0) numericAddress(bound, len, ip, boundPort);
  return boundPort;
}

bool HttpFront::run() {
  Impl& s = *impl_;
  if (s.listenFd < 0 || s.epollFd < 0 || s.wakeFd < 0 || !s.routes.holdListening()) return false;
  for (int fd : {s.listenFd, s.wakeFd}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (epoll_ctl(s.epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) return false;
  }
  for (int i = 0; i < s.limits.workers; ++i) s.workers.emplace_back([&s] { s.workerLoop(); });

  epoll_event events[64];
  auto lastSweep = Clock::now();
  while (!s.stopping) {
    const int n = epoll_wait(s.epollFd, events, 64, 100);
    for (int i = 0; i < n && !s.stopping; ++i) {
      const int fd = events[i].data.fd;
      if (fd == s.listenFd) s.acceptAll();
      else if (fd == s.wakeFd) s.takeReturned();
      else s.readFrom(fd);
    }
    if (Clock::now() - lastSweep >= milliseconds(100)) {
      s.expire();
      lastSweep = Clock::now();
    }
  }

  // Requests being answered finish; the rest end with their connections.
  for (std::thread& t : s.workers) t.join();
  s.workers.clear();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.queue.clear();
  s.returned.clear();
  s.waiting.clear();
  s.routes.releaseListening();
  return true;
}

void HttpFront::stop() {
  Impl& s = *impl_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stopping = true;
  }
  s.work.notify_all();
  if (s.wakeFd >= 0) s.wake();
}

}  // namespace server
