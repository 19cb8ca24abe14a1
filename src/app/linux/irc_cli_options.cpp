// The IRC options on the Linux exe's CLI11 command line.
#include <CLI/CLI.hpp>

#include "app/irc_options.h"

namespace zolva {

// CLI11 keeps references to these fields and writes them during the parse, so `options` must
// outlive it. An option that is not given leaves its field as it was, empty by default.
void AddIrcOptions(CLI::App& cli, IrcCommandLine& options) {
  cli.add_option("--irc", options.url,
                 "serve an IRC channel: irc://HOST[:PORT]/CHANNEL or ircs://... (TLS); the "
                 "password from ZOLVA_IRC_PASSWORD or --irc-password-file")
      ->type_name("URL");
  cli.add_option("--irc-password-file", options.password_file,
                 "server or bouncer password: the file's first line")
      ->type_name("FILE");
  cli.add_option("--irc-account", options.account, "sign on with SASL PLAIN as this account")
      ->type_name("NAME");
  cli.add_option("--irc-ca", options.ca_file, "trust the CA certificates in FILE for ircs://")
      ->type_name("FILE");
  cli.add_option("--irc-fingerprint", options.fingerprint,
                 "trust the server certificate with this SHA-256 (hex, colons allowed)")
      ->type_name("HEX");
  // The check is exact and runs on given values alone: "Hex" fails the parse, while leaving the
  // option out keeps `colours` empty, which counts as palette. The doubled backslash makes the
  // help print \x04 as text, not as the control byte.
  cli.add_option("--irc-colours", options.colours,
                 "palette (the default): IRC's 99 colours, which every client shows; hex: "
                 "hex colours (\\x04RRGGBB), which fewer clients show; none: plain text; "
                 "either way only colours that read on dark and light backgrounds")
      ->check(CLI::IsMember({"palette", "hex", "none"}))
      ->type_name("palette|hex|none");
}

}  // namespace zolva
