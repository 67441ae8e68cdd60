#pragma once

// The control interface on a UNIX stream socket: any number of clients,
// each sending control lines (the commands of TControl); every command's
// reply is followed by an empty line, so that a script knows where it ends.
// The socket is served from the simulator's own loop: it adds its
// descriptors to the loop's poll set and handles what poll reported.

#include <poll.h>

#include <string>
#include <vector>

#include "sim/control.h"

namespace trivalon::sim {

// The default control path of a link: beside it, "<link>.ctl".
std::string DefaultControlPath(const std::string& linkPath);

class TControlSocket {
 public:
  TControlSocket() = default;
  TControlSocket(const TControlSocket&) = delete;
  TControlSocket& operator=(const TControlSocket&) = delete;
  ~TControlSocket();

  // Listens at path. A socket file left by a simulator that died is
  // replaced; a live one or a file of another kind is not.
  bool Open(const std::string& path, std::string& error);
  void Close();
  const std::string& Path() const { return SocketPath; }
  std::size_t Clients() const { return Peers.size(); }

  void AddPollFds(std::vector<pollfd>& fds) const;
  // Accepts clients, runs their complete lines through control and queues
  // the replies; fds is the poll set after poll returned.
  void Service(const std::vector<pollfd>& fds, TControl& control);

 private:
  struct TPeer {
    int Fd = -1;
    std::string In;
    std::string Out;
    bool Closing = false;  // close once Out is written
  };

  void Accept();
  void ReadFrom(TPeer& peer, TControl& control);
  void WriteTo(TPeer& peer);

  int Listener = -1;
  std::string SocketPath;
  std::vector<TPeer> Peers;
};

}  // namespace trivalon::sim
