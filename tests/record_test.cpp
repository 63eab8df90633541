// The record under construction: in-place editing at the end of the buffer, and the blanks in
// front of characters that cross it.
#include <string>

#include "layer_fixture.hpp"
#include "recio/record.hpp"
#include "recio/statements.hpp"

namespace recio::testing {
namespace {

class RecordTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    start();
    attach_file(11, "f");
  }
  Record& open_record() {
    set_statement_kind(StatementKind::write);
    begin_output(*find_unit(11, Direction::output));
    return output_record();
  }
  std::string file() {
    close_unit(11);
    return sys.file("f").bytes;
  }
};

// A run of characters edited in place is granted only where it fits in the room left in the
// buffer and no blanks wait in front of it; either way the file gets the bytes `put` would
// give, including where the record crosses the end of the buffer.
TEST_F(RecordTest, InPlaceEditingFitsTheRoomOrGoesThroughPut) {
  struct Case {
    int before;  // characters placed first
    int blanks;  // blanks pending then
    int count;   // the characters edited in place, or put
    bool granted;
  };
  const Case cases[] = {
      {0, 0, 8, true},       {1016, 0, 8, true}, {1017, 0, 8, false}, {1024, 0, 1, false},
      {1000, 2, 8, false},   {0, 0, 0, true},    {1024, 0, 0, true},  {500, 0, 1024, false},
  };
  for (const Case& c : cases) {
    sys.files.erase("f");
    attach_file(11, "f");
    Record& record = open_record();
    const std::string first(static_cast<std::size_t>(c.before), 'a');
    const std::string run(static_cast<std::size_t>(c.count), 'b');
    record.put(first.data(), c.before);
    record.add_blanks(c.blanks);
    std::uint8_t* at = record.reserve(c.count);
    EXPECT_EQ(at != nullptr, c.granted) << c.before << " " << c.blanks << " " << c.count;
    if (at != nullptr) {
      ASSERT_LE(c.count, record.room());
      for (int i = 0; i < c.count; ++i) at[i] = 'b';
      record.commit(c.count);
    } else {
      record.put(run.data(), c.count);
    }
    EXPECT_EQ(record.length(), c.before + c.blanks + c.count);
    end_output(true);
    EXPECT_EQ(file(), first + std::string(static_cast<std::size_t>(c.blanks), ' ') + run + "\r\n")
        << c.before << " " << c.blanks << " " << c.count;
  }
}

// Blanks that cross the end of the buffer are placed in both buffers, before the characters;
// a move to a column left of the record's end goes on at its end.
TEST_F(RecordTest, BlanksAndMovesAcrossTheEndOfTheBuffer) {
  Record& record = open_record();
  const std::string first(1020, 'a');
  record.put(first.data(), 1020);
  record.add_blanks(10);
  record.put("xy", 2);
  record.tab_to(3);
  record.put("z", 1);
  record.tab_to(1040);
  record.put("w", 1);
  EXPECT_EQ(record.column(), 1041);
  end_output(true);
  EXPECT_EQ(file(), first + std::string(10, ' ') + "xyz" + std::string(7, ' ') + "w\r\n");
}

}  // namespace
}  // namespace recio::testing
