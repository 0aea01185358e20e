#include "ccu/itf/type.h"

#include "lib/testing/result.h"

namespace ostrel::ccu::itf {
namespace {

using testing::Fails;
using ::testing::StartsWith;

TEST(Type, IsFoundByItsNameInAnyCase) {
  EXPECT_EQ(ToString(ParseTypes("hmiprf,,CUXD").value()), "HmIPRF,CUxD");
  EXPECT_THAT(ParseTypes("BidCosRF,HmIP-RF"), Fails(StartsWith("Invalid interface type")));
  EXPECT_THAT(ParseTypes(","), Fails("At least one interface type must be specified"));
}

}  // namespace
}  // namespace ostrel::ccu::itf
