#pragma once
// The sign-on's capability negotiation (IRCv3 CAP) and SASL PLAIN, as text:
// what the server offers, what the link asks for, and the lines that carry
// the account. Portable, no socket; nothing throws but std::bad_alloc.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zolva {

// The value of `cap` in a CAP LS list ("" when it has none), or nothing
// when the list lacks it.
std::optional<std::string_view> IrcCapValue(std::string_view list, std::string_view cap);

// What the link asks for of what `offered` (a CAP LS list) holds, as the
// text of a CAP REQ; empty when nothing. SASL only with an account.
enum class IrcSasl { kNotWanted, kWanted };
std::string IrcCapRequest(std::string_view offered, IrcSasl sasl);

// Whether `offered` lets the link sign on with SASL PLAIN; the reason when
// not.
Result<void> IrcSaslPlainOffered(std::string_view offered);

// The AUTHENTICATE lines (without the command) that carry an account and
// its password for SASL PLAIN: chunks of 400 bytes, and "+" after a full
// last one.
std::vector<std::string> IrcSaslPlainChunks(const std::string& account,
                                            const std::string& password);

}  // namespace zolva
