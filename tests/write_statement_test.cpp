// Output statements on the in-memory platform: the records the program's templates give,
// free-form text, the walk's positioning codes, and the errors a template reports when reached.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "layer_fixture.hpp"
#include "recio/platform/platform.hpp"
#include "recio/records_ahead.hpp"
#include "recio/statements.hpp"

namespace recio::testing {
namespace {

using Value = std::variant<std::string, float, double>;

class Write : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    start();
    attach_file(11, "QUELT.OUT");
  }

  // One output statement: `format` nullptr for free-form output.
  static void write(std::int32_t unit, const char* format, const std::vector<Value>& items = {}) {
    begin_write(unit, format, -1);
    for (const Value& v : items) {
      if (const auto* s = std::get_if<std::string>(&v))
        put_text(s->data(), static_cast<std::int32_t>(s->size()));
      else if (const auto* f = std::get_if<float>(&v))
        put_single(*f);
      else
        put_double(std::get<double>(v));
    }
    end_write();
  }

  // What the file holds once its unit is closed.
  std::string file() {
    close_unit(11);
    return sys.file("QUELT.OUT").bytes;
  }

  // Runs one statement to the end of the process; the error number reported, or "" when the
  // statement ended normally.
  std::string error_of(const char* format, const std::vector<Value>& items = {}) {
    sys.err.clear();
    const int status = run_to_exit([&] { write(11, format, items); });
    if (status == -1) return "";
    // The run has ended: start another one for the next statement.
    start();
    attach_file(11, "QUELT.OUT");
    EXPECT_EQ(status, 1) << format;
    const std::size_t at = sys.err.find('F');
    return at == std::string::npos ? sys.err : sys.err.substr(at, 5);
  }
};

TEST_F(Write, ProgramTemplatesOnAFile) {
  write(11, "(4X,'T(K)',5X,'Cv/R')");
  write(11, "(2(2X,F8.3))(2(2X,F8.3))e", {100.0f, 1.4888071485556136});
  write(11, "(2(2X,F8.3))e", {50.0f});
  write(11, "(2(2X,F8.3))", {50.0f, 0.269, 150.0f});
  write(11, "(2(2X,F8.3))", {1500.0f, 2.99, 10000.0f, 3.0});
  write(11, "(2(2X,F8.3))", {-5.0f, 0.0});
  EXPECT_EQ(file(),
            "    T(K)     Cv/R\r\n"
            "   100.000     1.489\r\n"
            "    50.000\r\n"
            "    50.000      .269\r\n"
            "   150.000\r\n"
            "  1500.000     2.990\r\n"
            "  ********     3.000\r\n"
            "    -5.000      .000\r\n");
}

// On the console the record's first character is its carriage control; the line end comes in
// front of the next record.
TEST_F(Write, ProgramTemplateOnTheConsole) {
  write(6, "(4X,'T(K)',5X,'Cv/R')");
  write(6, "(2(2X,F8.3))", {100.0f, 1.4888071485556136});
  EXPECT_EQ(sys.out, "   T(K)     Cv/R\r\n  100.000     1.489");
}

TEST_F(Write, FreeFormText) {
  const std::string t78(78, 'a'), t79(79, 'b'), t158(158, 'c'), t80 = std::string(79, 'd') + "e";
  write(11, nullptr, {std::string("plot '-' with lines")});
  write(11, nullptr, {t78});
  write(11, nullptr, {t79});
  write(11, nullptr, {t80});
  write(11, nullptr, {t158});
  write(11, nullptr, {std::string()});
  write(11, nullptr, {std::string("ab"), std::string("cd")});
  EXPECT_EQ(file(), " plot '-' with lines\r\n"
                    " " + t78 + "\r\n" +
                    " " + t79 + "\r\n \r\n" +
                    " " + t80.substr(0, 79) + "\r\n e\r\n" +
                    " " + t158.substr(0, 79) + "\r\n " + t158.substr(79) + "\r\n \r\n" +
                    " \r\n"
                    " abcd\r\n");
}

TEST_F(Write, FreeFormTextOnTheConsole) {
  const std::string t78(78, 'a'), t79(79, 'b');
  write(6, nullptr, {t78});
  EXPECT_EQ(sys.out, t78);
  sys.out.clear();
  write(6, nullptr, {t79});
  // The line of the 78 characters ends first; the last record is the blank alone.
  EXPECT_EQ(sys.out, "\r\n" + t79 + "\r\n");
}

TEST_F(Write, FreeFormRealItems) {
  write(11, nullptr, {0.5f, 273.15f, 1.4888071485556136});
  write(11, nullptr, {1e20, -2.5e-7f, 0.0, std::numeric_limits<double>::infinity(), 1e12});
  write(11, nullptr, {std::string("T ="), 100.0f});
  EXPECT_EQ(file(), " 0.5000000 273.1500 1.488807148555614\r\n"
                    " 1.000000000000000E+20 -2.500000E-07 0.000000000000000 1#INF 1000000000000.000\r\n"
                    " T = 100.0000\r\n");
}

// A long free-form list of numbers goes on in a new record rather than past 79 characters.
TEST_F(Write, FreeFormRealsWrapAtTheWidth) {
  write(11, nullptr, std::vector<Value>(6, Value(1.0 / 3.0)));
  EXPECT_EQ(file(), " 0.3333333333333333 0.3333333333333333 0.3333333333333333 0.3333333333333333\r\n"
                 " 0.3333333333333333 0.3333333333333333\r\n");
}

// Codes the program never uses, acting as the layer documents them.
TEST_F(Write, OtherCodes) {
  struct Case {
    const char* format;
    std::vector<Value> items;
    const char* record;
  } cases[] = {
      {"(SP,F8.3,SS,F8.3,SP,F8.3,S,F8.3)", {1.0, 1.0, 2.0, 2.0}, "  +1.000   1.000  +2.000   2.000"},
      {"(1P,F8.3,-1PF8.3,0P,F8.3)", {1.0, 1.0, 1.0}, "  10.000    .100   1.000"},
      {"(F8.3,/,F8.3)", {1.0, 2.0}, "   1.000\r\n   2.000"},
      {"(F8.3,2/F8.3)", {1.0, 2.0}, "   1.000\r\n\r\n   2.000"},
      {"(F8.3,'x',:,'y')", {1.0}, "   1.000x"},
      {"(F8.3,'x',:,'y',F8.3)", {1.0, 2.0}, "   1.000xy   2.000"},
      {"(3F6.2)", {1.0, 2.0, 3.0, 4.0}, "  1.00  2.00  3.00\r\n  4.00"},
      {"(T5,'a',TR2,'b',T2,'c')", {}, "    a  bc"},
      {"('abcdef',TL2,'g',3X,TL1,'h')", {}, "abcdefg  h"},
      {"(A,'|',A3,'|',A6,'|',A0,'|')", {std::string("xyz"), std::string("hello"), std::string("hi"), std::string("q")},
       "xyz|hel|    hi||"},
      {"(2X,A)", {std::string()}, "  "},
      {"(BN,BZ,F8.3)", {1.0}, "   1.000"},
      {"('a',5X)", {}, "a"},
      {"(F8.3,5X)", {1.0}, "   1.000"},
      {"('x',F8.3,'y')", {}, "x"},
      {"(2(I5),'z')", {}, ""},
      {"(2(2X,F8.3))", {std::numeric_limits<double>::infinity(), std::nan("")}, "  1#INF...  1#QNAN.."},
      {"(F600.590)", {1.0f}, nullptr},
  };
  for (const Case& c : cases) {
    attach_file(12, "other");
    write(12, c.format, c.items);
    close_unit(12);
    const std::string want = c.record ? std::string(c.record) + "\r\n" : std::string(600, '*') + "\r\n";
    EXPECT_EQ(sys.file("other").bytes, want) << c.format;
    sys.files.erase("other");
  }
}

// A field text of up to the 520 characters of the editing buffer is shown, one character more
// gives asterisks, on the walk and on a field the layout edits alike (F64 and narrower).
TEST_F(Write, FieldTextsUpToTheEditingBuffer) {
  const std::string zeros(518, '0');
  struct Case {
    const char* format;
    Value value;
    std::string record;
  } cases[] = {
      {"(F600.518)", 1.0, std::string(80, ' ') + "1." + zeros},                   // 520 characters
      {"(F520.518)", 1.0, "1." + zeros},
      {"(F600.518)", -0.5f, std::string(80, ' ') + "-.5" + zeros.substr(1)},       // 520 with the sign
      {"(F600.519)", 1.0, std::string(600, '*')},                                 // 521
      {"(F600.519)", -0.5f, std::string(600, '*')},
      {"(F519.518)", 1.0, std::string(519, '*')},                                 // wider than its field
      {"(F64.62)", 1.0, "1." + std::string(62, '0')},
  };
  for (const Case& c : cases) {
    attach_file(12, "long");
    write(12, c.format, {c.value});
    close_unit(12);
    EXPECT_EQ(sys.file("long").bytes, c.record + "\r\n") << c.format;
    sys.files.erase("long");
  }
}

// "$" leaves a file record open for the next statement.
TEST_F(Write, NoLineEndOnAFile) {
  write(11, "('Valor: ',$)");
  write(11, "(F8.3)", {1.0});
  write(11, "('a',\\,'b')");
  EXPECT_EQ(file(), "Valor:    1.000\r\nab");
}

TEST_F(Write, BigStatementsSpillToTheHeap) {
  const std::string text(3000, 't');
  write(11, "(A,A)", {text, std::string("!")});
  std::vector<Value> many(40, Value(1.5f));
  write(11, "(20F4.1)", many);
  std::string row;
  for (int i = 0; i < 20; ++i) row += " 1.5";
  EXPECT_EQ(file(), text + "!\r\n" + row + "\r\n" + row + "\r\n");
}

TEST_F(Write, ErrorsReportedWhenReached) {
  struct Case {
    const char* format;
    std::vector<Value> items;
    const char* error;
  } cases[] = {
      {"2(2X,F8.3))", {}, "F6981"},
      {"(F.3)", {1.0}, "F6980"},
      {"(2'a')", {}, "F6983"},
      {"(H)", {}, "F6984"},
      {"(X,(((((((((((((((((X)))))))))))))))))", {}, "F6986"},
      {"(F8)", {1.0}, "F6987"},
      {"('abc", {}, "F6988"},
      {"(X,W)", {}, "F6989"},
      {"(99999999999X)", {}, "F6991"},
      {"(EN0.2)", {1.0}, "F6971"},
      {"(E9.2E0)", {1.0}, "F6972"},
      {"(T0)", {}, "F6982"},
      {"(I5.6)", {1.0}, "F6990"},
      // A real item at a field that cannot take it, or with no field left for it.
      {"(I5)", {1.0}, "F6206"},
      {"(L2)", {1.0f}, "F6206"},
      {"(E12.4)", {1.0}, "F6206"},
      {"(A)", {1.0}, "F6206"},
      {"(F8.3)", {std::string("x")}, "F6206"},
      {"('a')", {1.0}, "F6206"},
      // The template comes round again without a data field: reported, not repeated forever.
      {"(4X,'T(K)',5X,'Cv/R')", {100.0f}, "F6206"},
      {"(F8.3,2(X))", {1.0, 2.0}, "F6206"},
      // A record that would outgrow any sane length.
      {"(1073741824X,'a')", {}, "F6601"},
      {"(1073741823X,2(1X),'a')", {}, "F6601"},
      // Reached only after the items that come first.
      {"(F8.3,W)", {1.0}, "F6989"},
      // Not reached: the walk stops at the first data field when no item is waiting.
      {"(F8.3,W)", {}, ""},
      {"(2X,F8.3,'x',W)", {}, ""},
      {"(F8.3,F8", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.format, c.items), c.error) << c.format;
}

// A template of texts, blanks, groups and F fields lays its records out through a plan made
// once; the same template behind an "S" (which changes nothing here but is outside any plan)
// takes the general walk. Both give the same bytes on a file and on the console, for every
// number of items, for records that cross the end of the buffer, and for values of every kind.
TEST_F(Write, PlannedRecordsAreTheWalksRecords) {
  const char* formats[] = {"(2(2X,F8.3))", "(4X,'T(K)',5X,'Cv/R')", "(3F6.2)", "(F8.3,5X)", "('x',F8.3,'y')",
                           "(2X,'',F8.3,'')", "(2(X,2F5.1),'|',2X)", "(F64.3)", "(F1.0,F3.5)", "(BN,2X,F8.3)",
                           "(1F8.3,2F4.1)", "(2(2X,2(F7.2,1X)))", "(3HT= ,F8.4,1X,F16.5)",
                           "(2(1X,F4.1),0(X),F6.2)", "(X,2(2(F5.2),'/'),BZ,F12.1)"};
  const std::vector<Value> values = {50.0f, 1.4888071485556136, -0.0005, 0.0, 1e-300, 123456.789f, -1e30,
                                     std::numeric_limits<double>::infinity(), std::nan(""), 0.9995, 2.5f};
  auto run = [&](bool general) {
    start();
    attach_file(11, "QUELT.OUT");
    sys.out.clear();
    for (int row = 0; row < 150; ++row) {
      for (const char* format : formats) {
        const std::string text = general ? "(S," + std::string(format + 1) : format;
        std::vector<Value> items;
        const bool fields = std::string(format).find('F') != std::string::npos;
        for (int k = 0; fields && k < row % 7; ++k) items.push_back(values[static_cast<std::size_t>(row + k) % values.size()]);
        write(row % 10 == 0 ? 6 : 11, text.c_str(), items);
      }
    }
    return file() + "|" + sys.out;
  };
  std::string planned;
  ASSERT_EQ(run_to_exit([&] { planned = run(false); }), -1) << sys.err;
  sys.files.erase("QUELT.OUT");
  EXPECT_EQ(planned, run(true));
  EXPECT_NE(planned.find("     1.489"), std::string::npos);
}

// A planned statement with the plan and the items of the last planned statement copies the
// record that one laid out. Each record is held against the general walk's (the same template
// behind an "S"), statement for statement: the same statement again, on another unit and on the
// console; values one bit apart on either side of a rounding; a double whose bits are a
// single's; the template's text in another buffer; another template taking the first one's
// place in the cache; statements of other kinds in between; a record that goes on from a
// statement that left it open; records across the buffer's end.
TEST_F(Write, ACopiedRecordIsTheRecordEditedAgain) {
  struct Statement {
    std::int32_t unit;
    std::string format;
    std::vector<Value> items;
  };
  const double middle = 1.0005;  // just below the half: it and the double above it round apart
  const double below = std::nextafter(middle, 0.0), above = std::nextafter(middle, 2.0);
  const double single_bits = std::bit_cast<double>(std::uint64_t{std::bit_cast<std::uint32_t>(1.5f)});
  const std::vector<Statement> once = {
      {11, "(2(2X,F8.3))", {100.0f, 1.4888071485556136}},
      {12, "(2(2X,F8.3))", {100.0f, 1.4888071485556136}},
      {6, "(2(2X,F8.3))", {100.0f, 1.4888071485556136}},
      {11, "(2(2X,F8.3))", {100.0f, 1.4888071485556136}},
      {11, "(2(2X,F8.3))", {below}},
      {11, "(2(2X,F8.3))", {middle}},
      {12, "(2(2X,F8.3))", {middle}},
      {11, "(2(2X,F8.3))", {above}},
      {11, "(2(2X,F8.3))", {100.0f, below}},
      {11, "(2(2X,F8.3))", {100.0f, above}},
      {11, "(2(2X,F8.3))", {100.0f}},
      {11, "(2(2X,F8.3))", {100.0f, 1.5f}},
      {11, "(2(2X,F8.3))", {100.0f, single_bits}},
      {12, "(2(2X,F8.3))", {100.0f, 1.5f}},
      {12, "(2(2X,F8.3))", {100.0, 1.5f}},
      {11, "(2(2X,F8.3))abc", {2.0f, 3.0}},
      {11, "(2(2X,F8.3))", {2.0f, 3.0}},
      {11, "", {std::string("free"), 2.0f}},
      {11, "(A,2X,F8.3)", {std::string("text"), 2.0f}},
      {12, "(2(2X,F8.3))", {2.0f, 3.0}},
      {11, "(2(2X,F8.3))", {}},
      {11, "(2(2X,F8.3))", {}},
      {11, "('open',$)", {}},
      {11, "(2(2X,F8.3))", {2.0f, 3.0}},
  };
  // A planned template, seven others not planned that take the rest of the cache, and another
  // planned template in the first one's entry, with the same items.
  std::vector<Statement> statements = once;
  statements.push_back({11, "(2(1X,F8.3))", {7.0f, 8.0}});
  for (int k = 0; k < 7; ++k) statements.push_back({11, "(S," + std::to_string(k + 1) + "X,F8.3)", {7.0f}});
  statements.push_back({11, "(2(3X,F8.3))", {7.0f, 8.0}});
  statements.push_back({11, "(2(1X,F8.3))", {7.0f, 8.0}});
  for (int row = 0; row < 60; ++row) statements.insert(statements.end(), once.begin(), once.end());
  auto run = [&](bool general) {
    start();
    attach_file(11, "QUELT.OUT");
    attach_file(12, "quelt.gnp");
    sys.out.clear();
    for (const Statement& st : statements) {
      const bool planned = st.format.size() > 1 && st.format[1] != 'S' && st.format[1] != '\'';
      const std::string format = general && planned ? "(S," + st.format.substr(1) : st.format;
      write(st.unit, format.empty() ? nullptr : format.c_str(), st.items);
    }
    close_unit(12);
    return file() + "|" + sys.file("quelt.gnp").bytes + "|" + sys.out;
  };
  std::string copied;
  ASSERT_EQ(run_to_exit([&] { copied = run(false); }), -1) << sys.err;
  sys.files.erase("QUELT.OUT");
  sys.files.erase("quelt.gnp");
  EXPECT_EQ(copied, run(true));
  EXPECT_NE(copied.find("     1.000\r\n     1.000\r\n     1.001\r\n"), std::string::npos);
  EXPECT_NE(copied.find("   100.000     1.500\r\n   100.000      .000\r\n"), std::string::npos);
  EXPECT_NE(copied.find("      7.000      8.000\r\n    7.000    8.000\r\n"), std::string::npos);
  EXPECT_NE(copied.find("open     2.000     3.000\r\n"), std::string::npos);
}

// A record laid out ahead holds the bytes the statement edits: the same values through a plan
// made for records laid out ahead and through the general walk (forced by an "S"), values on
// either side of a rounding, fields too narrow, and fewer items than fields.
TEST_F(Write, ARecordLaidOutAheadIsTheRecordEdited) {
  const RecordLayout* layout = share_record_layout("(2(2X,F8.3))", -1);
  ASSERT_NE(layout, nullptr);
  const double middle = 1.0005;
  const std::vector<std::vector<Value>> rows = {
      {100.0f, 1.4888071485556136}, {100.0f, middle}, {100.0f, std::nextafter(middle, 0.0)},
      {100.0f, std::nextafter(middle, 2.0)}, {-0.0f, -0.0}, {1e6f, -12345.678}, {0.0005f, 2.9999999},
      {std::numeric_limits<float>::infinity(), std::numeric_limits<double>::quiet_NaN()}, {7.5f}, {}};
  std::string laid_texts;
  for (const std::vector<Value>& row : rows) {
    std::vector<RealBits> items;
    for (const Value& v : row)
      items.push_back(std::holds_alternative<float>(v) ? real_bits(std::get<float>(v)) : real_bits(std::get<double>(v)));
    LaidRecord laid;
    lay_out_ahead(*layout, items.data(), static_cast<int>(items.size()), laid);
    ASSERT_NE(laid.layout(), 0u);
    laid_texts += std::string(reinterpret_cast<const char*>(laid.bytes()), 10 * items.size()) + "\r\n";
    write(11, "(S,2(2X,F8.3))", row);
  }
  release_record_layout(layout);
  EXPECT_EQ(file(), laid_texts);
  EXPECT_EQ(laid_texts.substr(0, 22), "   100.000     1.489\r\n");
}

// Records that are not laid out ahead: no plan for free-form output or a template the plan does
// not take, and no record for more items or characters than a laid record holds or more items
// than the template's fields.
TEST_F(Write, WhatIsNotLaidOutAhead) {
  EXPECT_EQ(share_record_layout(nullptr, 0), nullptr);
  EXPECT_EQ(share_record_layout("(S,2(2X,F8.3))", -1), nullptr);
  EXPECT_EQ(share_record_layout("(A,F8.3)", -1), nullptr);
  const RealBits two[] = {real_bits(1.0f), real_bits(2.0)};
  const RealBits three[] = {real_bits(1.0f), real_bits(2.0), real_bits(3.0)};
  struct Case {
    const char* format;
    const RealBits* items;
    int count;
    bool laid;
  } cases[] = {
      {"(2(2X,F8.3))", two, 2, true},    {"(2(2X,F8.3))", three, 3, false}, {"(2(2X,F8.3))", two, -1, false},
      {"(2(20X,F8.3))", two, 1, true},   {"(2(20X,F8.3))", two, 2, false},  {"(F8.3)", two, 2, false},
      {"('abc',F8.3)", two, 1, true},
      {"(2(2X,F16.5))", two, 1, true},   {"(2(2X,F16.5))", two, 2, false},  // 18 and 36 characters
  };
  for (const Case& c : cases) {
    const RecordLayout* layout = share_record_layout(c.format, -1);
    ASSERT_NE(layout, nullptr) << c.format;
    LaidRecord laid;
    lay_out_ahead(*layout, two, 1, laid);  // a record held before
    ASSERT_NE(laid.layout(), 0u) << c.format;
    lay_out_ahead(*layout, c.items, c.count, laid);
    EXPECT_EQ(laid.layout() != 0, c.laid) << c.format << " " << c.count;
    release_record_layout(layout);
  }
}

// A statement copies the record offered only where its template is the one the plan was made
// from and its items have the same kinds and bits: the record laid out ahead is marked here
// (its bytes written over), and every statement that must edit its own shows the edited bytes.
// Between the offers, other units, a value one bit off, a double with a single's bits, fewer
// items, other templates, the same template in another buffer (every case's is its own), the
// template taken again into the cache after others took its place, the layer started again,
// and nothing offered.
TEST_F(Write, ARecordLaidOutAheadIsCopiedOnlyWhereItIsTheOneEdited) {
  const char* row = "(2(2X,F8.3))";
  const double cv = 1.4888071485556136;
  const std::string fresh = "   100.000     1.489", mark(20, 'Z');
  struct Case {
    std::vector<std::string> before;  // templates of statements run before, each with one item
    bool restart;                     // the layer started again before
    std::int32_t unit;
    std::string format;
    std::vector<Value> items;
    bool offered;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{}, false, 11, row, {100.0f, cv}, true, mark},
      {{}, false, 12, row, {100.0f, cv}, true, mark},
      {{}, false, 11, row, {100.0f, std::nextafter(cv, 2.0)}, true, fresh},
      {{}, false, 11, row, {100.0f, std::nextafter(cv, 0.0)}, true, fresh},
      {{}, false, 11, row, {std::nextafter(100.0f, 0.0f), cv}, true, fresh},
      {{}, false, 11, row, {std::bit_cast<double>(std::uint64_t{std::bit_cast<std::uint32_t>(100.0f)}), cv}, true,
       "      .000     1.489"},
      {{}, false, 11, row, {100.0f}, true, "   100.000"},
      {{}, false, 11, "(2(1X,F8.3))", {100.0f, cv}, true, "  100.000    1.489"},
      {{}, false, 11, std::string(row) + "abc", {100.0f, cv}, true, fresh},  // other bytes: a template of its own
      {{}, false, 11, std::string(row), {100.0f, cv}, true, mark},
      {{"('x',F8.3)"}, false, 12, row, {100.0f, cv}, true, mark},
      {{"(1X,F8.3)", "(2X,F8.3)", "(3X,F8.3)", "(4X,F8.3)", "(5X,F8.3)", "(6X,F8.3)", "(7X,F8.3)", "(8X,F8.3)"},
       false, 11, row, {100.0f, cv}, true, fresh},
      {{}, true, 11, row, {100.0f, cv}, true, fresh},
      {{}, false, 11, row, {100.0f, cv}, false, fresh},
  };
  // Each case on a layer started afresh, with new files.
  auto start_again = [this] {
    close_unit(11);
    close_unit(12);
    sys.files.erase("QUELT.OUT");
    sys.files.erase("quelt.gnp");
    start();
    attach_file(11, "QUELT.OUT");
    attach_file(12, "quelt.gnp");
  };
  for (const Case& c : cases) {
    start_again();
    const RecordLayout* layout = share_record_layout(row, -1);
    ASSERT_NE(layout, nullptr);
    const RealBits items[] = {real_bits(100.0f), real_bits(cv)};
    LaidRecord laid;
    lay_out_ahead(*layout, items, 2, laid);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(laid.bytes()), 20), fresh);
    std::fill(laid.bytes(), laid.bytes() + LaidRecord::WIDTH, 'Z');
    if (c.restart) start_again();
    offer_laid_record(&laid);
    for (const std::string& other : c.before) write(11, other.c_str(), {1.0f});
    if (!c.offered) offer_laid_record(nullptr);
    const std::string text = c.format;  // its own buffer
    write(c.unit, text.c_str(), c.items);
    offer_laid_record(nullptr);
    close_unit(11);
    close_unit(12);
    const std::string& bytes = sys.file(c.unit == 11 ? "QUELT.OUT" : "quelt.gnp").bytes;
    ASSERT_GE(bytes.size(), c.expected.size() + 2);
    EXPECT_EQ(bytes.substr(bytes.size() - c.expected.size() - 2), c.expected + "\r\n")
        << c.format << ", case " << (&c - cases.data());
    release_record_layout(layout);
    attach_file(11, "QUELT.OUT");
    attach_file(12, "quelt.gnp");
  }
}

// The compiled form is kept by the template's bytes: a template with an error compiled into it
// fails wherever the walk reaches the error, at the first statement or at a later one.
TEST_F(Write, AKeptTemplateFailsWhereverItsErrorIsReached) {
  std::string format = "(F8.3,W)";
  write(11, format.c_str());
  write(11, "(2(2X,F8.3))", {1.0f, 2.0});
  format[6] = 'X';  // the same buffer now holds another template
  write(11, format.c_str(), {1.0});
  format[6] = 'W';
  EXPECT_EQ(error_of(format.c_str()), "");
  EXPECT_EQ(error_of(format.c_str(), {1.0}), "F6989");
  EXPECT_EQ(error_of(format.c_str(), {1.0}), "F6989");
}

// A template ended by a NUL is found by its characters and its length together: a text that
// runs on past the kept one's end, or stops short of it, or a kept text that holds a NUL of its
// own (given by its length), is compiled as its own bytes; so is a template given by a length
// that cuts short the text met last. Each pair of statements gives what the second gives in a
// layer that keeps nothing.
TEST_F(Write, AKeptTemplateIsFoundByItsWholeText) {
  const std::string with_nul("('a\0b')", 7);
  struct Case {
    const char* kept;  // a statement on this template, given by its length (or -1)
    std::int32_t kept_length;
    const char* next;  // then one on this, ended by its NUL, with one real item or none
    bool item;
    bool fails;                     // the second statement reports an error
    std::int32_t next_length = -1;  // the second one's template given by this length
  };
  const Case cases[] = {
      {"('ab')", -1, "('ab')", false, false},
      {"('ab')", 6, "('ab')", false, false},
      {"('ab')x", 6, "('ab')", false, false},
      {"('ab')", -1, "('ab'", false, true},
      {"('ab')", -1, "('ab')('c')", false, false},
      {"('ab')('c')", -1, "('ab')", false, false},
      {"('a')", -1, "('b')", false, false},
      {"(F8.3,1X", -1, "(F8.3,1X)", true, false},
      {"(F8.3,1X)", -1, "(F8.3,1X", true, true},
      {with_nul.c_str(), 7, with_nul.c_str(), false, true},
      {"(F8.3,1X)", 9, "(F8.3,1X)", true, true, 5},
      {"(F8.3,1X)", -1, "(F8.3,1X)", true, true, 5},
      {"(F8.3,1X)", 9, "(F8.3,1X)", true, false, 9},
      {"(F8.3)", 6, "(F8.3)", true, false, 6},
  };
  // The file and the report of the statements, each pair in a new layer, or each statement in
  // one of its own.
  auto run = [&](const Case& c, bool apart) {
    std::string out;
    sys.err.clear();
    sys.files.erase("QUELT.OUT");
    start();
    attach_file(11, "QUELT.OUT");
    const int status = run_to_exit([&] {
      begin_write(11, c.kept, c.kept_length);
      end_write();
      if (apart) {
        close_unit(11);
        out = sys.file("QUELT.OUT").bytes + "|";
        sys.files.erase("QUELT.OUT");
        start();
        attach_file(11, "QUELT.OUT");
      }
      begin_write(11, c.next, c.next_length);
      if (c.item) put_double(1.0);
      end_write();
    });
    if (status == -1) close_unit(11);
    return out + sys.file("QUELT.OUT").bytes + "|" + std::to_string(status) + "|" + sys.err;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kept) + " then " + c.next + " of length " + std::to_string(c.next_length));
    const std::string together = run(c, false);
    const std::string apart = run(c, true);
    const std::size_t bar = apart.find('|');
    ASSERT_NE(bar, std::string::npos);
    EXPECT_EQ(together, apart.substr(0, bar) + apart.substr(bar + 1));
    EXPECT_EQ(together.find("F69") != std::string::npos, c.fails) << together;
  }
  sys.files.erase("QUELT.OUT");
  start();
  attach_file(11, "QUELT.OUT");
}

// A template met again at the same place among the program's constants, given by the same
// length, is the one met there last; met at another place, by another length, or after others,
// it is found by its bytes as before. Each run of statements gives the records a layer gives
// that finds every template by its bytes.
TEST_F(Write, ATemplateAmongTheConstantsIsKnownByItsPlace) {
  // The texts a program holds among its constants (the memory platform is told so), each a
  // template with whatever follows it up to its NUL.
  static const char row[] = "(2(2X,F8.3))";
  static const char row_run_on[] = "(2(2X,F8.3))(2(2X,F8.3))e";
  static const char head[] = "(4X,'T(K)',5X,'Cv/R')";
  static const char cut[] = "(F8.3,1X)";  // given by -1, and by 5: "(F8.3", which fails
  struct Step {
    const char* format;
    std::int32_t length;
  };
  std::vector<Step> others;  // as many other templates as the cache keeps, to take its entries
  static const char* const many[] = {"(F9.3)", "(F9.4)", "(F9.5)", "(F10.3)", "(F10.4)", "(F10.5)", "(F11.3)",
                                     "(F11.4)"};
  for (const char* f : many) others.push_back({f, -1});
  std::vector<std::vector<Step>> runs = {
      {{row, -1}, {row, -1}, {row, -1}},
      {{row, -1}, {head, -1}, {row, -1}, {row_run_on, -1}, {row, -1}},
      {{cut, -1}, {cut, -1}, {cut, 5}},
      {{cut, 5}, {cut, -1}},
  };
  std::vector<Step> replaced = {{row, -1}};
  replaced.insert(replaced.end(), others.begin(), others.end());
  replaced.push_back({row, -1});
  replaced.push_back({row, -1});
  runs.push_back(replaced);
  auto run = [&](const std::vector<Step>& steps, bool constants) {
    sys.constants.clear();
    if (constants)
      for (const char* text : {row, row_run_on, head, cut}) sys.constants.push_back({text, std::strlen(text) + 1});
    sys.err.clear();
    sys.files.erase("QUELT.OUT");
    start();
    attach_file(11, "QUELT.OUT");
    float t = 1.5f;
    const int status = run_to_exit([&] {
      for (const Step& step : steps) {
        begin_write(11, step.format, step.length);
        put_single(t);
        put_double(t / 3.0);
        end_write();
        t += 1.25f;
      }
    });
    if (status == -1) close_unit(11);
    return sys.file("QUELT.OUT").bytes + "|" + std::to_string(status) + "|" + sys.err;
  };
  for (const std::vector<Step>& steps : runs) {
    SCOPED_TRACE(std::string(steps.front().format) + ", " + std::to_string(steps.size()) + " statements");
    const std::string by_place = run(steps, true);
    EXPECT_EQ(by_place, run(steps, false));
    EXPECT_NE(by_place.find("1.500"), std::string::npos) << by_place;
  }
  sys.constants.clear();
  sys.files.erase("QUELT.OUT");
  start();
  attach_file(11, "QUELT.OUT");
}

// The system's own platform tells the program's constants from memory that can be written.
TEST(ProgramConstants, AreToldFromMemoryThatCanBeWritten) {
  static const char constant[] = "(2(2X,F8.3))";
  static char writable[] = "(2(2X,F8.3))";
  char on_stack[] = "(2(2X,F8.3))";
  const std::string on_heap(constant);
  platform::Platform& system = platform::native();
  EXPECT_TRUE(system.constant_bytes(constant, sizeof constant));
  EXPECT_TRUE(system.constant_bytes("a literal", 10));
  EXPECT_FALSE(system.constant_bytes(writable, sizeof writable));
  EXPECT_FALSE(system.constant_bytes(on_stack, sizeof on_stack));
  EXPECT_FALSE(system.constant_bytes(on_heap.c_str(), on_heap.size() + 1));
  // Bytes running on past the end of the program's image, or past the end of memory.
  EXPECT_FALSE(system.constant_bytes(constant, std::size_t{1} << 40));
  EXPECT_FALSE(system.constant_bytes(constant, ~std::size_t{0}));
}

TEST_F(Write, TheReportNamesTheStatementAndTheFile) {
  EXPECT_EQ(error_of("(X,W)"), "F6989");
  EXPECT_EQ(sys.err, report("F6989: WRITE(QUELT.OUT)", "car\xE1" "cter inesperado en el formato"));
}

// What the walk placed before an error stays in the record, which is not ended.
TEST_F(Write, TextAlreadyPlacedBeforeAnErrorIsReached) {
  write(11, "('first')");
  EXPECT_EQ(error_of("('abc',2X,F8.3,W)", {1.0}), "F6989");
  EXPECT_EQ(sys.file("QUELT.OUT").bytes, "first\r\nabc     1.000");
}

TEST_F(Write, UnitOutOfRange) {
  sys.err.clear();
  EXPECT_EQ(run_to_exit([] { write(40000, "(F8.3)", {1.0}); }), 1);
  EXPECT_NE(sys.err.find("F6314"), std::string::npos);
}

}  // namespace
}  // namespace recio::testing
