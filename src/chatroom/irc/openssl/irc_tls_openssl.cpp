// TLS through OpenSSL (the Linux build): the system's store, a CA file, or
// a pinned certificate.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <asio/buffer.hpp>
#include <asio/ip/address_v6.hpp>
#include <asio/read_until.hpp>
#include <asio/ssl.hpp>
#include <asio/write.hpp>
#include <memory>
#include <string>
#include <vector>

#include "chatroom/irc/irc_address.h"
#include "chatroom/irc/irc_settings.h"
#include "chatroom/irc/irc_text.h"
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

// The host names and addresses the server's certificate is for, as the
// report shows them: "it is for a.example, 192.0.2.1", or that it names none.
std::string CertificateNames(X509_STORE_CTX* store) {
  X509* cert = X509_STORE_CTX_get0_cert(store);
  if (cert == nullptr) return {};
  std::vector<std::string> names;
  auto* alt =
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; alt != nullptr && i < sk_GENERAL_NAME_num(alt); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(alt, i);
    if (name->type == GEN_DNS) {
      const ASN1_STRING* dns = name->d.dNSName;
      names.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)),
                         static_cast<std::size_t>(ASN1_STRING_length(dns)));
    } else if (name->type == GEN_IPADD) {
      const ASN1_OCTET_STRING* ip = name->d.iPAddress;
      const unsigned char* b = ASN1_STRING_get0_data(ip);
      if (ASN1_STRING_length(ip) == 4) {
        names.push_back(std::to_string(b[0]) + "." + std::to_string(b[1]) + "." +
                        std::to_string(b[2]) + "." + std::to_string(b[3]));
      } else if (ASN1_STRING_length(ip) == 16) {
        asio::ip::address_v6::bytes_type bytes;
        std::copy(b, b + 16, bytes.begin());
        names.push_back(asio::ip::address_v6(bytes).to_string());
      }
    }
  }
  if (alt != nullptr) GENERAL_NAMES_free(alt);
  // Without alternative names, the common name is the one checked.
  if (names.empty()) {
    char common[256] = {};
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, common,
                                  sizeof common) > 0) {
      names.emplace_back(common);
    }
  }
  if (names.empty()) return " (it names no host)";
  // The server chose them: shown as a peer's text, and a few at most.
  std::string said = " (it is for ";
  for (std::size_t i = 0; i < names.size() && i < 5; ++i) {
    if (i > 0) said += ", ";
    said += IrcTextForTerminal(names[i], 100);
  }
  if (names.size() > 5) said += ", and " + std::to_string(names.size() - 5) + " more";
  return said + ")";
}

// A reason for a failed handshake that a plain-text port gives.
bool LooksLikePlainText(const asio::error_code& error) {
  if (error.category() != asio::error::get_ssl_category()) return false;
  const int reason = ERR_GET_REASON(static_cast<unsigned long>(error.value()));
  return reason == SSL_R_WRONG_VERSION_NUMBER || reason == SSL_R_PACKET_LENGTH_TOO_LONG ||
         reason == SSL_R_RECORD_LENGTH_MISMATCH;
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
                               : "is not for " + host + CertificateNames(store);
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
          done(Failure{
              "TLS failed with " + host + ": " + error.message() +
              (LooksLikePlainText(error) ? " (if the port takes plain text, use irc://)" : "")});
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
