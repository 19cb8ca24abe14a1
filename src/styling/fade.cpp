#include "styling/fade.h"

#include <cmath>

namespace zolva {

Text PadHex6(std::uint32_t value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  Text digits;
  do {
    digits.insert(digits.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), u'0');
  return digits;
}

namespace {

bool IsPairAt(TextView text, std::size_t at) {
  return at + 1 < text.size() && text[at] >= 0xD800 && text[at] <= 0xDBFF &&
         text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF;
}

}  // namespace

Text FadeMarkup(TextView text) {
  static constexpr TextView kTagStart = u"<Font Color=#";
  Text markup;
  markup.reserve(text.size() * 21);
  // A character outside the Basic Multilingual Plane is one character of the
  // fade: its two 16-bit halves share one tag, never split by one.
  std::size_t length = 0;
  for (std::size_t at = 0; at < text.size(); at += IsPairAt(text, at) ? 2 : 1) ++length;
  std::size_t at = 0;
  for (std::size_t i = 1; i <= length; ++i) {
    // Each step is one rounded double operation, in this order: the ratio is
    // rounded before the multiplication, which decides the ties for some
    // lengths (with 44 characters the 11th gets 127, the 33rd 128).
    const double ratio = 510.0 / static_cast<double>(length);
    double p = static_cast<double>(i) * ratio;
    if (p > 255.0) p = 255.0 - (p - 255.0);
    const double v = 255.0 - p;
    // Round half to even: nearbyint in the default rounding mode.
    // The value lands in the low byte of #RRGGBB: the fade is one of blue.
    const auto blue = static_cast<std::uint32_t>(std::nearbyint(v));
    markup += kTagStart;
    markup += PadHex6(blue);
    markup += u'>';
    const std::size_t units = IsPairAt(text, at) ? 2 : 1;
    markup += text.substr(at, units);
    at += units;
  }
  return markup;
}

void FadeSend(const Text& text, ChatSender& sender) { sender.ChatSend(FadeMarkup(text)); }

Text AdvertLink() {
  static constexpr TextView kPreFaded =
      u"<Font Color=#0101DF>\u2022<Font Color=#0101C0> <Font Color=#0101A0>G"
      u"<Font Color=#010180>e<Font Color=#010160>t<Font Color=#010140> "
      u"<Font Color=#010121>i<Font Color=#010101>t<Font Color=#010125> "
      u"<Font Color=#01014A>H<Font Color=#01016E>e<Font Color=#010192>r"
      u"<Font Color=#0101B6>e<Font Color=#0101DB> <Font Color=#0101FF>\u2022</font>";
  Text link = u"<a href=";
  link += kAdvertAddress;
  link += u'>';
  link += kPreFaded;
  link += u"</a>";
  return link;
}

}  // namespace zolva
