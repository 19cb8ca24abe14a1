#pragma once
// How the IRC link is to reach and serve its channel: what the user chose,
// read by the link and by its TLS backends.
#include <cstddef>
#include <string>
#include <vector>

#include "chatroom/irc/irc_address.h"

namespace zolva {

struct IrcSettings {
  IrcAddress address;
  std::string nick;
  std::string password;                    // server or bouncer password; empty for none
  std::string account;                     // SASL PLAIN account; empty: no SASL
  std::string ca_file;                     // empty: the system's store
  std::vector<unsigned char> fingerprint;  // pinned certificate; empty: none
  bool hex_colours = false;                // exact colours instead of the palette
  bool no_colours = false;                 // plain text: no formatting codes at all
  // Pace of channel lines: `burst` at once, then one every `interval` s.
  int burst = 5;
  double interval = 1.0;
  // Lines kept while the channel is not joined; later ones are dropped, and
  // the count is said.
  std::size_t queue_limit = 500;
  // Lines kept waiting for the pace while joined (hours of it); past it
  // later ones are dropped, and that is said.
  std::size_t paced_limit = 10000;
  double ping_after = 90;  // silence before the link asks the server
  double ping_timeout = 60;
  double sign_on_timeout = 30;
  double max_retry_wait = 60;
};

}  // namespace zolva
