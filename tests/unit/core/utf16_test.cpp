// UTF-8 to UTF-16 and back for the Windows window's texts: every length of sequence, surrogate
// pairs, and what becomes of bytes that are not UTF-8.
#include <gtest/gtest.h>

#include "core/utf16.h"

namespace trevlomax {
namespace {

// One text in both encodings. The well-formed rows are converted in both directions.
struct Case {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

// Covers sequences of one to four bytes, U+10FFFF as the pair DBFF DFFF, and the code points on
// each side of the surrogate range.
TEST(Utf16, WellFormedTextsGoBothWays) {
  const Case cases[] = {
      {"empty", "", u""},
      {"ASCII with line end and trailing blank", "Trevlo \nA", u"Trevlo \nA"},
      {"two bytes", "\xC3\x9C" "ber", u"\u00DCber"},
      {"three bytes", "\xE2\x82\xAC" "5", u"\u20AC5"},
      {"four bytes: a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"largest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
      {"last before surrogates and first after", "\xED\x9F\xBF\xEE\x80\x80", u"\uD7FF\uE000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
  }
}

// Each byte of an ill-formed sequence becomes its own U+FFFD, as the overlong, surrogate and
// too-large rows show, while a following valid byte survives. These rows are converted in one
// direction only.
TEST(Utf16, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  const Case cases[] = {
      {"stray continuation byte", "a\x80" "b", u"a\uFFFDb"},
      {"lead byte without its continuation", "\xC3" "A", u"\uFFFDA"},
      {"sequence cut at the end", "x\xE2\x82", u"x\uFFFD\uFFFD"},
      {"overlong NUL", "\xC0\x80", u"\uFFFD\uFFFD"},
      {"overlong slash in three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"byte that never starts a sequence", "\xFF", u"\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
}

// An unpaired surrogate becomes EF BF BD, the UTF-8 of U+FFFD. When two high surrogates come in a
// row, only the first is replaced and the second still pairs with the low one.
TEST(Utf16, LoneSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(Utf16ToUtf8(u"a\xD800"), "a\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00), u'b'}), "\xEF\xBF\xBD" "b");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}),
            "\xEF\xBF\xBD\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace trevlomax
