/*
 * Reads the server's capability list and builds the link's answers to it. IrcCapValue does the
 * lookup for both the request and the SASL check, and the account is then packed into AUTHENTICATE
 * pieces. Nothing is stored between calls.
 */
#include "chatroom/irc/irc_caps.h"

#include <algorithm>

#include "chatroom/irc/irc_address.h"
#include "chatroom/irc/irc_text.h"

namespace zolva {
namespace {

// Compares whole items, so a longer name that merely contains `item` does not match.
bool ListHas(std::string_view list, char separator, std::string_view item) {
  while (!list.empty()) {
    const std::size_t end = std::min(list.find(separator), list.size());
    if (list.substr(0, end) == item) return true;
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return false;
}

}  // namespace

// The result is a view into `list` and must not outlive its text. "sasl=PLAIN,EXTERNAL" gives
// "PLAIN,EXTERNAL" for "sasl".
std::optional<std::string_view> IrcCapValue(std::string_view list, std::string_view cap) {
  std::size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && list[at] == ' ') ++at;
    const std::size_t end = std::min(list.find(' ', at), list.size());
    const std::string_view token = list.substr(at, end - at);
    const std::size_t equals = std::min(token.find('='), token.size());
    if (token.substr(0, equals) == cap) {
      return token.substr(std::min(equals + 1, token.size()));
    }
    at = end;
  }
  return std::nullopt;
}

std::string IrcCapRequest(std::string_view offered, IrcSasl sasl) {
  std::string request;
  for (std::string_view wanted : {"echo-message", "server-time", "batch", "message-tags", "sasl"}) {
    if (wanted == "sasl" && sasl == IrcSasl::kNotWanted) continue;
    if (IrcCapValue(offered, wanted)) {
      if (!request.empty()) request += ' ';
      request += wanted;
    }
  }
  return request;
}

Result<void> IrcSaslPlainOffered(std::string_view offered) {
  const std::optional<std::string_view> sasl = IrcCapValue(offered, "sasl");
  if (!sasl) return Failure{"the server offers no SASL sign-on"};
  // A bare "sasl" names no mechanisms, so it is accepted and PLAIN is simply tried.
  if (!sasl->empty() && !ListHas(*sasl, ',', "PLAIN")) {
    return Failure{"the server's SASL takes no PLAIN, only " + IrcTextForTerminal(*sasl, 300)};
  }
  return {};
}

std::vector<std::string> IrcSaslPlainChunks(const std::string& account,
                                            const std::string& password) {
  // The account stands both as the identity to act as and the one to sign on with; '\0' is added
  // as a char, since a "\0" literal would append nothing.
  const std::string payload = Base64(account + '\0' + account + '\0' + password);
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < payload.size(); at += 400)
    chunks.push_back(payload.substr(at, 400));
  // A payload of exactly 400 bytes gives that chunk and "+", which tells the server that no more
  // follows.
  if (payload.size() % 400 == 0) chunks.emplace_back("+");
  return chunks;
}

}  // namespace zolva
