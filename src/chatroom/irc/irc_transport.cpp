/*
 * Carries the link's lines over the bare TCP socket, handing each read and write straight to asio.
 */
#include "chatroom/irc/irc_transport.h"

#include <asio/buffer.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>

namespace zolva {
namespace {

class PlainTransport final : public IrcTransport {
 public:
  explicit PlainTransport(asio::ip::tcp::socket& socket) : socket_(socket) {}
  // Nothing to negotiate, so `done` runs before this call returns.
  void Open(std::function<void(Result<void>)> done) override { done(Result<void>::Ok()); }
  void ReadLine(std::string& in, std::size_t limit, Handler handler) override {
    // `in` may hold bytes past the newline afterwards; the handler's size counts up to and
    // including it.
    asio::async_read_until(socket_, asio::dynamic_buffer(in, limit), '\n', std::move(handler));
  }
  void Write(const std::string& bytes, Handler handler) override {
    asio::async_write(socket_, asio::buffer(bytes), std::move(handler));
  }

 private:
  asio::ip::tcp::socket& socket_;
};

}  // namespace

std::unique_ptr<IrcTransport> MakePlainTransport(asio::ip::tcp::socket& socket) {
  return std::make_unique<PlainTransport>(socket);
}

}  // namespace zolva
