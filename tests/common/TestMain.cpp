#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv)
{
  // The viewer adopts the user's locale at start; tests run the same way so
  // that LC_ALL selects the decimal separator under test.
  std::setlocale(LC_ALL, "");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
