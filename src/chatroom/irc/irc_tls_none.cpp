// A build without TLS: ircs:// is refused when the options are read.
#include "chatroom/irc/irc_transport.h"

namespace zolva {

bool IrcTlsBuilt() { return false; }

std::unique_ptr<IrcTransport> MakeTlsTransport(asio::ip::tcp::socket&, const IrcSettings&) {
  return nullptr;
}

}  // namespace zolva
