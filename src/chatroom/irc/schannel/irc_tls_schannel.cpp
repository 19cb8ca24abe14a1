// TLS through the system's own library (SChannel, through SSPI) over the
// Asio socket. The certificate is checked here, not by SChannel: against the
// system's store, or a CA file's certificates, or a pinned SHA-256.
// TLS 1.2: SChannel hands TLS 1.3's post-handshake messages back to the
// caller as a renegotiation, which this transport does not do.
#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <asio/buffer.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
// After Asio's winsock2.h.
#include <windows.h>
// After windows.h.
#include <bcrypt.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>
#include <wincrypt.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chatroom/irc/irc_address.h"
#include "chatroom/irc/irc_settings.h"
#include "chatroom/irc/irc_text.h"
#include "chatroom/irc/irc_transport.h"
#include "util/text.h"
#include "util/win32/unique_handle.h"

namespace zolva {
namespace {

using asio::ip::tcp;

// Records held before one decrypts: a record is at most 16 KiB and some.
constexpr std::size_t kMaxRawBytes = 64 * 1024;
// wininet.h's SECURITY_FLAG_IGNORE_UNKNOWN_CA, without wininet.
constexpr DWORD kIgnoreUnknownCa = 0x00000100;

// The prefix, eight digits and ending null take 11 of the 16 characters. Callers cast signed SSPI
// statuses to unsigned first, so -2146893019 prints as 0x80090325, the form the Windows headers
// use.
std::string Hex(unsigned long code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", code);
  return text;
}

// What a chain's trust status says, in words; the bits none of these name
// in hex after them.
std::string ChainWords(DWORD status) {
  // Phrases come out in this table's order, whatever the order of the bits in the status.
  static constexpr struct {
    DWORD bit;
    const char* words;
  } kWords[] = {
      {CERT_TRUST_IS_UNTRUSTED_ROOT,
       "the certificate's issuer is not trusted (self-signed or unknown CA)"},
      {CERT_TRUST_IS_PARTIAL_CHAIN, "the chain does not reach a trusted CA (an issuer is missing)"},
      {CERT_TRUST_IS_NOT_TIME_VALID, "the certificate has expired or is not yet valid"},
      {CERT_TRUST_IS_REVOKED, "the certificate is revoked"},
      {CERT_TRUST_IS_NOT_SIGNATURE_VALID, "a signature in the chain is not valid"},
      {CERT_TRUST_IS_NOT_VALID_FOR_USAGE, "the certificate is not one for a server"},
      {CERT_TRUST_REVOCATION_STATUS_UNKNOWN, "whether it is revoked cannot be told"},
      {CERT_TRUST_IS_CYCLIC, "the chain goes in a circle"},
  };
  std::string out;
  for (const auto& w : kWords) {
    if ((status & w.bit) == 0) continue;
    if (!out.empty()) out += "; ";
    out += w.words;
    // Clearing each bit once it is named leaves just the unnamed ones for the hex. An untrusted
    // root that has also expired gives two phrases joined by "; " and no hex; a status of unnamed
    // bits alone gives "chain 0x...". A status of zero gives an empty string, and CheckCertificate
    // calls this with a nonzero one.
    status &= ~w.bit;
  }
  if (status != 0) {
    out += out.empty() ? "chain " + Hex(status) : " (and chain " + Hex(status) + ")";
  }
  return out;
}

// What the SSL policy check says, in words.
std::string PolicyWords(DWORD error, const std::string& host) {
  // The CERT_E_ constants are signed HRESULTs with the top bit set, while the policy status holds
  // a DWORD; the cast puts both in the same type so that the cases match.
  switch (static_cast<HRESULT>(error)) {
    case CERT_E_CN_NO_MATCH:
      return "the certificate is not for " + host;
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_UNTRUSTEDCA:
      return "the certificate's issuer is not trusted (self-signed or unknown CA)";
    case CERT_E_EXPIRED:
      return "the certificate has expired or is not yet valid";
    case CERT_E_WRONG_USAGE:
      return "the certificate is not one for a server";
    case CERT_E_REVOKED:
      return "the certificate is revoked";
    default:
      return "policy " + Hex(error);
  }
}

// The handles this transport holds, each released by the call its kind
// needs.
namespace tls_handle {

// SSPI's handles are pairs of words; both all ones is none.
constexpr ULONG_PTR kNoSecWord = ~ULONG_PTR{0};
// Each struct here is a policy for UniqueHandle: the handle's type, the value that means none, the
// test for holding one, and the release. A new kind of handle needs the same four members.
struct Credentials {
  using Handle = CredHandle;
  static Handle None() { return {kNoSecWord, kNoSecWord}; }
  // One word of all ones is enough to count as none. Null would be the wrong test here, since SSPI
  // marks an invalid handle with all ones and not with zero.
  static bool IsValid(Handle h) { return h.dwLower != kNoSecWord && h.dwUpper != kNoSecWord; }
  static bool Close(Handle h) { return FreeCredentialsHandle(&h) == SEC_E_OK; }
};
struct Context {
  using Handle = CtxtHandle;
  static Handle None() { return {kNoSecWord, kNoSecWord}; }
  static bool IsValid(Handle h) { return h.dwLower != kNoSecWord && h.dwUpper != kNoSecWord; }
  static bool Close(Handle h) { return DeleteSecurityContext(&h) == SEC_E_OK; }
};
// A buffer SSPI allocated for its output token.
struct ContextBuffer {
  using Handle = void*;
  static Handle None() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static bool Close(Handle h) { return FreeContextBuffer(h) == SEC_E_OK; }
};
struct CertStore {
  using Handle = HCERTSTORE;
  static Handle None() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  // With flags of 0 the store's memory stays until the last certificate context taken from it is
  // freed, so closing the store does not pull a context from under its holder.
  static bool Close(Handle h) { return CertCloseStore(h, 0) != FALSE; }
};
struct Certificate {
  using Handle = PCCERT_CONTEXT;
  static Handle None() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static bool Close(Handle h) { return CertFreeCertificateContext(h) != FALSE; }
};
struct CertChain {
  using Handle = PCCERT_CHAIN_CONTEXT;
  static Handle None() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static bool Close(Handle h) {
    // This call returns nothing, so there is no failure to pass on.
    CertFreeCertificateChain(h);
    return true;
  }
};
struct HashAlgorithm {
  using Handle = BCRYPT_ALG_HANDLE;
  static Handle None() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static bool Close(Handle h) { return BCryptCloseAlgorithmProvider(h, 0) == 0; }
};
struct Hash {
  using Handle = BCRYPT_HASH_HANDLE;
  static Handle None() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static bool Close(Handle h) { return BCryptDestroyHash(h) == 0; }
};

}  // namespace tls_handle

// The host names and addresses `cert` is for, as the report shows them:
// " (it is for a.example, 192.0.2.1)", or that it names none.
std::string CertificateNames(PCCERT_CONTEXT cert) {
  // Used for the report alone, after the policy check has already refused the name; nothing here
  // decides on trust.
  std::vector<std::string> names;
  const auto wide = [](const wchar_t* text) {
    const std::wstring w(text);
    return ToUtf8(Text(w.begin(), w.end()));
  };
  if (const CERT_EXTENSION* ext = CertFindExtension(
          szOID_SUBJECT_ALT_NAME2, cert->pCertInfo->cExtension, cert->pCertInfo->rgExtension)) {
    // Decoding takes two calls: the first, without a buffer, gives the size, and the second fills
    // the buffer. If either fails, names stays empty and the common name is tried.
    DWORD size = 0;
    if (CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, ext->Value.pbData,
                            ext->Value.cbData, 0, nullptr, nullptr, &size) &&
        size > 0) {
      std::vector<unsigned char> buffer(size);
      if (CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, ext->Value.pbData,
                              ext->Value.cbData, 0, nullptr, buffer.data(), &size)) {
        // The decoded structure's pointers lead back into buffer, so each name must be copied out
        // as a string before buffer goes out of scope.
        const auto* info = reinterpret_cast<const CERT_ALT_NAME_INFO*>(buffer.data());
        for (DWORD i = 0; i < info->cAltEntry; ++i) {
          const CERT_ALT_NAME_ENTRY& entry = info->rgAltEntry[i];
          if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && entry.pwszDNSName != nullptr) {
            names.push_back(wide(entry.pwszDNSName));
          } else if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
                     entry.IPAddress.cbData == 4) {
            const BYTE* b = entry.IPAddress.pbData;
            names.push_back(std::to_string(b[0]) + "." + std::to_string(b[1]) + "." +
                            std::to_string(b[2]) + "." + std::to_string(b[3]));
          }
        }
      }
    }
  }
  if (names.empty()) {
    // Without alternative names, the common name is the one checked.
    wchar_t common[256] = {};
    // The count returned includes the ending null, so 1 means an empty name, and a real one starts
    // at 2.
    if (CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(szOID_COMMON_NAME),
                           common, 256) > 1) {
      names.push_back(wide(common));
    }
  }
  if (names.empty()) return " (it names no host)";
  // The server chose them: shown as a peer's text, and a few at most.
  std::string said = " (it is for ";
  for (std::size_t i = 0; i < names.size() && i < 5; ++i) {
    if (i > 0) said += ", ";
    said += IrcTextForTerminal(names[i], 100);
  }
  // With eight names, five are listed and "and 3 more" follows.
  if (names.size() > 5) said += ", and " + std::to_string(names.size() - 5) + " more";
  return said + ")";
}

// Gives 32 bytes, or an empty vector when any step fails. An empty digest cannot equal a pin that
// is set, so a failed hash leads to a refusal in CheckCertificate, not to a match.
std::vector<unsigned char> Sha256(const unsigned char* data, unsigned long size) {
  std::vector<unsigned char> digest(32);
  UniqueHandle<tls_handle::HashAlgorithm> algorithm;
  if (BCryptOpenAlgorithmProvider(algorithm.Receive(), BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
    return {};
  }
  // Declared after the provider so that it is destroyed before it: a hash object must go before
  // the algorithm it was made from.
  UniqueHandle<tls_handle::Hash> hash;
  const bool ok =
      BCryptCreateHash(algorithm.get(), hash.Receive(), nullptr, 0, nullptr, 0, 0) == 0 &&
      BCryptHashData(hash.get(), const_cast<unsigned char*>(data), size, 0) == 0 &&
      BCryptFinishHash(hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0) == 0;
  return ok ? digest : std::vector<unsigned char>();
}

// The PEM certificates of `file` added to `store`; how many.
int AddPemFile(const std::string& file, HCERTSTORE store, std::vector<std::string>& encoded) {
  // A path built from char8_t is read as UTF-8; from plain char, Windows would read it in the ANSI
  // code page and miss files with other names. A file that cannot be opened gives empty text and
  // so a count of 0, which the caller reports as holding none.
  const std::u8string name(file.begin(), file.end());
  std::ifstream in(std::filesystem::path(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string pem = text.str();
  static constexpr char kBegin[] = "-----BEGIN CERTIFICATE-----";
  static constexpr char kEnd[] = "-----END CERTIFICATE-----";
  int added = 0;
  for (std::size_t at = pem.find(kBegin); at != std::string::npos; at = pem.find(kBegin, at)) {
    const std::size_t end = pem.find(kEnd, at);
    if (end == std::string::npos) break;
    // sizeof counts the literal's ending null, hence the minus one. With BEGIN at 0 and END at
    // 1000, the block is 1000 + 26 - 1 = 1025 characters, the whole END line included.
    const std::string block = pem.substr(at, end + sizeof kEnd - 1 - at);
    // Moved on before anything can fail: the continues below go back to the search, which would
    // otherwise find the same BEGIN again and loop forever.
    at = end;
    DWORD size = 0;
    if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
      continue;
    }
    std::string der(size, '\0');
    if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size,
                              nullptr, nullptr)) {
      continue;
    }
    // The first call's size may be more than the bytes really written; the second call sets the
    // exact count, and the exact bytes matter because CheckCertificate compares them whole.
    der.resize(size);
    if (CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                         reinterpret_cast<const BYTE*>(der.data()), size,
                                         CERT_STORE_ADD_ALWAYS, nullptr)) {
      // Kept beside the store so that the chain's root can be matched byte for byte. A certificate
      // listed twice is added and counted twice, which does no harm to that search.
      encoded.push_back(der);
      ++added;
    }
  }
  return added;
}

// Open runs the handshake: Step feeds raw_ to SChannel, sends the token it returns, then goes on
// or reads more through ReadForHandshake, until CheckCertificate gives the verdict and Finish
// reports it. After that ReadLine decrypts from the same raw_ and Write encrypts. Bytes that came
// behind the last handshake message stay in raw_ and become ReadLine's first input. The socket is
// held by reference and must outlive the transport.
class SchannelTransport final : public IrcTransport {
 public:
  SchannelTransport(tcp::socket& socket, const IrcSettings& settings)
      : socket_(socket),
        host_(settings.address.host),
        ca_file_(settings.ca_file),
        pin_(settings.fingerprint) {
    // The wide form goes both to the handshake as the target name and to the policy check as the
    // name the certificate must carry, so the two cannot differ.
    const Text wide = FromUtf8(host_);
    wide_host_.assign(wide.begin(), wide.end());
  }
  // Pending callbacks hold their own copy of the shared flag and test it before touching a member
  // or calling a handler. After destruction, handlers are therefore dropped, not called with an
  // error. The flag is a plain bool, so destruction and the callbacks must run on one thread.
  ~SchannelTransport() override { *alive_ = false; }

  // The callback may run before Open returns, when the credentials or the first handshake turn
  // fail at once.
  void Open(std::function<void(Result<void>)> done) override {
    done_ = std::move(done);
    SCHANNEL_CRED credentials{};
    credentials.dwVersion = SCHANNEL_CRED_VERSION;
    credentials.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    // Manual validation leaves the certificate unchecked by SChannel, which is why success is
    // reported through CheckCertificate and nowhere else. The other flag stops SChannel from
    // picking a client certificate of the user's by itself.
    credentials.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    CredHandle acquired = tls_handle::Credentials::None();
    const SECURITY_STATUS status =
        AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND,
                                  nullptr, &credentials, nullptr, nullptr, &acquired, nullptr);
    if (status != SEC_E_OK) {
      return Finish(Failure{"TLS: SChannel refused its credentials (" +
                            Hex(static_cast<unsigned long>(status)) + ")"});
    }
    credentials_.Reset(acquired);
    Step();
  }

  // Hands the handler the length of the first line in `in`, newline included: "PING x\r\n" gives
  // 8. The bytes stay in `in`, for the caller to remove, along with any lines decrypted behind
  // them. `in` is kept by reference across reads and must live until the handler runs.
  void ReadLine(std::string& in, std::size_t limit, Handler handler) override {
    for (;;) {
      // The order of these tests matters. A line already decrypted is served before the limit is
      // judged and even after the peer has closed; the end of the stream is reported once no whole
      // line is left.
      if (const std::size_t end = in.find('\n'); end != std::string::npos) {
        return Complete(std::move(handler), {}, end + 1);
      }
      if (in.size() >= limit) return Complete(std::move(handler), asio::error::not_found, 0);
      if (closed_) return Complete(std::move(handler), asio::error::eof, 0);
      if (raw_.empty()) break;
      std::array<SecBuffer, 4> buffers{};
      buffers[0] = {static_cast<unsigned long>(raw_.size()), SECBUFFER_DATA, raw_.data()};
      // DecryptMessage wants four buffers for a stream: it rewrites their types to tell where
      // header, data, trailer and leftover bytes lie, so the spare three must go in marked empty.
      for (std::size_t i = 1; i < buffers.size(); ++i) buffers[i].BufferType = SECBUFFER_EMPTY;
      SecBufferDesc description{SECBUFFER_VERSION, static_cast<unsigned long>(buffers.size()),
                                buffers.data()};
      CtxtHandle context = context_.get();
      const SECURITY_STATUS status = DecryptMessage(&context, &description, 0, nullptr);
      // Part of a record: raw_ is left as it is, and the read below adds to it until the record is
      // whole.
      if (status == SEC_E_INCOMPLETE_MESSAGE) break;
      if (status == SEC_I_CONTEXT_EXPIRED) {
        closed_ = true;  // the peer's close_notify
        continue;
      }
      if (status != SEC_E_OK) {
        return Complete(std::move(handler), asio::error::connection_aborted, 0);
      }
      std::string extra;
      // Decryption works in place, so the data buffer points into raw_ and must be copied out
      // before raw_ is replaced. Leftover bytes are the tail of the input: with 700 bytes held and
      // a record of 500, the last 200 are kept for the next turn. A record without data adds
      // nothing and the loop goes on.
      for (const SecBuffer& b : buffers) {
        if (b.BufferType == SECBUFFER_DATA && b.cbBuffer > 0) {
          in.append(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
        } else if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer > 0) {
          extra.assign(raw_.end() - b.cbBuffer, raw_.end());
        }
      }
      raw_ = std::move(extra);
    }
    // Tested before each read, so raw_ can pass the limit by less than one chunk. A peer whose
    // bytes never make a record is cut off here instead of filling memory.
    if (raw_.size() >= kMaxRawBytes) {
      return Complete(std::move(handler), asio::error::message_size, 0);
    }
    socket_.async_read_some(asio::buffer(chunk_),
                            [this, alive = alive_, &in, limit, handler = std::move(handler)](
                                const asio::error_code& error, std::size_t n) mutable {
                              // This test must come first: once the flag is false, `this`, and
                              // with it raw_ and chunk_, is gone.
                              if (!*alive) return;
                              if (error) return handler(error, 0);
                              raw_.append(chunk_.data(), n);
                              ReadLine(in, limit, std::move(handler));
                            });
  }

  // Needs the stream sizes, which are filled in when the handshake ends, so Open must have
  // succeeded first. The handler gets the count of plain bytes, not of the longer encrypted ones.
  void Write(const std::string& bytes, Handler handler) override {
    // One write at a time (the transport's rule): the last one's records
    // have gone.
    sealed_.clear();
    CtxtHandle context = context_.get();
    for (std::size_t at = 0; at < bytes.size();) {
      // A record holds a limited number of plain bytes. Were the maximum 16384, 40000 bytes would
      // go out as records of 16384, 16384 and 7232.
      const std::size_t n = std::min<std::size_t>(bytes.size() - at, sizes_.cbMaximumMessage);
      // Header, data and trailer lie side by side in one string because EncryptMessage encrypts in
      // place and writes the other two around the data.
      std::string record(sizes_.cbHeader + n + sizes_.cbTrailer, '\0');
      std::copy_n(bytes.data() + at, n, record.data() + sizes_.cbHeader);
      std::array<SecBuffer, 4> buffers{};
      buffers[0] = {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record.data()};
      buffers[1] = {static_cast<unsigned long>(n), SECBUFFER_DATA, record.data() + sizes_.cbHeader};
      buffers[2] = {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER,
                    record.data() + sizes_.cbHeader + n};
      buffers[3] = {0, SECBUFFER_EMPTY, nullptr};
      SecBufferDesc description{SECBUFFER_VERSION, 4, buffers.data()};
      if (EncryptMessage(&context, 0, &description, 0) != SEC_E_OK) {
        return Complete(std::move(handler), asio::error::connection_aborted, 0);
      }
      // The trailer may come out shorter than the room set aside, so the sizes EncryptMessage
      // wrote back are used, not the record's length. The records gather in a member because the
      // asynchronous write reads them after this method returns.
      sealed_.append(record.data(),
                     buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
      at += n;
    }
    asio::async_write(socket_, asio::buffer(sealed_),
                      [alive = alive_, size = bytes.size(), handler = std::move(handler)](
                          const asio::error_code& error, std::size_t) {
                        if (*alive) handler(error, error ? 0 : size);
                      });
  }

 private:
  // Posting, not calling, keeps the handler from running inside ReadLine or Write. A caller that
  // starts its next read from the handler then does not nest one call deeper for each buffered
  // line.
  void Complete(Handler handler, asio::error_code error, std::size_t n) {
    asio::post(socket_.get_executor(), [alive = alive_, handler = std::move(handler), error, n] {
      if (*alive) handler(error, n);
    });
  }

  void Finish(Result<void> ready) {
    // Taken out and cleared before the call, so the result is delivered once at most, and a
    // callback that destroys the transport does not destroy itself while running; no member is
    // touched after it.
    auto done = std::move(done_);
    done_ = nullptr;
    if (done) done(std::move(ready));
  }

  // One turn of the handshake over what has come so far.
  void Step() {
    std::array<SecBuffer, 2> in{};
    in[0] = {static_cast<unsigned long>(raw_.size()), SECBUFFER_TOKEN, raw_.data()};
    in[1] = {0, SECBUFFER_EMPTY, nullptr};
    SecBufferDesc in_description{SECBUFFER_VERSION, 2, in.data()};
    SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc out_description{SECBUFFER_VERSION, 1, &out};
    const unsigned long wanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                 ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY |
                                 ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;
    unsigned long got = 0;
    // The first turn makes the context; later turns go on with it.
    const bool first = !context_;
    CredHandle credentials = credentials_.get();
    CtxtHandle context = first ? tls_handle::Context::None() : context_.get();
    // The first turn has no input and no context: it yields the opening message and a new context
    // in `context`. Later turns pass that context and the received bytes, and it is updated in
    // place.
    const SECURITY_STATUS status =
        InitializeSecurityContextW(&credentials, first ? nullptr : &context, wide_host_.data(),
                                   wanted, 0, 0, first ? nullptr : &in_description, 0,
                                   first ? &context : nullptr, &out_description, &got, nullptr);
    if (first && (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED)) context_.Reset(context);
    // SChannel allocates the token because ISC_REQ_ALLOCATE_MEMORY asks for it. Taking ownership
    // before the status is looked at releases it on each return below.
    const UniqueHandle<tls_handle::ContextBuffer> out_buffer(out.pvBuffer);
    std::string token;
    if (out_buffer) token.assign(static_cast<const char*>(out_buffer.get()), out.cbBuffer);
    // Must return before raw_ is trimmed: SChannel has consumed nothing, and the next turn needs
    // the same bytes with more behind them.
    if (status == SEC_E_INCOMPLETE_MESSAGE) return ReadForHandshake();
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
      return Finish(Failure{"TLS failed with " + host_ + " (SChannel " +
                            Hex(static_cast<unsigned long>(status)) + ")"});
    }
    if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0) {
      // The extra count is how many bytes at the end were not used. With 3000 held and 200 extra,
      // the first 2800 go. Without extra bytes, all of it was consumed.
      raw_.erase(0, raw_.size() - in[1].cbBuffer);
    } else {
      raw_.clear();
    }
    const bool finished = status == SEC_E_OK;
    auto next = [this, finished] {
      // Leftover bytes may already hold the server's next message, so they are tried before
      // reading; waiting on the socket first could stall with the message in hand.
      if (!finished) return raw_.empty() ? ReadForHandshake() : Step();
      CtxtHandle ready = context_.get();
      if (QueryContextAttributesW(&ready, SECPKG_ATTR_STREAM_SIZES, &sizes_) != SEC_E_OK) {
        return Finish(Failure{"TLS failed with " + host_ + ": no stream sizes"});
      }
      Finish(CheckCertificate());
    };
    if (token.empty()) return next();
    // The token must reach the server before the next turn, even when the status says finished. It
    // moves to a member so that it lasts until the write completes.
    handshake_out_ = std::move(token);
    asio::async_write(
        socket_, asio::buffer(handshake_out_),
        [this, alive = alive_, next](const asio::error_code& error, std::size_t) {
          if (!*alive) return;
          if (error) {
            return Finish(Failure{"TLS failed with " + host_ + ": " + error.message()});
          }
          next();
        });
  }

  void ReadForHandshake() {
    if (raw_.size() >= kMaxRawBytes) {
      return Finish(Failure{"TLS failed with " + host_ + ": too much data"});
    }
    socket_.async_read_some(
        asio::buffer(chunk_), [this, alive = alive_](const asio::error_code& error, std::size_t n) {
          if (!*alive) return;
          if (error) {
            return Finish(Failure{"TLS failed with " + host_ + ": " + error.message()});
          }
          raw_.append(chunk_.data(), n);
          Step();
        });
  }

  // Whether the server's certificate is the one to trust; why not.
  Result<void> CheckCertificate() {
    CtxtHandle context = context_.get();
    UniqueHandle<tls_handle::Certificate> owned;
    if (QueryContextAttributesW(&context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, owned.Receive()) !=
            SEC_E_OK ||
        !owned) {
      return Failure{"TLS: " + host_ + " showed no certificate"};
    }
    const PCCERT_CONTEXT remote = owned.get();
    const std::vector<unsigned char> digest = Sha256(remote->pbCertEncoded, remote->cbCertEncoded);
    // A pin decides alone: host name, dates, issuer and CA file are not looked at, either to
    // accept or to refuse.
    if (!pin_.empty()) {
      // A pinned certificate stands on its own: bouncers often sign their own.
      if (digest == pin_) return {};
      return Failure{"TLS: the certificate of " + host_ +
                     " is not the one --irc-fingerprint names" + PinAdvice(digest)};
    }
    // Holds the CA file's certificates and the server's intermediates as material for building the
    // chain. Being in this store does not make a certificate trusted.
    const UniqueHandle<tls_handle::CertStore> extra(
        CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    std::vector<std::string> authorities;
    if (!ca_file_.empty() && AddPemFile(ca_file_, extra.get(), authorities) == 0) {
      return Failure{"TLS: cannot load the certificates: " + ca_file_ + " holds none"};
    }
    // The server's intermediates ride along with its certificate.
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(remote->hCertStore, nullptr); c != nullptr;
         c = CertEnumCertificatesInStore(remote->hCertStore, c)) {
      CertAddCertificateContextToStore(extra.get(), c, CERT_STORE_ADD_USE_EXISTING, nullptr);
    }
    CERT_CHAIN_PARA chain_para{};
    chain_para.cbSize = sizeof chain_para;
    UniqueHandle<tls_handle::CertChain> owned_chain;
    if (!CertGetCertificateChain(nullptr, remote, nullptr, extra.get(), &chain_para, 0, nullptr,
                                 owned_chain.Receive()) ||
        !owned_chain) {
      return Failure{"TLS: the certificate chain of " + host_ + " cannot be built"};
    }
    const PCCERT_CHAIN_CONTEXT chain = owned_chain.get();
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = wide_host_.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    if (!authorities.empty()) {
      // The root must be one of the file's: the system's store does not
      // vouch for it, and no other root may stand in.
      if (chain->cChain == 0 || chain->rgpChain[0]->cElement == 0) {
        return Failure{"TLS: the certificate chain of " + host_ + " is empty"};
      }
      const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
      // The chain runs from the server's certificate upwards, so the last element is the highest
      // one reached: of leaf, intermediate and root, index 2.
      PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
      const std::string root_der(reinterpret_cast<const char*>(root->pbCertEncoded),
                                 root->cbCertEncoded);
      if (std::find(authorities.begin(), authorities.end(), root_der) == authorities.end()) {
        return Failure{"TLS: the certificate of " + host_ + " is not signed by a CA of " +
                       ca_file_ + PinAdvice(digest)};
      }
      // The host name, dates and usage are still checked; what is waived is the unknown issuer,
      // and that after the root was found in the file.
      ssl.fdwChecks = kIgnoreUnknownCa;
      policy.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
    }
    // The chain's own verdict too: a policy check may pass a chain that
    // reaches no root at all (Wine's does).
    DWORD allowed = 0;
    // Just the untrusted root is forgiven, and just with a CA file. An expired certificate from a
    // listed CA is still refused, and so is a chain that stops short of a root, even if the file
    // lists its last certificate.
    if (!authorities.empty()) allowed = CERT_TRUST_IS_UNTRUSTED_ROOT;
    if ((chain->TrustStatus.dwErrorStatus & ~allowed) != CERT_TRUST_NO_ERROR) {
      return Failure{"TLS: the certificate of " + host_ + " is not trusted: " +
                     ChainWords(chain->TrustStatus.dwErrorStatus & ~allowed) + PinAdvice(digest)};
    }
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    // A true return says the check ran, not that it passed; the verdict is in status.dwError, so
    // both must be looked at.
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) {
      return Failure{"TLS: the certificate of " + host_ + " cannot be checked"};
    }
    if (status.dwError != 0) {
      const std::string names = static_cast<HRESULT>(status.dwError) == CERT_E_CN_NO_MATCH
                                    ? CertificateNames(remote)
                                    : "";
      return Failure{"TLS: the certificate of " + host_ + " is not trusted: " +
                     PolicyWords(status.dwError, host_) + names + PinAdvice(digest)};
    }
    return {};
  }

  tcp::socket& socket_;
  std::string host_;
  std::wstring wide_host_;
  std::string ca_file_;
  std::vector<unsigned char> pin_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::function<void(Result<void>)> done_;
  UniqueHandle<tls_handle::Credentials> credentials_;
  // Declared after the credentials so that it is destroyed before them.
  UniqueHandle<tls_handle::Context> context_;
  bool closed_ = false;
  SecPkgContext_StreamSizes sizes_{};
  // Shared by the handshake's reads and ReadLine's, which works because one read is pending at a
  // time.
  std::array<char, 16 * 1024> chunk_{};
  std::string raw_;  // received, not yet decrypted
  std::string handshake_out_;
  std::string sealed_;
};

}  // namespace

std::unique_ptr<IrcTransport> MakeTlsTransport(tcp::socket& socket, const IrcSettings& settings) {
  return std::make_unique<SchannelTransport>(socket, settings);
}

}  // namespace zolva
