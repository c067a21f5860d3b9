#include <gtest/gtest.h>

#include "vemux-gsrunner/HostOverlay.h"

namespace {

struct Seen
{
  GSBridgeOverlayCallback callback;
  void* user;
};

void Remember(GSBridgeOverlayCallback callback, void* user, void* context)
{
  *static_cast<Seen*>(context) = {callback, user};
}

void Overlay(void*, const GSBridgeOverlayApi*) {}

TEST(HostOverlay, ClearingStoresNullForCallbackAndUser)
{
  int user = 0;
  Seen seen{};
  SetHostOverlay(Overlay, &user);
  EXPECT_TRUE(HostOverlayRegistered());
  VisitHostOverlay(Remember, &seen);
  EXPECT_EQ(seen.callback, &Overlay);
  EXPECT_EQ(seen.user, &user);

  SetHostOverlay(nullptr, &user);
  EXPECT_FALSE(HostOverlayRegistered());
  VisitHostOverlay(Remember, &seen);
  EXPECT_EQ(seen.callback, nullptr);
  EXPECT_EQ(seen.user, nullptr);
}

}  // namespace
