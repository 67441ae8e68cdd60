/*
 * Serves the control commands over a UNIX stream socket without blocking the simulator's loop.
 * Open claims the path; then each loop pass calls AddPollFds before poll and Service after it.
 * Service reads each peer's input, runs every complete line through TControl::Execute and queues
 * the reply in the peer's Out buffer. A peer marked Closing is dropped only once Out is empty, so
 * its last reply still goes out. Close, which Open and the destructor also run, drops every peer
 * and removes the socket file.
 */
#include "sim/control_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace trivalon::sim {

namespace {

// A client that sends this much without a line break is not speaking the protocol.
constexpr std::size_t kMaxLine = 4096;

bool SocketAddress(const std::string& path, sockaddr_un& address, std::string& error) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating null, so the longest usable path is one byte shorter
  // than the array.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    error = "control socket path \"" + path + "\" is empty or longer than " +
            std::to_string(sizeof address.sun_path - 1) + " bytes";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// True when a simulator answers at the socket path.
bool SomeoneListens(const sockaddr_un& address) {
  int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    return false;
  }
  bool live = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(probe);
  return live;
}

}  // namespace

std::string DefaultControlPath(const std::string& linkPath) {
  return linkPath + ".ctl";
}

TControlSocket::~TControlSocket() {
  Close();
}

bool TControlSocket::Open(const std::string& path, std::string& error) {
  Close();
  sockaddr_un address{};
  if (!SocketAddress(path, address, error)) {
    return false;
  }
  struct stat info {};
  // lstat does not follow a symbolic link, so a link at the path counts as a file of another kind
  // and is left alone.
  if (lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      error = path + " exists and is not a socket";
      return false;
    }
    // A socket file nobody answers on was left by a simulator that died; only then is it removed,
    // so that bind can reuse the path.
    if (SomeoneListens(address)) {
      error = "another simulator listens at " + path;
      return false;
    }
    ::unlink(path.c_str());
  }
  Listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (Listener < 0) {
    error = std::string("cannot create a socket: ") + std::strerror(errno);
    return false;
  }
  // Only the user who runs the simulator may steer it; nobody can connect
  // before listen, so the mode is set in time.
  if (::bind(Listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(Listener, 8) != 0) {
    // The message is built before close, so errno still belongs to the call that failed.
    error = "cannot listen at " + path + ": " + std::strerror(errno);
    ::close(Listener);
    Listener = -1;
    return false;
  }
  SocketPath = path;
  return true;
}

void TControlSocket::Close() {
  for (TPeer& peer : Peers) {
    ::close(peer.Fd);
  }
  Peers.clear();
  // The file is unlinked only while a listener is held, so a second Close, or one before any Open,
  // removes nothing.
  if (Listener >= 0) {
    ::close(Listener);
    Listener = -1;
    ::unlink(SocketPath.c_str());
  }
  SocketPath.clear();
}

void TControlSocket::AddPollFds(std::vector<pollfd>& fds) const {
  if (Listener >= 0) {
    fds.push_back({Listener, POLLIN, 0});
  }
  for (const TPeer& peer : Peers) {
    // A closing peer is no longer read, and POLLOUT is asked for only while output waits, so an
    // idle peer does not wake poll on every pass.
    short events = peer.Closing ? 0 : POLLIN;
    if (!peer.Out.empty()) {
      events |= POLLOUT;
    }
    fds.push_back({peer.Fd, events, 0});
  }
}

void TControlSocket::Service(const std::vector<pollfd>& fds, TControl& control) {
  auto reported = [&fds](int fd) -> short {
    for (const pollfd& p : fds) {
      if (p.fd == fd) {
        return p.revents;
      }
    }
    return 0;
  };
  for (TPeer& peer : Peers) {
    short events = reported(peer.Fd);
    if ((events & (POLLIN | POLLHUP | POLLERR)) != 0 && !peer.Closing) {
      ReadFrom(peer, control);
    }
    // Writing right after reading sends a fresh reply in the same pass; the nonblocking send just
    // stops at EAGAIN when the socket is full.
    if (!peer.Out.empty()) {
      WriteTo(peer);
    }
  }
  Peers.erase(std::remove_if(Peers.begin(), Peers.end(),
                             [](const TPeer& peer) {
                               if (peer.Closing && peer.Out.empty()) {
                                 ::close(peer.Fd);
                                 return true;
                               }
                               return false;
                             }),
              Peers.end());
  // Clients accepted here are served from the next poll on, once AddPollFds has put them in the
  // set.
  if (Listener >= 0 && (reported(Listener) & POLLIN) != 0) {
    Accept();
  }
}

void TControlSocket::Accept() {
  for (;;) {
    // The listener is nonblocking, so this takes every pending connection and stops at the first
    // failure, EAGAIN included.
    int fd = ::accept4(Listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      return;
    }
    TPeer peer;
    peer.Fd = fd;
    Peers.push_back(std::move(peer));
  }
}

void TControlSocket::ReadFrom(TPeer& peer, TControl& control) {
  char buffer[1024];
  for (;;) {
    ssize_t n = ::recv(peer.Fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      // The client is gone; answers to what it sent last still go out if they can.
      peer.Closing = true;
      break;
    }
    // EINTR also ends this pass; unread data stays in the socket for the next poll.
    if (n < 0) {
      break;
    }
    peer.In.append(buffer, static_cast<std::size_t>(n));
  }
  std::size_t end;
  while ((end = peer.In.find('\n')) != std::string::npos) {
    std::string line = peer.In.substr(0, end);
    peer.In.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    // Execute's replies end with a line break, so the one added below yields the empty line that
    // closes each reply.
    std::string reply = control.Execute(line);
    if (reply.empty()) {
      continue;  // an empty line asks nothing
    }
    peer.Out += reply;
    peer.Out += '\n';
  }
  // Only text after the last line break is left here, so this catches one unfinished line over
  // kMaxLine bytes; the reply keeps the empty-line ending.
  if (peer.In.size() > kMaxLine) {
    peer.Out += "line too long\n\n";
    peer.In.clear();
    peer.Closing = true;
  }
}

void TControlSocket::WriteTo(TPeer& peer) {
  while (!peer.Out.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
    // that would end the process.
    ssize_t n = ::send(peer.Fd, peer.Out.data(), peer.Out.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
      }
      // The client cannot take its answer any more.
      peer.Out.clear();
      peer.Closing = true;
      return;
    }
    peer.Out.erase(0, static_cast<std::size_t>(n));
  }
}

}  // namespace trivalon::sim
