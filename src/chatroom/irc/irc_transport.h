#pragma once
// The byte stream under the IRC link, over a connected TCP socket: plain, or
// TLS through the platform's library. The link speaks the protocol; this only
// carries its lines. Everything runs on the link's own io thread.
#include <asio/error_code.hpp>
#include <asio/ip/tcp.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace zolva {

struct IrcSettings;

class IrcTransport {
 public:
  using Handler = std::function<void(const asio::error_code&, std::size_t)>;
  virtual ~IrcTransport() = default;

  // Makes the stream ready: for TLS the handshake and the certificate's
  // check. `done` gets an empty string when ready, else one line saying why
  // not.
  virtual void Open(std::function<void(const std::string& problem)> done) = 0;
  // Reads into `in` until it holds a '\n', as asio::async_read_until over a
  // dynamic buffer of at most `limit` bytes (asio::error::not_found past it).
  virtual void ReadLine(std::string& in, std::size_t limit, Handler handler) = 0;
  // Writes all of `bytes`, which stay alive and unchanged until `handler`.
  virtual void Write(const std::string& bytes, Handler handler) = 0;
};

// The socket outlives the transport.
std::unique_ptr<IrcTransport> MakePlainTransport(asio::ip::tcp::socket& socket);

// TLS through the platform's library (OpenSSL; SChannel on Windows), the
// certificate checked against `settings`' CA file, pinned fingerprint or the
// system's store.
std::unique_ptr<IrcTransport> MakeTlsTransport(asio::ip::tcp::socket& socket,
                                               const IrcSettings& settings);

}  // namespace zolva
