/*
 * Holds the process-wide host services pointer; release and acquire ordering let any thread that
 * reads it see the object as it was when it was set.
 */
#include "platform/aax/AAX_Host.h"

#include <atomic>

namespace {
std::atomic<AAX_IHostServices*> gHostServices{nullptr};
}

void AAX_SetHostServices(AAX_IHostServices* services) { gHostServices.store(services, std::memory_order_release); }

AAX_IHostServices* AAX_GetHostServices() { return gHostServices.load(std::memory_order_acquire); }

void ReportAssertToHost(const char* file, int32_t line, const char* expression, int32_t flags) {
  if (AAX_IHostServices* services = AAX_GetHostServices()) services->HandleAssertFailure(file, line, expression, flags);
}
