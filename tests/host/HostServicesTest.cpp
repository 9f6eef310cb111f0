// The host's module-wide services as a module meets them: its unknown, its reference count and its
// trace log.
#include <gtest/gtest.h>

#include "host/HostServices.h"

namespace {

TEST(HostServices, AnswersAsTheHostsUnknownAndTraces) {
  tarnivo::host::HostServices services;
  void* found = nullptr;
  ASSERT_EQ(services.QueryInterface(IID_IAAXHostServicesV1, &found), ACF_OK);
  EXPECT_EQ(found, static_cast<AAX_IHostServices*>(&services));
  EXPECT_EQ(services.QueryInterface(IID_IAAXControllerV1, &found), ACF_E_NOINTERFACE);
  EXPECT_EQ(services.RefCount(), 1u);
  EXPECT_EQ(services.Release(), 0u);
  EXPECT_EQ(services.Release(), 0u) << "an unearned release must not wrap the count";
  services.Trace(3, "hello");
  ASSERT_EQ(services.TraceMessages().size(), 1u);
  EXPECT_EQ(services.TraceMessages()[0].message, "hello");
}

}  // namespace
