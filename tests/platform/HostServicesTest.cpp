// Failed checks reach the host only when it has handed over its services.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host/HostServices.h"
#include "platform/aax/AAX_Host.h"

namespace {

TEST(ReportAssertToHost, WithoutHostServicesDoesNothing) {
  AAX_SetHostServices(nullptr);
  // With no services registered, the report is dropped and it installs nothing.
  ReportAssertToHost("file", 1, "expression", 1);  // must simply return
  EXPECT_EQ(AAX_GetHostServices(), nullptr);
}

TEST(ReportAssertToHost, ReachesTheHostServicesWithEveryField) {
  tarnivo::host::HostServices services;
  AAX_SetHostServices(&services);
  ReportAssertToHost("IPlugAAX_Describe", 236, "err == AAX_SUCCESS", 1);
  // Null file and expression arrive as empty strings rather than being refused.
  ReportAssertToHost(nullptr, 0, nullptr, 0);
  AAX_SetHostServices(nullptr);
  // Once the services are cleared, later reports are lost, so only the first two are counted.
  ReportAssertToHost("after", 2, "gone", 1);

  const auto reports = services.AssertionReports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].file, "IPlugAAX_Describe");
  EXPECT_EQ(reports[0].line, 236);
  EXPECT_EQ(reports[0].expression, "err == AAX_SUCCESS");
  EXPECT_EQ(reports[0].flags, 1);
  EXPECT_EQ(reports[1].file, "");
  EXPECT_EQ(reports[1].expression, "");
}

// Four threads send 100 reports each. All 400 arriving shows that concurrent reports are neither
// lost nor overwritten.
TEST(ReportAssertToHost, ReportsFromManyThreadsAreAllKept) {
  tarnivo::host::HostServices services;
  AAX_SetHostServices(&services);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) ReportAssertToHost("thread", t, "check", 1);
    });
  for (std::thread& t : threads) t.join();
  AAX_SetHostServices(nullptr);
  EXPECT_EQ(services.AssertionReports().size(), 400u);
}

}  // namespace
