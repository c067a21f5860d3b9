#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// An HTTP/1.1 server on 127.0.0.1 with canned responses, one request per connection, each
// connection on its own thread. Every wait also watches a stop pipe, so destroying the server
// ends the peers that stall on purpose.
//
//   /ok        200 text/plain "hello, loopback" with a length
//   /missing   404 with an HTML error page
//   /chunked   200 in three chunks
//   /nolength  200 without a length, ended by closing the connection
//   /redirect  302 to /ok
//   /big       200 with 1 MiB of bytes (i * 7) & 0xFF, sent in 16 pieces 10 ms apart
//   /trickle   200 with 10 bytes, one every 100 ms
//   /stall     200 announcing 100 bytes, sending 10, then nothing
//   /silent    reads the request and never answers
//   /echo      200 with the request's body
//   /endless   200 without a length, sending bytes until the peer closes
class LoopbackHttpServer
{
public:
  struct Request
  {
    std::string method;
    std::string path;
    std::string headers; // the header lines as received
    std::string body;
  };

  static constexpr size_t kBigSize = 1 << 20;

  LoopbackHttpServer()
  {
    if (pipe(m_stop) != 0)
      return;
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LoopbackAddress(0);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_listener, 16) != 0)
      return;
    socklen_t length = sizeof(address);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
  }

  ~LoopbackHttpServer()
  {
    if (write(m_stop[1], "x", 1) != 1)
      return;
    if (m_acceptor.joinable())
      m_acceptor.join();
    for (std::thread& connection : m_connections)
      connection.join();
    close(m_listener);
    close(m_stop[0]);
    close(m_stop[1]);
  }

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::string Url(std::string_view path) const
  {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
  }

  std::vector<Request> Requests()
  {
    const std::lock_guard lock(m_lock);
    return m_requests;
  }

  // A port on which nothing listens: bound once, then closed.
  static uint16_t RefusedPort()
  {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LoopbackAddress(0);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
  }

private:
  static sockaddr_in LoopbackAddress(uint16_t port)
  {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

  // Waits until `fd` can be read; false when the server is stopping or `timeout_ms` passed.
  bool WaitReadable(int fd, int timeout_ms = -1)
  {
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) <= 0)
      return false;
    return (fds[1].revents & POLLIN) == 0;
  }

  void AcceptLoop()
  {
    while (WaitReadable(m_listener))
    {
      const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0)
        continue;
      const std::lock_guard lock(m_lock);
      m_connections.emplace_back([this, fd] {
        Serve(fd);
        close(fd);
      });
    }
  }

  static bool SendAll(int fd, std::string_view data)
  {
    while (!data.empty())
    {
      const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0)
        return false;
      data.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }

  // Pauses for `ms` unless the server stops first; false when it stops.
  bool Pause(int ms)
  {
    pollfd stop = {m_stop[0], POLLIN, 0};
    return poll(&stop, 1, ms) == 0;
  }

  bool ReadRequest(int fd, Request* request)
  {
    std::string data;
    size_t header_end;
    char buffer[4096];
    while ((header_end = data.find("\r\n\r\n")) == std::string::npos)
    {
      if (!WaitReadable(fd))
        return false;
      const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
      if (got <= 0)
        return false;
      data.append(buffer, static_cast<size_t>(got));
    }
    const size_t line_end = data.find("\r\n");
    const std::string line = data.substr(0, line_end);
    const size_t space = line.find(' ');
    request->method = line.substr(0, space);
    request->path = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
    request->headers = data.substr(line_end + 2, header_end - line_end);
    size_t length = 0;
    for (const char* name : {"Content-Length: ", "content-length: "})
    {
      const size_t at = request->headers.find(name);
      if (at != std::string::npos)
        length = std::stoul(request->headers.substr(at + std::string_view(name).size()));
    }
    request->body = data.substr(header_end + 4);
    while (request->body.size() < length)
    {
      if (!WaitReadable(fd))
        return false;
      const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
      if (got <= 0)
        return false;
      request->body.append(buffer, static_cast<size_t>(got));
    }
    return true;
  }

  static std::string Head(const char* status, const char* type, std::string_view extra = {})
  {
    std::string head = std::string("HTTP/1.1 ") + status + "\r\nConnection: close\r\n";
    if (type)
      head += std::string("Content-Type: ") + type + "\r\n";
    return head + std::string(extra) + "\r\n";
  }

  static std::string WithLength(size_t length)
  {
    return "Content-Length: " + std::to_string(length) + "\r\n";
  }

  void Serve(int fd)
  {
    Request request;
    if (!ReadRequest(fd, &request))
      return;
    {
      const std::lock_guard lock(m_lock);
      m_requests.push_back(request);
    }
    const std::string& path = request.path;
    if (path == "/ok")
    {
      const std::string body = "hello, loopback";
      SendAll(fd, Head("200 OK", "text/plain", WithLength(body.size())) + body);
    }
    else if (path == "/missing")
    {
      const std::string body = "<html>not here</html>";
      SendAll(fd, Head("404 Not Found", "text/html; charset=utf-8", WithLength(body.size())) + body);
    }
    else if (path == "/chunked")
    {
      SendAll(fd, Head("200 OK", "text/plain", "Transfer-Encoding: chunked\r\n") +
                    "5\r\nchunk\r\n6\r\ned bod\r\n1\r\ny\r\n0\r\n\r\n");
    }
    else if (path == "/nolength")
    {
      SendAll(fd, Head("200 OK", "text/plain") + "until the peer closes");
    }
    else if (path == "/redirect")
    {
      SendAll(fd, Head("302 Found", nullptr, "Location: /ok\r\n" + WithLength(0)));
    }
    else if (path == "/big")
    {
      std::string body(kBigSize, '\0');
      for (size_t i = 0; i < body.size(); i++)
        body[i] = static_cast<char>((i * 7) & 0xFF);
      SendAll(fd, Head("200 OK", "application/octet-stream", WithLength(body.size())));
      // Pauses between the pieces let a poller see the body grow.
      for (size_t at = 0; at < body.size() && Pause(at == 0 ? 0 : 10); at += 65536)
        SendAll(fd, std::string_view(body).substr(at, 65536));
    }
    else if (path == "/trickle")
    {
      SendAll(fd, Head("200 OK", "text/plain", WithLength(10)));
      for (int i = 0; i < 10 && Pause(100); i++)
        SendAll(fd, "t");
    }
    else if (path == "/stall")
    {
      SendAll(fd, Head("200 OK", "text/plain", WithLength(100)) + "ten bytes.");
      Pause(-1);
    }
    else if (path == "/silent")
    {
      Pause(-1);
    }
    else if (path == "/endless")
    {
      const std::string piece(65536, 'e');
      if (SendAll(fd, Head("200 OK", "application/octet-stream")))
      {
        while (Pause(0) && SendAll(fd, piece))
        {
        }
      }
    }
    else if (path == "/echo")
    {
      SendAll(fd, Head("200 OK", "text/plain", WithLength(request.body.size())) + request.body);
    }
    else
    {
      SendAll(fd, Head("400 Bad Request", nullptr, WithLength(0)));
    }
  }

  int m_stop[2] = {-1, -1};
  int m_listener = -1;
  uint16_t m_port = 0;
  std::thread m_acceptor;
  std::mutex m_lock;
  std::vector<std::thread> m_connections;
  std::vector<Request> m_requests;
};
