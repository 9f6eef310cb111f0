// Parameters set from another thread while the processing thread renders blocks of 32 frames, as
// a host's automation and its user do at once. The thread sanitizer build finds any race.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/aax/AAX_IEffectGUI.h"

#include "tests/validation/Validation.h"

namespace tarnivo::validation {
namespace {

TEST(ParameterThreads, EveryParameterSetManyTimesWhileBlocksRun) {
  for (int32_t channels : {1, 2}) {
    std::unique_ptr<Instance> instance = OpenInstance(SharedModule(), 48000, channels);
    ASSERT_NE(instance, nullptr);
    std::vector<HostParameter> parameters;
    ASSERT_EQ(instance->ListParameters(&parameters), AAX_SUCCESS);

    std::atomic<bool> done{false};
    std::atomic<int64_t> blocks{0}, nonFinite{0};
    std::thread processing([&] {
      Buffers b(channels, 32);
      Random random(5);
      // The loop runs until done is set and at least 200 blocks have been rendered, so the check
      // on blocks holds even when the setting rounds finish first; a failed render ends it early,
      // and that check then fails.
      while (!done.load(std::memory_order_relaxed) || blocks.load() < 200) {
        b.FillNoise(random, 32, 0.5f);
        if (instance->Render(b.inPtrs.data(), channels, b.outPtrs.data(), channels, 32) != AAX_SUCCESS) break;
        // The capacity equals the block, so each channel vector is exactly the block's output.
        for (const auto& channel : b.out)
          for (float x : channel) nonFinite += std::isfinite(x) ? 0 : 1;
        ++blocks;
      }
    });
    Random random(11);
    int64_t sets = 0;
    // Every parameter is set to a random normalized value once per round, from this thread, while
    // blocks render on the other.
    for (int round = 0; round < 200; ++round) {
      for (const HostParameter& p : parameters) {
        EXPECT_EQ(instance->SetNormalized(p.id, random.Unit()), AAX_SUCCESS) << p.info.name;
        ++sets;
      }
    }
    // The lambda holds the instance by reference, so the join must come before the instance goes.
    done = true;
    processing.join();
    EXPECT_EQ(sets, 200 * static_cast<int64_t>(parameters.size()));
    EXPECT_GE(blocks.load(), 200);
    EXPECT_EQ(nonFinite.load(), 0);
  }
}

}  // namespace
}  // namespace tarnivo::validation

namespace tarnivo::validation {
namespace {

// The editor opened (offscreen: no display needed), used and closed, three times over, while the
// processing thread renders and the main thread moves parameters under it.
TEST(EditorThreads, OpenedUsedAndClosedWhileBlocksRun) {
  Module& module = SharedModule();
  std::unique_ptr<Instance> instance = OpenInstance(module, 48000, 2);
  ASSERT_NE(instance, nullptr);
  std::vector<HostParameter> parameters;
  ASSERT_EQ(instance->ListParameters(&parameters), AAX_SUCCESS);

  std::atomic<bool> done{false};
  std::atomic<int64_t> blocks{0};
  // Rendering stops only when done is set after the editor is torn down, so every editor step
  // overlaps blocks.
  std::thread processing([&] {
    Buffers b(2, 32);
    Random random(3);
    while (!done.load(std::memory_order_relaxed)) {
      b.FillNoise(random, 32, 0.5f);
      if (instance->Render(b.inPtrs.data(), 2, b.outPtrs.data(), 2, 32) != AAX_SUCCESS) break;
      ++blocks;
    }
  });

  IACFClassFactory* factory = nullptr;
  ASSERT_EQ(module.GetClassFactory(0, AAX_eProcID_EffectGUI, &factory), ACF_OK);
  void* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IAAXEffectGUIV1, &object), ACF_OK);
  // Once the editor object exists the factory is no longer needed.
  factory->Release();
  auto* bridge = static_cast<AAX_IACFEffectGUI*>(object);
  // This extra reference is dropped by the second of the two Release calls after Uninitialize.
  bridge->AddRef();
  // The editor is bound to the same effect the processing thread renders.
  ASSERT_EQ(bridge->Initialize(&instance->Effect()), AAX_SUCCESS);
  // mkstemp fills in the X's in place and creates the file. Only the path is used, as the snapshot
  // target, so the descriptor is closed at once and the file removed at the end.
  char snapshot[] = "/tmp/tarnivo-editor-XXXXXX";
  const int fd = mkstemp(snapshot);
  ASSERT_GE(fd, 0);
  close(fd);

  Random random(17);
  int opened = 0;
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(bridge->AttachEditorWindow(nullptr), AAX_SUCCESS) << "round " << round;
    ++opened;
    // Only the second round uses the 1.5 scale.
    EXPECT_EQ(bridge->SetEditorScale(round == 1 ? 1.5f : 1.0f), AAX_SUCCESS);
    // Each step moves one random parameter, runs the instance's idle work and the editor's events,
    // which must not report the window gone while attached.
    for (int step = 0; step < 20; ++step) {
      const HostParameter& p = parameters[static_cast<size_t>(random.Below(static_cast<int32_t>(parameters.size())))];
      EXPECT_EQ(instance->SetNormalized(p.id, random.Unit()), AAX_SUCCESS);
      instance->Idle();
      bool gone = false;
      EXPECT_EQ(bridge->ProcessEditorEvents(&gone), AAX_SUCCESS);
      EXPECT_FALSE(gone);
    }
    EXPECT_EQ(bridge->WriteEditorSnapshot(snapshot), AAX_SUCCESS);
    EXPECT_EQ(bridge->DetachEditorWindow(), AAX_SUCCESS);
  }
  bridge->Uninitialize();
  bridge->Release();
  bridge->Release();
  done = true;
  processing.join();
  std::remove(snapshot);
  EXPECT_EQ(opened, 3);
  EXPECT_GT(blocks.load(), 0);
  // After the join, releasing the instance leaves nothing the module holds, so it must allow
  // unloading.
  instance.reset();
  EXPECT_TRUE(module.CanUnloadNow());
}

}  // namespace
}  // namespace tarnivo::validation
