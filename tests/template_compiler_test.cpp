// The template compiler: compiled bytes of the program's templates, the codes it recognises,
// the number encoding, the reversion point, and the error elements of faulty templates.
#include "recio/template_compiler.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recio {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes compile(const std::string& text) {
  CompiledTemplate t;
  compile_template(text.c_str(), -1, t);
  return Bytes(t.data(), t.data() + t.size());
}

Bytes compile_n(const std::string& text, std::int32_t length) {
  CompiledTemplate t;
  compile_template(text.data(), length, t);
  return Bytes(t.data(), t.data() + t.size());
}

Bytes error_element(int code) {
  return {0x1F, static_cast<std::uint8_t>(code & 0xFF), static_cast<std::uint8_t>(code >> 8)};
}

Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes HEADER = {0x5D, 0x04, 0x22, 0x04, 0x54, 0x28, 0x4B, 0x29, 0x5D, 0x05,
                      0x22, 0x04, 0x43, 0x76, 0x2F, 0x52, 0x1E, 0x11, 0x00};
const Bytes ROW = {0x2E, 0x02, 0x5D, 0x02, 0x8B, 0x08, 0x03, 0x1A, 0x1E, 0x09, 0x00};

TEST(TemplateCompiler, ProgramTemplates) {
  EXPECT_EQ(compile("(4X,'T(K)',5X,'Cv/R')"), HEADER);
  EXPECT_EQ(compile("(2(2X,F8.3))"), ROW);
  // The bytes after the closing parenthesis are never read.
  EXPECT_EQ(compile("(2(2X,F8.3))(2(2X,F8.3))e"), ROW);
  EXPECT_EQ(compile("(2(2X,F8.3))e"), ROW);
  EXPECT_EQ(compile_n("(2(2X,F8.3))\x01garbage", 20), ROW);
  // Blanks, tabs and case do not matter outside text; commas between elements are optional.
  EXPECT_EQ(compile(" ( 2 (\t2 x  f 8 . 3 ) ) "), ROW);
  EXPECT_EQ(compile("(4x\"T(K)\"5X,4HCv/R)"), HEADER);
}

TEST(TemplateCompiler, LengthOfTheText) {
  EXPECT_EQ(compile_n("(2(2X,F8.3))", 12), ROW);
  EXPECT_EQ(compile_n("(2(2X,F8.3))", 11), cat({0x2E, 0x02, 0x5D, 0x02, 0x8B, 0x08, 0x03, 0x1A}, error_element(988)));
  EXPECT_EQ(compile_n("(X)", 0), error_element(981));
  EXPECT_EQ(compile_n("(X)", -7), error_element(981));
}

TEST(TemplateCompiler, NumbersAndTexts) {
  struct Case {
    const char* text;
    Bytes bytes;
  } cases[] = {
      {"(120X)", {0x5D, 0x78, 0x1E, 0x03, 0x00}},
      {"(121X)", {0x5D, 0x7F, 0x79, 0x00, 0x00, 0x00, 0x1E, 0x07, 0x00}},
      {"(2147483647X)", {0x5D, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0x1E, 0x07, 0x00}},
      {"(1 2 3X)", {0x5D, 0x7F, 0x7B, 0x00, 0x00, 0x00, 0x1E, 0x07, 0x00}},
      // Only the first 16 digits count.
      {"(00000000000000001X)", {0x5D, 0x00, 0x1E, 0x03, 0x00}},
      {"(-2P)", {0x43, 0xFE, 0x1E, 0x03, 0x00}},
      {"(-121P)", {0x43, 0x7F, 0x87, 0xFF, 0xFF, 0xFF, 0x1E, 0x07, 0x00}},
      {"('it''s')", {0x22, 0x04, 'i', 't', '\'', 's', 0x1E, 0x00, 0x00}},
      {"(\"say \"\"a\"\"\")", {0x22, 0x07, 's', 'a', 'y', ' ', '"', 'a', '"', 0x1E, 0x00, 0x00}},
      {"('a\"b')", {0x22, 0x03, 'a', '"', 'b', 0x1E, 0x00, 0x00}},
      {"(3H, ')", {0x22, 0x03, ',', ' ', '\'', 0x1E, 0x06, 0x00}},
      {"('')", {0x22, 0x00, 0x1E, 0x00, 0x00}},
      {"()", {0x1E, 0x00, 0x00}},
      {"(X,)", {0x5D, 0x01, 0x1E, 0x03, 0x00}},
  };
  for (const Case& c : cases) EXPECT_EQ(compile(c.text), c.bytes) << c.text;
}

// Every code the compiler knows, with its kind, count, parameters and trailing bytes.
TEST(TemplateCompiler, FieldCodes) {
  struct Case {
    const char* text;
    Bytes element;
  } cases[] = {
      {"A", {0x06}},
      {"A5", {0x46, 0x05}},
      {"3A5", {0x66, 0x03, 0x05}},
      {"L2", {0x47, 0x02}},
      {"I3", {0x48, 0x03}},
      {"I5.2", {0x88, 0x05, 0x02}},
      {"D9.2", {0x89, 0x09, 0x02}},
      {"E12.4", {0x8A, 0x0C, 0x04}},
      {"E12.4E3", {0xCA, 0x0C, 0x04, 0x03}},
      {"F0.0", {0x8B, 0x00, 0x00}},
      {"G10.3", {0x8C, 0x0A, 0x03}},
      {"Z4.2", {0x8D, 0x04, 0x02}},
      {"B2", {0x4F, 0x02, 0x01}},
      {"O3", {0x4F, 0x03, 0x02}},
      {"Q", {0x0F, 0x03}},
      {"EN9.2E3", {0xCF, 0x09, 0x02, 0x03, 0x04}},
      {"ES8.1", {0x8F, 0x08, 0x01, 0x05}},
      {"2P", {0x43, 0x02}},
      {"+1P", {0x43, 0x01}},
      {"/", {0x12}},
      {"3/", {0x32, 0x03}},
      {":", {0x13}},
      {"SP", {0x15}},
      {"S", {0x16}},
      {"SS", {0x16}},
      {"BN", {0x17}},
      {"BZ", {0x18}},
      {"$", {0x19}},
      {"\\", {0x19}},
      {"T5", {0x5B, 0x05}},
      {"TL3", {0x5C, 0x03}},
      {"TR4", {0x5D, 0x04}},
      {"X", {0x5D, 0x01}},
      {"2Hab", {0x22, 0x02, 'a', 'b'}},
  };
  for (const Case& c : cases) {
    Bytes got = compile(std::string("(") + c.text + ")");
    ASSERT_GE(got.size(), 3u) << c.text;
    got.resize(got.size() - 3);  // the end element
    EXPECT_EQ(got, c.element) << c.text;
  }
  // A field code right behind a scale factor, without a comma.
  EXPECT_EQ(compile("(1PF8.3)"), (Bytes{0x43, 0x01, 0x8B, 0x08, 0x03, 0x1E, 0x06, 0x00}));
}

// The back offset leads from the end element to the last group opened at depth 1, or to the
// first element; it is 0 when nothing that counts follows that point.
TEST(TemplateCompiler, ReversionPoint) {
  struct Case {
    const char* text;
    int offset;
  } cases[] = {
      {"(F8.3)", 4},              // the first element: 8B 08 03 | 1E
      {"('a')", 0},               // quoted text does not count
      {"(T5,TL2,TR3,SP,S,BN,BZ,:,$,B3)", 0},
      {"(X)", 3},
      {"(2Hab)", 5},              // H behind its count does count
      {"(F8.3,2(I5),'a')", 9},    // 8B 08 03 | 2E 02 | 48 05 | 1A | 22 01 61 | 1E
      {"(F8.3,2('a'))", 0},       // only text after the group
      {"(F8.3,2(T5))", 0},
      {"(2(3('a')))", 10},        // an inner group start counts
      {"(2(X),'a',3(/))", 5},     // the later group wins
      {"(I5,(A))", 4},
  };
  for (const Case& c : cases) {
    const Bytes got = compile(c.text);
    ASSERT_GE(got.size(), 3u) << c.text;
    ASSERT_EQ(got[got.size() - 3], 0x1E) << c.text;
    EXPECT_EQ(got[got.size() - 2] | (got[got.size() - 1] << 8), c.offset) << c.text;
  }
}

// On the first error an error element is written where the error was found; what came before
// stays.
TEST(TemplateCompiler, ErrorElements) {
  struct Case {
    const char* text;
    Bytes before;
    int code;
  } cases[] = {
      {"2(2X,F8.3))", {}, 981},
      {"", {}, 981},
      {"   ", {}, 981},
      {"(F.3)", {}, 980},
      {"(F8.)", {}, 980},
      {"(F)", {}, 980},
      {"(-P)", {}, 980},
      {"(T)", {}, 980},
      {"(E9.2E)", {}, 980},
      {"(I)", {}, 980},
      {"(T0)", {}, 982},
      {"(2'a')", {}, 983},
      {"(2Q)", {}, 983},
      {"(2:)", {}, 983},
      {"(2T5)", {}, 983},
      {"(2SP)", {}, 983},
      {"(2$)", {}, 983},
      {"(2))", {}, 983},
      {"(2,X)", {}, 983},
      {"(2BN)", {}, 983},
      {"(H)", {}, 984},
      {"(P)", {}, 984},
      {"(X,(((((((((((((((((X)))))))))))))))))", {0x5D, 0x01, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E,
                                                   0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E},
       986},
      {"(F8)", {}, 987},
      {"(E12,4)", {}, 987},
      {"(D9)", {}, 987},
      {"(G9)", {}, 987},
      {"('abc", {}, 988},
      {"('abc'')", {}, 988},
      {"(X", {0x5D, 0x01}, 988},
      {"(2(X)", {0x2E, 0x02, 0x5D, 0x01, 0x1A}, 988},
      {"(5Habc)", {}, 988},
      {"(F8", {}, 988},
      {"(X,W)", {0x5D, 0x01}, 989},
      {"(,X)", {}, 989},
      {"(X,,X)", {0x5D, 0x01}, 989},
      {"((,X))", {0x0E}, 989},
      {"(2W)", {}, 989},
      {"(+2X)", {}, 989},
      {"(F8.3 W)", {0x8B, 0x08, 0x03}, 989},
      {"(I5.6)", {}, 990},
      {"(Z2.3)", {}, 990},
      {"(2147483648X)", {}, 991},
      {"(99999999999F8.3)", {}, 991},
      {"(F8.99999999999)", {}, 991},
      {"(EN0.3)", {}, 971},
      {"(ES0.3)", {}, 971},
      {"(E12.4E0)", {}, 972},
      {"(G12.4E0)", {}, 972},
  };
  for (const Case& c : cases) EXPECT_EQ(compile(c.text), cat(c.before, error_element(c.code))) << c.text;
}

TEST(TemplateCompiler, LongTemplates) {
  // A long text moves the compiled form to the heap, byte for byte.
  const std::string text(1000, 'q');
  const Bytes got = compile("('" + text + "',X)");
  ASSERT_EQ(got.size(), 1u + 5u + 1000u + 2u + 3u);
  EXPECT_EQ(got[0], 0x22);
  EXPECT_EQ(got[1], 0x7F);
  EXPECT_EQ(got[2] | (got[3] << 8), 1000);
  EXPECT_EQ(std::string(got.begin() + 6, got.begin() + 1006), text);
  // A reversion point too far back for the 16-bit offset makes the template unfinished.
  const Bytes far = compile("(2('" + std::string(70000, 'q') + "',X))");
  EXPECT_EQ(Bytes(far.end() - 3, far.end()), error_element(988));
}

}  // namespace
}  // namespace recio
