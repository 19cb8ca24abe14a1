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

#include "util/result.h"

namespace zolva {

struct IrcSettings;

// Called on the io thread only. A handler runs on that thread, inside the
// call (the plain stream's Open) or later, and may come after the transport
// is gone (with an error, once the socket is closed): the caller tells stale
// handlers apart. Open first, once; then at most one ReadLine and one Write
// outstanding at a time, the next of each only after its handler ran.
// Network failures reach the handler; nothing throws for them.
class IrcTransport {
 public:
  using Handler = std::function<void(const asio::error_code&, std::size_t)>;
  virtual ~IrcTransport() = default;

  // Makes the stream ready: for TLS the handshake and the certificate's
  // check. `done` gets the failure, one line saying why, when it is not.
  virtual void Open(std::function<void(Result<void> ready)> done) = 0;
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
// system's store. The socket outlives the transport.
std::unique_ptr<IrcTransport> MakeTlsTransport(asio::ip::tcp::socket& socket,
                                               const IrcSettings& settings);

}  // namespace zolva
