#include "platform/core/sysutils.h"
#include <gtest/gtest.h>
TEST(Placeholder, Builds) { EXPECT_EQ(rtl::FloatToStr(1.5), QStringLiteral("1,5")); }
