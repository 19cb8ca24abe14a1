// One table of INI cases run against every store of the platform. On Windows
// the kernel32 functions are the reference: the table's answers are theirs,
// except where a row says why ours differ.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/scratch_dir.h"
#include "settings/stores.h"
#include "util/text.h"

namespace zolva {
namespace {

using testing::AllStores;
using testing::TestScratchDir;

// Binary mode keeps the bytes as given; in text mode Windows would turn "\n" into "\r\n" and spoil
// the LF rows. The temporary stream closes at the end of the statement, so a store called next
// opens a finished file.
void WriteFile(const std::filesystem::path& file, const std::string& content) {
  std::ofstream(file, std::ios::binary) << content;
}

// Binary here too: text mode on Windows would fold CR LF into LF and hide a wrong line end from
// the byte comparisons.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Shows line breaks and bytes outside ASCII in failure messages.
std::string Visible(const std::string& s) {
  std::string out;
  // The bytes must be unsigned: as a signed char, 0xe9 would be negative, pass for a control
  // character and index kHex out of range. CR and LF are tested first because they are below 0x20
  // as well and would otherwise come out as hex.
  for (unsigned char c : s) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      // Two digits per byte, high half first: 0xe9 gives kHex[14] and kHex[9], shown as \xe9.
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// One read: `content` becomes the whole file, then `key` of `section` is asked for with an empty
// default. A row expecting "" therefore passes both for an empty value and for a key that is not
// found.
struct ReadCase {
  const char* label;
  // A std::string rather than a pointer, so that a row can hold a NUL byte; such a row must give
  // its length, as in the 12 bytes of the NUL case.
  std::string content;
  const char* section;
  const char* key;
  std::string expected;
  // Counts the ending NUL, so at most buffer_size - 1 characters come back: 5 turns "abcdefgh"
  // into "abcd", and 1 leaves nothing.
  int buffer_size = 750;
  const char* reference_differs = nullptr;  // why the kernel32 answer is not ours
};

const std::vector<ReadCase>& ReadCases() {
  // The three long quoted rows belong together, since the result does not simply stop growing at
  // the limit: 748 letters in quotes come back whole, 749 come back as 748, and 750 come back as
  // 749 because the closing quote is cut off before quotes are dropped.
  static const std::vector<ReadCase> cases = {
      {"plain", "[s]\r\nk=v\r\n", "s", "k", "v"},
      {"blanks around names, = and value", "  [s]  \r\n  k  =  v  \r\n", "s", "k", "v"},
      {"blanks inside the brackets", "[ s ]\r\nk=v\r\n", "s", "k", "v"},
      {"blanks around the names asked for", "[s]\r\nk=v\r\n", " s ", " k ", "v"},
      {"tab, vertical tab, form feed and ^Z are blanks", "[s]\r\n\tk\t=\x0b v\x0c\x1a\r\n", "s",
       "k", "v"},
      {"no-break space is not a blank", "[s]\r\nk=\xa0v\xa0\r\n", "s", "k", "\xa0v\xa0"},
      {"blanks inside names", "[a b]\r\nc d=v\r\n", "a b", "c d", "v"},
      {"double quotes dropped", "[s]\r\nk=\"v x\"\r\n", "s", "k", "v x"},
      {"single quotes dropped", "[s]\r\nk='v'\r\n", "s", "k", "v"},
      {"empty quotes", "[s]\r\nk=\"\"\r\n", "s", "k", ""},
      {"unmatched quotes kept", "[s]\r\nk=\"v'\r\n", "s", "k", "\"v'"},
      {"a lone quote kept", "[s]\r\nk=\"\r\n", "s", "k", "\""},
      {"inner quotes kept", "[s]\r\nk=a\"b\"\r\n", "s", "k", "a\"b\""},
      {"quoted value of 748", "[s]\r\nk=\"" + std::string(748, 'a') + "\"\r\n", "s", "k",
       std::string(748, 'a')},
      {"quoted value of 749 loses one more", "[s]\r\nk=\"" + std::string(749, 'a') + "\"\r\n", "s",
       "k", std::string(748, 'a')},
      {"quoted value of 750 is cut, quote and all",
       "[s]\r\nk=\"" + std::string(750, 'a') + "\"\r\n", "s", "k", std::string(749, 'a')},
      {"a ';' line is an ordinary key", "[s]\r\n;k=v\r\nk=w\r\n", "s", "k", "w"},
      {"... and can be read", "[s]\r\n;k=v\r\n", "s", ";k", "v"},
      {"no comments after a value", "[s]\r\nk=v ;c\r\n", "s", "k", "v ;c"},
      {"the first '=' splits", "[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
      {"only the first section of a name", "[s]\r\na=1\r\n[s]\r\nk=v\r\n", "s", "k", ""},
      {"first section wins", "[s]\r\nk=1\r\n[S]\r\nk=2\r\n", "s", "k", "1"},
      {"first key wins", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "1"},
      {"case of section and key", "[MP3Dir]\r\nDIR=v\r\n", "mp3dir", "dir", "v"},
      {"case of Latin-1 letters", "[\xc9t\xe9]\r\n\xc9=v\r\n", "\xe9t\xe9", "\xe9", "v", 750,
       "Wine folds ASCII letters only; names match without regard to letter case"},
      {"LF line ends", "[s]\nk=v\n", "s", "k", "v"},
      {"CR line ends", "[s]\rk=v\r", "s", "k", "v"},
      {"no line break at the end", "[s]\r\nk=v", "s", "k", "v"},
      {"a key line without '='", "[s]\r\nk\r\nk=v\r\n", "s", "k", ""},
      {"empty value", "[s]\r\nk=\r\n", "s", "k", ""},
      {"missing key", "[s]\r\nk=v\r\n", "s", "x", ""},
      {"missing section", "[s]\r\nk=v\r\n", "t", "k", ""},
      {"empty file", "", "s", "k", ""},
      {"keys before any section", "k=v\r\n[s]\r\nk=w\r\n", "", "k", "v"},
      {"an empty key name", "[s]\r\n=v\r\n", "s", "", "v"},
      {"'[' without ']' is no section", "[s\r\nk=v\r\n", "s", "k", ""},
      {"the last ']' closes the name", "[a]b]\r\nk=v\r\n", "a]b", "k", "v"},
      {"text after ']' is ignored", "[a]x\r\nk=v\r\n", "a", "k", "v"},
      {"a NUL ends the value", std::string("[s]\r\nk=a\0b\r\n", 12), "s", "k", "a"},
      {"UTF-8 file with byte order mark", "\xef\xbb\xbf[s]\r\nk=\xc3\xa9\r\n", "s", "k",
       ToCodePage(u"\u00e9")},
      {"value cut to 749", "[s]\r\nk=" + std::string(800, 'x') + "\r\n", "s", "k",
       std::string(749, 'x')},
      {"small buffer", "[s]\r\nk=abcdefgh\r\n", "s", "k", "abcd", 5},
      {"buffer of one", "[s]\r\nk=abcdefgh\r\n", "s", "k", "", 1},
  };
  return cases;
}

TEST(ProfileStores, ReadTable) {
  const auto dir = TestScratchDir("settings");
  for (const auto& named : AllStores()) {
    // Restarts for each store; the store's name in the file name keeps their files apart, as in
    // "ini0.ini".
    int n = 0;
    for (const ReadCase& c : ReadCases()) {
      if (named.is_reference && c.reference_differs != nullptr) continue;
      // A fresh file per case: the system functions cache files they read.
      const auto file = dir / (named.name + std::to_string(n++) + ".ini");
      WriteFile(file, c.content);
      // Both sides go through Visible, so a failure prints the exact bytes even where they are
      // blanks, line ends or outside ASCII.
      EXPECT_EQ(Visible(named.store->GetString(c.section, c.key, "", c.buffer_size, file)),
                Visible(c.expected))
          << named.name << ": " << c.label;
    }
  }
}

// Tells apart what the read table cannot: with the default "dflt", an answer taken from the
// default differs from an empty value. Reading must also not create the file.
TEST(ProfileStores, MissingFileReadsTheDefault) {
  const auto dir = TestScratchDir("settings");
  for (const auto& named : AllStores()) {
    EXPECT_EQ(named.store->GetString("s", "k", "", 750, dir / "none.ini"), "") << named.name;
    EXPECT_EQ(named.store->GetString("s", "k", "dflt", 750, dir / "none.ini"), "dflt")
        << named.name;
    EXPECT_FALSE(std::filesystem::exists(dir / "none.ini")) << named.name;
  }
}

// One value to read back after a write. It is read with an empty default, so "" also stands for a
// key that must not be there, such as "k" in [t] after a write to [s].
struct Expect {
  const char* section;
  const char* key;
  const char* value;
};

// One write: the file starts as `before`, the value is stored, then the bytes are compared with
// `after` and each entry of `reads` is looked up.
struct WriteCase {
  const char* label;
  // An empty string is a different case from nullopt: the file then exists with no bytes in it.
  std::optional<std::string> before;  // nullopt: no file yet
  const char* section;
  const char* key;
  const char* value;
  // Not compared for the reference store, for which `reads` alone decides.
  std::string after;  // the INI engine's file; Wine rewrites the whole file its own way
  std::vector<Expect> reads;
};

// The rows pin down how little a write may touch. A replaced line keeps the key's stored spelling
// but loses the blanks around '=', so "k = old" written as "K" becomes "k=new", while the
// untouched "  a = 1 " stays as it is. A new key goes after the last non-empty line of the first
// section of that name, and added lines take the line ends the file already has.
const std::vector<WriteCase>& WriteCases() {
  // "é" as callers pass it: in the system code page.
  static const std::string kE = ToCodePage(u"\u00e9");
  // The rows keep kE.c_str() as a bare pointer, so kE has to be static like the table; a local
  // string would leave the pointers dangling after the first call.
  static const std::vector<WriteCase> cases = {
      {"new file",
       std::nullopt,
       "mp3dir",
       "DIR",
       "C:\\Music",
       "[mp3dir]\r\nDIR=C:\\Music\r\n",
       {{"mp3dir", "dir", "C:\\Music"}}},
      {"empty file", "", "mp3dir", "DIR", "x", "[mp3dir]\r\nDIR=x\r\n", {{"mp3dir", "DIR", "x"}}},
      {"replace in place",
       "[s]\r\nA=1\r\nK=old\r\nB=2\r\n",
       "s",
       "K",
       "new",
       "[s]\r\nA=1\r\nK=new\r\nB=2\r\n",
       {{"s", "a", "1"}, {"s", "k", "new"}, {"s", "b", "2"}}},
      {"other lines byte for byte",
       "; top\r\n\r\n[s]\r\n  a = 1 \r\nk = old\r\n\r\n\r\n[t]\r\nx=y\r\n",
       "s",
       "K",
       "new",
       "; top\r\n\r\n[s]\r\n  a = 1 \r\nk=new\r\n\r\n\r\n[t]\r\nx=y\r\n",
       {{"s", "a", "1"}, {"s", "k", "new"}, {"t", "x", "y"}}},
      {"new key after the section's last line",
       "[s]\r\nA=1\r\n\r\n[t]\r\nx=y\r\n",
       "s",
       "K",
       "v",
       "[s]\r\nA=1\r\nK=v\r\n\r\n[t]\r\nx=y\r\n",
       {{"s", "k", "v"}, {"t", "x", "y"}, {"t", "k", ""}}},
      {"new key before the next header",
       "[s]\r\nA=1\r\n[t]\r\n",
       "s",
       "K",
       "v",
       "[s]\r\nA=1\r\nK=v\r\n[t]\r\n",
       {{"s", "k", "v"}, {"s", "a", "1"}}},
      {"new section at the end after an empty line",
       "[s]\r\nA=1\r\n",
       "t",
       "K",
       "v",
       "[s]\r\nA=1\r\n\r\n[t]\r\nK=v\r\n",
       {{"s", "a", "1"}, {"t", "k", "v"}}},
      {"no second empty line",
       "[s]\r\nA=1\r\n\r\n",
       "t",
       "K",
       "v",
       "[s]\r\nA=1\r\n\r\n[t]\r\nK=v\r\n",
       {{"t", "k", "v"}}},
      {"missing line break at the end",
       "[s]\r\nA=1",
       "t",
       "K",
       "v",
       "[s]\r\nA=1\r\n\r\n[t]\r\nK=v\r\n",
       {{"s", "a", "1"}, {"t", "k", "v"}}},
      {"header alone at the end", "[s]", "s", "K", "v", "[s]\r\nK=v\r\n", {{"s", "k", "v"}}},
      {"LF file keeps LF",
       "[s]\nA=1\n",
       "t",
       "K",
       "v",
       "[s]\nA=1\n\n[t]\nK=v\n",
       {{"s", "a", "1"}, {"t", "k", "v"}}},
      {"replace in an LF file",
       "[s]\nK=1\nB=2\n",
       "s",
       "K",
       "2",
       "[s]\nK=2\nB=2\n",
       {{"s", "k", "2"}, {"s", "b", "2"}}},
      {"blanks before the value dropped",
       "",
       "s",
       "K",
       "  v  ",
       "[s]\r\nK=v  \r\n",
       {{"s", "k", "v"}}},
      {"first of two sections of a name",
       "[s]\r\na=1\r\n[s]\r\nk=2\r\n",
       "s",
       "K",
       "3",
       "[s]\r\na=1\r\nK=3\r\n[s]\r\nk=2\r\n",
       {{"s", "k", "3"}, {"s", "a", "1"}}},
      {"a key line without '=' gets the value",
       "[s]\r\nk\r\n",
       "s",
       "K",
       "3",
       "[s]\r\nk=3\r\n",
       {{"s", "k", "3"}}},
      {"keys before any section",
       "a=1\r\n[s]\r\n",
       "",
       "K",
       "3",
       "a=1\r\nK=3\r\n[s]\r\n",
       {{"", "k", "3"}, {"", "a", "1"}, {"s", "k", ""}}},
      {"';' lines kept",
       "[s]\r\n;c\r\nk=1\r\n",
       "s",
       "K",
       "2",
       "[s]\r\n;c\r\nk=2\r\n",
       {{"s", "k", "2"}, {"s", ";c", ""}}},
      {"the same value leaves the file alone",
       "[s]\r\n k = 1 \r\n",
       "s",
       "K",
       "1",
       "[s]\r\n k = 1 \r\n",
       {{"s", "k", "1"}}},
      {"UTF-8 file stays UTF-8",
       "\xef\xbb\xbf[s]\r\nk=1\r\n",
       "s",
       "K",
       kE.c_str(),
       "\xef\xbb\xbf[s]\r\nk=\xc3\xa9\r\n",
       {{"s", "k", kE.c_str()}}},
  };
  return cases;
}

// Checks writes in both directions: each store writes every case to a file of its own, and then
// all stores, the writer included, read that file. With two stores this shows that a file written
// by one is understood by the other.
TEST(ProfileStores, WriteTable) {
  const auto dir = TestScratchDir("settings");
  const auto stores = AllStores();
  for (const auto& writer : stores) {
    int n = 0;
    for (const WriteCase& c : WriteCases()) {
      const auto file = dir / (writer.name + std::to_string(n++) + ".ini");
      // Without `before` no file is made, so the store itself has to create it.
      if (c.before) WriteFile(file, *c.before);
      EXPECT_TRUE(writer.store->WriteString(c.section, c.key, c.value, file))
          << writer.name << ": " << c.label;
      // Compares every byte, which also catches changes that no read would notice, such as a lost
      // empty line or a different line end.
      if (!writer.is_reference) {
        EXPECT_EQ(Visible(ReadFile(file)), Visible(c.after)) << writer.name << ": " << c.label;
      }
      // Every store reads what every store wrote.
      for (const auto& reader : stores) {
        for (const Expect& e : c.reads) {
          EXPECT_EQ(Visible(reader.store->GetString(e.section, e.key, "", 750, file)),
                    Visible(e.value))
              << writer.name << " wrote, " << reader.name << " read: " << c.label << " ["
              << e.section << "] " << e.key;
        }
      }
    }
  }
}

// Feeds each store a file without sensible structure and checks three things: a read stays within
// its limit, a write succeeds and can be read back, and the engine leaves the old bytes in place.
TEST(ProfileStores, JunkFileOfOneMegabyte) {
  const auto dir = TestScratchDir("settings");
  // Deterministic junk rich in the bytes the format cares about.
  std::string junk;
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::uint32_t state = 12345;
  static constexpr char kSpecial[] = "[]=\r\n\"'; \t\0";
  while (junk.size() < (1u << 20)) {
    // Unsigned arithmetic wraps modulo 2^32, as this kind of generator needs. The top byte is used
    // because the low bits follow short cycles; the lowest one merely alternates.
    state = state * 1664525u + 1013904223u;
    const unsigned byte = state >> 24;
    // An odd byte picks a special character and an even one is used as it is. The first state is
    // 87628868, whose top byte is 5, so index 2 gives '='. The size minus one drops only the
    // literal's own ending NUL and leaves 11 choices, the written \0 among them.
    junk += (byte & 1) ? kSpecial[(byte >> 1) % (sizeof(kSpecial) - 1)] : static_cast<char>(byte);
  }
  for (const auto& named : AllStores()) {
    const auto file = dir / (named.name + ".ini");
    WriteFile(file, junk);
    // The junk might happen to contain a match, so only the length is checked here, not the text.
    EXPECT_LE(named.store->GetString("mp3dir", "dir", "", 750, file).size(), 749u);
    ASSERT_TRUE(named.store->WriteString("mp3dir", "DIR", "C:\\Music", file)) << named.name;
    EXPECT_EQ(named.store->GetString("mp3dir", "dir", "", 750, file), "C:\\Music") << named.name;
    if (!named.is_reference) {
      const std::string after = ReadFile(file);
      // The new section has to come after the junk. A shortened file fails too, since substr then
      // returns less than junk.size() bytes.
      EXPECT_EQ(after.substr(0, junk.size()), junk) << "the junk itself is kept";
    }
  }
}

}  // namespace
}  // namespace zolva
