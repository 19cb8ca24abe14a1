// IRC lines from a hostile peer: the parser, the decoding of the text and the
// way back out (markup to IRC texts) must hold their bounds on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "chatroom/irc/irc_message.h"
#include "chatroom/irc/irc_text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto message = zolva::ParseIrcMessage(bytes)) {
    Check(!message->command.empty());
    Check(message->params.size() <= zolva::kMaxIrcParams);
    for (const auto& param : message->params) {
      Check(param.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos);
    }
    (void)message->SourceNick();
    (void)message->Tag("time");
  }
  const zolva::Text text = zolva::DecodeIrcBytes(bytes);
  const zolva::StyledText shown = zolva::IrcFormattedText(text);
  Check(shown.text.size() == shown.colours.size());
  for (char16_t c : shown.text) Check(c >= 0x20 && c != 0x7F);
  // The same text as the program's markup, cut for a small budget.
  const std::size_t budget = 8 + (size % 64);
  for (const auto colours : {zolva::IrcColours::kCodes, zolva::IrcColours::kPlain}) {
    for (const std::string& piece : zolva::IrcTextsFromMarkup(text, colours, budget)) {
      Check(!piece.empty() && piece.size() <= budget);
      Check(zolva::IsUtf8(piece));
      Check(piece.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos);
    }
  }
  return 0;
}
