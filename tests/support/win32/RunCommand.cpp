// The Windows build's tests run under Wine, on the Linux machine that has
// the outside tools (djpeg, exiftool, jpgicc...). A Windows program cannot
// start them and read what they print, so windows/wine-run.sh starts a
// small bridge beside each test program (windows/tool_bridge.py) that runs
// the commands it is sent and sends back what they printed. Paths in the
// commands are Linux paths: under Wine, with the working folder on its Z:
// drive, "/tmp/x" is the Linux /tmp/x to the Windows program too.
#include "RunCommand.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <cstdlib>

namespace testing_support {

namespace {

bool SendAll(SOCKET socket, const char* data, std::size_t size) {
  while (size > 0) {
    const int sent = send(socket, data, static_cast<int>(size), 0);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

}  // namespace

int RunCommand(const std::string& command, std::string& output) {
  const char* port = std::getenv("ORVESSA_TOOL_BRIDGE");
  if (port == nullptr || *port == '\0') {
    output = "no tool bridge: run the Windows tests through windows/wine-run.sh";
    return -1;
  }
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    output = "WSAStartup failed";
    return -1;
  }
  int status = -1;
  SOCKET connection = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connection != INVALID_SOCKET &&
      connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    // The command's length, then the command; back come the exit status and
    // everything it printed, until the bridge closes the connection.
    const auto length = static_cast<std::uint32_t>(command.size());
    const char head[4] = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                          static_cast<char>(length >> 8), static_cast<char>(length)};
    if (SendAll(connection, head, 4) && SendAll(connection, command.data(), command.size())) {
      std::string reply;
      char buffer[65536];
      int got = 0;
      while ((got = recv(connection, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<std::size_t>(got));
      if (reply.size() >= 4) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(reply[i])); };
        status = static_cast<int>(static_cast<std::int32_t>(byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3)));
        output.append(reply, 4, std::string::npos);
      } else {
        output = "the tool bridge closed without an answer";
      }
    }
  } else {
    output = "cannot reach the tool bridge on port " + std::string(port);
  }
  if (connection != INVALID_SOCKET) closesocket(connection);
  WSACleanup();
  return status;
}

}  // namespace testing_support
