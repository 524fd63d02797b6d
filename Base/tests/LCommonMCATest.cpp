/*
 * Pins the analyser error set to 27 members, each held in the bit of its ordinal, and checks
 * adding, removing and clearing them.
 */
#include "LCommonMCA.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

static_assert(std::is_abstract_v<TCommonMCA>, "the analyser interface has no instances of its own");
static_assert(TMCAErrors::MemberCount == 27);

TEST(MCAErrors, BitIOfTheSetIsMemberI)
{
    TMCAErrors errors{erCheck, erGetIntegral, erSetParameter};
    // Ordinals 0, 12 and 26 cover the first bit, a middle one and the last.
    EXPECT_EQ(errors.Bits(), (1u << 0) | (1u << 12) | (1u << 26));
    EXPECT_TRUE(errors.Contains(erGetIntegral));
    EXPECT_FALSE(errors.Contains(erRun));
    errors.Exclude(erGetIntegral);
    errors.Include(erRun);
    EXPECT_EQ(errors, (TMCAErrors{erCheck, erRun, erSetParameter}));
    errors.Clear();
    EXPECT_TRUE(errors.Empty());
}

} // namespace
