// TLS through OpenSSL (the Linux build): the system's store, a CA file, or
// a pinned certificate.
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <asio/buffer.hpp>
#include <asio/read_until.hpp>
#include <asio/ssl.hpp>
#include <asio/write.hpp>
#include <memory>
#include <vector>

#include "chatroom/irc/irc_settings.h"
#include "chatroom/irc/irc_transport.h"

namespace zolva {
namespace {

using asio::ip::tcp;

class OpenSslTransport final : public IrcTransport {
 public:
  OpenSslTransport(tcp::socket& socket, const IrcSettings& settings)
      : host_(settings.address.host),
        ca_file_(settings.ca_file),
        pin_(settings.fingerprint),
        context_(asio::ssl::context::tls_client),
        socket_(socket) {
    context_.set_options(asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
                         asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
  }

  void Open(std::function<void(Result<void>)> done) override {
    if (!pin_.empty()) {
      // A pinned certificate stands on its own: bouncers often sign their own.
      context_.set_verify_mode(asio::ssl::verify_peer);
      *pin_mismatch_ = false;
      context_.set_verify_callback([this](bool, asio::ssl::verify_context& context) {
        X509_STORE_CTX* store = context.native_handle();
        if (X509_STORE_CTX_get_error_depth(store) > 0) return true;
        X509* cert = X509_STORE_CTX_get_current_cert(store);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (cert == nullptr || X509_digest(cert, EVP_sha256(), digest, &length) != 1) {
          return false;
        }
        const bool same = length == pin_.size() && std::equal(pin_.begin(), pin_.end(), digest);
        if (!same) *pin_mismatch_ = true;
        return same;
      });
    } else {
      asio::error_code error;
      if (ca_file_.empty()) {
        context_.set_default_verify_paths(error);
      } else {
        context_.load_verify_file(ca_file_, error);
      }
      if (error) return done(Failure{"TLS: cannot load the certificates: " + error.message()});
      context_.set_verify_mode(asio::ssl::verify_peer);
      context_.set_verify_callback(asio::ssl::host_name_verification(host_));
    }
    stream_ = std::make_unique<asio::ssl::stream<tcp::socket&>>(socket_, context_);
    SSL_set_tlsext_host_name(stream_->native_handle(), host_.c_str());
    // The handler may run after the link dropped this transport: it holds
    // copies, never `this`.
    stream_->async_handshake(
        asio::ssl::stream_base::client, [host = host_, mismatch = pin_mismatch_,
                                         done = std::move(done)](const asio::error_code& error) {
          if (!error) return done(Result<void>::Ok());
          done(Failure{*mismatch ? "TLS: the certificate of " + host +
                                       " is not the one --irc-fingerprint names"
                                 : "TLS failed with " + host + ": " + error.message()});
        });
  }
  void ReadLine(std::string& in, std::size_t limit, Handler handler) override {
    asio::async_read_until(*stream_, asio::dynamic_buffer(in, limit), '\n', std::move(handler));
  }
  void Write(const std::string& bytes, Handler handler) override {
    asio::async_write(*stream_, asio::buffer(bytes), std::move(handler));
  }

 private:
  std::string host_;
  std::string ca_file_;
  std::vector<unsigned char> pin_;
  std::shared_ptr<bool> pin_mismatch_ = std::make_shared<bool>(false);
  asio::ssl::context context_;
  tcp::socket& socket_;
  std::unique_ptr<asio::ssl::stream<tcp::socket&>> stream_;
};

}  // namespace

std::unique_ptr<IrcTransport> MakeTlsTransport(tcp::socket& socket, const IrcSettings& settings) {
  return std::make_unique<OpenSslTransport>(socket, settings);
}

}  // namespace zolva
