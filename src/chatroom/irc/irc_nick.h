#pragma once
// The nick the link asks for at sign-on, fitted to the server's rules: cut
// to its length limit (its NICKLEN, a refusal that says the nick is too long,
// or a "taken" reply naming ours cut back), and varied within that limit
// while it is taken: "Zedd", "Zedd_", "Zedd_1", "Zedd_2" ... No socket: the
// link hands it the server's replies and sends the nick it names.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "chatroom/irc/irc_message.h"

namespace zolva {

// The first number in a server's words ("max. 9 characters"), if any.
std::optional<std::size_t> FirstNumber(std::string_view text);

// The nick to try after `variant` refusals of `nick`: it, then with "_",
// then "_1", "_2" ...; within `limit` bytes (0: none known) by cutting
// `nick` at a character boundary, never the ending.
std::string NickVariant(std::string_view nick, int variant, std::size_t limit);

class IrcNickChooser {
 public:
  explicit IrcNickChooser(std::string wanted) : wanted_(std::move(wanted)), nick_(wanted_) {}

  // What to do after a refusal.
  enum class Next {
    kTry,        // send nick() again
    kCharacter,  // refused for a character: no variant helps
    kGiveUp,     // too many refusals
  };

  // A new sign-on: the wanted nick again, within the limit learnt so far
  // (a server's limit holds for every try).
  void Restart();
  // NICKLEN from the server's 005: kept for the next tries.
  void SetLimit(std::size_t limit);
  // 432: `words` is the server's reason.
  Next Erroneous(std::string_view words);
  // 433: `kept` is the nick the server names as taken, which may be ours cut
  // back to the server's limit.
  Next Taken(std::string_view kept, IrcCaseMapping mapping);

  const std::string& nick() const { return nick_; }

 private:
  Next TryNext();

  std::string wanted_;
  std::string nick_;
  int tries_ = 0;
  int variant_ = 0;        // NickVariant's
  std::size_t limit_ = 0;  // the server's, once it said or showed it; 0: not known
};

}  // namespace zolva
