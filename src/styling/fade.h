#pragma once
// The colour fade of announcements and the fixed advert link.
#include <cstdint>

#include "util/chat_sender.h"
#include "util/text.h"

namespace zolva {

// The value in upper-case hexadecimal, padded with zeros to six digits; longer
// values keep all their digits.
Text PadHex6(std::uint32_t value);

// One "<Font Color=#RRGGBB>" tag ahead of every character (a surrogate pair
// is one): blue at both ends, black in the middle. The characters are copied
// unchanged (no escaping).
Text FadeMarkup(TextView text);

// Builds the faded markup of `text` and sends it with one ChatSend.
void FadeSend(const Text& text, ChatSender& sender);

// The maker's web address that the advert link points to.
inline constexpr char16_t kAdvertAddress[] = u"http://www.zolvaproductions.com/mp3divo/";

// The fixed, pre-faded "Get it Here" link to kAdvertAddress; sent plain.
Text AdvertLink();

}  // namespace zolva
