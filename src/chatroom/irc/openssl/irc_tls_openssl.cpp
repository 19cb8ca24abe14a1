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
#include <string>
#include <vector>

#include "chatroom/irc/irc_address.h"
#include "chatroom/irc/irc_settings.h"
#include "chatroom/irc/irc_transport.h"

namespace zolva {
namespace {

using asio::ip::tcp;

// The SHA-256 of the server's own certificate (the chain's first), empty
// when it cannot be had.
std::vector<unsigned char> LeafDigest(X509_STORE_CTX* store) {
  X509* cert = X509_STORE_CTX_get0_cert(store);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (cert == nullptr || X509_digest(cert, EVP_sha256(), digest, &length) != 1) return {};
  return std::vector<unsigned char>(digest, digest + length);
}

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
      context_.set_verify_callback(
          [pin = pin_, refusal = refusal_](bool, asio::ssl::verify_context& context) {
            X509_STORE_CTX* store = context.native_handle();
            if (X509_STORE_CTX_get_error_depth(store) > 0) return true;
            const std::vector<unsigned char> digest = LeafDigest(store);
            if (digest == pin) return true;
            refusal->digest = digest;
            refusal->why = "is not the one --irc-fingerprint names";
            return false;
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
      // The check asio makes, and on a refusal the server's certificate and
      // OpenSSL's reason kept for the report.
      context_.set_verify_callback(
          [host = host_, refusal = refusal_, check = asio::ssl::host_name_verification(host_)](
              bool preverified, asio::ssl::verify_context& context) mutable {
            X509_STORE_CTX* store = context.native_handle();
            const int error_before = X509_STORE_CTX_get_error(store);
            if (check(preverified, context)) return true;
            refusal->digest = LeafDigest(store);
            refusal->why = error_before != X509_V_OK
                               ? std::string("is not trusted (") +
                                     X509_verify_cert_error_string(error_before) + ")"
                               : "is not for " + host;
            return false;
          });
    }
    stream_ = std::make_unique<asio::ssl::stream<tcp::socket&>>(socket_, context_);
    SSL_set_tlsext_host_name(stream_->native_handle(), host_.c_str());
    // The handler may run after the link dropped this transport: it holds
    // copies, never `this`.
    stream_->async_handshake(
        asio::ssl::stream_base::client,
        [host = host_, refusal = refusal_, done = std::move(done)](const asio::error_code& error) {
          if (!error) return done(Result<void>::Ok());
          if (!refusal->why.empty()) {
            return done(Failure{"TLS: the certificate of " + host + " " + refusal->why +
                                PinAdvice(refusal->digest)});
          }
          done(Failure{"TLS failed with " + host + ": " + error.message()});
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
  // Why the certificate was refused, and its SHA-256; empty when it was not.
  struct Refusal {
    std::string why;
    std::vector<unsigned char> digest;
  };
  std::shared_ptr<Refusal> refusal_ = std::make_shared<Refusal>();
  asio::ssl::context context_;
  tcp::socket& socket_;
  std::unique_ptr<asio::ssl::stream<tcp::socket&>> stream_;
};

}  // namespace

std::unique_ptr<IrcTransport> MakeTlsTransport(tcp::socket& socket, const IrcSettings& settings) {
  return std::make_unique<OpenSslTransport>(socket, settings);
}

}  // namespace zolva
