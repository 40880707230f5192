#include "door/archive/string_list.h"

#include <gtest/gtest.h>

namespace mx {
namespace {

TEST(StringListTest, AddKeepsOrderCountAndLongest) {
  StringList list;
  std::string out = "junk";
  list.First();
  EXPECT_FALSE(list.Next(out));
  EXPECT_EQ(out, "");

  list.Add("README.TXT");
  list.AddCopy("A");
  list.Add(std::string(300, 'z'));
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Longest(), 255u);

  list.First();
  ASSERT_TRUE(list.Next(out));
  EXPECT_EQ(out, "README.TXT");
  ASSERT_TRUE(list.Next(out));
  EXPECT_EQ(out, "A");
  ASSERT_TRUE(list.Next(out));
  EXPECT_EQ(out, std::string(255, 'z'));
  EXPECT_FALSE(list.Next(out));
  EXPECT_EQ(out, "");
}

TEST(StringListTest, GetCountsFromZeroAndMovesTheCursor) {
  StringList list;
  for (const char* s : {"ONE", "TWO", "THREE"}) list.AddCopy(s);
  std::string out;
  ASSERT_TRUE(list.Get(0, out));
  EXPECT_EQ(out, "ONE");
  ASSERT_TRUE(list.Next(out));  // cursor stands after entry 0
  EXPECT_EQ(out, "TWO");
  ASSERT_TRUE(list.Get(2, out));
  EXPECT_EQ(out, "THREE");
  EXPECT_FALSE(list.Next(out));
  EXPECT_FALSE(list.Get(3, out));
  EXPECT_EQ(out, "");

  StringList copy = list;  // a value: the copy walks on its own
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Longest(), 0u);
  EXPECT_FALSE(list.Get(0, out));
  copy.First();
  ASSERT_TRUE(copy.Next(out));
  EXPECT_EQ(out, "ONE");
  EXPECT_EQ(copy.Longest(), 5u);
}

}  // namespace
}  // namespace mx
