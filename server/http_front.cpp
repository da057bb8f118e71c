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
  // The request in received, once its head is whole: where the head ends (npos before),
  // how its body comes, how far a chunked one has been scanned, whether it is an upload.
  std::size_t headEnd = std::string::npos;
  BodyFraming framing;
  ChunkCursor chunks;
  std::size_t requestEnd = 0;  // set when the request is complete
  bool upload = false;
  std::size_t uploadLimit = 0;  // an upload's own bound on its body
  bool bulk = false;
  Clock::time_point started;
  // Bytes of received's buffer counted against the front's bounds.
  std::size_t charged = 0;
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
      : c_(c), writeTimeout_(routes.writeTimeout()), limits_(limits) {}

  // The front hands on whole requests: a worker reads the request's bytes from memory and
  // never waits on the socket for more.
  bool is_readable() const override { return pos_ < c_.requestEnd; }
  bool is_writable() const override { return waitFor(c_.fd, POLLOUT, writeWait()); }

  ssize_t read(char* ptr, size_t size) override {
    const std::size_t n = std::min(size, c_.requestEnd - std::min(pos_, c_.requestEnd));
    if (n == 0) return 0;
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

  // Keeps what follows the request for the next one; what the answer left unread of
  // this request's body goes.
  void keepTheRest() { c_.received.erase(0, c_.requestEnd); }

 private:
  Clock::duration writeWait() const {
    if (!sendStarted_) return writeTimeout_;
    const auto allowed = limits_.sendGrace + milliseconds(sent_ * 1000 / std::max<std::size_t>(limits_.minSendRate, 1));
    return std::min<Clock::duration>(writeTimeout_, sendStart_ + allowed - Clock::now());
  }

  Connection& c_;
  std::size_t pos_ = 0;
  Clock::duration writeTimeout_;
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
  // Buffer bytes held for requests, in all and per address; the front's thread keeps them.
  std::size_t buffered = 0;
  std::unordered_map<std::string, std::size_t> bufferedPerAddress;

  // Complete requests for the workers (uploads in a lane of their own), and connections
  // they hand back.
  std::mutex mutex;
  std::condition_variable work;
  std::deque<std::unique_ptr<Connection>> queue, uploads, bulk;
  std::vector<std::unique_ptr<Connection>> returned;
  std::vector<std::thread> workers;

  Impl(Routes& r, FrontLimits l) : routes(r), limits(l) {}

  void wake() {
    const uint64_t one = 1;
    (void)::write(wakeFd, &one, sizeof one);
  }

  std::size_t bodyLimit(const Connection& c) const {
    return std::min(c.upload ? c.uploadLimit : limits.maxBodyBytes, routes.payloadMaxLength());
  }

  // Counts what c's buffer holds now against the bounds.
  void recharge(Connection& c) {
    const std::size_t now = c.received.capacity() > 64 * 1024 ? c.received.capacity() : 0;
    buffered = buffered - c.charged + now;
    std::size_t& mine = bufferedPerAddress[c.address];
    mine = mine - c.charged + now;
    if (mine == 0) bufferedPerAddress.erase(c.address);
    c.charged = now;
  }

  // Grows c's buffer to hold `bytes` when the bounds allow it.
  bool reserve(Connection& c, std::size_t bytes) {
    if (bytes <= c.received.capacity()) return true;
    const std::size_t more = bytes - c.charged;
    if (bytes > 64 * 1024) {
      auto it = bufferedPerAddress.find(c.address);
      const std::size_t mine = it == bufferedPerAddress.end() ? 0 : it->second;
      if (buffered + more > limits.maxBufferedBytes + c.charged ||
          mine + more > limits.maxBufferedPerAddress + c.charged)
        return false;
    }
    c.received.reserve(bytes);
    recharge(c);
    return true;
  }

  // Lets go of a buffer grown for a large request.
  void shrink(Connection& c) {
    if (c.received.capacity() > 64 * 1024) std::string(c.received).swap(c.received);
  }

  void resetRequest(Connection& c) {
    c.headEnd = std::string::npos;
    c.framing = {};
    c.chunks = {};
    c.requestEnd = 0;
    c.upload = false;
    c.uploadLimit = 0;
    c.bulk = false;
  }

  void drop(std::unique_ptr<Connection> c) {
    c->received.clear();
    c->received.shrink_to_fit();
    recharge(*c);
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
      (c->upload ? uploads : c->bulk ? bulk : queue).push_back(std::move(c));
    }
    work.notify_all();
  }

  // Answers a request the front refuses by itself, then reads and throws away what the
  // client still sends for a moment, so that closing does not destroy the answer.
  void refuseAndLinger(Connection& c, const char* statusLine) {
    refuse(c.fd, statusLine);
    ::shutdown(c.fd, SHUT_WR);
    c.lingering = true;
    c.received.clear();
    c.received.shrink_to_fit();
    recharge(c);
    c.deadline = Clock::now() + kLinger;
  }

  enum class Progress { Wait, Ready, Refused };

  // Looks at what has come of the request in c.received: its head's size and framing,
  // then whether its body is whole.
  Progress examine(Connection& c) {
    if (c.headEnd == std::string::npos) {
      const std::size_t end = requestHeadEnd(c.received);
      if (end == std::string::npos) {
        if (c.received.size() <= limits.maxHeadBytes) return Progress::Wait;
        refuseAndLinger(c, "431 Request Header Fields Too Large");
        return Progress::Refused;
      }
      if (end > limits.maxHeadBytes) {
        refuseAndLinger(c, "431 Request Header Fields Too Large");
        return Progress::Refused;
      }
      c.headEnd = end;
      const std::string_view head = std::string_view(c.received).substr(0, end);
      if (requestMethod(head) == "POST") {
        const std::string_view path = requestPath(head);
        for (const FrontUpload& u : limits.uploads)
          if (path == u.path) {
            c.upload = true;
            c.uploadLimit = u.maxBytes;
            break;
          }
      }
      if (c.upload) c.deadline = c.started + limits.uploadDeadline;
      c.bulk = !c.upload && !limits.bulkPrefix.empty() && requestMethod(head) == "GET" &&
               requestPath(head).starts_with(limits.bulkPrefix);
      c.framing = bodyFraming(head, bodyLimit(c));
      if (c.framing.kind == BodyFraming::Bad) {
        refuseAndLinger(c, "400 Bad Request");
        return Progress::Refused;
      }
      if (c.framing.kind == BodyFraming::TooLarge) {
        refuseAndLinger(c, "413 Payload Too Large");
        return Progress::Refused;
      }
      // A body of known length gets its buffer once, not by doubling.
      if (c.framing.kind == BodyFraming::Length && !reserve(c, end + c.framing.length)) {
        refuseAndLinger(c, "503 Service Unavailable");
        return Progress::Refused;
      }
    }
    switch (c.framing.kind) {
      case BodyFraming::Length:
        if (c.received.size() - c.headEnd < c.framing.length) return Progress::Wait;
        c.requestEnd = c.headEnd + c.framing.length;
        return Progress::Ready;
      case BodyFraming::Chunked: {
        std::size_t end = 0;
        switch (scanChunkedBody(std::string_view(c.received).substr(c.headEnd), c.chunks, bodyLimit(c), end)) {
          case ChunkScan::More: return Progress::Wait;
          case ChunkScan::Done: c.requestEnd = c.headEnd + end; return Progress::Ready;
          case ChunkScan::Bad: refuseAndLinger(c, "400 Bad Request"); return Progress::Refused;
          case ChunkScan::TooLarge: refuseAndLinger(c, "413 Payload Too Large"); return Progress::Refused;
        }
        return Progress::Wait;
      }
      default:
        c.requestEnd = c.headEnd;
        return Progress::Ready;
    }
  }

  // A connection with nothing in progress, or with the start of its next request.
  void await(std::unique_ptr<Connection> c) {
    const auto now = Clock::now();
    resetRequest(*c);
    if (c->received.empty()) {
      c->deadline = now + routes.keepAliveTimeout();
    } else {
      c->started = now;
      c->deadline = now + limits.requestDeadline;
      const Progress p = examine(*c);
      if (p == Progress::Ready) return dispatch(std::move(c));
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
    char chunk[16384];
    if (c.lingering) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
      if (n <= 0) return dropWaiting(fd);
      c.discarded += std::size_t(n);
      if (c.discarded > kMaxLingerBytes) dropWaiting(fd);
      return;
    }
    // A body of known length is read up to its end and no further, so nothing of a next
    // request is held before this one is answered.
    std::size_t room = sizeof chunk;
    if (c.headEnd != std::string::npos && c.framing.kind == BodyFraming::Length)
      room = std::min(room, c.headEnd + c.framing.length - c.received.size());
    const ssize_t n = ::recv(fd, chunk, std::max<std::size_t>(room, 1), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) return dropWaiting(fd);
    if (c.received.empty()) {  // a request begins
      c.started = Clock::now();
      c.deadline = c.started + limits.requestDeadline;
    }
    const std::size_t need = c.received.size() + std::size_t(n);
    if (need > c.received.capacity() && !reserve(c, std::max(need, std::min(2 * c.received.capacity(),
                                                                             limits.maxHeadBytes + bodyLimit(c) + 4096)))) {
      refuseAndLinger(c, "503 Service Unavailable");
      return;
    }
    c.received.append(chunk, std::size_t(n));
    if (examine(c) == Progress::Ready) {
      std::unique_ptr<Connection> ready = std::move(it->second);
      waiting.erase(it);
      epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
      dispatch(std::move(ready));
    }
  }

  // Requests that did not come whole in time, and idle connections past their wait.
  void expire() {
    const auto now = Clock::now();
    std::vector<int> late;
    for (const auto& [fd, c] : waiting)
      if (c->deadline <= now) late.push_back(fd);
    for (int fd : late) {
      Connection& c = *waiting[fd];
      // A request cut off is never handed on, whole or not; the client learns why.
      if (!c.lingering && !c.received.empty()) refuse(fd, "408 Request Timeout");
      dropWaiting(fd);
    }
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
      recharge(*c);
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
    shrink(c);
    c.close = !ok || closed || last;
  }

  void workerLoop(std::deque<std::unique_ptr<Connection>>& mine) {
    // Bulk downloads take the processor only when the game's requests do not need it.
    if (&mine == &bulk) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
    for (;;) {
      std::unique_ptr<Connection> c;
      {
        std::unique_lock<std::mutex> lock(mutex);
        work.wait(lock, [&] { return stopping || !mine.empty(); });
        if (stopping) return;
        c = std::move(mine.front());
        mine.pop_front();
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
  for (int i = 0; i < s.limits.workers; ++i) s.workers.emplace_back([&s] { s.workerLoop(s.queue); });
  if (!s.limits.uploads.empty())
    for (int i = 0; i < s.limits.uploadWorkers; ++i) s.workers.emplace_back([&s] { s.workerLoop(s.uploads); });
  if (!s.limits.bulkPrefix.empty())
    for (int i = 0; i < s.limits.bulkWorkers; ++i) s.workers.emplace_back([&s] { s.workerLoop(s.bulk); });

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
  s.uploads.clear();
  s.bulk.clear();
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
