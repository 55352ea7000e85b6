#include "platform/core/sysutils.h"
#include <gtest/gtest.h>
TEST(Placeholder2, Builds) { EXPECT_EQ(rtl::FloatToStr(1.5), QStringLiteral("1,5")); }
