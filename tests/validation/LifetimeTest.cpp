// The module's life as hosts lead it: loaded and unloaded over and over, and instances of both
// configurations created and destroyed in every order. At the end the module can be unloaded and
// the host's objects are all released (the address sanitizer build finds what leaks).
#include <algorithm>
#include <array>
#include <numeric>

#include "tests/validation/Validation.h"

namespace tarnivo::validation {
namespace {

// Each cycle loads and unloads the module itself; its drawing libraries stay, as in a host.
class KeepModuleDependencies : public ::testing::Environment {
 public:
  void SetUp() override { KeepDrawingLibraries(); }
};
const auto* const kKeep = ::testing::AddGlobalTestEnvironment(new KeepModuleDependencies);

TEST(ModuleLifetime, LoadedAndUnloadedAThousandTimes) {
  constexpr int kCycles = 1000;
  int loaded = 0;
  for (int i = 0; i < kCycles; ++i) {
    host::HostServices services;
    host::LoadStatus status;
    std::unique_ptr<Module> module = Module::Load(TARNIVO_MODULE, services, &status);
    ASSERT_NE(module, nullptr) << "cycle " << i << ": " << status.message;
    ASSERT_EQ(module->Description().effects.size(), 1u);
    ASSERT_TRUE(module->CanUnloadNow()) << "cycle " << i;
    module.reset();
    ASSERT_EQ(services.RefCount(), 0u) << "cycle " << i;
    ++loaded;
  }
  EXPECT_EQ(loaded, kCycles);
}

// Three instances (mono, stereo, mono): created in each of the 6 orders and destroyed in each of
// the 6 orders, with a block rendered through each. While one lives the module must stay; when
// the last is gone it may go, and every controller the host handed out has been released.
TEST(ModuleLifetime, InstancesCreatedAndDestroyedInEveryOrder) {
  host::HostServices services;
  host::LoadStatus status;
  std::unique_ptr<Module> module = Module::Load(TARNIVO_MODULE, services, &status);
  ASSERT_NE(module, nullptr) << status.message;
  const std::array<int32_t, 3> channelsOf{1, 2, 1};
  std::array<int, 3> create{0, 1, 2};
  int orders = 0;
  do {
    std::array<int, 3> destroy{0, 1, 2};
    do {
      std::array<std::unique_ptr<Instance>, 3> instances;
      for (int which : create) {
        instances[which] = OpenInstance(*module, 48000, channelsOf[which]);
        ASSERT_NE(instances[which], nullptr);
        Buffers b(channelsOf[which], 64);
        Random random(which);
        b.FillNoise(random, 64, 0.5f);
        ASSERT_EQ(instances[which]->Render(b.inPtrs.data(), b.channels, b.outPtrs.data(), b.channels, 64), AAX_SUCCESS);
        EXPECT_FALSE(module->CanUnloadNow());
      }
      for (int which : destroy) {
        EXPECT_FALSE(module->CanUnloadNow());
        // The instance holds its controller; releasing the instance releases it.
        EXPECT_GE(instances[which]->Controller().RefCount(), 1u);
        instances[which].reset();
      }
      EXPECT_TRUE(module->CanUnloadNow());
      ++orders;
    } while (std::next_permutation(destroy.begin(), destroy.end()));
  } while (std::next_permutation(create.begin(), create.end()));
  EXPECT_EQ(orders, 36);
  EXPECT_TRUE(module->CanUnloadNow());
  module.reset();
  EXPECT_EQ(services.RefCount(), 0u) << "the module kept the host's services after its shut-down";
}

}  // namespace
}  // namespace tarnivo::validation
