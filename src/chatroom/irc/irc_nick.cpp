#include "chatroom/irc/irc_nick.h"

#include <cctype>
#include <charconv>
#include <system_error>

namespace zolva {

namespace {

// A refusal the servers word as too long ("Nickname too long, max. 9
// characters", "Erroneous Nickname: too long").
bool SaysTooLong(std::string_view words) {
  for (std::size_t i = 0; i + 4 <= words.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; j < 4 && same; ++j) {
      same = std::tolower(static_cast<unsigned char>(words[i + j])) == "long"[j];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

std::optional<std::size_t> FirstNumber(std::string_view text) {
  const std::size_t at = text.find_first_of("0123456789");
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), number);
  if (error != std::errc()) return std::nullopt;
  return number;
}

std::string NickVariant(std::string_view nick, int variant, std::size_t limit) {
  std::string ending;
  if (variant >= 1) ending = "_";
  if (variant >= 2) ending += std::to_string(variant - 1);
  std::string head(nick);
  if (limit > 0) {
    std::size_t room = limit > ending.size() ? limit - ending.size() : 1;
    while (room > 1 && room < head.size() &&
           (static_cast<unsigned char>(head[room]) & 0xC0) == 0x80) {
      --room;
    }
    if (head.size() > room) head.resize(room);
  }
  return head + ending;
}

void IrcNickChooser::Restart() {
  tries_ = 0;
  variant_ = 0;
  nick_ = NickVariant(wanted_, 0, limit_);
}

void IrcNickChooser::SetLimit(std::size_t limit) {
  if (limit > 0) limit_ = limit;
}

IrcNickChooser::Next IrcNickChooser::Erroneous(std::string_view words) {
  // Too long: cut to the server's limit, as it says it or as 005 said it,
  // else to the classic 9. Any other refusal is for a character.
  if (!SaysTooLong(words)) return Next::kCharacter;
  std::size_t limit = FirstNumber(words).value_or(0);
  if (limit == 0 || limit >= nick_.size()) limit = limit_;
  if (limit == 0 || limit >= nick_.size()) limit = nick_.size() > 9 ? 9 : nick_.size() - 1;
  limit_ = limit;
  return TryNext();
}

IrcNickChooser::Next IrcNickChooser::Taken(std::string_view kept, IrcCaseMapping mapping) {
  if (!kept.empty() && kept.size() < nick_.size() &&
      IrcSameName(kept, std::string_view(nick_).substr(0, kept.size()), mapping)) {
    // The server cut ours back to a nick that is taken: its limit.
    limit_ = kept.size();
  } else {
    ++variant_;
  }
  return TryNext();
}

IrcNickChooser::Next IrcNickChooser::TryNext() {
  if (++tries_ > 8) return Next::kGiveUp;
  nick_ = NickVariant(wanted_, variant_, limit_);
  return Next::kTry;
}

}  // namespace zolva
